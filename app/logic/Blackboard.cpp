// The board's picture and its writers.
#include "app/logic/Blackboard.h"

#include "kona/Unit_Kona.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/FrameImage.h"
#include "platform/Random.h"

#include <cstring>

void Blackboard::create(const board::BoardLayout& layout)
{
    bmpBoard = newFrameImage(layout.width, layout.boardHeight(), QImage::Format_RGB32);
    // The outline is drawn for the whole client height, so its bottom line falls outside the board:
    // the board gets black top and side lines but no bottom line.
    canvas::Rectangle(bmpBoard, 0, 0, layout.width, layout.height, RGB(0, 0, 0), BoardColor);
}

QRect Blackboard::erase()
{
    return canvas::FillRect(bmpBoard, 0, 0, bmpBoard.width(), bmpBoard.height(), BoardColor);
}

bool Blackboard::load(const QImage& picture)
{
    if (bmpBoard.isNull() || picture.size() != bmpBoard.size())
        return false;
    // Copied into the board's own pixels, so the board keeps its buffer and its format.
    if (bmpBoard.format() != QImage::Format_RGB32)
        bmpBoard = bmpBoard.convertToFormat(QImage::Format_RGB32);
    const QImage src
        = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const size_t rowBytes = size_t(bmpBoard.width()) * sizeof(QRgb);
    for (int y = 0; y < bmpBoard.height(); ++y)
        std::memcpy(bmpBoard.scanLine(y), src.constScanLine(y), rowBytes);
    return true;
}

namespace {

// A number's digits stand centred in the column when there is one, side by side when there are two.
QRect writeNumber(QImage& board, const QImage& moji, int column, int value, int y)
{
    constexpr int dw = board::DateSlots::digitWidth, gh = board::DateSlots::glyphSize;
    if (value < 10)
        return TransDraw(board, column + dw / 2, y, dw, gh, moji, value * dw, 0);
    return TransDraw(board, column, y, dw, gh, moji, (value / 10) * dw, 0)
        | TransDraw(board, column + dw, y, dw, gh, moji, (value % 10) * dw, 0);
}

} // namespace

std::array<QRect, 5> Blackboard::writeDate(const board::DateSlots& d, const QImage& moji, QDate today)
{
    constexpr int g = board::DateSlots::glyphSize;
    // The glyphs' cells in the letter sheet: the digits, the month and day marks, then the weekdays
    // from Sunday in the row below.
    constexpr int monthMark = 10 * board::DateSlots::digitWidth, dayMark = monthMark + g;
    std::array<QRect, 5> wrote;
    wrote[0] = writeNumber(bmpBoard, moji, d.column, today.month(), d.monthY);
    wrote[1] = TransDraw(bmpBoard, d.column, d.monthMarkY, g, g, moji, monthMark, 0);
    wrote[2] = writeNumber(bmpBoard, moji, d.column, today.day(), d.dayY);
    wrote[3] = TransDraw(bmpBoard, d.column, d.dayMarkY, g, g, moji, dayMark, 0);
    wrote[4] = TransDraw(bmpBoard, d.column, d.weekdayY, g, g, moji, (DayOfWeek(today) - 1) * g, g);
    return wrote;
}

QRect Blackboard::dab(int X, int Y, TColor c)
{
    const int h = ChalkSize / 2;
    // The square and the holes around it.
    QRect touched = canvas::Rectangle(bmpBoard, X - h, Y - h, X + h, Y + h, c, c);
    for (int k = 0; k <= h; ++k) {
        const int ry = Random(10);
        const int rx = Random(10);
        touched |= canvas::SetPixel(bmpBoard, X + rx - 5, Y + ry - 5, BoardColor);
    }
    return touched;
}

QRect Blackboard::block(int X, int Y, const board::Box& w)
{
    return canvas::FillRect(bmpBoard, X + w.left, Y + w.top, X + w.right, Y + w.bottom, wipeColor());
}

QRect Blackboard::smudge(int fromX, int fromY, int X, int Y)
{
    return canvas::LineTo(bmpBoard, fromX, fromY, X, Y, 10, wipeColor());
}
