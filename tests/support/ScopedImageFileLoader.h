// Replaces the GDI+ image-file loader that start-up set (the tests'
// environment sets the image library's) for the life of the object, and
// puts it back at its end. For tests that decode through a loader of their
// own or through none (single-threaded).
#pragma once

#include "platform/gdiplus/GdipFlat.h"

class ScopedImageFileLoader {
public:
  explicit ScopedImageFileLoader(Gdiplus::GdipImageFileLoader loader) : saved_(Gdiplus::GdipGetImageFileLoader()) {
    Gdiplus::GdipSetImageFileLoader(loader);
  }
  ~ScopedImageFileLoader() { Gdiplus::GdipSetImageFileLoader(saved_); }
  ScopedImageFileLoader(const ScopedImageFileLoader&) = delete;
  ScopedImageFileLoader& operator=(const ScopedImageFileLoader&) = delete;

private:
  Gdiplus::GdipImageFileLoader saved_;
};
