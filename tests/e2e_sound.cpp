// End-to-end chalk sound of the real Krelvo in an X server: quitting whatever start0.wav holds, an
// installed copy started from another folder finding its sound, and a real sound server left idle
// once the sound has played out.
#include "support/Bytes.h"
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

using namespace e2e;

namespace {

// The build folder of the program, where its sheets, sound and icon lie.
QString buildFolder()
{
    return QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath() + QLatin1Char('/');
}

// The samples of the shipped chalk sound (16-bit mono PCM), read from its data chunk.
QVector<qint16> shippedSamples()
{
    QFile file(buildFolder() + QStringLiteral("start0.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    const qsizetype data = wav.indexOf("data", 12);
    if (data < 0 || data + 8 > wav.size())
        return {};
    const quint32 length = byteio::get32(wav, data + 4);
    return byteio::samplesOf(wav.mid(data + 8, length));
}

// Whether the first `count` samples of `sound` appear in the file the disk driver writes.
bool fileHolds(const QString& path, const QVector<qint16>& sound, qsizetype count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QVector<qint16> out = byteio::samplesOf(file.readAll());
    return std::search(out.begin(), out.end(), sound.begin(), sound.begin() + count) != out.end();
}

// A private PulseAudio with a null sink, run as this account in folders of its own; pactl talks
// to it through PULSE_SERVER.
class PulseServer {
public:
    PulseServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty() || !dir_.isValid())
            return;
        QDir(dir_.path()).mkdir(QStringLiteral("runtime"));
        QDir(dir_.path()).mkdir(QStringLiteral("home"));
        QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        socket_ = dir_.filePath(QStringLiteral("runtime/native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=krelvo_null"), QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_});
        if (!server_.waitForStarted(10000))
            return;
        qputenv("PULSE_SERVER", QFile::encodeName(address()));
        up_ = waitFor([this] { return QFileInfo::exists(socket_) || server_.state() == QProcess::NotRunning; })
            && waitFor([this] { return runTool(QStringLiteral("pactl"), {QStringLiteral("info")}).has_value(); });
    }
    ~PulseServer()
    {
        qunsetenv("PULSE_SERVER");
        if (server_.state() != QProcess::NotRunning) {
            resume();
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool up() const { return up_; }

    // Stops the server as `kill -STOP` does: its socket still takes connections and requests,
    // and nothing answers them.
    bool pause() { return server_.state() == QProcess::Running && ::kill(pid_t(server_.processId()), SIGSTOP) == 0; }
    void resume()
    {
        if (server_.state() == QProcess::Running)
            ::kill(pid_t(server_.processId()), SIGCONT);
    }
    QString address() const { return QStringLiteral("unix:") + socket_; }
    QByteArray log() { return server_.readAll(); }

    // The server's playback streams, as pactl lists them (one "Sink Input #n" block each, with a
    // "Corked:" line); nullopt when pactl fails.
    std::optional<QByteArray> streams() const
    {
        return runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    }

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
    bool up_ = false;
};

} // namespace

class E2eSound : public QObject {
    Q_OBJECT

private slots:
    // A 60-byte start0.wav: 16-bit mono PCM at 1 Hz, 8 samples. Quit from the menu 2 s after the
    // start ends the program at once; a device opened for it would hold each buffer for minutes,
    // and closing waits for the buffer in flight.
    void quitIsPromptWhateverTheSoundHolds()
    {
        KrelvoRun::Options o;
        o.prepareFolder = [](const QString& folder) {
            QByteArray wav("RIFF");
            const auto le = [&wav](quint32 v, int bytes) {
                for (int i = 0; i < bytes; ++i)
                    wav.append(char((v >> (8 * i)) & 0xff));
            };
            le(52, 4);
            wav += "WAVEfmt ";
            le(16, 4);
            le(1, 2); // PCM
            le(1, 2); // mono
            le(1, 4); // 1 Hz
            le(2, 4); // bytes a second
            le(2, 2); // bytes a frame
            le(16, 2);
            wav += "data";
            le(16, 4);
            for (int i = 1; i <= 8; ++i)
                le(quint32(i * 1000), 2);
            QFile f(folder + QStringLiteral("/start0.wav"));
            return wav.size() == 60 && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(wav) == 60;
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));
        QVERIFY2(run.otherWindows().isEmpty(), "a message box came up");
        // A press asks for the sound, as a user would.
        QVERIFY(run.click(300, 200));
        QTest::qWait(2000);
        QVERIFY(run.menuCommand(QStringLiteral("q")));
        // Before the rates were bounded this took 383 s with the dummy driver.
        QVERIFY2(run.waitForExit(30000), "quit waits for the sound");
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    // An installed copy (the program in bin/, its files in share/krelvo/) started from a terminal
    // in another folder: no box, and a chalk press plays the installed sound.
    void installedCopyStartedElsewhereFindsItsSound()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("usr/bin"));
        const QString share = root.filePath(QStringLiteral("usr/share/krelvo/"));
        const QString elsewhere = root.filePath(QStringLiteral("home/somewhere"));
        for (const QString& folder : {bin, share, elsewhere, root.filePath(QStringLiteral("data"))})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(KRELVO_BIN), bin + QStringLiteral("/krelvo")));
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/krelvo"),
                                      QFile::permissions(QStringLiteral(KRELVO_BIN)) | QFile::ExeOwner));
        for (const char* name : {"Ukezara.bmp", "Chalk.bmp", "Erase.bmp", "MotiChalk.bmp", "Hand.bmp", "Moji.bmp",
                                 "start0.wav", "Krelvo.png"})
            QVERIFY2(QFile::copy(buildFolder() + QLatin1String(name), share + QLatin1String(name)), name);
        const QVector<qint16> sound = shippedSamples();
        QVERIFY(sound.size() > 2048);

        const QString output = root.filePath(QStringLiteral("played.raw"));
        KrelvoRun::Options o;
        o.inPlace = true;
        o.workingDirectory = elsewhere;
        const QString data = root.filePath(QStringLiteral("data"));
        o.environment = [output, data](QProcessEnvironment& env) {
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
            env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
            env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        };
        KrelvoRun run(bin + QStringLiteral("/krelvo"), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(),
                 qPrintable(QStringLiteral("no main window (a box about the missing sound?) ") + run.exitReport()));
        QVERIFY2(run.otherWindows().isEmpty(), "a message box came up");
        QVERIFY(!QFileInfo::exists(elsewhere + QStringLiteral("/start0.wav")));

        // The white chalk, then a press on the board: the installed sound reaches the device.
        QVERIFY(run.click(sessions::stickAt(0)));
        QVERIFY(run.click(300, 200));
        QVERIFY(run.parkPointer());
        QVERIFY2(waitFor([&] { return fileHolds(output, sound, 2048); }), "the chalk sound was not played");

        QCOMPARE(closeCleanly(run), QString());
    }

    // On a real sound server: while Krelvo rests, it has no running stream (the server then wakes
    // hundreds of times a second for as long as Krelvo runs); a press brings one up and the sound
    // plays; once it has played out the stream goes again.
    void aRealSoundServerRestsWithKrelvo()
    {
        PulseServer pulse;
        if (!pulse.up())
            QSKIP(qPrintable(QStringLiteral("no PulseAudio to run here: ") + QString::fromLocal8Bit(pulse.log())));
        const auto running = [&pulse] {
            const auto list = pulse.streams();
            return list && list->contains("Corked: no");
        };
        const auto any = [&pulse] {
            const auto list = pulse.streams();
            return list && list->contains("Sink Input #");
        };

        KrelvoRun::Options o;
        const QString address = pulse.address();
        o.environment = [address](QProcessEnvironment& env) {
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
            env.insert(QStringLiteral("PULSE_SERVER"), address);
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));

        // Untouched since start-up.
        QVERIFY2(waitFor([&] { return !running(); }, 20000, 200),
                 qPrintable(QStringLiteral("a stream runs at rest: ") + QString::fromLocal8Bit(*pulse.streams())));

        // A press: a stream comes up for the sound, then goes once it has played out.
        QVERIFY(run.click(300, 200));
        QVERIFY2(waitFor([&] { return any(); }, 20000, 20), "a press brings up no stream");
        QVERIFY2(
            waitFor([&] { return !running(); }, 20000, 200),
            qPrintable(QStringLiteral("a stream runs after the sound: ") + QString::fromLocal8Bit(*pulse.streams())));
        QVERIFY(run.running());

        QCOMPARE(closeCleanly(run), QString());
    }

    // A sound server that does not answer holds the sound's thread inside its library (for half a
    // minute when PulseAudio is stopped, for ever when the disk driver's file is a pipe nobody
    // reads). Closing the window, by the window manager's close or the program's own quit, takes
    // it off the screen within a second all the same, and the program ends.
    void quitDoesNotWaitForASoundServerThatDoesNotAnswer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("PulseAudio stopped before the start") << "pulse"
                                                             << "before start" << false;
        QTest::newRow("PulseAudio stopped at rest, then a press") << "pulse"
                                                                  << "at rest, then a press" << false;
        QTest::newRow("PulseAudio stopped at rest, then a press, quit from the menu")
            << "pulse"
            << "at rest, then a press" << true;
        QTest::newRow("PulseAudio stopped while the sound plays") << "pulse"
                                                                  << "while it plays" << false;
        QTest::newRow("disk driver writing to a pipe nobody reads") << "pipe"
                                                                    << "before start" << false;
    }
    void quitDoesNotWaitForASoundServerThatDoesNotAnswer()
    {
        QFETCH(QString, server);
        QFETCH(QString, when);
        QFETCH(bool, byMenu);
        std::optional<PulseServer> pulse;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        KrelvoRun::Options o;
        if (server == QLatin1String("pulse")) {
            pulse.emplace();
            if (!pulse->up())
                QSKIP(qPrintable(QStringLiteral("no PulseAudio to run here: ") + QString::fromLocal8Bit(pulse->log())));
            const QString address = pulse->address();
            o.environment = [address](QProcessEnvironment& env) {
                env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
                env.insert(QStringLiteral("PULSE_SERVER"), address);
            };
            if (when == QLatin1String("before start"))
                QVERIFY(pulse->pause());
        } else {
            const QString fifo = dir.filePath(QStringLiteral("sound.raw"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            o.environment = [fifo](QProcessEnvironment& env) {
                env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
                env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), fifo);
            };
        }
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));
        const auto streams = [&pulse] {
            const auto list = pulse->streams();
            return list ? int(list->count("Sink Input #")) : -1;
        };
        if (when == QLatin1String("at rest, then a press")) {
            // The device opened at the start, and closed once it had rested.
            QVERIFY2(waitFor([&] { return streams() == 1; }, 20000, 20), "no stream came up at the start");
            QVERIFY2(waitFor([&] { return streams() == 0; }, 20000, 100), "the device stays open at rest");
            QVERIFY(pulse->pause());
            QVERIFY(run.click(300, 200));
        } else if (when == QLatin1String("while it plays")) {
            QVERIFY(run.click(300, 200));
            QVERIFY2(waitFor([&] { return streams() == 1; }, 20000, 20), "a press brings up no stream");
            QVERIFY(pulse->pause());
        }
        // The sound's thread is well inside the sound server's library by now (it gets there
        // within milliseconds of the first frame or the press), and the board still draws.
        QTest::qWait(1000);
        QVERIFY(run.running());

        QElapsedTimer sinceClose;
        if (byMenu) {
            QVERIFY(run.menuCommand(QStringLiteral("q")));
        }
        sinceClose.start();
        if (!byMenu)
            QVERIFY(run.close());
        QVERIFY2(run.waitForWindowGone(run.mainWindow(), 20000), "the window stays on the screen");
        const qint64 goneMs = sinceClose.elapsed();
        QVERIFY2(run.waitForExit(20000), qPrintable(run.exitReport()));
        const qint64 endedMs = sinceClose.elapsed();
        qInfo("window gone %lld ms after the close, program ended after %lld ms", goneMs, endedMs);
        QVERIFY2(goneMs < 1000, qPrintable(QStringLiteral("the window stayed %1 ms").arg(goneMs)));
        QVERIFY2(endedMs < 3000, qPrintable(QStringLiteral("the program ran on for %1 ms").arg(endedMs)));
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2eSound)
#include "e2e_sound.moc"
