// Reading Windows BMP files strictly: exact colours, and a damaged, truncated or absurd file is
// refused instead of being half-loaded.
#pragma once

#include <QImage>
#include <QString>

enum class BmpReadResult { Ok, CannotOpen, Invalid };

struct BmpRead {
    BmpReadResult result = BmpReadResult::Invalid;
    QImage image; // Format_RGB32 when result is Ok
};

// Decodes the BMP file open on `fd`, a regular file, reading no more than its headers say the
// picture needs. A file that is not a BMP, is truncated anywhere, or claims more than memory allows
// is Invalid.
BmpRead readBmp(int fd);

// Opens `path` (a link is followed) and decodes it. Anything but a regular file cannot be opened.
BmpRead readBmpFile(const QString& path);
