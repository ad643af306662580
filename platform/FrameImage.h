// Images the size of the window, on memory that costs few page faults to touch first.
#pragma once

#include <QImage>

// A new image of `width`×`height` 32-bit pixels (`format` is one of the 32-bit formats), its
// pixels not set. Its buffer lies on transparent huge pages where the system gives them, so that
// filling it the first time takes one page fault per 2 MB instead of one per 4 KB; elsewhere it is
// an ordinary image. A null image when there is no memory for it.
QImage newFrameImage(int width, int height, QImage::Format format);
