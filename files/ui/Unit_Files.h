// The board library dialog: choose a title to load the board from, or type one to save it under.
#pragma once

#include "files/logic/BoardFiles.h"

#include <QDialog>
#include <QString>

#include <optional>

class BoardHost;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmFiles : public QDialog {
    Q_OBJECT
public:
    // `folder`: the board library the dialog lists, loads from and saves into.
    TfrmFiles(BoardHost& host, const QString& folder, QWidget* parent = nullptr);

    QLabel* lbl = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLineEdit* edtFileName = nullptr;
    QListWidget* lstFiles = nullptr;

    // Opens the dialog modally; mrOk (1) when the board was loaded or saved, mrCancel (2) otherwise.
    int ShowModal();
    // Prepares an opening: creates the folder, clears the title, sets the texts for the mode, lists.
    void FormShow();
    // Fills the list with the boards in `folder`, in the order the directory gives them.
    void ListFiles(const QString& folder);
    // The library folder, ending in '/'.
    QString folder() const;

public slots:
    void btnOKClick();
    void btnCancelClick();
    void lstFilesClick();
    void lstFilesDblClick();
    // Esc and the title bar's close button come here; both act as the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void runOk();
    void load(const QString& title, const std::optional<QByteArray>& fileName);
    void save(const QString& title, const std::optional<QByteArray>& fileName);
    std::optional<QByteArray> fileNameFor(const QString& title) const;
    void layoutControls();

    BoardHost& host_;
    BoardLibrary library_;
};
