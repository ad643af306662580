// Looks at the program's message boxes as a person sees them.
#include "support/Boxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

namespace boxes {

// Lays out a second box with the same icon, caption, button texts and size, its text forced to
// plain, and compares only the two text labels: first their sizes, then their pixels.
QString drawnDifference(QMessageBox* box, const QString& looks)
{
    QMessageBox reference(box->icon(), box->windowTitle(), looks);
    reference.setTextFormat(Qt::PlainText);
    for (QAbstractButton* b : box->buttons())
        reference.addButton(b->text(), QMessageBox::AcceptRole);
    // Lets show() run the real layout without a window appearing on the screen.
    reference.setAttribute(Qt::WA_DontShowOnScreen);
    reference.show();
    reference.resize(box->size());
    // Handles pending layout and resize events before the label sizes are read.
    QCoreApplication::processEvents();
    // Qt's own object name for the text label; the lookup gives null if no such child exists.
    auto* mineLabel = reference.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* theirLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!mineLabel || !theirLabel)
        return QStringLiteral("no text label in the box");
    if (mineLabel->size() != theirLabel->size())
        return QStringLiteral("the text takes %1x%2, drawn as expected it would take %3x%4")
            .arg(theirLabel->width())
            .arg(theirLabel->height())
            .arg(mineLabel->width())
            .arg(mineLabel->height());
    // One common format, so that the comparison is of colours and not of pixel formats.
    const QImage mine = mineLabel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage theirs = theirLabel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    reference.hide();
    return mine == theirs ? QString() : QStringLiteral("the text is drawn otherwise than expected");
}

QString plainTextDifference(QMessageBox* box)
{
    // text() returns the markup itself, so a box that renders "<b>x</b>" as a bold x differs from
    // the reference, which shows all eight characters.
    return drawnDifference(box, box->text());
}

} // namespace boxes
