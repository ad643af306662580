// The board's life: start-up state, the composed screen, and a hand's press, move and release, each
// handed to the owner that does it.
#include "app/logic/Unit_Main.h"

#include "platform/BmpReader.h"
#include "platform/FrameImage.h"
#include "platform/Random.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The composition and the hit tests index by the layout's numbers: a layout that breaks its rules
// is refused here rather than trusted.
std::shared_ptr<const board::BoardLayout> checked(const board::BoardLayout& layout)
{
    if (std::optional<std::string> fault = board::layoutFault(layout))
        throw std::invalid_argument("board layout: " + *fault);
    return std::make_shared<const board::BoardLayout>(layout);
}

} // namespace

MainStateParts::MainStateParts(const board::BoardLayout& layout)
    : layout_(checked(layout)),
      tray_(layout_),
      dust_(layout_->boardHeight()),
      screen_(*layout_)
{}

void MainState::initConstants()
{
    board_.BoardColor = RGB(0, 80, 0);
    board_.ChalkSize = 6;
    tray_.init();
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
    board_.create(l);
    bmpScreen = newFrameImage(l.width, l.height, QImage::Format_RGB32);
    bmpScreen.fill(Qt::black);
    screen_.invalidate();
}

void MainState::eraseBoard()
{
    board_.erase();
    screen_.invalidate();
}

void MainState::loadBoard(const QImage& picture)
{
    if (board_.load(picture))
        screen_.invalidate();
}

layers::Sprite MainState::pointerSprite() const
{
    // Over the tray the hand hangs from the pointer; on the board the tool follows it.
    const board::Tools& t = layout_->tools;
    const Hand& h = mouse_;
    const int OldX = h.OldX, OldY = h.OldY;
    if (OldY >= layout_->boardHeight())
        return {&bmpHand, OldX - t.handX, OldY, t.handW, t.handH, 0, 0};
    if (h.SelChalk < 0 || h.RDown) {
        if (h.RDown)
            return {&bmpHand, OldX - t.smudgeX, OldY - t.smudgeY, t.handW, t.handH, 0, 0};
        return {&bmpErase, OldX - t.holdX, OldY - t.holdY, t.eraserW, t.eraserH, 0, 0};
    }
    return {&bmpMotiChalk,
            OldX - t.chalkTip,
            OldY - t.chalkTip,
            t.heldChalkSize,
            t.heldChalkSize,
            t.heldChalkSize * h.SelChalk,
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
    return tray_.shown(mouse_.SelChalk);
}

layers::Scene MainState::scene() const
{
    layers::Scene sc;
    sc.board = &board_.bmpBoard;
    sc.traySheet = &bmpUkezara;
    sc.trayItemCount = int(layout_->items.size());
    for (int i = 0; i < sc.trayItemCount; ++i)
        sc.trayItems[size_t(i)] = trayItem(i);
    sc.trayShown = trayShown();
    sc.pointer = pointerSprite();
    sc.dust = &dust_.KonaList;
    // The colours as initConstants set them; before it, no grain has a colour to show.
    const std::vector<TColor>& colours = tray_.ChalkColors;
    sc.chalkCount = int(std::min(colours.size(), sc.dustColours.size()));
    for (size_t c = 0; c < size_t(sc.chalkCount); ++c)
        sc.dustColours[c] = toQRgb(colours[c]);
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

void MainState::WriteDate(QDate today)
{
    for (const QRect& wrote : board_.writeDate(layout_->date, bmpMoji, today))
        screen_.boardChanged(wrote);
}

void MainState::press(Hand& hand, TMouseButton button, int X, int Y)
{
    // After shutdown the bitmaps and the dust are gone: late events from the window are dropped.
    if (hand.LDown || closed)
        return;
    tray_.pick(X, Y, [&](std::int8_t tool) {
        hand.SelChalk = tool;
        DrawScreen();
        if (host)
            host->FormPaint();
    });
    if (tray_.onMenuButton(X, Y)) {
        // The menu takes the button's release, so a press that opened it holds no button: were it
        // to start a stroke on the tray's top row, every later move would draw until some other
        // click came.
        if (host)
            host->popupMenu();
        return;
    }
    // Strictly greater: a press on the tray's top row still counts as a press on the board.
    if (Y > board_.height())
        return;
    if (button == mbLeft) {
        hand.LDown = true;
        if (hand.SelChalk < 0)
            return;
        // The sound plays from its start at every press, cutting off the one before.
        voice().stop();
        voice().play();
        hand.MoveCount = 0;
        if (Random(2) == 0)
            dust_.shed(X, Y, hand.SelChalk);
    } else if (button == mbRight) {
        hand.RDown = true;
    }
}

bool MainState::pressCanStroke(int X, int Y) const
{
    return Y <= board_.height() && !tray_.onMenuButton(X, Y);
}

QRect MainState::chalkDab(Hand& hand, int X, int Y)
{
    const QRect touched = board_.dab(X, Y, tray_.ChalkColors[size_t(hand.SelChalk)]);
    ++hand.MoveCount;
    // The chance of dust grows with every dab and is certain by the hundredth, so MoveCount
    // never passes 100.
    if (Random(100) < hand.MoveCount) {
        if (Random(2) == 0 && 0 < X && X < layout_->width && 0 < Y && Y < layout_->boardHeight())
            dust_.shed(X, Y, hand.SelChalk);
        hand.MoveCount = 0;
    }
    return touched;
}

void MainState::move(Hand& hand, int X, int Y)
{
    if (closed)
        return;
    if (Y >= layout_->boardHeight()) {
        hand.OldX = X;
        hand.OldY = Y;
        return;
    }
    if (hand.RDown)
        screen_.boardChanged(board_.smudge(hand.OldX, hand.OldY, X, Y));
    if (hand.LDown) {
        if (hand.SelChalk < 0) {
            // The block sits below the pointer's centre to match the felt of the eraser sprite.
            screen_.boardChanged(board_.block(X, Y, layout_->tools.wipe));
        } else {
            // One dab per move event: the gaps a fast stroke leaves between moves are not filled,
            // on purpose, so it looks dotted like chalk skipping on a board.
            screen_.boardChanged(chalkDab(hand, X, Y));
        }
    }
    hand.OldX = X;
    hand.OldY = Y;
}

void MainState::release(Hand& hand, TMouseButton button, int X, int Y)
{
    if (closed)
        return;
    if (button == mbLeft) {
        // A click without movement still leaves its one dab (or block) at the release point.
        if (hand.MoveCount == 0)
            move(hand, X, Y);
        hand.LDown = false;
    } else if (button == mbRight) {
        hand.RDown = false;
    }
}

void MainState::endStroke(Hand& hand)
{
    if (closed)
        return;
    if (hand.LDown)
        release(hand, mbLeft, hand.OldX, hand.OldY);
    if (hand.RDown)
        release(hand, mbRight, hand.OldX, hand.OldY);
}

bool MainState::tick(int steps)
{
    if (!tickNeeded())
        return false;
    // A step of an empty list draws no random number and changes nothing.
    for (int i = 0; i < steps && dust_.inFlight(); ++i)
        dust_.step();
    return compose();
}

void MainState::FormClose()
{
    if (closed)
        return;
    closed = true;
    for (QImage* img :
         {&board_.bmpBoard, &bmpScreen, &bmpUkezara, &bmpChalk, &bmpErase, &bmpMotiChalk, &bmpHand, &bmpMoji})
        *img = QImage();
    dust_.clear();
    screen_.reset();
    // The sound stops, and its device closes, before the image it was prepared from goes.
    voice().close();
    WavList = TMemoryStreamList();
}
