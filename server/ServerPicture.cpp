/*
 * Takes the pixel block out of a finished picture and returns its memory share last.
 */
#include "server/ServerPicture.h"

#include "image/KvtImage.h"
#include "platform/win/WinBlockPool.h"

void ServerPictureDrop::operator()(KvtImage* image) const {
  std::unique_ptr<KvtImage> owned(image);
  if (BITMAPINFOHEADER* dib = KvtImage::DetachDib(owned.get())) {
    // A palette of 8 bits with biClrUsed 0 counts 256 colours, 1024 bytes.
    const size_t colours = dib->biBitCount <= 8 ? (dib->biClrUsed ? dib->biClrUsed : 1u << dib->biBitCount) : 0;
    WinGiveBlock(dib, sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + dib->biSizeImage);
  }
  memory.Release();
}
