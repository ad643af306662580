// Checks the board library's file rules on real files: BMP reading and writing, titles, listings, texts.
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "platform/BoardLayout.h"
#include "platform/SafeFiles.h"
#include "support/BmpForge.h"
#include "support/BoardStub.h"
#include "support/Boxes.h"
#include "support/Bytes.h"
#include "support/Probes.h"
#include "support/ResourceLimits.h"
#include "support/Seccomp.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace bmpforge;
using namespace resourcelimits;

// Exercises BMP reading and writing, the board library and the atomic save on real files in
// temporary folders, comparing pixels, bytes, folder entries and permissions. Small helpers forge
// the inputs: raw RLE streams, names that are not UTF-8, sockets and links. A slot ending in _data
// fills the table that its namesake fetches by column name. Tests that must kill a save or bind a
// thread to a kernel filter for good start this same executable again with a KRELVO_ variable set;
// main then runs one of the child functions instead of the tests. Child and parent talk through
// lines on stdout, so the words printed on one side and searched for on the other must change
// together.
Q_DECLARE_METATYPE(BmpReadResult)

namespace {

// The size a board file must have: the shipped board's, without the tray.
constexpr int kBoardW = board::shippedWidth;
// The tray band is part of the shipped layout but not of a saved board, so it is taken off here.
// The row names further down give the result: 800 x 432 pixels, which as 24-bit rows of 2,400
// bytes makes files of about 1 MB.
constexpr int kBoardH = board::shippedHeight - board::trayBandHeight;

// Writes a file whose name may be any bytes, UTF-8 or not.
bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    // The plain system call takes the name as bytes, so a name such as "caf\xe9.bmp" reaches the
    // disk unchanged. Going through QString would replace the lone 0xe9 byte and create a
    // different file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure and is not continued; the files written here are tiny. The
    // descriptor is closed on the next line before the result is looked at, so it does not leak
    // when the write fails.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// Builds an RLE file of w x h with a full palette and the given raw stream.
QByteArray rleFile(int bpp, int w, int h, const QByteArray& stream)
{
    // The encoder first makes a valid file of one flat colour, which supplies headers and a
    // palette, and then its pixel data is swapped for the given stream. With the full palette in
    // place an index in the stream cannot fail for want of a colour, so the test that uses the
    // file judges the stream alone. An 8-bit file with a two-byte stream comes to 14 + 40 + 256 *
    // 4 + 2 = 1,080 bytes.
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
    // The first row sets the width, so the list must not be empty and the other rows must be at
    // least as long. Each letter is one hexadecimal digit, which limits the expected pictures to
    // indices 0 to 15: "12399999" becomes palette entries 1, 2, 3 and five times 9.
    QImage img(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, palette.at(QString(rows[y][x]).toInt(nullptr, 16)));
    return img;
}

QByteArray hex(const char* text)
{
    // Spaces only group the bytes for the reader and are dropped: "0003 010203 00" gives the six
    // bytes 00 03 01 02 03 00.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Binds a Unix socket at `path`; the socket file stays when the socket is closed.
bool makeSocket(const QByteArray& path)
{
    // Zeroing the whole address puts a NUL behind the path copied in below. That is why a path
    // that exactly fills sun_path is refused too: it would leave no room for the NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // It is bind that creates the entry in the folder. Closing the descriptor does not remove it,
    // so the caller gets a socket file that nobody listens on.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// What a path is, without following it: kind, size and, for a link, where it points.
QString describe(const QByteArray& path)
{
    // lstat looks at the entry itself, where stat would follow a link and report its target.
    // Callers take this text before and after an operation and compare the two, so a link replaced
    // by a file, or a pipe replaced by a board, shows up as a changed text.
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink writes no NUL at the end, so the count it returns has to bound the text. A
        // failure returns -1 and gives an empty target.
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        return QStringLiteral("link to ") + QString::fromUtf8(target, n > 0 ? n : 0);
    }
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    // Only the size is told, not the contents. A rewrite of equal length would give the same text,
    // which is why a test that cares about the bytes compares them as well.
    return QStringLiteral("file of %1 bytes").arg(qint64(st.st_size));
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and System are needed to see everything a save could leave behind: dot files, pipes,
    // sockets and links that lead nowhere. Without Hidden, a leftover ".krelvo-XXXXXX.tmp" would
    // go unnoticed. Sorting makes the list comparable, as the directory's own order is arbitrary.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and runs a slot once per row when a
// slot of the same name plus _data exists. The class has no fields, and each test that needs files
// makes its own temporary folder, so a slot can be run alone or moved without affecting the
// others.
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
    void boardOfAnotherSizeIsRefusedBeforeDecoding_data();
    void boardOfAnotherSizeIsRefusedBeforeDecoding();
    void boardThatShrinksWhileReadIsInvalid_data();
    void boardThatShrinksWhileReadIsInvalid();
    void boardThatShrinksWhileReadIsReportedByTheDialog();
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
    void libraryListsOnlyRegularBmpFiles();
    void libraryKeepsTheDirectoryOrder();
    void libraryOfMissingFolderIsEmpty();
    void libraryNeverReadsOrWritesThroughWhatIsNoBoard_data();
    void libraryNeverReadsOrWritesThroughWhatIsNoBoard();
    void createNewNeverReplacesANameTakenMeanwhile();
    void replaceKeepsPermissionsAndRefusesAReadOnlyFile();
    void exportFollowsTheUsersLinkToARegularFile_data();
    void exportFollowsTheUsersLinkToARegularFile();
    void longestNamesSaveAgainAndAgain_data();
    void longestNamesSaveAgainAndAgain();
    void temporaryFilesAreHiddenShortAndNeverBoards();
    void saveKilledAtAnyMomentLeavesOneWholeBoard();
    void saveKilledInItsFsyncLeavesNoFileOfItsOwn_data();
    void saveKilledInItsFsyncLeavesNoFileOfItsOwn();
    void saveWithoutUnnamedFilesStillWorks_data();
    void saveWithoutUnnamedFilesStillWorks();
    void reportTextsNameTheFullPath();
};

void TestFiles::writtenBoardReadsBackWithExactPixels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The picture comes from a numeric seed, so the same call gives the same pixels again. Other
    // tests rely on this to rebuild an expected picture in another place, even in another process,
    // without passing it along.
    const QImage board = patternImage(kBoardW, kBoardH, 0, 42);
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
    QVERIFY(writeBmpFile(board, path));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(read.image.format(), QImage::Format_RGB32);
    // firstDifference returns a description of the first pixel that differs and an empty string
    // when there is none. Comparing with an empty QString therefore prints where the pictures part
    // when the test fails.
    QCOMPARE(probes::firstDifference(read.image, board), QString());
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
    const QByteArray bytes = byteio::readFile(path);
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(byteio::get16(bytes, OffBitCount), std::uint16_t(24));
    QCOMPARE(get32(bytes, OffCompression), std::uint32_t(BiRgb));
    QCOMPARE(std::int32_t(get32(bytes, OffWidth)), kBoardW);
    // The sign of the height carries the row order: positive means the bottom row is stored first.
    // The comparison with the positive board height is thus the check for a bottom-up file as well
    // as for its size.
    QCOMPARE(std::int32_t(get32(bytes, OffHeight)), kBoardH);
    // The start of the pixels is taken from the file, so the size check below holds for whatever
    // header length the writer uses. A row of 800 pixels takes 2,400 bytes, already a multiple of
    // four, so no padding enters the sum here.
    const int offset = int(get32(bytes, OffDataOffset));
    QCOMPARE(bytes.size(), offset + rowStride(kBoardW, 24) * kBoardH);
    // Bottom-up: the top-left pixel is the first pixel of the last stored row, in B, G, R order.
    const int topRow = offset + rowStride(kBoardW, 24) * (kBoardH - 1);
    // The corner was painted red 200, green 100, blue 50 and is stored blue first, hence 50, 100,
    // 200. The first pixel byte of the file belongs to the bottom-left pixel instead, whose blue
    // is 3 from the fill colour.
    QCOMPARE(quint8(bytes[topRow]), quint8(50));
    QCOMPARE(quint8(bytes[topRow + 1]), quint8(100));
    QCOMPARE(quint8(bytes[topRow + 2]), quint8(200));
    QCOMPARE(quint8(bytes[offset]), quint8(3));
}

void TestFiles::writeConvertsAnyImageFormat()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A width of 31 gives 93 bytes of colour per row, which the format pads to 96, so this also
    // covers the padding that the 800-pixel board never needs. The trip through Indexed8 can be
    // exact only for a picture with no more than 256 colours.
    const QImage rgb = patternImage(31, 9, 16, 5);
    const QList<QImage> sources
        = {rgb.convertToFormat(QImage::Format_ARGB32), rgb.convertToFormat(QImage::Format_Indexed8),
           rgb.convertToFormat(QImage::Format_RGB888)};
    for (const QImage& source : sources) {
        const QString path = dir.filePath(QStringLiteral("f%1.bmp").arg(int(source.format())));
        QVERIFY(writeBmpFile(source, path));
        const BmpRead read = readBmpFile(path);
        QCOMPARE(read.result, BmpReadResult::Ok);
        // Each file is compared with the RGB picture the sources were made from, not with its own
        // source. A loss in the conversion to the source format would therefore show up here as
        // well.
        QCOMPARE(probes::firstDifference(read.image, rgb), QString());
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
    QCOMPARE(probes::firstDifference(readBmpFile(path).image, second), QString());
    // One entry in the folder proves that the second save took the place of the first and that no
    // temporary file stayed beside it.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("same.bmp")});
}

void TestFiles::failedWriteLeavesOldFileByteForByte_data()
{
    // The rows cover failures at different points: a folder that cannot be opened, a target that
    // cannot be replaced, an image with no pixels, and a name of 304 bytes where Linux file
    // systems commonly allow 255. An empty oldFile means the row has no old contents to compare.
    QTest::addColumn<QString>("target");  // relative to the temporary folder
    QTest::addColumn<QString>("oldFile"); // an existing file that must not change, or empty
    QTest::addColumn<bool>("nullImage");

    QTest::newRow("folder does not exist") << "missing/x.bmp"
                                           << "" << false;
    QTest::newRow("target is a directory") << "dir.bmp"
                                           << "" << false;
    QTest::newRow("parent is a regular file") << "old.bmp/x.bmp"
                                              << "old.bmp" << false;
    QTest::newRow("nothing to write") << "old.bmp"
                                      << "old.bmp" << true;
    QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + ".bmp"
                                   << "old.bmp" << false;
}

void TestFiles::failedWriteLeavesOldFileByteForByte()
{
    QFETCH(QString, target);
    QFETCH(QString, oldFile);
    QFETCH(bool, nullImage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both dir.bmp and old.bmp are made for every row, whether the row uses them or not. The
    // listing taken before the write is then the same two names each time, and any extra name
    // afterwards is a leftover of the failed write.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.bmp")));
    const QByteArray oldBytes = encode(patternImage(5, 3, 0), Layout{});
    QVERIFY(byteio::writeFile(dir.filePath(QStringLiteral("old.bmp")), oldBytes));
    const QStringList before = entriesOf(dir.path());

    const QImage image = nullImage ? QImage() : patternImage(kBoardW, kBoardH, 0);
    QVERIFY(!writeBmpFile(image, dir.filePath(target)));

    QCOMPARE(entriesOf(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("dir.bmp"))).isDir());
    // For "old.bmp/x.bmp" the old file stands where a folder would have to be. Its bytes must
    // survive just as they do when it is the target itself.
    if (!oldFile.isEmpty())
        QCOMPARE(byteio::readFile(dir.filePath(oldFile)), oldBytes);
}

void TestFiles::writeFailingMidwayLeavesOldFileAndNoLeftovers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    const QByteArray oldBytes = encode(patternImage(20, 10, 0), Layout{});
    QVERIFY(byteio::writeFile(path, oldBytes));
    bool written = true;
    {
        // The new file (about 1 MB) is cut off at 64 KB: the disk is "full" halfway through.
        FileSizeLimit limit(64 * 1024);
        // If the limit could not be set, the write below would simply succeed and the failure
        // would look like a fault of the writer. The limit object lives only inside this block, so
        // the checks after it, and their own file access, run once it is gone.
        QVERIFY(limit.ok());
        written = writeBmpFile(patternImage(kBoardW, kBoardH, 0), path);
    }
    QVERIFY(!written);
    QCOMPARE(byteio::readFile(path), oldBytes);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("kept.bmp")});
}

void TestFiles::everyEncodingLoadsWithExactColours_data()
{
    // The row carries only a position, and the test calls validLayouts() again to fetch the
    // layout. That works only while the function returns the same list in the same order on every
    // call.
    QTest::addColumn<int>("index"); // into validLayouts()
    const QList<Layout> layouts = validLayouts();
    for (int i = 0; i < layouts.size(); ++i)
        QTest::newRow(qPrintable(layoutName(layouts[i]))) << i;
}

void TestFiles::everyEncodingLoadsWithExactColours()
{
    QFETCH(int, index);
    const Layout layout = validLayouts().at(index);
    // The encoder gets the very picture the reader is expected to return, so colours a layout
    // cannot hold must already be settled in expectedFor. The comparison at the end is given
    // keeperFor(layout) too, so it follows the same layout.
    const QImage expected = expectedFor(layout, kBoardW, kBoardH);
    const QByteArray bytes = encode(expected, layout);
    // An encoder that gave up would otherwise produce an empty file, and the test would then blame
    // the reader for refusing it.
    QVERIFY(!bytes.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("enc.bmp"));
    QVERIFY(byteio::writeFile(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(read.image.format(), QImage::Format_RGB32);
    QCOMPARE(probes::firstDifference(read.image, expected, keeperFor(layout)), QString());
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
                          {"4bpp", 4, BiRgb},   {"1bpp", 1, BiRgb},   {"rle8", 8, BiRle8},  {"rle4", 4, BiRle4}};
    for (const Kind& k : kinds) {
        Layout layout;
        layout.bpp = k.bpp;
        layout.compression = k.compression;
        // Every cut is made from a file the encoder considers complete, so the missing tail is its
        // only defect. The cut points are computed from the real pixel offset and size because
        // both vary with depth and compression.
        const QByteArray whole = encode(expectedFor(layout, kBoardW, kBoardH), layout);
        const int offset = int(get32(whole, OffDataOffset));
        const int size = int(whole.size());
        // The file header takes 14 bytes and the info header 40, which gives the cuts at 14 and
        // 54. The palette cut lies halfway between 54 and the pixel offset: with pixels at 1,078
        // it falls at 566. A picture without a palette has its pixels at 54 and gets -1, which the
        // loop skips.
        const QList<QPair<const char*, int>> cuts = {{"empty", 0},
                                                     {"signature only", 2},
                                                     {"file header only", 14},
                                                     {"inside info header", 30},
                                                     {"info header only", 54},
                                                     {"inside palette", offset > 56 ? (54 + offset) / 2 : -1},
                                                     {"headers without pixels", offset},
                                                     {"first pixel byte", offset + 1},
                                                     {"inside first stored row", offset + 37},
                                                     {"a quarter of the pixels", offset + (size - offset) / 4},
                                                     {"half of the pixels", offset + (size - offset) / 2},
                                                     {"last row missing", size - rowStride(kBoardW, k.bpp)},
                                                     {"last byte missing", size - 1}};
        for (const auto& cut : cuts) {
            // A cut at or beyond the file's end would leave it whole, and a compressed file can be
            // shorter than the uncompressed row subtracted from it, which gives a negative length.
            // Neither describes a truncated file, so neither becomes a row.
            if (cut.second >= size || cut.second < 0)
                continue;
            const QByteArray name
                = QByteArray(k.name) + ": " + cut.first + " (" + QByteArray::number(cut.second) + " bytes)";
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
    QVERIFY(byteio::writeFile(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, BmpReadResult::Invalid);
    // A partial picture must not come back together with the error; a caller that looked only at
    // the image would take it for a board.
    QVERIFY(read.image.isNull());
}

void TestFiles::foreignFileIsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = patternImage(kBoardW, kBoardH, 0);
    // The picture is written through Qt's own image plugins into memory. The signature checks
    // below matter because a missing plugin leaves the array empty, and an empty file is Invalid
    // too: the row would pass without testing a foreign format.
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
    // This is a complete, readable board in which only the two signature bytes are changed. If it
    // is refused, the signature was the reason.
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
    QVERIFY(byteio::writeFile(path, bytes));
    QCOMPARE(readBmpFile(path).result, BmpReadResult::Invalid);
}

void TestFiles::fileThatCannotBeReadCannotBeOpened_data()
{
    // These rows must end in CannotOpen, not Invalid: the reader could not get at any contents, so
    // it can say nothing about the picture. The two results lead to different messages for the
    // user.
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
    // The branches prepare the path before any handles are used up, as even writing the good file
    // needs one. The kind "missing" has no branch because an untouched folder is already the case
    // wanted.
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
        // The holder is a smart pointer in an inner block so that the handles come back as soon as
        // the read is over. The temporary folder's clean-up and the second read further down both
        // need one.
        std::unique_ptr<NoFreeFileHandles> exhausted;
        if (kind == QLatin1String("no handles")) {
            exhausted = std::make_unique<NoFreeFileHandles>();
            QVERIFY(exhausted->ok());
        }
        read = readBmpFile(path);
    }
    QCOMPARE(read.result, BmpReadResult::CannotOpen);
    QVERIFY(read.image.isNull());
    // Reading the same file successfully shows that its contents were good all along, so the first
    // refusal came from the lack of handles and from nothing else.
    if (kind == QLatin1String("no handles"))
        QCOMPARE(readBmpFile(path).result, BmpReadResult::Ok); // the same file, once a handle is free
}

void TestFiles::absurdDimensionsAreRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    Layout plain;
    // The file holds sixteen pixels, but its header is changed to claim 100,000 x 100,000. At
    // 300,000 bytes a row that would be 30 billion bytes, so a reader that makes room from the
    // header before checking the file would fail or take the machine's memory.
    QByteArray huge = encode(patternImage(4, 4, 0), plain);
    set32(huge, OffWidth, 100000);
    set32(huge, OffHeight, 100000);
    QTest::newRow("24bpp 100000x100000, tiny file") << huge;

    // Just above the limit, with a file that really holds the rows: decoding would need ~270 MB.
    Layout one;
    // One bit a pixel keeps the file small next to the picture: 8,200 pixels take 1,025 bytes,
    // padded to 1,028, so all rows need about 8.4 MB. Decoded at four bytes a pixel they would
    // need 268,960,000. As the rows are really there, only the limit on dimensions can refuse this
    // file.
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
    // The file is built one row high and the height is patched afterwards, so making the test file
    // does not itself need the huge picture. The row below for 8,000 x 8,000 uses the same step.
    set32(rle, OffHeight, 8200);
    QTest::newRow("rle8 8200x8200 in two bytes") << rle;

    // Within the limit, but the stream ends before its end-of-bitmap marker: the walk finds that
    // before room is made for 64 million pixels.
    QByteArray unfinished = rleFile(8, 8000, 1, hex("00 00 00 00"));
    set32(unfinished, OffHeight, 8000);
    QTest::newRow("rle8 8000x8000 without its end") << unfinished;

    // Both sides are the largest 32-bit magnitude, and the negative height means top-down. The
    // height can still be negated without overflow, so the row tests the size arithmetic: width
    // times height, or the bytes in a row, does not fit in 32 bits.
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
    QVERIFY(byteio::writeFile(path, bytes));
    bytes.clear();
    // The high-water mark is reset just before the read, so the difference shows what this read
    // needed even if the memory was given back before it returned. Looking at current memory
    // afterwards would miss a large buffer already freed.
    probes::resetPeakRss();
    const qint64 before = probes::peakRssKb();
    const BmpRead read = readBmpFile(path);
    const qint64 after = probes::peakRssKb();
    QCOMPARE(read.result, BmpReadResult::Invalid);
    // 32 MB leaves room for the largest file here, about 8.4 MB, to be held in memory, yet lies
    // far below the roughly 260 MB that decoding 8,200 x 8,200 pixels would take.
    QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(after - before)));
}

void TestFiles::boardOfAnotherSizeIsRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The outcome travels as an int, which a table column accepts without registering the enum
    // with Qt. The test converts the loaded outcome the same way before comparing.
    QTest::addColumn<int>("outcome");
    // 1,080 bytes that describe an 8192x8192 picture of the first palette colour: decoded, it
    // would take some 300 MB before its size could be compared with the board's.
    QByteArray rle = rleFile(8, 8192, 1, hex("00 01"));
    // The decoded picture would take 8,192 * 8,192 * 4 = 268,435,456 bytes. WrongSize, not
    // Invalid, is expected: the file is well formed and merely no board.
    set32(rle, OffHeight, 8192);
    QTest::newRow("rle8 8192x8192 in 1,080 bytes") << rle << int(LoadedBoard::WrongSize);
    QTest::newRow("24-bit 801x432") << encode(patternImage(801, kBoardH, 0), Layout{}) << int(LoadedBoard::WrongSize);
    // Width and height exchanged give the same number of pixels, so a comparison of areas would
    // let this one through. Both sides have to match.
    QTest::newRow("24-bit 432x800") << encode(patternImage(kBoardH, kBoardW, 0), Layout{})
                                    << int(LoadedBoard::WrongSize);
    // Of another size and with a stream that breaks off: the size is what the headers say.
    QTest::newRow("rle8 2x2 whose stream breaks off") << rleFile(8, 2, 2, hex("02 01")) << int(LoadedBoard::WrongSize);
    // The one row that loads shows that the check accepts the right size. The next row has that
    // size as well but the broken stream of the 2 x 2 file above: once the size fits, the stream
    // decides and the outcome turns from WrongSize to Invalid.
    QTest::newRow("24-bit 800x432") << encode(patternImage(kBoardW, kBoardH, 0), Layout{}) << int(LoadedBoard::Loaded);
    QTest::newRow("rle8 800x432 whose stream breaks off")
        << rleFile(8, kBoardW, kBoardH, hex("02 01")) << int(LoadedBoard::Invalid);
}

void TestFiles::boardOfAnotherSizeIsRefusedBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, outcome);
    // This ties the number in the row's name to the file: 14 + 40 bytes of headers, 1,024 of
    // palette and two of stream. If the forging helpers change, the name cannot quietly become
    // untrue.
    if (QByteArray(QTest::currentDataTag()).contains("1,080"))
        QCOMPARE(bytes.size(), 1080);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(byteio::writeFile(dir.filePath(QStringLiteral("board.bmp")), bytes));
    const BoardLibrary library(dir.path());
    probes::resetPeakRss();
    const qint64 before = probes::peakRssKb();
    const LoadedBoard loaded = library.load("board.bmp", QSize(kBoardW, kBoardH));
    const qint64 grown = probes::peakRssKb() - before;
    QCOMPARE(int(loaded.outcome), outcome);
    QCOMPARE(loaded.image.isNull(), outcome != int(LoadedBoard::Loaded));
    // Only refused files are measured, since a board that loads needs its pixels in memory. The
    // bound is tighter than in the test of absurd dimensions because the files refused here are
    // themselves about 1 MB at most.
    if (outcome != int(LoadedBoard::Loaded))
        QVERIFY2(grown < 8 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grown)));
}

void TestFiles::boardThatShrinksWhileReadIsInvalid_data()
{
    // The three rows need not take the same way through the reader: plain colour rows, rows of
    // palette indices and a compressed stream. A shortened file has to be noticed in each of them.
    QTest::addColumn<QByteArray>("bytes");
    Layout eight;
    eight.bpp = 8;
    Layout rle8;
    rle8.bpp = 8;
    rle8.compression = BiRle8;
    QTest::newRow("24-bit") << encode(patternImage(kBoardW, kBoardH, 0), Layout{});
    QTest::newRow("8-bit palette") << encode(patternImage(kBoardW, kBoardH, 256), eight);
    QTest::newRow("rle8") << encode(patternImage(kBoardW, kBoardH, 256), rle8);
}

// The file is cut to half its size after its headers were read and checked against its size, just
// before the reader asks for its pixels: what is missing must not come back as black rows.
void TestFiles::boardThatShrinksWhileReadIsInvalid()
{
    QFETCH(QByteArray, bytes);
    // The cut is made at the second read of the file, so the file must be too large to come in
    // whole with the first. This check stops a change of the test picture from making a file so
    // small that the test loses its point.
    QVERIFY(bytes.size() > 64 * 1024);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("board.bmp"));
    QVERIFY(byteio::writeFile(path, bytes));
    // The filter gets the path with every link resolved and in the byte form the file system uses,
    // so it names the same file even where the temporary folder is reached through a link.
    const QByteArray real = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const BoardLibrary library(dir.path());
    LoadedBoard loaded;
    bool installed = false;
    int reads = 0;
    bool shrunk = false;
    // The filter binds the thread that reads for the rest of its life, so that is a thread of its own.
    std::thread reader([&] {
        // Nothing is verified inside the thread. The results go out through the captured
        // variables, which the main thread reads only after join(), so they need no lock.
        seccompfilters::ShrinkOnSecondRead shrink(real, bytes.size() / 2);
        installed = shrink.installed();
        if (installed)
            loaded = library.load("board.bmp", QSize(kBoardW, kBoardH));
        reads = shrink.reads();
        shrunk = shrink.shrunk();
    });
    reader.join();
    if (!installed)
        QSKIP("the kernel offers no seccomp user notification");
    // Without this check a reader that fetched the file in one go would never meet the cut, and
    // the test would say nothing about shrinking. The number of reads is printed to show why the
    // cut did not come.
    QVERIFY2(shrunk, qPrintable(QStringLiteral("the file was read %1 times").arg(reads)));
    QCOMPARE(QFileInfo(path).size(), bytes.size() / 2);
    // The headers passed their check against the old size, so only the short read of the pixels
    // can reveal the damage. Invalid with no image is wanted here, the same as for a file that was
    // short from the start.
    QCOMPARE(int(loaded.outcome), int(LoadedBoard::Invalid));
    QVERIFY(loaded.image.isNull());
}

void TestFiles::boardThatShrinksWhileReadIsReportedByTheDialog()
{
    // Through the real dialog, in a process of its own (the filter binds the GUI thread for good).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("users"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray bytes = encode(patternImage(kBoardW, kBoardH, 0), Layout{});
    QVERIFY(byteio::writeFile(folder + QStringLiteral("/shrinking.bmp"), bytes));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes main of the child run loadWhileShrinking, and its value names the folder
    // holding the board. Because the child is this same executable, both sides are built together
    // and agree on the file name and the report lines.
    env.insert(QStringLiteral("KRELVO_LOAD_WHILE_SHRINKING"), folder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(120000));
    // The child's exit code says nothing about the outcome; its report does. If the child died
    // early the report is missing, and the first check prints whatever did arrive.
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    if (out.contains(QStringLiteral("unsupported")))
        QSKIP("the kernel offers no seccomp user notification");
    // The report is checked line by line, beginning with whether the file was really cut. The size
    // read from disk then confirms the same from outside the child: half of the original bytes,
    // rounded down.
    QVERIFY2(out.contains(QStringLiteral("shrunk yes\n")), qPrintable(out));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/shrinking.bmp")).size(), bytes.size() / 2);
    // The invalid-image error, as for any damaged board; the board and the dialog stay.
    QVERIFY2(out.contains(QStringLiteral("boxes ") + invalidImageText() + QLatin1Char('\n')), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("board unchanged\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("dialog open\n")), qPrintable(out));
}

void TestFiles::rleStreamIsWalkedStrictly_data()
{
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("stream");
    // A row lists the picture as a person sees it, while the stream fills it from the bottom. In
    // the first case the run 08 01 comes first in the stream and is therefore the last string,
    // "11111111".
    QTest::addColumn<QStringList>("rows"); // expected indices, top row first; empty: Invalid

    const QStringList none;
    // RLE8, 8 x 4; rows are listed top first, the stream starts at the bottom row.
    QTest::newRow("rle8 runs fill every row") << 8 << 8 << 4 << hex("0801 0000 0802 0000 0803 0000 0404 0405 0001")
                                              << QStringList{"44445555", "33333333", "22222222", "11111111"};
    // The run 02 01 sets two pixels in the bottom row. The delta 00 02 03 01 moves three right and
    // one up, to column 5 of the next row, where 02 02 sets two more. What was jumped over stays
    // at index 0, giving "00000220" above "11000000".
    QTest::newRow("rle8 delta leaves skipped pixels at colour 0")
        << 8 << 8 << 4 << hex("0201 0002 0301 0202 0001")
        << QStringList{"00000000", "00000000", "00000220", "11000000"};
    QTest::newRow("rle8 early end of bitmap")
        << 8 << 8 << 4 << hex("0801 0001") << QStringList{"00000000", "00000000", "00000000", "11111111"};
    // The escape 00 03 copies three literal indices. Three bytes are an odd number, so a padding
    // byte follows to reach a 16-bit boundary, and the next run is 05 09. A reader that forgot the
    // padding would take 00 05 as the start of another literal run.
    QTest::newRow("rle8 absolute run with padding") << 8 << 8 << 4 << hex("0003 010203 00 0509 0001")
                                                    << QStringList{"00000000", "00000000", "00000000", "12399999"};
    // The second end-of-line moves to just past the top row, which is accepted when the end marker
    // follows. Two refused rows below mark the border: pixels drawn in that position, and a
    // further end-of-line beyond it.
    QTest::newRow("rle8 end of line after the last row")
        << 8 << 8 << 2 << hex("0801 0000 0802 0000 0001") << QStringList{"22222222", "11111111"};
    QTest::newRow("rle8 short line ended early")
        << 8 << 8 << 2 << hex("0301 0000 0802 0001") << QStringList{"22222222", "11100000"};
    // A delta of 8 in a row of 8 leaves the position exactly at the edge, which is allowed as long
    // as nothing is drawn there. The refused counterpart below uses 9. After the end-of-line the
    // run 02 01 starts the top row, so "11000000" is listed first.
    QTest::newRow("rle8 delta to the right edge")
        << 8 << 8 << 2 << hex("0002 0800 0000 0201 0001") << QStringList{"11000000", "00000000"};
    QTest::newRow("rle8 run past the row end") << 8 << 8 << 4 << hex("0901 0001") << none;
    // Each run fits the row alone; together they need 5 + 4 = 9 of 8 pixels. The reader must check
    // from the current position, not each run against the full width.
    QTest::newRow("rle8 run continuing past the row end") << 8 << 8 << 4 << hex("0501 0402 0001") << none;
    QTest::newRow("rle8 absolute run past the row end")
        << 8 << 8 << 4 << hex("0009 010203040506070809 00 0001") << none;
    QTest::newRow("rle8 no end-of-bitmap marker") << 8 << 8 << 4 << hex("0801 0000 0802 0000") << none;
    QTest::newRow("rle8 marker cut in half") << 8 << 8 << 4 << hex("0801 00") << none;
    QTest::newRow("rle8 absolute run cut short") << 8 << 8 << 4 << hex("0005 0102") << none;
    QTest::newRow("rle8 delta cut short") << 8 << 8 << 4 << hex("0002 03") << none;
    // The delta climbs five rows in a picture of four. Rows are stored from the bottom up, so
    // leaving the picture this way means passing its top edge.
    QTest::newRow("rle8 delta below the picture") << 8 << 8 << 4 << hex("0002 0005 0001") << none;
    QTest::newRow("rle8 delta past the right edge") << 8 << 8 << 4 << hex("0002 0900 0001") << none;
    QTest::newRow("rle8 more lines than rows") << 8 << 8 << 2 << hex("0000 0000 0000 0001") << none;
    QTest::newRow("rle8 pixels after the last row") << 8 << 8 << 1 << hex("0801 0000 0101 0001") << none;
    QTest::newRow("rle8 empty stream") << 8 << 8 << 4 << QByteArray() << none;

    // RLE4, 7 x 2: runs alternate the two nibbles of their byte.
    QTest::newRow("rle4 runs alternate nibbles")
        << 4 << 7 << 2 << hex("0712 0000 0734 0001") << QStringList{"3434343", "1212121"};
    // Three indices fill two bytes, 12 30, with the last nibble unused. Two bytes are already a
    // 16-bit word, so no padding follows and 04 56 is the next run: "123" and then "5656".
    QTest::newRow("rle4 absolute run of three without padding")
        << 4 << 7 << 1 << hex("0003 1230 0456 0001") << QStringList{"1235656"};
    // Five indices need three bytes, 12 34 50, and a padding byte brings them to four. The run 02
    // 67 then supplies the last two pixels, "67".
    QTest::newRow("rle4 absolute run of five with padding")
        << 4 << 7 << 1 << hex("0005 123450 00 0267 0001") << QStringList{"1234567"};
    // A new run begins with the high nibble of its own byte, whatever the pixel's column. After 03
    // 12 gives "121", the run 04 45 starts in column 3 with 4, not 5.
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
    QVERIFY(byteio::writeFile(path, bytes));
    const BmpRead read = readBmpFile(path);
    // An empty list stands for a stream that must be refused, so a row with a picture can never be
    // mistaken for one without. The expected colours otherwise come from the palette stored in the
    // forged file itself.
    if (rows.isEmpty()) {
        QCOMPARE(read.result, BmpReadResult::Invalid);
        return;
    }
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(probes::firstDifference(read.image, fromIndices(paletteOf(bytes), rows)), QString());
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
        // The file is encoded bottom-up and is sound until the next line turns the height from 6
        // to -6. Uncompressed files may have a negative height, so the refusal rests on its
        // combination with RLE.
        QByteArray bytes = encode(expectedFor(layout, 40, 6), layout);
        set32(bytes, OffHeight, std::uint32_t(-6));
        const QString path = dir.filePath(QStringLiteral("td%1.bmp").arg(bpp));
        QVERIFY(byteio::writeFile(path, bytes));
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
        // Two colours give a table of two entries, and a single pixel inside the picture uses the
        // second. The reader has to examine every index; a look at the first pixel or the first
        // row would not find it.
        img.fill(paletteColour(1));
        img.setPixel(5, 1, paletteColour(2));
        const QByteArray good = encode(img, layout); // two palette entries, index 1 used once
        QByteArray bad = good;
        set32(bad, OffColorsUsed, 1); // index 1 now names no colour
        QTest::newRow(qPrintable(QStringLiteral("%1bpp indices within the palette").arg(bpp))) << good << true;
        QTest::newRow(qPrintable(QStringLiteral("%1bpp index past the palette").arg(bpp))) << bad << false;
    }
    // The table holds all 256 colours, but the header then admits only four. Index 9 is refused by
    // the declared count even though bytes for that entry exist in the file.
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
    QVERIFY(byteio::writeFile(path, bytes));
    QCOMPARE(readBmpFile(path).result, valid ? BmpReadResult::Ok : BmpReadResult::Invalid);
}

void TestFiles::headerFieldRulesDecide_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    // Each row starts from a valid 9 x 5 file and changes as little as possible, so that the
    // changed field decides the result. The lambdas below take the file by value, which leaves the
    // base untouched for the next row.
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
    // This value has no positive counterpart in 32 bits, so the usual step of negating a top-down
    // height would overflow. It must be refused before that arithmetic.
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
    // With the offset equal to the file size, not one pixel byte is left. The following row puts
    // the offset far outside, at a value where adding the pixel size in 32 bits would wrap round
    // to a small number.
    QTest::newRow("pixel offset at the file end") << with32(b24, OffDataOffset, std::uint32_t(b24.size())) << false;
    QTest::newRow("pixel offset 0xFFFFFFFF") << with32(b24, OffDataOffset, 0xffffffffu) << false;
    // The value is stored low byte first, so the file begins with 42 41, the letters "BA". The
    // first letter is still right, which means both have to be compared.
    QTest::newRow("no BM signature") << with16(b24, 0, 0x4142) << false;

    // The colour table: a palette picture takes the entries its depth can index, however many the
    // count names, as long as they lie before the pixels; deeper pictures need no table at all.
    const QByteArray b8 = base(8);
    QTest::newRow("plain 8bpp") << b8 << true;
    // An 8-bit pixel can name 256 colours, so a larger count is treated as 256, which needs 1,024
    // bytes between header and pixels. This file's short table does not have them. The same kind
    // of count passes below, where the table is full.
    QTest::newRow("8bpp count of 257 past its short table") << with32(b8, OffColorsUsed, 257) << false;
    QTest::newRow("8bpp huge count past its short table") << with32(b8, OffColorsUsed, 0xffffffffu) << false;
    // Pixels at 60 leave six bytes behind the 54 bytes of headers, room for one whole palette
    // entry of four bytes and no more.
    QTest::newRow("8bpp pixel offset inside the palette") << with32(b8, OffDataOffset, 60) << false;
    QTest::newRow("8bpp compression rle4") << with32(b8, OffCompression, BiRle4) << false;
    // The entries really written and the count named in the header are set apart, so a row can let
    // them disagree. The count is 64 bits wide because 0xffffffff does not fit an int.
    auto withTable = [&](int bpp, int entries, std::int64_t count) {
        Layout layout;
        layout.bpp = bpp;
        layout.tableEntries = entries;
        layout.colorsUsed = count;
        return encode(expectedFor(layout, 9, 5), layout);
    };
    QTest::newRow("8bpp full table, count 300") << with32(withTable(8, 256, 256), OffColorsUsed, 300) << true;
    QTest::newRow("8bpp full table, huge count") << withTable(8, 256, 0xffffffffLL) << true;
    // A table may be longer than the depth can use. One bit reaches only two of these 256 entries
    // and four bits reach sixteen; the pixel offset then leads past the rest.
    QTest::newRow("1bpp 256-entry table and count") << withTable(1, 256, 256) << true;
    QTest::newRow("4bpp 256-entry table and count") << withTable(4, 256, 256) << true;
    QTest::newRow("4bpp 300-entry table, count 0") << withTable(4, 300, 0) << true;
    // Colours are stored directly at this depth and no table is needed to decode them. The huge
    // count must neither cause a refusal nor be multiplied into a position in the file.
    QTest::newRow("24bpp huge count, no table") << with32(b24, OffColorsUsed, 0x10000000u) << true;
    QTest::newRow("24bpp 256-entry table, count 300") << withTable(24, 256, 300) << true;
    QTest::newRow("32bpp 256-entry table, count 256") << withTable(32, 256, 256) << true;
    QTest::newRow("16bpp count 257, no table") << with32(base(16), OffColorsUsed, 257) << true;

    // RLE data ends at its end-of-bitmap marker; the size field is not needed to find it.
    const QByteArray rle = base(8, BiRle8);
    QTest::newRow("plain rle8") << rle << true;
    QTest::newRow("rle8 image size past the file end") << with32(rle, OffImageSize, std::uint32_t(rle.size())) << true;
    QTest::newRow("rle8 image size shorter than the stream") << with32(rle, OffImageSize, 4) << true;
    QTest::newRow("rle8 image size 0 means up to the file end") << with32(rle, OffImageSize, 0) << true;
    // The last two bytes are the end marker 00 01. The image size field still names the full
    // length, so a reader trusting that field would not notice the loss.
    QTest::newRow("rle8 cut before its end marker, size field intact") << rle.left(rle.size() - 2) << false;

    const QByteArray bf = base(32, BiBitfields);
    // With a 40-byte info header the three masks follow directly, at byte 54 for red, 58 for green
    // and 62 for blue. The rows below that write at masks therefore change red, and masks + 8 is
    // blue.
    const int masks = 14 + 40;
    QTest::newRow("bitfields 32bpp") << bf << true;
    QTest::newRow("bitfields swapped red and blue masks")
        << with32(with32(bf, masks, 0xffu), masks + 8, 0xff0000u) << true;
    QTest::newRow("bitfields zero mask") << with32(bf, masks, 0) << false;
    QTest::newRow("bitfields overlapping masks") << with32(bf, masks, 0xffffu) << false;
    // The set bits are 31 to 28 and 23 to 20, with four clear bits between them. A channel has to
    // be one unbroken group, or a shift and a width cannot describe it. The next mask is unbroken
    // but ten bits wide.
    QTest::newRow("bitfields mask with a gap") << with32(bf, masks, 0xf0f00000u) << false;
    QTest::newRow("bitfields mask wider than 8 bits") << with32(bf, masks, 0xffc00000u) << false;
    QTest::newRow("bitfields all-ones mask") << with32(bf, masks, 0xffffffffu) << false;
    // Bits 16 to 20 do not exist in a 16-bit pixel. The mask has a fine width and no gap, so it
    // must be judged against the depth as well.
    QTest::newRow("bitfields 16bpp mask past 16 bits") << with32(base(16, BiBitfields), masks, 0x1f0000u) << false;
    // The compression number depends on the header it stands in: 3 means bit fields in a Windows
    // header but Huffman in the 64-byte OS/2 one. Reading it without regard to the header size
    // would take colour data for masks.
    QTest::newRow("OS/2 header with compression 3 (Huffman)")
        << with32(base(24, BiRgb, 64), OffCompression, 3) << false;
    QTest::newRow("OS/2 header with compression 4 (RLE24)") << with32(base(24, BiRgb, 64), OffCompression, 4) << false;

    // The 12-byte core header has 16-bit fields, which puts width at 18, planes at 22 and depth at
    // 24. The rows below change those bytes directly, since the Off constants describe the longer
    // headers.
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
    QVERIFY(byteio::writeFile(path, bytes));
    const BmpRead read = readBmpFile(path);
    QCOMPARE(read.result, valid ? BmpReadResult::Ok : BmpReadResult::Invalid);
    // The size is compared as well, so an accepted file whose size was misread does not pass
    // merely because the reader returned Ok.
    if (valid)
        QCOMPARE(read.image.size(), QSize(9, 5));
}

void TestFiles::titleIsSafeRefusesPathsOutsideTheFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "黒板1" << true;
    // An empty title leads to a file called just ".bmp", which the library also lists. It is
    // allowed because it stays inside the folder, which is all this function decides.
    QTest::newRow("empty names .bmp") << "" << true;
    QTest::newRow("with a dot") << "a.b" << true;
    QTest::newRow("leading dot") << ".hidden" << true;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("spaces kept") << "  " << true;
    QTest::newRow("percent sign") << "%1" << true;
    // Length is no concern of this check. A title that the file system cannot hold passes here and
    // fails later, when the file is written.
    QTest::newRow("300 characters") << QString(300, QLatin1Char('x')) << true;
    // One or two dots alone are refused, while three dots are an ordinary name. The library
    // follows the same rule from the other side: files called "..bmp" and "...bmp" would have the
    // titles "." and "..", and they are not listed.
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("leading slash") << "/etc/passwd" << false;
    QTest::newRow("parent path") << "../x" << false;
    // On Linux only the slash separates folders, so a backslash cannot lead out of the folder and
    // stays part of the name.
    QTest::newRow("backslash is an ordinary character") << "a\\b" << true;
    QTest::newRow("backslashes only") << "\\\\" << true;
    // A path given to the system ends at the first NUL, so "a", NUL, "b" would address a file cut
    // off after "a" and not the one the title shows. The string is put together from parts to
    // carry the NUL inside it.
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
    QTest::newRow("library folder") << "/opt/krelvo/users/"
                                    << "授業"
                                    << "/opt/krelvo/users/授業.bmp";
    QTest::newRow("empty title") << "/opt/krelvo/users/"
                                 << ""
                                 << "/opt/krelvo/users/.bmp";
    QTest::newRow("title with a dot") << "/u/"
                                      << "a.b"
                                      << "/u/a.b.bmp";
    // The slash is added only where the folder lacks one; the rows above already end in a slash
    // and must not get a second.
    QTest::newRow("folder without its slash") << "/u"
                                              << "t"
                                              << "/u/t.bmp";
    QTest::newRow("title kept untrimmed") << "/u/"
                                          << " t "
                                          << "/u/ t .bmp";
}

void TestFiles::titlePathJoinsFolderTitleAndExtension()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QCOMPARE(titlePath(folder, title), path);
}

void TestFiles::libraryListsOnlyRegularBmpFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // QTemporaryDir cannot remove a name it cannot spell.
    const auto removeRaw = qScopeGuard([&folder] { ::unlink((folder + "caf\xe9.bmp").constData()); });
    const QByteArray bmp = encode(patternImage(2, 2, 0), Layout{});
    // The first seven names must be listed and the second line's must not. The extension is
    // matched with its case, so "upper.BMP" stays out, and a temporary file left by a save does
    // not count even though its contents are a valid picture.
    for (const char* name : {"a.bmp", ".hidden.bmp", "a.b.bmp", ".bmp", "授業.bmp", "back\\slash.bmp", "caf\xe9.bmp",
                             "note.txt", "c.bmp.txt", "bmp", "upper.BMP", "..bmp", "...bmp", ".krelvo-Ab12Cd.tmp"})
        QVERIFY(writeRaw(folder + name, bmp));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bmp")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".hiddenfolder.bmp")));
    QCOMPARE(::symlink("folder.bmp", folder + "linktodir.bmp"), 0);
    // This link leads to a regular board in the same folder and is still not listed. The library
    // judges the entry itself, so a link is no board whatever it points to.
    QCOMPARE(::symlink("a.bmp", folder + "linktofile.bmp"), 0);
    QCOMPARE(::symlink("/nowhere/at/all.bmp", folder + "dangling.bmp"), 0);
    QCOMPARE(::symlink("loop.bmp", folder + "loop.bmp"), 0);
    QCOMPARE(::mkfifo(folder + "fifo.bmp", 0600), 0);
    QVERIFY(makeSocket(folder + "sock.bmp"));

    QList<QPair<QString, QByteArray>> listed;
    for (const BoardEntry& e : BoardLibrary(dir.path()).entries())
        listed.append({e.title, e.fileName});
    // Entries arrive in directory order, which the file system decides, so both lists are sorted
    // before they are compared. The order itself has a test of its own.
    std::sort(listed.begin(), listed.end());
    QList<QPair<QString, QByteArray>> expected = {
        {QStringLiteral("a"), "a.bmp"},
        {QStringLiteral(".hidden"), ".hidden.bmp"},
        {QStringLiteral("a.b"), "a.b.bmp"},
        {QString(), ".bmp"},
        {QStringLiteral("授業"), QByteArray("授業.bmp")},
        {QStringLiteral("back\\slash"), "back\\slash.bmp"},
        // Not UTF-8: listed readably, with the file's own name behind the title.
        {QStringLiteral("caf\uFFFD"), "caf\xe9.bmp"},
    };
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected);
}

void TestFiles::libraryKeepsTheDirectoryOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 17 and 40 share no factor, so the 40 names each appear once but are created out of order:
    // t0, t17, t34, t11 and so on. The contents are a single letter, which also shows that listing
    // does not open a file to judge it.
    for (int i = 0; i < 40; ++i)
        QVERIFY(byteio::writeFile(dir.filePath(QStringLiteral("t%1.bmp").arg((i * 17) % 40)), QByteArray("x")));
    QStringList delivered;
    // QDirIterator hands out names without sorting them, so it shows the order the directory
    // gives. The folder does not change between the two walks, and the library's list must come
    // out the same.
    QDirIterator it(dir.path(), {QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        delivered.append(it.nextFileInfo().fileName().chopped(4));
    QStringList titles;
    for (const BoardEntry& e : BoardLibrary(dir.path()).entries())
        titles.append(e.title);
    QCOMPARE(titles, delivered);
}

void TestFiles::libraryOfMissingFolderIsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A missing folder and an empty one both give an empty list and no error, so a caller cannot
    // tell them apart by the entries.
    QVERIFY(BoardLibrary(dir.filePath(QStringLiteral("nothing-here"))).entries().isEmpty());
    QVERIFY(BoardLibrary(dir.path()).entries().isEmpty());
}

void TestFiles::libraryNeverReadsOrWritesThroughWhatIsNoBoard_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"link to a board outside", "link to a pipe outside", "dangling link", "link loop", "pipe",
                             "socket", "folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestFiles::libraryNeverReadsOrWritesThroughWhatIsNoBoard()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("users")));
    // The entry sits in the library folder, and what the links lead to lies beside that folder. An
    // operation that followed a link would have to touch something outside the library, where the
    // test can see it.
    const QByteArray entry = root + "/users/x.bmp";
    const QByteArray outside = root + "/outside.bmp";
    const QByteArray outsideBytes = encode(patternImage(kBoardW, kBoardH, 0, 3), Layout{});
    if (kind.startsWith(QLatin1String("link to a board"))) {
        QVERIFY(byteio::writeFile(QFile::decodeName(outside), outsideBytes));
        QCOMPARE(::symlink(outside.constData(), entry.constData()), 0);
    } else if (kind.startsWith(QLatin1String("link to a pipe"))) {
        QCOMPARE(::mkfifo(outside.constData(), 0600), 0);
        QCOMPARE(::symlink(outside.constData(), entry.constData()), 0);
    } else if (kind == QLatin1String("dangling link")) {
        QCOMPARE(::symlink(outside.constData(), entry.constData()), 0);
    } else if (kind == QLatin1String("link loop")) {
        QCOMPARE(::symlink("x.bmp", entry.constData()), 0);
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(entry.constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        QVERIFY(makeSocket(entry));
    } else {
        QCOMPARE(::mkdir(entry.constData(), 0700), 0);
    }
    // Both places are described in one text, so a single comparison at the end covers them. For
    // the dangling link the outside part reads "missing", and it would change if a save created
    // the file through the link.
    const QString before = describe(entry) + QLatin1Char('|') + describe(outside);

    const BoardLibrary library(QFile::decodeName(root + "/users"));
    QVERIFY(library.entries().isEmpty());
    QCOMPARE(library.find("x.bmp"), BoardKind::Other);
    // A pipe would block a reader for good; this one returns at once.
    const LoadedBoard loaded = library.load("x.bmp");
    QCOMPARE(int(loaded.outcome), int(LoadedBoard::Missing));
    QVERIFY(loaded.image.isNull());
    const QImage board = patternImage(kBoardW, kBoardH, 0, 4);
    // The two ways of saving refuse for different reasons. Replace finds something that is not a
    // regular file and fails; CreateNew finds the name taken, which holds even for a link that
    // leads nowhere.
    QCOMPARE(library.save("x.bmp", board, Publish::Replace), WriteOutcome::Failed);
    QCOMPARE(library.save("x.bmp", board, Publish::CreateNew), WriteOutcome::Exists);

    QCOMPARE(describe(entry) + QLatin1Char('|') + describe(outside), before);
    if (kind.startsWith(QLatin1String("link to a board")))
        QCOMPARE(byteio::readFile(QFile::decodeName(outside)), outsideBytes);
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("users"))), QStringList{QStringLiteral("x.bmp")});
}

void TestFiles::createNewNeverReplacesANameTakenMeanwhile()
{
    // Another program saved the same new title first: publishing must not replace its board,
    // even though the name was free when this save began.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("new.bmp")));
    const QByteArray theirs = encode(patternImage(20, 10, 0, 1), Layout{});
    QVERIFY(byteio::writeFile(QFile::decodeName(path), theirs));
    const QByteArray mine = encode(patternImage(20, 10, 0, 2), Layout{});
    // The check for a free name and the creation have to be one step in the file system. An
    // earlier look at the folder would not help here, since the other program's file may appear
    // after it.
    QCOMPARE(writeFileAtomically(path, mine, Publish::CreateNew), WriteOutcome::Exists);
    QCOMPARE(byteio::readFile(QFile::decodeName(path)), theirs);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("new.bmp")});
    // With the name free it is created, with the permissions any new file of the program gets.
    QVERIFY(QFile::remove(QFile::decodeName(path)));
    QCOMPARE(writeFileAtomically(path, mine, Publish::CreateNew), WriteOutcome::Written);
    QCOMPARE(byteio::readFile(QFile::decodeName(path)), mine);
    // The mask can only be read by setting it, so it is put back on the next line. It belongs to
    // the whole process; a file created by another thread in between would get wider permissions.
    // With a mask of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), int(0666 & ~mask));
}

void TestFiles::replaceKeepsPermissionsAndRefusesAReadOnlyFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("kept.bmp")));
    const QByteArray first = encode(patternImage(20, 10, 0, 1), Layout{});
    QVERIFY(byteio::writeFile(QFile::decodeName(path), first));
    // 0640 differs from the 0644 a new file gets under the common mask of 022. A save that puts a
    // new file in place without copying the old mode would show that here.
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    const QByteArray second = encode(patternImage(20, 10, 0, 2), Layout{});
    QCOMPARE(writeFileAtomically(path, second, Publish::Replace), WriteOutcome::Written);
    QCOMPARE(byteio::readFile(QFile::decodeName(path)), second);
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);

    // A file made read-only stays as it is (root may write anything, so this holds for others).
    if (::geteuid() == 0)
        QSKIP("root may replace a read-only file");
    // Renaming over a file needs write permission on the folder, not on the file, so the system
    // alone would let the replacement through. The refusal has to come from a check made by the
    // save itself.
    QCOMPARE(::chmod(path.constData(), 0440), 0);
    QCOMPARE(writeFileAtomically(path, first, Publish::Replace), WriteOutcome::Failed);
    QCOMPARE(byteio::readFile(QFile::decodeName(path)), second);
}

void TestFiles::exportFollowsTheUsersLinkToARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("link to a file") << "link to a file" << true;
    QTest::newRow("link to a link to a file") << "link to a link" << true;
    QTest::newRow("dangling link: the file it names is made") << "dangling link" << true;
    QTest::newRow("link loop") << "link loop" << false;
    QTest::newRow("link to a pipe") << "link to a pipe" << false;
    QTest::newRow("a pipe") << "pipe" << false;
}

void TestFiles::exportFollowsTheUsersLinkToARegularFile()
{
    // The export path is the user's own choice: a link there means the file it names, which is
    // replaced as a whole; a pipe or anything else that is no regular file is never replaced.
    QFETCH(QString, kind);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QByteArray chosen = root + "/chosen.bmp";
    const QByteArray target = root + "/elsewhere/target.bmp";
    const QByteArray old = encode(patternImage(5, 3, 0), Layout{});
    if (kind == QLatin1String("link to a file")) {
        QVERIFY(byteio::writeFile(QFile::decodeName(target), old));
        // A relative link is resolved from the folder the link lies in, not from the current one.
        // Here that is the root; in the chain below, middle.bmp names "target.bmp" because it
        // already lies in elsewhere.
        QCOMPARE(::symlink("elsewhere/target.bmp", chosen.constData()), 0);
    } else if (kind == QLatin1String("link to a link")) {
        QVERIFY(byteio::writeFile(QFile::decodeName(target), old));
        QCOMPARE(::symlink("target.bmp", (root + "/elsewhere/middle.bmp").constData()), 0);
        QCOMPARE(::symlink("elsewhere/middle.bmp", chosen.constData()), 0);
    } else if (kind == QLatin1String("dangling link")) {
        QCOMPARE(::symlink(target.constData(), chosen.constData()), 0);
    } else if (kind == QLatin1String("link loop")) {
        QCOMPARE(::symlink("chosen.bmp", chosen.constData()), 0);
    } else if (kind == QLatin1String("link to a pipe")) {
        QCOMPARE(::mkfifo(target.constData(), 0600), 0);
        QCOMPARE(::symlink(target.constData(), chosen.constData()), 0);
    } else {
        QCOMPARE(::mkfifo(chosen.constData(), 0600), 0);
    }
    // Both descriptions are taken before the write. The chosen path must keep its own whatever
    // happens, while the target must keep its own only in the rows where nothing may be written.
    const QString chosenBefore = describe(chosen);
    const QString targetBefore = describe(target);
    const QImage board = patternImage(kBoardW, kBoardH, 0, 6);

    QCOMPARE(writeBmpFile(board, QFile::decodeName(chosen)), written);

    QCOMPARE(describe(chosen), chosenBefore); // a link stays the link it was
    if (written) {
        // The new picture is read at the target's own path and not through the link, which proves
        // the bytes went where the link leads. In the dangling case the file did not exist before.
        const BmpRead read = readBmpFile(QFile::decodeName(target));
        QCOMPARE(read.result, BmpReadResult::Ok);
        QCOMPARE(probes::firstDifference(read.image, board), QString());
    } else {
        QCOMPARE(describe(target), targetBefore);
    }
    // No temporary file is left beside either name.
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("elsewhere"))})
        for (const QString& name : entriesOf(folder))
            QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
}

void TestFiles::longestNamesSaveAgainAndAgain_data()
{
    QTest::addColumn<QString>("name");
    // 83 three-byte characters and ".bmp": 253 bytes; 251 one-byte ones and ".bmp": 255, the limit.
    QTest::newRow("83 Japanese characters") << QString(83, QChar(0x9ed2)) + QStringLiteral(".bmp");
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('n')) + QStringLiteral(".bmp");
    // Six capital X at the end are the placeholder in mkstemp templates. A board's own name
    // containing them must be used as it stands and not be taken for such a pattern.
    QTest::newRow("XXXXXX in the name") << QStringLiteral("aXXXXXXb.bmp");
}

void TestFiles::longestNamesSaveAgainAndAgain()
{
    // The temporary file's name does not grow with the board's, so a name that fits saves over
    // itself as often as it is saved.
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const BoardLibrary library(dir.path());
    const QByteArray fileName = QFile::encodeName(name);
    // The limit counts bytes, not characters: 83 characters of three bytes each plus ".bmp" make
    // 253. A change to the rows that went past 255 would be stopped here instead of failing in the
    // save.
    QVERIFY(fileName.size() <= 255);
    QCOMPARE(library.save(fileName, patternImage(kBoardW, kBoardH, 0, 1), Publish::CreateNew), WriteOutcome::Written);
    for (int round = 2; round <= 3; ++round) {
        // The round number is the seed, so every round saves a different picture. Loading an older
        // one would therefore be seen as a difference and not pass as a successful save.
        const QImage board = patternImage(kBoardW, kBoardH, 0, std::uint32_t(round));
        QCOMPARE(library.save(fileName, board, Publish::Replace), WriteOutcome::Written);
        const LoadedBoard loaded = library.load(fileName);
        QCOMPARE(int(loaded.outcome), int(LoadedBoard::Loaded));
        QCOMPARE(probes::firstDifference(loaded.image, board), QString());
        // Exported under the same long name, over and over, too.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("exports")));
        QVERIFY(writeBmpFile(board, dir.filePath(QStringLiteral("exports/") + name)));
        QCOMPARE(probes::firstDifference(readBmpFile(dir.filePath(QStringLiteral("exports/") + name)).image, board),
                 QString());
    }
    // The two entries are the board and the exports folder made in the loop. A third would be a
    // temporary file that some round left behind.
    QCOMPARE(entriesOf(dir.path()).size(), 2);
}

void TestFiles::temporaryFilesAreHiddenShortAndNeverBoards()
{
    // Every name a save creates on its way is watched: none may look like a board, so a save
    // killed at any moment leaves nothing the library lists.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The watch must not block: once the queue is empty, read returns an error and the loop below
    // ends. A blocking watch would wait there forever for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_MOVED_FROM) >= 0);
    const BoardLibrary library(dir.path());
    const QList<QByteArray> names
        = {"aXXXXXXb.bmp", "XXXXXX.bmp", QByteArray(251, 'X') + ".bmp", QString(83, QChar(0x9ed2)).toUtf8() + ".bmp"};
    for (const QByteArray& name : names) {
        QCOMPARE(library.save(name, patternImage(64, 32, 0, 1), Publish::CreateNew), WriteOutcome::Written);
        QCOMPARE(library.save(name, patternImage(64, 32, 0, 2), Publish::Replace), WriteOutcome::Written);
        QVERIFY(
            writeBmpFile(patternImage(64, 32, 0, 3), QFile::decodeName(QFile::encodeName(dir.path()) + '/' + name)));
    }
    QList<QByteArray> created;
    // The kernel writes its records straight into this buffer, and the code reads them through a
    // pointer to inotify_event, which requires the buffer to have that type's alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Records have no fixed length: each is the structure plus len bytes of name, so the next
        // one starts at sizeof(inotify_event) + len. The name is padded with NULs inside len, and
        // building the QByteArray from the pointer stops at the first of them.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                created.append(QByteArray(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    // If the watch had recorded nothing, the loop over the names would have nothing to object to
    // and the test would pass empty.
    QVERIFY(!created.isEmpty());
    for (const QByteArray& name : created) {
        if (names.contains(name))
            continue;
        // The hidden names have the form ".krelvo-XXXXXX.tmp", which is 8 + 6 + 4 = 18 bytes, so
        // 20 leaves a little room. A name built from the 255-byte board name could not stay within
        // it.
        QVERIFY2(name.startsWith('.') && !name.endsWith(".bmp") && name.size() <= 20, name.constData());
    }
    QStringList boards;
    for (const BoardEntry& e : library.entries())
        boards.append(QString::fromUtf8(e.fileName));
    boards.sort();
    QStringList expected;
    for (const QByteArray& name : names)
        expected.append(QString::fromUtf8(name));
    expected.sort();
    QCOMPARE(boards, expected);
    QCOMPARE(entriesOf(dir.path()), expected);
}

void TestFiles::saveKilledAtAnyMomentLeavesOneWholeBoard()
{
    // A second process saves over one board again and again and is killed at random moments:
    // afterwards the library lists that one board, and it holds one whole picture.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const BoardLibrary library(dir.path());
    const QByteArray name = "aXXXXXXb.bmp";
    QCOMPARE(library.save(name, patternImage(kBoardW, kBoardH, 0, 0), Publish::CreateNew), WriteOutcome::Written);
    const QList<QImage> pictures = {patternImage(kBoardW, kBoardH, 0, 0), patternImage(kBoardW, kBoardH, 0, 1),
                                    patternImage(kBoardW, kBoardH, 0, 2)};
    // The seed is fixed, so the delays before each kill repeat from run to run. Where in a save
    // the kill lands still depends on how fast the child runs.
    std::mt19937 rng(7);
    QElapsedTimer budget;
    budget.start();
    int rounds = 0;
    int killedWhileSaving = 0;
    while (rounds < 24 && budget.elapsed() < 60000) {
        ++rounds;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KRELVO_SAVE_FOREVER"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        // The child prints a line just before its loop of saves. Waiting for it keeps the kill
        // from landing while the program is still starting, when no save could be interrupted.
        QVERIFY(child.waitForReadyRead(30000)); // its first save has begun
        // The moment of the kill, anywhere in the next few saves (not a wait for anything).
        QThread::usleep(std::uniform_int_distribution<int>(0, 30000)(rng));
        // On Linux this is SIGKILL, which the child cannot catch. No destructor or clean-up runs,
        // so whatever the folder holds now is what the kernel had been told up to that moment.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        killedWhileSaving += child.exitStatus() == QProcess::CrashExit ? 1 : 0;

        const QList<BoardEntry> listed = library.entries();
        // Hidden temporary files may pile up over the rounds, and that is accepted here. What must
        // hold is that the library shows exactly the one board under its own name.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().fileName, name);
        const LoadedBoard loaded = library.load(name);
        QCOMPARE(int(loaded.outcome), int(LoadedBoard::Loaded));
        bool whole = false;
        // Picture 0 is the parent's first save, and 1 and 2 are those the child writes in turn. A
        // board mixed from two of them, or cut short, would match none.
        for (const QImage& p : pictures)
            whole = whole || probes::firstDifference(loaded.image, p).isEmpty();
        QVERIFY(whole);
    }
    qInfo("%d saves killed", killedWhileSaving);
    // The child never ends by itself, so a killed child is the normal outcome. If no round counts
    // one, the children failed in some other way and the checks above proved nothing about
    // interrupted saves.
    QVERIFY(killedWhileSaving > 0);
}

void TestFiles::saveKilledInItsFsyncLeavesNoFileOfItsOwn_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("viaProc"); // linked through /proc/self/fd, as an unprivileged process on older kernels
    QTest::addColumn<bool>("replace");
    QTest::newRow("unnamed files, saving over a board") << true << false << true;
    QTest::newRow("unnamed files, a new title") << true << false << false;
    QTest::newRow("unnamed files through /proc, saving over a board") << true << true << true;
    QTest::newRow("unnamed files through /proc, a new title") << true << true << false;
    QTest::newRow("named files, saving over a board") << false << false << true;
    QTest::newRow("named files, a new title") << false << false << false;
}

// A second process saves once and is killed while the kernel holds it in its flush: the file
// written is whole but not yet in place. Where the file system has unnamed files nothing of it is
// left; elsewhere one hidden ".krelvo-XXXXXX.tmp" is, and nothing else.
void TestFiles::saveKilledInItsFsyncLeavesNoFileOfItsOwn()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, viaProc);
    QFETCH(bool, replace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old = encode(patternImage(kBoardW, kBoardH, 0, 1), Layout{});
    if (replace)
        QVERIFY(byteio::writeFile(dir.filePath(QStringLiteral("board.bmp")), old));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables tell the child where to save, whether the title is new or taken, and which
    // kernel features to refuse. The last ones are set only where the row asks for them, because
    // the child looks at their presence and not at their value.
    env.insert(QStringLiteral("KRELVO_SAVE_ONCE"), dir.path());
    env.insert(QStringLiteral("KRELVO_SAVE_HOW"), replace ? QStringLiteral("replace") : QStringLiteral("new"));
    env.insert(QStringLiteral("KRELVO_STOP_AT_FSYNC"), QStringLiteral("1"));
    if (!unnamed)
        env.insert(QStringLiteral("KRELVO_NO_UNNAMED_FILES"), QStringLiteral("1"));
    if (viaProc)
        env.insert(QStringLiteral("KRELVO_NO_EMPTY_PATH_LINKS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Output arrives in pieces, so it is collected until one of the decisive words is in it.
    // "done" ends the wait as well: it means the save ran through without being held, and the
    // check for "fsync" below then fails at once instead of after 30 seconds.
    while (!out.contains("fsync\n") && !out.contains("unsupported") && !out.contains("done")
           && !deadline.hasExpired()) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    if (out.contains("unsupported"))
        QSKIP("the kernel offers no seccomp filters");
    QVERIFY2(out.contains("fsync\n"), out.constData());
    // The child reports whether it could open an unnamed file after the filters were set. This
    // makes sure the row tests the case it is named for; the unnamed rows need a temporary folder
    // on a file system that supports O_TMPFILE.
    QVERIFY2(out.contains(unnamed ? "unnamed allowed" : "unnamed refused"), out.constData());

    QStringList left = entriesOf(dir.path());
    if (replace) {
        // The old board must still be there with its old bytes, because the save was stopped
        // before the new file took its place. Removing it from the list leaves only what the
        // killed save produced.
        QVERIFY(left.removeOne(QStringLiteral("board.bmp")));
        QCOMPARE(byteio::readFile(dir.filePath(QStringLiteral("board.bmp"))), old);
    }
    if (unnamed) {
        // An unnamed file has no entry in the folder, and the kernel frees it when the last
        // descriptor goes. Killing the process is therefore enough to clean up.
        QCOMPARE(left, QStringList());
    } else {
        QCOMPARE(left.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.krelvo-[A-Za-z0-9]{6}\\.tmp$")).match(left.first()).hasMatch(),
                 qPrintable(left.first()));
    }
}

void TestFiles::saveWithoutUnnamedFilesStillWorks_data()
{
    // The rows are shared by calling the other slot directly, so both tests run the same six
    // cases. A column added there has to be fetched here as well if it changes how the child
    // behaves.
    saveKilledInItsFsyncLeavesNoFileOfItsOwn_data();
}

// The same saves run to their end: with unnamed files and without, the board is there, whole, and
// nothing else is.
void TestFiles::saveWithoutUnnamedFilesStillWorks()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, viaProc);
    QFETCH(bool, replace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (replace) {
        QVERIFY(byteio::writeFile(dir.filePath(QStringLiteral("board.bmp")),
                                  encode(patternImage(kBoardW, kBoardH, 0, 1), Layout{})));
        // The unusual mode is set so that the check at the end can tell permissions carried over
        // from the old board from those a new file would get.
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("board.bmp"))).constData(), 0640), 0);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRELVO_SAVE_ONCE"), dir.path());
    env.insert(QStringLiteral("KRELVO_SAVE_HOW"), replace ? QStringLiteral("replace") : QStringLiteral("new"));
    if (!unnamed)
        env.insert(QStringLiteral("KRELVO_NO_UNNAMED_FILES"), QStringLiteral("1"));
    if (viaProc)
        env.insert(QStringLiteral("KRELVO_NO_EMPTY_PATH_LINKS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The watch is set up before the child starts, so no name can slip past it. The kernel queues
    // the events while the child runs, and they are read only after it has ended.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_MOVED_TO) >= 0);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    QStringList named; // every name the save gave a file on its way
    alignas(inotify_event) char buffer[16 * 1024];
    // The child is finished, so everything it caused is already queued. When the queue is empty
    // the non-blocking read returns an error and the loop stops.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                named.append(QString::fromUtf8(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    if (out.contains("unsupported"))
        QSKIP("the kernel offers no seccomp filters");
    QVERIFY2(out.contains(unnamed ? "unnamed allowed" : "unnamed refused"), out.constData());
    QVERIFY2(out.contains("done written\n"), out.constData());
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("board.bmp")});
    // An unnamed file under a new title is given that title at once; anything else passes through
    // one hidden name of its own.
    QVERIFY(named.removeAll(QStringLiteral("board.bmp")) >= 1);
    // Linking an unnamed file can create a name but cannot replace one that exists. A new title is
    // therefore linked directly, while saving over a board needs a hidden name first and then a
    // rename. Without unnamed files the hidden name is there from the beginning.
    if (unnamed && !replace) {
        QCOMPARE(named, QStringList());
    } else {
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.first().startsWith(QStringLiteral(".krelvo-")), qPrintable(named.first()));
    }
    // The child saves picture 2, while the board that was there before holds picture 1. Finding 2
    // proves that the new contents arrived and not merely that a board is present.
    QCOMPARE(probes::firstDifference(readBmpFile(dir.filePath(QStringLiteral("board.bmp"))).image,
                                     patternImage(kBoardW, kBoardH, 0, 2)),
             QString());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("board.bmp"))).constData(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A replaced board keeps its 0640; a new one gets what the mask leaves of 0666. The child
    // inherits the mask of this process, so reading it here gives the value that applied to the
    // child's save.
    QCOMPARE(int(st.st_mode & 0777), replace ? 0640 : int(0666 & ~mask));
}

void TestFiles::reportTextsNameTheFullPath()
{
    // The path contains "%1" on purpose. That is also the placeholder of QString::arg, so a
    // message built by a second substitution over text already holding the path would damage it;
    // the name must come out exactly as it is.
    const QString path = QStringLiteral("/opt/krelvo/users/%1 授業.bmp");
    QCOMPARE(cannotOpenText(path), QStringLiteral("ファイル /opt/krelvo/users/%1 授業.bmp は開けません"));
    QCOMPARE(cannotCreateText(path), QStringLiteral("ファイル /opt/krelvo/users/%1 授業.bmp を作成できません"));
    QCOMPARE(invalidImageText(), QStringLiteral("ビットマップイメージが不正です"));
}

// Run as the second process of saveKilledAtAnyMomentLeavesOneWholeBoard: saves over the board in
// the folder named by KRELVO_SAVE_FOREVER until it is killed.
int saveForever(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder) + "/aXXXXXXb.bmp";
    // Both pictures are encoded before the loop, so nearly all the child's time goes into writing
    // files. That makes it likely that a kill at a random moment interrupts a save and not the
    // making of a picture.
    const QByteArray pictures[]
        = {encodeBmp(patternImage(kBoardW, kBoardH, 0, 1)), encodeBmp(patternImage(kBoardW, kBoardH, 0, 2))};
    std::fputs("saving\n", stdout);
    // Output to a pipe is buffered until the buffer fills or is flushed. Without this flush the
    // parent would never see the line and would give up after its 30 seconds.
    std::fflush(stdout);
    for (int i = 0;; ++i)
        writeFileAtomically(path, pictures[i % 2], Publish::Replace);
}

// Run as the second process of the fsync tests: saves one board into the folder named by
// KRELVO_SAVE_ONCE, with the filters the environment asks for, and says how it went.
int saveOnce(const QString& folder)
{
    // The exit code is 0 on every path, so the parent must go by the printed lines. "unsupported"
    // means a filter could not be set, and the parent then skips the test instead of failing it.
    const QByteArray dir = QFile::encodeName(folder);
    if (qEnvironmentVariableIsSet("KRELVO_NO_UNNAMED_FILES") && !seccompfilters::refuseUnnamedFiles()) {
        std::fputs("unsupported\n", stdout);
        return 0;
    }
    if (qEnvironmentVariableIsSet("KRELVO_NO_EMPTY_PATH_LINKS") && !seccompfilters::refuseEmptyPathLinks()) {
        std::fputs("unsupported\n", stdout);
        return 0;
    }
    // The probe runs after the filters are in place, so it meets the same refusal as the save
    // will. O_TMPFILE takes the folder as its path and creates no entry there, so the probe leaves
    // nothing the parent could mistake for a leftover.
    const int probe = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    std::fputs(probe >= 0 ? "unnamed allowed\n" : "unnamed refused\n", stdout);
    if (probe >= 0)
        ::close(probe);
    const QByteArray bytes = encodeBmp(patternImage(kBoardW, kBoardH, 0, 2));
    const Publish publish
        = qEnvironmentVariable("KRELVO_SAVE_HOW") == QLatin1String("replace") ? Publish::Replace : Publish::CreateNew;
    // The stop is armed last, after the probe and the encoding, so the first fsync it meets is the
    // one inside the save.
    if (qEnvironmentVariableIsSet("KRELVO_STOP_AT_FSYNC") && !seccompfilters::stopAtFirstFsync()) {
        std::fputs("unsupported\n", stdout);
        return 0;
    }
    // In the stopping case the process is held in the save and then killed, and anything still
    // buffered would be lost. The lines printed so far have to leave before the save begins.
    std::fflush(stdout);
    const WriteOutcome outcome = writeFileAtomically(dir + "/board.bmp", bytes, publish);
    std::fputs(outcome == WriteOutcome::Written      ? "done written\n"
                   : outcome == WriteOutcome::Exists ? "done exists\n"
                                                     : "done failed\n",
               stdout);
    std::fflush(stdout);
    return 0;
}

// Run as the second process of boardThatShrinksWhileReadIsReportedByTheDialog: loads
// "shrinking" from the folder named by KRELVO_LOAD_WHILE_SHRINKING through the real dialog while
// the file is cut to half just before its pixels are read, and says what the user saw.
int loadWhileShrinking(int argc, char** argv, const QString& folder)
{
    // The two other child functions work without an application object, but this one shows a real
    // dialog and must create it first. It does not return: both ways out leave through _Exit.
    QApplication app(argc, argv);
    BoardStub host;
    host.mode = TFileMode::Load;
    host.bareBoard(kBoardW, kBoardH);
    // copy() makes separate pixels, so the picture kept for the comparison cannot change along
    // with the host's image.
    const QImage before = host.image.copy();
    TfrmFiles dlg(host, folder);
    dlg.show();
    QApplication::processEvents();
    boxes::BoxRecorder recorder;
    const QString path = QFileInfo(folder + QStringLiteral("/shrinking.bmp")).canonicalFilePath();
    // Left in place: the filter binds this thread until the process ends, and its reads wait for
    // the supervisor.
    auto* shrink = new seccompfilters::ShrinkOnSecondRead(QFile::encodeName(path), QFileInfo(path).size() / 2);
    // _Exit ends the process without running destructors, so nothing tries to take down the dialog
    // or the filter while reads may still depend on it. It does not flush stdout either, which is
    // why every report is flushed by hand first.
    if (!shrink->installed()) {
        std::fputs("unsupported\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The user types a title without its extension, and the dialog adds ".bmp". The file prepared
    // by the parent is shrinking.bmp for that reason.
    dlg.edtFileName->setText(QStringLiteral("shrinking"));
    dlg.btnOKClick();
    // The parent searches for these exact lines, including the line break after each. Several
    // message boxes would be joined with a bar, so an extra box would break the match for the one
    // expected text.
    const QByteArray report = "shrunk " + QByteArray(shrink->shrunk() ? "yes" : "no") + "\nboxes "
        + recorder.texts.join(QLatin1Char('|')).toUtf8() + "\nboard " + (host.image == before ? "unchanged" : "changed")
        + "\ndialog " + (dlg.isVisible() ? "open" : "closed") + "\n";
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

int main(int argc, char** argv)
{
    // The child modes are looked for before anything else, which also keeps a child from running
    // the tests and starting children of its own. A shell in which one of these variables is
    // already set would run that mode instead of the tests.
    if (qEnvironmentVariableIsSet("KRELVO_SAVE_FOREVER"))
        return saveForever(qEnvironmentVariable("KRELVO_SAVE_FOREVER"));
    if (qEnvironmentVariableIsSet("KRELVO_SAVE_ONCE"))
        return saveOnce(qEnvironmentVariable("KRELVO_SAVE_ONCE"));
    if (qEnvironmentVariableIsSet("KRELVO_LOAD_WHILE_SHRINKING"))
        return loadWhileShrinking(argc, argv, qEnvironmentVariable("KRELVO_LOAD_WHILE_SHRINKING"));
    QApplication app(argc, argv);
    // A hand-written main takes the place of QTEST_MAIN, so this macro has to be called here; it
    // records the source folder that Qt Test uses to find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    TestFiles tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_files.moc"
