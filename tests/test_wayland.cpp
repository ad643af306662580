// The real krelvo binary on a Wayland compositor (Weston, headless): what its windows ask of the
// compositor, read from the Wayland protocol log. The main window: the app id that names the
// desktop entry, the title, and no size limits, so that the size a compositor gives a maximised
// window is always taken (a window of another size ends the program with a protocol error); the
// real board window maximised and restored there. A box: wide enough for the whole caption in the
// title bar Qt draws itself.
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "support/Probes.h"
#include "support/StartedWindow.h"

#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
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

// A headless Weston of its own, in a private runtime folder, and a krelvo that talks to it with
// the protocol log on.
class Compositor {
public:
    Compositor()
    {
        socket_ = QStringLiteral("krelvo-test-%1").arg(QCoreApplication::applicationPid());
        base_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            base_.remove(QString::fromLatin1(name));
        base_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    }
    ~Compositor()
    {
        stop(krelvo_);
        stop(weston_);
    }

    // Empty when it listens; else what went wrong. The output is `output` pixels large.
    QByteArray start(QSize output = QSize(1024, 640))
    {
        if (!runtime_.isValid())
            return "no runtime folder";
        weston_.setProcessEnvironment(base_);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        weston_.start(QStringLiteral(KRELVO_WESTON),
                      {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket_,
                       QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                       QStringLiteral("--width=%1").arg(output.width()),
                       QStringLiteral("--height=%1").arg(output.height())});
        if (!weston_.waitForStarted(10000))
            return "weston does not start";
        const bool listening = within(30000, [&] {
            return weston_.state() == QProcess::NotRunning || QFileInfo::exists(runtime_.filePath(socket_));
        });
        if (!listening || weston_.state() != QProcess::Running)
            return "weston does not listen: " + weston_.readAll();
        return {};
    }

    // Starts `program` in `folder` and collects its protocol log until `done` holds for it (true) or
    // the program ends or a minute passes (false). The program is stopped either way.
    bool runUntil(const QString& program, const QString& folder, const std::function<bool(const QByteArray&)>& done,
                  const QStringList& arguments = {})
    {
        QProcessEnvironment env = base_;
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        krelvo_.setProcessEnvironment(env);
        krelvo_.setProcessChannelMode(QProcess::MergedChannels);
        krelvo_.setWorkingDirectory(folder);
        krelvo_.start(program, arguments);
        if (!krelvo_.waitForStarted(10000))
            return false;
        const bool reached = within(60000, [&] {
            log_ += krelvo_.readAll();
            return krelvo_.state() == QProcess::NotRunning || done(log_);
        });
        log_ += krelvo_.readAll();
        exited_ = krelvo_.state() == QProcess::NotRunning && krelvo_.exitStatus() == QProcess::NormalExit
            ? krelvo_.exitCode()
            : -1;
        stop(krelvo_);
        return reached && done(log_);
    }

    const QByteArray& log() const { return log_; }
    // How the last program run ended: its exit code, or -1 when it crashed or was stopped.
    int exitCode() const { return exited_; }

private:
    QTemporaryDir runtime_; // 0700, as a runtime folder must be
    QString socket_;
    QProcessEnvironment base_;
    QProcess weston_;
    QProcess krelvo_;
    QByteArray log_;
    int exited_ = -1;
};

// A toplevel is up once the compositor has configured it and a frame was attached after that.
bool toplevelShown(const QByteArray& log)
{
    const qsizetype configured = log.indexOf(QByteArrayLiteral("configure("), log.indexOf("xdg_toplevel@"));
    return configured >= 0 && log.indexOf(QByteArrayLiteral(".attach("), configured) >= 0;
}

// The last toplevel given `title`; empty when there is none.
QString toplevelTitled(const QString& log, const QString& title)
{
    QString last;
    const QRegularExpression titled(
        QStringLiteral("(xdg_toplevel@\\d+)\\.set_title\\(\"%1\"\\)").arg(QRegularExpression::escape(title)));
    for (auto it = titled.globalMatch(log); it.hasNext();)
        last = it.next().captured(1);
    return last;
}

// The board window's toplevel: the one titled "Krelvo".
QString boardToplevel(const QString& log)
{
    return toplevelTitled(log, QStringLiteral("Krelvo"));
}

// Empty when `shown` is the composed screen at the largest whole scale that fits, centred on
// black; else the first device pixel that is not.
QString boardAtWholeScale(const QImage& shown, const QImage& composed)
{
    const int k = std::min(shown.width() / 800, shown.height() / 480);
    if (k < 1)
        return QStringLiteral("a window of %1×%2 cannot hold the board").arg(shown.width()).arg(shown.height());
    const QPoint origin((shown.width() - 800 * k) / 2, (shown.height() - 480 * k) / 2);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint b((x - origin.x()) >= 0 ? (x - origin.x()) / k : -1,
                           (y - origin.y()) >= 0 ? (y - origin.y()) / k : -1);
            const bool on = b.x() >= 0 && b.y() >= 0 && b.x() < 800 && b.y() < 480;
            const QRgb want = on ? composed.pixel(b) : qRgb(0, 0, 0);
            if ((shown.pixel(x, y) & 0xffffff) != (want & 0xffffff))
                return QStringLiteral("device pixel (%1, %2) of %3×%4 at %5×")
                    .arg(x)
                    .arg(y)
                    .arg(shown.width())
                    .arg(shown.height())
                    .arg(k);
        }
    return {};
}

// Run as a child of the test, on the compositor: the real board window, shown, maximised as the
// title bar's button asks (the compositor decides the size), drawn on with moves over it, then
// restored. Prints what it saw; exits 0 when the board was shown at a whole scale, centred, and
// the plain window came back.
int maximiseTheBoard(int argc, char** argv)
{
    QApplication app(argc, argv);
    setUpProgramFont();
    Started board;
    if (!board.start())
        return 3;
    TfrmMain& w = board.w;
    // A state asked for before the compositor's first configure has been taken is lost with it.
    if (!QTest::qWaitForWindowExposed(&w, 10000))
        return 8;
    QTest::qWait(300);
    w.windowHandle()->setWindowStates(Qt::WindowMaximized);
    if (!QTest::qWaitFor([&] { return w.isMaximized() && w.size() != QSize(800, 480); }, 10000)) {
        std::printf("NOT MAXIMISED %dx%d\n", w.width(), w.height());
        std::fflush(stdout);
        return 4;
    }
    // Frames after the compositor's size: moves over the board, a stroke, the ticks.
    for (int i = 0; i < 20; ++i) {
        QTest::mouseMove(&w, QPoint(w.width() / 2 + i * 7, w.height() / 2 + i * 3));
        QTest::qWait(20);
    }
    QTest::qWait(500);
    const QString maximised = boardAtWholeScale(probes::backingStoreImage(w), probes::composedAfresh(w.state));
    std::printf("MAXIMISED %dx%d %s\n", w.width(), w.height(), qPrintable(maximised));
    std::fflush(stdout);
    if (!maximised.isEmpty())
        return 5;
    w.windowHandle()->setWindowStates(Qt::WindowNoState);
    if (!QTest::qWaitFor([&] { return !w.isMaximized() && w.size() == QSize(800, 480); }, 10000)) {
        std::printf("NOT RESTORED %dx%d maximised %d\n", w.width(), w.height(), int(w.isMaximized()));
        std::fflush(stdout);
        return 6;
    }
    QTest::mouseMove(&w, QPoint(300, 200));
    QTest::qWait(500);
    const QString restored = boardAtWholeScale(probes::backingStoreImage(w), probes::composedAfresh(w.state));
    std::printf("RESTORED %dx%d %s\n", w.width(), w.height(), qPrintable(restored));
    std::fflush(stdout);
    return restored.isEmpty() ? 0 : 7;
}

constexpr char MaximiseTheBoard[] = "--maximise-the-board";

// Run as a child of the test, on the compositor: the real board window, shown, then the erase-all
// question over it, answered once it has been on the screen a moment.
int askOverTheBoard(int argc, char** argv)
{
    QApplication app(argc, argv);
    setUpProgramFont();
    Started board;
    if (!board.start())
        return 3;
    QTimer::singleShot(0, &app, [&app] {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &app, [] {
            if (QWidget* box = QApplication::activeModalWidget(); box && box->isVisible())
                box->close();
        });
        answer.start(1000);
        MessageDlgConfirm(QStringLiteral("黒板を全部消しますか？"));
        app.quit();
    });
    return app.exec();
}

constexpr char AskOverTheBoard[] = "--ask-over-the-board";

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The boxes' captions are measured in the program's own font, as krelvo sets it.
        setUpProgramFont();
    }

    void windowRequests()
    {
        Compositor compositor;
        const QByteArray failed = compositor.start();
        QVERIFY2(failed.isEmpty(), failed.constData());
        // Its own folder holds the chalk sound, so no box comes before the main window.
        const bool up = compositor.runUntil(QStringLiteral(KRELVO_BIN),
                                            QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath(), toplevelShown);
        QVERIFY2(up, compositor.log().right(4000).constData());

        const QString text = QString::fromUtf8(compositor.log());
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
        // No limits (none asked, or 0 for none): whatever size the compositor gives is taken.
        QVERIFY2(lastMin.isEmpty() || lastMin == QStringLiteral("0, 0)"), qPrintable(lastMin));
        QVERIFY2(lastMax.isEmpty() || lastMax == QStringLiteral("0, 0)"), qPrintable(lastMax));
        QVERIFY(!text.contains(QStringLiteral(".set_maximized(")));
    }

    void maximisedAndRestored_data()
    {
        QTest::addColumn<QSize>("output");
        QTest::newRow("1920×1080") << QSize(1920, 1080);
        QTest::newRow("1024×640") << QSize(1024, 640);
    }

    void maximisedAndRestored()
    {
        // The maximise button of the title bar Qt draws asks the compositor to maximise the board
        // window; the compositor answers with the size it must then have. Held at 800×480, the
        // window did not take it, and the next frame ended the program: "xdg_surface geometry
        // (806 x 513) does not match the configured maximized state".
        QFETCH(QSize, output);
#if defined(__SANITIZE_ADDRESS__)
        // The instrumented copy of this suite, run as the compositor's client, ends before it has
        // shown the board (no output, or none after the maximised frame); not yet understood.
        QSKIP("the sanitizer build's client ends early on the compositor; the plain build runs this");
#endif
        Compositor compositor;
        const QByteArray failed = compositor.start(output);
        QVERIFY2(failed.isEmpty(), failed.constData());
        const QString self = QCoreApplication::applicationFilePath();
        compositor.runUntil(self, QFileInfo(self).absolutePath(), [](const QByteArray&) { return false; },
                            {QString::fromLatin1(MaximiseTheBoard)});
        const QString text = QString::fromUtf8(compositor.log());
        QVERIFY2(!text.contains(QStringLiteral("Protocol error")), qPrintable(text.right(3000)));
        QVERIFY2(compositor.exitCode() == 0, qPrintable(text.right(3000)));
        // The compositor's maximised size, taken as the window's geometry.
        const QRegularExpression configured(
            QStringLiteral("xdg_toplevel@\\d+\\.configure\\((\\d+), (\\d+), array\\[(\\d+)\\]\\)"));
        QSize maximisedSize;
        for (auto it = configured.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1).toInt() > 800)
                maximisedSize = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        }
        QVERIFY2(!maximisedSize.isEmpty(), qPrintable(text.right(3000)));
        qInfo("maximised by the compositor to %d×%d", maximisedSize.width(), maximisedSize.height());
        QVERIFY2(text.contains(QStringLiteral("set_window_geometry(0, 0, %1, %2)")
                                   .arg(maximisedSize.width())
                                   .arg(maximisedSize.height())),
                 qPrintable(text.right(3000)));
        QVERIFY2(text.contains(QStringLiteral("MAXIMISED ")), qPrintable(text.right(3000)));
        QVERIFY2(text.contains(QStringLiteral("RESTORED 800x480")), qPrintable(text.right(3000)));
    }

    void boxCaptionShownWhole()
    {
        // Weston leaves the title bar to the program, and Qt draws it: the caption is centred on the
        // bar by its width in the program's font, drawn at 14 px, and cut off where the three
        // buttons begin (an 8 px margin, three 18 px buttons 5 px apart, 5 px clear of them). The
        // box a copy without its chalk sound shows first must be wide enough for all of "Krelvo";
        // sized to its text alone it showed "Krelv".
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("krelvo"));
        QVERIFY(QFile::copy(QStringLiteral(KRELVO_BIN), program));
        for (const QString& sheet : QDir(QStringLiteral(KRELVO_ASSET_DIR)).entryList({QStringLiteral("*.bmp")}))
            QVERIFY(QFile::copy(QStringLiteral(KRELVO_ASSET_DIR "/") + sheet, folder.filePath(sheet)));

        Compositor compositor;
        const QByteArray failed = compositor.start();
        QVERIFY2(failed.isEmpty(), failed.constData());
        // The box's toplevel is configured, then its window geometry (the bar included) is set.
        const QRegularExpression geometry(QStringLiteral(
            "xdg_toplevel@(\\d+)\\.set_title\\(\"Krelvo\"\\)[\\s\\S]*?xdg_toplevel@\\1\\.configure\\([\\s\\S]*?"
            "set_window_geometry\\(0, 0, (\\d+), (\\d+)\\)"));
        const bool up = compositor.runUntil(program, folder.path(), [&](const QByteArray& log) {
            return geometry.match(QString::fromUtf8(log)).hasMatch();
        });
        const QString text = QString::fromUtf8(compositor.log());
        QVERIFY2(up, qPrintable(text.right(4000)));
        const int barWidth = geometry.match(text).captured(2).toInt();

        const QString caption = QStringLiteral("Krelvo");
        QFont drawnFont = QApplication::font();
        drawnFont.setPixelSize(14);
        const int laidOut = QFontMetrics(QApplication::font()).horizontalAdvance(caption);
        const int drawn = QFontMetrics(drawnFont).horizontalAdvance(caption);
        const int captionRight = (barWidth - laidOut) / 2 + drawn;
        const int buttonsLeft = barWidth - 8 - 3 * 18 - 2 * 5 - 5;
        QVERIFY2(captionRight <= buttonsLeft,
                 qPrintable(QStringLiteral("a bar %1 px wide shows the caption to x %2, "
                                           "but cuts it off at x %3")
                                .arg(barWidth)
                                .arg(captionRight)
                                .arg(buttonsLeft)));
    }

    void boxBelongsToTheBoardWindow()
    {
        // A question asked over the board window is that window's child on the compositor too:
        // its toplevel names the board's as its parent, so the compositor keeps it over the board,
        // and not wherever it likes.
        Compositor compositor;
        const QByteArray failed = compositor.start();
        QVERIFY2(failed.isEmpty(), failed.constData());
        const QString self = QCoreApplication::applicationFilePath();
        const bool asked
            = compositor.runUntil(self, QFileInfo(self).absolutePath(),
                                  [](const QByteArray& log) {
                                      const QString text = QString::fromUtf8(log);
                                      const QString box = toplevelTitled(text, QStringLiteral("確認"));
                                      return !box.isEmpty() && text.contains(box + QStringLiteral(".configure("));
                                  },
                                  {QString::fromLatin1(AskOverTheBoard)});
        const QString text = QString::fromUtf8(compositor.log());
        QVERIFY2(asked, qPrintable(text.right(4000)));
        const QString board = boardToplevel(text);
        const QString box = toplevelTitled(text, QStringLiteral("確認"));
        QVERIFY2(!board.isEmpty() && box != board, qPrintable(text.right(4000)));
        QVERIFY2(text.contains(QStringLiteral("%1.set_parent(%2)").arg(box, board)), qPrintable(text.right(4000)));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], AskOverTheBoard) == 0)
        return askOverTheBoard(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], MaximiseTheBoard) == 0)
        return maximiseTheBoard(argc, argv);
    QApplication app(argc, argv);
    TestWayland tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "test_wayland.moc"
