// Sound helpers for tests and benchmarks: WAV images written from samples, and how often SDL's
// audio thread wakes, read from /proc. Header-only, so that a benchmark can use it too.
#pragma once

#include "support/Bytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QVector>
#include <QtGlobal>

namespace audio {

// A whole RIFF/WAVE file image around the sample bytes `data`.
inline QByteArray wavImage(const QByteArray& data, int rate, int channels, int bits, quint16 formatTag = 1)
{
    QByteArray out;
    const auto le16 = [&out](quint16 v) { byteio::put16(out, v); };
    const auto le32 = [&out](quint32 v) { byteio::put32(out, v); };
    out += "RIFF";
    le32(quint32(36 + data.size()));
    out += "WAVEfmt ";
    le32(16);
    le16(formatTag);
    le16(quint16(channels));
    le32(quint32(rate));
    le32(quint32(rate * channels * bits / 8));
    le16(quint16(channels * bits / 8));
    le16(quint16(bits));
    out += "data";
    le32(quint32(data.size()));
    return out + data;
}

// 16-bit mono.
inline QByteArray monoWav(const QVector<qint16>& samples, int rate)
{
    return wavImage(byteio::samplesBytes(samples), rate, 1, 16);
}

// 1, 2, 3, ... (wrapping below 32768): every value differs from its neighbours and none is
// silence, so where a sound starts and how much of it was played can be read off exactly.
inline QVector<qint16> ramp(int count)
{
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(1 + i % 32767);
    return samples;
}

// Context switches so far (voluntary and not) of this process's threads whose name starts with
// `prefix`, summed; -1 when there is no such thread. SDL names its playback thread "SDLAudioP<n>".
inline qint64 threadSwitches(const QByteArray& prefix = "SDLAudio")
{
    qint64 total = -1;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        qint64 n = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        total = qMax<qint64>(total, 0) + n;
    }
    return total;
}

// True when SDL's audio thread exists and does not wake at all for `quietMs`. While it plays, or
// in SDL's own loop, it wakes for every buffer (about 90 times a second).
inline bool audioThreadRests(int quietMs = 300)
{
    const qint64 before = threadSwitches();
    if (before < 0)
        return false;
    QThread::msleep(quietMs);
    return threadSwitches() == before;
}

} // namespace audio
