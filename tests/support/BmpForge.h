// The tests' one BMP writer and one table of BMP layouts: every layout is built byte by byte,
// without Qt's encoder, so the reader is checked against an independent source.
#pragma once

#include "support/Bytes.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QtEndian>
#include <cstdint>

namespace bmpforge {

enum Compression : int { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Offsets of the header fields every layout with a header of 40 bytes or more shares.
enum FieldOffset : int {
    OffSignature = 0,
    OffFileSize = 2,
    OffReserved = 6,
    OffDataOffset = 10,
    OffHeaderSize = 14,
    OffWidth = 18,
    OffHeight = 22,
    OffPlanes = 26,
    OffBitCount = 28,
    OffCompression = 30,
    OffImageSize = 34,
    OffXPels = 38,
    OffYPels = 42,
    OffColorsUsed = 46,
    OffColorsImportant = 50,
};

struct Layout {
    int bpp = 24;                 // 1, 4, 8, 16, 24 or 32
    int compression = BiRgb;      // BiRgb, BiRle8, BiRle4 or BiBitfields
    int headerSize = 40;          // 12, 40, 52, 56, 64, 108 or 124
    bool topDown = false;         // rows stored top first, height negative
    bool fullPalette = false;     // write all 2^bpp entries and leave the colours-used field 0
    bool zeroImageSize = false;   // leave the image-size field 0 where that is allowed
    int tableEntries = -1;        // colour table entries written; -1: as the depth and fullPalette say
    std::int64_t colorsUsed = -1; // the colours-used field; -1: as the table says
};

// A layout of this depth, compression and header size, the rest as Layout's defaults say.
inline Layout layoutOf(int bpp, int compression, int headerSize, bool topDown = false, bool fullPalette = false)
{
    Layout l;
    l.bpp = bpp;
    l.compression = compression;
    l.headerSize = headerSize;
    l.topDown = topDown;
    l.fullPalette = fullPalette;
    return l;
}

// The colour of palette entry k: all 256 differ (the red channel alone is a bijection).
inline QRgb paletteColour(int k)
{
    return qRgb((k * 37 + 11) & 255, (k * 91 + 13) & 255, (k * 53 + 101) & 255);
}

// A deterministic picture mixing long runs and noisy stretches, so RLE gets both of its modes.
// colours > 0: at most that many palette colours; colours == 0: free 24-bit colour.
inline QImage patternImage(int w, int h, int colours, std::uint32_t seed = 1)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            std::uint32_t hsh = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ seed * 83492791u;
            hsh ^= hsh >> 13;
            hsh *= 0x5bd1e995u;
            hsh ^= hsh >> 15;
            const int segment = x / 11 + y / 7 + int(seed);
            const bool noisy = segment % 3 == 0;
            if (colours > 0) {
                const int k = noisy ? int(hsh % std::uint32_t(colours)) : (segment * 5 + y / 9) % colours;
                line[x] = paletteColour(k);
            } else {
                line[x] = noisy ? (0xff000000u | (hsh & 0xffffffu))
                                : qRgb((segment * 29) & 255, (y * 3) & 255, (segment * 17 + 40) & 255);
            }
        }
    }
    return img;
}

using byteio::put16;
using byteio::put32;

// Field access that ignores positions outside the bytes, so a damaged or empty file is safe to poke.
inline void set16(QByteArray& b, int at, std::uint16_t v)
{
    if (at >= 0 && at + 2 <= b.size())
        qToLittleEndian<std::uint16_t>(v, b.data() + at);
}

inline void set32(QByteArray& b, int at, std::uint32_t v)
{
    if (at >= 0 && at + 4 <= b.size())
        qToLittleEndian<std::uint32_t>(v, b.data() + at);
}

using byteio::get32;

inline int rowStride(int w, int bpp)
{
    return int((std::int64_t(w) * bpp + 31) / 32 * 4);
}

namespace detail {

inline void rle8Row(QByteArray& out, const QList<int>& row)
{
    const int w = int(row.size());
    int x = 0;
    while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x])
            ++run;
        if (run >= 3) {
            out.append(char(run));
            out.append(char(row[x]));
            x += run;
            continue;
        }
        // A literal stretch lasts until the next run of three or the 255 limit.
        int end = x;
        while (end < w && end - x < 255) {
            if (end + 2 < w && row[end] == row[end + 1] && row[end] == row[end + 2])
                break;
            ++end;
        }
        const int n = end - x;
        if (n < 3) {
            for (int i = 0; i < n; ++i) {
                out.append(char(1));
                out.append(char(row[x + i]));
            }
        } else {
            out.append(char(0));
            out.append(char(n));
            for (int i = 0; i < n; ++i)
                out.append(char(row[x + i]));
            if (n & 1)
                out.append(char(0));
        }
        x = end;
    }
}

inline void rle4Row(QByteArray& out, const QList<int>& row)
{
    const int w = int(row.size());
    int x = 0;
    while (x < w) {
        // Encoded mode repeats a pair of nibbles; look for the longest alternating stretch.
        int run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x + (run & 1)])
            ++run;
        if (run >= 4 || x + run == w) {
            out.append(char(run));
            out.append(char((row[x] << 4) | (run > 1 ? row[x + 1] : 0)));
            x += run;
            continue;
        }
        int end = x + 1;
        while (end < w && end - x < 255) {
            int r = 1;
            while (end + r < w && r < 4 && row[end + r] == row[end + (r & 1)])
                ++r;
            if (r >= 4)
                break;
            ++end;
        }
        const int n = end - x;
        if (n < 3) {
            for (int i = 0; i < n; ++i) {
                out.append(char(1));
                out.append(char(row[x + i] << 4));
            }
        } else {
            out.append(char(0));
            out.append(char(n));
            const int bytes = (n + 1) / 2;
            for (int i = 0; i < bytes; ++i) {
                const int hi = row[x + 2 * i];
                const int lo = 2 * i + 1 < n ? row[x + 2 * i + 1] : 0;
                out.append(char((hi << 4) | lo));
            }
            if (bytes & 1)
                out.append(char(0));
        }
        x = end;
    }
}

} // namespace detail

// Encodes `image` (any format; read as RGB32) in `layout`. Indexed layouts take the picture's
// colours in first-appearance order; an empty result means the picture has too many colours
// or the layout cannot be expressed.
inline QByteArray encode(const QImage& source, const Layout& layout)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int bpp = layout.bpp;
    const bool core = layout.headerSize == 12;
    const bool indexed = bpp <= 8;
    const bool rle = layout.compression == BiRle8 || layout.compression == BiRle4;
    if (core && (layout.topDown || layout.compression != BiRgb || bpp == 16 || bpp == 32 || w > 0xffff || h > 0xffff))
        return {};

    QList<QRgb> palette;
    QList<int> indices;
    if (indexed) {
        QHash<QRgb, int> known;
        indices.reserve(qsizetype(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                auto it = known.constFind(line[x]);
                if (it == known.constEnd()) {
                    if (palette.size() >= (1 << bpp))
                        return {};
                    palette.append(line[x]);
                    it = known.insert(line[x], int(palette.size()) - 1);
                }
                indices.append(*it);
            }
        }
    }
    int paletteCount = indexed ? ((layout.fullPalette || core) ? (1 << bpp) : int(palette.size())) : 0;
    if (layout.tableEntries >= 0) {
        if (core)
            return {};
        paletteCount = layout.tableEntries;
    }
    const int entrySize = core ? 3 : 4;
    const bool masksAfterHeader = layout.compression == BiBitfields && layout.headerSize == 40;
    const int headerEnd = 14 + layout.headerSize + (masksAfterHeader ? 12 : 0);
    const int dataOffset = headerEnd + paletteCount * entrySize;

    std::uint32_t rMask = 0, gMask = 0, bMask = 0;
    if (layout.compression == BiBitfields) {
        if (bpp == 16) {
            rMask = 0xf800;
            gMask = 0x07e0;
            bMask = 0x001f;
        } else {
            rMask = 0x00ff0000;
            gMask = 0x0000ff00;
            bMask = 0x000000ff;
        }
    }

    // Pixel data, rows in file order.
    QByteArray data;
    const int stride = rowStride(w, bpp);
    for (int r = 0; r < h; ++r) {
        const int y = layout.topDown ? r : h - 1 - r;
        if (rle) {
            QList<int> row = indices.mid(qsizetype(y) * w, w);
            if (layout.compression == BiRle8)
                detail::rle8Row(data, row);
            else
                detail::rle4Row(data, row);
            data.append(char(0));
            data.append(char(r == h - 1 ? 1 : 0));
            continue;
        }
        QByteArray line(stride, '\0');
        auto* out = reinterpret_cast<unsigned char*>(line.data());
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = px[x];
            switch (bpp) {
            case 1:
                if (indices[qsizetype(y) * w + x])
                    out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                break;
            case 4:
                out[x / 2] |= static_cast<unsigned char>(indices[qsizetype(y) * w + x] << (x % 2 ? 0 : 4));
                break;
            case 8:
                out[x] = static_cast<unsigned char>(indices[qsizetype(y) * w + x]);
                break;
            case 16: {
                std::uint16_t v;
                if (layout.compression == BiBitfields)
                    v = std::uint16_t(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
                else
                    v = std::uint16_t(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                out[2 * x] = v & 0xff;
                out[2 * x + 1] = v >> 8;
                break;
            }
            case 24:
                out[3 * x] = qBlue(c);
                out[3 * x + 1] = qGreen(c);
                out[3 * x + 2] = qRed(c);
                break;
            case 32:
                out[4 * x] = qBlue(c);
                out[4 * x + 1] = qGreen(c);
                out[4 * x + 2] = qRed(c);
                out[4 * x + 3] = 0;
                break;
            default:
                return {};
            }
        }
        data.append(line);
    }

    QByteArray b;
    b.append("BM");
    put32(b, std::uint32_t(dataOffset + data.size()));
    put32(b, 0);
    put32(b, std::uint32_t(dataOffset));
    put32(b, std::uint32_t(layout.headerSize));
    if (core) {
        put16(b, std::uint16_t(w));
        put16(b, std::uint16_t(h));
        put16(b, 1);
        put16(b, std::uint16_t(bpp));
    } else {
        put32(b, std::uint32_t(w));
        put32(b, std::uint32_t(layout.topDown ? -h : h));
        put16(b, 1);
        put16(b, std::uint16_t(bpp));
        put32(b, std::uint32_t(layout.compression));
        put32(b, (layout.zeroImageSize && !rle) ? 0u : std::uint32_t(data.size()));
        put32(b, 2835);
        put32(b, 2835);
        if (layout.colorsUsed >= 0)
            put32(b, std::uint32_t(layout.colorsUsed));
        else
            put32(b, layout.fullPalette ? 0u : std::uint32_t(paletteCount));
        put32(b, 0);
        if (layout.headerSize >= 52) {
            put32(b, rMask);
            put32(b, gMask);
            put32(b, bMask);
        }
        if (layout.headerSize >= 56)
            put32(b, 0); // no alpha
        if (layout.headerSize == 64) {
            // The OS/2 2.x tail: units, reserved, recording, rendering, size1, size2, colour encoding, identifier.
            b.resize(14 + 64, '\0');
        }
        if (layout.headerSize >= 108) {
            put32(b, 0x73524742); // 'sRGB'
            for (int i = 0; i < 9 + 3; ++i)
                put32(b, 0); // endpoints and gammas, unused with sRGB
        }
        if (layout.headerSize == 124) {
            put32(b, 4); // LCS_GM_IMAGES
            put32(b, 0);
            put32(b, 0);
            put32(b, 0);
        }
        if (masksAfterHeader) {
            put32(b, rMask);
            put32(b, gMask);
            put32(b, bMask);
        }
    }
    if (b.size() != headerEnd)
        return {};
    for (int k = 0; k < paletteCount; ++k) {
        const QRgb c = k < palette.size() ? palette[k] : paletteColour(255 - k);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        if (!core)
            b.append(char(0));
    }
    b.append(data);
    return b;
}

// Replaces the pixel data of an encoded file (header of 40 bytes or more) with `data`, keeping
// the image-size and file-size fields true.
inline QByteArray withPixelData(QByteArray file, const QByteArray& data)
{
    file.truncate(int(get32(file, OffDataOffset)));
    file.append(data);
    set32(file, OffImageSize, std::uint32_t(data.size()));
    set32(file, OffFileSize, std::uint32_t(file.size()));
    return file;
}

// The palette an encoded file (header of 40 bytes or more, no masks after it) carries.
inline QList<QRgb> paletteOf(const QByteArray& file)
{
    const int start = 14 + int(get32(file, OffHeaderSize));
    const int end = int(get32(file, OffDataOffset));
    QList<QRgb> palette;
    for (int at = start; at + 4 <= end; at += 4) {
        const auto* e = reinterpret_cast<const unsigned char*>(file.constData()) + at;
        palette.append(qRgb(e[2], e[1], e[0]));
    }
    return palette;
}

// The colour a 16-bit BI_RGB pixel keeps: the top five bits of each channel.
inline QRgb fiveBits(QRgb c)
{
    return qRgb(qRed(c) & 0xf8, qGreen(c) & 0xf8, qBlue(c) & 0xf8);
}

// The colour a 16-bit 5-6-5 pixel keeps.
inline QRgb fiveSixFive(QRgb c)
{
    return qRgb(qRed(c) & 0xf8, qGreen(c) & 0xfc, qBlue(c) & 0xf8);
}

// The bits of each pixel that a layout keeps exactly: 16-bit layouts keep 5 or 6 bits a channel.
inline QRgb (*keeperFor(const Layout& layout))(QRgb)
{
    if (layout.bpp != 16)
        return nullptr;
    return layout.compression == BiBitfields ? fiveSixFive : fiveBits;
}

// The picture a test encodes in `layout`: as many colours as the depth holds.
inline QImage expectedFor(const Layout& layout, int w, int h, std::uint32_t seed = 0)
{
    const int colours = layout.bpp <= 8 ? (1 << layout.bpp) : 0;
    return patternImage(w, h, colours, seed ? seed : std::uint32_t(layout.bpp + layout.headerSize));
}

inline QString layoutName(const Layout& l)
{
    QString name = QStringLiteral("%1bpp c%2 h%3").arg(l.bpp).arg(l.compression).arg(l.headerSize);
    if (l.topDown)
        name += QStringLiteral(" top-down");
    if (l.fullPalette)
        name += QStringLiteral(" full-palette");
    if (l.tableEntries >= 0)
        name += QStringLiteral(" table-%1").arg(l.tableEntries);
    if (l.colorsUsed >= 0)
        name += QStringLiteral(" used-%1").arg(l.colorsUsed);
    return name;
}

// Every layout a reader must load with exact colours: each depth and compression in each header
// kind, both row orders and both table lengths, and colour tables longer than the pixels need,
// as writers produce them (a full 256-entry table behind a 1- or 4-bit picture, a table with a
// colour count past the depth, and tables or counts in 16-, 24- and 32-bit files, which use none).
inline QList<Layout> validLayouts()
{
    QList<Layout> out;
    const int headers[] = {12, 40, 52, 56, 64, 108, 124};
    const std::pair<int, int> kinds[] = {{1, BiRgb},  {4, BiRgb},        {8, BiRgb},  {4, BiRle4}, {8, BiRle8},
                                         {16, BiRgb}, {16, BiBitfields}, {24, BiRgb}, {32, BiRgb}, {32, BiBitfields}};
    for (const auto& [bpp, compression] : kinds) {
        const bool rle = compression == BiRle4 || compression == BiRle8;
        for (int hs : headers)
            for (bool topDown : {false, true})
                for (bool full : {false, true}) {
                    if (hs == 12 && (compression != BiRgb || bpp == 16 || bpp == 32))
                        continue; // the OS/2 1.x header knows neither compression nor 16/32 bits
                    if (hs == 64 && compression == BiBitfields)
                        continue; // there it means Huffman coding
                    if (topDown && (hs == 12 || rle))
                        continue;
                    if (full && bpp > 8)
                        continue;
                    out.append(layoutOf(bpp, compression, hs, topDown, full));
                }
        for (int hs : {40, 124}) {
            Layout l = layoutOf(bpp, compression, hs);
            if (bpp <= 8) {
                l.tableEntries = 256;
                l.colorsUsed = 256;
                out.append(l);
                l.tableEntries = 300;
                l.colorsUsed = 300;
                out.append(l);
                l.colorsUsed = 0; // a long table behind a count that says "as the depth holds"
                out.append(l);
            } else {
                l.tableEntries = 256;
                l.colorsUsed = 256;
                out.append(l);
                l.colorsUsed = 300;
                out.append(l);
                l.tableEntries = 0; // the count names a table the file does not carry
                l.colorsUsed = 0xffffffffLL;
                out.append(l);
            }
        }
    }
    return out;
}

} // namespace bmpforge
