// End-to-end settings on the real Krelvo, started with settings files in temporary XDG_CONFIG_DIRS
// and XDG_CONFIG_HOME folders and with options: the library folder a save goes to, a locked system
// file beating the user's, the sound off opening no audio device, a kiosk that keeps the whole screen
// and a short menu, and a board kept across a quit and a SIGTERM.
#include "support/E2e.h"
#include "support/Sessions.h"
#include "support/SettingsFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace e2e;

namespace {

int fullScreenScale(QSize screen)
{
    return std::max(1, std::min(screen.width() / Width, screen.height() / Height));
}

QPoint fullScreenOrigin(QSize screen, int k)
{
    return QPoint((screen.width() - Width * k) / 2, (screen.height() - Height * k) / 2);
}

// A white stroke across the board, from (100, 100) to (200, 100).
bool stroke(const KrelvoRun& run)
{
    return run.click(sessions::stickAt(0)) && run.drag(QPoint(100, 100), QPoint(200, 100), 1) && run.parkPointer();
}

} // namespace

class E2eSettings : public QObject {
    Q_OBJECT

private slots:
    // A save goes to the library the settings choose: the user's file, an option over it, and a
    // locked system file over both.
    void saveGoesToTheChosenLibrary_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("expected"); // "system", "user" or "option"
        QTest::newRow("the user's file") << false << false << "user";
        QTest::newRow("--library over the user's file") << false << true << "option";
        QTest::newRow("a locked system file over both") << true << true << "system";
    }
    void saveGoesToTheChosenLibrary()
    {
        QFETCH(bool, locked);
        QFETCH(bool, option);
        QFETCH(QString, expected);
        SettingsFolders c;
        const QString libraries[] = {c.dir.filePath(QStringLiteral("system")), c.dir.filePath(QStringLiteral("user")),
                                     c.dir.filePath(QStringLiteral("option"))};
        for (const QString& l : libraries)
            QVERIFY(QDir().mkpath(l));
        // A class's shared folder keeps the mode it was given.
        QVERIFY(QFile::setPermissions(libraries[0],
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
        const QFileDevice::Permissions before = QFileInfo(libraries[0]).permissions();
        QVERIFY(c.write(c.system(),
                        QByteArray(locked ? "lock=true\n" : "") + "library=" + QFile::encodeName(libraries[0]) + "\n"));
        QVERIFY(c.write(c.user(), "library=" + QFile::encodeName(libraries[1]) + "\n"));
        const QStringList args = option ? QStringList{QStringLiteral("--library"), libraries[2]} : QStringList{};
        KrelvoRun run(QStringLiteral(KRELVO_BIN), withArgs(args, c.env()));
        QCOMPARE(startShowingBoard(run), QString());
        QVERIFY(stroke(run));
        QVERIFY(run.throughLibrary(QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("lesson")));
        QCOMPARE(closeCleanly(run), QString());
        for (const QString& l : libraries)
            QCOMPARE(QFileInfo::exists(l + QStringLiteral("/lesson.bmp")), l.endsWith(expected));
        QCOMPARE(QFileInfo(libraries[0]).permissions(), before);
        QVERIFY2(!QFileInfo::exists(run.folder() + QStringLiteral("/users/lesson.bmp")), "saved to the usual library");
        // A locked file says once that the user's file and the option were not used.
        const QByteArray err = run.output();
        QCOMPARE(err.count("固定されている"), locked ? 2 : 0);
    }

    // sound=false: a chalk press opens no audio device (the disk driver would write its file);
    // with the sound on the same press does.
    void soundOffOpensNoDevice_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void soundOffOpensNoDevice()
    {
        QFETCH(bool, sound);
        SettingsFolders c;
        QVERIFY(c.write(c.user(), sound ? "sound=true\n" : "sound=false\n"));
        const QString capture = c.dir.filePath(QStringLiteral("audio.raw"));
        KrelvoRun run(QStringLiteral(KRELVO_BIN),
                      withArgs({},
                               c.env()
                                   + QStringList{QStringLiteral("SDL_AUDIODRIVER=disk"),
                                                 QStringLiteral("SDL_DISKAUDIOFILE=") + capture}));
        QCOMPARE(startShowingBoard(run), QString());
        QVERIFY(stroke(run));
        if (sound)
            QVERIFY2(waitFor([&] { return QFileInfo::exists(capture); }), "the press opened no device");
        else
            QTest::qWait(1000);
        QCOMPARE(closeCleanly(run), QString());
        QCOMPARE(QFileInfo::exists(capture), sound);
    }

    // kiosk=true: on the whole screen from the start; Esc and F11 leave it there; the menu has no
    // Quit (its access key does nothing) and no export, and is shorter by them.
    void kioskKeepsTheScreen()
    {
        const QSize screen = rootSize();
        QVERIFY(!screen.isEmpty());
        const int k = fullScreenScale(screen);
        const QPoint o = fullScreenOrigin(screen, k);
        auto menuRoot = [&] { return o + sessions::menuAt() * k + QPoint(k / 2, k / 2); };

        // The menu's height without the kiosk, at the same scale.
        int fullMenuHeight = 0;
        {
            KrelvoRun plain(QStringLiteral(KRELVO_BIN), withArgs({QStringLiteral("--fullscreen")}));
            QVERIFY2(plain.start(), qPrintable(plain.error()));
            QVERIFY2(boardWindow(plain, screen), qPrintable(plain.exitReport()));
            QVERIFY(clickAt(menuRoot()));
            const auto popup = plain.waitForPopup();
            QVERIFY(popup);
            fullMenuHeight = popup->geometry.height();
            QVERIFY(plain.key(QStringLiteral("q")));
            QVERIFY(plain.waitForExit());
        }

        SettingsFolders c;
        QVERIFY(c.write(c.user(), "kiosk=true\n"));
        KrelvoRun run(QStringLiteral(KRELVO_BIN), withArgs({}, c.env()));
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = boardWindow(run, screen);
        QVERIFY2(w, qPrintable(run.exitReport()));
        for (const char* key : {"Escape", "F11", "Escape"}) {
            QVERIFY(run.focus(w->id));
            QVERIFY(run.key(QString::fromLatin1(key)));
            QTest::qWait(500);
            QCOMPARE(clientRect(w->id).size(), screen);
        }
        QVERIFY(clickAt(menuRoot()));
        const auto popup = run.waitForPopup();
        QVERIFY(popup);
        QVERIFY2(popup->geometry.height() < fullMenuHeight,
                 qPrintable(QStringLiteral("%1 / %2").arg(popup->geometry.height()).arg(fullMenuHeight)));
        // Quit's and export's access keys pick nothing; the menu is closed with Esc.
        QVERIFY(run.key(QStringLiteral("q")));
        QVERIFY(run.key(QStringLiteral("e")));
        QTest::qWait(500);
        QVERIFY(run.running());
        // The menu is still all there is: no export dialog came up.
        for (const TopWindow& other : run.otherWindows())
            QVERIFY2(other.id == w->id || other.overrideRedirect, qPrintable(other.title));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(popup->id));
        QCOMPARE(clientRect(w->id).size(), screen);
        // The window manager's close still ends it.
        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    // keep-board: the board on the wall at a quit (the window closed, or SIGTERM) is on the wall at
    // the next start; the state folder is the owner's alone.
    void keptBoardSurvivesAQuit_data()
    {
        QTest::addColumn<bool>("sigterm");
        QTest::newRow("window closed") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void keptBoardSurvivesAQuit()
    {
        QFETCH(bool, sigterm);
        SettingsFolders c;
        QVERIFY(c.write(c.user(), "keep-board=true\n"));
        QImage left;
        {
            KrelvoRun run(QStringLiteral(KRELVO_BIN), withArgs({}, c.env()));
            QCOMPARE(startShowingBoard(run), QString());
            QVERIFY(stroke(run));
            left = run.grabSettled();
            QVERIFY(!left.isNull());
            QVERIFY2(countNotRgb(left, QRect(97, 97, 107, 7), Board) > 100, "no stroke");
            if (sigterm) {
                QCOMPARE(::kill(pid_t(run.pid()), SIGTERM), 0);
                QVERIFY(run.waitForExit());
                QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
            } else {
                QCOMPARE(closeCleanly(run), QString());
            }
        }
        const QString kept = c.state() + QStringLiteral("/krelvo/board.bmp");
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(QFileInfo(c.state() + QStringLiteral("/krelvo")).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        KrelvoRun again(QStringLiteral(KRELVO_BIN), withArgs({}, c.env()));
        QCOMPARE(startShowingBoard(again), QString());
        QVERIFY(again.parkPointer());
        const QImage back = again.grabSettled();
        QVERIFY(!back.isNull());
        QCOMPARE(countNotRgb(back, QRect(1, 1, 650, 400), Board), countNotRgb(left, QRect(1, 1, 650, 400), Board));
        for (int y = 1; y < 400; ++y)
            for (int x = 1; x < 650; ++x)
                if (back.pixel(x, y) != left.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("the board differs at (%1, %2)").arg(x).arg(y)));
        QCOMPARE(closeCleanly(again), QString());
    }

    // A disk that fills up while the board is kept at a quit (here a file-size limit, which even
    // root cannot pass) leaves the board kept before byte for byte, says so in one line, and that
    // board comes back at the next start.
    void keptBoardSurvivesAFullDisk()
    {
        SettingsFolders c;
        QVERIFY(c.write(c.user(), "keep-board=true\n"));
        QImage first;
        {
            KrelvoRun run(QStringLiteral(KRELVO_BIN), withArgs({}, c.env()));
            QCOMPARE(startShowingBoard(run), QString());
            QVERIFY(stroke(run));
            first = run.grabSettled();
            QVERIFY(!first.isNull());
            QCOMPARE(closeCleanly(run), QString());
        }
        const QString kept = c.state() + QStringLiteral("/krelvo/board.bmp");
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        const QByteArray old = keptFile.readAll();
        keptFile.close();
        QVERIFY(old.size() > 64 * 1024);
        {
            KrelvoRun::Options o = withArgs({}, c.env());
            // Writes past 64 KiB fail (EFBIG) instead of ending the program.
            o.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                          QStringLiteral("trap '' XFSZ; ulimit -f 128; exec \"$0\"")};
            KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
            QCOMPARE(startShowingBoard(run), QString());
            QVERIFY(eraseAll(run));
            QCOMPARE(closeCleanly(run), QString());
            QCOMPARE(run.output().count("黒板を「"), 1);
        }
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), old);
        keptFile.close();
        QCOMPARE(QDir(c.state() + QStringLiteral("/krelvo")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("board.bmp")});
        KrelvoRun again(QStringLiteral(KRELVO_BIN), withArgs({}, c.env()));
        QCOMPARE(startShowingBoard(again), QString());
        QVERIFY(again.parkPointer());
        const QImage back = again.grabSettled();
        QVERIFY(!back.isNull());
        QVERIFY2(countNotRgb(back, QRect(97, 97, 107, 7), Board) > 100, "the stroke kept before is not back");
        for (int y = 1; y < 400; ++y)
            for (int x = 1; x < 650; ++x)
                if (back.pixel(x, y) != first.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("the board differs at (%1, %2)").arg(x).arg(y)));
        QCOMPARE(closeCleanly(again), QString());
    }
};

QTEST_MAIN(E2eSettings)
#include "e2e_settings.moc"
