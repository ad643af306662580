// Message boxes built by hand, because Qt's standard buttons speak English without a translator.
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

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

int runBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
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
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), shown(text), QMessageBox::NoButton, boxOwner());
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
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
    QString text = QStringLiteral("予期しないエラーが発生しました。");
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("メモリが足りません。");
    } catch (...) {
    }
    // With memory this short even the box may fail; then nothing more can be said.
    try {
        ReportError(text);
    } catch (...) {
    }
}
