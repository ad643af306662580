// Shared test fixtures: a board state with small synthetic sheets whose pixels are known exactly.
#pragma once

#include "app/logic/Unit_Main.h"

#include <QImage>
#include <QString>
#include <functional>

class QTimer;

namespace fixtures {

// Sheet pixel colours: every cell is filled with a colour that names its sheet and cell, inside a
// one-pixel pure-black frame, so a test can tell which cell landed where.
QRgb cellColor(int sheet, int cell);

enum Sheet { Ukezara = 1, Chalk, Erase, MotiChalk, Hand, Moji };

// A state as after start-up, without the date stamp, with synthetic sheets cut to the state's layout.
void setUp(MainState& s);

// Fills `img` with a framed cell at (x, y, w, h).
void framedCell(QImage& img, int x, int y, int w, int h, QRgb c);

// The colour of a pixel as the program's colour value; TColor(-1), not a colour, outside the image.
TColor px(const QImage& img, int x, int y);

// Answers the next modal widget (a message box or a dialog) from a timer: `answer` gets it and acts.
// Returns the polling timer, which a test may delete when the box it waited for never came.
QTimer* answerModal(std::function<void(QWidget*)> answer, int timeoutMs = 5000);

// Clicks the button with this text in the active modal message box.
void clickButton(QWidget* box, const QString& text);

} // namespace fixtures
