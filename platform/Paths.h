// Where the program's files live: the images beside the executable, the board library below it.
#pragma once

#include <QString>

// The executable's folder, ending in a separator.
QString exeFolder();

// The board library: exeFolder() + "users/".
QString libraryFolder();
