// The board layout: a layout that breaks a rule is refused with the rule it breaks, and boards of
// other layouts (a larger board, a seventh chalk) compose every frame as their layers say, send the
// window every pixel that changed, and pick each tray item where its hit rectangle lies.
#include "app/logic/Unit_Main.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"

#include <QDate>
#include <QTest>
#include <functional>
#include <stdexcept>

Q_DECLARE_METATYPE(board::BoardLayout)

namespace {

std::vector<TColor> shippedPalette()
{
    return board::shippedLayout().palette;
}

// The shipped palette and a seventh chalk, a brick red.
std::vector<TColor> sevenColours()
{
    std::vector<TColor> p = shippedPalette();
    p.push_back(RGB(200, 80, 60));
    return p;
}

board::BoardLayout built(int w, int h, std::vector<TColor> palette)
{
    const board::BuiltLayout b = board::buildLayout(w, h, std::move(palette));
    if (!b.layout)
        qFatal("layout %dx%d: %s", w, h, b.fault.c_str());
    return *b.layout;
}

board::BoardLayout wideBoard()
{
    return built(1024, 600, shippedPalette());
}

board::BoardLayout sevenChalks()
{
    return built(800, 480, sevenColours());
}

void addLayouts()
{
    QTest::addColumn<board::BoardLayout>("layout");
    QTest::newRow("shipped 800x480") << board::shippedLayout();
    QTest::newRow("1024x600") << wideBoard();
    QTest::newRow("seven chalks") << sevenChalks();
}

// The grid cell that holds the pixel (x, y).
QRect cellAt(const board::BoardLayout& l, int x, int y)
{
    const int w = l.cellWidth(), h = l.cellHeight();
    return QRect(x / w * w, y / h * h, w, h);
}

// What is wrong with the parts the window is sent for a frame: a pixel that changed since `before`
// outside every part, or a part that spans more than one cell of the layout's grid.
QString partsFault(const board::BoardLayout& l, const QImage& before, const QImage& now,
                   const std::vector<QRect>& parts)
{
    for (const QRect& p : parts)
        if (p != now.rect() && !cellAt(l, p.left(), p.top()).contains(p))
            return QStringLiteral("part (%1, %2, %3x%4) spans more than one cell")
                .arg(p.x())
                .arg(p.y())
                .arg(p.width())
                .arg(p.height());
    if (before.size() != now.size())
        return {};
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        for (int x = 0; x < now.width(); ++x) {
            if (a[x] == b[x])
                continue;
            bool sent = false;
            for (const QRect& p : parts)
                sent = sent || p.contains(x, y);
            if (!sent)
                return QStringLiteral("pixel (%1, %2) changed but the window is not sent it").arg(x).arg(y);
        }
    }
    return {};
}

// A press of the left button at (x, y), released at once where it was.
void click(MainState& s, QPoint at)
{
    s.FormMouseDown(mbLeft, at.x(), at.y());
    s.FormMouseUp(mbLeft, at.x(), at.y());
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void builtLayouts_keepTheRules_data();
    void builtLayouts_keepTheRules();
    void brokenLayout_isRefusedWithItsRule_data();
    void brokenLayout_isRefusedWithItsRule();
    void sevenChalks_seventhDustIsDrawn();
    void sevenChalks_shippedStickSheetIsTooSmall();
    void otherLayout_everyFrameEqualsTheLayers_data();
    void otherLayout_everyFrameEqualsTheLayers();
    void otherLayout_pressPicksItsItemOnly_data();
    void otherLayout_pressPicksItsItemOnly();
};

void TestLayout::builtLayouts_keepTheRules_data()
{
    addLayouts();
}

void TestLayout::builtLayouts_keepTheRules()
{
    QFETCH(board::BoardLayout, layout);
    const std::optional<std::string> fault = board::layoutFault(layout);
    QVERIFY2(!fault, fault ? fault->c_str() : "");
    QCOMPARE(layout.chalkCount(), int(layout.palette.size()));
    QCOMPARE(layout.width % layout.grid.across, 0);
    QCOMPARE(layout.height % layout.grid.down, 0);
    // The resting eraser follows the last stick, clear of it.
    QVERIFY(layout.eraserItem().hit.left >= layout.items[size_t(layout.chalkCount() - 1)].hit.right);
}

void TestLayout::brokenLayout_isRefusedWithItsRule_data()
{
    using Change = std::function<void(board::BoardLayout&)>;
    QTest::addColumn<board::BoardLayout>("layout");
    QTest::addColumn<QString>("rule");
    auto row = [](const char* name, board::BoardLayout l, const Change& change, const char* rule) {
        change(l);
        QTest::newRow(name) << l << QString::fromLatin1(rule);
    };
    const board::BoardLayout shipped = board::shippedLayout();
    const Change none = [](board::BoardLayout&) {};
    // The grid the composition had before any layout: five by five, whatever the size.
    row(
        "5x5 grid on 1024x600", wideBoard(),
        [](board::BoardLayout& l) {
            l.grid = {5, 5};
        },
        "composition grid of 5x5 cells does not divide the board size 1024x600");
    row(
        "3 columns on 800", shipped, [](board::BoardLayout& l) { l.grid.across = 3; },
        "composition grid of 3x5 cells does not divide");
    row(
        "7 rows on 480", shipped, [](board::BoardLayout& l) { l.grid.down = 7; },
        "composition grid of 5x7 cells does not divide");
    row(
        "no grid", shipped,
        [](board::BoardLayout& l) {
            l.grid = {0, 0};
        },
        "composition grid of 0x0 cells");
    row(
        "menu past the right edge", shipped,
        [](board::BoardLayout& l) {
            l.items.back().hit = {760, 432, 830, 488};
        },
        "the menu button's hit rectangle {760, 432, 830, 488} lies outside the tray {0, 432, 800, 480}");
    row(
        "stick above the tray", shipped, [](board::BoardLayout& l) { l.items[2].hit.top = 431; },
        "chalk 2's hit rectangle {200, 431, 252, 461} lies outside the tray");
    row(
        "stick left of the tray", shipped, [](board::BoardLayout& l) { l.items[0].hit.left = -1; },
        "chalk 0's hit rectangle {-1, 450, 84, 461} lies outside the tray");
    row(
        "empty hit rectangle", shipped, [](board::BoardLayout& l) { l.items[1].hit.right = l.items[1].hit.left; },
        "chalk 1 has an empty hit rectangle");
    // A seventh stick where 32 + 84 * i puts it, with the eraser left where six sticks leave it.
    row(
        "seventh stick under the eraser", shipped,
        [](board::BoardLayout& l) {
            board::TrayItem seventh = l.items[5];
            seventh.chalk = 6;
            seventh.sprite.sx += 52;
            seventh.sprite.x += 84;
            seventh.hit = seventh.sprite.box();
            l.items.insert(l.items.begin() + 6, seventh);
            l.palette.push_back(RGB(200, 80, 60));
        },
        "the eraser's hit rectangle {520, 432, 640, 474} overlaps chalk 6's {536, 450, 588, 461}");
    row(
        "palette longer than the sticks", shipped, [](board::BoardLayout& l) { l.palette.push_back(RGB(1, 2, 3)); },
        "the palette has 7 colours for 6 chalks");
    row(
        "palette shorter than the sticks", shipped, [](board::BoardLayout& l) { l.palette.pop_back(); },
        "the palette has 5 colours for 6 chalks");
    row(
        "sticks out of order", shipped, [](board::BoardLayout& l) { std::swap(l.items[0].chalk, l.items[1].chalk); },
        "tray item 0 is chalk 1 where chalk 0 is due");
    row(
        "no eraser", shipped, [](board::BoardLayout& l) { l.items.erase(l.items.begin() + 6); },
        "at least one chalk, one eraser and one menu button");
    row(
        "empty sprite cell", shipped, [](board::BoardLayout& l) { l.items[6].sprite.w = 0; },
        "the eraser has an empty sprite cell");
    row(
        "date past the right edge", shipped, [](board::BoardLayout& l) { l.date.column = 740; },
        "the date's column at 740 does not fit");
    row(
        "no board", shipped, [](board::BoardLayout& l) { l.trayHeight = 480; }, "leaves no board");
    row(
        "larger than the cell bounds hold", shipped, [](board::BoardLayout& l) { l.width = 40000; },
        "the board size 40000x480 is not between 1 and 32767");
    // Laid out by the tray's rule, eight sticks leave the eraser no room on an 800-pixel board.
    std::vector<TColor> eight = sevenColours();
    eight.push_back(RGB(90, 90, 200));
    row("eight sticks on 800", board::trayRuleLayout(800, 480, eight), none,
        "the eraser's hit rectangle {688, 432, 808, 474} lies outside the tray");
    // Each tray item has one bit in the composition's record of the items shown.
    row("31 sticks", board::trayRuleLayout(4000, 480, std::vector<TColor>(31, RGB(9, 9, 9))), none,
        "33 tray items are more than 32");
}

void TestLayout::brokenLayout_isRefusedWithItsRule()
{
    QFETCH(board::BoardLayout, layout);
    QFETCH(QString, rule);
    const std::optional<std::string> fault = board::layoutFault(layout);
    QVERIFY2(fault, "the layout is taken");
    QVERIFY2(QString::fromStdString(*fault).contains(rule), fault->c_str());
    // Neither a board state nor a screen is made from it.
    try {
        MainState s(layout);
        QFAIL("a board state was made from a broken layout");
    } catch (const std::invalid_argument& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(rule), e.what());
    }
}

void TestLayout::sevenChalks_seventhDustIsDrawn()
{
    MainState s(sevenChalks());
    fixtures::setUp(s);
    QCOMPARE(int(s.ChalkColors.size()), 7);
    const QRgb seventh = toQRgb(RGB(200, 80, 60));
    s.OldX = 8;
    s.OldY = 470;
    // Composed whole, then in parts.
    s.KonaList.Add({100, 100, 6});
    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(100, 100), seventh);
    s.KonaList.Add({300, 120, 6});
    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(300, 120), seventh);
    QCOMPARE(s.bmpScreen.pixel(100, 100), seventh);
    // A colour the palette has not stays undrawn.
    s.KonaList.Add({400, 140, 7});
    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(400, 140), s.bmpBoard.pixel(400, 140));
    QCOMPARE(probes::firstDifference(s.bmpScreen, probes::layered(s)), QString());
}

void TestLayout::sevenChalks_shippedStickSheetIsTooSmall()
{
    // The shipped sheets hold six sticks and six held chalks: a seventh would show nothing where
    // its place answers the mouse.
    MainState s(sevenChalks());
    s.initConstants();
    QCOMPARE(s.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")), QString::fromLatin1(sheetName::Chalk));
    MainState wide(wideBoard());
    wide.initConstants();
    QCOMPARE(wide.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")), QString());
}

void TestLayout::otherLayout_everyFrameEqualsTheLayers_data()
{
    addLayouts();
}

void TestLayout::otherLayout_everyFrameEqualsTheLayers()
{
    QFETCH(board::BoardLayout, layout);
    MainState s(layout);
    fixtures::setUp(s);
    s.WriteDate(QDate(2026, 12, 15));
    probes::FakeHost host(&s);
    s.host = &host;
    s.DrawScreen();
    s.takeComposed();

    std::mt19937 gen(24600);
    sessions::SeededRandom draws(3);
    ScopedRandom use(draws);
    host.onPopup = [&] {
        if (gen() % 3 == 0)
            s.eraseBoard();
    };
    // Dust of every colour from the start, the last chalk's too, some of it in the board's last
    // columns, where a grid that does not divide the width would put pixels past its cells.
    for (int c = 0; c < layout.chalkCount(); ++c) {
        ShedKona(s.KonaList, layout.width - 1 - 2 * c, 10 + 20 * c, c);
        ShedKona(s.KonaList, layout.width / 3 + 50 * c, 40 + 20 * c, c);
    }
    QImage before = s.bmpScreen.copy();
    int lastChalkGrains = 0;
    const sessions::Outcome o = sessions::run(s, gen, 4000, 10000, [&] {
        for (const TKona& k : s.KonaList.all())
            lastChalkGrains += k.ColorNo == layout.chalkCount() - 1;
        const QImage expected = probes::layered(s);
        QString fault = probes::firstDifference(s.bmpScreen, expected);
        if (fault.isEmpty() && !(fault = probes::firstDifference(probes::composedAfresh(s), expected)).isEmpty())
            fault = QStringLiteral("composed afresh: ") + fault;
        if (fault.isEmpty())
            fault = partsFault(layout, before, s.bmpScreen, s.takeComposed());
        before = s.bmpScreen.copy();
        return fault;
    });
    qInfo("%d ticks checked, up to %d grains in flight", o.ticks, o.maxDust);
    QVERIFY2(o.failure.isEmpty(), qPrintable(o.failure));
    QVERIFY(o.ticks > 50);
    QVERIFY(o.maxDust > 20);
    QVERIFY(lastChalkGrains > 0);
}

void TestLayout::otherLayout_pressPicksItsItemOnly_data()
{
    addLayouts();
}

void TestLayout::otherLayout_pressPicksItsItemOnly()
{
    QFETCH(board::BoardLayout, layout);
    MainState s(layout);
    fixtures::setUp(s);
    probes::FakeHost host(&s);
    s.host = &host;
    // Presses just outside an item may land on the board and draw there.
    sessions::SeededRandom draws(5);
    ScopedRandom use(draws);
    for (size_t i = 0; i < layout.items.size(); ++i) {
        const board::TrayItem& item = layout.items[i];
        const QRect hit = sessions::rectOf(item.hit);
        // Whether the item was picked, from a state in which it is not.
        auto picked = [&](QPoint at) {
            s.SelChalk = std::int8_t(item.picks == board::Pick::Eraser ? 0 : -1);
            const int popups = host.popups;
            click(s, at);
            switch (item.picks) {
            case board::Pick::Chalk:
                return s.SelChalk == item.chalk;
            case board::Pick::Eraser:
                return s.SelChalk == -1;
            case board::Pick::Menu:
                break;
            }
            return host.popups == popups + 1;
        };
        const QString name = QStringLiteral("item %1 at (%2, %3, %4x%5)")
                                 .arg(i)
                                 .arg(hit.x())
                                 .arg(hit.y())
                                 .arg(hit.width())
                                 .arg(hit.height());
        for (const QPoint at : {hit.topLeft(), hit.topRight(), hit.bottomLeft(), hit.bottomRight(), hit.center()})
            QVERIFY2(picked(at),
                     qPrintable(
                         QStringLiteral("%1: a press at (%2, %3) does not pick it").arg(name).arg(at.x()).arg(at.y())));
        const int midX = hit.center().x(), midY = hit.center().y();
        for (const QPoint at : {QPoint(hit.left() - 1, midY), QPoint(hit.right() + 1, midY),
                                QPoint(midX, hit.top() - 1), QPoint(midX, hit.bottom() + 1)})
            QVERIFY2(
                !picked(at),
                qPrintable(
                    QStringLiteral("%1: a press at (%2, %3), outside it, picks it").arg(name).arg(at.x()).arg(at.y())));
    }
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
