// The board library dialog: lists the saved boards, loads one onto the board or saves the board.
#include "files/ui/Unit_Files.h"

#include "files/logic/BoardHost.h"
#include "platform/ui/Dialogs.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace {

// The client size the controls' positions were laid out for; resizing moves them from there.
constexpr int kDesignWidth = 297;
constexpr int kDesignHeight = 343;
constexpr int kItemHeight = 19;
// Where a list entry keeps the file's own name, which its title may not spell exactly.
constexpr int kFileNameRole = Qt::UserRole;

const QString kFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

QFont fontOfPixels(int px)
{
    QFont f(kFontFamily);
    f.setPixelSize(px);
    return f;
}

// Every row of the list is exactly one item height tall, whatever the font's own line height.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

} // namespace

TfrmFiles::TfrmFiles(BoardHost& host, const QString& folder, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint),
      host_(host),
      library_(folder)
{
    setObjectName(QStringLiteral("frmFiles"));
    setWindowTitle(QStringLiteral("黒板"));
    setWindowModality(Qt::ApplicationModal);
    setFont(fontOfPixels(12));
    setSizeGripEnabled(false);
    // Small enough to shrink freely, large enough that no control gets a negative size.
    setMinimumSize(180, 140);

    const QFont controlFont = fontOfPixels(19);

    lbl = new QLabel(QStringLiteral("ファイルを選んでください"), this);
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

    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setFont(controlFont);
    lstFiles->setGeometry(8, 64, 281, 233);
    lstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFiles->setSortingEnabled(false);
    lstFiles->setUniformItemSizes(true);
    lstFiles->setItemDelegate(new FixedHeightDelegate(lstFiles));

    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, edtFileName);
    setTabOrder(edtFileName, lstFiles);
    btnOK->setFocus();

    connect(btnOK, &QPushButton::clicked, this, &TfrmFiles::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFiles::btnCancelClick);
    connect(lstFiles, &QListWidget::itemSelectionChanged, this, &TfrmFiles::lstFilesClick);
    connect(lstFiles, &QListWidget::itemClicked, this, &TfrmFiles::lstFilesClick);
    connect(lstFiles, &QListWidget::itemDoubleClicked, this, &TfrmFiles::lstFilesDblClick);

    resize(kDesignWidth, kDesignHeight);
    // Placed once; after that the dialog opens wherever the user last left it.
    move(266, 342);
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
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfrmFiles::FormShow()
{
    // Beside a portable copy the library is one level below the program; an installed copy's lies
    // in the user's data folder, whose parents a fresh account may not have yet. A failure shows up
    // later as a title that cannot be created.
    library_.create();
    edtFileName->clear();
    if (host_.fileMode() == 1) {
        lbl->setText(QStringLiteral("読み込むタイトルを選んでください"));
        setWindowTitle(QStringLiteral("黒板の読み込み"));
    } else if (host_.fileMode() == 2) {
        lbl->setText(QStringLiteral("書き出すタイトルを入力してください"));
        setWindowTitle(QStringLiteral("黒板の書き出し"));
    }
    // The label grows with its text so that the longer prompts are not cut off.
    lbl->resize(qMax(194, lbl->sizeHint().width()), 19);
    ListFiles(folder());
}

void TfrmFiles::ListFiles(const QString& folder)
{
    lstFiles->clear();
    const QList<BoardEntry> entries = BoardLibrary(folder).entries();
    for (const BoardEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.title, lstFiles);
        item->setData(kFileNameRole, entry.fileName);
    }
}

void TfrmFiles::lstFilesClick()
{
    const QList<QListWidgetItem*> selected = lstFiles->selectedItems();
    if (selected.isEmpty())
        return;
    edtFileName->setText(selected.first()->text());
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
    // While the title box holds exactly a listed entry's text, that entry's file is meant: its
    // name may hold bytes that are no UTF-8, which no typed title spells.
    const QList<QListWidgetItem*> selected = lstFiles->selectedItems();
    if (!selected.isEmpty() && selected.first()->text() == title)
        return selected.first()->data(kFileNameRole).toByteArray();
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->text() == title)
            return lstFiles->item(i)->data(kFileNameRole).toByteArray();
    return boardFileName(title);
}

void TfrmFiles::runOk()
{
    const QString title = edtFileName->text();
    const std::optional<QByteArray> fileName = fileNameFor(title);
    if (host_.fileMode() == 1)
        load(title, fileName);
    else if (host_.fileMode() == 2)
        save(title, fileName);
}

void TfrmFiles::load(const QString& title, const std::optional<QByteArray>& fileName)
{
    // A refused title names nothing in the library; a link or a pipe there is no board either.
    const LoadedBoard loaded = fileName ? library_.load(*fileName, host_.board().size()) : LoadedBoard{};
    switch (loaded.outcome) {
    case LoadedBoard::Missing:
        ShowMessage(QStringLiteral("\"") + title + QStringLiteral(".bmp\"は存在しません"));
        return;
    case LoadedBoard::CannotOpen:
        ReportError(cannotOpenText(titlePath(folder(), title)));
        return;
    case LoadedBoard::Invalid:
        ReportError(invalidImageText());
        return;
    case LoadedBoard::WrongSize:
        ShowMessage(QStringLiteral("ファイルの縦x横が一致していません。"));
        return;
    case LoadedBoard::Loaded:
        break;
    }
    const QImage& board = host_.board();
    if (loaded.image.width() != board.width() || loaded.image.height() != board.height()) {
        ShowMessage(QStringLiteral("ファイルの縦x横が一致していません。"));
        return;
    }
    host_.loadBoard(loaded.image);
    accept();
}

void TfrmFiles::save(const QString& title, const std::optional<QByteArray>& fileName)
{
    const QString cannotCreate = cannotCreateText(titlePath(folder(), title));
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
    const QString quoted = QStringLiteral("\"") + title + QStringLiteral(".bmp\"");
    if (MessageDlgConfirm(quoted + QStringLiteral("はすでに存在します。\r上書き保存しますか？")) != mrYes)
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
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    btnOK->setGeometry(124 + dx, 304 + dy, 81, 34);
    btnCancel->setGeometry(212 + dx, 304 + dy, 75, 34);
    edtFileName->setGeometry(8, 32, 281 + dx, 27);
    lstFiles->setGeometry(8, 64, 281 + dx, 233 + dy);
}
