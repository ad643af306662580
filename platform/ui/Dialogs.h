// The program's message boxes: a plain message, the yes/no confirmation and the error report.
#pragma once

#include <QString>

#include <exception>

class QWidget;

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Every box shows its text as plain text: a title or a path in it is never read as markup.

// Every box belongs to a window: the modal dialog open at the moment, else `window` once it is on
// the screen. It is then transient for that window (shown over it, minimised and raised with it);
// before the window is shown (start-up) a box stands on its own. `window` may go away at any time.
void setBoxOwner(QWidget* window);
// The window a box or dialog opened now belongs to; null when none is on the screen.
QWidget* boxOwner();

// Modal box captioned "Krelvo", no icon, one "OK" button.
void ShowMessage(const QString& text);

// Modal box captioned "確認" with a question icon, "はい(&Y)" (default) and "いいえ(&N)" (Esc); in
// English "Confirm", "&Yes" and "&No".
// A box closed without an answer gives mrCancel.
ModalResult MessageDlgConfirm(const QString& text);

// Modal box captioned "Krelvo" with an error icon and the error's text.
void ReportError(const QString& text);

// Reports a failure that was not expected in the program's own words: running out of memory says
// so, anything else is an unexpected error. What the failure says of itself is internal and is
// never shown.
void reportFailure(std::exception_ptr failure);

// Runs `action` at the edge of an event handler: no exception may cross Qt's event loop, so
// whatever it throws is reported there and goes no further.
template <typename F> void guarded(F&& action)
{
    try {
        action();
    } catch (...) {
        reportFailure(std::current_exception());
    }
}
