// The face every text of the program is set in.
#pragma once

#include <QFont>
#include <QString>

// The face the texts ask for by name. Debian has no MS fonts; IPA's proportional Gothic, which has
// the same metrics, stands in for it once installFontSubstitute() has run.
extern const QString ProgramFontFamily;
// What stands in for ProgramFontFamily.
extern const QString ProgramFontSubstitute;
// The program's own face of the bidirectional formatting marks (empty glyphs, no advance, a line
// lower than any text face's), the first fallback of the program's face.
extern const QString InvisibleMarksFamily;

// The program's face at `pixelSize` pixels.
QFont programFont(int pixelSize);

// Lets ProgramFontFamily be drawn by ProgramFontSubstitute, and installs InvisibleMarksFamily.
// Needs the QGuiApplication.
void installFontSubstitute();
// Adds InvisibleMarksFamily to the application's fonts (once).
void installInvisibleMarksFace();

// The set-up of the program's entry: the substitute, and the face at 12 pixels for every widget
// that sets no font of its own. Needs the QApplication.
void setUpProgramFont();
