// Message boxes built by hand, so that their buttons speak the program's language whether or not Qt's
// own translations are installed.
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

#include <new>

namespace {

// The texts mark a line break with a carriage return, which a Qt label does not break on.
QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QPointer<QWidget>& ownerWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Where the compositor leaves the title bar to the program (Weston, for one), Qt draws it on
// Wayland: the caption is centred on the whole bar as laid out in the program's font, but drawn at
// 14 px, and whatever reaches the three buttons at the right is cut off. A box sized to its text
// alone showed "Krelv". So a box there is made wide enough for its whole caption.
int captionedWidth(const QString& caption)
{
    // The bar's fixed parts: 3 px of frame each side; at the right an 8 px margin, three 18 px
    // buttons 5 px apart and 5 px clear of the caption.
    constexpr int frame = 3;
    constexpr int clearOfButtons = 8 + 3 * 18 + 2 * 5 + 5;
    QFont drawn = QApplication::font();
    drawn.setPixelSize(14);
    const int laidOut = QFontMetrics(QApplication::font()).horizontalAdvance(caption);
    const int shown = QFontMetrics(drawn).horizontalAdvance(caption);
    // The caption starts half its laid-out width left of the bar's middle and runs its drawn width.
    const int bar = 2 * (shown + clearOfButtons) - laidOut;
    return bar - 2 * frame;
}

void makeRoomForCaption(QMessageBox& box)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = captionedWidth(box.windowTitle()) - margins.left() - margins.right();
    // A row of its own under the rest: the box takes the larger of this and what its text needs.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int runBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    makeRoomForCaption(box);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void setBoxOwner(QWidget* window)
{
    ownerWindow() = window;
}

QWidget* boxOwner()
{
    // A box opened from a dialog goes over that dialog, which itself belongs to the board window.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* window = ownerWindow();
    return window && window->isVisible() ? window : nullptr;
}

void ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Krelvo"), shown(text), QMessageBox::NoButton, boxOwner());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}

ModalResult MessageDlgConfirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("Dialogs", "確認"), shown(text),
                    QMessageBox::NoButton, boxOwner());
    QPushButton* yes = box.addButton(QCoreApplication::translate("Dialogs", "はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("Dialogs", "いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    runBox(box);
    if (box.clickedButton() == yes)
        return mrYes;
    if (box.clickedButton() == no)
        return mrNo;
    return mrCancel;
}

void ReportError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Krelvo"), shown(text), QMessageBox::NoButton, boxOwner());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}

void reportFailure(std::exception_ptr failure)
{
    QString text = QCoreApplication::translate("Dialogs", "予期しないエラーが発生しました。");
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        text = QCoreApplication::translate("Dialogs", "メモリが足りません。");
    } catch (...) {
    }
    // With memory this short even the box may fail; then nothing more can be said.
    try {
        ReportError(text);
    } catch (...) {
    }
}
