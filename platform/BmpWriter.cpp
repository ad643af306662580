// Writing a picture as an uncompressed BMP file, whole or not at all.
#include "platform/BmpWriter.h"

#include "platform/SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

// Converting to Format_RGB32 first hands the writer one pixel layout, whatever depth or alpha the
// source had. A null image converts to a null one and comes back as the empty array.
QByteArray encodeBmp(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(rgb))
        return {};
    return bytes;
}

bool writeBmpFile(const QImage& image, const QString& path)
{
    const QByteArray bytes = encodeBmp(image);
    if (bytes.isEmpty())
        return false;
    // Resolved first, since a rename onto a link would replace the link itself.
    const std::optional<QByteArray> target = resolveLinks(QFile::encodeName(path));
    if (!target)
        return false;
    return writeFileAtomically(*target, bytes, Publish::Replace) == WriteOutcome::Written;
}
