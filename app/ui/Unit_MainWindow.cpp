// The main window of Krelvo.
#include "app/ui/Unit_MainWindow.h"

#include "files/logic/BmpWriter.h"
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Random.h"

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
#include <QScreen>
#include <QStandardPaths>
#include <cstring>

namespace {

TMouseButton toButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    default: return mbMiddle;
    }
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
    connect(&tickTimer_, &QTimer::timeout, this, [this] { guarded([this] { AEIdle(); }); scheduleTick(); });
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
    // Opening the audio device can take a while; it happens off the GUI thread.
    sound.prepare(state.WavList.Items(0));

    const QIcon icon(sheets + QStringLiteral("Krelvo.png"));
    if (!icon.isNull()) {
        setWindowIcon(icon);
        QGuiApplication::setWindowIcon(icon);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    running_ = true;
    clock_.start();
    ticks_ = 0;
    scheduleTick();
    return true;
}

void TfrmMain::scheduleTick()
{
    if (!running_)
        return;
    // Keep a steady 60 a second on average, although the timer only counts whole milliseconds.
    ++ticks_;
    const qint64 due = qint64(double(ticks_) * tickMs);
    qint64 wait = due - clock_.elapsed();
    if (wait < 0) {
        ticks_ = qint64(double(clock_.elapsed()) / tickMs);
        wait = 0;
    }
    tickTimer_.start(int(wait));
}

void TfrmMain::AEIdle()
{
    if (!running_ || ticksPaused)
        return;
    if (state.tick())
        present(false);
}

void TfrmMain::FormPaint()
{
    present(true);
}

void TfrmMain::present(bool now)
{
    if (state.bmpScreen.isNull())
        return;
    if (shown_.size() != state.bmpScreen.size()) {
        shown_ = state.bmpScreen.copy();
        now ? repaint() : update();
        ++framesPresented;
        return;
    }
    // Only the part that changed since the last frame goes to the window.
    const QRect r = canvas::changedRect(shown_, state.bmpScreen);
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(reinterpret_cast<QRgb*>(shown_.scanLine(y)) + r.left(),
                    reinterpret_cast<const QRgb*>(state.bmpScreen.constScanLine(y)) + r.left(),
                    size_t(r.width()) * sizeof(QRgb));
    now ? repaint(r) : update(r);
    ++framesPresented;
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect r = event->rect();
    if (state.bmpScreen.isNull())
        p.fillRect(r, Qt::black);
    else
        p.drawImage(r.topLeft(), state.bmpScreen, r);
    // The board library dialog is built once the first frame is out, so it never delays it.
    if (!frmFiles && !filesQueued_ && running_) {
        filesQueued_ = true;
        QTimer::singleShot(0, this, [this] { createFiles(); });
    }
}

void TfrmMain::mousePressEvent(QMouseEvent* event)
{
    state.shiftHeld = event->modifiers() & Qt::ShiftModifier;
    pressGlobal_ = event->globalPosition().toPoint();
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseDown(toButton(event->button()), p.x(), p.y()); });
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    state.shiftHeld = event->modifiers() & Qt::ShiftModifier;
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseMove(p.x(), p.y()); });
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    state.shiftHeld = event->modifiers() & Qt::ShiftModifier;
    const QPoint p = event->position().toPoint();
    guarded([&] { state.FormMouseUp(toButton(event->button()), p.x(), p.y()); });
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // X reports a key's modifiers as they were before the key, so Shift itself is read from the key.
    state.shiftHeld = event->key() == Qt::Key_Shift || (event->modifiers() & Qt::ShiftModifier);
    state.frameDue = true;
    QWidget::keyPressEvent(event);
}

void TfrmMain::keyReleaseEvent(QKeyEvent* event)
{
    state.shiftHeld = event->key() != Qt::Key_Shift && (event->modifiers() & Qt::ShiftModifier);
    state.frameDue = true;
    QWidget::keyReleaseEvent(event);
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
    // The menu's loop holds the last frame, so let it be one that shows the pointer on the button.
    if (!ticksPaused && state.tick())
        present(true);
    ticksPaused = true;
    QAction* picked = pop->exec(pressGlobal_);
    ticksPaused = false;
    runCommand(picked);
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
    state.frameDue = true;
}

void TfrmMain::mnuSaveClick()
{
    state.FileMode = 2;
    createFiles();
    frmFiles->ShowModal();
    state.frameDue = true;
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
    state.frameDue = true;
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
