// The program's message boxes: a plain message, the yes/no confirmation and the error report.
#pragma once

#include <QString>

class QWidget;

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Modal box captioned "Krelvo", no icon, one "OK" button.
void ShowMessage(const QString& text);

// Modal box captioned "確認" with a question icon, "はい(&Y)" (default) and "いいえ(&N)" (Esc).
// A box closed without an answer gives mrCancel.
ModalResult MessageDlgConfirm(const QString& text);

// Modal box captioned "Krelvo" with an error icon and the error's text.
void ReportError(const QString& text);
