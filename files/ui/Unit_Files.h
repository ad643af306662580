// The board library dialog: choose a title to load the board from, or type one to save it under.
#pragma once

#include <QDialog>
#include <QString>

class MainState;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFiles(MainState& state, QWidget* parent = nullptr);

    QLabel* lbl = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLineEdit* edtFileName = nullptr;
    QListWidget* lstFiles = nullptr;

    // The library folder to use instead of libraryFolder(); empty uses libraryFolder().
    QString folderOverride;

    // Opens the dialog modally; mrOk (1) when the board was loaded or saved, mrCancel (2) otherwise.
    int ShowModal();
    // Prepares an opening: creates the folder, clears the title, sets the texts for FileMode, lists.
    void FormShow();
    // Fills the list with the titles in `folder`, in the order the directory gives them.
    void ListFiles(const QString& folder);
    // The library folder in use, ending in '/'.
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
    void layoutControls();

    MainState& state_;
};
