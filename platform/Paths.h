// Where the program's files live: its pictures beside the executable or in its installed data
// folder, and the board library beside a portable copy or in the user's data folder.
#pragma once

#include <QString>

// The executable's folder, ending in a separator.
QString exeFolder();

// Where a copy of Krelvo finds its files. Two layouts:
// - portable (a build tree, an unpacked copy): the pictures lie beside the executable, and so does
//   the board library, users/;
// - installed: no picture lies beside the executable, but the data folder exists at
//   `dataFromBin` relative to the executable's folder (../share/krelvo/ as installed); the
//   pictures come from there and the board library lies in the user's data folder.
// Every folder ends in '/'.
struct ProgramFolders {
    bool installed = false;
    QString assets;  // the six sheets and the window icon
    QString library; // the board library
};

// The rule above for an executable in `exeDir`. `userData` is the user's data folder for Krelvo
// (e.g. ~/.local/share/krelvo); only an installed copy uses it.
ProgramFolders programFolders(const QString& exeDir, const QString& userData);

// The user's home: $HOME when it is an absolute path, else the account's home from the password
// database.
QString homeFolder();

// Krelvo's folder in the user's data folder: $XDG_DATA_HOME/krelvo, else ~/.local/share/krelvo
// (~ as homeFolder() finds it). Needs the application name set (see setUpIdentity in
// platform/Session.h).
QString userDataFolder();

// The folders of this run: programFolders(exeFolder(), userDataFolder()).
ProgramFolders runFolders();

// The folder of the sheets and the window icon.
QString assetFolder();

// The board library: the folder the settings name (setLibraryFolder), else the one of this run.
QString libraryFolder();

// Makes libraryFolder() `folder` (ending in '/'); empty: the folder of this run again.
void setLibraryFolder(const QString& folder);

// Krelvo's folder in the user's state folder: $XDG_STATE_HOME/krelvo when that is an absolute path,
// else ~/.local/state/krelvo; ends in '/'. Where the board is kept across runs.
QString userStateFolder();
