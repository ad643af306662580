// The main window of Krelvo.
#include "app/ui/Unit_MainWindow.h"

#include "files/logic/BmpWriter.h"
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Random.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The three buttons the board knows; back, forward and the rest have no part in it.
std::optional<TMouseButton> toButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return std::nullopt;
    }
}

// A Shift key's identity: its key code where the platform gives one, so the two Shift keys are
// told apart; never 0, which stands for a Shift key not seen going down.
quint32 shiftKeyId(const QKeyEvent* e)
{
    if (e->nativeScanCode() != 0)
        return e->nativeScanCode();
    if (e->nativeVirtualKey() != 0)
        return e->nativeVirtualKey();
    return 1;
}

constexpr double tickMs = 1000.0 / 60.0;

// Icons by kind only: the stock provider reads each listed file to guess its type, which hangs on
// a pipe or a kernel file and stalls the dialog on slow disks.
class PlainIconProvider final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QStringLiteral("フォルダー") : info.suffix();
    }
};

// Where the export dialog opens: the folder of the last export of this run while that folder is
// there, else the user's pictures folder, else home. Never the program's own folder, where the
// sheets lie.
QString exportStartFolder(const QString& lastExport)
{
    if (!lastExport.isEmpty() && QFileInfo(lastExport).isDir())
        return lastExport;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

// A frame is a copy of the screen's pixels, nothing drawn over them: where the window's backing
// store is a 32-bit image at one pixel per pixel, the region's rows are copied straight into it,
// byte for byte as the painter copies an opaque 32-bit image, which spares every frame setting up
// a painter (its font, pen and clip) for a few small copies. False, with nothing done, for any
// other backing store: the painter draws then.
bool copyToBackingStore(QWidget& widget, const QImage& screen, const QRegion& region)
{
    QBackingStore* store = widget.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || screen.isNull()
        || screen.format() != QImage::Format_RGB32)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format f = target->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) || target->devicePixelRatio() != 1.0)
        return false;
    const QPoint offset = widget.mapTo(widget.window(), QPoint(0, 0));
    const QRect clip = screen.rect() & widget.rect() & target->rect().translated(-offset);
    const qsizetype srcStride = screen.bytesPerLine(), dstStride = target->bytesPerLine();
    const uchar* const src = screen.constBits();
    uchar* const dst = target->bits();
    for (const QRect& part : region) {
        const QRect r = part & clip;
        const size_t bytes = size_t(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(dst + (y + offset.y()) * dstStride + (r.left() + offset.x()) * qsizetype(sizeof(QRgb)),
                        src + y * srcStride + r.left() * qsizetype(sizeof(QRgb)), bytes);
    }
    return true;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Krelvo"));
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    state.host = this;
    state.sound = &sound;

    pop = new QMenu(this);
    mnuAllDel = pop->addAction(QStringLiteral("全部消す(&A)"));
    mnuWriteDate = pop->addAction(QStringLiteral("日付を書く(&D)"));
    pop->addSeparator();
    mnuLoad = pop->addAction(QStringLiteral("黒板を読み込む(&L)"));
    mnuSave = pop->addAction(QStringLiteral("黒板を書き出し(&S)"));
    mnuToBMP = pop->addAction(QStringLiteral("BMPファイルにエクスポート(&E)"));
    pop->addSeparator();
    mnuExit = pop->addAction(QStringLiteral("Krelvo の終了(&Q)"));

    tickTimer_.setTimerType(Qt::PreciseTimer);
    tickTimer_.setSingleShot(true);
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        guarded([this] { AEIdle(); });
        wake();
    });
    qApp->installEventFilter(this);
}

TfrmMain::~TfrmMain()
{
    state.FormClose();
}

void TfrmMain::createFiles()
{
    if (frmFiles)
        return;
    ownedFiles_ = std::make_unique<TfrmFiles>(*this, libraryFolder());
    frmFiles = ownedFiles_.get();
}

bool TfrmMain::FormCreate()
{
    Randomize();
    sound.stop();
    state.initConstants();
    // The sound is looked up in the working directory, the images beside the program (or in its
    // data folder when installed).
    if (!state.loadSound(QStringLiteral("start0.wav")))
        ShowMessage(QStringLiteral("\"Start0.wav\"がありません"));
    const QString sheets = assetFolder();
    const QString bad = state.loadSheets(sheets);
    if (!bad.isEmpty()) {
        const bool exists = QFile::exists(sheets + bad);
        ReportError(exists ? QStringLiteral("\"%1\"を読み込めません").arg(bad)
                           : QStringLiteral("\"%1\"がありません").arg(bad));
        return false;
    }
    state.createBoard();
    setCursor(Qt::BlankCursor);
    state.WriteDate(Today());
    state.DrawScreen();
    // The first paint of the window shows the whole of it.
    state.takeComposed();
    // Opening the audio device can take a while; it happens off the GUI thread.
    sound.prepare(state.WavList.Items(0));

    const QIcon icon(sheets + QStringLiteral("Krelvo.png"));
    if (!icon.isNull()) {
        setWindowIcon(icon);
        QGuiApplication::setWindowIcon(icon);
    }
    centreOnScreen();
    running_ = true;
    clock_.start();
    lastTick_ = -1;
    return true;
}

void TfrmMain::centreOnScreen()
{
    // Centred with its frame, as far as the frame is known: before the window is shown it is not,
    // and the window is centred again once it is (showEvent, moveEvent).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), frameGeometry().size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownFor_.isValid())
        shownFor_.start();
    moveEvent(nullptr);
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    if (event)
        QWidget::moveEvent(event);
    // A window manager adds the frame after the window has been placed; centre it once more then,
    // within the first moments, before anyone could have moved it by hand.
    if (!frameCentred_ && isVisible() && shownFor_.isValid() && shownFor_.elapsed() < 2000
        && frameGeometry().size() != size()) {
        frameCentred_ = true;
        centreOnScreen();
    }
}

void TfrmMain::wake()
{
    if (!running_ || ticksPaused || tickTimer_.isActive() || !state.tickNeeded())
        return;
    scheduleTick();
}

void TfrmMain::scheduleTick()
{
    // Ticks fall on a grid of 60 a second counted from start-up, although the timer only counts
    // whole milliseconds; a wake after rest waits for the next line of the grid, and a tick that
    // comes late skips the lines it missed instead of running them in a burst.
    const double now = double(clock_.nsecsElapsed()) / 1e6;
    qint64 next = qint64(now / tickMs) + 1;
    if (next <= lastTick_)
        next = lastTick_ + 1;
    lastTick_ = next;
    tickTimer_.start(int(std::ceil(double(next) * tickMs - now)));
}

void TfrmMain::AEIdle()
{
    if (!running_ || ticksPaused)
        return;
    if (state.tick())
        present();
}

void TfrmMain::FormPaint()
{
    present();
}

void TfrmMain::present()
{
    // Only what was composed since the last frame goes to the window, at once (an update would
    // wait for the platform's next update slot); the rest of the window already shows bmpScreen.
    const std::vector<QRect> parts = state.takeComposed();
    if (parts.empty() || state.bmpScreen.isNull())
        return;
    // The parts come top to bottom: those that share rows are joined first, and each such band is
    // then added below the ones before it, which a region takes without merging anew.
    QRegion region, band;
    for (const QRect& r : parts) {
        if (!band.isEmpty() && r.top() > band.boundingRect().bottom()) {
            region += band;
            band = QRegion();
        }
        band += r;
    }
    region += band;
    repaint(region);
    ++framesPresented;
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    if (!copyToBackingStore(*this, state.bmpScreen, event->region())) {
        QPainter p(this);
        if (state.bmpScreen.isNull()) {
            p.fillRect(event->rect(), Qt::black);
        } else {
            for (const QRect& r : event->region())
                p.drawImage(r.topLeft(), state.bmpScreen, r);
        }
    }
    // The board library dialog is built once the first frame is out, so it never delays it.
    if (!frmFiles && !filesQueued_ && running_) {
        filesQueued_ = true;
        QTimer::singleShot(0, this, [this] { createFiles(); });
    }
}

void TfrmMain::mousePressEvent(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    pressGlobal_ = event->globalPosition().toPoint();
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseDown(*button, p.x(), p.y()); });
    wake();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseMove(p.x(), p.y()); });
    wake();
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseUp(*button, p.x(), p.y()); });
    wake();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        takeShiftKey(static_cast<const QKeyEvent*>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        takeShiftModifier(static_cast<const QInputEvent*>(event)->modifiers() & Qt::ShiftModifier);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::takeShiftKey(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Shift) {
        // Any other key carries the Shift state as it is.
        takeShiftModifier(event->modifiers() & Qt::ShiftModifier);
        return;
    }
    // A Shift key's own event carries the state from before it (on X), so each Shift key is
    // followed by itself: releasing one of two held keeps the state held.
    const quint32 id = shiftKeyId(event);
    if (event->type() == QEvent::KeyPress) {
        if (std::find(shiftKeys_.begin(), shiftKeys_.end(), id) == shiftKeys_.end())
            shiftKeys_.push_back(id);
    } else if (!event->isAutoRepeat()) {
        std::erase(shiftKeys_, id);
        // A Shift key known only from the state of an event is the one that went up.
        if (shiftKeys_.size() == 1 && shiftKeys_.front() == 0)
            shiftKeys_.clear();
    }
    if (state.shiftHeld() != !shiftKeys_.empty()) {
        state.setShiftHeld(!shiftKeys_.empty());
        wake();
    }
}

void TfrmMain::takeShiftModifier(bool held)
{
    if (!held)
        shiftKeys_.clear();
    else if (shiftKeys_.empty())
        shiftKeys_.push_back(0);
    if (state.shiftHeld() != held) {
        state.setShiftHeld(held);
        wake();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    running_ = false;
    tickTimer_.stop();
    state.FormClose();
    event->accept();
}

void TfrmMain::popupMenu()
{
    // The menu's own loop holds the frame shown when it opens, so that frame is brought up to the
    // state as of the press (the pointer on the button) first; no tick runs in between, and the
    // dust stands where it stood.
    state.DrawScreen();
    present();
    ticksPaused = true;
    QAction* picked = pop->exec(pressGlobal_);
    ticksPaused = false;
    runCommand(picked);
    wake();
}

void TfrmMain::runCommand(QAction* a)
{
    if (!a)
        return;
    guarded([&] {
        if (a == mnuAllDel)
            mnuAllDelClick();
        else if (a == mnuWriteDate)
            mnuWriteDateClick();
        else if (a == mnuLoad)
            mnuLoadClick();
        else if (a == mnuSave)
            mnuSaveClick();
        else if (a == mnuToBMP)
            mnuToBMPClick();
        else if (a == mnuExit)
            mnuExitClick();
    });
    wake();
}

void TfrmMain::mnuAllDelClick()
{
    // Only an explicit yes erases: a box closed from its title bar keeps the board.
    if (MessageDlgConfirm(QStringLiteral("黒板にかかれている内容をすべて消します。\rよろしいですか？")) == mrYes)
        state.eraseBoard();
}

void TfrmMain::mnuWriteDateClick()
{
    state.WriteDate(Today());
}

void TfrmMain::mnuLoadClick()
{
    state.FileMode = 1;
    createFiles();
    frmFiles->ShowModal();
}

void TfrmMain::mnuSaveClick()
{
    state.FileMode = 2;
    createFiles();
    frmFiles->ShowModal();
}

void TfrmMain::mnuToBMPClick()
{
    QFileDialog dlgSave(this);
    dlgSave.setObjectName(QStringLiteral("dlgSave"));
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave.setFileMode(QFileDialog::AnyFile);
    // Qt takes a filter's last parenthesised patterns and would take "*.*" literally, hiding files
    // without a dot. Each filter carries its real patterns last, and the dialog shows the filters
    // without them, so the texts read as written and "all files" lists every file.
    dlgSave.setOption(QFileDialog::HideNameFilterDetails, true);
    dlgSave.setNameFilters({QStringLiteral("ビットマップ (*.bmp) (*.bmp)"), QStringLiteral("すべてのファイル (*.*) (*)")});
    dlgSave.setDefaultSuffix(QStringLiteral("bmp"));
    dlgSave.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlgSave.setOption(QFileDialog::DontUseNativeDialog, true);
    PlainIconProvider icons;
    dlgSave.setIconProvider(&icons);
    dlgSave.setDirectory(exportStartFolder(lastExportFolder_));
    ticksPaused = true;
    const int answer = dlgSave.exec();
    ticksPaused = false;
    wake();
    if (answer != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    const QString path = dlgSave.selectedFiles().constFirst();
    lastExportFolder_ = QFileInfo(path).absolutePath();
    if (!writeBmpFile(state.bmpBoard, path))
        ReportError(cannotCreateText(path));
}

void TfrmMain::mnuExitClick()
{
    close();
}
