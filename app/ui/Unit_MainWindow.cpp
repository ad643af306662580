// The main window of Krelvo.
#include "app/ui/Unit_MainWindow.h"

#include "files/logic/BoardFiles.h"
#include "files/logic/KeptBoard.h"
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
#include <cstdio>
#include <optional>
#include <utility>

namespace {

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
        return info.isDir() ? QCoreApplication::translate("ExportDialog", "フォルダー") : info.suffix();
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
    resize(view_.plainSize());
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

    buildMenu();

    qApp->installEventFilter(this);
}

void TfrmMain::buildMenu()
{
    commands_.clear();
    commands_.add("mnuAllDel", QCoreApplication::translate("Menu", "全部消す(&A)"), [this] { mnuAllDelClick(); });
    commands_.add("mnuWriteDate", QCoreApplication::translate("Menu", "日付を書く(&D)"),
                  [this] { mnuWriteDateClick(); });
    commands_.addSeparator();
    commands_.add("mnuLoad", QCoreApplication::translate("Menu", "黒板を読み込む(&L)"), [this] { mnuLoadClick(); });
    commands_.add("mnuSave", QCoreApplication::translate("Menu", "黒板を書き出し(&S)"), [this] { mnuSaveClick(); });
    // A kiosk's child can neither leave it nor write outside the library.
    if (settings_.kiosk)
        return;
    commands_.add("mnuToBMP", QCoreApplication::translate("Menu", "BMPファイルにエクスポート(&E)"),
                  [this] { mnuToBMPClick(); });
    commands_.addSeparator();
    commands_.add("mnuExit", QCoreApplication::translate("Menu", "Krelvo の終了(&Q)"), [this] { mnuExitClick(); });
}

void TfrmMain::useSettings(const settings::Settings& s)
{
    const bool kioskChanged = s.kiosk != settings_.kiosk;
    settings_ = s;
    if (kioskChanged)
        buildMenu();
    // Off, nothing ever plays and the audio device is never opened (afterFirstFrame).
    state.sound = s.sound ? static_cast<BoardSound*>(&sound) : nullptr;
    sound.setVolume(s.volume);
    router_.setHoldMs(s.touchHoldMs);
}

TfrmMain::~TfrmMain()
{
    // The members go in reverse order, the input router before the library dialog, whose own
    // destruction still sends events through the application's filters: this window stops
    // filtering first, and the dialog goes while everything it could reach is still here.
    qApp->removeEventFilter(this);
    frmFiles_.reset();
    state.FormClose();
}

void TfrmMain::createFiles()
{
    // A dialog of this window: transient for it, shown over it and never left behind it.
    if (!frmFiles_) {
        frmFiles_ = std::make_unique<TfrmFiles>(*this, libraryFolder(), this);
        frmFiles_->setZoom(view_.zoom());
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
    if (settings_.sound && !state.loadSound(QStringLiteral("start0.wav"))
        && !state.loadSound(sheets + QStringLiteral("start0.wav")))
        ShowMessage(QCoreApplication::translate("MainWindow", "\"Start0.wav\"がありません"));
    const QString bad = state.loadSheets(sheets);
    if (!bad.isEmpty()) {
        const bool exists = QFile::exists(sheets + bad);
        ReportError(exists ? QCoreApplication::translate("MainWindow", "\"%1\"を読み込めません").arg(bad)
                           : QCoreApplication::translate("MainWindow", "\"%1\"がありません").arg(bad));
        return false;
    }
    state.createBoard();
    setCursor(Qt::BlankCursor);
    // A board kept from the last run comes back as it was left, its date with it; otherwise the
    // new board gets today's.
    std::optional<QImage> kept;
    if (settings_.keepBoard) {
        QString problem;
        kept = keptBoard(userStateFolder(), QSize(state.layout().width, state.layout().boardHeight()), &problem);
        if (!problem.isEmpty())
            std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    }
    if (kept)
        state.loadBoard(*kept);
    else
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
    view_.centreOnScreen();
    frames_.start();
    return true;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    view_.shown();
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    view_.moved();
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
        sent |= view_.windowRect(part);
    repaint(sent);
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    view_.paint(p, event->region(), state.bmpScreen);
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
    if (settings_.sound)
        sound.prepare(state.WavList.Items(0));
    createFiles();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyZoom();
}

void TfrmMain::applyZoom()
{
    if (view_.updateZoom() && frmFiles_)
        frmFiles_->setZoom(view_.zoom());
}

void TfrmMain::setFullScreen(bool on)
{
    view_.setFullScreen(on);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // The keys of full-screen programs; Shift is followed for every window (eventFilter).
    // A kiosk keeps the whole screen: the keys are taken and do nothing.
    if ((event->key() == Qt::Key_F11 || event->key() == Qt::Key_Escape) && settings_.kiosk)
        event->accept();
    else if (event->key() == Qt::Key_F11 && !event->isAutoRepeat())
        setFullScreen(!view_.fullScreen());
    else if (event->key() == Qt::Key_Escape && view_.fullScreen())
        setFullScreen(false);
    else
        QWidget::keyPressEvent(event);
}

void TfrmMain::mousePressEvent(QMouseEvent* event)
{
    router_.mousePress(event);
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    router_.mouseMove(event);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    router_.mouseRelease(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (router_.observe(watched, event))
        return true;
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow())
        keepModalsWithBoard();
    return QWidget::eventFilter(watched, event);
}

bool TfrmMain::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        router_.touch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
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

void TfrmMain::tabletEvent(QTabletEvent* event)
{
    router_.tablet(event);
}

bool TfrmMain::strokeCutByMenu()
{
    // Whatever the menu cut short is ended once it has closed (popupMenu).
    return commands_.open();
}

void TfrmMain::endStroke()
{
    router_.endStroke();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    frames_.stop();
    router_.stop();
    // Kept before the board is freed; once only, however many times the window is closed.
    if (settings_.keepBoard && !state.closed && !state.bmpBoard.isNull()
        && !keepBoard(userStateFolder(), state.bmpBoard))
        std::fprintf(stderr, "%s\n",
                     QCoreApplication::translate("MainWindow", "krelvo: 黒板を「%1」に残せませんでした。")
                         .arg(settings::shown(QFile::encodeName(userStateFolder()), 200))
                         .toUtf8()
                         .constData());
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
    // The menu took the pointer with every release and lift that came while it was open: any
    // stroke, finger or pen contact still open when it closes has ended, whether or not the
    // window was told so.
    commands_.exec(router_.pressGlobal(), [this] { endStroke(); });
}

void TfrmMain::mnuAllDelClick()
{
    // Only an explicit yes erases: a box closed from its title bar keeps the board.
    if (MessageDlgConfirm(
            QCoreApplication::translate("MainWindow", "黒板にかかれている内容をすべて消します。\rよろしいですか？"))
        == mrYes)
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
    view_.centreOnBoard(frmFiles_.get());
    frmFiles_->ShowModal();
}

void TfrmMain::mnuSaveClick()
{
    state.FileMode = TFileMode::Save;
    createFiles();
    view_.centreOnBoard(frmFiles_.get());
    frmFiles_->ShowModal();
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
    dlgSave.setNameFilters({QCoreApplication::translate("ExportDialog", "ビットマップ (*.bmp) (*.bmp)"),
                            QCoreApplication::translate("ExportDialog", "すべてのファイル (*.*) (*)")});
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
