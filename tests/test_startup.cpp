// Unit tests of the start-up state, the asset loading, the blank board and the shutdown.
#include "app/logic/Unit_Main.h"
#include "platform/Canvas.h"
#include "platform/Sound.h"
#include "support/Bytes.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The macro has to expand to a string literal, since the slash is joined to it by literal
// concatenation. The trailing slash lets the tests append a sheet name directly, and loadSheets is
// given its folder with a closing slash too.
const QString assetDir = QStringLiteral(KRELVO_ASSET_DIR "/");

// The data functions for missing and unreadable sheets loop over this list, so a name added here
// gets its own rows there and is copied by copySheets.
const QStringList sheetNames{"Ukezara.bmp", "Chalk.bmp", "Erase.bmp", "MotiChalk.bmp", "Hand.bmp", "Moji.bmp"};

// Copies the six real sheets into `dir`; false when one cannot be copied.
bool copySheets(const QTemporaryDir& dir)
{
    // QFile::copy refuses to overwrite, so `dir` must not hold any of these names yet.
    for (const QString& name : sheetNames)
        if (!QFile::copy(assetDir + name, dir.filePath(name)))
            return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the suffix, which then runs once per row, so the
// two names must match exactly. The tests build their own MainState, and their own temporary
// folder where they need files, so none depends on what another left behind.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initConstants_boardColourAndChalkSize();
    void initConstants_chalkColors_data();
    void initConstants_chalkColors();
    void createBoard_blackTopAndSideLinesNoBottomLine_data();
    void createBoard_blackTopAndSideLinesNoBottomLine();
    void createBoard_everyOtherPixelIsBoardColour();
    void loadSound_missingFileLeavesEntryZeroEmpty();
    void loadSound_existingFileHeldByteForByte();
    void loadSound_fileLargerThanAnySoundIsNotRead_data();
    void loadSound_fileLargerThanAnySoundIsNotRead();
    void loadSound_fileUpToTheBoundIsRead();
    void loadSound_fileThatCannotBeReadIsSilent();
    void loadSound_linkToASoundIsFollowed();
    void loadSound_folderThatCannotBeSearchedHoldsNoSound();
    void loadSheets_realAssetsLoadAsRgb32();
    void loadSheets_anyBmpDepthLoadsExactlyAsRgb32_data();
    void loadSheets_anyBmpDepthLoadsExactlyAsRgb32();
    void loadSheets_missingSheetNamed_data();
    void loadSheets_missingSheetNamed();
    void loadSheets_sheetThatIsNoBmpNamed_data();
    void loadSheets_sheetThatIsNoBmpNamed();
    void loadSheets_linkToASheetIsFollowed();
    void loadSheets_sheetSmallerThanItsCellsNamed_data();
    void loadSheets_sheetSmallerThanItsCellsNamed();
    void loadBoard_copiesIntoTheBoardsOwnPixelsAndShowsThem();
    void formClose_freesEverythingAndIsSafeTwice();
    void tick_afterFormCloseDoesNothing();
    void mouse_afterFormCloseDoesNothing();
};

void TestStartup::initConstants_boardColourAndChalkSize()
{
    MainState s;
    s.initConstants();
    // A TColor holds red in its lowest byte, then green, then blue, so 20480 = 80 * 256 is pure
    // green 80, the same value as RGB(0, 80, 0) on the next line.
    QCOMPARE(s.BoardColor, TColor(20480));
    QCOMPARE(s.BoardColor, RGB(0, 80, 0));
    QCOMPARE(s.ChalkSize, 6);
    // Each channel of the wipe colour lies 3 above the board's: 0 + 3, 80 + 3, 0 + 3.
    QCOMPARE(s.wipeColor(), RGB(3, 83, 3));
    // Setting the constants leaves the rest of the start state alone.
    QCOMPARE(int(s.SelChalk), 0);
    QVERIFY(s.KonaList.empty());
}

void TestStartup::initConstants_chalkColors_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<TColor>("color");
    // The colours are spelled out as red + 256 * green + 65536 * blue, so the byte order is
    // checked without leaning on RGB(). Yellow, for example, is 255 + 64512 + 1966080 = 2030847.
    QTest::newRow("white") << 0 << TColor(255 + 256 * 255 + 65536 * 255);
    QTest::newRow("yellow") << 1 << TColor(255 + 256 * 252 + 65536 * 30);
    QTest::newRow("pink") << 2 << TColor(233 + 256 * 135 + 65536 * 193);
    QTest::newRow("light blue") << 3 << TColor(130 + 256 * 200 + 65536 * 230);
    QTest::newRow("ochre") << 4 << TColor(180 + 256 * 140 + 65536 * 75);
    QTest::newRow("green") << 5 << TColor(85 + 256 * 150 + 65536 * 85);
}

void TestStartup::initConstants_chalkColors()
{
    QFETCH(int, i);
    QFETCH(TColor, color);
    MainState s;
    s.initConstants();
    QCOMPARE(s.ChalkColors[size_t(i)], color);
}

void TestStartup::createBoard_blackTopAndSideLinesNoBottomLine_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("black");
    QTest::newRow("(0, 0)") << 0 << 0 << true;
    QTest::newRow("(400, 0)") << 400 << 0 << true;
    // The side lines run down to the last row, 431, so both bottom corners are black although the
    // rest of that row is not. The row (798, 431) also shows that the right line is one pixel
    // wide.
    QTest::newRow("(0, 431)") << 0 << 431 << true;
    QTest::newRow("(799, 431)") << 799 << 431 << true;
    QTest::newRow("(799, 0)") << 799 << 0 << true;
    QTest::newRow("(1, 1)") << 1 << 1 << false;
    QTest::newRow("(400, 431)") << 400 << 431 << false;
    QTest::newRow("(798, 431)") << 798 << 431 << false;
}

void TestStartup::createBoard_blackTopAndSideLinesNoBottomLine()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, black);
    MainState s;
    s.initConstants();
    s.createBoard();
    // The expected colour is read from the state itself, which is why initConstants runs before
    // the comparison; the colour's own value is pinned by initConstants_boardColourAndChalkSize.
    QCOMPARE(fixtures::px(s.bmpBoard, x, y), black ? RGB(0, 0, 0) : s.BoardColor);
}

void TestStartup::createBoard_everyOtherPixelIsBoardColour()
{
    MainState s;
    s.initConstants();
    s.createBoard();
    QCOMPARE(s.bmpBoard.size(), QSize(800, 432));
    // The screen is 480 - 432 = 48 rows taller than the board.
    QCOMPARE(s.bmpScreen.size(), QSize(800, 480));
    QCOMPARE(s.bmpBoard.format(), QImage::Format_RGB32);
    QCOMPARE(s.bmpScreen.format(), QImage::Format_RGB32);
    QCOMPARE(s.boardHeight(), 432);
    // All 800 * 432 = 345600 pixels are compared by hand, and QFAIL leaves the function at the
    // first wrong one, so the log names a single position.
    for (int y = 0; y < 432; ++y)
        for (int x = 0; x < 800; ++x) {
            // Row 431 is absent from this condition on purpose: between the side lines it must
            // have the board colour.
            const bool line = y == 0 || x == 0 || x == 799;
            if (fixtures::px(s.bmpBoard, x, y) != (line ? RGB(0, 0, 0) : s.BoardColor))
                QFAIL(qPrintable(QStringLiteral("board pixel (%1, %2) wrong").arg(x).arg(y)));
        }
}

void TestStartup::loadSound_missingFileLeavesEntryZeroEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainState s;
    // A failed load still leaves one entry in the list, an empty one, so index 0 can be read
    // whether or not a sound was found.
    QVERIFY(!s.loadSound(dir.filePath("start0.wav")));
    QCOMPARE(s.WavList.Count(), 1);
    QVERIFY(s.WavList.Items(0).isEmpty());

    // A folder or a pipe of that name is no sound file either (a pipe would block the read).
    QVERIFY(QDir(dir.path()).mkdir("start0.wav"));
    QVERIFY(!s.loadSound(dir.filePath("start0.wav")));
    // mkfifo returns 0 on success. It takes a native path, hence encodeName.
    QVERIFY(mkfifo(QFile::encodeName(dir.filePath("pipe.wav")).constData(), 0600) == 0);
    QVERIFY(!s.loadSound(dir.filePath("pipe.wav")));
    // Nor is a device that never ends.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.wav")));
    // Links to ordinary files are accepted (see loadSound_linkToASoundIsFollowed), so it is the
    // kind of the target that has to be judged here, not the link.
    QVERIFY(!s.loadSound(dir.filePath("zero.wav")));
    // The same state went through all four attempts, so this also shows that none of them left
    // bytes in entry 0.
    QVERIFY(s.WavList.Items(0).isEmpty());
}

void TestStartup::loadSound_existingFileHeldByteForByte()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The length is passed because the header contains zero bytes: 4 + 4 + 8 = 16. Without it the
    // array would end at the first zero, after 5 bytes.
    QByteArray bytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    // 37 is odd and so shares no factor with 256, which makes the sequence 0, 37, 74, ... pass
    // through all 256 byte values before it repeats. The 3000 bytes thus include zeros and line
    // ends, which a text-mode read or a C string would damage.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i * 37 % 256));
    QVERIFY(byteio::writeFile(dir.filePath("start0.wav"), bytes));

    MainState s;
    QVERIFY(s.loadSound(dir.filePath("start0.wav")));
    QCOMPARE(s.WavList.Count(), 1);
    QCOMPARE(s.WavList.Items(0), bytes);

    // The real sound of the program is held whole as well.
    MainState real;
    QVERIFY(real.loadSound(assetDir + "start0.wav"));
    QFile f(assetDir + "start0.wav");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(real.WavList.Items(0), f.readAll());
    QVERIFY(real.WavList.Items(0).startsWith("RIFF"));
}

// Sparse files: they cost no disk, and reading one would cost its whole size in memory.
void TestStartup::loadSound_fileLargerThanAnySoundIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    // The smallest size that must be refused; loadSound_fileUpToTheBoundIsRead covers the largest
    // one that is accepted.
    QTest::newRow("one byte over the bound") << maxSoundFileBytes + 1;
    QTest::newRow("1 GB") << (qint64(1) << 30);
    // The 64-bit cast comes before the shift, as 4 << 30 does not fit an int. Cut to 32 bits this
    // size would be 1, and the 64 GB of the next row would be 0, so a size kept in too narrow a
    // type would pass the bound.
    QTest::newRow("4 GB and one byte") << (qint64(4) << 30) + 1;
    QTest::newRow("64 GB") << (qint64(64) << 30);
}

void TestStartup::loadSound_fileLargerThanAnySoundIsNotRead()
{
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("start0.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF....WAVE");
    // resize extends the file past the 12 bytes written without storing the gap, which is what
    // makes it sparse.
    QVERIFY(f.resize(size));
    f.close();

    // Taken before the state exists, so the difference checked at the end spans everything
    // loadSound does.
    const qint64 peakBefore = probes::peakRssKb();
    MainState s;
    // The file is there, so no missing-sound box; its sound is silence.
    QVERIFY(s.loadSound(dir.filePath("start0.wav")));
    QCOMPARE(s.WavList.Count(), 1);
    QVERIFY(s.WavList.Items(0).isEmpty());
    QVERIFY2(probes::peakRssKb() - peakBefore < 4096, "the file was read into memory");
}

void TestStartup::loadSound_fileUpToTheBoundIsRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("start0.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    QVERIFY(f.resize(maxSoundFileBytes - 4));
    // The write position is still 4, just after "RIFF", so without the seek the tail would land
    // there. From here its 4 bytes fill the file to exactly maxSoundFileBytes.
    QVERIFY(f.seek(maxSoundFileBytes - 4));
    f.write("tail");
    // Closing flushes the buffered tail before loadSound opens the file by its path.
    f.close();

    MainState s;
    QVERIFY(s.loadSound(dir.filePath("start0.wav")));
    const QByteArray& wav = s.WavList.Items(0);
    QCOMPARE(wav.size(), maxSoundFileBytes);
    QVERIFY(wav.startsWith("RIFF"));
    QVERIFY(wav.endsWith("tail"));
}

void TestStartup::loadSound_fileThatCannotBeReadIsSilent()
{
    if (geteuid() == 0)
        QSKIP("file permissions do not bind root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(byteio::writeFile(dir.filePath("start0.wav"), "RIFF....WAVE"));
    // An empty permission set removes even the owner's read right. The folder can still be
    // searched, so the file is known to exist: loadSound returns true and entry 0 stays empty.
    QVERIFY(QFile::setPermissions(dir.filePath("start0.wav"), QFileDevice::Permissions()));
    MainState s;
    QVERIFY(s.loadSound(dir.filePath("start0.wav")));
    QVERIFY(s.WavList.Items(0).isEmpty());
}

void TestStartup::loadSound_linkToASoundIsFollowed()
{
    // The sound is one of the program's own files, like the sheets; an installer may link it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("shared"));
    QVERIFY(byteio::writeFile(dir.filePath("shared/chalk.wav"), "RIFF....WAVEfmt "));
    // QFile::link takes the existing file first and the name of the new link second.
    QVERIFY(QFile::link(dir.filePath("shared/chalk.wav"), dir.filePath("start0.wav")));
    MainState s;
    QVERIFY(s.loadSound(dir.filePath("start0.wav")));
    QCOMPARE(s.WavList.Items(0), QByteArray("RIFF....WAVEfmt "));
}

void TestStartup::loadSound_folderThatCannotBeSearchedHoldsNoSound()
{
    if (geteuid() == 0)
        QSKIP("file permissions do not bind root");
    // Nothing can be known of a name in a folder that may not be searched: the sound counts as
    // missing there, so the program goes on to look beside its sheets.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("closed"));
    QVERIFY(byteio::writeFile(dir.filePath("closed/start0.wav"), "RIFF....WAVE"));
    // Read without execute permission on a folder lets its names be listed but not looked up, so
    // the file inside cannot be examined. That is why the result is false here, while an
    // unreadable file in an open folder gives true.
    QVERIFY(QFile::setPermissions(dir.filePath("closed"), QFileDevice::ReadOwner));
    // QTemporaryDir can only delete the folder once it is accessible again. The guard is declared
    // after `dir`, so it is destroyed first, and it also runs when a failing QVERIFY returns
    // early.
    const auto reopen = qScopeGuard([&dir] {
        QFile::setPermissions(dir.filePath("closed"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    MainState s;
    QVERIFY(!s.loadSound(dir.filePath("closed/start0.wav")));
    QVERIFY(s.WavList.Items(0).isEmpty());
}

void TestStartup::loadSheets_realAssetsLoadAsRgb32()
{
    MainState s;
    // loadSheets answers with an empty string when all sheets load, and otherwise with the file
    // name of the first one that does not.
    QCOMPARE(s.loadSheets(assetDir), QString());
    // The smallest width and height each sheet may have. The same numbers stand in
    // loadSheets_sheetSmallerThanItsCellsNamed_data, so a change to one table needs the other
    // changed too.
    const struct {
        QImage* img;
        int w, h;
    } least[] = {{&s.bmpUkezara, 1, 48},     {&s.bmpChalk, 312, 11}, {&s.bmpErase, 128, 72},
                 {&s.bmpMotiChalk, 240, 40}, {&s.bmpHand, 24, 74},   {&s.bmpMoji, 512, 128}};
    for (const auto& l : least) {
        QVERIFY(!l.img->isNull());
        QCOMPARE(l.img->format(), QImage::Format_RGB32);
        QVERIFY(l.img->width() >= l.w);
        QVERIFY(l.img->height() >= l.h);
    }
    // Every sheet holds art within its cells, not only the black key.
    for (const auto& l : least) {
        bool art = false;
        // Both loops stop at the first pixel that is not black. Only the least area is searched,
        // so art lying outside it does not count.
        for (int y = 0; y < l.h && !art; ++y)
            for (int x = 0; x < l.w && !art; ++x)
                art = fixtures::px(*l.img, x, y) != 0;
        QVERIFY(art);
    }
}

void TestStartup::loadSheets_anyBmpDepthLoadsExactlyAsRgb32_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("24-bit") << int(QImage::Format_RGB888);
    QTest::newRow("8-bit palette") << int(QImage::Format_Indexed8);
    QTest::newRow("32-bit with alpha") << int(QImage::Format_ARGB32);
}

void TestStartup::loadSheets_anyBmpDepthLoadsExactlyAsRgb32()
{
    QFETCH(int, format);
    // The synthetic sheets have few colours, so every depth holds them exactly.
    MainState source;
    fixtures::setUp(source);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const SheetFile& sheet : source.sheets()) {
        const QImage img = sheet.image->convertToFormat(QImage::Format(format));
        QCOMPARE(img.format(), QImage::Format(format));
        QVERIFY(img.save(dir.filePath(sheet.name), "BMP"));
    }

    MainState s;
    QCOMPARE(s.loadSheets(dir.path() + "/"), QString());
    const auto loaded = s.sheets();
    const auto expected = source.sheets();
    // The two lists are matched by index, which relies on sheets() giving the same order for every
    // state. firstDifference returns an empty string for equal images.
    for (size_t i = 0; i < loaded.size(); ++i) {
        QCOMPARE(loaded[i].image->format(), QImage::Format_RGB32);
        const QString diff = probes::firstDifference(*loaded[i].image, *expected[i].image);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(loaded[i].name, diff)));
    }
}

void TestStartup::loadSheets_missingSheetNamed_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("named");
    for (const QString& n : sheetNames)
        QTest::newRow(qPrintable(n)) << QStringList{n} << n;
    // Hand.bmp is listed first but Chalk.bmp is expected: the answer follows the order of loading,
    // not the order of removal.
    QTest::newRow("Hand and Chalk: the first in load order") << QStringList{"Hand.bmp", "Chalk.bmp"} << "Chalk.bmp";
    QTest::newRow("all six") << sheetNames << "Ukezara.bmp";
}

void TestStartup::loadSheets_missingSheetNamed()
{
    QFETCH(QStringList, removed);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copySheets(dir));
    MainState s;
    // Loading the full set first proves the copied folder is good, so the later failure can only
    // come from the removal. The second load uses a fresh state, so no sheet from the first can
    // stand in for a missing one.
    QCOMPARE(s.loadSheets(dir.path() + "/"), QString());

    for (const QString& n : removed)
        QVERIFY(QFile::remove(dir.filePath(n)));
    MainState t;
    QCOMPARE(t.loadSheets(dir.path() + "/"), named);
}

void TestStartup::loadSheets_sheetThatIsNoBmpNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // A PNG under a .bmp name is a valid picture, and a loader that chose its decoder by content
    // would accept it. These rows demand that it is refused.
    for (const QString& n : sheetNames)
        QTest::newRow(qPrintable(n + " as PNG")) << n << "png";
    QTest::newRow("Moji.bmp as text") << "Moji.bmp"
                                      << "text";
    QTest::newRow("Ukezara.bmp empty") << "Ukezara.bmp"
                                       << "empty";
    QTest::newRow("Hand.bmp a folder") << "Hand.bmp"
                                       << "folder";
    // Cut inside the pixels, a sheet would load with black rows where its art should be.
    for (const QString& n : sheetNames)
        QTest::newRow(qPrintable(n + " cut to half")) << n << "half";
    // The smallest possible cut, which a check that tolerates a nearly complete file would miss.
    QTest::newRow("Moji.bmp without its last byte") << "Moji.bmp"
                                                    << "last byte";
    QTest::newRow("Chalk.bmp without its last row") << "Chalk.bmp"
                                                    << "last row";
}

void TestStartup::loadSheets_sheetThatIsNoBmpNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copySheets(dir));
    const QString path = dir.filePath(name);
    QImage real(assetDir + name);
    QVERIFY(!real.isNull());
    QFile original(assetDir + name);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // The copy has to go before the cases below: mkdir fails if the name is taken. The bytes were
    // read from the asset folder, so they are still at hand.
    QVERIFY(QFile::remove(path));
    // BMP rows are padded to a multiple of 4 bytes; this takes 24 bits per pixel. A width of 313
    // gives (7512 + 31) / 32 = 235, times 4 = 940 bytes: 939 of pixels and 1 of padding. Only the
    // "last row" case uses it.
    const int rowBytes = (real.width() * 24 + 31) / 32 * 4;
    // Each value of `kind` from the data function has its branch here, and the final else takes
    // "folder". A new kind without a branch of its own would silently be tested as a folder.
    if (kind == "half")
        QVERIFY(byteio::writeFile(path, bytes.left(bytes.size() / 2)));
    else if (kind == "last byte")
        QVERIFY(byteio::writeFile(path, bytes.chopped(1)));
    else if (kind == "last row")
        QVERIFY(byteio::writeFile(path, bytes.chopped(rowBytes)));
    else if (kind == "png")
        QVERIFY(real.save(path, "PNG"));
    else if (kind == "text")
        QVERIFY(byteio::writeFile(path, "this is not a picture\n"));
    else if (kind == "empty")
        QVERIFY(byteio::writeFile(path, QByteArray()));
    else
        QVERIFY(QDir(dir.path()).mkdir(name));

    MainState s;
    QCOMPARE(s.loadSheets(dir.path() + "/"), name);
}

void TestStartup::loadSheets_linkToASheetIsFollowed()
{
    // The sheets are the program's own files; an installer may put links to them beside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copySheets(dir));
    QVERIFY(QDir(dir.path()).mkdir("shared"));
    // The file is moved rather than copied, so the old name is free for the link and the pixels
    // can only be reached through it.
    QVERIFY(QFile::rename(dir.filePath("Moji.bmp"), dir.filePath("shared/Moji.bmp")));
    QVERIFY(QFile::link(dir.filePath("shared/Moji.bmp"), dir.filePath("Moji.bmp")));
    MainState s;
    QCOMPARE(s.loadSheets(dir.path() + "/"), QString());
    // The asset is converted before comparing because loaded sheets are in RGB32 whatever format
    // the file decodes to.
    QCOMPARE(probes::firstDifference(s.bmpMoji, QImage(assetDir + "Moji.bmp").convertToFormat(QImage::Format_RGB32)),
             QString());
}

void TestStartup::loadSheets_sheetSmallerThanItsCellsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const QList<QPair<QString, QSize>> least{{"Ukezara.bmp", {1, 48}}, {"Chalk.bmp", {312, 11}},
                                             {"Erase.bmp", {128, 72}}, {"MotiChalk.bmp", {240, 40}},
                                             {"Hand.bmp", {24, 74}},   {"Moji.bmp", {512, 128}}};
    for (const auto& [name, size] : least) {
        QTest::newRow(qPrintable(name + " 1x1")) << name << QSize(1, 1);
        // Ukezara.bmp needs only 1 column, and one fewer would be an image of width 0, which is
        // null and cannot be saved.
        if (size.width() > 1)
            QTest::newRow(qPrintable(name + " a column short")) << name << QSize(size.width() - 1, size.height());
        QTest::newRow(qPrintable(name + " a row short")) << name << QSize(size.width(), size.height() - 1);
        // Wider than needed does not make up for rows missing.
        QTest::newRow(qPrintable(name + " wide but a row short")) << name << QSize(size.width() * 2, size.height() - 1);
    }
}

// A sound BMP too small for the cells cut from it would start the program with the date or the
// tray's items unseen; it is named as a sheet that cannot be read. The least sizes themselves load
// (loadSheets_anyBmpDepthLoadsExactlyAsRgb32 uses sheets of exactly those sizes).
void TestStartup::loadSheets_sheetSmallerThanItsCellsNamed()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copySheets(dir));
    QVERIFY(QFile::remove(dir.filePath(name)));
    QImage small(size, QImage::Format_RGB32);
    // An even grey that is not black, in a well-formed file, leaves the size as the only reason to
    // refuse the sheet.
    small.fill(qRgb(200, 200, 200));
    QVERIFY(small.save(dir.filePath(name), "BMP"));
    MainState s;
    QCOMPARE(s.loadSheets(dir.path() + "/"), name);
}

void TestStartup::loadBoard_copiesIntoTheBoardsOwnPixelsAndShowsThem()
{
    MainState s;
    fixtures::setUp(s);
    // The first tick shows what setUp left pending and the second finds nothing to do. Only from
    // that quiet state does the true result after loadBoard prove that loadBoard asked for a
    // redraw.
    QVERIFY(s.tick());
    QVERIFY(!s.tick()); // nothing left to show
    // constBits does not detach the image, so the address can be compared later. Assigning the
    // picture to bmpBoard instead of copying its pixels would change it.
    const uchar* pixels = s.bmpBoard.constBits();
    QImage picture(800, 432, QImage::Format_RGB32);
    probes::fillPattern(picture);
    // Passing 24-bit pixels forces a conversion, so the check for RGB32 below means something.
    s.loadBoard(picture.convertToFormat(QImage::Format_RGB888));
    QCOMPARE(s.bmpBoard.constBits(), pixels); // the board keeps its buffer
    QCOMPARE(s.bmpBoard.format(), QImage::Format_RGB32);
    QCOMPARE(probes::firstDifference(s.bmpBoard, picture), QString());
    QVERIFY(s.tick()); // the next frame shows it
    // Clear of the pointer at the top-left corner.
    QCOMPARE(probes::firstDifference(s.bmpScreen.copy(100, 100, 600, 300), picture.copy(100, 100, 600, 300)),
             QString());
}

void TestStartup::formClose_freesEverythingAndIsSafeTwice()
{
    MainState s;
    fixtures::setUp(s);
    // This assigns to an existing entry, so it relies on setUp having left one in the list.
    s.WavList.Items(0) = QByteArray("RIFF....WAVE");
    s.KonaList.Add({10, 10, 0});
    s.KonaList.Add({20, 20, 1});
    s.DrawScreen();

    s.FormClose();
    QVERIFY(s.closed);
    // The board, the screen and the six sheets; an image added to MainState has to be added here
    // to be covered.
    for (const QImage* img :
         {&s.bmpBoard, &s.bmpScreen, &s.bmpUkezara, &s.bmpChalk, &s.bmpErase, &s.bmpMotiChalk, &s.bmpHand, &s.bmpMoji})
        QVERIFY(img->isNull());
    QVERIFY(s.KonaList.empty());
    // Shutdown removes the entry itself, unlike a failed loadSound, which leaves an empty one.
    // Items(0) is therefore no longer valid after FormClose.
    QCOMPARE(s.WavList.Count(), 0);

    // The second call starts from null images and empty lists and has to leave them that way.
    s.FormClose();
    QVERIFY(s.closed);
    QVERIFY(s.bmpBoard.isNull());
    QVERIFY(s.KonaList.empty());
    QCOMPARE(s.WavList.Count(), 0);
}

void TestStartup::tick_afterFormCloseDoesNothing()
{
    MainState s;
    fixtures::setUp(s);
    s.KonaList.Add({10, 10, 0});
    s.FormClose();
    // Even dust that arrives after shutdown is not moved or drawn.
    s.KonaList.Add({100, 100, 2});
    // With dust in the list and the screen marked for redrawing there is work pending, so a false
    // result from tick must come from the closed state.
    s.invalidateScreen();
    ScriptedRandom r;
    // Declared after `r`, so it is destroyed first and does not outlast the generator it refers
    // to.
    ScopedRandom use(r);
    QVERIFY(!s.tick());
    QCOMPARE(r.drawn(), 0);
    QVERIFY(s.bmpScreen.isNull());
    // The dust is still at the place it was added, so tick returned before moving anything.
    QCOMPARE(s.KonaList.Items(0).X, 100);
    QCOMPARE(s.KonaList.Items(0).Y, 100);
}

void TestStartup::mouse_afterFormCloseDoesNothing()
{
    MainState s;
    fixtures::setUp(s);
    // The counters start before the first mouse call, so the zeros checked at the end cover the
    // whole test, not only the part after FormClose.
    probes::FakeHost host(&s);
    s.host = &host;
    // A single scripted draw, meant for the calls made while the state is still open.
    ScriptedRandom r{{2, 1}};
    ScopedRandom use(r);
    s.FormMouseMove(100, 100);
    s.FormMouseDown(mbRight, 100, 100);
    s.FormMouseDown(mbLeft, 100, 100);
    // The script is used up before shutdown, so any draw after FormClose would have nothing left
    // to take and would show in the checks below.
    QCOMPARE(r.left(), 0u);
    s.FormClose();

    // Whatever the window still passes on after shutdown draws no number, sheds no dust, draws
    // nothing and asks nothing of the window.
    s.FormMouseMove(150, 150);
    // On an open board a press here would choose a chalk; SelChalk staying 0 shows that it was
    // ignored.
    s.FormMouseDown(mbLeft, sessions::stickAt(3).x(), sessions::stickAt(3).y());
    s.FormMouseDown(mbLeft, sessions::menuAt().x(), sessions::menuAt().y());
    s.FormMouseUp(mbLeft, 160, 160);
    s.FormMouseUp(mbRight, 160, 160);
    s.FormMouseDown(mbLeft, 200, 200);
    // The count runs over the whole test: the one draw came before FormClose and none followed.
    QCOMPARE(r.drawn(), 1);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QVERIFY(s.KonaList.empty());
    QVERIFY(s.bmpBoard.isNull());
    QCOMPARE(host.paints, 0);
    QCOMPARE(host.popups, 0);
    QCOMPARE(int(s.SelChalk), 0);
    // The last position from before shutdown remains, although the later calls passed 150, 160 and
    // 200.
    QCOMPARE(s.OldX, 100);
    QCOMPARE(s.OldY, 100);
}

// The guiless main creates no GUI application, so the tests need no display; QImage works without
// one. The moc file has to be included because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
