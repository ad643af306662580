// Checks the chalk sound by capturing what it plays through SDL's disk audio driver.
#include "platform/Sound.h"
#include "app/logic/Unit_Main.h"
#include "platform/Random.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The rate the sounds below are written at; the chalk sound ships at the same rate.
constexpr int Rate = 22050;

// Headroom for the start-up thread and the disk driver under a sanitizer build.
constexpr int Patience = 15000;

// Every value differs and none is silence, so where a sound starts, and how much of it was
// written before it was cut, can be read off the captured output exactly.
QVector<qint16> ramp(int count, int sign = 1)
{
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(sign * (i + 1));
    return samples;
}

void appendLe16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void appendLe32(QByteArray& out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xff));
}

// A whole RIFF/WAVE file image around `data`.
QByteArray wavImage(const QByteArray& data, int rate, int channels, int bits, quint16 formatTag = 1)
{
    QByteArray out("RIFF");
    appendLe32(out, quint32(36 + data.size()));
    out += "WAVEfmt ";
    appendLe32(out, 16);
    appendLe16(out, formatTag);
    appendLe16(out, quint16(channels));
    appendLe32(out, quint32(rate));
    appendLe32(out, quint32(rate * channels * bits / 8));
    appendLe16(out, quint16(channels * bits / 8));
    appendLe16(out, quint16(bits));
    out += "data";
    appendLe32(out, quint32(data.size()));
    out += data;
    return out;
}

QByteArray monoWav(const QVector<qint16>& samples, int rate = Rate)
{
    QByteArray data;
    for (qint16 s : samples)
        appendLe16(data, quint16(s));
    return wavImage(data, rate, 1, 16);
}

// Where `count` samples of `needle` start in `hay`, at or after `from`; -1 when absent.
qsizetype find(const QVector<qint16>& hay, const QVector<qint16>& needle, qsizetype count,
               qsizetype from = 0)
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

} // namespace

class TestSound : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString output;
    int serial = 0;

    // Everything the disk driver has written so far (it writes through a 4 KB stdio buffer,
    // so the file trails the device by up to ~90 ms; closing the device flushes it).
    QVector<qint16> captured() const
    {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        QVector<qint16> samples(bytes.size() / 2);
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
        return samples;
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

    void playWritesTheSoundsSamples()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.stop();
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        const qsizetype at = find(out, sound, sound.size());
        QVERIFY(at >= 0);
        QVERIFY(silentBetween(out, 0, at));
        QCOMPARE(nonZeroCount(out), sound.size());
    }

    // The board's own press handler: a chalk press on the board plays the sound of WavList entry 0,
    // an eraser press and a pick in the tray play nothing, and a press with no sound is silent.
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
        const QByteArray wav = monoWav(sound);
        // The device opens on a valid image either way, so silence is the handler's doing.
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);

        MainState state;
        fixtures::setUp(state);
        state.sound = &chalk;
        if (withSound)
            state.WavList.Items(0) = wav;
        state.SelChalk = std::int8_t(tool);
        ScriptedRandom draws{1}; // the press's dust coin: no dust
        ScopedRandom scoped(draws);
        state.FormMouseDown(mbLeft, at.x(), at.y());

        if (plays) {
            QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
        } else {
            // A good stretch of output, longer than the sound, and not one sample of it.
            QTRY_VERIFY_WITH_TIMEOUT(captured().size() >= 2 * sound.size(), Patience);
        }
        chalk.shutdown();
        QCOMPARE(nonZeroCount(captured()), plays ? sound.size() : 0);
    }

    void shippedChalkSoundPlaysItsSamples()
    {
#ifndef KRELVO_ASSET_DIR
        QSKIP("built without the asset folder");
#else
        QFile file(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray wav = file.readAll();
        // Its samples, read from the data chunk here independently of SDL's decoder.
        QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1)); // plain PCM
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1)); // mono
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        const qsizetype data = wav.indexOf("data", 12);
        QVERIFY(data > 0);
        const quint32 length = qFromLittleEndian<quint32>(wav.constData() + data + 4);
        QVERIFY(length > 0 && data + 8 + qsizetype(length) <= wav.size());
        QVector<qint16> sound(length / 2);
        for (qsizetype i = 0; i < sound.size(); ++i)
            sound[i] = qFromLittleEndian<qint16>(wav.constData() + data + 8 + 2 * i);

        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        QVERIFY(chalk.bufferLatencyMs() > 0.0 && chalk.bufferLatencyMs() <= 12.0);
        chalk.stop();
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
#endif
    }

    void secondPlayRestartsFromTheStart()
    {
        const QVector<qint16> sound = ramp(Rate);
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.play(wav);
        const qsizetype first = find(captured(), sound, 2048);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size(), first + 1), Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        QCOMPARE(find(out, sound, 2048), first);
        const qsizetype cut = runLength(out, first, sound);
        // Had the second play been appended, the first would have run to its end.
        QVERIFY2(cut < sound.size(), "the first play was not cut off");
        const qsizetype second = find(out, sound, 16, first + 1);
        // Clearing and queuing happen under the device's lock, so no silent gap comes between.
        QCOMPARE(second, first + cut);
        QCOMPARE(runLength(out, second, sound), sound.size());
        QVERIFY(silentBetween(out, second + sound.size(), out.size()));
        QCOMPARE(nonZeroCount(out), cut + sound.size());
    }

    void stopSilences()
    {
        const QVector<qint16> sound = ramp(2 * Rate / 3 * 2); // 1.33 s, longer than the wait below
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.stop();
        const qsizetype atStop = captured().size();
        // Let a good stretch be written after the stop, however long the file trails.
        QTRY_VERIFY_WITH_TIMEOUT(captured().size() >= atStop + 8192, Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        const qsizetype at = find(out, sound, 2048);
        const qsizetype played = runLength(out, at, sound);
        QVERIFY(played < sound.size());
        QVERIFY2(out.size() - (at + played) >= 4096, "no stretch after the stop was captured");
        QVERIFY2(silentBetween(out, at + played, out.size()), "sound went on after stop()");
    }

    void emptyImageOnlyStops()
    {
        const QVector<qint16> sound = ramp(Rate);
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.play(QByteArray());
        const qsizetype atStop = captured().size();
        QTRY_VERIFY_WITH_TIMEOUT(captured().size() >= atStop + 8192, Patience);
        // The empty image did not replace the prepared one.
        QVERIFY(chalk.ready());
        const qsizetype first = find(captured(), sound, 2048);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size(), first + 1), Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        const qsizetype cut = runLength(out, first, sound);
        QVERIFY(cut < sound.size());
        const qsizetype second = find(out, sound, sound.size(), first + 1);
        QVERIFY(second - (first + cut) >= 4096);
        QVERIFY(silentBetween(out, first + cut, second));
        QCOMPARE(nonZeroCount(out), cut + sound.size());
    }

    void unplayableImageCutsOffAndStaysSilent()
    {
        const QVector<qint16> sound = ramp(Rate);
        const QByteArray wav = monoWav(sound);
        const QByteArray garbage("this is no WAV file at all, only some text standing in for one");
        const QByteArray truncatedHeader = wav.left(30);
        const QByteArray unknownEncoding = wavImage(wav.mid(44), Rate, 1, 16, 0x7777);
        const QByteArray noSamples = wavImage(QByteArray(), Rate, 1, 16);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        // No stop() first: play() of an unplayable image must cut off the sound by itself.
        for (const QByteArray& bad : {garbage, truncatedHeader, unknownEncoding, noSamples}) {
            chalk.play(bad);
            QVERIFY(!chalk.ready());
        }
        const qsizetype atBad = captured().size();
        QTRY_VERIFY_WITH_TIMEOUT(captured().size() >= atBad + 8192, Patience);
        const qsizetype first = find(captured(), sound, 2048);
        chalk.play(wav);
        QVERIFY(chalk.ready());
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size(), first + 1), Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        const qsizetype cut = runLength(out, first, sound);
        QVERIFY(cut < sound.size());
        const qsizetype second = find(out, sound, sound.size(), first + 1);
        QVERIFY(silentBetween(out, first + cut, second));
        QCOMPARE(nonZeroCount(out), cut + sound.size());
    }

    void unplayableFirstImageThenAValidOnePlays()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        const QByteArray wav = monoWav(sound);
        const QByteArray garbage = QByteArray("RIFF") + QByteArray(200, '\x5a');
        ChalkSound chalk;
        chalk.prepare(garbage);
        chalk.play(garbage);
        QTRY_VERIFY_WITH_TIMEOUT(!chalk.busy(), Patience);
        chalk.play(garbage);
        QVERIFY(!chalk.ready());
        QVERIFY(!chalk.busy());
        // Nothing decoded, so no device was opened and nothing written.
        QVERIFY(!QFile::exists(output));

        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
        chalk.shutdown();
        QCOMPARE(nonZeroCount(captured()), sound.size());
    }

    void latestImageAskedForDuringStartUpIsTheOneReady()
    {
        const QVector<qint16> up = ramp(Rate / 5);
        const QVector<qint16> down = ramp(Rate / 5, -1);
        const QByteArray upWav = monoWav(up);
        const QByteArray downWav = monoWav(down);
        ChalkSound chalk;
        // Asked for in a row, before or while the start-up thread takes them up.
        chalk.prepare(QByteArray("RIFF----WAVEjunk"));
        chalk.prepare(upWav);
        chalk.prepare(downWav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(downWav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(down, down.size()), Patience);
        chalk.shutdown();
        QCOMPARE(nonZeroCount(captured()), down.size());
    }

    void playWithoutPrepareStartsUpSilently()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.play(wav); // starts the device for later presses; this one is silent
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
        chalk.shutdown();
        QCOMPARE(nonZeroCount(captured()), sound.size());
    }

    void differentImageIsDecodedAfresh()
    {
        const QVector<qint16> up = ramp(Rate / 4);
        const QVector<qint16> down = ramp(Rate / 4, -1); // same size, other bytes
        const QByteArray upWav = monoWav(up);
        const QByteArray downWav = monoWav(down);
        ChalkSound chalk;
        chalk.prepare(upWav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(upWav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(up, up.size()), Patience);
        chalk.play(downWav);
        QVERIFY(chalk.ready());
        QTRY_VERIFY_WITH_TIMEOUT(contains(down, down.size()), Patience);
        chalk.prepare(upWav);
        QVERIFY(chalk.ready());
        const qsizetype downAt = find(captured(), down, down.size());
        chalk.play(upWav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(up, up.size(), downAt), Patience);
        chalk.shutdown();

        const QVector<qint16> out = captured();
        const qsizetype firstUp = find(out, up, up.size());
        QVERIFY(firstUp >= 0 && firstUp < downAt);
        QVERIFY(find(out, up, up.size(), downAt) > downAt);
        QCOMPARE(nonZeroCount(out), 2 * up.size() + down.size());
    }

    void imageOfAnotherFormatIsConverted()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        const QByteArray wav = monoWav(sound);
        // 8-bit unsigned samples at the same rate: each should come out near (byte - 128) * 256.
        QByteArray bytes;
        QVector<qint16> expected;
        for (int i = 0; i < Rate / 5; ++i) {
            const int byte = 130 + (i * 7) % 120;
            bytes.append(char(byte));
            expected.append(qint16((byte - 128) * 256));
        }
        const QByteArray u8Wav = wavImage(bytes, Rate, 1, 8);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(u8Wav);
        QVERIFY(chalk.ready());
        const auto near = [&](const QVector<qint16>& out) {
            for (qsizetype at = 0; at + expected.size() <= out.size(); ++at) {
                if (std::abs(out[at] - expected[0]) > 64)
                    continue;
                qsizetype n = 0;
                while (n < expected.size() && std::abs(out[at + n] - expected[n]) <= 64)
                    ++n;
                if (n == expected.size())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(near(captured()), Patience);
        chalk.shutdown();
        QVERIFY(find(captured(), sound, 16) < 0);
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
    }

    void bufferLatencyStaysShort()
    {
        QFETCH(int, rate);
        QFETCH(double, expectedMs);
        ChalkSound chalk;
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
        chalk.prepare(monoWav(ramp(rate / 10), rate));
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        QCOMPARE(chalk.bufferLatencyMs(), expectedMs);
        chalk.shutdown();
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
    }

    void audioThatCannotStartIsSilent()
    {
        qputenv("SDL_AUDIODRIVER", "nonexistent");
        const QByteArray wav = monoWav(ramp(Rate / 5));
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(!chalk.busy(), Patience);
        chalk.stop();
        chalk.play(wav);
        chalk.play(monoWav(ramp(Rate / 4)));
        chalk.prepare(wav);
        QVERIFY(!chalk.busy()); // a failed start is not retried on every press
        QVERIFY(!chalk.ready());
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
        chalk.shutdown();
        QVERIFY(!QFile::exists(output));
    }

    void deviceThatCannotOpenIsSilent()
    {
        // The disk driver starts but cannot open its file, as ALSA starts without a card.
        output = dir.filePath(QStringLiteral("missing/folder/out.raw"));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        const QByteArray wav = monoWav(ramp(Rate / 5));
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(!chalk.busy(), Patience);
        chalk.stop();
        chalk.play(wav);
        chalk.play(monoWav(ramp(Rate / 4)));
        QVERIFY(!chalk.busy());
        QVERIFY(!chalk.ready());
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
        chalk.shutdown();
        QVERIFY(!QFile::exists(output));
    }

    void shutdownTwiceAndCallsAfterwardsAreHarmless()
    {
        const QVector<qint16> sound = ramp(Rate);
        const QByteArray wav = monoWav(sound);
        ChalkSound chalk;
        chalk.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
        chalk.play(wav);
        QTRY_VERIFY_WITH_TIMEOUT(contains(sound, 2048), Patience);
        chalk.shutdown();
        const QVector<qint16> atShutdown = captured();
        QVERIFY(find(atShutdown, sound, 2048) >= 0);

        chalk.shutdown();
        chalk.play(wav);
        chalk.stop();
        chalk.prepare(wav);
        chalk.play(monoWav(ramp(Rate / 2)));
        QVERIFY(!chalk.busy()); // nothing started the device again
        QVERIFY(!chalk.ready());
        QCOMPARE(chalk.bufferLatencyMs(), 0.0);
        chalk.shutdown();
        // Reopening would have truncated the file and written to it.
        QCOMPARE(captured(), atShutdown);
    }

    void shutdownDuringStartUpThenAFreshSoundWorks()
    {
        const QVector<qint16> sound = ramp(Rate / 5);
        {
            const QByteArray wav = monoWav(sound);
            ChalkSound chalk;
            chalk.prepare(wav);
            chalk.shutdown();
            QVERIFY(!chalk.busy());
            QVERIFY(!chalk.ready());
        }
        {
            // Destroyed while starting up, with its image freed right after.
            auto wav = std::make_unique<QByteArray>(monoWav(sound));
            auto chalk = std::make_unique<ChalkSound>();
            chalk->prepare(*wav);
            chalk->play(*wav);
            chalk.reset();
            wav.reset();
        }
        for (int round = 0; round < 3; ++round) {
            output = dir.filePath(QStringLiteral("again%1-%2.raw").arg(serial).arg(round));
            qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
            const QByteArray wav = monoWav(sound);
            ChalkSound chalk;
            chalk.prepare(wav);
            QTRY_VERIFY_WITH_TIMEOUT(chalk.ready(), Patience);
            chalk.play(wav);
            QTRY_VERIFY_WITH_TIMEOUT(contains(sound, sound.size()), Patience);
        }
    }

    void twoSoundsCanStartTogether()
    {
        // Both write the same capture file, so only their start-up is checked here.
        const QByteArray wav = monoWav(ramp(Rate / 5));
        ChalkSound one;
        ChalkSound two;
        one.prepare(wav);
        two.prepare(wav);
        QTRY_VERIFY_WITH_TIMEOUT(one.ready() && two.ready(), Patience);
        one.play(wav);
        two.play(wav);
        QVERIFY(one.bufferLatencyMs() > 0.0);
        QVERIFY(two.bufferLatencyMs() > 0.0);
        one.shutdown();
        // The other keeps its device after the first releases its share of SDL.
        QVERIFY(two.ready());
        two.stop();
        two.play(wav);
        two.shutdown();
    }
};

QTEST_GUILESS_MAIN(TestSound)
#include "test_sound.moc"
