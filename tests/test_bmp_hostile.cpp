// Feeds the BMP reader and the library dialog a generated corpus of valid, damaged and absurd files.
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpReader.h"
#include "support/BmpForge.h"
#include "support/BoardStub.h"
#include "support/Boxes.h"
#include "support/Probes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

using namespace bmpforge;

namespace {

// Makes BMP files in memory, some whole and some damaged, and checks how the reader and the load
// dialog answer them. Each generator builds a Case with the outcome it allows and hands it to a
// sink. runCases is the sink that writes the case to a file, reads it with readBmpFile and lets
// judge decide. The dialog test feeds part of the same cases to a real dialog and compares what it
// does with a direct read. Peak memory is measured against one baseline taken before the first
// case.
constexpr int kBoardW = 800;
constexpr int kBoardH = 432;
// 67,108,864 pixels, just what 8192x8192 takes; the checks refuse only what is above it. At four
// bytes a pixel that is 256 MB, within the memory budget below.
constexpr qint64 kMaxPixels = qint64(64) * 1024 * 1024;
// Counted in kB, so 512 MB. It limits how far the peak rises over the start, not what is in use at
// one moment.
constexpr qint64 kMemoryBudgetKb = 512 * 1024;
constexpr int kDefaultRandomCases = 4000;
constexpr int kFewestRandomCases = 1000;

enum class Expect {
    Exact,   // must load with exactly the colours it was made with
    Invalid, // must be refused
    Either,  // damaged: refused, or loaded at a sane size
};

// One file to try and what may come of it. Cases are built by position, so the order of the fields
// matters to each place that lists them in braces.
struct Case {
    QString name;
    QByteArray bytes;
    Expect expect = Expect::Either;
    QImage image;                 // for Exact
    QRgb (*keep)(QRgb) = nullptr; // the bits of each pixel the encoding keeps
};

// An undamaged file together with the picture and layout it was made from. Generators keep these
// at hand because an edit can leave the bytes as they were, and the case is then judged against
// the picture.
struct Base {
    QString name;
    Layout layout;
    QImage image;
    QByteArray bytes;
};

// The same arguments are meant to give the same file, so a failing case can be made again from its
// layout, size and seed.
Base makeBase(const Layout& layout, int w, int h, std::uint32_t seed)
{
    Base b;
    b.layout = layout;
    // Up to 8 bits a pixel the pattern is held to the colours a palette can have, 2 for 1 bit, 16
    // for 4 and 256 for 8; deeper layouts pass 0.
    b.image = patternImage(w, h, layout.bpp <= 8 ? (1 << layout.bpp) : 0, seed);
    b.bytes = encode(b.image, layout);
    b.name = layoutName(layout) + QStringLiteral(" %1x%2").arg(w).arg(h);
    return b;
}

// Small bases whose every byte the truncation and mutation passes can afford to visit.
QList<Base> smallBases()
{
    // Sizes are small and often odd, so rows need padding: 7 pixels of 24 bits take 21 bytes and
    // are filled up to 24. Truncation makes one case for each byte here, so a larger base adds
    // cases in step with its size.
    return {makeBase(layoutOf(24, BiRgb, 40), 7, 5, 1),        makeBase(layoutOf(8, BiRgb, 40), 7, 5, 2),
            makeBase(layoutOf(4, BiRle4, 40), 13, 6, 3),       makeBase(layoutOf(8, BiRle8, 40, false, true), 13, 6, 4),
            makeBase(layoutOf(32, BiBitfields, 124), 5, 3, 5), makeBase(layoutOf(16, BiBitfields, 40), 6, 4, 6),
            makeBase(layoutOf(1, BiRgb, 108), 17, 3, 7),       makeBase(layoutOf(24, BiRgb, 52), 3, 2, 8),
            makeBase(layoutOf(8, BiRgb, 56, true), 5, 4, 9),   makeBase(layoutOf(4, BiRgb, 64), 9, 3, 10),
            makeBase(layoutOf(8, BiRgb, 12), 3, 3, 11),        makeBase(layoutOf(32, BiRgb, 40, true), 4, 4, 12),
            makeBase(layoutOf(16, BiRgb, 40), 5, 2, 13)};
}

// Board-sized bases, for the cases that only a full-size file can show.
QList<Base> boardBases()
{
    // The 24-bit one alone has 800 * 432 * 3 = 1,036,800 bytes of pixels, far too many to cut at
    // each of them.
    return {makeBase(layoutOf(8, BiRle8, 40), kBoardW, kBoardH, 21),
            makeBase(layoutOf(4, BiRle4, 40), kBoardW, kBoardH, 22),
            makeBase(layoutOf(1, BiRgb, 40), kBoardW, kBoardH, 23),
            makeBase(layoutOf(24, BiRgb, 40), kBoardW, kBoardH, 24),
            makeBase(layoutOf(32, BiBitfields, 124), kBoardW, kBoardH, 25)};
}

// Wraps an undamaged base as a case that must load. The keeper for its layout goes along, so bits
// the encoding cannot hold do not count as differences.
Case exactCase(const Base& b, const QString& name = {})
{
    return {name.isEmpty() ? b.name : name, b.bytes, Expect::Exact, b.image, keeperFor(b.layout)};
}

// Cases are made one at a time and handed to a sink, so no more than one board-sized file is held.
using Sink = std::function<void(const Case&)>;

void validCases(const Sink& sink)
{
    // Rows are padded to 32 bits, and at 1 bit a pixel 31, 33 and 64 pixels lie around that step:
    // they take 4, 8 and 8 bytes. The dialog test picks the board size and 7x5 out of this list,
    // so both must stay in it.
    const QList<QSize> sizes
        = {QSize(kBoardW, kBoardH), QSize(1, 1), QSize(2, 1), QSize(1, 7), QSize(3, 2), QSize(7, 5), QSize(31, 1),
           QSize(33, 17),           QSize(64, 3)};
    // Raised before each use, so each picture has a seed of its own, from 101 on.
    std::uint32_t seed = 100;
    for (const Layout& l : validLayouts())
        for (const QSize& s : sizes)
            sink(exactCase(makeBase(l, s.width(), s.height(), ++seed)));
}

void headerFieldCases(const Sink& sink)
{
    // Small numbers, header sizes, bit depths and the edges of 16-bit and 32-bit ranges. The last
    // two are negative when read as signed, which in the height field means rows stored from the
    // top down.
    const QList<std::uint32_t> values32 = {0u,
                                           1u,
                                           2u,
                                           3u,
                                           4u,
                                           5u,
                                           6u,
                                           11u,
                                           12u,
                                           13u,
                                           14u,
                                           16u,
                                           24u,
                                           32u,
                                           40u,
                                           41u,
                                           52u,
                                           54u,
                                           56u,
                                           64u,
                                           99u,
                                           108u,
                                           124u,
                                           255u,
                                           256u,
                                           257u,
                                           0x7fffu,
                                           0x8000u,
                                           0xffffu,
                                           0x10000u,
                                           0x7fffffffu,
                                           0x80000000u,
                                           0x80000001u,
                                           0xfffffffeu,
                                           0xffffffffu,
                                           std::uint32_t(-7),
                                           std::uint32_t(-432)};
    const QList<std::uint16_t> values16
        = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 48, 64, 255, 256, 0x7fff, 0x8000, 0xffff};
    // Each case changes one field of one base and leaves the rest alone, so a failure points at a
    // single field and value.
    for (const Base& b : smallBases()) {
        const QByteArray& orig = b.bytes;
        const std::uint32_t size = std::uint32_t(orig.size());
        const bool core = b.layout.headerSize == 12;
        const bool rle = b.layout.compression == BiRle4 || b.layout.compression == BiRle8;
        const std::uint32_t offset = get32(orig, OffDataOffset);
        // 64 bits wide, so that the product with a height of up to 2^31 further down does not
        // overflow.
        const std::int64_t width = b.image.width();

        auto add = [&](const QString& field, int at, int bytes, std::uint32_t v, Expect expect) {
            QByteArray m = orig;
            if (bytes == 2)
                set16(m, at, std::uint16_t(v));
            else
                set32(m, at, v);
            // The value written may be the one already there, such as 40 over a header size of 40.
            // The file is then whole and must load, whatever expectation the caller passed.
            if (m == orig)
                expect = Expect::Exact;
            Case c{b.name + QStringLiteral(" %1=0x%2").arg(field).arg(v, 0, 16), m, expect, {}, nullptr};
            if (expect == Expect::Exact) {
                c.image = b.image;
                c.keep = keeperFor(b.layout);
            }
            sink(c);
        };

        // The general values and those around the pixel offset and the file's end, where being one
        // off matters. The size is in the list itself: an offset equal to it leaves no data at
        // all.
        QList<std::uint32_t> offsets = values32;
        offsets << offset - 1 << offset + 1 << size - 1 << size << size + 1 << size * 2;
        for (std::uint32_t v : offsets) {
            // The file fields nobody needs, and the pixel offset: before the palette's end or at
            // the file's end it points at nothing; past the tightly packed data it leaves rows out.
            add(QStringLiteral("file size"), OffFileSize, 4, v, Expect::Exact);
            add(QStringLiteral("reserved"), OffReserved, 4, v, Expect::Exact);
            // Uncompressed pixels end with the file, so no other offset fits: with 120 bytes of
            // pixels from 54 on, an offset of 55 leaves 119. RLE data read from further in may
            // still decode. The true offset leaves the file unchanged, and `add` turns it into an
            // exact case.
            const bool offsetBad = v < offset || v >= size || (!rle && v != offset);
            add(QStringLiteral("pixel offset"), OffDataOffset, 4, v, offsetBad ? Expect::Invalid : Expect::Either);
            // Another known size moves where the palette and masks are looked for. Whether the
            // picture survives that depends on the base, so either outcome is allowed.
            const bool knownSize = v == 12 || v == 40 || v == 52 || v == 56 || v == 64 || v == 108 || v == 124;
            add(QStringLiteral("header size"), OffHeaderSize, 4, v, knownSize ? Expect::Either : Expect::Invalid);
        }
        // The 12-byte header has 16-bit fields at places of their own and neither a compression
        // nor a resolution field, so it gets its own loop and skips the rest.
        if (core) {
            for (std::uint16_t v : values16) {
                add(QStringLiteral("core width"), 18, 2, v, v == 0 ? Expect::Invalid : Expect::Either);
                add(QStringLiteral("core height"), 20, 2, v, v == 0 ? Expect::Invalid : Expect::Either);
                add(QStringLiteral("core planes"), 22, 2, v, v == 1 ? Expect::Exact : Expect::Invalid);
                const bool coreBpp = v == 1 || v == 4 || v == 8 || v == 24;
                add(QStringLiteral("core bpp"), 24, 2, v, coreBpp ? Expect::Either : Expect::Invalid);
            }
            continue;
        }
        for (std::uint32_t v : values32) {
            // Width and height are signed in the longer headers, so 0x80000000 and above are
            // negative here; a negative width has no meaning and must be refused.
            const std::int32_t s = std::int32_t(v);
            add(QStringLiteral("width"), OffWidth, 4, v, s <= 0 ? Expect::Invalid : Expect::Either);
            // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in
            // 32.
            const std::int64_t rows = s < 0 ? -std::int64_t(s) : s;
            // Refused are no rows at all, the lowest 32-bit value, too many pixels and RLE stored
            // top-down, which the format does not allow. At width 7 a height of 0x7fffffff gives
            // about 15 billion pixels, while 0x10000 gives 458,752 and stays open.
            const bool heightBad = s == 0 || v == 0x80000000u || rows * width > kMaxPixels || (rle && s < 0);
            add(QStringLiteral("height"), OffHeight, 4, v, heightBad ? Expect::Invalid : Expect::Either);
            // 0 to 3 are compressions the corpus itself knows; one that does not suit the base's
            // depth or data may be refused or not.
            add(QStringLiteral("compression"), OffCompression, 4, v, v > 3 ? Expect::Invalid : Expect::Either);
            // Uncompressed data needs no size field, and RLE data ends at its own end marker.
            add(QStringLiteral("image size"), OffImageSize, 4, v, Expect::Exact);
            add(QStringLiteral("x resolution"), OffXPels, 4, v, Expect::Exact);
            add(QStringLiteral("y resolution"), OffYPels, 4, v, Expect::Exact);
            // A palette picture uses as many table entries as the count and its depth allow (fewer
            // entries than its pixels index are refused); deeper pixels use no table at all.
            add(QStringLiteral("colours used"), OffColorsUsed, 4, v, b.layout.bpp > 8 ? Expect::Exact : Expect::Either);
            add(QStringLiteral("colours important"), OffColorsImportant, 4, v, Expect::Exact);
            // The masks, colour space, end points, gammas and profile fields of the longer headers.
            for (int at = 14 + 40; at + 4 <= 14 + b.layout.headerSize; at += 4)
                add(QStringLiteral("header+%1").arg(at - 14), at, 4, v, Expect::Either);
        }
        for (std::uint16_t v : values16) {
            add(QStringLiteral("planes"), OffPlanes, 2, v, v == 1 ? Expect::Exact : Expect::Invalid);
            // A known depth that is not the base's own reads the same bytes differently, so the
            // result is left open.
            const bool knownBpp = v == 1 || v == 4 || v == 8 || v == 16 || v == 24 || v == 32;
            add(QStringLiteral("bpp"), OffBitCount, 2, v, knownBpp ? Expect::Either : Expect::Invalid);
        }
        // The low byte is stored first, so 0x4142 lies in the file as 42 41. The right signature,
        // "BM", is 0x4d42.
        add(QStringLiteral("signature"), OffSignature, 2, 0x4142, Expect::Invalid); // "BA"
        add(QStringLiteral("signature"), OffSignature, 2, 0x424d, Expect::Invalid); // "MB"
        add(QStringLiteral("signature"), OffSignature, 2, 0, Expect::Invalid);
    }
}

// Makes files that end too early, all of which must be refused. The bases end with their pixel
// data, so there is no spare tail that could be lost without harm.
void truncationCases(const Sink& sink)
{
    // Lengths run from 0, an empty file, to one byte short. The full length is left out because
    // that file is valid.
    for (const Base& b : smallBases())
        for (int cut = 0; cut < b.bytes.size(); ++cut)
            sink({b.name + QStringLiteral(" cut at %1").arg(cut), b.bytes.left(cut), Expect::Invalid, {}, nullptr});
    for (const Base& b : boardBases()) {
        const int offset = int(get32(b.bytes, OffDataOffset));
        const int size = int(b.bytes.size());
        // Every offset through the headers and the palette, then a spread through the pixels.
        QList<int> cuts;
        for (int cut = 0; cut <= offset + 8; ++cut)
            cuts.append(cut);
        // 63 cuts at even steps, each moved on by up to 6 bytes. For the 24-bit board the step is
        // 16,200 bytes, a whole number of pixels; the added `k % 7` makes most cuts fall inside a
        // pixel or on another alignment.
        for (int k = 1; k < 64; ++k)
            cuts.append(offset + int(qint64(size - offset) * k / 64) + k % 7);
        // The last three lengths before the whole file, where a single missing byte has to be
        // noticed.
        cuts << size - 3 << size - 2 << size - 1;
        // The steps above can reach the end of a well-compressed file. A cut there would pass on
        // the whole file and wrongly demand that it be refused.
        for (int cut : cuts)
            if (cut < size)
                sink({b.name + QStringLiteral(" cut at %1").arg(cut), b.bytes.left(cut), Expect::Invalid, {}, nullptr});
    }
}

// The variable can raise the number of cases or lower it to 1000. Text that is no number counts as
// 0 and so gives 1000 too, not the default.
int randomCaseCount()
{
    if (!qEnvironmentVariableIsSet("KRELVO_HOSTILE_CASES"))
        return kDefaultRandomCases;
    return qMax(kFewestRandomCases, qEnvironmentVariableIntValue("KRELVO_HOSTILE_CASES"));
}

// Damages bases with one to six random edits each. The seed is fixed, so a case number names the
// same file on each run with the same standard library. An added, removed or moved draw changes
// the cases after it.
void randomCases(const Sink& sink)
{
    const int count = randomCaseCount();
    const QList<Base> small = smallBases();
    const QList<Base> board = boardBases();
    std::mt19937 rng(20240601u);
    // Gives 0 to n - 1, so `n` must be at least 1.
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const std::uint32_t boundary[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xffffu, 0x10000u, 0xffu};

    for (int i = 0; i < count; ++i) {
        // One case in ten damages a board-sized file, the rest the small ones.
        const Base& b = pick(10) == 0 ? board[pick(int(board.size()))] : small[pick(int(small.size()))];
        QByteArray m = b.bytes;
        const int headerEnd = qMin(int(m.size()), int(get32(m, OffDataOffset)) + 16);
        // Between one and six edits, applied one after another, so a later one works on bytes the
        // earlier ones have already moved.
        const int edits = 1 + pick(6);
        QStringList how;
        // Removals can use up a tiny file, and there is nothing left to draw a position from once
        // it is empty.
        for (int e = 0; e < edits && !m.isEmpty(); ++e) {
            // Half of the edits land in the headers and the palette, where they matter most.
            const int at = pick(2) == 0 ? pick(qMax(1, headerEnd)) : pick(int(m.size()));
            switch (pick(5)) {
            case 0:
                m[at] = char(pick(256));
                how << QStringLiteral("set@%1").arg(at);
                break;
            case 1:
                m[at] = char(m[at] ^ (1 << pick(8)));
                how << QStringLiteral("flip@%1").arg(at);
                break;
            case 2:
                // A word needs four bytes from here on. Near the end the edit is left out and also
                // missing from the name, so a name can list fewer edits than were drawn.
                if (at + 4 <= m.size()) {
                    set32(m, at, boundary[pick(8)]);
                    how << QStringLiteral("word@%1").arg(at);
                }
                break;
            case 3:
                // Inserting, like removing below, shifts what follows, so later fields are read
                // from the wrong bytes while the header still names the old offsets.
                m.insert(at, QByteArray(1 + pick(4), char(pick(256))));
                how << QStringLiteral("insert@%1").arg(at);
                break;
            default:
                m.remove(at, 1 + pick(4));
                how << QStringLiteral("remove@%1").arg(at);
                break;
            }
        }
        Case c{b.name + QStringLiteral(" #%1 ").arg(i) + how.join(QLatin1Char(' ')), m, Expect::Either, {}, nullptr};
        // Edits can cancel out, for instance when a byte is set to the value it had or one bit is
        // flipped twice. Such a file is whole and has to load exactly.
        if (m == b.bytes) {
            c.expect = Expect::Exact;
            c.image = b.image;
            c.keep = keeperFor(b.layout);
        }
        sink(c);
    }
}

// Judges one result; empty when it is one the case allows.
QString judge(const Case& c, const BmpRead& r)
{
    const bool ok = r.result == BmpReadResult::Ok;
    switch (c.expect) {
    case Expect::Exact: {
        if (!ok)
            return QStringLiteral("refused a valid file");
        // Size and format come first, so the pixel comparison below works on two pictures of the
        // same shape.
        if (r.image.format() != QImage::Format_RGB32 || r.image.size() != c.image.size())
            return QStringLiteral("loaded at the wrong size or format");
        return probes::firstDifference(r.image, c.image, c.keep);
    }
    case Expect::Invalid:
        // A result that says the file cannot be opened is wrong as well, since the case file has
        // just been written and is there to be read.
        if (r.result != BmpReadResult::Invalid)
            return ok ? QStringLiteral("loaded a file that must be refused") : QStringLiteral("said it cannot open it");
        return r.image.isNull() ? QString() : QStringLiteral("refused but returned an image");
    case Expect::Either:
        if (r.result == BmpReadResult::Invalid)
            return r.image.isNull() ? QString() : QStringLiteral("refused but returned an image");
        if (!ok)
            return QStringLiteral("said it cannot open it");
        if (r.image.isNull() || r.image.format() != QImage::Format_RGB32)
            return QStringLiteral("loaded without an RGB32 image");
        // The limit is on the area, multiplied in 64 bits so that two large sides cannot wrap to a
        // small number.
        if (qint64(r.image.width()) * r.image.height() > kMaxPixels)
            return QStringLiteral("loaded an absurd %1x%2").arg(r.image.width()).arg(r.image.height());
        return {};
    }
    // Reached by a value outside the enum alone, as each named case above returns.
    return QStringLiteral("unknown expectation");
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks (256 MB by default) resident to catch late use; thousands of
// file-sized buffers would fill that and hide what the reader itself holds from the peak-memory
// check. A smaller quarantine still catches use after free. ASAN_OPTIONS overrides this.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}
#endif

// The slots run in the order they are declared and share the folder, the memory baseline and the
// running total. The peak of a process does not go down, so each memory check covers the slots
// before it too, and the order matters to the last dialog test.
class TestBmpHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyValidEncodingLoadsExactlyAtEverySize();
    void absurdHeaderFieldsAreRefusedOrHarmless();
    void truncationAtAnyOffsetIsInvalid();
    void randomDamageEndsInInvalidOrASaneImage();
    void corpusThroughTheDialogEndsInExactlyOneOutcome();
    void smallFileClaimingAHugeBoardTakesNoMemoryInTheDialog();
    void cleanupTestCase();

private:
    // Writes each case to a real file, reads it and collects what went wrong.
    void runCases(const std::function<void(const Sink&)>& generate, const char* what);

    // Held by pointer because the place is chosen in initTestCase. The folder and the files in it
    // are removed when this is destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
    // The peak before the first case; the budget checks in runCases and cleanupTestCase subtract
    // it, leaving out what the program took just to start.
    qint64 startPeakKb_ = 0;
    qint64 total_ = 0;
};

// Tens of thousands of short-lived files: on a memory file system when there is one, so the run
// does not wait on a disk that others are busy with.
std::unique_ptr<QTemporaryDir> caseFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable()) {
        // Qt replaces the XXXXXX with characters that make the name unique, so runs side by side
        // do not share a folder.
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/krelvo-hostile-XXXXXX"));
        if (dir->isValid())
            return dir;
    }
    // Handed back unchecked; initTestCase tests whether it is valid.
    return std::make_unique<QTemporaryDir>();
}

void TestBmpHostile::initTestCase()
{
    dir_ = caseFolder();
    QVERIFY(dir_->isValid());
    startPeakKb_ = probes::peakRssKb();
    QVERIFY(startPeakKb_ > 0);
}

void TestBmpHostile::runCases(const std::function<void(const Sink&)>& generate, const char* what)
{
    // One path for all cases: each write replaces the file before it, so the folder does not grow
    // with the corpus.
    const QString path = dir_->filePath(QStringLiteral("case.bmp"));
    QStringList failures;
    QElapsedTimer clock;
    clock.start();
    // Below any real time, so the first case is recorded as the slowest so far even when it takes
    // 0 ms.
    qint64 slowestMs = -1;
    QString slowest;
    qint64 count = 0;
    int ok = 0, invalid = 0;
    generate([&](const Case& c) {
        ++count;
        {
            // The inner block closes the file, which puts its buffered bytes on disk before the
            // reader opens it.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(c.bytes) != c.bytes.size()) {
                failures.append(c.name + QStringLiteral(": could not write the case file"));
                return;
            }
        }
        QElapsedTimer one;
        one.start();
        const BmpRead r = readBmpFile(path);
        if (one.elapsed() > slowestMs) {
            slowestMs = one.elapsed();
            slowest = c.name;
        }
        (r.result == BmpReadResult::Ok ? ok : invalid)++;
        const QString verdict = judge(c, r);
        // The first 20 failures are enough for a message. The run goes on past them, so the counts
        // and the slowest case still cover the whole corpus.
        if (!verdict.isEmpty() && failures.size() < 20)
            failures.append(c.name + QStringLiteral(": ") + verdict);
    });
    // Added before the checks, because a failing one leaves the function at once and the total
    // would miss these cases.
    total_ += count;
    qInfo("%s: %lld cases (%d loaded, %d refused) in %lld ms; slowest %lld ms (%s)", what, count, ok, invalid,
          qint64(clock.elapsed()), slowestMs, qPrintable(slowest));
    // A generator that makes nothing would otherwise pass without testing anything.
    QVERIFY(count > 0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    const qint64 grown = probes::peakRssKb() - startPeakKb_;
    QVERIFY2(grown < kMemoryBudgetKb, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grown)));
}

void TestBmpHostile::everyValidEncodingLoadsExactlyAtEverySize()
{
    runCases(validCases, "valid encodings");
}

void TestBmpHostile::absurdHeaderFieldsAreRefusedOrHarmless()
{
    runCases(headerFieldCases, "header fields");
}

void TestBmpHostile::truncationAtAnyOffsetIsInvalid()
{
    runCases(truncationCases, "truncations");
}

void TestBmpHostile::randomDamageEndsInInvalidOrASaneImage()
{
    runCases(randomCases, "random damage");
}

void TestBmpHostile::corpusThroughTheDialogEndsInExactlyOneOutcome()
{
    const QString folder = dir_->filePath(QStringLiteral("users")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    const QString path = titlePath(folder, QStringLiteral("hostile"));
    // Compared word for word with the text of the box, so it has to change together with the
    // dialog's message.
    const QString sizeText = QStringLiteral("ファイルの縦x横が一致していません。");

    BoardStub host;
    host.mode = TFileMode::Load;
    TfrmFiles dlg(host, folder);
    boxes::BoxRecorder boxes;
    QStringList failures;
    qint64 tried = 0;
    int loaded = 0, refused = 0, wrongSize = 0;

    // Every valid board-sized encoding, and a spread through each damaged corpus.
    auto replay = [&](const Case& c) {
        ++tried;
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(c.bytes) != c.bytes.size()) {
                failures.append(c.name + QStringLiteral(": could not write the case file"));
                return;
            }
        }
        // The dialog reads a board knowing its size: a sound header of another size is enough.
        const BmpRead direct = readBmpFile(path, QSize(kBoardW, kBoardH));
        // A fresh board for each case. The picture left by an earlier load could otherwise pass
        // for the result of this one.
        host.bareBoard(kBoardW, kBoardH);
        const QImage before = host.image.copy();
        // A successful load closes the dialog, so it is shown again; after a refusal it is still
        // open.
        if (!dlg.isVisible())
            dlg.show();
        dlg.edtFileName->setText(QStringLiteral("hostile"));
        // Cleared right before the click, so the boxes found afterwards belong to this case.
        boxes.texts.clear();
        dlg.btnOKClick();

        // Stays empty unless one of three patterns fits in full: the boxes, the dialog being open
        // or closed and the board must all agree. A half-done load, such as a message with a
        // changed board, fits none and fails as unequal to each expected word.
        QString outcome;
        if (boxes.texts.isEmpty() && !dlg.isVisible() && host.image == direct.image) {
            outcome = QStringLiteral("loaded");
            ++loaded;
        } else if (boxes.texts == QStringList{invalidImageText()} && dlg.isVisible() && host.image == before) {
            outcome = QStringLiteral("invalid");
            ++refused;
        } else if (boxes.texts == QStringList{sizeText} && dlg.isVisible() && host.image == before) {
            outcome = QStringLiteral("size");
            ++wrongSize;
        }
        // The direct read decides what the dialog should do. Any result other than a load or a
        // wrong size counts as invalid here.
        QString expected = QStringLiteral("invalid");
        if (direct.result == BmpReadResult::Ok)
            expected = QStringLiteral("loaded");
        else if (direct.result == BmpReadResult::WrongSize)
            expected = QStringLiteral("size");
        if (outcome != expected && failures.size() < 20)
            failures.append(c.name + QStringLiteral(": expected ") + expected + QStringLiteral(", saw ")
                            + (outcome.isEmpty() ? boxes.texts.join(QLatin1Char('|')) : outcome));
    };
    // Makes a sink that passes on the first case and each n-th after it: with 97, cases 0, 97, 194
    // and so on. The counter lives in the returned lambda, so each generator below starts from 0.
    auto every = [&](int n) {
        return [&replay, n, i = 0](const Case& c) mutable {
            if (i++ % n == 0)
                replay(c);
        };
    };
    // The board-sized files are there to load, and the 7x5 ones are sound files of another size,
    // the surest source of the third outcome.
    validCases([&](const Case& c) {
        if (c.image.size() == QSize(kBoardW, kBoardH) || c.image.size() == QSize(7, 5))
            replay(c);
    });
    headerFieldCases(every(97));
    truncationCases(every(211));
    randomCases(every(23));
    dlg.hide();
    total_ += tried;
    qInfo("through the dialog: %lld cases (%d loaded, %d refused, %d of another size)", tried, loaded, refused,
          wrongSize);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // All three outcomes must have come up, or the comparison above would say nothing about the
    // one that is missing.
    QVERIFY(loaded > 0 && refused > 0 && wrongSize > 0);
}

// 1,080 bytes in the library that claim an 8192x8192 picture (RLE8, one end-of-bitmap marker):
// the dialog says the size does not match without making room for a single pixel.
void TestBmpHostile::smallFileClaimingAHugeBoardTakesNoMemoryInTheDialog()
{
    const QString folder = dir_->filePath(QStringLiteral("users")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    Layout rle;
    rle.bpp = 8;
    rle.compression = BiRle8;
    rle.fullPalette = true;
    // One row is enough to get a header and palette of the right width. The pixel data is then
    // swapped for the bare end marker and the height raised, so the test itself does not make the
    // huge picture.
    QImage flat(8192, 1, QImage::Format_RGB32);
    flat.fill(paletteColour(0));
    QByteArray bytes = withPixelData(encode(flat, rle), QByteArray::fromHex("0001"));
    // 8192 * 8192 is exactly kMaxPixels, so the claim is not above the pixel limit, and what the
    // dialog has to object to is the size of the board.
    set32(bytes, OffHeight, 8192);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes and the 2-byte
    // marker: 54 + 1024 + 2 = 1080.
    QCOMPARE(bytes.size(), 1080);
    QVERIFY(byteio::writeFile(titlePath(folder, QStringLiteral("huge")), bytes));
    BoardStub host;
    host.mode = TFileMode::Load;
    host.bareBoard(kBoardW, kBoardH);
    const QImage before = host.image.copy();
    TfrmFiles dlg(host, folder);
    dlg.show();
    dlg.edtFileName->setText(QStringLiteral("huge"));
    boxes::BoxRecorder boxes;
    // The corpus before it peaked far below what decoding this file would take.
    const qint64 peakBefore = probes::peakRssKb();
    dlg.btnOKClick();
    const qint64 grown = probes::peakRssKb() - peakBefore;
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("ファイルの縦x横が一致していません。")});
    QVERIFY(dlg.isVisible());
    QCOMPARE(probes::imageMismatch(host.image, before), QString());
    // A decoded 8192x8192 picture would take 256 MB at four bytes a pixel, sixteen times this
    // limit.
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grown)));
    dlg.hide();
}

// Runs after the last slot even if some failed, and so applies the budget to the dialog tests as
// well, which do not go through runCases.
void TestBmpHostile::cleanupTestCase()
{
    const qint64 grown = probes::peakRssKb() - startPeakKb_;
    qInfo("hostile corpus: %lld cases in all; peak memory grew by %lld kB", total_, grown);
    QVERIFY2(grown < kMemoryBudgetKb, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grown)));
}

// The dialog tests show real widgets, so this program needs the full application object.
QTEST_MAIN(TestBmpHostile)
#include "test_bmp_hostile.moc"
