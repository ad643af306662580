// The board's life: start-up state, the composed screen, the date stamp and the three drawing tools.
#include "app/logic/Unit_Main.h"

#include "platform/BmpReader.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/FrameImage.h"
#include "platform/Random.h"
#include "platform/Sound.h"

#include <algorithm>
#include <cstring>
#include <utility>

void MainState::initConstants()
{
    BoardColor = RGB(0, 80, 0);
    ChalkSize = 6;
    for (int i = 0; i < ChalkCount; ++i) {
        const int left = 32 + 84 * i;
        const int top = ClientHeight - TrayHeight + 18;
        ChalkRects[size_t(i)] = TRect{left, top, left + 52, top + 11};
    }
    ChalkColors = ChalkPalette;
}

bool MainState::loadSound(const QString& path)
{
    if (WavList.Count() == 0)
        WavList.Add(QByteArray());
    return readSoundFile(path, WavList.Items(0));
}

std::array<SheetFile, SheetNames.size()> MainState::sheets()
{
    return {{{sheetName::Ukezara, &bmpUkezara, 1, 48},
             {sheetName::Chalk, &bmpChalk, 312, 11},
             {sheetName::Erase, &bmpErase, 128, 72},
             {sheetName::MotiChalk, &bmpMotiChalk, 240, 40},
             {sheetName::Hand, &bmpHand, 24, 74},
             {sheetName::Moji, &bmpMoji, 512, 128}}};
}

QString MainState::loadSheets(const QString& folder)
{
    for (const SheetFile& sheet : sheets()) {
        const QString name = QString::fromLatin1(sheet.name);
        // A sheet cut short would show black rows where its art should be. The sheets are the
        // program's own files, so a link to one (as an installer may make) is followed.
        BmpRead read = readBmpFile(folder + name);
        if (read.result != BmpReadResult::Ok)
            return name;
        // A sheet smaller than its cells would leave the date or the tray's items unseen, while
        // their places still answer the mouse.
        if (read.image.width() < sheet.minWidth || read.image.height() < sheet.minHeight)
            return name;
        *sheet.image = std::move(read.image);
    }
    return {};
}

void MainState::createBoard()
{
    bmpBoard = newFrameImage(ClientWidth, ClientHeight - TrayHeight, QImage::Format_RGB32);
    bmpScreen = newFrameImage(ClientWidth, ClientHeight, QImage::Format_RGB32);
    bmpScreen.fill(Qt::black);
    // The outline is drawn for the whole client height, so its bottom line falls outside the board:
    // the board gets black top and side lines but no bottom line.
    canvas::Rectangle(bmpBoard, 0, 0, ClientWidth, ClientHeight, RGB(0, 0, 0), BoardColor);
    screen_.invalidate();
}

void MainState::eraseBoard()
{
    canvas::FillRect(bmpBoard, 0, 0, bmpBoard.width(), bmpBoard.height(), BoardColor);
    screen_.invalidate();
}

void MainState::loadBoard(const QImage& picture)
{
    if (bmpBoard.isNull() || picture.size() != bmpBoard.size())
        return;
    // Copied into the board's own pixels, so the board keeps its buffer and its format.
    if (bmpBoard.format() != QImage::Format_RGB32)
        bmpBoard = bmpBoard.convertToFormat(QImage::Format_RGB32);
    const QImage src
        = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const size_t rowBytes = size_t(bmpBoard.width()) * sizeof(QRgb);
    for (int y = 0; y < bmpBoard.height(); ++y)
        std::memcpy(bmpBoard.scanLine(y), src.constScanLine(y), rowBytes);
    screen_.invalidate();
}

layers::Sprite MainState::pointerSprite() const
{
    // Over the tray the hand hangs from the pointer; on the board the tool follows it.
    if (OldY >= ClientHeight - TrayHeight)
        return {&bmpHand, OldX - 3, OldY, 24, 74, 0, 0};
    if (SelChalk < 0 || RDown) {
        if (RDown)
            return {&bmpHand, OldX - 10, OldY - 5, 24, 74, 0, 0};
        return {&bmpErase, OldX - 64, OldY - 32, 128, 72, 0, 0};
    }
    return {&bmpMotiChalk, OldX - 3, OldY - 3, 40, 40, 40 * SelChalk, 0};
}

layers::Sprite MainState::trayItem(int i, int boardH) const
{
    if (i < ChalkCount)
        return {&bmpChalk, 32 + 84 * i, boardH + 18, 52, 11, 52 * i, 0};
    if (i == layers::eraserItem)
        return {&bmpErase, 520, boardH - 30, 128, 72, 0, 0};
    return {&bmpMoji, ClientWidth - 72, ClientHeight - 56, 64, 64, 448, 64};
}

unsigned MainState::trayShown() const
{
    // Tray items, hidden while Shift is held; the selected tool is missing from its place.
    if (shiftHeld_)
        return 0;
    unsigned bits = 1u << layers::menuItem;
    for (int j = 0; j < ChalkCount; ++j)
        if (j != SelChalk)
            bits |= 1u << j;
    if (SelChalk != -1)
        bits |= 1u << layers::eraserItem;
    return bits;
}

layers::Scene MainState::scene() const
{
    layers::Scene sc;
    sc.board = &bmpBoard;
    sc.traySheet = &bmpUkezara;
    const int boardH = bmpBoard.height();
    for (int i = 0; i < layers::trayItemCount; ++i)
        sc.trayItems[size_t(i)] = trayItem(i, boardH);
    sc.trayShown = trayShown();
    sc.pointer = pointerSprite();
    sc.dust = &KonaList;
    for (size_t c = 0; c < sc.dustColours.size(); ++c)
        sc.dustColours[c] = toQRgb(ChalkColors[c]);
    return sc;
}

bool MainState::tickNeeded() const
{
    if (closed || bmpScreen.isNull() || bmpBoard.isNull())
        return false;
    return screen_.wouldChange(scene());
}

void MainState::DrawScreen()
{
    compose();
}

bool MainState::compose()
{
    if (bmpScreen.isNull() || bmpBoard.isNull())
        return false;
    return screen_.compose(bmpScreen, scene());
}

namespace {

// A number's digits stand centred in the column when there is one, side by side when there are two.
QRect writeNumber(QImage& board, const QImage& moji, int W, int value, int y)
{
    if (value < 10)
        return TransDraw(board, W - 64, y, 32, 64, moji, value * 32, 0);
    return TransDraw(board, W - 80, y, 32, 64, moji, (value / 10) * 32, 0)
        | TransDraw(board, W - 48, y, 32, 64, moji, (value % 10) * 32, 0);
}

} // namespace

void MainState::WriteDate(QDate today)
{
    const int W = ClientWidth;
    screen_.boardChanged(writeNumber(bmpBoard, bmpMoji, W, today.month(), 16));
    screen_.boardChanged(TransDraw(bmpBoard, W - 80, 88, 64, 64, bmpMoji, 320, 0));
    screen_.boardChanged(writeNumber(bmpBoard, bmpMoji, W, today.day(), 168));
    screen_.boardChanged(TransDraw(bmpBoard, W - 80, 232, 64, 64, bmpMoji, 384, 0));
    screen_.boardChanged(TransDraw(bmpBoard, W - 80, 312, 64, 64, bmpMoji, (DayOfWeek(today) - 1) * 64, 64));
}

void MainState::FormMouseDown(TMouseButton button, int X, int Y)
{
    // After shutdown the bitmaps and the dust are gone: late events from the window are dropped.
    if (LDown || closed)
        return;
    const TRect at = PointRect(X, Y);
    for (int i = 0; i < ChalkCount; ++i) {
        if (RectsOverlap(ChalkRects[size_t(i)], at)) {
            SelChalk = std::int8_t(i);
            DrawScreen();
            if (host)
                host->FormPaint();
        }
    }
    const int boardH = bmpBoard.height();
    if (RectsOverlap(TRect{520, boardH, 640, boardH + 42}, at)) {
        SelChalk = -1;
        DrawScreen();
        if (host)
            host->FormPaint();
    }
    if (onMenuButton(X, Y)) {
        // The menu takes the button's release, so a press that opened it holds no button: were it
        // to start a stroke on the tray's top row, every later move would draw until some other
        // click came.
        if (host)
            host->popupMenu();
        return;
    }
    // Strictly greater: a press on the tray's top row still counts as a press on the board.
    if (Y > bmpBoard.height())
        return;
    if (button == mbLeft) {
        LDown = true;
        if (SelChalk < 0)
            return;
        if (sound) {
            sound->stop();
            // The layer plays the one sound it prepared from WavList entry 0.
            sound->play();
        }
        MoveCount = 0;
        if (Random(2) == 0)
            ShedKona(KonaList, X, Y, SelChalk);
    } else if (button == mbRight) {
        RDown = true;
    }
}

bool MainState::onMenuButton(int X, int Y) const
{
    return RectsOverlap(TRect{ClientWidth - 74, ClientHeight - 48, ClientWidth - 8, ClientHeight + 8}, PointRect(X, Y));
}

bool MainState::pressCanStroke(int X, int Y) const
{
    return Y <= bmpBoard.height() && !onMenuButton(X, Y);
}

QRect MainState::chalkDab(int X, int Y)
{
    const TColor c = ChalkColors[size_t(SelChalk)];
    const int h = ChalkSize / 2;
    // The square and the holes around it.
    QRect touched = canvas::Rectangle(bmpBoard, X - h, Y - h, X + h, Y + h, c, c);
    for (int k = 0; k <= h; ++k) {
        const int ry = Random(10);
        const int rx = Random(10);
        touched |= canvas::SetPixel(bmpBoard, X + rx - 5, Y + ry - 5, BoardColor);
    }
    ++MoveCount;
    // The chance of dust grows with every dab and is certain by the hundredth, so MoveCount
    // never passes 100.
    if (Random(100) < MoveCount) {
        if (Random(2) == 0 && 0 < X && X < ClientWidth && 0 < Y && Y < ClientHeight - TrayHeight)
            ShedKona(KonaList, X, Y, SelChalk);
        MoveCount = 0;
    }
    return touched;
}

void MainState::FormMouseMove(int X, int Y)
{
    if (closed)
        return;
    if (Y >= ClientHeight - TrayHeight) {
        OldX = X;
        OldY = Y;
        return;
    }
    if (RDown) {
        screen_.boardChanged(canvas::LineTo(bmpBoard, OldX, OldY, X, Y, 10, wipeColor()));
    }
    if (LDown) {
        if (SelChalk < 0) {
            // The block sits below the pointer's centre to match the felt of the eraser sprite.
            screen_.boardChanged(canvas::FillRect(bmpBoard, X - 64, Y - 18, X + 64, Y + 36, wipeColor()));
        } else {
            // One dab per move event: the gaps a fast stroke leaves between moves are not filled,
            // on purpose, so it looks dotted like chalk skipping on a board.
            screen_.boardChanged(chalkDab(X, Y));
        }
    }
    OldX = X;
    OldY = Y;
}

void MainState::FormMouseUp(TMouseButton button, int X, int Y)
{
    if (closed)
        return;
    if (button == mbLeft) {
        // A click without movement still leaves its one dab (or block) at the release point.
        if (MoveCount == 0)
            FormMouseMove(X, Y);
        LDown = false;
    } else if (button == mbRight) {
        RDown = false;
    }
}

void MainState::endStroke()
{
    if (closed)
        return;
    if (LDown)
        FormMouseUp(mbLeft, OldX, OldY);
    if (RDown)
        FormMouseUp(mbRight, OldX, OldY);
}

bool MainState::tick()
{
    if (!tickNeeded())
        return false;
    MoveKona(KonaList, ClientHeight - TrayHeight);
    return compose();
}

void MainState::FormClose()
{
    if (closed)
        return;
    closed = true;
    for (QImage* img : {&bmpBoard, &bmpScreen, &bmpUkezara, &bmpChalk, &bmpErase, &bmpMotiChalk, &bmpHand, &bmpMoji})
        *img = QImage();
    KonaList.Clear();
    screen_.reset();
    // The sound stops, and its device closes, before the image it was prepared from goes.
    if (sound)
        sound->shutdown();
    WavList = TMemoryStreamList();
}
