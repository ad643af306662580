// Looks at the program's message boxes as a person sees them.
#pragma once

#include <QString>

class QMessageBox;

namespace boxes {

// Whether `box` draws its text as plain text, character for character: it is compared, pixel by
// pixel in the text's label, with a box of the same caption, icon, buttons and text made here with
// plain text. Empty when it does; otherwise what differs.
QString plainTextDifference(QMessageBox* box);

// Whether `box` draws its text as a plain-text box of the same caption, icon and buttons draws
// `looks`, compared pixel by pixel in the text's label. Empty when it does; otherwise what differs.
QString drawnDifference(QMessageBox* box, const QString& looks);

} // namespace boxes
