// End-to-end menu commands and keyboard on the real Krelvo: the erase-all question answered each
// way, the date written again, and Shift hiding the tray items while the tray still works.
#include "support/E2e.h"
#include "support/ImageDiff.h"
#include "support/Sessions.h"

#include <QMessageBox>
#include <QTest>

using namespace e2e;

namespace {

const QString kEraseQuestion = QStringLiteral("黒板にかかれている内容をすべて消します。\rよろしいですか？");
const QRect kDate(720, 16, 64, 360);
// The rows of the board above the resting eraser's sprite, whose top is row 402 of the shipped
// window: all board colour once the board is erased. (The eraser is drawn over the board's foot.)
constexpr int AboveEraser = 402;

// Empty when the board shows a white line (chalk 0 is held at start); else what failed.
QString startAndDraw(KrelvoRun& run)
{
    const QString started = startShowingBoard(run);
    if (!started.isEmpty())
        return started;
    if (!run.drag({100, 200}, {300, 200}, 1) || !run.parkPointer())
        return QStringLiteral("no line drawn; ") + run.exitReport();
    return {};
}

} // namespace

class E2eMenu : public QObject {
    Q_OBJECT

private slots:
    void eraseAllAnsweredNoKeepsBoard()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startAndDraw(run), QString());
        const QImage before = run.grabSettled();
        QVERIFY(!before.isNull());
        QVERIFY(countRgb(before, QRect(100, 197, 200, 6), qRgb(255, 255, 255)) > 600);

        // Esc, "いいえ(&N)" by its access key, and the box closed from its title bar: the board stays.
        for (const QString& answer : {QStringLiteral("Escape"), QStringLiteral("alt+n"), QStringLiteral("close")}) {
            QVERIFY(run.menuCommand(QStringLiteral("a")));
            const auto ask = run.waitForWindow(QStringLiteral("確認"));
            QVERIFY2(ask, "no question before erasing");
            QVERIFY(messageBoxShows(*ask, QStringLiteral("確認"), QMessageBox::Question, kEraseQuestion,
                                    {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
            if (answer == QLatin1String("close")) {
                QVERIFY(sendDeleteWindow(ask->id));
            } else {
                QVERIFY(run.focus(ask->id));
                QVERIFY(run.key(answer));
            }
            QVERIFY2(run.waitForWindowGone(ask->id), qPrintable(answer));
            QVERIFY(run.parkPointer());
            const QImage img = run.grab();
            const QString changed
                = probes::imageMismatch(img.copy(0, 0, Width, BoardHeight), before.copy(0, 0, Width, BoardHeight));
            QVERIFY2(changed.isEmpty(), qPrintable(answer + QStringLiteral(" changed the board: ") + changed));
        }

        // "はい(&Y)" by its access key erases.
        QVERIFY(eraseAll(run, QStringLiteral("alt+y")));
        QCOMPARE(countRgb(run.grab(), QRect(0, 0, Width, AboveEraser), Board), Width * AboveEraser);
    }

    void dateWrittenAgainAfterEraseAll()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startAndDraw(run), QString());
        const QImage start = run.grabSettled();
        QVERIFY(!start.isNull());
        const QImage stamp = start.copy(kDate);
        QVERIFY(countNotRgb(stamp, stamp.rect(), Board) > 0);

        QVERIFY(eraseAll(run));
        QImage img = run.grab();
        // Erasing all takes the stamp too, and leaves no black lines.
        QCOMPARE(countRgb(img, QRect(0, 0, Width, AboveEraser), Board), Width * AboveEraser);

        QVERIFY(run.menuCommand(QStringLiteral("d")));
        QVERIFY(run.parkPointer());
        img = run.grabSettled();
        QVERIFY(!img.isNull());
        // The same day's stamp in the same place, and nothing else on the board.
        QCOMPARE(probes::imageMismatch(img.copy(kDate), stamp), QString());
        QImage rest = img.copy(0, 0, Width, AboveEraser);
        for (int y = kDate.top(); y <= qMin(kDate.bottom(), AboveEraser - 1); ++y)
            for (int x = kDate.left(); x <= kDate.right(); ++x)
                rest.setPixel(x, y, Board);
        QCOMPARE(countRgb(rest, rest.rect(), Board), Width * AboveEraser);
    }

    void anyButtonPicksAndOpensTheMenu()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startWithWindow(run), QString());
        QVERIFY(run.parkPointer());
        QImage img;
        QVERIFY(waitFor([&] { return stickPixels(img = run.grab(), 1) > 0; }));
        const QImage board = img.copy(0, 0, Width, BoardHeight);

        // The right button picks the yellow chalk, the middle one the pink.
        QVERIFY(run.click(sessions::stickAt(1), 3));
        QVERIFY(run.parkPointer());
        QVERIFY(waitFor([&] {
            img = run.grab();
            return stickPixels(img, 1) == 0 && stickPixels(img, 0) > 0;
        }));
        QVERIFY(run.click(sessions::stickAt(2), 2));
        QVERIFY(run.parkPointer());
        QVERIFY(waitFor([&] {
            img = run.grab();
            return stickPixels(img, 2) == 0 && stickPixels(img, 1) > 0;
        }));

        // The right and the middle button open the menu too; Esc closes it and nothing happens.
        for (int b : {3, 2}) {
            QVERIFY(run.moveTo(sessions::menuAt().x(), sessions::menuAt().y()));
            QVERIFY(run.press(b));
            const auto popup = run.waitForPopup();
            QVERIFY(run.release(b));
            QVERIFY2(popup, qPrintable(QStringLiteral("button %1 opens no menu").arg(b)));
            QVERIFY(run.key(QStringLiteral("Escape")));
            QVERIFY(run.waitForWindowGone(popup->id));
            QVERIFY(run.otherWindows().isEmpty());
        }
        QVERIFY(run.parkPointer());
        QCOMPARE(probes::imageMismatch(run.grab().copy(0, 0, Width, BoardHeight), board), QString());

        QCOMPARE(closeCleanly(run), QString());
    }

    void shiftHidesTrayItemsWhichStillWork()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startWithWindow(run), QString());
        QVERIFY(run.parkPointer());
        QImage img;
        QVERIFY(waitFor([&] {
            img = run.grab();
            return stickPixels(img, 1) > 0 && restingEraserPixels(img) > 0 && menuButtonPixels(img) > 0;
        }));
        QVERIFY(run.focus(run.mainWindow()));

        // Shift held: no sticks, no resting eraser, no menu button; the pointer still shows.
        QVERIFY(run.xdo({QStringLiteral("keydown"), QStringLiteral("Shift_L")}));
        const bool hidden = waitFor([&] {
            img = run.grab();
            int sticks = 0;
            for (int j = 0; j < 6; ++j)
                sticks += stickPixels(img, j);
            return sticks == 0 && restingEraserPixels(img) == 0 && menuButtonPixels(img) == 0;
        });
        QVERIFY2(hidden, "Shift does not hide the tray items");
        QVERIFY(countNotRgb(img, QRect(397, 470, 24, 10), img.pixel(10, 475)) > 0);

        // A stick can be picked while hidden.
        QVERIFY(run.click(sessions::stickAt(2)));
        QVERIFY(run.parkPointer());
        QVERIFY(run.xdo({QStringLiteral("keyup"), QStringLiteral("Shift_L")}));
        const bool back = waitFor([&] {
            img = run.grab();
            return stickPixels(img, 0) > 0 && stickPixels(img, 1) > 0 && stickPixels(img, 2) == 0
                && restingEraserPixels(img) > 0 && menuButtonPixels(img) > 0;
        });
        QVERIFY2(back, "after Shift the tray does not show the pink chalk picked");

        QCOMPARE(closeCleanly(run), QString());
    }
};

QTEST_MAIN(E2eMenu)
#include "e2e_menu.moc"
