// The board library dialog: lists the saved boards, loads one onto the board or saves the board.
#include "files/ui/Unit_Files.h"

#include "app/logic/Unit_Main.h"
#include "files/logic/BoardFiles.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include <cstring>
#include <exception>

namespace {

// The client size the controls' positions were laid out for; resizing moves them from there.
constexpr int kDesignWidth = 297;
constexpr int kDesignHeight = 343;
constexpr int kItemHeight = 19;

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

TfrmFiles::TfrmFiles(MainState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      state_(state)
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
    btnCancel->setAutoDefault(false);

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
    QString f = folderOverride.isEmpty() ? libraryFolder() : folderOverride;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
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
    const QString dir = folder();
    // One level only, as the library sits directly beside the program; a failure shows up later
    // as a title that cannot be created.
    QDir().mkdir(dir);
    edtFileName->clear();
    if (state_.FileMode == 1) {
        lbl->setText(QStringLiteral("読み込むタイトルを選んでください"));
        setWindowTitle(QStringLiteral("黒板の読み込み"));
    } else if (state_.FileMode == 2) {
        lbl->setText(QStringLiteral("書き出すタイトルを入力してください"));
        setWindowTitle(QStringLiteral("黒板の書き出し"));
    }
    // The label grows with its text so that the longer prompts are not cut off.
    lbl->resize(qMax(194, lbl->sizeHint().width()), 19);
    ListFiles(dir);
}

void TfrmFiles::ListFiles(const QString& folder)
{
    lstFiles->clear();
    const QStringList titles = listTitles(folder);
    for (const QString& title : titles)
        lstFiles->addItem(title);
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
    // Nothing may leave a slot by exception; a failure here is reported like the file problem it is.
    try {
        runOk();
    } catch (const std::exception&) {
        const QString path = titlePath(folder(), edtFileName->text());
        ReportError(state_.FileMode == 2 ? cannotCreateText(path) : cannotOpenText(path));
    } catch (...) {
        const QString path = titlePath(folder(), edtFileName->text());
        ReportError(state_.FileMode == 2 ? cannotCreateText(path) : cannotOpenText(path));
    }
}

void TfrmFiles::runOk()
{
    const QString title = edtFileName->text();
    const QString path = titlePath(folder(), title);
    const QString quoted = QStringLiteral("\"") + title + QStringLiteral(".bmp\"");
    // An unsafe title would name something outside the library, so it never exists here.
    const bool exists = titleIsSafe(title) && QFileInfo(path).isFile();

    if (state_.FileMode == 1) {
        if (!exists) {
            ShowMessage(quoted + QStringLiteral("は存在しません"));
            return;
        }
        const BmpRead read = readBmpFile(path);
        if (read.result == BmpReadResult::CannotOpen) {
            ReportError(cannotOpenText(path));
            return;
        }
        if (read.result != BmpReadResult::Ok) {
            ReportError(invalidImageText());
            return;
        }
        QImage& board = state_.bmpBoard;
        if (read.image.width() != board.width() || read.image.height() != board.height()) {
            ShowMessage(QStringLiteral("ファイルの縦x横が一致していません。"));
            return;
        }
        state_.loadBoard(read.image);
        accept();
        return;
    }

    if (state_.FileMode == 2) {
        if (exists) {
            if (MessageDlgConfirm(quoted + QStringLiteral("はすでに存在します。\r上書き保存しますか？")) != mrYes)
                return;
        } else if (!titleIsSafe(title)) {
            ReportError(cannotCreateText(path));
            return;
        }
        if (!writeBmpFile(state_.bmpBoard, path)) {
            ReportError(cannotCreateText(path));
            return;
        }
        accept();
    }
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
