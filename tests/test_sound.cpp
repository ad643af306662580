// Checks the chalk sound by what reaches SDL's disk audio driver, sample by sample, and by whether
// SDL's audio thread rests once nothing plays.
#include "app/logic/Unit_Main.h"
#include "platform/Sound.h"
#include "support/Audio.h"
#include "support/Bytes.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVector>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using audio::audioThreadRests;
using audio::monoWav;
using audio::ramp;
using audio::wavImage;

namespace {

// The rate the sounds below are written at; the chalk sound ships at the same rate.
constexpr int Rate = 22050;

// Headroom for the start-up thread and the disk driver under a sanitizer build.
constexpr int Patience = 15000;

// The device is kept open this long once the sound has played out, so that the cases below that
// watch the audio thread rest find it there, however slowly the machine runs. The device's closing
// has cases of its own, with a short linger.
constexpr std::chrono::milliseconds Held = std::chrono::minutes(2);

// Long enough for the sound's thread to close everything on a loaded machine under a sanitizer;
// the cases below that shut down check that it did.
constexpr std::chrono::milliseconds Unhurried{Patience};

// Runs `call` on another thread and waits for it by the clock; a call that is not done within the
// bound ends the test run, as it would hang it.
template <typename Call> void returnsPromptly(Call call, const char* what)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done.load(); }, Patience))
        qFatal("did not return: %s", what);
    caller.join();
}

// Where `count` samples of `needle` start in `hay`, at or after `from`; -1 when absent.
qsizetype find(const QVector<qint16>& hay, const QVector<qint16>& needle, qsizetype count, qsizetype from = 0)
{
    if (from > hay.size())
        return -1;
    const auto it = std::search(hay.begin() + from, hay.end(), needle.begin(), needle.begin() + count);
    return it == hay.end() ? -1 : it - hay.begin();
}

// How many samples from `at` on follow `sound` from its start.
qsizetype runLength(const QVector<qint16>& hay, qsizetype at, const QVector<qint16>& sound)
{
    qsizetype n = 0;
    while (at + n < hay.size() && n < sound.size() && hay[at + n] == sound[n])
        ++n;
    return n;
}

bool silentBetween(const QVector<qint16>& hay, qsizetype from, qsizetype to)
{
    return std::all_of(hay.begin() + from, hay.begin() + to, [](qint16 s) { return s == 0; });
}

qsizetype nonZeroCount(const QVector<qint16>& hay)
{
    return std::count_if(hay.begin(), hay.end(), [](qint16 s) { return s != 0; });
}

// A named pipe as the disk driver's output file: the driver's open blocks until open() here, so
// the test decides when the device comes up. A thread reads it until the device closes.
class PipeCapture {
public:
    explicit PipeCapture(QString path) : path_(QFile::encodeName(path))
    {
        made_ = mkfifo(path_.constData(), 0600) == 0;
    }
    ~PipeCapture() { finish(); }
    PipeCapture(const PipeCapture&) = delete;
    PipeCapture& operator=(const PipeCapture&) = delete;

    bool made() const { return made_; }

    // Opens the reading end and reads nothing yet: the writer's open goes through, and its
    // writes wait once the pipe is full, until open() starts reading.
    bool openUnread()
    {
        if (unread_ < 0)
            unread_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return unread_ >= 0;
    }

    // Whether the pipe, opened unread, holds all it can: its writer waits.
    bool full() const
    {
        int waiting = 0;
        const int capacity = unread_ >= 0 ? ::fcntl(unread_, F_GETPIPE_SZ) : -1;
        return capacity > 0 && ::ioctl(unread_, FIONREAD, &waiting) == 0 && waiting >= capacity;
    }

    void open()
    {
        if (opened_)
            return;
        opened_ = true;
        reader_ = std::thread([this] {
            const auto finish = qScopeGuard([this] { done_ = true; });
            int fd = std::exchange(unread_, -1);
            if (fd >= 0)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            else
                fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                std::lock_guard lock(m_);
                bytes_.append(chunk, n);
            }
            ::close(fd);
        });
    }

    // Everything read once the writer has closed the pipe.
    QVector<qint16> all()
    {
        finish();
        std::lock_guard lock(m_);
        return byteio::samplesOf(bytes_);
    }

private:
    void finish()
    {
        if (!reader_.joinable())
            return;
        // A reader still waiting for a writer that never came is released by a writer of ours
        // (which can open only once the reader is in its open).
        while (!done_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            QThread::msleep(10);
        }
        reader_.join();
    }

    QByteArray path_;
    bool made_ = false;
    int unread_ = -1;
    bool opened_ = false;
    std::atomic<bool> done_{false};
    std::thread reader_;
    std::mutex m_;
    QByteArray bytes_;
};

// True when a thread of this process is blocked opening a named pipe that nobody has opened from
// the other end (the kernel's wait_for_partner), as the disk driver's open on a PipeCapture is.
bool someThreadWaitsToOpenAPipe()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks.filePath(tid + QStringLiteral("/wchan")));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner")
            return true;
    }
    return false;
}

// Waits, by the clock, until SDL's audio thread rests (QTRY's count of tries would stretch the
// bound by each try's quiet spell).
bool comesToRest()
{
    return QTest::qWaitFor([] { return audioThreadRests(); }, Patience);
}

} // namespace

class TestSound : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString output;
    int serial = 0;

    // Everything the disk driver has written so far. It writes through a 4 KB stdio buffer, so
    // the file trails the device, and the last part comes only when the device closes.
    QVector<qint16> captured() const
    {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return byteio::samplesOf(file.readAll());
    }

    bool contains(const QVector<qint16>& sound, qsizetype count, qsizetype from = 0) const
    {
        return find(captured(), sound, count, from) >= 0;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // SDL reads these when the audio subsystem starts and when a device opens, which happens
    // afresh for every ChalkSound: each case gets its own capture file.
    void init()
    {
        output = dir.filePath(QStringLiteral("out%1.raw").arg(++serial));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        qunsetenv("SDL_DISKAUDIODELAY"); // paced like a real device, one buffer at a time
    }

    // Pressed at once, before the device can be up: the whole sound still plays, exactly, once.
    void playWritesTheSoundsSamples()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(sound, Rate));
        chalk.stop();
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = captured();
        const qsizetype at = find(out, sound, sound.size());
        QVERIFY(at >= 0);
        QVERIFY(silentBetween(out, 0, at));
        QCOMPARE(nonZeroCount(out), sound.size());
    }

    // The volume scales every sample to its percentage, rounded toward silence; 100 plays the file
    // exactly as it is and 0 plays silence.
    void volumeScalesEverySample_data()
    {
        QTest::addColumn<int>("percent");
        for (const int p : {100, 50, 33, 1, 0})
            QTest::addRow("%d %%", p) << p;
    }
    void volumeScalesEverySample()
    {
        QFETCH(int, percent);
        QVector<qint16> sound(Rate / 5);
        for (qsizetype i = 0; i < sound.size(); ++i)
            sound[i] = qint16((i % 2 ? -1 : 1) * (1 + (i * 7) % 32767));
        QVector<qint16> expected(sound.size());
        for (qsizetype i = 0; i < sound.size(); ++i)
            expected[i] = qint16(int(sound[i]) * percent / 100);
        ChalkSound chalk{Held};
        chalk.setVolume(percent);
        chalk.prepare(monoWav(sound, Rate));
        // Too late: the sound is decoded at the first volume.
        chalk.setVolume(100 - percent / 2);
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));
        const QVector<qint16> out = captured();
        if (percent == 0) {
            QVERIFY(!out.isEmpty());
            QCOMPARE(nonZeroCount(out), 0);
        } else {
            const qsizetype at = find(out, expected, expected.size());
            QVERIFY(at >= 0);
            QVERIFY(silentBetween(out, 0, at));
            QCOMPARE(nonZeroCount(out), nonZeroCount(expected));
        }
    }

    // The board's own press handler: a chalk press on the board plays the sound prepared from
    // WavList entry 0; an eraser press and a press below the board play nothing, and with no sound
    // loaded a chalk press is silent.
    void boardPress_playsOnlyForChalk_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("withSound");
        QTest::addColumn<bool>("plays");
        QTest::newRow("chalk on the board") << 2 << QPoint(100, 100) << true << true;
        QTest::newRow("chalk on the tray's top row") << 0 << QPoint(100, 432) << true << true;
        QTest::newRow("eraser on the board") << -1 << QPoint(100, 100) << true << false;
        QTest::newRow("chalk below the board") << 0 << QPoint(100, 440) << true << false;
        QTest::newRow("chalk with no sound loaded") << 0 << QPoint(100, 100) << false << false;
    }
    void boardPress_playsOnlyForChalk()
    {
        QFETCH(int, tool);
        QFETCH(QPoint, at);
        QFETCH(bool, withSound);
        QFETCH(bool, plays);
        const QVector<qint16> sound = ramp(Rate / 5);
        MainState state;
        fixtures::setUp(state);
        state.WavList.Items(0) = withSound ? monoWav(sound, Rate) : QByteArray();
        ChalkSound chalk{Held};
        chalk.prepare(state.WavList.Items(0));
        state.sound = &chalk;
        state.SelChalk = std::int8_t(tool);
        ScriptedRandom draws{{2, 1}}; // the press's dust coin: no dust
        ScopedRandom scoped(draws);
        state.FormMouseDown(mbLeft, at.x(), at.y());

        // With a sound the device comes up either way, so silence is the handler's doing; it
        // rests once the sound (if any) has played out.
        if (withSound)
            QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));
        const QVector<qint16> out = captured();
        QCOMPARE(nonZeroCount(out), plays ? sound.size() : 0);
        if (plays)
            QVERIFY(find(out, sound, sound.size()) >= 0);
        if (!withSound)
            QVERIFY2(!QFile::exists(output), "a device was opened with no sound to play");
    }

    // What the user does while the chalk sound plays. Only another chalk press on the board (the
    // tray's top row counts as board) cuts it to start again; a release, a pick in the tray, the
    // eraser, the finger and a press on the tray or its menu button leave it to play out whole.
    void playingSoundOutlasts_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("the release") << "release" << false;
        QTest::newRow("a right press during the stroke") << "right during stroke" << false;
        QTest::newRow("a pick of another chalk") << "pick chalk" << false;
        QTest::newRow("the eraser picked and rubbing") << "eraser" << false;
        QTest::newRow("a right press and a wipe") << "finger" << false;
        QTest::newRow("a press on the bare tray") << "tray" << false;
        QTest::newRow("a press on the menu button") << "menu" << false;
        QTest::newRow("a chalk press on the tray's top row") << "chalk on row 432" << true;
    }
    void playingSoundOutlasts()
    {
        QFETCH(QString, then);
        QFETCH(bool, restarts);
        const QVector<qint16> sound = ramp(Rate);
        MainState state;
        fixtures::setUp(state);
        probes::FakeHost host(&state);
        state.host = &host;
        state.WavList.Items(0) = monoWav(sound, Rate);
        ChalkSound chalk{Held};
        chalk.prepare(state.WavList.Items(0));
        state.sound = &chalk;
        state.SelChalk = 2;
        ScriptedRandom draws{{2, 1}}; // the press's dust coin: no dust
        ScopedRandom scoped(draws);
        // The release's dab at the press: its holes on bare board, no dust.
        const auto pushReleaseDab = [&] {
            for (int k = 0; k < 4; ++k) {
                draws.push(10, 9);
                draws.push(10, 9);
            }
            draws.push(100, 99);
        };
        const QPoint chalk3 = sessions::stickAt(3), eraser = sessions::eraserAt(), menu = sessions::menuAt();
        state.FormMouseDown(mbLeft, 100, 100);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);

        if (then == QLatin1String("release")) {
            pushReleaseDab();
            state.FormMouseUp(mbLeft, 100, 100);
        } else if (then == QLatin1String("right during stroke")) {
            state.FormMouseDown(mbRight, 120, 100);
            state.FormMouseUp(mbRight, 120, 100);
        } else {
            pushReleaseDab();
            state.FormMouseUp(mbLeft, 100, 100);
            if (then == QLatin1String("pick chalk")) {
                state.FormMouseDown(mbLeft, chalk3.x(), chalk3.y());
                QCOMPARE(int(state.SelChalk), 3);
                state.FormMouseUp(mbLeft, chalk3.x(), chalk3.y());
            } else if (then == QLatin1String("eraser")) {
                state.FormMouseDown(mbLeft, eraser.x(), eraser.y());
                QCOMPARE(int(state.SelChalk), -1);
                state.FormMouseUp(mbLeft, eraser.x(), eraser.y());
                state.FormMouseDown(mbLeft, 200, 200);
                QVERIFY(state.LDown);
                state.FormMouseMove(260, 220);
                state.FormMouseUp(mbLeft, 260, 220);
            } else if (then == QLatin1String("finger")) {
                state.FormMouseDown(mbRight, 200, 300);
                QVERIFY(state.RDown);
                state.FormMouseMove(260, 320);
                state.FormMouseUp(mbRight, 260, 320);
            } else if (then == QLatin1String("tray")) {
                state.FormMouseDown(mbLeft, 10, 470);
                state.FormMouseUp(mbLeft, 10, 470);
            } else if (then == QLatin1String("menu")) {
                state.FormMouseDown(mbLeft, menu.x(), menu.y());
                QCOMPARE(host.popups, 1);
                state.FormMouseUp(mbLeft, menu.x(), menu.y());
            } else if (then == QLatin1String("chalk on row 432")) {
                draws.push(2, 1); // the press's dust coin: no dust
                state.FormMouseDown(mbLeft, 100, 432);
                QVERIFY(state.LDown);
            } else {
                QFAIL(qPrintable(then));
            }
        }
        QVERIFY2(!draws.misused(), qPrintable(draws.misuse()));
        QCOMPARE(draws.left(), 0u);
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = captured();
        const qsizetype first = find(out, sound, 2048);
        QVERIFY(first >= 0);
        QVERIFY(silentBetween(out, 0, first));
        const qsizetype played = runLength(out, first, sound);
        if (!restarts) {
            QCOMPARE(played, sound.size());
            QCOMPARE(nonZeroCount(out), sound.size());
        } else {
            QVERIFY2(played < sound.size(), "the sound playing was not cut off");
            QCOMPARE(runLength(out, first + played, sound), sound.size());
            QCOMPARE(nonZeroCount(out), played + sound.size());
        }
    }

    void shippedChalkSoundPlaysItsSamples()
    {
        QFile file(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray wav = file.readAll();
        // Its samples, read from the data chunk here independently of SDL's decoder.
        QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
        QCOMPARE(byteio::get16(wav, 20), quint16(1)); // plain PCM
        QCOMPARE(byteio::get16(wav, 22), quint16(1)); // mono
        QCOMPARE(byteio::get16(wav, 34), quint16(16));
        const qsizetype data = wav.indexOf("data", 12);
        QVERIFY(data > 0);
        const quint32 length = byteio::get32(wav, data + 4);
        QVERIFY(length > 0 && data + 8 + qsizetype(length) <= wav.size());
        const QVector<qint16> sound = byteio::samplesOf(wav.mid(data + 8, length));

        ChalkSound chalk{Held};
        chalk.prepare(wav);
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));
        QVERIFY(find(captured(), sound, sound.size()) >= 0);
    }

    void aPressRestartsTheSound()
    {
        const QVector<qint16> sound = ramp(Rate);
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(sound, Rate));
        chalk.play();
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = captured();
        const qsizetype first = find(out, sound, 2048);
        QVERIFY(first >= 0);
        const qsizetype cut = runLength(out, first, sound);
        // Had the second press been ignored, the first would have run to its end.
        QVERIFY2(cut < sound.size(), "the first play was not cut off");
        // The second starts with the device's next buffer, right where the first was cut.
        QCOMPARE(find(out, sound, 16, first + 1), first + cut);
        QCOMPARE(runLength(out, first + cut, sound), sound.size());
        QVERIFY(silentBetween(out, first + cut + sound.size(), out.size()));
        QCOMPARE(nonZeroCount(out), cut + sound.size());
    }

    void stopCutsTheSound()
    {
        const QVector<qint16> sound = ramp(Rate * 4 / 3);
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(sound, Rate));
        chalk.play();
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.stop();
        // A sound that went on would keep the thread busy for the rest of its 1.33 s.
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = captured();
        const qsizetype at = find(out, sound, 2048);
        const qsizetype played = runLength(out, at, sound);
        QVERIFY(played < sound.size());
        QVERIFY2(silentBetween(out, at + played, out.size()), "sound went on after stop()");
        QCOMPARE(nonZeroCount(out), played);
    }

    // Once the sound has played out, SDL's audio thread sleeps until the next press (SDL's own
    // loop, even paused, would wake for every buffer), and that press still plays whole.
    void restsOnceTheSoundHasPlayedOutAndWakesForAPress()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(sound, Rate));
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = captured();
        const qsizetype first = find(out, sound, sound.size());
        QVERIFY(first >= 0);
        const qsizetype second = find(out, sound, sound.size(), first + sound.size());
        QVERIFY2(second > first, "the press after the rest did not play");
        QVERIFY(silentBetween(out, first + sound.size(), second));
        QCOMPARE(nonZeroCount(out), 2 * sound.size());
    }

    // The device is held from opening (its output is a pipe nobody reads yet) while the chalk is
    // pressed. A press whose sound would still be playing when the device comes up plays whole
    // from its start; one whose sound would have ended by then is dropped, and the next press
    // plays as usual.
    void pressBeforeTheDeviceIsUp_data()
    {
        QTest::addColumn<int>("soundMs");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("plays");
        QTest::newRow("up while it would still sound") << 1500 << 150 << true;
        QTest::newRow("up after it would have ended") << 100 << 600 << false;
    }
    void pressBeforeTheDeviceIsUp()
    {
        QFETCH(int, soundMs);
        QFETCH(int, heldMs);
        QFETCH(bool, plays);
        const QVector<qint16> sound = ramp(Rate * soundMs / 1000);
        PipeCapture pipe(output);
        QVERIFY(pipe.made());
        ChalkSound chalk{Held};
        const auto release = qScopeGuard([&] { pipe.open(); });
        chalk.prepare(monoWav(sound, Rate));
        chalk.play();
        QTest::qSleep(heldMs);
        pipe.open();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        if (!plays)
            chalk.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(chalk.shutdown(Unhurried));

        const QVector<qint16> out = pipe.all();
        const qsizetype at = find(out, sound, sound.size());
        QVERIFY2(at >= 0, "the sound was not played whole");
        QVERIFY(silentBetween(out, 0, at));
        QCOMPARE(nonZeroCount(out), sound.size());
    }

    // Nothing that can be played, so no device is opened and nothing is written.
    void silentForWhatIsNoPlayableSound_data()
    {
        const QByteArray wav = monoWav(ramp(Rate), Rate);
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("empty (no start0.wav)") << QByteArray();
        QTest::newRow("text") << QByteArray("this is no WAV file at all, only some text standing in for one");
        QTest::newRow("truncated header") << wav.left(30);
        QTest::newRow("RIFF and noise") << QByteArray("RIFF") + QByteArray(200, '\x5a');
        QTest::newRow("unknown encoding") << wavImage(wav.mid(44), Rate, 1, 16, 0x7777);
        QTest::newRow("no samples") << wavImage(QByteArray(), Rate, 1, 16);
        QTest::newRow("less than one frame") << wavImage(QByteArray(1, '\x01'), Rate, 1, 16);
        QTest::newRow("larger than a sound file may be")
            << wavImage(QByteArray(maxSoundFileBytes, '\x01'), Rate, 1, 16);
    }
    void silentForWhatIsNoPlayableSound()
    {
        QFETCH(QByteArray, image);
        ChalkSound chalk{Held};
        chalk.prepare(image);
        chalk.play();
        chalk.stop();
        chalk.play();
        QVERIFY(chalk.shutdown(Unhurried)); // the start-up thread's verdict is in
        QVERIFY(!QFile::exists(output));
        QCOMPARE(audio::threadSwitches(), -1);
    }

    // No audio, or a device that cannot open (as ALSA without a sound card): silent, nothing
    // written, no thread left behind.
    void silentWithoutAnAudioDevice_data()
    {
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<bool>("fileCanOpen");
        QTest::newRow("no such driver") << QByteArray("nonexistent") << true;
        QTest::newRow("device cannot open") << QByteArray("disk") << false;
    }
    void silentWithoutAnAudioDevice()
    {
        QFETCH(QByteArray, driver);
        QFETCH(bool, fileCanOpen);
        qputenv("SDL_AUDIODRIVER", driver);
        if (!fileCanOpen) {
            output = dir.filePath(QStringLiteral("missing/folder/out.raw"));
            qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        }
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(ramp(Rate / 5), Rate));
        chalk.play();
        QVERIFY(chalk.shutdown(Unhurried));
        QVERIFY(!QFile::exists(output));
        QCOMPARE(audio::threadSwitches(), -1);
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
    }

    void bufferLatencyStaysShort_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("expectedMs");
        // The largest power-of-two buffer of at most 12 ms, never under 128 frames.
        QTest::newRow("22050 Hz") << 22050 << 1000.0 * 256 / 22050;
        QTest::newRow("44100 Hz") << 44100 << 1000.0 * 512 / 44100;
        QTest::newRow("48000 Hz") << 48000 << 1000.0 * 512 / 48000;
        QTest::newRow("8000 Hz, the floor") << 8000 << 1000.0 * 128 / 8000;
        QTest::newRow("4000 Hz, the slowest rate played") << 4000 << 1000.0 * 128 / 4000;
        QTest::newRow("192000 Hz, the fastest") << 192000 << 1000.0 * 2048 / 192000;
    }
    void bufferLatencyStaysShort()
    {
        QFETCH(int, rate);
        QFETCH(double, expectedMs);
        ChalkSound chalk{Held};
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
        chalk.prepare(monoWav(ramp(rate / 10), rate));
        QTRY_VERIFY_WITH_TIMEOUT(chalk.bufferLatencyMs() > 0.0, Patience);
        QCOMPARE(chalk.bufferLatencyMs(), expectedMs);
        QVERIFY(chalk.bufferLatencyMs() <= maxBufferMs);
        QVERIFY(chalk.shutdown(Unhurried));
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
    }

    // Closing the device takes the lock SDL holds around the callback: a callback asleep for want
    // of a press must be woken first, or closing would wait for ever.
    void shutdownWhileRestingOrPlaying_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("resting") << false;
        QTest::newRow("playing") << true;
    }
    void shutdownWhileRestingOrPlaying()
    {
        QFETCH(bool, playing);
        const QVector<qint16> sound = ramp(Rate * 4 / 3);
        ChalkSound chalk{Held};
        chalk.prepare(monoWav(sound, Rate));
        if (playing) {
            chalk.play();
            QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        } else {
            QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        }
        QVERIFY2(chalk.shutdown(Unhurried), "the audio callback holds SDL's lock");

        // What was written is silence, or the sound's beginning cut off by the shutdown.
        const QVector<qint16> atShutdown = captured();
        qsizetype played = 0;
        if (playing) {
            played = runLength(atShutdown, find(atShutdown, sound, 2048), sound);
            QVERIFY(played >= 2048 && played < sound.size());
        }
        QCOMPARE(nonZeroCount(atShutdown), played);
        // Nothing after shutdown starts the device again; reopening would truncate the file.
        QVERIFY(chalk.shutdown(Unhurried));
        chalk.prepare(monoWav(sound, Rate));
        chalk.play();
        chalk.stop();
        QVERIFY(chalk.shutdown(Unhurried));
        QCOMPARE(captured(), atShutdown);
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
    }

    // Shut down while the device is still opening: shutdown waits for it, closes it, and nothing
    // plays; a layer destroyed while starting, with its image freed right after, leaves nothing
    // behind; and fresh layers afterwards work.
    void shutdownWhileStarting()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        {
            PipeCapture pipe(output);
            QVERIFY(pipe.made());
            ChalkSound chalk{Held};
            const auto release = qScopeGuard([&] { pipe.open(); });
            chalk.prepare(monoWav(sound, Rate));
            chalk.play();
            QTRY_VERIFY_WITH_TIMEOUT(someThreadWaitsToOpenAPipe(), Patience);
            std::thread opener([&] {
                QThread::msleep(200);
                pipe.open();
            });
            QVERIFY(chalk.shutdown(Unhurried));
            opener.join();
            QCOMPARE(nonZeroCount(pipe.all()), 0);
        }
        {
            auto wav = std::make_unique<QByteArray>(monoWav(sound, Rate));
            auto chalk = std::make_unique<ChalkSound>();
            chalk->prepare(*wav);
            chalk->play();
            chalk.reset();
            wav.reset();
        }
        QCOMPARE(audio::threadSwitches(), -1);
        for (int round = 0; round < 3; ++round) {
            output = dir.filePath(QStringLiteral("again%1-%2.raw").arg(serial).arg(round));
            qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
            ChalkSound chalk{Held};
            chalk.prepare(monoWav(sound, Rate));
            chalk.play();
            QVERIFY2(comesToRest(), "the audio thread does not come to rest");
            QVERIFY(chalk.shutdown(Unhurried));
            QCOMPARE(nonZeroCount(captured()), sound.size());
        }
    }

    // A sound server that does not answer holds the sound's thread inside SDL: here the disk
    // driver's output is a pipe that nobody opens (SDL waits in opening the device) or that
    // nobody reads any more (SDL's audio thread waits in writing, and closing the device waits
    // for it). Meanwhile presses return at once, and shutdown gives up waiting after its bound.
    // The thread left behind owns what it touches: the layer and the image it was prepared from
    // go, and once the pipe is read the thread closes everything and ends, with nothing played
    // after shutdown and SDL fit for the next layer.
    void shutdownLeavesAThreadHeldInSdlBehind_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("held opening the device") << false;
        QTest::newRow("held closing the device") << true;
    }
    void shutdownLeavesAThreadHeldInSdlBehind()
    {
        QFETCH(bool, opened);
        // Longer than a pipe holds (64 KB, 1.5 s of it).
        const QVector<qint16> sound = ramp(Rate * 3);
        PipeCapture pipe(output);
        QVERIFY(pipe.made());
        const auto release = qScopeGuard([&] { pipe.open(); });
        if (opened)
            QVERIFY(pipe.openUnread());
        auto wav = std::make_unique<QByteArray>(monoWav(sound, Rate));
        auto chalk = std::make_unique<ChalkSound>(Held);
        chalk->prepare(*wav);
        chalk->play();
        if (opened)
            QTRY_VERIFY_WITH_TIMEOUT(pipe.full(), Patience);
        else
            QTRY_VERIFY_WITH_TIMEOUT(someThreadWaitsToOpenAPipe(), Patience);

        returnsPromptly(
            [&] {
                for (int i = 0; i < 20; ++i) {
                    chalk->stop();
                    chalk->play();
                    (void)chalk->deviceOpen();
                    (void)chalk->lastPressDelayMs();
                    (void)chalk->bufferLatencyMs();
                }
            },
            "a press waits for the sound's thread");
        QCOMPARE(ChalkSound::keepersLeftBehind(), 0);
        bool ended = true;
        returnsPromptly([&] { ended = chalk->shutdown(); }, "shutdown waits for SDL");
        QVERIFY2(!ended, "the sound's thread was not held after all");
        QCOMPARE(ChalkSound::keepersLeftBehind(), 1);
        QCOMPARE(chalk->bufferLatencyMs(), 0.0);
        chalk.reset();
        wav.reset();

        pipe.open();
        QVERIFY2(QTest::qWaitFor([] { return ChalkSound::keepersLeftBehind() == 0; }, Patience),
                 "the thread left behind does not end once SDL lets it go");
        QTRY_COMPARE_WITH_TIMEOUT(audio::threadSwitches(), -1, Patience);
        const QVector<qint16> out = pipe.all();
        if (opened) {
            // The sound's beginning, as far as the pipe took it, cut off there (the presses above
            // may have started it again for a buffer before shutdown); nothing more once it went.
            const qsizetype played = runLength(out, find(out, sound, 2048), sound);
            QVERIFY(played >= 2048 && played < sound.size());
            QVERIFY2(nonZeroCount(out) < sound.size(), "the sound played on after shutdown");
        } else {
            QCOMPARE(nonZeroCount(out), 0);
        }

        output = dir.filePath(QStringLiteral("after%1.raw").arg(serial));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        const QVector<qint16> next = ramp(Rate / 5);
        ChalkSound again{Held};
        again.prepare(monoWav(next, Rate));
        again.play();
        QVERIFY2(comesToRest(), "the audio thread does not come to rest");
        QVERIFY(again.shutdown(Unhurried));
        QCOMPARE(nonZeroCount(captured()), next.size());
    }

    // A sound server works for as long as a device is open, even one whose stream has run dry:
    // once the sound has played out and the linger has passed, the device is closed and SDL's
    // audio thread is gone. A press opens it again and plays the whole sound, and it closes again
    // after that sound.
    void closesOnceRestedAndOpensAgainForAPress()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        ChalkSound chalk{std::chrono::milliseconds(200)};
        chalk.prepare(monoWav(sound, Rate));
        QTRY_VERIFY_WITH_TIMEOUT(chalk.deviceOpen(), Patience);
        chalk.play();
        QVERIFY2(QTest::qWaitFor([&] { return !chalk.deviceOpen(); }, Patience),
                 "the device stays open once the sound has played out");
        // SDL has joined its audio thread when the device reads closed, but the kernel may list an
        // exited thread among the process's tasks for a moment longer.
        QTRY_COMPARE_WITH_TIMEOUT(audio::threadSwitches(), -1, 2000);
        // The disk driver closed its file with the device: all it wrote is there.
        const QVector<qint16> first = captured();
        QVERIFY(find(first, sound, sound.size()) >= 0);
        QCOMPARE(nonZeroCount(first), sound.size());
        QVERIFY(chalk.bufferLatencyMs() > 0.0);

        // The driver opens its file afresh with the device: the next press is caught in its own.
        output = dir.filePath(QStringLiteral("reopened%1.raw").arg(serial));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        chalk.play();
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(output); }, Patience),
                 "a press does not open the device again");
        QVERIFY2(QTest::qWaitFor([&] { return !chalk.deviceOpen(); }, Patience),
                 "the device stays open once the second sound has played out");
        const QVector<qint16> second = captured();
        const qsizetype at = find(second, sound, sound.size());
        QVERIFY2(at >= 0, "the press after the device closed was not played whole");
        QVERIFY(silentBetween(second, 0, at));
        QCOMPARE(nonZeroCount(second), sound.size());
        QVERIFY(chalk.lastPressDelayMs() >= 0.0);
        QVERIFY(chalk.shutdown(Unhurried));
        // SDL has joined its audio thread when the device reads closed, but the kernel may list an
        // exited thread among the process's tasks for a moment longer.
        QTRY_COMPARE_WITH_TIMEOUT(audio::threadSwitches(), -1, 2000);
    }

    // Presses that follow each other within the linger find the device open: it closes only
    // after the last sound, and every press plays whole.
    void pressesWithinTheLingerKeepTheDeviceOpen()
    {
        const QVector<qint16> sound = ramp(Rate / 10);
        ChalkSound chalk{std::chrono::milliseconds(1500)};
        chalk.prepare(monoWav(sound, Rate));
        QTRY_VERIFY_WITH_TIMEOUT(chalk.deviceOpen(), Patience);
        for (int press = 0; press < 3; ++press) {
            chalk.play();
            QVERIFY2(comesToRest(), "the audio thread does not come to rest");
            QVERIFY(chalk.deviceOpen());
        }
        QVERIFY(QTest::qWaitFor([&] { return !chalk.deviceOpen(); }, Patience));
        QVERIFY(chalk.shutdown(Unhurried));
        QCOMPARE(nonZeroCount(captured()), 3 * sound.size());
    }

    // A rate no sound card plays as written (the slowest makes one buffer of the fewest frames
    // last minutes, and closing the device waits for it) is silent, like a file that is no WAV:
    // no device is opened, and shutdown is prompt. The rates at either bound play exactly.
    void ratesOutsideWhatCardsPlayAreSilent_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("plays");
        QTest::newRow("1 Hz, 8 samples (a 60-byte file)") << 1 << 8 << false;
        QTest::newRow("100 Hz") << 100 << 50 << false;
        QTest::newRow("3999 Hz") << 3999 << 400 << false;
        QTest::newRow("4000 Hz") << 4000 << 400 << true;
        QTest::newRow("192000 Hz") << 192000 << 19200 << true;
        QTest::newRow("192001 Hz") << 192001 << 19200 << false;
        QTest::newRow("1 MHz") << 1000000 << 19200 << false;
    }
    void ratesOutsideWhatCardsPlayAreSilent()
    {
        QFETCH(int, rate);
        QFETCH(int, count);
        QFETCH(bool, plays);
        const QVector<qint16> sound = ramp(count);
        const QByteArray wav = monoWav(sound, rate);
        if (rate == 1)
            QCOMPARE(wav.size(), 60);
        for (const QByteArray& driver : {QByteArray("dummy"), QByteArray("disk")}) {
            qputenv("SDL_AUDIODRIVER", driver);
            ChalkSound chalk{Held};
            chalk.prepare(wav);
            chalk.play();
            if (plays) {
                QVERIFY2(comesToRest(), "the audio thread does not come to rest");
                QVERIFY(chalk.bufferLatencyMs() <= maxBufferMs);
            }
            QVERIFY2(chalk.shutdown(Unhurried), "closing waits for a buffer that lasts minutes");
            QCOMPARE(audio::threadSwitches(), -1);
        }
        const QVector<qint16> out = captured();
        QCOMPARE(nonZeroCount(out), plays ? sound.size() : 0);
        if (plays)
            QVERIFY(find(out, sound, sound.size()) >= 0);
        else
            QVERIFY2(!QFile::exists(output), "a device was opened for a sound no card plays");
    }
};

QTEST_GUILESS_MAIN(TestSound)
#include "test_sound.moc"
