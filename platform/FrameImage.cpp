// Window-sized images on huge pages.
#include "platform/FrameImage.h"

#include <cstdlib>
#include <sys/mman.h>

QImage newFrameImage(int width, int height, QImage::Format format)
{
    // The board and the screen are the largest memory start-up writes: some 700 pages of 4 KB,
    // each a page fault on its first touch, which on a virtual machine can cost tens of
    // microseconds apiece and make up most of what the first frame waits for beyond a bare window.
    constexpr size_t hugePage = size_t(2) << 20;
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage(width, height, format);
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    const size_t reserved = (bytes + hugePage - 1) / hugePage * hugePage;
    void* buffer = nullptr;
    if (posix_memalign(&buffer, hugePage, reserved) != 0)
        return QImage(width, height, format);
    // Only advice: without huge pages the buffer is touched page by page as usual.
    madvise(buffer, reserved, MADV_HUGEPAGE);
    QImage image(
        static_cast<uchar*>(buffer), width, height, bytesPerLine, format, [](void* p) { std::free(p); }, buffer);
    if (image.isNull())
        std::free(buffer);
    return image;
}
