// The board library's file rules: reading a BMP strictly, writing one atomically, titles and paths.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

enum class BmpReadResult { Ok, CannotOpen, Invalid };

struct BmpRead {
    BmpReadResult result = BmpReadResult::Invalid;
    QImage image; // Format_RGB32 when result is Ok
};

// Reads a Windows BMP file with its exact colours. A file that is not a BMP, is truncated anywhere,
// or claims more than memory allows is Invalid; one that cannot be opened is CannotOpen.
BmpRead readBmpFile(const QString& path);

// Writes `image` as an uncompressed BMP so that a failure at any point leaves the file that was
// there before untouched. False on any failure.
bool writeBmpFile(const QImage& image, const QString& path);

// library folder + title + ".bmp".
QString titlePath(const QString& folder, const QString& title);

// A title names a file inside the library folder: no path separator, and neither "." nor "..".
bool titleIsSafe(const QString& title);

// The titles of the files matching *.bmp in `folder` (hidden ones included, directories skipped),
// each without its last extension, in the order the directory delivers them.
QStringList listTitles(const QString& folder);

// The texts the library reports.
QString cannotOpenText(const QString& path);   // "ファイル %s は開けません"
QString invalidImageText();                     // "ビットマップイメージが不正です"
QString cannotCreateText(const QString& path); // "ファイル %s を作成できません"
