// Checks that the committed sprite sheets, icons and chalk sound load and are drawn where the program reads them,
// and how the generator's comparison judges a drawing that differs from them.

#include "support/Bytes.h"
#include "support/ImageDiff.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

#include <cstdlib>
#include <vector>

#ifndef KRELVO_ASSET_DIR
#error "KRELVO_ASSET_DIR must name the folder holding the assets"
#endif
#ifndef KRELVO_MAKE_ASSETS
#error "KRELVO_MAKE_ASSETS must name the asset generator"
#endif

namespace {

// Loads the committed assets and holds them to fixed expectations, then runs the asset generator
// against copies of them. The sheet slots share one path: loadBmp decodes the file and shownPixels
// counts the pixels of a cell that are not the key colour, so each row states what a rectangle
// must or must not show. A slot with a partner ending in _data runs once for each row that partner
// adds. comparison copies the assets to a temporary folder, applies at most one edit there and
// judges the generator by its exit code. readWave decodes the sound into samples for chalkSound to
// measure.
QString assetPath(const QString& name)
{
    return QStringLiteral(KRELVO_ASSET_DIR) + QLatin1Char('/') + name;
}

// Reads a sheet strictly as BMP, whatever its content looks like.
QImage loadBmp(const QString& name)
{
    // The named format and the switched-off content detection go together: a PNG saved under a
    // .bmp name gives a null image here instead of loading.
    QImageReader reader(assetPath(name), "bmp");
    reader.setDecideFormatFromContent(false);
    // Converting a null image gives a null image, so a failed read still reaches the caller's
    // isNull check.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The key colour is pure black. An RGB32 image reports alpha 255, so black reads as 0xFF000000;
// the mask drops the alpha, without which the comparison with 0 would not match.
bool isKey(QRgb c)
{
    return (c & 0xFFFFFFu) == 0;
}

// Counts the pixels of `r` that are not the key colour. `r` has to lie inside the image, because
// pixel() outside it returns a meaningless value that could be counted as shown.
int shownPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence `<=`: QRect(52, 0,
    // 52, 11) scans x 52 to 103 and y 0 to 10.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!isKey(img.pixel(x, y)))
                ++n;
    return n;
}

// The parts of a WAVE file the sound check needs. Samples of all channels stay interleaved as in
// the file, so the number of frames is the number of samples divided by `channels`.
struct Wave {
    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    std::vector<qint16> samples;
};

// Walks the RIFF chunks for "fmt " and "data"; leaves format 0 when the file is not a WAVE.
Wave readWave(const QString& path)
{
    Wave w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return w;
    const QByteArray d = f.readAll();
    // The first 12 bytes are "RIFF", a length and "WAVE". The length is not looked at; the walk
    // below is bounded by the real file size.
    if (d.size() < 12 || d.left(4) != "RIFF" || d.mid(8, 4) != "WAVE")
        return w;
    qsizetype pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= d.size()) {
        const QByteArray id = d.mid(pos, 4);
        const quint32 len = byteio::get32(d, pos + 4);
        const qsizetype body = pos + 8;
        // A chunk that claims more bytes than the file holds ends the walk, and what was read up
        // to then is returned. The sum is made in qsizetype, so a length near 4 GB does not wrap
        // in a 64-bit build.
        if (body + qsizetype(len) > d.size())
            break;
        // The fields sit at fixed places in the chunk: format at 0, channels at 2, rate at 4 and
        // bits at 14. Bytes 8 to 13, the byte rate and the block size, are skipped.
        if (id == "fmt " && len >= 16) {
            w.format = byteio::get16(d, body);
            w.channels = byteio::get16(d, body + 2);
            w.rate = byteio::get32(d, body + 4);
            w.bits = byteio::get16(d, body + 14);
            // Data that comes before the format chunk is passed over, since its sample width is
            // not known yet.
            haveFmt = true;
        } else if (id == "data" && haveFmt && w.bits == 16) {
            // Written as `i + 1 < len` so that a length of 0 does not wrap below zero and an odd
            // last byte is dropped: 5 bytes give the samples at 0 and 2.
            for (quint32 i = 0; i + 1 < len; i += 2)
                w.samples.push_back(qFromLittleEndian<qint16>(d.constData() + body + i));
        }
        // RIFF chunks start at even offsets. A chunk of 5 bytes is followed by one pad byte that
        // its length does not count, so the next one starts 6 bytes after this body.
        pos = body + len + (len & 1);
    }
    return w;
}

// Copies every committed asset (LICENSES.md aside) into `to`, as the generator would draw them.
bool copyAssets(const QString& to)
{
    const QString from = QStringLiteral(KRELVO_ASSET_DIR);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The relative path keeps the subfolders, so an icon lands under icons/ in the copy as
        // well.
        const QString rel = QDir(from).relativeFilePath(it.next());
        if (rel == QLatin1String("LICENSES.md"))
            continue;
        const QString target = to + QLatin1Char('/') + rel;
        // QFile::copy neither makes folders nor overwrites a file, so the folder is made first and
        // the target must not exist yet.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(it.filePath(), target))
            return false;
    }
    return true;
}

// Moves one channel of the first opaque pixel with room for it by `levels`, and saves the PNG anew.
bool nudgeIconPixel(const QString& path, int levels)
{
    QImage img(path, "png");
    if (img.isNull())
        return false;
    // In this format setPixel stores the colour as given. In an indexed image it would take a
    // palette index, and a premultiplied one could round the channels.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // The room test keeps the change at exactly `levels`: with 2 levels, green 253 becomes
            // 255, while 254 would wrap round to 0 and differ by 254.
            if (qAlpha(c) == 255 && qGreen(c) + levels <= 255) {
                img.setPixel(x, y, qRgba(qRed(c), qGreen(c) + levels, qBlue(c), 255));
                return img.save(path, "png");
            }
        }
    // With no suitable pixel the file stays as it was, and false makes the caller fail instead of
    // comparing an unchanged icon.
    return false;
}

// Adds `delta` to the byte at `offset` from the end (counted from 1).
bool nudgeByte(const QString& path, int fromEnd, int delta)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray d = f.readAll();
    if (d.size() < fromEnd)
        return false;
    // `fromEnd` must be at least 1: 1 is the last byte, and 0 would point just past it. The sum
    // wraps within the byte, so 0xFF plus 1 becomes 0x00.
    d[d.size() - fromEnd] = char(d[d.size() - fromEnd] + delta);
    // Reading left the position at the end of the file; without the seek the edited copy would be
    // appended. The length is unchanged, so no old bytes remain behind it.
    return f.seek(0) && f.write(d) == d.size();
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void sheetLoadsAsBmp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The sizes are the least a sheet may have, not exact ones: the slot compares with `>=`.
        QTest::newRow("tray") << "Ukezara.bmp" << 1 << 48;
        QTest::newRow("chalk sticks") << "Chalk.bmp" << 312 << 11;
        QTest::newRow("eraser") << "Erase.bmp" << 128 << 72;
        QTest::newRow("held chalk") << "MotiChalk.bmp" << 240 << 40;
        QTest::newRow("hand") << "Hand.bmp" << 24 << 74;
        QTest::newRow("letters") << "Moji.bmp" << 512 << 128;
    }
    void sheetLoadsAsBmp()
    {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        const QImage img = loadBmp(file);
        QVERIFY2(!img.isNull(), qPrintable(file));
        QVERIFY(img.width() >= width);
        QVERIFY(img.height() >= height);

        // Uncompressed 24 bits per pixel, so colour keying sees the exact colours drawn.
        QFile f(assetPath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The 14-byte file header and the 40-byte info header together. In them the bit count is
        // at offset 28 and the compression at 30, where 0 stands for uncompressed.
        const QByteArray head = f.read(54);
        QCOMPARE(head.size(), 54);
        QCOMPARE(head.left(2), QByteArray("BM"));
        QCOMPARE(byteio::get16(head, 28), quint16(24));
        QCOMPARE(byteio::get32(head, 30), quint32(0));
    }

    void cellHasContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<int>("least");
        // Six cells side by side. The last chalk stick starts at 260 and ends at 312, the width
        // sheetLoadsAsBmp asks for; the held chalks end at 240 in the same way.
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("chalk stick %d", i) << "Chalk.bmp" << QRect(52 * i, 0, 52, 11) << 300;
            QTest::addRow("held chalk %d", i) << "MotiChalk.bmp" << QRect(40 * i, 0, 40, 40) << 300;
        }
        // Ten digits of 32 pixels fill the top row up to 320, where the month sign starts. In the
        // second row the seventh weekday starts at 384 and ends where the menu button begins.
        for (int d = 0; d < 10; ++d)
            QTest::addRow("digit %d", d) << "Moji.bmp" << QRect(32 * d, 0, 32, 64) << 120;
        QTest::newRow("month sign") << "Moji.bmp" << QRect(320, 0, 64, 64) << 200;
        QTest::newRow("day sign") << "Moji.bmp" << QRect(384, 0, 64, 64) << 200;
        for (int w = 1; w <= 7; ++w)
            QTest::addRow("weekday %d", w) << "Moji.bmp" << QRect(64 * (w - 1), 64, 64, 64) << 200;
        QTest::newRow("menu button") << "Moji.bmp" << QRect(448, 64, 64, 64) << 1500;
        QTest::newRow("eraser") << "Erase.bmp" << QRect(0, 0, 128, 72) << 3000;
        QTest::newRow("hand") << "Hand.bmp" << QRect(0, 0, 24, 74) << 600;
    }
    void cellHasContent()
    {
        QFETCH(QString, file);
        QFETCH(QRect, cell);
        QFETCH(int, least);
        const QImage img = loadBmp(file);
        // This comes before the count, as shownPixels relies on the cell lying inside the image.
        QVERIFY(img.rect().contains(cell));
        const int shown = shownPixels(img, cell);
        QVERIFY2(shown >= least, qPrintable(QStringLiteral("%1 pixels shown").arg(shown)));
        // Something around each drawing stays transparent: a cell is not a filled block.
        QVERIFY(shown < cell.width() * cell.height());
    }

    void hotSpotShows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("area");
        QTest::newRow("fingertip") << "Hand.bmp" << QRect(3, 0, 8, 6);
        // The middle of the upper 64 rows of the eraser; the 8 rows below them are the ones
        // keyedOut wants empty.
        QTest::newRow("eraser felt") << "Erase.bmp" << QRect(64, 32, 1, 1);
        for (int i = 0; i < 6; ++i)
            QTest::addRow("held chalk %d tip", i) << "MotiChalk.bmp" << QRect(40 * i + 3, 3, 1, 1);
    }
    void hotSpotShows()
    {
        QFETCH(QString, file);
        QFETCH(QRect, area);
        const QImage img = loadBmp(file);
        QVERIFY(shownPixels(img, area) > 0);
    }

    // Points that must stay transparent: around the drawings and, for the menu button,
    // the rows that lie over the board.
    void keyedOut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("area");
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("chalk stick %d corner", i) << "Chalk.bmp" << QRect(52 * i, 0, 1, 1);
            // Two by two pixels at each top corner. The cell is 40 wide, so the far corner takes
            // columns 38 and 39.
            QTest::addRow("held chalk %d corner", i) << "MotiChalk.bmp" << QRect(40 * i, 0, 2, 2);
            QTest::addRow("held chalk %d far corner", i) << "MotiChalk.bmp" << QRect(40 * i + 38, 0, 2, 2);
        }
        QTest::newRow("hand top right") << "Hand.bmp" << QRect(20, 0, 4, 4);
        QTest::newRow("eraser below") << "Erase.bmp" << QRect(0, 64, 128, 8);
        QTest::newRow("menu button top rows") << "Moji.bmp" << QRect(448, 64, 64, 8);
    }
    void keyedOut()
    {
        QFETCH(QString, file);
        QFETCH(QRect, area);
        const QImage img = loadBmp(file);
        QCOMPARE(shownPixels(img, area), 0);
    }

    void trayHasNoKeyColour()
    {
        const QImage tray = loadBmp(QStringLiteral("Ukezara.bmp"));
        // The loop below reads 48 rows, so a shorter sheet has to fail here first.
        QVERIFY(tray.height() >= 48);
        for (int y = 0; y < 48; ++y)
            QVERIFY2(!isKey(tray.pixel(0, y)), qPrintable(QStringLiteral("row %1 is black").arg(y)));
    }

    void iconLoads()
    {
        const QImage icon(assetPath(QStringLiteral("Krelvo.png")), "png");
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(64, 64));
    }

    // The desktop's icons: each hicolor size is that size, transparent around the frame and
    // opaque on the board; the scalable one is an SVG of the same 64-unit drawing.
    void desktopIcons_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void desktopIcons()
    {
        QFETCH(int, size);
        const QImage icon(assetPath(QStringLiteral("icons/krelvo-%1.png").arg(size)), "png");
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        // A point of the 64-unit drawing scaled to this size. The product comes before the
        // division, since 20 / 64 alone would be 0: at size 16 the point is (5, 10).
        const QRgb board = icon.pixel(size * 20 / 64, size * 42 / 64);
        QCOMPARE(qAlpha(board), 255);
        QVERIFY2(qGreen(board) > qRed(board) + 30 && qGreen(board) > qBlue(board) + 30,
                 qPrintable(QString::number(board, 16)));
        if (size == 64) {
            const QImage window(assetPath(QStringLiteral("Krelvo.png")), "png");
            // The 64-pixel desktop icon must be the same picture as the window icon. Both go to
            // one format first, so a difference in how they are stored does not count.
            QCOMPARE(probes::imageMismatch(window.convertToFormat(QImage::Format_ARGB32),
                                           icon.convertToFormat(QImage::Format_ARGB32)),
                     QString());
        }
    }

    void scalableIcon()
    {
        QFile f(assetPath(QStringLiteral("icons/krelvo.svg")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("svg"));
        QCOMPARE(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 64 64"));
        int shapes = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            // Shapes are counted at any depth and by their start alone; a self-closing element
            // also reports an end, which would count it twice.
            if (xml.isStartElement() && (xml.name() == QLatin1String("rect") || xml.name() == QLatin1String("path")))
                ++shapes;
        }
        // atEnd() is true after a parse error too, so this has to hold before the count means
        // anything.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(shapes, 6);
    }

    // The generator's comparison of a drawing with the committed assets: the antialiased PNG icons
    // may differ by the rounding of another CPU's SIMD path (two levels a channel), nothing else may
    // differ at all.
    void comparison_data()
    {
        // The change is a key that comparison matches against its chain of names. A key matching
        // none of them, like "none", leaves the copy untouched, so a new row needs its branch
        // there.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the same files") << "none" << true;
        QTest::newRow("a desktop icon one level off in one pixel") << "icon+1" << true;
        QTest::newRow("a desktop icon two levels off") << "icon+2" << true;
        QTest::newRow("a desktop icon three levels off") << "icon+3" << false;
        QTest::newRow("the window icon one level off") << "window+1" << true;
        QTest::newRow("the window icon redrawn at another size") << "window-size" << false;
        QTest::newRow("a sheet one level off in one pixel") << "sheet+1" << false;
        QTest::newRow("the sound one sample bit off") << "sound+1" << false;
        QTest::newRow("the SVG one byte off") << "svg+1" << false;
        QTest::newRow("an icon that is no PNG") << "icon-garbage" << false;
        QTest::newRow("a file missing") << "missing" << false;
        QTest::newRow("a file too many") << "extra" << false;
    }
    void comparison()
    {
        QFETCH(QString, change);
        QFETCH(bool, accepted);
        QTemporaryDir drawn;
        QVERIFY(drawn.isValid());
        QVERIFY(copyAssets(drawn.path()));
        const QString at = drawn.path() + QLatin1Char('/');
        if (change == QLatin1String("icon+1"))
            QVERIFY(nudgeIconPixel(at + QStringLiteral("icons/krelvo-22.png"), 1));
        else if (change == QLatin1String("icon+2"))
            QVERIFY(nudgeIconPixel(at + QStringLiteral("icons/krelvo-128.png"), 2));
        else if (change == QLatin1String("icon+3"))
            QVERIFY(nudgeIconPixel(at + QStringLiteral("icons/krelvo-22.png"), 3));
        else if (change == QLatin1String("window+1"))
            QVERIFY(nudgeIconPixel(at + QStringLiteral("Krelvo.png"), 1));
        else if (change == QLatin1String("window-size"))
            QVERIFY(QImage(at + QStringLiteral("Krelvo.png"))
                        .scaled(63, 63)
                        .save(at + QStringLiteral("Krelvo.png"), "png"));
        else if (change == QLatin1String("sheet+1"))
            QVERIFY(nudgeByte(at + QStringLiteral("Chalk.bmp"), 100, 1));
        else if (change == QLatin1String("sound+1"))
            QVERIFY(nudgeByte(at + QStringLiteral("start0.wav"), 2, 1));
        else if (change == QLatin1String("svg+1"))
            QVERIFY(nudgeByte(at + QStringLiteral("icons/krelvo.svg"), 20, 1));
        else if (change == QLatin1String("icon-garbage"))
            QVERIFY(nudgeByte(at + QStringLiteral("icons/krelvo-48.png"), 30, 1));
        else if (change == QLatin1String("missing"))
            QVERIFY(QFile::remove(at + QStringLiteral("icons/krelvo-16.png")));
        else if (change == QLatin1String("extra"))
            QVERIFY(QFile::copy(at + QStringLiteral("Hand.bmp"), at + QStringLiteral("Hand2.bmp")));

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets a platform plugin that needs no display, so the check also runs where
        // there is none.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KRELVO_MAKE_ASSETS),
                {QStringLiteral("--compare"), QStringLiteral(KRELVO_ASSET_DIR), drawn.path()});
        // Also false when the generator could not be started, which must not pass for a refusal.
        QVERIFY(p.waitForFinished(60000));
        const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
        // The exit code means something only after a normal exit. Without this check a crash could
        // satisfy the rows that expect a refusal.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Works both ways: a zero exit on a row to be refused fails just like a non-zero exit on
        // one to be accepted. The generator's own output is the message.
        QVERIFY2((p.exitCode() == 0) == accepted, said.constData());
    }

    void chalkSound()
    {
        const Wave w = readWave(assetPath(QStringLiteral("start0.wav")));
        // An unreadable file or one that is no WAVE leaves the format at 0 and stops here.
        QCOMPARE(w.format, quint16(1)); // PCM
        QCOMPARE(w.bits, quint16(16));
        // This and the rate check also keep the two divisions below from dividing by zero.
        QVERIFY(w.channels >= 1);
        QVERIFY(w.rate >= 8000);
        const size_t frames = w.samples.size() / w.channels;
        // At least one frame means at least one sample, which front() and back() further down
        // need.
        QVERIFY(frames > 0);
        const double seconds = double(frames) / w.rate;
        QVERIFY2(seconds < 0.5, qPrintable(QString::number(seconds)));

        // It starts at once: the first 5 ms are clearly audible.
        const size_t early = w.rate * 5 / 1000 * w.channels;
        int earlyPeak = 0;
        // The count covers all channels, 220 samples for mono at 44100 Hz, and is bounded by the
        // sound's real length in case it is shorter.
        for (size_t i = 0; i < early && i < w.samples.size(); ++i)
            earlyPeak = std::max(earlyPeak, std::abs(int(w.samples[i])));
        QVERIFY2(earlyPeak > 1000, qPrintable(QString::number(earlyPeak)));

        // No click at either end, no clipping anywhere.
        QVERIFY(std::abs(int(w.samples.front())) <= 300);
        QVERIFY(std::abs(int(w.samples.back())) <= 300);
        for (const qint16 s : w.samples)
            QVERIFY(s > -32767 && s < 32767);
    }
};

// A core application is enough, as QImage works without a GUI application and the generator runs
// in a process of its own.
QTEST_GUILESS_MAIN(TestAssets)
#include "test_assets.moc"
