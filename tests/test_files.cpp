// Checks the board library's file rules on real files: BMP reading and writing, titles, listings, texts.
#include "files/logic/BoardFiles.h"
#include "files/testing/BmpForge.h"
#include "files/testing/ResourceLimits.h"
#include "support/Probes.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace bmpforge;
using namespace resourcelimits;

Q_DECLARE_METATYPE(BmpReadResult)

namespace {

constexpr int kBoardW = 800;
constexpr int kBoardH = 432;

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The first pixel where two images differ after `keep` is applied to both; empty when none.
QString difference(const QImage& actual, const QImage& expected, QRgb (*keep)(QRgb) = nullptr)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < e.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            const QRgb va = keep ? keep(pa[x]) : (pa[x] | 0xff000000u);
            const QRgb ve = keep ? keep(pe[x]) : (pe[x] | 0xff000000u);
            if (va != ve)
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x).arg(y).arg(va, 8, 16, QLatin1Char('0')).arg(ve, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

QImage expectedFor(const Layout& layout, int w, int h)
{
    const int colours = layout.bpp <= 8 ? (1 << layout.bpp) : 0;
    return patternImage(w, h, colours, std::uint32_t(layout.bpp + layout.headerSize));
}

QRgb (*keeperFor(const Layout& layout))(QRgb)
{
    if (layout.bpp != 16)
        return nullptr;
    return layout.compression == BiBitfields ? fiveSixFive : fiveBits;
}

// Builds an RLE file of w x h with a full palette and the given raw stream.
QByteArray rleFile(int bpp, int w, int h, const QByteArray& stream)
{
    Layout layout;
    layout.bpp = bpp;
    layout.compression = bpp == 8 ? BiRle8 : BiRle4;
    layout.fullPalette = true;
    QImage flat(w, h, QImage::Format_RGB32);
    flat.fill(paletteColour(7));
    return withPixelData(encode(flat, layout), stream);
}

// The picture a w x h indexed file shows for rows of index letters given top row first.
QImage fromIndices(const QList<QRgb>& palette, const QStringList& rows)
{
    QImage img(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, palette.at(QString(rows[y][x]).toInt(nullptr, 16)));
    return img;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void writtenBoardReadsBackWithExactPixels();
    void writeProducesUncompressed24BitBottomUpBmp();
    void writeConvertsAnyImageFormat();
    void writeReplacesAnExistingFile();
    void failedWriteLeavesOldFileByteForByte_data();
    void failedWriteLeavesOldFileByteForByte();
    void writeFailingMidwayLeavesOldFileAndNoLeftovers();

    void everyEncodingLoadsWithExactColours_data();
    void everyEncodingLoadsWithExactColours();
    void truncatedFileIsInvalid_data();
    void truncatedFileIsInvalid();
    void foreignFileIsInvalid_data();
    void foreignFileIsInvalid();
    void fileThatCannotBeReadCannotBeOpened_data();
    void fileThatCannotBeReadCannotBeOpened();
    void absurdDimensionsAreRefusedBeforeDecoding_data();
    void absurdDimensionsAreRefusedBeforeDecoding();
    void rleStreamIsWalkedStrictly_data();
    void rleStreamIsWalkedStrictly();
    void topDownRleIsInvalid();
    void paletteIndexBeyondColourCountIsInvalid_data();
    void paletteIndexBeyondColourCountIsInvalid();
    void headerFieldRulesDecide_data();
    void headerFieldRulesDecide();

    void titleIsSafeRefusesPathsOutsideTheFolder_data();
    void titleIsSafeRefusesPathsOutsideTheFolder();
    void titlePathJoinsFolderTitleAndExtension_data();
    void titlePathJoinsFolderTitleAndExtension();
    void listTitlesFindsBmpFilesOnly();
    void listTitlesKeepsTheDirectoryOrder();
    void listTitlesOfMissingFolderIsEmpty();
    void reportTextsNameTheFullPath();
};

void TestFiles::writtenBoardReadsBackWithExactPixels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage board = patternImage(kBoardW, kBoardH, 0, 42);
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
    QVERIFY(writeBmpFile(board, path));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(read.image.format(), QImage::Format_RGB32);
    QCOMPARE(difference(read.image, board), QString());
}

void TestFiles::writeProducesUncompressed24BitBottomUpBmp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage board(kBoardW, kBoardH, QImage::Format_RGB32);
    board.fill(qRgb(1, 2, 3));
    board.setPixel(0, 0, qRgb(200, 100, 50)); // top-left
    const QString path = dir.filePath(QStringLiteral("b.bmp"));
    QVERIFY(writeBmpFile(board, path));
    const QByteArray bytes = readBytes(path);
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(qFromLittleEndian<std::uint16_t>(bytes.constData() + OffBitCount), std::uint16_t(24));
    QCOMPARE(get32(bytes, OffCompression), std::uint32_t(BiRgb));
    QCOMPARE(std::int32_t(get32(bytes, OffWidth)), kBoardW);
    QCOMPARE(std::int32_t(get32(bytes, OffHeight)), kBoardH);
    const int offset = int(get32(bytes, OffDataOffset));
    QCOMPARE(bytes.size(), offset + rowStride(kBoardW, 24) * kBoardH);
    // Bottom-up: the top-left pixel is the first pixel of the last stored row, in B, G, R order.
    const int topRow = offset + rowStride(kBoardW, 24) * (kBoardH - 1);
    QCOMPARE(quint8(bytes[topRow]), quint8(50));
    QCOMPARE(quint8(bytes[topRow + 1]), quint8(100));
    QCOMPARE(quint8(bytes[topRow + 2]), quint8(200));
    QCOMPARE(quint8(bytes[offset]), quint8(3));
}

void TestFiles::writeConvertsAnyImageFormat()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage rgb = patternImage(31, 9, 16, 5);
    const QList<QImage> sources = {rgb.convertToFormat(QImage::Format_ARGB32),
                                   rgb.convertToFormat(QImage::Format_Indexed8),
                                   rgb.convertToFormat(QImage::Format_RGB888)};
    for (const QImage& source : sources) {
        const QString path = dir.filePath(QStringLiteral("f%1.bmp").arg(int(source.format())));
        QVERIFY(writeBmpFile(source, path));
        const BmpRead read = readBmpFile(path);
        QCOMPARE(read.result, BmpReadResult::Ok);
        QCOMPARE(difference(read.image, rgb), QString());
    }
}

void TestFiles::writeReplacesAnExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("same.bmp"));
    QVERIFY(writeBmpFile(patternImage(kBoardW, kBoardH, 0, 1), path));
    const QImage second = patternImage(kBoardW, kBoardH, 0, 2);
    QVERIFY(writeBmpFile(second, path));
    QCOMPARE(difference(readBmpFile(path).image, second), QString());
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("same.bmp")});
}

void TestFiles::failedWriteLeavesOldFileByteForByte_data()
{
    QTest::addColumn<QString>("target");      // relative to the temporary folder
    QTest::addColumn<QString>("oldFile");     // an existing file that must not change, or empty
    QTest::addColumn<bool>("nullImage");

    QTest::newRow("folder does not exist") << "missing/x.bmp" << "" << false;
    QTest::newRow("target is a directory") << "dir.bmp" << "" << false;
    QTest::newRow("parent is a regular file") << "old.bmp/x.bmp" << "old.bmp" << false;
    QTest::newRow("nothing to write") << "old.bmp" << "old.bmp" << true;
    QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + ".bmp" << "old.bmp" << false;
}

void TestFiles::failedWriteLeavesOldFileByteForByte()
{
    QFETCH(QString, target);
    QFETCH(QString, oldFile);
    QFETCH(bool, nullImage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.bmp")));
    const QByteArray oldBytes = encode(patternImage(5, 3, 0), Layout{});
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("old.bmp")), oldBytes));
    const QStringList before = entriesOf(dir.path());

    const QImage image = nullImage ? QImage() : patternImage(kBoardW, kBoardH, 0);
    QVERIFY(!writeBmpFile(image, dir.filePath(target)));

    QCOMPARE(entriesOf(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("dir.bmp"))).isDir());
    if (!oldFile.isEmpty())
        QCOMPARE(readBytes(dir.filePath(oldFile)), oldBytes);
}

void TestFiles::writeFailingMidwayLeavesOldFileAndNoLeftovers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    const QByteArray oldBytes = encode(patternImage(20, 10, 0), Layout{});
    QVERIFY(writeBytes(path, oldBytes));
    bool written = true;
    {
        // The new file (about 1 MB) is cut off at 64 KB: the disk is "full" halfway through.
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.ok());
        written = writeBmpFile(patternImage(kBoardW, kBoardH, 0), path);
    }
    QVERIFY(!written);
    QCOMPARE(readBytes(path), oldBytes);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("kept.bmp")});
}

void TestFiles::everyEncodingLoadsWithExactColours_data()
{
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<bool>("fullPalette");

    const int headers[] = {12, 40, 52, 56, 64, 108, 124};
    struct Kind {
        int bpp;
        int compression;
    };
    const Kind kinds[] = {{1, BiRgb}, {4, BiRgb}, {8, BiRgb}, {4, BiRle4}, {8, BiRle8}, {16, BiRgb},
                          {16, BiBitfields}, {24, BiRgb}, {32, BiRgb}, {32, BiBitfields}};
    for (const Kind& k : kinds) {
        for (int hs : headers) {
            const bool rle = k.compression == BiRle4 || k.compression == BiRle8;
            if (hs == 12 && (k.compression != BiRgb || k.bpp == 16 || k.bpp == 32))
                continue; // the OS/2 1.x header knows neither compression nor 16/32 bits
            if (hs == 64 && k.compression == BiBitfields)
                continue; // there it means Huffman coding
            for (bool topDown : {false, true}) {
                if (topDown && (hs == 12 || rle))
                    continue;
                for (bool full : {false, true}) {
                    if (full && k.bpp > 8)
                        continue;
                    const QByteArray name = QStringLiteral("%1bpp c%2 h%3 %4 %5")
                                                .arg(k.bpp).arg(k.compression).arg(hs)
                                                .arg(topDown ? "top-down" : "bottom-up")
                                                .arg(full ? "full palette" : "used colours").toLatin1();
                    QTest::newRow(name.constData()) << k.bpp << k.compression << hs << topDown << full;
                }
            }
        }
    }
}

void TestFiles::everyEncodingLoadsWithExactColours()
{
    QFETCH(int, bpp);
    QFETCH(int, compression);
    QFETCH(int, headerSize);
    QFETCH(bool, topDown);
    QFETCH(bool, fullPalette);
    Layout layout;
    layout.bpp = bpp;
    layout.compression = compression;
    layout.headerSize = headerSize;
    layout.topDown = topDown;
    layout.fullPalette = fullPalette;
    const QImage expected = expectedFor(layout, kBoardW, kBoardH);
    const QByteArray bytes = encode(expected, layout);
    QVERIFY(!bytes.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("enc.bmp"));
    QVERIFY(writeBytes(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(read.image.format(), QImage::Format_RGB32);
    QCOMPARE(difference(read.image, expected, keeperFor(layout)), QString());
}

void TestFiles::truncatedFileIsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");

    struct Kind {
        const char* name;
        int bpp;
        int compression;
    };
    const Kind kinds[] = {{"24bpp", 24, BiRgb}, {"32bpp", 32, BiRgb}, {"16bpp", 16, BiRgb}, {"8bpp", 8, BiRgb},
                          {"4bpp", 4, BiRgb}, {"1bpp", 1, BiRgb}, {"rle8", 8, BiRle8}, {"rle4", 4, BiRle4}};
    for (const Kind& k : kinds) {
        Layout layout;
        layout.bpp = k.bpp;
        layout.compression = k.compression;
        const QByteArray whole = encode(expectedFor(layout, kBoardW, kBoardH), layout);
        const int offset = int(get32(whole, OffDataOffset));
        const int size = int(whole.size());
        const QList<QPair<const char*, int>> cuts = {
            {"empty", 0}, {"signature only", 2}, {"file header only", 14}, {"inside info header", 30},
            {"info header only", 54}, {"inside palette", offset > 56 ? (54 + offset) / 2 : -1},
            {"headers without pixels", offset}, {"first pixel byte", offset + 1},
            {"inside first stored row", offset + 37}, {"a quarter of the pixels", offset + (size - offset) / 4},
            {"half of the pixels", offset + (size - offset) / 2}, {"last row missing", size - rowStride(kBoardW, k.bpp)},
            {"last byte missing", size - 1}};
        for (const auto& cut : cuts) {
            if (cut.second >= size || cut.second < 0)
                continue;
            const QByteArray name = QByteArray(k.name) + ": " + cut.first + " (" + QByteArray::number(cut.second) + " bytes)";
            QTest::newRow(name.constData()) << whole.left(cut.second);
        }
    }
}

void TestFiles::truncatedFileIsInvalid()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.bmp"));
    QVERIFY(writeBytes(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Invalid);
    QVERIFY(read.image.isNull());
}

void TestFiles::foreignFileIsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = patternImage(kBoardW, kBoardH, 0);
    auto saved = [&](const char* format) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return out;
    };
    const QByteArray png = saved("PNG");
    QVERIFY(png.startsWith("\x89PNG"));
    QTest::newRow("PNG renamed .bmp") << png;
    const QByteArray ppm = saved("PPM");
    QVERIFY(ppm.startsWith("P6"));
    QTest::newRow("PPM renamed .bmp") << ppm;
    QTest::newRow("text file") << QByteArray("これは黒板ではありません。\nJust a note.\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("BM and nothing else") << QByteArray("BM");
    QTest::newRow("BM then text") << QByteArray("BM this is only a text that starts like a bitmap file header");
    QByteArray windowsIcon = encode(picture, Layout{});
    windowsIcon[0] = 'I';
    windowsIcon[1] = 'C';
    QTest::newRow("OS/2 icon signature") << windowsIcon;
}

void TestFiles::foreignFileIsInvalid()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("foreign.bmp"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(readBmpFile(path).result, BmpReadResult::Invalid);
}

void TestFiles::fileThatCannotBeReadCannotBeOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("a directory named .bmp") << "directory";
    QTest::newRow("a FIFO named .bmp") << "fifo";
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("a good file but no file handle left") << "no handles";
}

void TestFiles::fileThatCannotBeReadCannotBeOpened()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("x.bmp"));
    if (kind == QLatin1String("missing folder"))
        path = dir.filePath(QStringLiteral("nowhere/x.bmp"));
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.bmp")));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // reading it would block forever
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.bmp")), path));
    else if (kind == QLatin1String("no handles"))
        QVERIFY(writeBmpFile(patternImage(8, 8, 0), path));
    BmpRead read;
    {
        std::unique_ptr<NoFreeFileHandles> exhausted;
        if (kind == QLatin1String("no handles")) {
            exhausted = std::make_unique<NoFreeFileHandles>();
            QVERIFY(exhausted->ok());
        }
        read = readBmpFile(path);
    }
    QCOMPARE(read.result, BmpReadResult::CannotOpen);
    QVERIFY(read.image.isNull());
    if (kind == QLatin1String("no handles"))
        QCOMPARE(readBmpFile(path).result, BmpReadResult::Ok); // the same file, once a handle is free
}

void TestFiles::absurdDimensionsAreRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    Layout plain;
    QByteArray huge = encode(patternImage(4, 4, 0), plain);
    set32(huge, OffWidth, 100000);
    set32(huge, OffHeight, 100000);
    QTest::newRow("24bpp 100000x100000, tiny file") << huge;

    // Just above the limit, with a file that really holds the rows: decoding would need ~270 MB.
    Layout one;
    one.bpp = 1;
    QImage strip(8200, 1, QImage::Format_RGB32);
    strip.fill(paletteColour(0));
    QByteArray tall = encode(strip, one);
    set32(tall, OffHeight, 8200);
    tall.append(QByteArray(rowStride(8200, 1) * 8199, '\0'));
    set32(tall, OffFileSize, std::uint32_t(tall.size()));
    QTest::newRow("1bpp 8200x8200 with all its rows") << tall;

    // RLE says a lot in few bytes: a whole 8200x8200 picture in one end-of-bitmap marker.
    QByteArray rle = rleFile(8, 8200, 1, hex("00 01"));
    set32(rle, OffHeight, 8200);
    QTest::newRow("rle8 8200x8200 in two bytes") << rle;

    QByteArray top = encode(patternImage(4, 4, 0), plain);
    set32(top, OffWidth, 0x7fffffff);
    set32(top, OffHeight, std::uint32_t(-0x7fffffff));
    QTest::newRow("top-down INT32_MAX square") << top;
}

void TestFiles::absurdDimensionsAreRefusedBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.bmp"));
    QVERIFY(writeBytes(path, bytes));
    bytes.clear();
    const qint64 before = probes::peakRssKb();
    const BmpRead read = readBmpFile(path);
    const qint64 after = probes::peakRssKb();
    QCOMPARE(read.result, BmpReadResult::Invalid);
    QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(after - before)));
}

void TestFiles::rleStreamIsWalkedStrictly_data()
{
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("rows"); // expected indices, top row first; empty: Invalid

    const QStringList none;
    // RLE8, 8 x 4; rows are listed top first, the stream starts at the bottom row.
    QTest::newRow("rle8 runs fill every row")
        << 8 << 8 << 4 << hex("0801 0000 0802 0000 0803 0000 0404 0405 0001")
        << QStringList{"44445555", "33333333", "22222222", "11111111"};
    QTest::newRow("rle8 delta leaves skipped pixels at colour 0")
        << 8 << 8 << 4 << hex("0201 0002 0301 0202 0001")
        << QStringList{"00000000", "00000000", "00000220", "11000000"};
    QTest::newRow("rle8 early end of bitmap")
        << 8 << 8 << 4 << hex("0801 0001") << QStringList{"00000000", "00000000", "00000000", "11111111"};
    QTest::newRow("rle8 absolute run with padding")
        << 8 << 8 << 4 << hex("0003 010203 00 0509 0001") << QStringList{"00000000", "00000000", "00000000", "12399999"};
    QTest::newRow("rle8 end of line after the last row")
        << 8 << 8 << 2 << hex("0801 0000 0802 0000 0001") << QStringList{"22222222", "11111111"};
    QTest::newRow("rle8 short line ended early")
        << 8 << 8 << 2 << hex("0301 0000 0802 0001") << QStringList{"22222222", "11100000"};
    QTest::newRow("rle8 delta to the right edge") << 8 << 8 << 2 << hex("0002 0800 0000 0201 0001")
                                                  << QStringList{"11000000", "00000000"};
    QTest::newRow("rle8 run past the row end") << 8 << 8 << 4 << hex("0901 0001") << none;
    QTest::newRow("rle8 run continuing past the row end") << 8 << 8 << 4 << hex("0501 0402 0001") << none;
    QTest::newRow("rle8 absolute run past the row end")
        << 8 << 8 << 4 << hex("0009 010203040506070809 00 0001") << none;
    QTest::newRow("rle8 no end-of-bitmap marker") << 8 << 8 << 4 << hex("0801 0000 0802 0000") << none;
    QTest::newRow("rle8 marker cut in half") << 8 << 8 << 4 << hex("0801 00") << none;
    QTest::newRow("rle8 absolute run cut short") << 8 << 8 << 4 << hex("0005 0102") << none;
    QTest::newRow("rle8 delta cut short") << 8 << 8 << 4 << hex("0002 03") << none;
    QTest::newRow("rle8 delta below the picture") << 8 << 8 << 4 << hex("0002 0005 0001") << none;
    QTest::newRow("rle8 delta past the right edge") << 8 << 8 << 4 << hex("0002 0900 0001") << none;
    QTest::newRow("rle8 more lines than rows") << 8 << 8 << 2 << hex("0000 0000 0000 0001") << none;
    QTest::newRow("rle8 pixels after the last row") << 8 << 8 << 1 << hex("0801 0000 0101 0001") << none;
    QTest::newRow("rle8 empty stream") << 8 << 8 << 4 << QByteArray() << none;

    // RLE4, 7 x 2: runs alternate the two nibbles of their byte.
    QTest::newRow("rle4 runs alternate nibbles")
        << 4 << 7 << 2 << hex("0712 0000 0734 0001") << QStringList{"3434343", "1212121"};
    QTest::newRow("rle4 absolute run of three without padding")
        << 4 << 7 << 1 << hex("0003 1230 0456 0001") << QStringList{"1235656"};
    QTest::newRow("rle4 absolute run of five with padding")
        << 4 << 7 << 1 << hex("0005 123450 00 0267 0001") << QStringList{"1234567"};
    QTest::newRow("rle4 odd run ends on a high nibble")
        << 4 << 7 << 1 << hex("0312 0445 0001") << QStringList{"1214545"};
    QTest::newRow("rle4 run past the row end") << 4 << 7 << 2 << hex("0812 0001") << none;
    QTest::newRow("rle4 absolute run cut short") << 4 << 7 << 2 << hex("0005 1234") << none;
    QTest::newRow("rle4 no end-of-bitmap marker") << 4 << 7 << 2 << hex("0712 0000 0734 0000") << none;
}

void TestFiles::rleStreamIsWalkedStrictly()
{
    QFETCH(int, bpp);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, rows);
    const QByteArray bytes = rleFile(bpp, width, height, stream);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rle.bmp"));
    QVERIFY(writeBytes(path, bytes));
    const BmpRead read = readBmpFile(path);
    if (rows.isEmpty()) {
        QCOMPARE(read.result, BmpReadResult::Invalid);
        return;
    }
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(difference(read.image, fromIndices(paletteOf(bytes), rows)), QString());
}

void TestFiles::topDownRleIsInvalid()
{
    // Top-down pictures cannot be compressed; a file that says otherwise is malformed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int bpp : {4, 8}) {
        Layout layout;
        layout.bpp = bpp;
        layout.compression = bpp == 8 ? BiRle8 : BiRle4;
        QByteArray bytes = encode(expectedFor(layout, 40, 6), layout);
        set32(bytes, OffHeight, std::uint32_t(-6));
        const QString path = dir.filePath(QStringLiteral("td%1.bmp").arg(bpp));
        QVERIFY(writeBytes(path, bytes));
        QCOMPARE(readBmpFile(path).result, BmpReadResult::Invalid);
    }
}

void TestFiles::paletteIndexBeyondColourCountIsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    for (int bpp : {1, 4, 8}) {
        Layout layout;
        layout.bpp = bpp;
        QImage img(16, 3, QImage::Format_RGB32);
        img.fill(paletteColour(1));
        img.setPixel(5, 1, paletteColour(2));
        const QByteArray good = encode(img, layout); // two palette entries, index 1 used once
        QByteArray bad = good;
        set32(bad, OffColorsUsed, 1); // index 1 now names no colour
        QTest::newRow(qPrintable(QStringLiteral("%1bpp indices within the palette").arg(bpp))) << good << true;
        QTest::newRow(qPrintable(QStringLiteral("%1bpp index past the palette").arg(bpp))) << bad << false;
    }
    QByteArray rle = rleFile(8, 8, 1, hex("0809 0001"));
    set32(rle, OffColorsUsed, 4);
    QTest::newRow("rle8 index past the palette") << rle << false;
}

void TestFiles::paletteIndexBeyondColourCountIsInvalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pal.bmp"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(readBmpFile(path).result, valid ? BmpReadResult::Ok : BmpReadResult::Invalid);
}

void TestFiles::headerFieldRulesDecide_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    auto base = [](int bpp, int compression = BiRgb, int headerSize = 40) {
        Layout layout;
        layout.bpp = bpp;
        layout.compression = compression;
        layout.headerSize = headerSize;
        return encode(expectedFor(layout, 9, 5), layout);
    };
    auto with32 = [](QByteArray b, int at, std::uint32_t v) {
        set32(b, at, v);
        return b;
    };
    auto with16 = [](QByteArray b, int at, std::uint16_t v) {
        set16(b, at, v);
        return b;
    };
    const QByteArray b24 = base(24);
    QTest::newRow("plain 24bpp") << b24 << true;
    QTest::newRow("file size field ignored") << with32(b24, OffFileSize, 0xffffffffu) << true;
    QTest::newRow("reserved field ignored") << with32(b24, OffReserved, 0x12345678u) << true;
    QTest::newRow("image size 0 allowed uncompressed") << with32(b24, OffImageSize, 0) << true;
    QTest::newRow("width 0") << with32(b24, OffWidth, 0) << false;
    QTest::newRow("width -9") << with32(b24, OffWidth, std::uint32_t(-9)) << false;
    QTest::newRow("height 0") << with32(b24, OffHeight, 0) << false;
    QTest::newRow("height INT32_MIN") << with32(b24, OffHeight, 0x80000000u) << false;
    QTest::newRow("planes 0") << with16(b24, OffPlanes, 0) << false;
    QTest::newRow("planes 2") << with16(b24, OffPlanes, 2) << false;
    QTest::newRow("bpp 0") << with16(b24, OffBitCount, 0) << false;
    QTest::newRow("bpp 2") << with16(b24, OffBitCount, 2) << false;
    QTest::newRow("bpp 64") << with16(b24, OffBitCount, 64) << false;
    QTest::newRow("compression jpeg") << with32(b24, OffCompression, 4) << false;
    QTest::newRow("compression png") << with32(b24, OffCompression, 5) << false;
    QTest::newRow("compression rle8 with 24bpp") << with32(b24, OffCompression, BiRle8) << false;
    QTest::newRow("compression bitfields with 24bpp") << with32(b24, OffCompression, BiBitfields) << false;
    QTest::newRow("header size 0") << with32(b24, OffHeaderSize, 0) << false;
    QTest::newRow("header size 41") << with32(b24, OffHeaderSize, 41) << false;
    QTest::newRow("pixel offset inside the header") << with32(b24, OffDataOffset, 30) << false;
    QTest::newRow("pixel offset at the file end") << with32(b24, OffDataOffset, std::uint32_t(b24.size())) << false;
    QTest::newRow("pixel offset 0xFFFFFFFF") << with32(b24, OffDataOffset, 0xffffffffu) << false;
    QTest::newRow("no BM signature") << with16(b24, 0, 0x4142) << false;

    const QByteArray b8 = base(8);
    QTest::newRow("plain 8bpp") << b8 << true;
    QTest::newRow("8bpp 257 colours") << with32(b8, OffColorsUsed, 257) << false;
    QTest::newRow("8bpp colour count huge") << with32(b8, OffColorsUsed, 0xffffffffu) << false;
    QTest::newRow("8bpp pixel offset inside the palette") << with32(b8, OffDataOffset, 60) << false;
    QTest::newRow("8bpp compression rle4") << with32(b8, OffCompression, BiRle4) << false;
    QTest::newRow("24bpp colour count huge") << with32(b24, OffColorsUsed, 0x10000000u) << false;

    const QByteArray rle = base(8, BiRle8);
    QTest::newRow("plain rle8") << rle << true;
    QTest::newRow("rle8 image size past the file end") << with32(rle, OffImageSize, std::uint32_t(rle.size())) << false;
    QTest::newRow("rle8 image size 0 means up to the file end") << with32(rle, OffImageSize, 0) << true;

    const QByteArray bf = base(32, BiBitfields);
    const int masks = 14 + 40;
    QTest::newRow("bitfields 32bpp") << bf << true;
    QTest::newRow("bitfields swapped red and blue masks")
        << with32(with32(bf, masks, 0xffu), masks + 8, 0xff0000u) << true;
    QTest::newRow("bitfields zero mask") << with32(bf, masks, 0) << false;
    QTest::newRow("bitfields overlapping masks") << with32(bf, masks, 0xffffu) << false;
    QTest::newRow("bitfields mask with a gap") << with32(bf, masks, 0xf0f00000u) << false;
    QTest::newRow("bitfields mask wider than 8 bits") << with32(bf, masks, 0xffc00000u) << false;
    QTest::newRow("bitfields all-ones mask") << with32(bf, masks, 0xffffffffu) << false;
    QTest::newRow("bitfields 16bpp mask past 16 bits") << with32(base(16, BiBitfields), masks, 0x1f0000u) << false;
    QTest::newRow("OS/2 header with compression 3 (Huffman)") << with32(base(24, BiRgb, 64), OffCompression, 3) << false;
    QTest::newRow("OS/2 header with compression 4 (RLE24)") << with32(base(24, BiRgb, 64), OffCompression, 4) << false;

    const QByteArray core = base(8, BiRgb, 12);
    QTest::newRow("core header 8bpp") << core << true;
    QTest::newRow("core header 16bpp") << with16(core, 24, 16) << false;
    QTest::newRow("core header width 0") << with16(core, 18, 0) << false;
    QTest::newRow("core header planes 3") << with16(core, 22, 3) << false;
}

void TestFiles::headerFieldRulesDecide()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("h.bmp"));
    QVERIFY(writeBytes(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, valid ? BmpReadResult::Ok : BmpReadResult::Invalid);
    if (valid)
        QCOMPARE(read.image.size(), QSize(9, 5));
}

void TestFiles::titleIsSafeRefusesPathsOutsideTheFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "黒板1" << true;
    QTest::newRow("empty names .bmp") << "" << true;
    QTest::newRow("with a dot") << "a.b" << true;
    QTest::newRow("leading dot") << ".hidden" << true;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("spaces kept") << "  " << true;
    QTest::newRow("percent sign") << "%1" << true;
    QTest::newRow("300 characters") << QString(300, QLatin1Char('x')) << true;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("leading slash") << "/etc/passwd" << false;
    QTest::newRow("parent path") << "../x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("NUL") << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b") << false;
}

void TestFiles::titleIsSafeRefusesPathsOutsideTheFolder()
{
    QFETCH(QString, title);
    QFETCH(bool, safe);
    QCOMPARE(titleIsSafe(title), safe);
}

void TestFiles::titlePathJoinsFolderTitleAndExtension_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::newRow("library folder") << "/opt/krelvo/users/" << "授業" << "/opt/krelvo/users/授業.bmp";
    QTest::newRow("empty title") << "/opt/krelvo/users/" << "" << "/opt/krelvo/users/.bmp";
    QTest::newRow("title with a dot") << "/u/" << "a.b" << "/u/a.b.bmp";
    QTest::newRow("folder without its slash") << "/u" << "t" << "/u/t.bmp";
    QTest::newRow("title kept untrimmed") << "/u/" << " t " << "/u/ t .bmp";
}

void TestFiles::titlePathJoinsFolderTitleAndExtension()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QCOMPARE(titlePath(folder, title), path);
}

void TestFiles::listTitlesFindsBmpFilesOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray bmp = encode(patternImage(2, 2, 0), Layout{});
    for (const char* name : {"a.bmp", ".hidden.bmp", "a.b.bmp", ".bmp", "授業.bmp", "note.txt", "c.bmp.txt",
                             "bmp", "upper.BMP"})
        QVERIFY(writeBytes(dir.filePath(QString::fromUtf8(name)), bmp));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bmp")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".hiddenfolder.bmp")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("folder.bmp")), dir.filePath(QStringLiteral("linktodir.bmp"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.bmp")), dir.filePath(QStringLiteral("linktofile.bmp"))));

    QStringList titles = listTitles(dir.path());
    titles.sort();
    QStringList expected = {QStringLiteral("a"), QStringLiteral(".hidden"), QStringLiteral("a.b"), QString(),
                            QStringLiteral("授業"), QStringLiteral("linktofile")};
    expected.sort();
    QCOMPARE(titles, expected);
}

void TestFiles::listTitlesKeepsTheDirectoryOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("t%1.bmp").arg((i * 17) % 40)), QByteArray("x")));
    QStringList delivered;
    QDirIterator it(dir.path(), {QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        delivered.append(it.nextFileInfo().fileName().chopped(4));
    QCOMPARE(listTitles(dir.path()), delivered);
}

void TestFiles::listTitlesOfMissingFolderIsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(listTitles(dir.filePath(QStringLiteral("nothing-here"))), QStringList());
    QCOMPARE(listTitles(dir.path()), QStringList());
}

void TestFiles::reportTextsNameTheFullPath()
{
    const QString path = QStringLiteral("/opt/krelvo/users/%1 授業.bmp");
    QCOMPARE(cannotOpenText(path), QStringLiteral("ファイル /opt/krelvo/users/%1 授業.bmp は開けません"));
    QCOMPARE(cannotCreateText(path), QStringLiteral("ファイル /opt/krelvo/users/%1 授業.bmp を作成できません"));
    QCOMPARE(invalidImageText(), QStringLiteral("ビットマップイメージが不正です"));
}

QTEST_MAIN(TestFiles)
#include "test_files.moc"
