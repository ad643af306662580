// What a folder holds on the disk, read without Qt's help, to check the library against.
#pragma once

#include <QByteArray>
#include <QList>

// The raw names of the regular files in `folder`, in the order the folder delivers them; links,
// pipes, sockets, devices and folders are left out, and nothing is followed. Empty when the folder
// cannot be read.
QList<QByteArray> regularFileNames(const QByteArray& folder);
