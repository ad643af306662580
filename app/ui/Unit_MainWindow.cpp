// The main window of Krelvo.
#include "app/ui/Unit_MainWindow.h"

#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpWriter.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Scaling.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStandardPaths>
#include <QTabletEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The three buttons the board knows; back, forward and the rest have no part in it.
std::optional<TMouseButton> toButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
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

} // namespace

TfrmMain::TfrmMain(const Clock& clock, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      dateClock_(clock),
      frames_({.needed = [this] { return state.tickNeeded(); },
               .dust = [this] { return !state.KonaList.empty(); },
               .frame = [this](int steps) { guarded([&] { AEIdle(steps); }); }})
{
    setWindowTitle(QStringLiteral("Krelvo"));
    // No size limits: a window manager or compositor that maximises or resizes the window is
    // always obeyed (a Wayland compositor ends a client whose window does not take the size of a
    // maximised state), and the board is placed in whatever size it gives.
    resize(plainSize());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // A finger and a pen are taken as themselves (TouchPen.cpp); hovering, the pen still moves
    // the pointer.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setTabletTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    state.host = this;
    state.sound = &sound;
    // The program's boxes belong to this window once it is on the screen.
    setBoxOwner(this);

    commands_.add("mnuAllDel", QStringLiteral("全部消す(&A)"), [this] { mnuAllDelClick(); });
    commands_.add("mnuWriteDate", QStringLiteral("日付を書く(&D)"), [this] { mnuWriteDateClick(); });
    commands_.addSeparator();
    commands_.add("mnuLoad", QStringLiteral("黒板を読み込む(&L)"), [this] { mnuLoadClick(); });
    commands_.add("mnuSave", QStringLiteral("黒板を書き出し(&S)"), [this] { mnuSaveClick(); });
    commands_.add("mnuToBMP", QStringLiteral("BMPファイルにエクスポート(&E)"), [this] { mnuToBMPClick(); });
    commands_.addSeparator();
    commands_.add("mnuExit", QStringLiteral("Krelvo の終了(&Q)"), [this] { mnuExitClick(); });

    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(TouchGesture::holdMs);
    connect(&holdTimer_, &QTimer::timeout, this, [this] {
        guarded([this] { touch_.held(); });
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
    // A dialog of this window: transient for it, shown over it and never left behind it.
    if (!frmFiles_) {
        frmFiles_ = std::make_unique<TfrmFiles>(*this, libraryFolder(), this);
        frmFiles_->setZoom(zoom_);
    }
}

bool TfrmMain::FormCreate()
{
    Randomize();
    sound.stop();
    state.initConstants();
    // The images lie beside the program (or in its data folder when installed). The sound is
    // looked up in the working directory first, then where the images are, so that a copy
    // started from anywhere finds the sound it was installed with.
    const QString sheets = assetFolder();
    if (!state.loadSound(QStringLiteral("start0.wav")) && !state.loadSound(sheets + QStringLiteral("start0.wav")))
        ShowMessage(QStringLiteral("\"Start0.wav\"がありません"));
    const QString bad = state.loadSheets(sheets);
    if (!bad.isEmpty()) {
        const bool exists = QFile::exists(sheets + bad);
        ReportError(exists ? QStringLiteral("\"%1\"を読み込めません").arg(bad)
                           : QStringLiteral("\"%1\"がありません").arg(bad));
        return false;
    }
    state.createBoard();
    setCursor(Qt::BlankCursor);
    state.WriteDate(dateClock_.today());
    state.DrawScreen();
    // The first paint of the window shows the whole of it.
    state.takeComposed();

    // Read as the PNG it is: left to guess, Qt would load every image format plugin to ask each.
    QImageReader iconFile(sheets + QStringLiteral("Krelvo.png"), "png");
    iconFile.setAutoDetectImageFormat(false);
    const QImage iconImage = iconFile.read();
    if (!iconImage.isNull()) {
        const QIcon icon(QPixmap::fromImage(iconImage));
        setWindowIcon(icon);
        QGuiApplication::setWindowIcon(icon);
    }
    centreOnScreen();
    frames_.start();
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

void TfrmMain::AEIdle(int steps)
{
    if (!frames_.running() || frames_.held())
        return;
    if (state.tick(steps))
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
    // The parts come as the composition gathered them, a few at most.
    const std::vector<QRect> parts = state.takeComposed();
    if (parts.empty() || state.bmpScreen.isNull())
        return;
    // Sent as one rectangle, which cost less while drawing than the same parts as a region of
    // several; what the rectangle adds around the parts is copied from bmpScreen as it already
    // stands, so the window shows the same.
    QRect sent;
    for (const QRect& part : parts)
        sent |= windowRectFromBoard(part);
    repaint(sent);
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (state.bmpScreen.isNull()) {
        p.fillRect(event->rect(), Qt::black);
    } else {
        paintBoard(p, event->region());
    }
    // What the first frame does not need follows it, never delaying it.
    if (!afterFirstFrameQueued_ && frames_.running()) {
        afterFirstFrameQueued_ = true;
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    }
}

void TfrmMain::afterFirstFrame()
{
    // A window closed before this runs has shut its sound down for good and needs no dialog.
    if (!frames_.running())
        return;
    // The display server takes requests in order: once it has answered one sent after the frame,
    // it has the frame up, and what follows no longer competes with it for the processor. Events
    // handled meanwhile may close the window.
    QGuiApplication::sync();
    if (!frames_.running())
        return;
    // Opening SDL and the audio device takes a while; it happens off the GUI thread. A press
    // that comes before the device is up plays once it is.
    sound.prepare(state.WavList.Items(0));
    createFiles();
}

TfrmMain::Placement TfrmMain::placement() const
{
    const QSize device = (QSizeF(size()) * devicePixelRatioF()).toSize();
    return scaling::placeBoard(QSize(ClientWidth, ClientHeight), device);
}

bool TfrmMain::boardFitted() const
{
    return size() != QSize(ClientWidth, ClientHeight);
}

QSize TfrmMain::plainSize() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return {ClientWidth, ClientHeight};
    return scaling::plainWindowSize(QSize(ClientWidth, ClientHeight), s->availableGeometry().size());
}

QPoint TfrmMain::boardPointFromWindow(QPointF pos) const
{
    // The plain window shows a board pixel for each of its own pixels, at whatever whole scale Qt
    // draws it.
    if (!boardFitted())
        return QPoint(int(std::floor(pos.x())), int(std::floor(pos.y())));
    const Placement at = placement();
    const qreal dpr = devicePixelRatioF();
    const QPointF device = pos * dpr - QPointF(at.origin);
    // Scaled down, the board pixel whose place holds the middle of the device pixel.
    if (at.scale == 0)
        return QPoint(int(std::floor((device.x() + 0.5) * ClientWidth / at.size.width())),
                      int(std::floor((device.y() + 0.5) * ClientHeight / at.size.height())));
    return QPoint(int(std::floor(device.x() / at.scale)), int(std::floor(device.y() / at.scale)));
}

QRect TfrmMain::windowRectFromBoard(const QRect& part) const
{
    if (!boardFitted())
        return part;
    // The part's device pixels, and the window pixels that cover them all.
    const Placement at = placement();
    const qreal dpr = devicePixelRatioF();
    double left, top, right, bottom;
    if (at.scale == 0) {
        // Scaled down, a board pixel reaches into the device pixels beside its own.
        const double sx = double(at.size.width()) / ClientWidth;
        const double sy = double(at.size.height()) / ClientHeight;
        left = at.origin.x() + std::floor(part.left() * sx) - 1;
        top = at.origin.y() + std::floor(part.top() * sy) - 1;
        right = at.origin.x() + std::ceil((part.right() + 1) * sx) + 1;
        bottom = at.origin.y() + std::ceil((part.bottom() + 1) * sy) + 1;
    } else {
        left = at.origin.x() + part.left() * at.scale;
        top = at.origin.y() + part.top() * at.scale;
        right = at.origin.x() + (part.right() + 1) * at.scale;
        bottom = at.origin.y() + (part.bottom() + 1) * at.scale;
    }
    return QRect(QPoint(int(std::floor(left / dpr)), int(std::floor(top / dpr))),
                 QPoint(int(std::ceil(right / dpr)) - 1, int(std::ceil(bottom / dpr)) - 1));
}

void TfrmMain::paintBoard(QPainter& p, const QRegion& region)
{
    const Placement at = placement();
    const qreal dpr = devicePixelRatioF();
    const QRectF board(QPointF(at.origin) / dpr, QSizeF(at.size) / dpr);
    for (const QRect& r : region) {
        if (!board.contains(QRectF(r)))
            p.fillRect(r, Qt::black);
    }
    if (at.scale == 0) {
        // Smaller than the board: the whole board scaled down, smoothly, the painter clipped to
        // the region. Only small screens come here, where the board is small.
        QImage shown = state.bmpScreen.scaled(at.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(at.origin) / dpr, shown);
        return;
    }
    // Each board pixel an exact square of device pixels (the painter scales by nearest neighbour).
    // The painter steps through its source in 16.16 fixed point, an error that grows along a
    // target: at 9x a block is one device pixel off from about board column 520 on. So the board
    // goes in tiles short enough that the error stays below half a device pixel at every scale.
    const int k = at.scale;
    const int tile = std::max(1, 512 / k);
    for (const QRect& r : region) {
        const int x0 = std::clamp(int(std::floor((r.left() * dpr - at.origin.x()) / k)), 0, ClientWidth);
        const int y0 = std::clamp(int(std::floor((r.top() * dpr - at.origin.y()) / k)), 0, ClientHeight);
        const int x1 = std::clamp(int(std::ceil(((r.right() + 1) * dpr - at.origin.x()) / k)), 0, ClientWidth);
        const int y1 = std::clamp(int(std::ceil(((r.bottom() + 1) * dpr - at.origin.y()) / k)), 0, ClientHeight);
        for (int ty = y0; ty < y1; ty += tile) {
            const int th = std::min(tile, y1 - ty);
            for (int tx = x0; tx < x1; tx += tile) {
                const int tw = std::min(tile, x1 - tx);
                const QRectF target(QPointF(at.origin.x() + tx * k, at.origin.y() + ty * k) / dpr,
                                    QSizeF(tw, th) * k / dpr);
                p.drawImage(target, state.bmpScreen, QRectF(tx, ty, tw, th));
            }
        }
    }
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyZoom();
}

void TfrmMain::applyZoom()
{
    // A board shown larger than the window's own scale (a projector's full screen at 2x) makes the
    // menu, the boxes and the library dialog as large, in their fonts and sizes; Qt has one scale
    // for everything on a screen.
    const Placement at = placement();
    const qreal dpr = devicePixelRatioF();
    const qreal zoom = boardFitted() && at.scale > dpr ? at.scale / dpr : 1.0;
    if (zoom == zoom_)
        return;
    if (zoom_ == 1)
        unzoomedFont_ = QApplication::font();
    zoom_ = zoom;
    QFont font = unzoomedFont_;
    if (zoom != 1) {
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * zoom));
        else
            font.setPointSizeF(font.pointSizeF() * zoom);
    }
    QApplication::setFont(font);
    if (frmFiles_)
        frmFiles_->setZoom(zoom_);
}

void TfrmMain::setFullScreen(bool on)
{
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    if (on) {
        maximisedBefore_ = isMaximized();
        if (!maximisedBefore_)
            normalGeometry_ = geometry();
        // Where no window manager makes it so, the window covers the screen by its own geometry.
        if (QScreen* s = screen())
            setGeometry(s->geometry());
        if (isVisible())
            showFullScreen();
        else
            setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        if (isVisible() && maximisedBefore_)
            showMaximized();
        else if (isVisible())
            showNormal();
        else
            setWindowState((windowState() & ~Qt::WindowFullScreen)
                           | (maximisedBefore_ ? Qt::WindowMaximized : Qt::WindowNoState));
        if (!maximisedBefore_)
            restoreNormalGeometry();
    }
    update();
}

void TfrmMain::restoreNormalGeometry()
{
    // Back where it was; a window never placed yet is centred. The frame is not known again yet
    // when full screen ends, so the place is that of the window's own area, which a window
    // manager takes as it is, whatever the frame around it.
    if (normalGeometry_.isEmpty()) {
        resize(plainSize());
        centreOnScreen();
        return;
    }
    setGeometry(normalGeometry_);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // The keys of full-screen programs; Shift is followed for every window (eventFilter).
    if (event->key() == Qt::Key_F11 && !event->isAutoRepeat())
        setFullScreen(!fullScreen_);
    else if (event->key() == Qt::Key_Escape && fullScreen_)
        setFullScreen(false);
    else
        QWidget::keyPressEvent(event);
}

void TfrmMain::mousePressEvent(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    const QPoint p = boardPointFromWindow(exactPointer_.position(event));
    // On the black around the board in full screen a press does nothing.
    if (boardFitted() && !QRect(0, 0, ClientWidth, ClientHeight).contains(p))
        return;
    pressGlobal_ = event->globalPosition().toPoint();
    guarded([&] { state.FormMouseDown(*button, p.x(), p.y()); });
    inputHandled();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = boardPointFromWindow(exactPointer_.position(event));
    guarded([&] { state.FormMouseMove(p.x(), p.y()); });
    inputHandled();
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    const QPoint p = boardPointFromWindow(exactPointer_.position(event));
    guarded([&] { state.FormMouseUp(*button, p.x(), p.y()); });
    inputHandled();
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
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        takeShiftModifier(static_cast<const QInputEvent*>(event)->modifiers() & Qt::ShiftModifier);
        break;
    case QEvent::TabletMove: {
        auto* tablet = static_cast<QTabletEvent*>(event);
        takeShiftModifier(tablet->modifiers() & Qt::ShiftModifier);
        // A hovering pen's moves reach this widget only through a child widget under the pen in
        // Qt 6.4, and the board window has none; they are taken from its window instead (else Qt
        // turns them into mouse moves, which it drops at the mouse's last place).
        if (watched == windowHandle() && tablet->buttons() == Qt::NoButton) {
            tabletEvent(tablet);
            return tablet->isAccepted();
        }
        break;
    }
    case QEvent::WindowStateChange:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            keepModalsWithBoard();
        break;
    case QEvent::Expose:
        // Unmapped by someone else (the widget itself stays "visible"): the button's release
        // goes to whatever window is under the pointer then.
        if (watched == windowHandle() && !windowHandle()->isExposed())
            endStroke();
        break;
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        if (watched == this)
            endStroke();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keepModalsWithBoard()
{
    // While a box or dialog is open the board takes no input, so one minimised on its own would
    // leave a board that ignores every stroke and nothing to answer. It comes back at once; while
    // the board window is minimised itself, its boxes rest with it and come back when it does.
    // Deferred: the window system finishes its change of state first.
    QTimer::singleShot(0, this, [this] {
        if (!frames_.running() || isMinimized())
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != this && w->isVisible() && w->isModal() && w->isMinimized()) {
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->raise();
                w->activateWindow();
            }
        }
    });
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

void TfrmMain::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    endStroke();
}

void TfrmMain::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    endStroke();
}

void TfrmMain::endStroke()
{
    if (!state.LDown && !state.RDown && !touch_.active() && !pen_.active())
        return;
    // The popup menu takes the grab and the focus, and the button's release with them; the frame
    // under the menu keeps the moment of its press, so the stroke ends once the menu has closed.
    if (commands_.open()) {
        strokeCutByMenu_ = true;
        return;
    }
    // A finger or the pen lets go of its own button first (the eraser end gives the tool back
    // after its release), then whatever the mouse holds.
    guarded([this] {
        touch_.cancel();
        pen_.cancel();
        state.endStroke();
    });
    syncHoldTimer();
    wake();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    frames_.stop();
    holdTimer_.stop();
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
    commands_.exec(pressGlobal_, [this] {
        if (std::exchange(strokeCutByMenu_, false))
            endStroke();
    });
}

void TfrmMain::mnuAllDelClick()
{
    // Only an explicit yes erases: a box closed from its title bar keeps the board.
    if (MessageDlgConfirm(QStringLiteral("黒板にかかれている内容をすべて消します。\rよろしいですか？")) == mrYes)
        state.eraseBoard();
}

void TfrmMain::mnuWriteDateClick()
{
    state.WriteDate(dateClock_.today());
}

void TfrmMain::mnuLoadClick()
{
    state.FileMode = TFileMode::Load;
    createFiles();
    centreOnBoard(frmFiles_.get());
    frmFiles_->ShowModal();
}

void TfrmMain::mnuSaveClick()
{
    state.FileMode = TFileMode::Save;
    createFiles();
    centreOnBoard(frmFiles_.get());
    frmFiles_->ShowModal();
}

void TfrmMain::centreOnBoard(QWidget* dialog)
{
    // The library dialog keeps the place it was left at in the plain window; over a full screen
    // or a maximised window that place has no relation to the board, so there it opens in the
    // board's middle.
    if (!boardFitted())
        return;
    const Placement at = placement();
    const qreal dpr = devicePixelRatioF();
    const QPoint middle
        = mapToGlobal(((QPointF(at.origin) + QPointF(at.size.width(), at.size.height()) / 2.0) / dpr).toPoint());
    auto place = [dialog, middle] {
        QRect r(QPoint(0, 0), dialog->frameGeometry().size());
        r.moveCenter(middle);
        dialog->move(r.topLeft());
    };
    place();
    // Once shown, its final size and frame are known.
    QTimer::singleShot(0, dialog, place);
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
    dlgSave.setNameFilters(
        {QStringLiteral("ビットマップ (*.bmp) (*.bmp)"), QStringLiteral("すべてのファイル (*.*) (*)")});
    dlgSave.setDefaultSuffix(QStringLiteral("bmp"));
    dlgSave.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlgSave.setOption(QFileDialog::DontUseNativeDialog, true);
    PlainIconProvider icons;
    dlgSave.setIconProvider(&icons);
    dlgSave.setDirectory(exportStartFolder(lastExportFolder_));
    const int answer = commands_.execHolding(dlgSave);
    if (answer != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    const QString path = dlgSave.selectedFiles().constFirst();
    lastExportFolder_ = QFileInfo(path).absolutePath();
    // The path is named by the user and may hold direction marks: set apart, it cannot reorder
    // the sentence around it.
    if (!writeBmpFile(state.bmpBoard, path))
        ReportError(cannotCreateText(isolated(path)));
}

void TfrmMain::mnuExitClick()
{
    close();
}
