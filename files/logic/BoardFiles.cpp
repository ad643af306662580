// The board library's file rules: strict BMP reading, atomic BMP writing, titles and their paths.
#include "files/logic/BoardFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>

#include <cstdint>
#include <limits>

namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr int kLargestHeader = 124;
// Larger than any board a person draws, small enough that decoding stays within a few hundred MB.
constexpr qint64 kMaxPixels = qint64(64) * 1024 * 1024;
// Room for the largest accepted picture as 32-bit pixels (kMaxPixels * 4 bytes) and a little slack.
constexpr int kAllocationLimitMB = 260;

enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

struct DibInfo {
    int headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t imageSize = 0;
    int paletteEntries = 0;
    int entrySize = 4;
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

bool knownHeaderSize(std::uint32_t size)
{
    switch (size) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
        return true;
    default:
        return false;
    }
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

// Everything that can be said about a file before a single pixel is decoded. False: Invalid.
bool parseHeaders(QFile& file, qint64 fileSize, DibInfo& info)
{
    if (fileSize < kFileHeaderSize + 12)
        return false;
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(qMin<qint64>(fileSize, kFileHeaderSize + kLargestHeader + 12));
    if (head.size() < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return false;

    const std::uint32_t headerSize = u32(head, 14);
    if (!knownHeaderSize(headerSize) || head.size() < kFileHeaderSize + qint64(headerSize))
        return false;
    info.headerSize = int(headerSize);
    const qint64 offset = u32(head, 10);

    int planes = 0;
    if (headerSize == 12) {
        // The OS/2 1.x header: unsigned 16-bit sizes, no compression, 3-byte palette entries.
        info.width = u16(head, 18);
        info.height = u16(head, 20);
        planes = u16(head, 22);
        info.bpp = u16(head, 24);
        info.compression = BiRgb;
        info.entrySize = 3;
        if (!(info.bpp == 1 || info.bpp == 4 || info.bpp == 8 || info.bpp == 24))
            return false;
        if (info.width > 0x7fff || info.height > 0x7fff) // the decoder reads them as signed
            return false;
    } else {
        info.width = i32(head, 18);
        const std::int32_t h = i32(head, 22);
        if (h == std::numeric_limits<std::int32_t>::min())
            return false;
        info.topDown = h < 0;
        info.height = h < 0 ? -std::int64_t(h) : std::int64_t(h);
        planes = u16(head, 26);
        info.bpp = u16(head, 28);
        info.compression = u32(head, 30);
        info.imageSize = u32(head, 34);
    }
    if (info.width <= 0 || info.height <= 0 || planes != 1)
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
    case BiBitfields:
        // With the OS/2 2.x header, 3 means Huffman coding, which nothing here decodes.
        if ((info.bpp != 16 && info.bpp != 32) || headerSize == 64)
            return false;
        break;
    default:
        return false;
    }
    if (info.width * info.height > kMaxPixels)
        return false;

    qint64 afterHeader = kFileHeaderSize + headerSize;
    if (info.compression == BiBitfields) {
        const qint64 masksAt = headerSize == 40 ? afterHeader : kFileHeaderSize + 40;
        if (headerSize == 40)
            afterHeader += 12;
        if (head.size() < masksAt + 12)
            return false;
        const std::uint32_t r = u32(head, masksAt), g = u32(head, masksAt + 4), b = u32(head, masksAt + 8);
        if (!plausibleMask(r, info.bpp) || !plausibleMask(g, info.bpp) || !plausibleMask(b, info.bpp))
            return false;
        if ((r & g) || (r & b) || (g & b))
            return false;
    }

    if (headerSize == 12) {
        info.paletteEntries = info.bpp <= 8 ? (1 << info.bpp) : 0;
    } else {
        const std::uint32_t used = u32(head, 46);
        const std::uint32_t limit = info.bpp <= 8 ? (1u << info.bpp) : 256u;
        if (used > limit)
            return false;
        info.paletteEntries = used ? int(used) : (info.bpp <= 8 ? (1 << info.bpp) : 0);
    }
    info.paletteStart = afterHeader;
    const qint64 paletteEnd = afterHeader + qint64(info.paletteEntries) * info.entrySize;
    if (offset < paletteEnd || offset >= fileSize)
        return false;
    info.dataOffset = offset;

    if (info.compression == BiRle8 || info.compression == BiRle4) {
        if (info.imageSize != 0 && offset + qint64(info.imageSize) > fileSize)
            return false;
    } else {
        const qint64 stride = (info.width * info.bpp + 31) / 32 * 4;
        info.dataEnd = offset + stride * info.height;
        // Qt fills the rows of a file cut short with black and calls it a success.
        if (info.dataEnd > fileSize)
            return false;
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

// Walks and decodes RLE4/RLE8 data. The walk is strict: every run stays inside its row, every
// row inside the picture, and the end-of-bitmap marker must come before the end of the file.
// Qt's own decoder leaves the pixels a delta skips uninitialised and tolerates cut-off data.
bool decodeRle(QFile& file, qint64 fileSize, const DibInfo& info, QImage& out)
{
    QList<QRgb> palette;
    if (!readPalette(file, info, palette))
        return false;
    const int w = int(info.width);
    const int h = int(info.height);
    QImage img(w, h, QImage::Format_Indexed8);
    if (img.isNull())
        return false;
    img.fill(0); // pixels the stream skips take the first palette colour
    img.setColorTable(palette);

    const bool four = info.compression == BiRle4;
    const qint64 end = info.imageSize ? info.dataOffset + info.imageSize : fileSize;
    ByteSource src(file, info.dataOffset, end);
    int x = 0;
    int y = 0; // counted from the bottom row
    std::uint8_t a, b;
    for (;;) {
        if (!src.get(a) || !src.get(b))
            return false; // no end-of-bitmap marker
        if (a > 0) {
            if (y >= h || x + a > w)
                return false;
            uchar* p = img.scanLine(h - 1 - y) + x;
            for (int i = 0; i < a; ++i)
                p[i] = four ? ((i & 1) ? (b & 0x0f) : (b >> 4)) : b;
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
            out = img;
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
            uchar* p = img.scanLine(h - 1 - y) + x;
            std::uint8_t v = 0;
            for (int i = 0; i < n; ++i) {
                if (!four || !(i & 1)) {
                    if (!src.get(v))
                        return false;
                }
                p[i] = four ? ((i & 1) ? (v & 0x0f) : (v >> 4)) : v;
            }
            if ((bytes & 1) && !src.skip(1))
                return false;
            x += n;
            break;
        }
        }
    }
}

// Qt reads only the 12, 40, 64, 108 and 124-byte headers; a 52 or 56-byte one (40 bytes plus the
// masks) is handed over rewritten as a 40-byte header followed by its masks.
QByteArray withPlainHeader(QFile& file, const DibInfo& info)
{
    if (!file.seek(0))
        return {};
    const QByteArray whole = file.read(info.dataEnd);
    if (whole.size() != info.dataEnd)
        return {};
    const bool masks = info.compression == BiBitfields;
    const qint64 shrink = info.headerSize - 40 - (masks ? 12 : 0);
    QByteArray out;
    out.reserve(whole.size());
    out.append(whole.left(kFileHeaderSize));
    qToLittleEndian<std::uint32_t>(std::uint32_t(whole.size() - shrink), out.data() + 2);
    qToLittleEndian<std::uint32_t>(std::uint32_t(info.dataOffset - shrink), out.data() + 10);
    QByteArray header = whole.mid(kFileHeaderSize, 40);
    qToLittleEndian<std::uint32_t>(40u, header.data());
    out.append(header);
    if (masks)
        out.append(whole.mid(kFileHeaderSize + 40, 12));
    out.append(whole.mid(kFileHeaderSize + info.headerSize));
    return out;
}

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

QImage decodeWithQt(QIODevice* device)
{
    AllocationLimit limit(kAllocationLimitMB);
    QImageReader reader(device, "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    return reader.read();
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

BmpRead readBmpFile(const QString& path)
{
    BmpRead result;
    const QFileInfo fi(path);
    // Only a regular file is read: a FIFO or a device would block or never end.
    if (!fi.exists() || !fi.isFile()) {
        result.result = BmpReadResult::CannotOpen;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.result = BmpReadResult::CannotOpen;
        return result;
    }
    result.result = BmpReadResult::Invalid;
    const qint64 fileSize = file.size();
    DibInfo info;
    if (!parseHeaders(file, fileSize, info))
        return result;

    QImage img;
    if (info.compression == BiRle8 || info.compression == BiRle4) {
        if (!decodeRle(file, fileSize, info, img))
            return result;
    } else if (info.headerSize == 52 || info.headerSize == 56) {
        QByteArray bytes = withPlainHeader(file, info);
        if (bytes.isEmpty())
            return result;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return result;
        img = decodeWithQt(&buffer);
    } else {
        if (!file.seek(0))
            return result;
        img = decodeWithQt(&file);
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

bool writeBmpFile(const QImage& image, const QString& path)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return false;
    QSaveFile file(path);
    // Writing straight into the old file would break the promise to leave it whole on failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "bmp");
    if (!writer.write(rgb)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString titlePath(const QString& folder, const QString& title)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + title + QStringLiteral(".bmp");
}

bool titleIsSafe(const QString& title)
{
    if (title == QStringLiteral(".") || title == QStringLiteral(".."))
        return false;
    return !title.contains(QLatin1Char('/')) && !title.contains(QLatin1Char('\\')) && !title.contains(QChar(0));
}

QStringList listTitles(const QString& folder)
{
    QDir dir(folder);
    // Case-sensitive, so that every title listed names a file titlePath() reaches on this system.
    dir.setNameFilters({QStringLiteral("*.bmp")});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    dir.setSorting(QDir::Unsorted);
    QStringList titles;
    const QStringList names = dir.entryList();
    for (const QString& name : names) {
        if (QFileInfo(dir.filePath(name)).isDir())
            continue;
        titles.append(name.chopped(4));
    }
    return titles;
}

QString cannotOpenText(const QString& path)
{
    return QStringLiteral("ファイル ") + path + QStringLiteral(" は開けません");
}

QString invalidImageText()
{
    return QStringLiteral("ビットマップイメージが不正です");
}

QString cannotCreateText(const QString& path)
{
    return QStringLiteral("ファイル ") + path + QStringLiteral(" を作成できません");
}
