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
#include <stdexcept>
#include <utility>

namespace {

TRect toTRect(const board::Box& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

// The composition and the hit tests index by the layout's numbers: a layout that breaks its rules
// is refused here rather than trusted.
std::shared_ptr<const board::BoardLayout> checked(const board::BoardLayout& layout)
{
    if (std::optional<std::string> fault = board::layoutFault(layout))
        throw std::invalid_argument("board layout: " + *fault);
    return std::make_shared<const board::BoardLayout>(layout);
}

} // namespace

MainState::MainState(const board::BoardLayout& layout) : layout_(checked(layout)), screen_(*layout_)
{}

void MainState::initConstants()
{
    BoardColor = RGB(0, 80, 0);
    ChalkSize = 6;
    ChalkRects.clear();
    for (const board::TrayItem& item : layout_->items)
        if (item.picks == board::Pick::Chalk)
            ChalkRects.push_back(toTRect(item.hit));
    ChalkColors = layout_->palette;
}

bool MainState::loadSound(const QString& path)
{
    if (WavList.Count() == 0)
        WavList.Add(QByteArray());
    return readSoundFile(path, WavList.Items(0));
}

std::array<SheetFile, SheetNames.size()> MainState::sheets()
{
    auto sheet = [&](const char* name, QImage* image, board::Sheet which) {
        const board::BoardLayout::Size least = layout_->sheetSize(which);
        return SheetFile{name, image, least.w, least.h};
    };
    return {{sheet(sheetName::Ukezara, &bmpUkezara, board::Sheet::Ukezara),
             sheet(sheetName::Chalk, &bmpChalk, board::Sheet::Chalk),
             sheet(sheetName::Erase, &bmpErase, board::Sheet::Erase),
             sheet(sheetName::MotiChalk, &bmpMotiChalk, board::Sheet::MotiChalk),
             sheet(sheetName::Hand, &bmpHand, board::Sheet::Hand),
             sheet(sheetName::Moji, &bmpMoji, board::Sheet::Moji)}};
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
    const board::BoardLayout& l = *layout_;
    bmpBoard = newFrameImage(l.width, l.boardHeight(), QImage::Format_RGB32);
    bmpScreen = newFrameImage(l.width, l.height, QImage::Format_RGB32);
    bmpScreen.fill(Qt::black);
    // The outline is drawn for the whole client height, so its bottom line falls outside the board:
    // the board gets black top and side lines but no bottom line.
    canvas::Rectangle(bmpBoard, 0, 0, l.width, l.height, RGB(0, 0, 0), BoardColor);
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
    const board::Tools& t = layout_->tools;
    if (OldY >= layout_->boardHeight())
        return {&bmpHand, OldX - t.handX, OldY, t.handW, t.handH, 0, 0};
    if (SelChalk < 0 || RDown) {
        if (RDown)
            return {&bmpHand, OldX - t.smudgeX, OldY - t.smudgeY, t.handW, t.handH, 0, 0};
        return {&bmpErase, OldX - t.holdX, OldY - t.holdY, t.eraserW, t.eraserH, 0, 0};
    }
    return {&bmpMotiChalk,
            OldX - t.chalkTip,
            OldY - t.chalkTip,
            t.heldChalkSize,
            t.heldChalkSize,
            t.heldChalkSize * SelChalk,
            0};
}

const QImage* MainState::sheet(board::Sheet which) const
{
    switch (which) {
    case board::Sheet::Ukezara:
        return &bmpUkezara;
    case board::Sheet::Chalk:
        return &bmpChalk;
    case board::Sheet::Erase:
        return &bmpErase;
    case board::Sheet::MotiChalk:
        return &bmpMotiChalk;
    case board::Sheet::Hand:
        return &bmpHand;
    case board::Sheet::Moji:
        break;
    }
    return &bmpMoji;
}

layers::Sprite MainState::trayItem(int i) const
{
    const board::Cell& c = layout_->items[size_t(i)].sprite;
    return {sheet(c.sheet), c.x, c.y, c.w, c.h, c.sx, c.sy};
}

unsigned MainState::trayShown() const
{
    // Tray items, hidden while Shift is held; the selected tool is missing from its place.
    if (shiftHeld_)
        return 0;
    const board::BoardLayout& l = *layout_;
    unsigned bits = 1u << l.indexOf(board::Pick::Menu);
    for (size_t i = 0; i < l.items.size(); ++i)
        if (l.items[i].picks == board::Pick::Chalk && l.items[i].chalk != SelChalk)
            bits |= 1u << i;
    if (SelChalk != -1)
        bits |= 1u << l.indexOf(board::Pick::Eraser);
    return bits;
}

layers::Scene MainState::scene() const
{
    layers::Scene sc;
    sc.board = &bmpBoard;
    sc.traySheet = &bmpUkezara;
    sc.trayItemCount = int(layout_->items.size());
    for (int i = 0; i < sc.trayItemCount; ++i)
        sc.trayItems[size_t(i)] = trayItem(i);
    sc.trayShown = trayShown();
    sc.pointer = pointerSprite();
    sc.dust = &KonaList;
    // The colours as initConstants set them; before it, no grain has a colour to show.
    sc.chalkCount = int(std::min(ChalkColors.size(), sc.dustColours.size()));
    for (size_t c = 0; c < size_t(sc.chalkCount); ++c)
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
QRect writeNumber(QImage& board, const QImage& moji, int column, int value, int y)
{
    constexpr int dw = board::DateSlots::digitWidth, gh = board::DateSlots::glyphSize;
    if (value < 10)
        return TransDraw(board, column + dw / 2, y, dw, gh, moji, value * dw, 0);
    return TransDraw(board, column, y, dw, gh, moji, (value / 10) * dw, 0)
        | TransDraw(board, column + dw, y, dw, gh, moji, (value % 10) * dw, 0);
}

} // namespace

void MainState::WriteDate(QDate today)
{
    const board::DateSlots& d = layout_->date;
    constexpr int g = board::DateSlots::glyphSize;
    // The glyphs' cells in the letter sheet: the digits, the month and day marks, then the weekdays
    // from Sunday in the row below.
    constexpr int monthMark = 10 * board::DateSlots::digitWidth, dayMark = monthMark + g;
    screen_.boardChanged(writeNumber(bmpBoard, bmpMoji, d.column, today.month(), d.monthY));
    screen_.boardChanged(TransDraw(bmpBoard, d.column, d.monthMarkY, g, g, bmpMoji, monthMark, 0));
    screen_.boardChanged(writeNumber(bmpBoard, bmpMoji, d.column, today.day(), d.dayY));
    screen_.boardChanged(TransDraw(bmpBoard, d.column, d.dayMarkY, g, g, bmpMoji, dayMark, 0));
    screen_.boardChanged(TransDraw(bmpBoard, d.column, d.weekdayY, g, g, bmpMoji, (DayOfWeek(today) - 1) * g, g));
}

void MainState::FormMouseDown(TMouseButton button, int X, int Y)
{
    // After shutdown the bitmaps and the dust are gone: late events from the window are dropped.
    if (LDown || closed)
        return;
    const TRect at = PointRect(X, Y);
    for (int i = 0; i < int(ChalkRects.size()); ++i) {
        if (RectsOverlap(ChalkRects[size_t(i)], at)) {
            SelChalk = std::int8_t(i);
            DrawScreen();
            if (host)
                host->FormPaint();
        }
    }
    if (RectsOverlap(toTRect(layout_->eraserItem().hit), at)) {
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
    return RectsOverlap(toTRect(layout_->menuItem().hit), PointRect(X, Y));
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
        if (Random(2) == 0 && 0 < X && X < layout_->width && 0 < Y && Y < layout_->boardHeight())
            ShedKona(KonaList, X, Y, SelChalk);
        MoveCount = 0;
    }
    return touched;
}

void MainState::FormMouseMove(int X, int Y)
{
    if (closed)
        return;
    if (Y >= layout_->boardHeight()) {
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
            const board::Box& w = layout_->tools.wipe;
            screen_.boardChanged(
                canvas::FillRect(bmpBoard, X + w.left, Y + w.top, X + w.right, Y + w.bottom, wipeColor()));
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

bool MainState::tick(int steps)
{
    if (!tickNeeded())
        return false;
    // A step of an empty list draws no random number and changes nothing.
    for (int i = 0; i < steps && !KonaList.empty(); ++i)
        MoveKona(KonaList, layout_->boardHeight());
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
