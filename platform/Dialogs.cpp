// Message boxes built by hand, because Qt's standard buttons speak English without a translator.
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Blocks until the box closes. With buttons added by hand the value of exec() is no standard
// button code, so a caller that needs the answer asks clickedButton().
int runBox(QMessageBox& box)
{
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Krelvo"), text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}

ModalResult MessageDlgConfirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc and the window's close button count as this button, so they give mrNo; mrCancel is left
    // for a box that ends with neither button clicked.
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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Krelvo"), text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}
