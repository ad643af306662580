// The real krelvo binary as a command: --help and --version without a display, and the one-line
// refusal with status 1 when no display can be reached.
#include "platform/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Ran {
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

// An environment with no display of any kind; `extra` ("NAME=value") is added.
QProcessEnvironment noDisplay(const QStringList& extra, const QString& runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    for (const QString& e : extra) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        env.insert(e.left(eq), e.mid(eq + 1));
    }
    return env;
}

Ran run(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KRELVO_BIN), args);
    Ran r;
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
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
    QTemporaryDir runtime_;

private slots:
    void help()
    {
        const Ran r = run({QStringLiteral("--help")}, noDisplay({}, runtime_.path()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QByteArray());
        const QString text = QString::fromUtf8(r.out);
        QVERIFY2(text.startsWith(QStringLiteral("使い方: krelvo [--help | --version]\n")), r.out.constData());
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
        QCOMPARE(r.out, QByteArray("Krelvo 1.0.0.0\n"));
        QCOMPARE(r.err, QByteArray());
    }

    void noDisplayIsOneLine_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::newRow("nothing set") << QStringList{};
        QTest::newRow("X11 display with no server") << QStringList{QStringLiteral("DISPLAY=") + unusedDisplay()};
        QTest::newRow("xcb asked for, no DISPLAY") << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")};
        QTest::newRow("Wayland socket that is not there") << QStringList{
            QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("WAYLAND_DISPLAY=krelvo-no-such-socket")};
        QTest::newRow("a Wayland session without a compositor") << QStringList{
            QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("WAYLAND_DISPLAY=krelvo-no-such-socket")};
    }
    void noDisplayIsOneLine()
    {
        QFETCH(QStringList, env);
        const Ran r = run({}, noDisplay(env, runtime_.path()));
        QVERIFY2(r.status == QProcess::NormalExit, "Krelvo crashed instead of saying there is no display");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err), session::noDisplayText() + QLatin1Char('\n'));
        QVERIFY(session::noDisplayText().contains(QStringLiteral("画面に接続できません")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
