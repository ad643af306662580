// The face every text of the program is set in.
#include "platform/ui/Fonts.h"

#include <QApplication>

const QString ProgramFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
const QString ProgramFontSubstitute = QStringLiteral("IPAPGothic");

QFont programFont(int pixelSize)
{
    QFont font(ProgramFontFamily);
    font.setPixelSize(pixelSize);
    return font;
}

void installFontSubstitute()
{
    QFont::insertSubstitution(ProgramFontFamily, ProgramFontSubstitute);
}

void setUpProgramFont()
{
    installFontSubstitute();
    QApplication::setFont(programFont(12));
}
