// Writing a picture as an uncompressed BMP file, whole or not at all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture as an uncompressed 24-bit bottom-up BMP file; empty when it cannot be encoded.
QByteArray encodeBmp(const QImage& image);

// Writes `image` as a BMP file at `path`, a place the user chose: a link there is followed to the
// file it names, as any program writing a file the user named would. The file is written whole
// under a temporary name beside it and renamed into place, so a failure at any point leaves what
// was there before untouched. Only a regular file is replaced. False on any failure.
bool writeBmpFile(const QImage& image, const QString& path);
