// Shared test fixtures.
#include "support/Fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

namespace fixtures {

QRgb cellColor(int sheet, int cell)
{
    return qRgb(20 * sheet + 3, 10 + cell * 7, 200 - sheet * 9 + cell);
}

void framedCell(QImage& img, int x, int y, int w, int h, QRgb c)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const bool frame = i == 0 || j == 0 || i == w - 1 || j == h - 1;
            img.setPixel(x + i, y + j, frame ? qRgb(0, 0, 0) : c);
        }
}

void setUp(MainState& s)
{
    s.initConstants();
    s.WavList.Add(QByteArray());
    s.bmpUkezara = QImage(1, 48, QImage::Format_RGB32);
    for (int r = 0; r < 48; ++r)
        s.bmpUkezara.setPixel(0, r, qRgb(100 + r, 60 + r, 20 + r));
    s.bmpChalk = QImage(312, 11, QImage::Format_RGB32);
    s.bmpChalk.fill(Qt::black);
    for (int i = 0; i < 6; ++i)
        framedCell(s.bmpChalk, 52 * i, 0, 52, 11, cellColor(Chalk, i));
    s.bmpErase = QImage(128, 72, QImage::Format_RGB32);
    framedCell(s.bmpErase, 0, 0, 128, 72, cellColor(Erase, 0));
    s.bmpMotiChalk = QImage(240, 40, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        framedCell(s.bmpMotiChalk, 40 * i, 0, 40, 40, cellColor(MotiChalk, i));
    s.bmpHand = QImage(24, 74, QImage::Format_RGB32);
    framedCell(s.bmpHand, 0, 0, 24, 74, cellColor(Hand, 0));
    s.bmpMoji = QImage(512, 128, QImage::Format_RGB32);
    s.bmpMoji.fill(Qt::black);
    for (int d = 0; d < 10; ++d)
        framedCell(s.bmpMoji, 32 * d, 0, 32, 64, cellColor(Moji, d));
    framedCell(s.bmpMoji, 320, 0, 64, 64, cellColor(Moji, 10));
    framedCell(s.bmpMoji, 384, 0, 64, 64, cellColor(Moji, 11));
    for (int w = 0; w < 7; ++w)
        framedCell(s.bmpMoji, 64 * w, 64, 64, 64, cellColor(Moji, 12 + w));
    framedCell(s.bmpMoji, 448, 64, 64, 64, cellColor(Moji, 19));
    s.createBoard();
}

TColor px(const QImage& img, int x, int y)
{
    if (!img.rect().contains(x, y))
        return TColor(-1);
    return TColor(fromQRgb(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]));
}

QTimer* answerModal(std::function<void(QWidget*)> answer, int timeoutMs)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, deadline] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activePopupWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return timer;
}

void clickButton(QWidget* box, const QString& text)
{
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            b->click();
            return;
        }
}

} // namespace fixtures
