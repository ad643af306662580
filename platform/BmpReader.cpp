// Reading Windows BMP files strictly. The headers are parsed and checked here, RLE data is walked
// by our own bounded decoder, and uncompressed pixels are decoded by Qt from a stream that carries
// a plain 40-byte header rebuilt from what was parsed, so Qt never sees a field we did not check.
#include "platform/BmpReader.h"

#include "platform/SafeFiles.h"

#include <QFile>
#include <QImageReader>
#include <QList>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;
constexpr int kInfoHeaderSize = 40;
constexpr int kLargestHeader = 124;
constexpr int kMaskBytes = 12;
// Larger than any board a person draws, small enough that decoding stays within a few hundred MB.
constexpr qint64 kMaxPixels = qint64(64) * 1024 * 1024;
// Room for the largest accepted picture as 32-bit pixels (kMaxPixels * 4 bytes) and a little slack.
constexpr int kAllocationLimitMB = 260;

enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Everything the decoders need, as parsed from either kind of header.
struct DibInfo {
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    bool topDown = false;
    int planes = 0;
    int bpp = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t masks[3] = {0, 0, 0}; // red, green, blue with BiBitfields
    std::uint32_t colorsUsed = 0;       // as the header says; 0 when it has no such field
    int entrySize = 4;                  // bytes per colour table entry
    int paletteEntries = 0;             // the entries the pixels can use
    qint64 paletteStart = 0;
    qint64 dataOffset = 0;
    qint64 dataEnd = 0; // uncompressed layouts only
};

std::uint16_t u16(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<std::uint16_t>(b.constData() + at);
}

std::uint32_t u32(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<std::uint32_t>(b.constData() + at);
}

std::int32_t i32(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<std::int32_t>(b.constData() + at);
}

// A colour mask is one run of 1 to 8 set bits; wider channels would lose their exact colours.
bool plausibleMask(std::uint32_t mask, int bpp)
{
    if (mask == 0 || (bpp == 16 && mask > 0xffffu))
        return false;
    while (!(mask & 1u))
        mask >>= 1;
    int width = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++width;
    }
    return mask == 0 && width <= 8;
}

// The OS/2 1.x header: unsigned 16-bit sizes, no compression, 3-byte colour table entries, and a
// full table for every palette depth. `head` starts at the file header.
bool parseCoreHeader(const QByteArray& head, DibInfo& info)
{
    if (head.size() < kFileHeaderSize + kCoreHeaderSize)
        return false;
    info.width = u16(head, 18);
    info.height = u16(head, 20);
    info.planes = u16(head, 22);
    info.bpp = u16(head, 24);
    info.compression = BiRgb;
    info.entrySize = 3;
    if (!(info.bpp == 1 || info.bpp == 4 || info.bpp == 8 || info.bpp == 24))
        return false;
    // Sizes past 32767 are read as negative by every decoder of this header we know of.
    if (info.width > 0x7fff || info.height > 0x7fff)
        return false;
    info.paletteStart = kFileHeaderSize + kCoreHeaderSize;
    return true;
}

// The Windows header in all its lengths (40, 52, 56, 108, 124 bytes) and the OS/2 2.x one (64).
bool parseInfoHeader(const QByteArray& head, int headerSize, DibInfo& info)
{
    if (head.size() < kFileHeaderSize + headerSize)
        return false;
    info.width = i32(head, 18);
    const std::int32_t h = i32(head, 22);
    if (h == std::numeric_limits<std::int32_t>::min())
        return false;
    info.topDown = h < 0;
    info.height = h < 0 ? -std::int64_t(h) : std::int64_t(h);
    info.planes = u16(head, 26);
    info.bpp = u16(head, 28);
    info.compression = u32(head, 30);
    info.colorsUsed = u32(head, 46);
    info.paletteStart = kFileHeaderSize + headerSize;
    if (info.compression == BiBitfields) {
        // With the OS/2 2.x header, 3 means Huffman coding, which nothing here decodes.
        if (headerSize == 64)
            return false;
        // The longer headers hold the masks; the 40-byte one is followed by them.
        const qint64 masksAt = kFileHeaderSize + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize)
            info.paletteStart += kMaskBytes;
        if (head.size() < masksAt + kMaskBytes)
            return false;
        for (int i = 0; i < 3; ++i)
            info.masks[i] = u32(head, masksAt + 4 * i);
    }
    return true;
}

// The rules every layout shares, once its header has been parsed.
bool checkLayout(DibInfo& info, bool coreHeader, qint64 offset, qint64 fileSize)
{
    if (info.width <= 0 || info.height <= 0 || info.planes != 1)
        return false;
    if (!(info.bpp == 1 || info.bpp == 4 || info.bpp == 8 || info.bpp == 16 || info.bpp == 24 || info.bpp == 32))
        return false;
    switch (info.compression) {
    case BiRgb:
        break;
    case BiRle8:
        if (info.bpp != 8 || info.topDown)
            return false;
        break;
    case BiRle4:
        if (info.bpp != 4 || info.topDown)
            return false;
        break;
    case BiBitfields: {
        if (info.bpp != 16 && info.bpp != 32)
            return false;
        const auto [r, g, b] = info.masks;
        if (!plausibleMask(r, info.bpp) || !plausibleMask(g, info.bpp) || !plausibleMask(b, info.bpp))
            return false;
        if ((r & g) || (r & b) || (g & b))
            return false;
        break;
    }
    default:
        return false;
    }
    if (info.width * info.height > kMaxPixels)
        return false;

    // A colour table longer than the depth can index is read for the entries it can index; the
    // pixel offset says where the pixels start. Deeper pixels have no use for a table at all.
    if (info.bpp <= 8) {
        const std::uint32_t depthEntries = 1u << info.bpp;
        const std::uint32_t listed = coreHeader || info.colorsUsed == 0 ? depthEntries : info.colorsUsed;
        info.paletteEntries = int(qMin(listed, depthEntries));
    } else {
        info.paletteEntries = 0;
    }
    const qint64 paletteEnd = info.paletteStart + qint64(info.paletteEntries) * info.entrySize;
    if (offset < paletteEnd || offset >= fileSize)
        return false;
    info.dataOffset = offset;

    if (info.compression == BiRgb || info.compression == BiBitfields) {
        const qint64 stride = (info.width * info.bpp + 31) / 32 * 4;
        info.dataEnd = offset + stride * info.height;
        // Qt fills the rows of a file cut short with black and calls it a success.
        if (info.dataEnd > fileSize)
            return false;
    }
    return true;
}

// Everything that can be said about a file before a single pixel is decoded. False: Invalid.
bool parseHeaders(QFile& file, qint64 fileSize, DibInfo& info)
{
    if (fileSize < kFileHeaderSize + kCoreHeaderSize || !file.seek(0))
        return false;
    const QByteArray head = file.read(qMin<qint64>(fileSize, kFileHeaderSize + kLargestHeader + kMaskBytes));
    if (head.size() < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return false;
    const qint64 offset = u32(head, 10);
    const std::uint32_t headerSize = u32(head, 14);
    bool parsed = false;
    switch (headerSize) {
    case kCoreHeaderSize:
        parsed = parseCoreHeader(head, info);
        break;
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        parsed = parseInfoHeader(head, int(headerSize), info);
        break;
    default:
        return false;
    }
    return parsed && checkLayout(info, headerSize == kCoreHeaderSize, offset, fileSize);
}

bool readPalette(QFile& file, const DibInfo& info, QList<QRgb>& palette)
{
    const qint64 bytes = qint64(info.paletteEntries) * info.entrySize;
    if (!file.seek(info.paletteStart))
        return false;
    const QByteArray raw = file.read(bytes);
    if (raw.size() != bytes)
        return false;
    palette.clear();
    for (int k = 0; k < info.paletteEntries; ++k) {
        const auto* e = reinterpret_cast<const std::uint8_t*>(raw.constData()) + qint64(k) * info.entrySize;
        palette.append(qRgb(e[2], e[1], e[0]));
    }
    return true;
}

// Reads a byte range in blocks so the walk over RLE data costs no more memory than one block.
class ByteSource {
public:
    ByteSource(QFile& file, qint64 from, qint64 to) : file_(file), pos_(from), end_(to) {}

    bool get(std::uint8_t& b)
    {
        if (at_ == buf_.size()) {
            if (pos_ >= end_ || !file_.seek(pos_))
                return false;
            buf_ = file_.read(qMin<qint64>(end_ - pos_, 64 * 1024));
            at_ = 0;
            if (buf_.isEmpty())
                return false;
            pos_ += buf_.size();
        }
        b = std::uint8_t(buf_[at_++]);
        return true;
    }

    bool skip(qint64 n)
    {
        std::uint8_t b;
        for (qint64 i = 0; i < n; ++i)
            if (!get(b))
                return false;
        return true;
    }

private:
    QFile& file_;
    qint64 pos_;
    qint64 end_;
    QByteArray buf_;
    qsizetype at_ = 0;
};

// Walks RLE4/RLE8 data, and with `out` given also paints it. The walk is strict: every run stays
// inside its row, every row inside the picture, every index names a colour of the table, and the
// end-of-bitmap marker must come before the end of the file. The image-size field is not needed to
// find that end, and writers fill it in loosely, so it is not asked. (Qt's own decoder leaves the
// pixels a delta skips uninitialised and tolerates cut-off data.)
bool walkRle(QFile& file, qint64 fileSize, const DibInfo& info, const QList<QRgb>& palette, QImage* out)
{
    const int w = int(info.width);
    const int h = int(info.height);
    const int colours = int(palette.size());
    const bool four = info.compression == BiRle4;
    ByteSource src(file, info.dataOffset, fileSize);
    int x = 0;
    int y = 0; // counted from the bottom row
    std::uint8_t a, b;
    for (;;) {
        if (!src.get(a) || !src.get(b))
            return false; // no end-of-bitmap marker
        if (a > 0) {
            if (y >= h || x + a > w)
                return false;
            const int hi = four ? b >> 4 : b;
            const int lo = four ? b & 0x0f : b;
            if (hi >= colours || (a > 1 && lo >= colours))
                return false;
            if (out) {
                auto* p = reinterpret_cast<QRgb*>(out->scanLine(h - 1 - y)) + x;
                for (int i = 0; i < a; ++i)
                    p[i] = palette[(i & 1) ? lo : hi];
            }
            x += a;
            continue;
        }
        switch (b) {
        case 0: // end of line
            if (y >= h)
                return false;
            ++y;
            x = 0;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta
            std::uint8_t dx, dy;
            if (!src.get(dx) || !src.get(dy))
                return false;
            x += dx;
            y += dy;
            if (x > w || y >= h)
                return false;
            break;
        }
        default: { // absolute run of b pixels, padded to a 16-bit boundary
            const int n = b;
            if (y >= h || x + n > w)
                return false;
            const int bytes = four ? (n + 1) / 2 : n;
            QRgb* p = out ? reinterpret_cast<QRgb*>(out->scanLine(h - 1 - y)) + x : nullptr;
            std::uint8_t v = 0;
            for (int i = 0; i < n; ++i) {
                if (!four || !(i & 1)) {
                    if (!src.get(v))
                        return false;
                }
                const int index = four ? ((i & 1) ? (v & 0x0f) : (v >> 4)) : v;
                if (index >= colours)
                    return false;
                if (p)
                    p[i] = palette[index];
            }
            if ((bytes & 1) && !src.skip(1))
                return false;
            x += n;
            break;
        }
        }
    }
}

// RLE says much in few bytes, so the whole stream is walked before any room is made for the
// picture: a file that does not hold a whole, sound stream costs no more than its reading. The
// pixels are then painted straight in their final format, with no second copy of the picture.
bool decodeRle(QFile& file, qint64 fileSize, const DibInfo& info, QImage& out)
{
    QList<QRgb> palette;
    if (!readPalette(file, info, palette) || palette.isEmpty())
        return false;
    if (!walkRle(file, fileSize, info, palette, nullptr))
        return false;
    QImage img(int(info.width), int(info.height), QImage::Format_RGB32);
    if (img.isNull())
        return false;
    img.fill(palette.first()); // pixels the stream skips take the first palette colour
    // The file may have changed since the first walk; the second is as strict.
    if (!walkRle(file, fileSize, info, palette, &img))
        return false;
    out = img;
    return true;
}

void put16(QByteArray& b, std::uint16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray& b, std::uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

// The headers Qt is handed: a 40-byte header with only the fields that were checked, the masks,
// and exactly the colour table entries the pixels can use.
QByteArray plainHeaders(const DibInfo& info, const QList<QRgb>& palette, qint64 pixelBytes)
{
    const qint64 tableBytes = qint64(palette.size()) * 4;
    const bool masks = info.compression == BiBitfields;
    const qint64 headersSize = kFileHeaderSize + kInfoHeaderSize + (masks ? kMaskBytes : 0) + tableBytes;
    QByteArray b;
    b.reserve(headersSize);
    b.append("BM");
    put32(b, std::uint32_t(headersSize + pixelBytes));
    put32(b, 0);
    put32(b, std::uint32_t(headersSize));
    put32(b, kInfoHeaderSize);
    put32(b, std::uint32_t(info.width));
    put32(b, std::uint32_t(info.topDown ? -info.height : info.height));
    put16(b, 1);
    put16(b, std::uint16_t(info.bpp));
    put32(b, info.compression);
    put32(b, std::uint32_t(pixelBytes));
    put32(b, 0);
    put32(b, 0);
    put32(b, std::uint32_t(palette.size()));
    put32(b, 0);
    if (masks)
        for (std::uint32_t m : info.masks)
            put32(b, m);
    for (QRgb c : palette) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append('\0');
    }
    return b;
}

// The rebuilt headers followed by the file's own pixel bytes, read from the file as asked for.
class PlainBmpStream final : public QIODevice {
public:
    PlainBmpStream(QByteArray headers, QFile& file, qint64 from, qint64 to)
        : headers_(std::move(headers)),
          file_(file),
          from_(from),
          to_(to)
    {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return headers_.size() + (to_ - from_); }
    // True once the file gave fewer pixel bytes than its headers promised: it shrank while it was
    // read, after its size was checked. Qt paints the rows it did not get black and calls that a
    // success.
    bool cutShort() const { return cutShort_; }

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        qint64 at = pos();
        qint64 done = 0;
        while (done < maxlen && at < size()) {
            qint64 n = 0;
            if (at < headers_.size()) {
                n = qMin(maxlen - done, headers_.size() - at);
                std::memcpy(data + done, headers_.constData() + at, size_t(n));
            } else {
                const qint64 fileAt = from_ + (at - headers_.size());
                if (!file_.seek(fileAt)) {
                    cutShort_ = true;
                    break;
                }
                n = file_.read(data + done, qMin(maxlen - done, to_ - fileAt));
                if (n <= 0) {
                    cutShort_ = true;
                    break;
                }
            }
            done += n;
            at += n;
        }
        return done > 0 || maxlen == 0 ? done : -1;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray headers_;
    QFile& file_;
    qint64 from_;
    qint64 to_;
    bool cutShort_ = false;
};

// Restores the process-wide allocation limit when the read is over.
class AllocationLimit {
public:
    explicit AllocationLimit(int mb) : old_(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(mb); }
    ~AllocationLimit() { QImageReader::setAllocationLimit(old_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int old_;
};

QImage decodeUncompressed(QFile& file, const DibInfo& info)
{
    QList<QRgb> palette;
    if (!readPalette(file, info, palette))
        return {};
    PlainBmpStream stream(plainHeaders(info, palette, info.dataEnd - info.dataOffset), file, info.dataOffset,
                          info.dataEnd);
    if (!stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    AllocationLimit limit(kAllocationLimitMB);
    QImageReader reader(&stream, "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (stream.cutShort())
        return {};
    return img;
}

// A palette index beyond the colours the file lists has no colour; Qt would paint it black or white.
bool indicesInRange(const QImage& img)
{
    const int colours = img.colorCount();
    if (img.format() == QImage::Format_Indexed8) {
        for (int y = 0; y < img.height(); ++y) {
            const uchar* p = img.constScanLine(y);
            for (int x = 0; x < img.width(); ++x)
                if (p[x] >= colours)
                    return false;
        }
        return true;
    }
    if (img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB) {
        if (colours >= 2)
            return true;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelIndex(x, y) >= colours)
                    return false;
        return true;
    }
    return true;
}

} // namespace

BmpRead readBmp(int fd, std::optional<QSize> expected)
{
    BmpRead result;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        result.result = BmpReadResult::CannotOpen;
        return result;
    }
    result.result = BmpReadResult::Invalid;
    const qint64 fileSize = file.size();
    DibInfo info;
    if (!parseHeaders(file, fileSize, info))
        return result;
    if (expected && (info.width != expected->width() || info.height != expected->height())) {
        result.result = BmpReadResult::WrongSize;
        return result;
    }

    QImage img;
    if (info.compression == BiRle8 || info.compression == BiRle4) {
        if (!decodeRle(file, fileSize, info, img))
            return result;
    } else {
        img = decodeUncompressed(file, info);
    }
    if (img.isNull() || img.width() != info.width || img.height() != info.height || !indicesInRange(img))
        return result;
    QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return result;
    result.result = BmpReadResult::Ok;
    result.image = rgb;
    return result;
}

BmpRead readBmpFile(const QString& path, std::optional<QSize> expected)
{
    const OpenedFile opened = openRegularFile(QFile::encodeName(path), Links::Follow);
    if (opened.outcome != OpenedFile::Opened) {
        BmpRead result;
        result.result = BmpReadResult::CannotOpen;
        return result;
    }
    return readBmp(opened.handle.fd(), expected);
}
