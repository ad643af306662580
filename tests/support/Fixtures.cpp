// Shared test fixtures.
#include "support/Fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

namespace fixtures {

// Red depends on the sheet alone and green on the cell alone, so either can be read back from a
// pixel. Moji's cell 19 gives (20*6+3, 10+19*7, 200-54+19) = (123, 143, 165). Red is at least 23
// for these sheets, so no cell matches the black frame.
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
    // Each sheet of the least size the layout's cells need.
    const board::BoardLayout& l = s.layout();
    // Starts all black, so whatever no framed cell covers reads as black.
    auto sheet = [&](board::Sheet which) {
        const board::BoardLayout::Size size = l.sheetSize(which);
        QImage img(size.w, size.h, QImage::Format_RGB32);
        img.fill(Qt::black);
        return img;
    };
    s.bmpUkezara = sheet(board::Sheet::Ukezara);
    // Only column 0 is coloured, a different shade per row: row 5 is (105, 65, 25).
    for (int r = 0; r < l.trayHeight; ++r)
        s.bmpUkezara.setPixel(0, r, qRgb(100 + r, 60 + r, 20 + r));
    s.bmpChalk = sheet(board::Sheet::Chalk);
    for (const board::TrayItem& item : l.items)
        if (item.picks == board::Pick::Chalk)
            framedCell(s.bmpChalk, item.sprite.sx, item.sprite.sy, item.sprite.w, item.sprite.h,
                       cellColor(Chalk, item.chalk));
    const board::Tools& t = l.tools;
    s.bmpErase = sheet(board::Sheet::Erase);
    framedCell(s.bmpErase, 0, 0, t.eraserW, t.eraserH, cellColor(Erase, 0));
    s.bmpMotiChalk = sheet(board::Sheet::MotiChalk);
    for (int i = 0; i < l.chalkCount(); ++i)
        framedCell(s.bmpMotiChalk, t.heldChalkSize * i, 0, t.heldChalkSize, t.heldChalkSize, cellColor(MotiChalk, i));
    s.bmpHand = sheet(board::Sheet::Hand);
    framedCell(s.bmpHand, 0, 0, t.handW, t.handH, cellColor(Hand, 0));
    s.bmpMoji = sheet(board::Sheet::Moji);
    s.bmpMoji.fill(Qt::black);
    // The ten narrow cells end at x = 320, where the first 64-wide one starts. The second row's
    // seven end at 448, where cell 19 follows.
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
    // The cast reads four bytes a pixel, so `img` must have a 32-bit format.
    return TColor(fromQRgb(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]));
}

// Call this before the code that opens the box: the timer then fires inside the box's own event
// loop. The deadline counts from this call.
QTimer* answerModal(std::function<void(QWidget*)> answer, int timeoutMs)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, deadline] {
        QWidget* w = QApplication::activeModalWidget();
        // An open menu is a popup, not a modal widget.
        if (!w)
            w = QApplication::activePopupWidget();
        if (w && w->isVisible()) {
            // Stopped before `answer` runs, so an event loop started in there cannot answer twice.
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
            // The click may close the box, so the loop over its buttons ends here.
            b->click();
            return;
        }
}

} // namespace fixtures
