// Looks at the program's message boxes as a person sees them.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace boxes {

// Whether `box` draws its text as plain text, character for character: it is compared, pixel by
// pixel in the text's label, with a box of the same caption, icon, buttons and text made here with
// plain text. Empty when it does; otherwise what differs.
QString plainTextDifference(QMessageBox* box);

// Whether `box` draws its text as a plain-text box of the same caption, icon and buttons draws
// `looks`, compared pixel by pixel in the text's label. Empty when it does; otherwise what differs.
QString drawnDifference(QMessageBox* box, const QString& looks);

// Answers every message box that opens with OK, each once, and remembers their texts.
class BoxRecorder : public QObject {
public:
    BoxRecorder()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("krelvoAnswered").toBool())
                return;
            box->setProperty("krelvoAnswered", true);
            texts.append(box->text());
            box->close();
        });
        timer_.start(2);
    }
    QStringList texts;

private:
    QTimer timer_;
};

} // namespace boxes
