// The board library dialog: choose a title to load the board from, or type one to save it under.
#pragma once

#include "files/logic/BoardFiles.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QListView>
#include <QString>

#include <optional>

class BoardHost;
class QLabel;
class QLineEdit;
class QPushButton;

// The titles of the library, one row each, read from the packed names as the view asks for them.
class BoardListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows `names` in place of what was shown.
    void reset(BoardNames names);
    // The file behind row `row`.
    QByteArray fileName(int row) const { return names_.fileName(row); }
    QString title(int row) const { return names_.title(row); }

private:
    BoardNames names_;
};

// The list box of titles: a list view over the dialog's BoardListModel, single selection.
class TListBox final : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent);

    BoardListModel* boards() const { return model_; }
    int count() const { return model_->rowCount(); }
    QString text(int row) const { return model_->title(row); }
    // The row selected, or -1.
    int selectedRow() const;
    void setCurrentRow(int row);
    QRect rowRect(int row) const { return visualRect(model_->index(row)); }

private:
    BoardListModel* model_;
};

class TfrmFiles : public QDialog {
    Q_OBJECT
public:
    // `folder`: the board library the dialog lists, loads from and saves into.
    TfrmFiles(BoardHost& host, const QString& folder, QWidget* parent = nullptr);

    QLabel* lbl = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLineEdit* edtFileName = nullptr;
    TListBox* lstFiles = nullptr;

    // Opens the dialog modally; mrOk (1) when the board was loaded or saved, mrCancel (2) otherwise.
    int ShowModal();
    // Prepares an opening: creates the folder, clears the title, sets the texts for the mode, lists.
    void FormShow();
    // Fills the list with the boards in `folder`, in the order the directory gives them.
    void ListFiles(const QString& folder);
    // The library folder, ending in '/'.
    QString folder() const;
    // `frame` moved just enough to lie inside `screen`; one larger than the screen keeps its top
    // left corner on it.
    static QRect onScreen(const QRect& frame, const QRect& screen);
    // Shows the dialog `zoom` times its designed size, fonts included (1: as designed); over a
    // board shown larger than the screen's own scale.
    void setZoom(qreal zoom);

public slots:
    void btnOKClick();
    void btnCancelClick();
    void lstFilesClick();
    void lstFilesDblClick();
    // Esc and the title bar's close button come here; both act as the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void runOk();
    void load(const QString& title, const std::optional<QByteArray>& fileName);
    void save(const QString& title, const std::optional<QByteArray>& fileName);
    std::optional<QByteArray> fileNameFor(const QString& title) const;
    void layoutControls();
    // At its fixed place, the dialog is moved just inside the screen where that place would put
    // part of it off.
    void keepPlaceOnScreen();
    // Fits the dialog to its prompt in the font at hand (see the .cpp).
    void fitToPrompt();
    bool promptInkFits(int height) const;
    // A designed length at the dialog's zoom.
    int z(int designed) const { return qRound(designed * zoom_); }

    BoardHost& host_;
    BoardLibrary library_;
    // The entry last chosen from the list while the title box still holds its text as chosen:
    // its file, whose name a typed title may not spell.
    struct Choice {
        QString title;
        QByteArray fileName;
    };
    std::optional<Choice> chosen_;
    qreal zoom_ = 1;
};
