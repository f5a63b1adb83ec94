// The image library's hooks: image memos of kind 5 read and written as the
// image's stored form.
#include "image/KvtImageHooks.h"

#include <cstdlib>
#include <memory>

#include "db/KvtMemoDocs.h"
#include "image/KvtImage.h"
#include "platform/gdiplus/GdipFlat.h"

namespace {

class ImageMemoReader : public MemoImageReader {
public:
  int HasPicture(KvtImage* image) override { return KvtImage::GetDib(image) ? 1 : 0; }

  BOOL Write(KvtImage* image, CFile* file) override {
    return image && file ? image->WriteBinary(file, nullptr, nullptr) : FALSE;
  }

  KvtImage* Read(CFile* file, int flags) override {
    auto image = std::make_unique<KvtImage>();
    int ok;
    if (flags & 3) {
      // The header and the description only; without bit 0 the image is
      // also left without a picture (no pixels are made for an info read).
      ok = image->ReadInfo(file, nullptr);
      if (ok && !(flags & 1)) std::free(KvtImage::SetDib(image.get(), nullptr));
    } else {
      ok = image->ReadBinary(file, nullptr, nullptr);
    }
    return ok ? image.release() : nullptr;
  }
};

// GDI+ image files: decoded by extension through KvtImage, handed back as a
// GDI+ bitmap that holds its own copy of the pixels.
Gdiplus::GpStatus LoadImageFileForGdiplus(const WCHAR* path, Gdiplus::GpImage** image) {
  namespace G = Gdiplus;
  if (!path || !image) return G::InvalidParameter;
  *image = nullptr;
  KvtImage picture;
  int error = 0;
  if (!picture.LoadFile(path, &error)) return error == 100 ? G::FileNotFound : G::UnknownImageFormat;
  G::GpBitmap* bitmap = nullptr;
  const G::GpStatus status = G::GdipCreateBitmapFromGdiDib(
      reinterpret_cast<const BITMAPINFO*>(KvtImage::GetDib(&picture)), KvtImage::GetBits(&picture), &bitmap);
  if (status == G::Ok) *image = bitmap;
  return status;
}

}  // namespace

MemoImageReader& KvtImageMemoReader() {
  static ImageMemoReader reader;
  return reader;
}

void KvtImageInstallGdiplusLoader() { Gdiplus::GdipSetImageFileLoader(&LoadImageFileForGdiplus); }
