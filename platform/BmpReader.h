// Reading Windows BMP files strictly: exact colours, and a damaged, truncated or absurd file is
// refused instead of being half-loaded.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

enum class BmpReadResult {
    Ok,
    CannotOpen,
    Invalid,
    WrongSize, // a sound header whose picture is not of the size asked for; nothing was decoded
};

struct BmpRead {
    BmpReadResult result = BmpReadResult::Invalid;
    QImage image; // Format_RGB32 when result is Ok
};

// Decodes the BMP file open on `fd`, a regular file, reading no more than its headers say the
// picture needs. A file that is not a BMP, is truncated anywhere (also while it is being read), or
// claims more than memory allows is Invalid. With `expected`, a file whose headers give another
// size is WrongSize, found before a single pixel is decoded or any room is made for one.
BmpRead readBmp(int fd, std::optional<QSize> expected = std::nullopt);

// Opens `path` (a link is followed) and decodes it. Anything but a regular file cannot be opened.
BmpRead readBmpFile(const QString& path, std::optional<QSize> expected = std::nullopt);
