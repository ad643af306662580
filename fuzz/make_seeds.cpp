// Writes the fuzz target's seeds into a folder: every layout the reader loads, as small pictures,
// and the damaged forms the hostile-file tests feed it (absurd header fields, cut files, broken
// signatures), all made by the tests' own BMP writer.
#include "support/BmpForge.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace bmpforge;

namespace {

int written = 0;

bool writeSeed(const QDir& dir, const QByteArray& bytes)
{
    QFile f(dir.filePath(QStringLiteral("seed-%1.bmp").arg(written, 4, 10, QLatin1Char('0'))));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    ++written;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "%s: cannot make %s\n", argv[0], argv[1]);
        return 1;
    }

    std::uint32_t seed = 1;
    QList<QByteArray> seeds;
    for (const Layout& layout : validLayouts()) {
        const QByteArray file = encode(patternImage(7, 5, layout.bpp <= 8 ? (1 << layout.bpp) : 0, ++seed), layout);
        if (file.isEmpty())
            continue;
        seeds.append(file);
        if (layout.headerSize < 40)
            continue;
        // A few of each field's worst values, so the fuzzer starts next to every refusal.
        const std::pair<int, std::uint32_t> pokes[] = {
            {OffWidth, 0u},        {OffWidth, 0x7fffffffu},      {OffHeight, 0x80000000u},
            {OffHeight, 0x10000u}, {OffDataOffset, 0xffffffffu}, {OffColorsUsed, 0x7fffffffu},
            {OffHeaderSize, 41u},  {OffCompression, 7u},
        };
        for (const auto& [at, value] : pokes) {
            QByteArray m = file;
            set32(m, at, value);
            seeds.append(m);
        }
        QByteArray bpp = file;
        set16(bpp, OffBitCount, 2);
        seeds.append(bpp);
        seeds.append(file.left(file.size() / 2));
        seeds.append(file.left(file.size() - 1));
    }
    // The forge writes no delta escapes; these RLE streams start the fuzzer with one in each depth,
    // inside the picture, to its last column and past its top.
    for (const int compression : {BiRle8, BiRle4}) {
        Layout layout;
        layout.bpp = compression == BiRle8 ? 8 : 4;
        layout.compression = compression;
        const QByteArray base = encode(patternImage(7, 5, 1 << layout.bpp, ++seed), layout);
        const QByteArray streams[] = {
            QByteArrayLiteral("\x00\x02\x03\x01\x02\x01\x00\x00\x07\x00\x00\x01"),
            QByteArrayLiteral("\x03\x00\x00\x02\x04\x00\x00\x00\x00\x02\x00\x03\x00\x01"),
            QByteArrayLiteral("\x00\x02\x00\x05\x01\x00\x00\x01"),
        };
        for (const QByteArray& stream : streams)
            seeds.append(withPixelData(base, stream));
    }

    QByteArray signature = seeds.first();
    set16(signature, OffSignature, 0x424d); // "MB"
    seeds.append(signature);
    seeds.append(QByteArray());

    for (const QByteArray& bytes : seeds)
        if (!writeSeed(dir, bytes)) {
            std::fprintf(stderr, "%s: cannot write a seed into %s\n", argv[0], argv[1]);
            return 1;
        }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
