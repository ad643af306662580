// The real krelvo binary on a Wayland compositor (Weston, headless): what its window asks of the
// compositor, read from the Wayland protocol log: the app id that names the desktop entry, the
// title, and a fixed size (minimum = maximum), which is what keeps a compositor from maximising it.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Polls `condition` until it holds or `ms` pass.
bool within(int ms, const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QTest::qWait(50);
    }
    return true;
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void windowRequests()
    {
        QTemporaryDir runtime; // 0700, as a runtime folder must be
        QVERIFY(runtime.isValid());
        const QString socket = QStringLiteral("krelvo-test-%1").arg(QCoreApplication::applicationPid());

        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            base.remove(QString::fromLatin1(name));
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess weston;
        weston.setProcessEnvironment(base);
        weston.setProcessChannelMode(QProcess::MergedChannels);
        weston.start(QStringLiteral(KRELVO_WESTON),
                     {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                      QStringLiteral("--idle-time=0"), QStringLiteral("--no-config")});
        QVERIFY2(weston.waitForStarted(10000), "weston does not start");
        const bool listening = within(30000, [&] {
            return weston.state() == QProcess::NotRunning || QFileInfo::exists(runtime.filePath(socket));
        });
        QVERIFY2(listening && weston.state() == QProcess::Running, weston.readAll().constData());

        QProcess krelvo;
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        krelvo.setProcessEnvironment(env);
        krelvo.setProcessChannelMode(QProcess::MergedChannels);
        // Its own folder holds the chalk sound, so no box comes before the main window.
        krelvo.setWorkingDirectory(QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath());
        krelvo.start(QStringLiteral(KRELVO_BIN), QStringList());
        QVERIFY(krelvo.waitForStarted(10000));
        QByteArray log;
        // The main window is up once the compositor has configured its toplevel and a frame was
        // attached after that.
        auto shown = [&] {
            const qsizetype configured = log.indexOf(QByteArrayLiteral("configure("), log.indexOf("xdg_toplevel@"));
            return configured >= 0 && log.indexOf(QByteArrayLiteral(".attach("), configured) >= 0;
        };
        const bool up = within(60000, [&] {
            log += krelvo.readAll();
            return krelvo.state() == QProcess::NotRunning || shown();
        });
        log += krelvo.readAll();
        stop(krelvo);
        stop(weston);
        QVERIFY2(up && shown(), log.right(4000).constData());

        const QString text = QString::fromUtf8(log);
        QVERIFY2(text.contains(QStringLiteral(".set_app_id(\"%1\")").arg(QStringLiteral(KRELVO_APP_ID_EXPECTED))),
                 qPrintable(text.right(4000)));
        QVERIFY(text.contains(QStringLiteral(".set_title(\"Krelvo\")")));
        QVERIFY(text.contains(QStringLiteral("xdg_toplevel@")));
        const QRegularExpression minSize(QStringLiteral("xdg_toplevel@\\d+\\.set_min_size\\((\\d+), (\\d+)\\)"));
        const QRegularExpression maxSize(QStringLiteral("xdg_toplevel@\\d+\\.set_max_size\\((\\d+), (\\d+)\\)"));
        // The last request of each kind is what holds.
        QString lastMin, lastMax;
        for (auto it = minSize.globalMatch(text); it.hasNext();)
            lastMin = it.next().captured(0).section(QLatin1Char('('), 1);
        for (auto it = maxSize.globalMatch(text); it.hasNext();)
            lastMax = it.next().captured(0).section(QLatin1Char('('), 1);
        QCOMPARE(lastMin, QStringLiteral("800, 480)"));
        QCOMPARE(lastMax, QStringLiteral("800, 480)"));
        QVERIFY(!text.contains(QStringLiteral(".set_maximized(")));
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "test_wayland.moc"
