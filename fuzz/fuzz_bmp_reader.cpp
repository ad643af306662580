// libFuzzer entry for the BMP reader. Each input becomes the whole of an in-memory regular file and
// is read twice: freely, as the library's boards are, and against one size, as the sheets are. A
// crash, a sanitizer report or a broken promise of the reader's interface ends the run.
#include "platform/BmpReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

int memoryFile = -1;

// What readBmp promises for every input: a picture only with Ok, then in 32-bit RGB, of the size
// asked for when one was.
void checkOutcome(const BmpRead& read, std::optional<QSize> expected)
{
    if (read.result == BmpReadResult::CannotOpen) {
        std::fputs("fuzz_bmp_reader: a regular file could not be opened\n", stderr);
        std::abort();
    }
    if (read.result != BmpReadResult::Ok)
        return;
    if (read.image.isNull() || read.image.format() != QImage::Format_RGB32) {
        std::fputs("fuzz_bmp_reader: Ok without a 32-bit RGB picture\n", stderr);
        std::abort();
    }
    if (expected && read.image.size() != *expected) {
        std::fputs("fuzz_bmp_reader: Ok with another size than the one asked for\n", stderr);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    memoryFile = memfd_create("krelvo-fuzz-bmp", MFD_CLOEXEC);
    if (memoryFile < 0) {
        std::perror("fuzz_bmp_reader: memfd_create");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(memoryFile, 0) != 0) {
        std::perror("fuzz_bmp_reader: ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(memoryFile, data + done, size - done, off_t(done));
        if (n <= 0) {
            std::perror("fuzz_bmp_reader: pwrite");
            std::abort();
        }
        done += std::size_t(n);
    }
    // The seeds are small pictures; the second read asks for a size some of them have.
    for (const std::optional<QSize> expected : {std::optional<QSize>(), std::optional<QSize>(QSize(7, 5))})
        checkOutcome(readBmp(memoryFile, expected), expected);
    return 0;
}
