// The board library dialog: lists the saved boards, loads one onto the board or saves the board.
#include "files/ui/Unit_Files.h"

#include "files/logic/BoardHost.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QWindow>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The client size the controls' positions were laid out for; resizing moves them from there.
constexpr int kDesignWidth = 297;
constexpr int kDesignHeight = 343;
constexpr int kItemHeight = 19;
constexpr int kMinimumWidth = 180;
constexpr int kMinimumHeight = 140;
// The label's place and size as laid out; the font at hand may need it wider or taller.
constexpr int kLabelLeft = 8;
constexpr int kLabelTop = 8;
constexpr int kLabelWidth = 194;
constexpr int kLabelHeight = 19;
// The title box's top, which a taller label must not reach.
constexpr int kTitleBoxTop = 32;
// Where the dialog is placed on the screen, its frame's top left corner.
constexpr QPoint kPlace(266, 342);

// Every row of the list is exactly one item height tall, whatever the font's own line height.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height};
    }
    int height = kItemHeight;
};

} // namespace

int BoardListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : names_.size();
}

QVariant BoardListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= names_.size())
        return {};
    return names_.title(index.row());
}

void BoardListModel::reset(BoardNames names)
{
    beginResetModel();
    names_.release();
    names_ = std::move(names);
    endResetModel();
}

TListBox::TListBox(QWidget* parent) : QListView(parent), model_(new BoardListModel(this))
{
    setModel(model_);
}

int TListBox::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::setCurrentRow(int row)
{
    setCurrentIndex(model_->index(row));
}

TfrmFiles::TfrmFiles(BoardHost& host, const QString& folder, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint),
      host_(host),
      library_(folder)
{
    setObjectName(QStringLiteral("frmFiles"));
    setWindowTitle(QCoreApplication::translate("LibraryDialog", "黒板"));
    setWindowModality(Qt::ApplicationModal);
    setFont(programFont(12));
    setSizeGripEnabled(false);
    // Small enough to shrink freely, large enough that no control gets a negative size.
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    const QFont controlFont = programFont(19);

    lbl = new QLabel(QCoreApplication::translate("LibraryDialog", "ファイルを選んでください"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    lbl->setFont(controlFont);
    lbl->setTextFormat(Qt::PlainText);
    lbl->setGeometry(8, 8, 194, 19);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFont(controlFont);
    btnOK->setGeometry(124, 304, 81, 34);
    btnOK->setAutoDefault(true);
    btnOK->setDefault(true);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFont(controlFont);
    btnCancel->setGeometry(212, 304, 75, 34);
    // Enter presses the focused button; elsewhere (the title box, the list) it presses OK.
    btnCancel->setAutoDefault(true);

    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setFont(controlFont);
    edtFileName->setGeometry(8, 32, 281, 27);

    lstFiles = new TListBox(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setFont(controlFont);
    lstFiles->setGeometry(8, 64, 281, 233);
    lstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is as tall as the first, so a large library is laid out without asking each title.
    lstFiles->setUniformItemSizes(true);
    lstFiles->setItemDelegate(new FixedHeightDelegate(lstFiles));

    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, edtFileName);
    setTabOrder(edtFileName, lstFiles);
    btnOK->setFocus();

    connect(btnOK, &QPushButton::clicked, this, &TfrmFiles::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFiles::btnCancelClick);
    connect(lstFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmFiles::lstFilesClick);
    connect(lstFiles, &QListView::clicked, this, &TfrmFiles::lstFilesClick);
    connect(lstFiles, &QListView::doubleClicked, this, &TfrmFiles::lstFilesDblClick);
    // Once the user edits the title, it is a typed title: it names title + ".bmp" and nothing else.
    connect(edtFileName, &QLineEdit::textEdited, this, [this] { chosen_.reset(); });

    resize(kDesignWidth, kDesignHeight);
    // Placed once; after that the dialog opens wherever the user last left it.
    move(kPlace);
}

QString TfrmFiles::folder() const
{
    return library_.folder();
}

int TfrmFiles::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TfrmFiles::showEvent(QShowEvent* event)
{
    // A window system's re-show (after minimising) is no new opening.
    if (!event->spontaneous()) {
        FormShow();
        keepPlaceOnScreen();
    }
    QDialog::showEvent(event);
}

QRect TfrmFiles::onScreen(const QRect& frame, const QRect& screen)
{
    // Moved just enough to lie inside; where it cannot fit, its top left corner (the title bar
    // and the label) stays on the screen.
    QRect placed = frame;
    placed.moveLeft(std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width())));
    placed.moveTop(std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height())));
    return placed;
}

void TfrmFiles::keepPlaceOnScreen()
{
    // Only the program's own place is corrected; where the user has put the dialog is theirs.
    if (pos() != kPlace)
        return;
    QScreen* screen = QGuiApplication::screenAt(kPlace);
    if (!screen && parentWidget())
        screen = parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before its first showing the window manager has not told the dialog its frame yet; the
    // board window's, drawn by the same window manager, stands in for it.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull() && parentWidget() && parentWidget()->window()->windowHandle())
        frame = parentWidget()->window()->windowHandle()->frameMargins();
    const QRect outer = QRect(kPlace, size())
                            .marginsAdded(QMargins(0, 0, frame.left() + frame.right(), frame.top() + frame.bottom()));
    const QRect placed = onScreen(outer, screen->availableGeometry());
    if (placed.topLeft() != kPlace)
        move(placed.topLeft());
}

void TfrmFiles::FormShow()
{
    // Beside a portable copy the library is one level below the program; an installed copy's lies
    // in the user's data folder, whose parents a fresh account may not have yet. A failure shows up
    // later as a title that cannot be created.
    library_.create();
    edtFileName->clear();
    chosen_.reset();
    if (host_.fileMode() == TFileMode::Load) {
        lbl->setText(QCoreApplication::translate("LibraryDialog", "読み込むタイトルを選んでください"));
        setWindowTitle(QCoreApplication::translate("LibraryDialog", "黒板の読み込み"));
    } else if (host_.fileMode() == TFileMode::Save) {
        lbl->setText(QCoreApplication::translate("LibraryDialog", "書き出すタイトルを入力してください"));
        setWindowTitle(QCoreApplication::translate("LibraryDialog", "黒板の書き出し"));
    }
    fitToPrompt();
    ListFiles(folder());
}

void TfrmFiles::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A window system's hiding (minimising) is no closing.
    if (event->spontaneous())
        return;
    // The list is read afresh at every opening; a large library's names are not kept meanwhile.
    chosen_.reset();
    lstFiles->boards()->reset({});
#if defined(__GLIBC__)
    // The allocator keeps what it is given back, the blocks the names grew through included;
    // hand those pages back to the system.
    ::malloc_trim(0);
#endif
}

void TfrmFiles::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A prompt on show fits the face it is drawn in; the stored one is never shown.
    if (lbl && isVisible() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitToPrompt();
}

bool TfrmFiles::promptInkFits(int height) const
{
    // The label centres the font's line in its height; the glyphs must lie inside it.
    const QFontMetricsF metrics(lbl->font());
    const QRectF ink = metrics.tightBoundingRect(lbl->text());
    const qreal baseline = (height - metrics.height()) / 2 + metrics.ascent();
    return baseline + ink.top() >= 0 && baseline + ink.bottom() <= height;
}

void TfrmFiles::fitToPrompt()
{
    // Laid out for one Japanese face; another draws the prompt wider or its glyphs taller. The
    // label widens to its whole prompt and, where the glyphs would be cut, grows to hold them, its
    // middle kept where it was laid out and clear of the title box; a dialog narrower than the label
    // widens to it. With a face that fits, everything stays where it was laid out.
    const QFontMetrics metrics(lbl->font());
    const int width = std::max({z(kLabelWidth), lbl->sizeHint().width(), metrics.horizontalAdvance(lbl->text())});
    int height = z(kLabelHeight);
    while (!promptInkFits(height) && height < z(kTitleBoxTop))
        ++height;
    const int top = qMax(0, qMin(z(kLabelTop) - (height - z(kLabelHeight) + 1) / 2, z(kTitleBoxTop) - height));
    lbl->setGeometry(z(kLabelLeft), top, width, height);
    // The user may still make it narrower; the next opening widens it again.
    const int needed = z(kLabelLeft) + width;
    if (this->width() < needed)
        resize(needed, this->height());
}

void TfrmFiles::ListFiles(const QString& folder)
{
    lstFiles->boards()->reset(BoardLibrary(folder).names());
}

void TfrmFiles::lstFilesClick()
{
    const int row = lstFiles->selectedRow();
    if (row < 0)
        return;
    const QString title = lstFiles->text(row);
    edtFileName->setText(title);
    chosen_ = Choice{title, lstFiles->boards()->fileName(row)};
}

void TfrmFiles::lstFilesDblClick()
{
    btnOKClick();
}

void TfrmFiles::btnCancelClick()
{
    QDialog::reject();
}

void TfrmFiles::reject()
{
    btnCancelClick();
}

void TfrmFiles::btnOKClick()
{
    guarded([this] { runOk(); });
}

std::optional<QByteArray> TfrmFiles::fileNameFor(const QString& title) const
{
    // An entry chosen from the list names its own file, whose name may hold bytes that are no
    // UTF-8 and that no typed title spells, and stays apart from another entry that shows the same
    // text. A title typed by hand names title + ".bmp", whatever entry it happens to look like.
    if (chosen_ && chosen_->title == title)
        return chosen_->fileName;
    return boardFileName(title);
}

void TfrmFiles::runOk()
{
    const QString title = edtFileName->text();
    const std::optional<QByteArray> fileName = fileNameFor(title);
    if (host_.fileMode() == TFileMode::Load)
        load(title, fileName);
    else if (host_.fileMode() == TFileMode::Save)
        save(title, fileName);
}

void TfrmFiles::load(const QString& title, const std::optional<QByteArray>& fileName)
{
    // A refused title names nothing in the library; a link or a pipe there is no board either.
    const LoadedBoard loaded = fileName ? library_.load(*fileName, host_.board().size()) : LoadedBoard{};
    switch (loaded.outcome) {
    case LoadedBoard::Missing:
        ShowMessage(QCoreApplication::translate("LibraryDialog", "\"%1.bmp\"は存在しません").arg(isolated(title)));
        return;
    case LoadedBoard::CannotOpen:
        ReportError(cannotOpenText(shownTitlePath(folder(), title)));
        return;
    case LoadedBoard::Invalid:
        ReportError(invalidImageText());
        return;
    case LoadedBoard::WrongSize:
        ShowMessage(QCoreApplication::translate("LibraryDialog", "ファイルの縦x横が一致していません。"));
        return;
    case LoadedBoard::Loaded:
        break;
    }
    const QImage& board = host_.board();
    if (loaded.image.width() != board.width() || loaded.image.height() != board.height()) {
        ShowMessage(QCoreApplication::translate("LibraryDialog", "ファイルの縦x横が一致していません。"));
        return;
    }
    host_.loadBoard(loaded.image);
    accept();
}

void TfrmFiles::save(const QString& title, const std::optional<QByteArray>& fileName)
{
    const QString cannotCreate = cannotCreateText(shownTitlePath(folder(), title));
    if (!fileName) {
        ReportError(cannotCreate);
        return;
    }
    BoardKind kind = library_.find(*fileName);
    if (kind == BoardKind::Missing) {
        // Created only while the name is still free: a board another program saved under this
        // title in the meantime is asked about like any other.
        const WriteOutcome outcome = library_.save(*fileName, host_.board(), Publish::CreateNew);
        if (outcome == WriteOutcome::Written) {
            accept();
            return;
        }
        kind = outcome == WriteOutcome::Exists ? library_.find(*fileName) : BoardKind::Other;
    }
    // A link, whatever it points at, is never written through, nor anything else that is no board.
    if (kind != BoardKind::Board) {
        ReportError(cannotCreate);
        return;
    }
    if (MessageDlgConfirm(
            QCoreApplication::translate("LibraryDialog", "\"%1.bmp\"はすでに存在します。\r上書き保存しますか？")
                .arg(isolated(title)))
        != mrYes)
        return;
    if (library_.save(*fileName, host_.board(), Publish::Replace) != WriteOutcome::Written) {
        ReportError(cannotCreate);
        return;
    }
    accept();
}

void TfrmFiles::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void TfrmFiles::layoutControls()
{
    // The buttons keep their distance from the right and bottom edges, the title box widens,
    // the list grows both ways and the label stays where it is.
    const int dx = width() - z(kDesignWidth);
    const int dy = height() - z(kDesignHeight);
    btnOK->setGeometry(z(124) + dx, z(304) + dy, z(81), z(34));
    btnCancel->setGeometry(z(212) + dx, z(304) + dy, z(75), z(34));
    edtFileName->setGeometry(z(8), z(32), z(281) + dx, z(27));
    lstFiles->setGeometry(z(8), z(64), z(281) + dx, z(233) + dy);
}

void TfrmFiles::setZoom(qreal zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    setFont(programFont(z(12)));
    const QFont controlFont = programFont(z(19));
    for (QWidget* control : {static_cast<QWidget*>(lbl), static_cast<QWidget*>(btnOK), static_cast<QWidget*>(btnCancel),
                             static_cast<QWidget*>(edtFileName), static_cast<QWidget*>(lstFiles)})
        control->setFont(controlFont);
    if (auto* rows = dynamic_cast<FixedHeightDelegate*>(lstFiles->itemDelegate()))
        rows->height = z(kItemHeight);
    lstFiles->reset();
    setMinimumSize(z(kMinimumWidth), z(kMinimumHeight));
    lbl->setGeometry(z(kLabelLeft), z(kLabelTop), z(kLabelWidth), z(kLabelHeight));
    resize(z(kDesignWidth), z(kDesignHeight));
    layoutControls();
    if (isVisible())
        fitToPrompt();
}
