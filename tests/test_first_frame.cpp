// What the first frame waits for: the libraries loaded and the work done before it, and the work
// left for after it, which must not outlive a window closed before it runs.
//
// The cases run in order in one process: which libraries are loaded is the process's own state,
// so the ones that look at it come before anything loads them.
#include "app/ui/Unit_MainWindow.h"
#include "platform/FrameImage.h"
#include "support/MainWindowProbe.h"
#include "support/StartedWindow.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdint>
#include <dlfcn.h>

namespace {

// Whether a library whose path contains `part` is mapped into this process.
bool mapped(const QByteArray& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

bool sdlLoaded()
{
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sdl)
        dlclose(sdl); // only drops the reference RTLD_NOLOAD took
    return sdl != nullptr;
}

// Asks the window to close as its first paint begins: the request is queued ahead of everything
// the paint itself queues.
class CloseOnFirstPaint : public QObject {
public:
    explicit CloseOnFirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool closed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !asked_) {
            asked_ = true;
            QMetaObject::invokeMethod(
                this, [this] { closed = window_->close(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    bool asked_ = false;
};

} // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void programNeedsNoSdlToStart()
    {
        // SDL and the libraries it brings are loaded by the sound once the first frame is out; a
        // program that names it among its needed libraries loads them all before main().
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KRELVO_BIN)});
        QVERIFY(readelf.waitForFinished(30000));
        QCOMPARE(readelf.exitCode(), 0);
        const QByteArray dynamic = readelf.readAllStandardOutput();
        QVERIFY2(dynamic.contains("(NEEDED)"), dynamic.constData());
        QVERIFY2(!dynamic.contains("libSDL2"), dynamic.constData());
    }

    void closedBetweenFirstFrameAndWhatFollowsIt()
    {
        // The first paint queues what follows it; a close that comes before that runs has shut
        // the sound down and freed its image, so nothing is started and no dialog is built.
        Started win;
        QVERIFY(win.start(false));
        CloseOnFirstPaint closer(&win.w);
        win.w.show();
        QTRY_VERIFY(closer.closed);
        QCOMPARE(win.frames.frames, 1);
        QTest::qWait(50);
        QVERIFY(probes::libraryDialog() == nullptr);
        QVERIFY(!sdlLoaded());
        QVERIFY(!win.w.sound.deviceOpen());
    }

    void beforeTheFirstFrameNoSdlNorImagePlugins()
    {
        Started win;
        QVERIFY(win.start(false));
        // Sheets, icon, board and screen are ready, and nothing else was loaded for them: the
        // image format plugins Qt loads when left to guess a format, or SDL.
        QVERIFY(!win.w.state.bmpScreen.isNull());
        QVERIFY(!win.w.windowIcon().isNull());
        QTest::qWait(50);
        QVERIFY(!mapped("/imageformats/"));
        QVERIFY(!sdlLoaded());
        QVERIFY(!win.w.sound.deviceOpen());
        // Once the first frame is out, the sound comes up on its own thread, and the library
        // dialog is built.
        win.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win.w));
        QTRY_VERIFY(win.frames.frames > 0);
        QTRY_VERIFY(probes::libraryDialog() != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(win.w.sound.deviceOpen(), 20000);
        QVERIFY(sdlLoaded());
    }

    void frameImagesAreOrdinaryImages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("board") << QSize(800, 432) << QImage::Format_RGB32;
        QTest::newRow("screen") << QSize(800, 480) << QImage::Format_RGB32;
        QTest::newRow("over one huge page") << QSize(1024, 1024) << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("two by two") << QSize(2, 2) << QImage::Format_RGB32;
    }

    void frameImagesAreOrdinaryImages()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QImage img = newFrameImage(size.width(), size.height(), format);
        QCOMPARE(img.size(), size);
        QCOMPARE(img.format(), format);
        QCOMPARE(img.bytesPerLine(), qsizetype(size.width()) * 4);
        // On a boundary of its own where huge pages can back it.
        QCOMPARE(reinterpret_cast<std::uintptr_t>(img.constBits()) % (std::uintptr_t(2) << 20), std::uintptr_t(0));
        // Written in place, every pixel its own; a copy keeps what it had when the image changes.
        const uchar* buffer = img.constBits();
        img.fill(qRgb(0, 80, 0));
        reinterpret_cast<QRgb*>(img.scanLine(size.height() - 1))[size.width() - 1] = qRgb(255, 255, 255);
        QCOMPARE(img.constBits(), buffer);
        QCOMPARE(img.pixel(0, 0), qRgb(0, 80, 0));
        QCOMPARE(img.pixel(size.width() - 1, size.height() - 1), qRgb(255, 255, 255));
        const QImage kept = img;
        img.fill(qRgb(0, 0, 0));
        QCOMPARE(kept.pixel(0, 0), qRgb(0, 80, 0));
        QCOMPARE(img.pixel(0, 0), qRgb(0, 0, 0));
    }

    void frameImageOfNoSize()
    {
        QVERIFY(newFrameImage(0, 480, QImage::Format_RGB32).isNull());
        QVERIFY(newFrameImage(800, -1, QImage::Format_RGB32).isNull());
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_first_frame.moc"
