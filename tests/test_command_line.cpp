// The real krelvo binary as a command: --help and --version without a display, the refusal of an
// option it does not know with status 2, and the refusal with status 1, with Qt's reason, when no
// display can be reached.
#include "platform/Session.h"
#include "support/SettingsFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the built program as a child process in a prepared environment, then checks its exit status
// and the exact text it writes. Most tests go through noDisplay(), which builds the environment,
// and run(), which returns a Ran; a few call the session text functions directly. Each _data()
// slot fills the rows for the slot of the same name, which runs once per row. Ran starts as a
// crash with code -1, so a child that never started or timed out cannot pass for any of the
// statuses 0, 1 and 2 expected here.
struct Ran {
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

// An environment with no display of any kind; `extra` ("NAME=value") is added.
QProcessEnvironment noDisplay(const QStringList& extra, const QString& runtimeDir)
{
    // Everything not removed or set below, the locale variables included, is inherited from the
    // environment the test was started in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    // A relative WAYLAND_DISPLAY is looked up under this folder, so pointing it at a private one
    // keeps a compositor of the real session out of reach.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Runs after the removals, so a row can put back a variable that was just taken out, such as
    // DISPLAY or QT_QPA_PLATFORM.
    for (const QString& e : extra) {
        // Splits at the first '=' only, so a value may contain more of them; "LC_ALL=" sets an
        // empty value. Each entry must have an '='.
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        env.insert(e.left(eq), e.mid(eq + 1));
    }
    return env;
}

// Blocks until the child ends: up to 10 s to start and 60 s to finish. Output is collected while
// waiting, so a long --help cannot stall on a full pipe.
Ran run(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KRELVO_BIN), args);
    Ran r;
    if (!p.waitForStarted(10000))
        return r;
    // The child sees end of file on standard input instead of waiting for something to be typed.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        // Reached when the child is still running after 60 s, for example because it opened a
        // window instead of refusing. It is killed and waited for before p is destroyed, and the
        // untouched Ran reports the failure.
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A display number with no X server behind it.
QString unusedDisplay()
{
    // An X server on display N normally leaves a socket XN and a lock file .XN-lock under /tmp. A
    // number counts as free only when both are absent: if X4242 exists, the answer is ":4243".
    // With all hundred taken, ":4242" is returned.
    for (int n = 4242; n < 4342; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QStringLiteral(":4242");
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private:
    // One folder serves as XDG_RUNTIME_DIR for every child of this class and is deleted with the
    // test object.
    QTemporaryDir runtime_;

private slots:
    void help()
    {
        const Ran r = run({QStringLiteral("--help")}, noDisplay({}, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QByteArray());
        const QString text = QString::fromUtf8(r.out);
        // startsWith also proves that nothing is printed ahead of the usage line.
        QVERIFY2(text.startsWith(QStringLiteral("使い方: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] "
                                                "[--library フォルダー]\n")),
                 r.out.constData());
        // Every option and every key of the settings files is named.
        for (const char* word :
             {"--fullscreen", "--kiosk", "--no-sound", "--keep-board", "--library", "--lang", "library=", "sound=",
              "volume=", "fullscreen=", "kiosk=", "keep-board=", "touch-hold-ms=", "language=", "lock="})
            QVERIFY2(text.contains(QLatin1String(word)), word);
        // The build tree is a portable copy: pictures and boards beside the executable.
        const QString exeDir = QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath();
        QVERIFY2(text.contains(QStringLiteral("絵のファイル: %1/\n").arg(exeDir)), r.out.constData());
        QVERIFY2(text.contains(QStringLiteral("黒板の保存先: %1/users/\n").arg(exeDir)), r.out.constData());
        // -h says the same.
        const Ran h = run({QStringLiteral("-h")}, noDisplay({}, runtime_.path()));
        QCOMPARE(h.code, 0);
        QCOMPARE(h.out, r.out);
    }

    void version()
    {
        const Ran r = run({QStringLiteral("--version")}, noDisplay({}, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        // The release's number comes from the build, in the four parts of a file version.
        QCOMPARE(r.out, QByteArray("Krelvo " KRELVO_VERSION_EXPECTED "\n"));
        // Checks the shape apart from the macro: were the build to hand both sides "1.2.3", the
        // comparison above would still match, but this one needs four numbers.
        QVERIFY2(QRegularExpression(QStringLiteral("^Krelvo \\d+\\.\\d+\\.\\d+\\.\\d+\n$"))
                     .match(QString::fromUtf8(r.out))
                     .hasMatch(),
                 r.out.constData());
        QCOMPARE(r.err, QByteArray());
    }

    // The Japanese line first, then Qt's own account of the display it tried and why it failed, and
    // not Qt's advice to reinstall.
    void noDisplaySaysWhy_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("reason");
        // Taken once, so the DISPLAY given to the child and the name expected in the message are
        // the same.
        const QString display = unusedDisplay();
        QTest::newRow("nothing set") << QStringList{} << QStringLiteral("could not connect to display");
        // The newline closing the expected reason pins the end of the display name: with ":4242",
        // a message about ":42420" would not match.
        QTest::newRow("X11 display with no server") << QStringList{QStringLiteral("DISPLAY=") + display}
                                                    << QStringLiteral("could not connect to display %1\n").arg(display);
        // The child receives a real ESC byte, while the doubled backslash in the expected text
        // stands for the four visible characters \x1b.
        QTest::newRow("a display name with a terminal escape")
            << QStringList{QStringLiteral("DISPLAY=") + display + QStringLiteral("\x1b[2J")}
            << QStringLiteral("could not connect to display %1\\x1b[2J\n").arg(display);
        QTest::newRow("xcb asked for, no DISPLAY")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << QStringLiteral("could not connect to display");
        QTest::newRow("Wayland socket that is not there")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"),
                           QStringLiteral("WAYLAND_DISPLAY=krelvo-no-such-socket")}
            << QStringLiteral("Failed to create wl_display");
        // Unlike the row above, QT_QPA_PLATFORM stays unset here: only the session type and the
        // socket name point to Wayland, and the same reason is expected.
        QTest::newRow("a Wayland session without a compositor")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"),
                           QStringLiteral("WAYLAND_DISPLAY=krelvo-no-such-socket")}
            << QStringLiteral("Failed to create wl_display");
    }
    void noDisplaySaysWhy()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, reason);
        const Ran r = run({}, noDisplay(env, runtime_.path()));
        // Checked before the code, since an exit code means something only after a normal exit.
        QVERIFY2(r.status == QProcess::NormalExit, "Krelvo crashed instead of saying there is no display");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        const QString err = QString::fromUtf8(r.err);
        // The next check compares the output with this same function, so a fixed piece of the
        // wording is tested here; an empty text would otherwise match any output.
        QVERIFY(session::noDisplayText().contains(QStringLiteral("画面に接続できません")));
        QVERIFY2(err.startsWith(session::noDisplayText() + QLatin1Char('\n')), r.err.constData());
        // indexOf gives -1 when the reason is missing, so one comparison covers both its presence
        // and its place after our line. If that line has 40 characters, its newline is at index 40
        // and the reason starts at 41 or later.
        QVERIFY2(err.indexOf(reason) > session::noDisplayText().size(), r.err.constData());
        QVERIFY2(!err.contains(QLatin1String("Reinstalling")), r.err.constData());
        QVERIFY(err.endsWith(QLatin1Char('\n')));
        QVERIFY(!r.err.contains('\x1b'));
    }

    // Options Krelvo does not know stop it before any window, with one line naming the option.
    // Qt's own options are Qt's: they are taken and the option after them is the one named.
    // The same with a display and without one: the options are read before Qt looks for one.
    void unknownOptionIsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<bool>("display");
        // Keeps the rows in one table so that the loop below can add each of them twice; name is a
        // plain C string because addRow formats it with %s.
        struct Row {
            const char* name;
            QStringList args;
            QByteArray named;
        };
        // Rows with an option that takes a value check that the value is consumed along with it:
        // in "-style fusion -v", "fusion" is not reported and "-v" is. Where '=' is not accepted,
        // the whole argument is named, as with "-platform=xcb" and "--kiosk=yes".
        const Row rows[] = {
            {"-v", {QStringLiteral("-v")}, "-v"},
            {"--bogus", {QStringLiteral("--bogus")}, "--bogus"},
            {"the first of two", {QStringLiteral("--one"), QStringLiteral("--two")}, "--one"},
            {"after Qt's -style", {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-v")}, "-v"},
            {"after Qt's -style=", {QStringLiteral("-style=fusion"), QStringLiteral("-v")}, "-v"},
            {"after Qt's --platform",
             {QStringLiteral("--platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus")},
             "--bogus"},
            {"after Qt's -reverse", {QStringLiteral("-reverse"), QStringLiteral("-x")}, "-x"},
            {"after --fullscreen", {QStringLiteral("--fullscreen"), QStringLiteral("-f")}, "-f"},
            {"Qt's name with an = it does not take", {QStringLiteral("-platform=xcb")}, "-platform=xcb"},
            {"a terminal escape", {QStringLiteral("--\x1b[2J")}, "--\x1b[2J"},
            {"after Krelvo's flags",
             {QStringLiteral("--kiosk"), QStringLiteral("--no-sound"), QStringLiteral("--keep-board"),
              QStringLiteral("--lang=en"), QStringLiteral("--bogus")},
             "--bogus"},
            {"after --library and its value",
             {QStringLiteral("--library"), QStringLiteral("/tmp"), QStringLiteral("-v")},
             "-v"},
            {"after --lang and its value",
             {QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-x")},
             "-x"},
            {"--kiosk with a value", {QStringLiteral("--kiosk=yes")}, "--kiosk=yes"},
        };
        // The 14 rows become 28, and the suffix keeps their names distinct in the test report.
        for (const bool display : {true, false})
            for (const Row& r : rows)
                QTest::addRow("%s, %s", r.name, display ? "offscreen" : "no display") << r.args << r.named << display;
    }
    void unknownOptionIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, named);
        QFETCH(bool, display);
        // The offscreen platform needs no display server, so the run with a display also works on
        // a machine without one.
        const QStringList platform = display ? QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} : QStringList{};
        const Ran r = run(args, noDisplay(platform, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QByteArray());
        // Built from the raw bytes of the option; the wording and the escaping themselves are
        // tested in unknownOptionText().
        const QByteArray line = session::unknownOptionText(named).toUtf8() + '\n';
        QVERIFY2(r.err.endsWith(line), r.err.constData());
        // Only what Qt itself says at start-up may come before it, never a second line of ours.
        QCOMPARE(r.err.count("krelvo:"), 1);
        // Matters for the row whose option carries an ESC byte: it must reach the terminal only in
        // its escaped form.
        QVERIFY(!r.err.contains('\x1b'));
    }

    // --library and --lang need a value: without one, one line and the status of a bad command line,
    // with a display or without.
    void optionWithoutItsValueIsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<bool>("display");
        for (const bool display : {true, false}) {
            const char* where = display ? "offscreen" : "no display";
            QTest::addRow("--library last, %s", where)
                << QStringList{QStringLiteral("--library")} << QByteArray("--library") << display;
            // The --kiosk in front shows that the value is missed at the end of a longer command
            // line too, not just when the option stands alone.
            QTest::addRow("--lang last, %s", where)
                << QStringList{QStringLiteral("--kiosk"), QStringLiteral("--lang")} << QByteArray("--lang") << display;
            // An empty value counts as none, and the option is named without its '='.
            QTest::addRow("--library= empty, %s", where)
                << QStringList{QStringLiteral("--library=")} << QByteArray("--library") << display;
        }
    }
    void optionWithoutItsValueIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, option);
        QFETCH(bool, display);
        const QStringList platform = display ? QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} : QStringList{};
        const Ran r = run(args, noDisplay(platform, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QByteArray());
        // Stricter than for unknown options: this line must be the whole of standard error, so a
        // remark from Qt would fail the test as well.
        QCOMPARE(r.err, session::missingValueText(option).toUtf8() + '\n');
    }

    // The lines about a settings file speak the language the program then speaks: the settings'
    // own choice when they make one, else the desktop's.
    void settingsLinesSpeakTheChosenLanguage_data()
    {
        QTest::addColumn<QByteArray>("language"); // the key's line in the file, or nothing
        QTest::addColumn<QString>("lang");        // LANG
        QTest::addColumn<bool>("english");
        QTest::newRow("language=en on a C desktop") << QByteArray("language=en\n") << QStringLiteral("C.UTF-8") << true;
        QTest::newRow("language=ja on an English desktop")
            << QByteArray("language=ja\n") << QStringLiteral("en_US.UTF-8") << false;
        // With an empty first column the file holds only the volume line, which leaves the choice
        // of language to LANG.
        QTest::newRow("no language on an English desktop") << QByteArray() << QStringLiteral("en_US.UTF-8") << true;
        QTest::newRow("no language on a C desktop") << QByteArray() << QStringLiteral("C.UTF-8") << false;
    }
    void settingsLinesSpeakTheChosenLanguage()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, lang);
        QFETCH(bool, english);
        QTemporaryDir config;
        // The volume of 300 is there to be refused, which makes the program write exactly one line
        // about the file. For the first row the file reads "language=en", then "volume=300".
        QVERIFY(SettingsFolders::write(config.path(), language + "volume=300\n"));
        const QString path = SettingsFolders::fileIn(config.path());
        QProcess p;
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so they are emptied to let
        // the row's LANG decide. XDG_CONFIG_DIRS names a folder that is not there, which keeps
        // system-wide settings from adding lines of their own.
        p.setProcessEnvironment(noDisplay(
            {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("XDG_CONFIG_HOME=") + config.path(),
             QStringLiteral("XDG_CONFIG_DIRS=") + config.filePath(QStringLiteral("none")), QStringLiteral("LANGUAGE="),
             QStringLiteral("LC_ALL="), QStringLiteral("LC_MESSAGES="), QStringLiteral("LANG=") + lang},
            runtime_.path()));
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // run() does not fit here: it waits for the child to end by itself, and with valid options
        // and a working platform this one keeps running.
        p.start(QStringLiteral(KRELVO_BIN), QStringList());
        QVERIFY(p.waitForStarted(10000));
        // The lines come before the window; the program then runs until it is told to end.
        QByteArray err;
        QDeadlineTimer deadline(60000);
        // Output can arrive in pieces, so seeing "krelvo:" is not enough; the loop goes on until
        // the text also ends with a newline.
        while (!err.contains("krelvo:") || !err.endsWith('\n')) {
            // Leaving early fails nothing by itself; the checks below then report whatever did
            // arrive.
            if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
                break;
            // The wait follows the current read channel, standard output by default, while
            // standard error is buffered alongside. The 500 ms limit therefore also sets how often
            // err grows and the deadline is looked at.
            p.waitForReadyRead(500);
            err += p.readAllStandardError();
        }
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        // Picks up what was written between the last read and the exit, so that the count below
        // covers the whole run.
        err += p.readAllStandardError();
        const QString expected = english
            ? QStringLiteral(
                "krelvo: the settings file \"%1\": the value \"300\" of volume cannot be used, so it is ignored.\n")
            : QStringLiteral("krelvo: 設定ファイル「%1」の volume の値「300」は使えないので無視します。\n");
        const QString got = QString::fromUtf8(err);
        QVERIFY2(got.contains(expected.arg(path)), err.constData());
        QCOMPARE(got.count(QStringLiteral("krelvo:")), 1);
    }

    // The library a settings file names is the one --help gives.
    void helpNamesTheLibraryTheSettingsChoose()
    {
        QTemporaryDir config;
        // The space in the folder's name checks that the value is read to the end of the line, not
        // just to the first blank.
        const QString library = config.filePath(QStringLiteral("class 3"));
        QVERIFY(QDir().mkpath(library));
        QVERIFY(SettingsFolders::write(config.path(), "library=" + QFile::encodeName(library) + "\n"));
        const Ran r = run({QStringLiteral("--help")},
                          noDisplay({QStringLiteral("XDG_CONFIG_HOME=") + config.path()}, runtime_.path()));
        QCOMPARE(r.code, 0);
        // The chosen folder is shown as it is, without the "users" folder that the default place
        // has.
        QVERIFY2(QString::fromUtf8(r.out).contains(QStringLiteral("黒板の保存先: %1/\n").arg(library)),
                 r.out.constData());
    }

    // Qt's own options are Qt's to take: without a display Krelvo says there is none.
    void qtOptionsWithoutDisplayAreLeftToQt_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("-style fusion") << QStringList{QStringLiteral("-style"), QStringLiteral("fusion")};
        QTest::newRow("--reverse") << QStringList{QStringLiteral("--reverse")};
        // Here "-v" is the window title. Were it read as an option of its own, the program would
        // end with status 2, as in unknownOptionIsRefused().
        QTest::newRow("-qwindowtitle, its value looking like an option")
            << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("-v")};
        QTest::newRow("with --fullscreen") << QStringList{QStringLiteral("--fullscreen"), QStringLiteral("-nograb")};
    }
    void qtOptionsWithoutDisplayAreLeftToQt()
    {
        QFETCH(QStringList, args);
        const Ran r = run(args, noDisplay({}, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        // Status 1 rather than 2 shows that the options were accepted and that the missing display
        // is what stopped the program.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(session::noDisplayText().toUtf8() + '\n'), r.err.constData());
        QVERIFY2(!r.err.contains("不明なオプション"), r.err.constData());
    }

    void unknownOptionText_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("--bogus") << QStringLiteral("--bogus");
        QTest::newRow("Japanese") << QByteArray("--黒板") << QStringLiteral("--黒板");
        // Control bytes become a backslash, an x and two hex digits: 0x1b turns into \x1b and the
        // newline into \x0a, so the message cannot steer a terminal or break into two lines.
        QTest::newRow("escape and newline") << QByteArray("-\x1b[2J\n") << QStringLiteral("-\\x1b[2J\\x0a");
        // The backslash is escaped too, as \x5c. Otherwise an option typed with the characters
        // \x41 would look the same as an escaped byte.
        QTest::newRow("a backslash") << QByteArray("-\\x41") << QStringLiteral("-\\x5cx41");
        // A lone 0xe9 begins a UTF-8 sequence that never continues, so it is shown as a hex
        // escape, while the valid Japanese bytes above stay readable.
        QTest::newRow("no UTF-8") << QByteArray("--caf\xe9") << QStringLiteral("--caf\\xe9");
    }
    void unknownOptionText()
    {
        QFETCH(QByteArray, option);
        QFETCH(QString, shown);
        const QString text = session::unknownOptionText(option);
        QCOMPARE(
            text,
            QStringLiteral("krelvo: 不明なオプション「%1」です。使い方は krelvo --help で表示されます。").arg(shown));
        // The text carries no newline of its own; the process tests add one when they compare it
        // with the output.
        QVERIFY(!text.contains(QLatin1Char('\n')));
    }
};

// Uses QCoreApplication, so the test itself starts without a display; only the child processes
// deal with platforms.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
