// The board's life: start-up state, the composed screen, the date stamp and the three drawing tools.
#include "app/logic/Unit_Main.h"

#include "files/logic/BmpReader.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Sound.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

void MainState::initConstants()
{
    BoardColor = RGB(0, 80, 0);
    ChalkSize = 6;
    for (int i = 0; i < 6; ++i) {
        const int left = 32 + 84 * i;
        const int top = ClientHeight - TrayHeight + 18;
        ChalkRects[size_t(i)] = TRect{left, top, left + 52, top + 11};
    }
    ChalkColors = {RGB(255, 255, 255), RGB(255, 252, 30), RGB(233, 135, 193),
                   RGB(130, 200, 230), RGB(180, 140, 75), RGB(85, 150, 85)};
}

bool MainState::loadSound(const QString& path)
{
    if (WavList.Count() == 0)
        WavList.Add(QByteArray());
    return readSoundFile(path, WavList.Items(0));
}

std::array<SheetFile, 6> MainState::sheets()
{
    return {{{"Ukezara.bmp", &bmpUkezara},
             {"Chalk.bmp", &bmpChalk},
             {"Erase.bmp", &bmpErase},
             {"MotiChalk.bmp", &bmpMotiChalk},
             {"Hand.bmp", &bmpHand},
             {"Moji.bmp", &bmpMoji}}};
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
        *sheet.image = std::move(read.image);
    }
    return {};
}

void MainState::createBoard()
{
    bmpBoard = QImage(ClientWidth, ClientHeight - TrayHeight, QImage::Format_RGB32);
    bmpScreen = QImage(ClientWidth, ClientHeight, QImage::Format_RGB32);
    bmpScreen.fill(Qt::black);
    // The outline is drawn for the whole client height, so its bottom line falls outside the board:
    // the board gets black top and side lines but no bottom line.
    canvas::Rectangle(bmpBoard, 0, 0, ClientWidth, ClientHeight, RGB(0, 0, 0), BoardColor);
    frameDue = true;
}

void MainState::eraseBoard()
{
    canvas::FillRect(bmpBoard, 0, 0, bmpBoard.width(), bmpBoard.height(), BoardColor);
    frameDue = true;
}

void MainState::loadBoard(const QImage& image)
{
    // Copied into the board's own pixels, so the board keeps its buffer.
    if (bmpBoard.format() != QImage::Format_RGB32)
        bmpBoard = bmpBoard.convertToFormat(QImage::Format_RGB32);
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    const int rows = std::min(bmpBoard.height(), source.height());
    const size_t rowBytes = size_t(std::min(bmpBoard.width(), source.width())) * sizeof(QRgb);
    for (int y = 0; y < rows; ++y)
        std::memcpy(bmpBoard.scanLine(y), source.constScanLine(y), rowBytes);
    frameDue = true;
}

void MainState::DrawScreen()
{
    if (bmpScreen.isNull() || bmpBoard.isNull())
        return;
    const int boardH = bmpBoard.height();
    const int w = std::min(bmpScreen.width(), bmpBoard.width());

    // Board.
    for (int y = 0; y < boardH && y < bmpScreen.height(); ++y)
        std::memcpy(bmpScreen.scanLine(y), bmpBoard.constScanLine(y), size_t(w) * sizeof(QRgb));

    // Tray band: column 0 of the tray sheet, widened across the screen.
    for (int r = 0; r < TrayHeight && boardH + r < bmpScreen.height(); ++r) {
        const QRgb px = r < bmpUkezara.height() && bmpUkezara.width() > 0
                            ? reinterpret_cast<const QRgb*>(bmpUkezara.constScanLine(r))[0]
                            : 0xff000000u;
        auto* line = reinterpret_cast<QRgb*>(bmpScreen.scanLine(boardH + r));
        std::fill(line, line + bmpScreen.width(), px | 0xff000000u);
    }

    // Dust, in list order: a later grain on the same pixel wins.
    QRgb dust[6];
    for (int c = 0; c < 6; ++c)
        dust[c] = toQRgb(ChalkColors[size_t(c)]);
    const int sw = bmpScreen.width(), sh = bmpScreen.height();
    for (const TKona& k : KonaList.all()) {
        if (k.X < 0 || k.Y < 0 || k.X >= sw || k.Y >= sh || k.ColorNo < 0 || k.ColorNo > 5)
            continue;
        reinterpret_cast<QRgb*>(bmpScreen.scanLine(k.Y))[k.X] = dust[k.ColorNo];
    }

    // Tray items, hidden while Shift is held.
    if (!shiftHeld) {
        for (int j = 0; j < 6; ++j)
            if (j != SelChalk)
                TransDraw(bmpScreen, 32 + 84 * j, boardH + 18, 52, 11, bmpChalk, 52 * j, 0);
        if (SelChalk != -1)
            TransDraw(bmpScreen, 520, boardH - 30, 128, 72, bmpErase, 0, 0);
        TransDraw(bmpScreen, ClientWidth - 72, ClientHeight - 56, 64, 64, bmpMoji, 448, 64);
    }

    // The pointer: over the tray the hand hangs from it; on the board the tool follows it.
    if (OldY >= ClientHeight - TrayHeight) {
        TransDraw(bmpScreen, OldX - 3, OldY, 24, 74, bmpHand, 0, 0);
    } else if (SelChalk < 0 || RDown) {
        if (RDown)
            TransDraw(bmpScreen, OldX - 10, OldY - 5, 24, 74, bmpHand, 0, 0);
        else
            TransDraw(bmpScreen, OldX - 64, OldY - 32, 128, 72, bmpErase, 0, 0);
    } else {
        TransDraw(bmpScreen, OldX - 3, OldY - 3, 40, 40, bmpMotiChalk, 40 * SelChalk, 0);
    }
}

namespace {

// A number's digits stand centred in the column when there is one, side by side when there are two.
void writeNumber(QImage& board, const QImage& moji, int W, int value, int y)
{
    if (value < 10) {
        TransDraw(board, W - 64, y, 32, 64, moji, value * 32, 0);
    } else {
        TransDraw(board, W - 80, y, 32, 64, moji, (value / 10) * 32, 0);
        TransDraw(board, W - 48, y, 32, 64, moji, (value % 10) * 32, 0);
    }
}

} // namespace

void MainState::WriteDate(QDate today)
{
    const int W = ClientWidth;
    writeNumber(bmpBoard, bmpMoji, W, today.month(), 16);
    TransDraw(bmpBoard, W - 80, 88, 64, 64, bmpMoji, 320, 0);
    writeNumber(bmpBoard, bmpMoji, W, today.day(), 168);
    TransDraw(bmpBoard, W - 80, 232, 64, 64, bmpMoji, 384, 0);
    TransDraw(bmpBoard, W - 80, 312, 64, 64, bmpMoji, (DayOfWeek(today) - 1) * 64, 64);
    frameDue = true;
}

void MainState::FormMouseDown(TMouseButton button, int X, int Y)
{
    // After shutdown the bitmaps and the dust are gone: late events from the window are dropped.
    if (LDown || closed)
        return;
    frameDue = true;
    const TRect at = PointRect(X, Y);
    for (int i = 0; i < 6; ++i) {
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
    if (RectsOverlap(TRect{ClientWidth - 74, ClientHeight - 48, ClientWidth - 8, ClientHeight + 8}, at)) {
        if (host)
            host->popupMenu();
        if (closed)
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

void MainState::chalkDab(int X, int Y)
{
    const TColor c = ChalkColors[size_t(SelChalk)];
    const int h = ChalkSize / 2;
    canvas::Rectangle(bmpBoard, X - h, Y - h, X + h, Y + h, c, c);
    for (int k = 0; k <= h; ++k) {
        const int ry = Random(10);
        const int rx = Random(10);
        canvas::SetPixel(bmpBoard, X + rx - 5, Y + ry - 5, BoardColor);
    }
    ++MoveCount;
    // The chance of dust grows with every dab and is certain by the hundredth, so MoveCount
    // never passes 100.
    if (Random(100) < MoveCount) {
        if (Random(2) == 0 && 0 < X && X < ClientWidth && 0 < Y && Y < ClientHeight - TrayHeight)
            ShedKona(KonaList, X, Y, SelChalk);
        MoveCount = 0;
    }
}

void MainState::FormMouseMove(int X, int Y)
{
    if (closed)
        return;
    frameDue = true;
    if (Y >= ClientHeight - TrayHeight) {
        OldX = X;
        OldY = Y;
        return;
    }
    if (RDown)
        canvas::LineTo(bmpBoard, OldX, OldY, X, Y, 10, wipeColor());
    if (LDown) {
        if (SelChalk < 0) {
            // The block sits below the pointer's centre to match the felt of the eraser sprite.
            canvas::FillRect(bmpBoard, X - 64, Y - 18, X + 64, Y + 36, wipeColor());
        } else {
            chalkDab(X, Y);
        }
    }
    OldX = X;
    OldY = Y;
}

void MainState::FormMouseUp(TMouseButton button, int X, int Y)
{
    if (closed)
        return;
    frameDue = true;
    if (button == mbLeft) {
        // A click without movement still leaves its one dab (or block) at the release point.
        if (MoveCount == 0)
            FormMouseMove(X, Y);
        LDown = false;
    } else if (button == mbRight) {
        RDown = false;
    }
}

bool MainState::tick()
{
    if (closed || (KonaList.empty() && !frameDue))
        return false;
    MoveKona(KonaList, ClientHeight - TrayHeight);
    DrawScreen();
    frameDue = false;
    return true;
}

void MainState::FormClose()
{
    if (closed)
        return;
    closed = true;
    for (QImage* img : {&bmpBoard, &bmpScreen, &bmpUkezara, &bmpChalk, &bmpErase, &bmpMotiChalk,
                        &bmpHand, &bmpMoji})
        *img = QImage();
    KonaList.Clear();
    // The sound stops, and its device closes, before the image it was prepared from goes.
    if (sound)
        sound->shutdown();
    WavList = TMemoryStreamList();
}
