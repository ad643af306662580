// End-to-end start-up and shutdown of the real Krelvo in an X server: the first screen, the drawn
// pointer, closing, and the start-up failures (no chalk sound, a missing or damaged sheet).
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace e2e;

namespace {

// Sample points of the plain board, clear of the date stamp (x 720..783, y 16..375), the pointer
// before its first move (x 0..36, y 0..36), the resting eraser (x 520..647 from y 402) and the
// menu button (x 728..791 from y 424).
QList<QPoint> plainBoardSamples()
{
    QList<QPoint> pts;
    for (int y : {1, 40, 100, 200, 300, 375, 400, 431})
        for (int x : {1, 60, 200, 400, 519, 650, 700, 719, 790, 798}) {
            const bool pointer = x <= 36 && y <= 36;
            const bool date = x >= 720 && x <= 783 && y >= 16 && y <= 375;
            const bool eraser = x >= 520 && x <= 647 && y >= 402;
            const bool menu = x >= 728 && x <= 791 && y >= 424;
            if (!pointer && !date && !eraser && !menu)
                pts.append({x, y});
        }
    return pts;
}

QString rgbText(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The window shows a composed frame: black top line, board below it. `at` is where column 400 of
// the window lies in `img`.
bool showsBoard(const QImage& img, QPoint at = QPoint(400, 0))
{
    return !img.isNull() && sameRgb(img.pixel(at), Black) && sameRgb(img.pixel(at + QPoint(0, 100)), Board);
}

// Pixels of the rectangle that are neither the plain board nor its black border lines.
int spritePixels(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect a = r & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += (!sameRgb(c, Board) && !sameRgb(c, Black)) ? 1 : 0;
        }
    return n;
}

} // namespace

class E2eStartup : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The pointer waits far from where the window will open, so the first frame shows the drawn
        // pointer where it stands before any move: the client's top-left corner.
        QVERIFY(moveTo(QPoint(2, 2)));
    }

    void firstScreenPointerAndClose()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startWithWindow(run), QString());

        const QList<TopWindow> all = topWindows();
        const auto main
            = std::find_if(all.begin(), all.end(), [&](const TopWindow& w) { return w.id == run.mainWindow(); });
        QVERIFY(main != all.end());
        QCOMPARE(main->title, QStringLiteral("Krelvo"));
        QCOMPARE(main->geometry.size(), QSize(Width, Height));
        // Centred on the screen at the board's size, with an icon of its own; no size limit that
        // would keep a window manager from maximising it (the board is then placed in it).
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(main->geometry.topLeft(), QPoint((screen.width() - Width) / 2, (screen.height() - Height) / 2));
        const QList<qint64> hints = windowProperty32(run.mainWindow(), "WM_NORMAL_HINTS");
        QVERIFY(hints.size() >= 9);
        const bool maxSize = hints[0] & 32; // PMaxSize
        QVERIFY2(!maxSize || (hints[7] >= screen.width() && hints[8] >= screen.height()),
                 qPrintable(QStringLiteral("the window may be at most %1×%2").arg(hints[7]).arg(hints[8])));
        const QList<qint64> icon = windowProperty32(run.mainWindow(), "_NET_WM_ICON");
        QVERIFY2(icon.size() > 2 && icon[0] > 0 && icon[1] > 0, "the window has no icon");

        QImage img;
        QVERIFY2(waitFor([&] { return showsBoard(img = run.grab()); }), "no board on the screen");

        // The blank board: a black top row, black first and last columns, board colour elsewhere.
        for (int x : {40, 100, 400, 700, 799})
            QVERIFY2(sameRgb(img.pixel(x, 0), Black), qPrintable(QStringLiteral("(%1,0)").arg(x)));
        for (int y : {40, 100, 200, 300, 400, 431}) {
            QVERIFY2(sameRgb(img.pixel(0, y), Black), qPrintable(QStringLiteral("(0,%1)").arg(y)));
            QVERIFY2(sameRgb(img.pixel(799, y), Black), qPrintable(QStringLiteral("(799,%1)").arg(y)));
        }
        for (const QPoint& p : plainBoardSamples())
            QVERIFY2(sameRgb(img.pixel(p), Board),
                     qPrintable(QStringLiteral("(%1,%2) is %3").arg(p.x()).arg(p.y()).arg(rgbText(img.pixel(p)))));

        // The date stamp is on the board.
        QVERIFY(spritePixels(img, QRect(720, 16, 64, 360)) > 0);

        // The tray band: no row of it is board colour.
        for (int y = BoardHeight; y < Height; ++y)
            QVERIFY2(!sameRgb(img.pixel(10, y), Board), qPrintable(QStringLiteral("tray row %1").arg(y)));
        // Chalk 0 is held, so its place is bare band; chalk 1 lies in the tray.
        QCOMPARE(stickPixels(img, 0), 0);
        for (int j = 1; j < 6; ++j)
            QVERIFY2(stickPixels(img, j) > 0, qPrintable(QStringLiteral("chalk %1 is not in the tray").arg(j)));
        QVERIFY(restingEraserPixels(img) > 0);

        // Before any move the held chalk stands at the top-left corner.
        QVERIFY2(spritePixels(img, QRect(0, 0, 37, 37)) > 0, "no pointer at the top-left corner");
        const QRect chalkAt400(397, 197, 40, 40);
        QCOMPARE(spritePixels(img, chalkAt400), 0);

        // Moving the pointer over the board moves the held chalk there.
        QVERIFY(run.moveTo(400, 200));
        QVERIFY2(waitFor([&] { return spritePixels(img = run.grab(), chalkAt400) > 0; }),
                 "the held chalk does not follow the pointer");
        QCOMPARE(spritePixels(img, QRect(1, 1, 36, 36)), 0);
        // One pointer per frame: left of the date and above the tray items, only its cell shows.
        QCOMPARE(spritePixels(img, QRect(0, 0, 720, 402)), spritePixels(img, chalkAt400));

        // Closing the window the way a window manager does ends the program cleanly.
        QVERIFY(run.close());
        QVERIFY2(run.waitForExit(), "Krelvo does not end after WM_DELETE_WINDOW");
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    void closedAsSoonAsItShowsAlwaysEnds()
    {
        // A user who closes the window the moment it appears. The close request comes at moments
        // spread over the whole start-up: from the window's mapping, through the first frame and
        // the work that follows it, to well past it. A start that misses its one request stays
        // up for good, so every start must end. The starts go on for a bounded time; on this
        // kind of machine that is a few hundred in a normal build, enough that a request lost
        // once in forty starts cannot go unseen (fewer under the sanitizers).
        QElapsedTimer budget;
        budget.start();
        constexpr qint64 budgetMs = 90000;
        constexpr int spreadMs = 160; // after the mapping
        constexpr int afterFrameMs = 100;
        int starts = 0;
        int lost = 0;
        QStringList lostAt;
        // Started where it was built, beside its sheets and its sound: nothing to copy per start.
        KrelvoRun::Options inPlace;
        inPlace.inPlace = true;
        for (; starts < 12 || budget.elapsed() < budgetMs; ++starts) {
            KrelvoRun run(QStringLiteral(KRELVO_BIN), inPlace);
            QVERIFY2(run.start(), qPrintable(run.error()));
            // Looked for every millisecond, so the moments below count from the mapping itself.
            QVERIFY2(run.waitForMainWindow(30000, 1), run.output().constData());
            QElapsedTimer sinceMap;
            sinceMap.start();
            // Two starts in three count from the mapping, with delays stepping through the whole
            // spread in a scattered order; the third counts from the first frame seen on screen.
            const bool fromFrame = starts % 3 == 2;
            const int delay = fromFrame ? (starts * 37) % (afterFrameMs + 1) : (starts * 53) % (spreadMs + 1);
            if (fromFrame) {
                // Two pixels tell the first frame: the board's black top line and the board below it.
                const QRect column(run.origin() + QPoint(400, 0), QSize(1, 101));
                QVERIFY(waitFor([&] { return showsBoard(grabScreen(column), QPoint(0, 0)); }, 20000, 1));
            }
            QElapsedTimer sinceMark;
            sinceMark.start();
            while (sinceMark.elapsed() < delay)
                QTest::qWait(1);
            const qint64 at = sinceMap.elapsed();
            QVERIFY(run.close());
            if (!run.waitForExit(10000)) {
                ++lost;
                lostAt << QStringLiteral("%1 ms after %2 (start %3)")
                              .arg(at)
                              .arg(fromFrame ? QStringLiteral("the mapping, %1 ms after the first frame").arg(delay)
                                             : QStringLiteral("the mapping"))
                              .arg(starts);
                // A second request tells a lost request from a program that cannot end at all.
                QVERIFY(run.close());
                QVERIFY2(run.waitForExit(10000), "Krelvo ends neither on the first nor on a second close request");
                continue;
            }
            QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
        }
        qInfo("%d starts closed at once, %d requests lost", starts, lost);
        QVERIFY2(lost == 0,
                 qPrintable(QStringLiteral("%1 of %2 close requests were lost: %3")
                                .arg(lost)
                                .arg(starts)
                                .arg(lostAt.join(QStringLiteral("; ")))));
    }

    void missingSoundIsReportedThenRuns()
    {
        KrelvoRun::Options o;
        o.withSound = false;
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));

        const auto box = run.waitForWindow(QStringLiteral("Krelvo"));
        QVERIFY2(box, "no message box about the missing sound");
        QVERIFY(box->geometry.size() != QSize(800, 480));
        QCOMPARE(box->type, QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        QVERIFY(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::NoIcon,
                                QStringLiteral("\"Start0.wav\"がありません"), {QStringLiteral("OK")}));
        // The comparison tells texts apart.
        QVERIFY(!messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::NoIcon,
                                 QStringLiteral("\"Start1.wav\"がありません"), {QStringLiteral("OK")}));
        // The main window waits for the answer.
        QVERIFY(run.otherWindows().size() == 1);

        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY(run.waitForWindowGone(box->id));
        QVERIFY2(run.waitForMainWindow(), run.output().constData());

        // It works: pick the yellow chalk and write a short line, silently.
        QImage img;
        QVERIFY(waitFor([&] { return showsBoard(img = run.grab()); }));
        QVERIFY(run.click(sessions::stickAt(1)));
        QVERIFY(run.parkPointer());
        QVERIFY(waitFor([&] { return stickPixels(img = run.grab(), 1) == 0; }));
        QVERIFY(run.drag({200, 150}, {260, 150}, 1));
        QVERIFY(run.parkPointer());
        QVERIFY2(waitFor([&] { return countRgb(img = run.grab(), QRect(210, 147, 40, 6), Yellow) > 120; }),
                 "no chalk line after the missing-sound message");

        QCOMPARE(closeCleanly(run), QString());
    }

    // No sound card here and no driver named, so SDL goes through its drivers down to ALSA,
    // which finds no card: the chalk is silent, and the terminal stays empty from start to exit.
    void startsQuietlyWithoutASoundCard()
    {
        // A session's private runtime folder, so that Qt has nothing to say about a missing one.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        KrelvoRun::Options o;
        const QString runtimePath = runtime.path();
        o.environment = [runtimePath](QProcessEnvironment& env) {
            env.remove(QStringLiteral("SDL_AUDIODRIVER"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath);
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QCOMPARE(startWithWindow(run), QString());
        QImage img;
        QVERIFY(waitFor([&] { return showsBoard(img = run.grab()); }));
        QVERIFY(run.drag({200, 150}, {260, 150}, 1));
        QVERIFY(run.parkPointer());
        QCOMPARE(closeCleanly(run), QString());
        QCOMPARE(run.output(), QByteArray());
    }

    // A start0.wav far larger than any chalk sound (a sparse file: it costs no disk) is not read:
    // no message, the window comes up without the file in memory, and the chalk is silent. Under
    // an address-space limit smaller than the file the program starts all the same.
    void oversizedSoundIsNotRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint64>("limit");
        QTest::newRow("1 GB") << (qint64(1) << 30) << quint64(0);
        QTest::newRow("4 GB under a 3 GB address-space limit") << (qint64(4) << 30) + 1 << (quint64(3) << 30);
    }
    void oversizedSoundIsNotRead()
    {
        QFETCH(qint64, size);
        QFETCH(quint64, limit);
#if defined(__SANITIZE_ADDRESS__)
        if (limit)
            QSKIP("AddressSanitizer reserves far more address space than the limit leaves");
#endif
        KrelvoRun::Options o;
        o.prepareFolder = [size](const QString& folder) {
            QFile f(folder + QStringLiteral("/start0.wav"));
            return f.open(QIODevice::WriteOnly) && f.write("RIFF....WAVE") == 12 && f.resize(size);
        };
        o.addressSpaceLimit = limit;
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));
        QImage img;
        QVERIFY(waitFor([&] { return showsBoard(img = run.grab()); }));
        QVERIFY2(run.otherWindows().isEmpty(), "a message box came up");
        const qint64 resident = run.residentKb();
        QVERIFY2(resident > 0 && resident < 512 * 1024,
                 qPrintable(QStringLiteral("resident memory %1 KiB").arg(resident)));

        // It works: a chalk stroke draws.
        QVERIFY(run.drag({200, 150}, {260, 150}, 1));
        QVERIFY(run.parkPointer());
        QVERIFY(waitFor([&] { return countNotRgb(img = run.grab(), QRect(210, 147, 40, 6), Board) > 120; }));
        QCOMPARE(closeCleanly(run), QString());
    }

    void missingSheetIsReportedAndStops()
    {
        KrelvoRun::Options o;
        o.leaveOut = {QStringLiteral("Chalk.bmp")};
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));

        const auto box = run.waitForWindow(QStringLiteral("Krelvo"));
        QVERIFY2(box, "no error box about the missing sheet");
        QVERIFY(box->geometry.size() != QSize(800, 480));
        QCOMPARE(box->type, QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        QVERIFY(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::Critical,
                                QStringLiteral("\"Chalk.bmp\"がありません"), {QStringLiteral("OK")}));
        // No board window comes up with a sheet missing.
        QCOMPARE(run.otherWindows().size(), 1);

        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY2(run.waitForExit(), "Krelvo goes on after the missing sheet");
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY(run.exitCode() != 0);
    }

    void damagedSheetIsReportedAndStops()
    {
        // Moji.bmp cut to half: read as loosely as a picture viewer would, it starts the program
        // with the date's glyphs missing.
        KrelvoRun::Options o;
        o.prepareFolder = [](const QString& folder) {
            QFile f(folder + QStringLiteral("/Moji.bmp"));
            return f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2);
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QCOMPARE(QFileInfo(run.path(QStringLiteral("Moji.bmp"))).size(),
                 QFileInfo(QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath() + QStringLiteral("/Moji.bmp")).size()
                     / 2);

        const auto box = run.waitForWindow(QStringLiteral("Krelvo"));
        QVERIFY2(box, "no error box about the damaged sheet");
        QVERIFY(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::Critical,
                                QStringLiteral("\"Moji.bmp\"を読み込めません"), {QStringLiteral("OK")}));
        QCOMPARE(run.otherWindows().size(), 1);

        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY2(run.waitForExit(), "Krelvo goes on after the damaged sheet");
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY(run.exitCode() != 0);
    }

    void undersizedSheetIsReportedAndStops()
    {
        // A sound 1x1 Moji.bmp: taken as it is, the program starts with no date and an unseen
        // menu button whose place still opens the menu.
        KrelvoRun::Options o;
        o.prepareFolder = [](const QString& folder) {
            QImage tiny(1, 1, QImage::Format_RGB32);
            tiny.fill(qRgb(255, 255, 255));
            return QFile::remove(folder + QStringLiteral("/Moji.bmp"))
                && tiny.save(folder + QStringLiteral("/Moji.bmp"), "BMP");
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QCOMPARE(readBmp(run.path(QStringLiteral("Moji.bmp"))).size(), QSize(1, 1));

        const auto box = run.waitForWindow(QStringLiteral("Krelvo"));
        QVERIFY2(box, "no error box about the undersized sheet");
        QVERIFY(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::Critical,
                                QStringLiteral("\"Moji.bmp\"を読み込めません"), {QStringLiteral("OK")}));
        QCOMPARE(run.otherWindows().size(), 1);

        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY2(run.waitForExit(), "Krelvo goes on after the undersized sheet");
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
    }
};

QTEST_MAIN(E2eStartup)
#include "e2e_startup.moc"
