// Bytes as the tests write and read them: little-endian fields, 16-bit samples and whole files.
// Header-only, so that a benchmark can use it too.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QtEndian>
#include <QtGlobal>

namespace byteio {

// Appends a little-endian field.
inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

inline void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// A little-endian field at `at`; 0 where it does not lie wholly inside the bytes, so a damaged or
// short file is safe to read.
inline quint16 get16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return qFromLittleEndian<quint16>(b.constData() + at);
}

inline quint32 get32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// 16-bit samples as little-endian bytes, and back (an odd last byte is left out).
inline QByteArray samplesBytes(const QVector<qint16>& samples)
{
    QByteArray data;
    data.reserve(2 * samples.size());
    for (qint16 s : samples)
        put16(data, quint16(s));
    return data;
}

inline QVector<qint16> samplesOf(const QByteArray& bytes)
{
    QVector<qint16> samples(bytes.size() / 2);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

// Writes `bytes` as the whole of the file at `path`; false unless every byte was handed on.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// What the file at `path` holds; empty when it cannot be opened.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace byteio
