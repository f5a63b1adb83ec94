#include "server/AlphaPng.h"

#include <cstring>

#include "platform/asp/AspHandles.h"
#include "server/AutoEncode.h"

std::vector<uint8_t> MakeAlphaDib(const BITMAPINFOHEADER* dib, COLORREF key) {
  std::vector<uint8_t> out;
  if (!dib || dib->biSize != 40 || dib->biBitCount != 24 || dib->biCompression != 0 || dib->biWidth <= 0) return out;
  const int64_t width = dib->biWidth, height = dib->biHeight < 0 ? -int64_t{dib->biHeight} : dib->biHeight;
  if (height <= 0 || width > 65536 || height > 65536) return out;
  const int64_t srcStride = (width * 3 + 3) & ~int64_t{3}, dstStride = width * 4;
  const auto* src = reinterpret_cast<const uint8_t*>(dib) + 40 + static_cast<size_t>(dib->biClrUsed) * 4;
  out.resize(40 + static_cast<size_t>(dstStride * height));
  BITMAPINFOHEADER head = *dib;
  head.biBitCount = 32;
  head.biClrUsed = head.biClrImportant = 0;
  head.biSizeImage = static_cast<DWORD>(dstStride * height);
  std::memcpy(out.data(), &head, 40);
  const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
  uint8_t* dst = out.data() + 40;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* s = src + y * srcStride + x * 3;
      uint8_t* d = dst + y * dstStride + x * 4;
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      d[3] = s[0] == kb && s[1] == kg && s[2] == kr ? 0 : 255;
    }
  return out;
}

int64_t WriteAlphaPng(int64_t handle, const BITMAPINFOHEADER* dib) {
  std::vector<BYTE> bytes;
  if (!dib || !AutoEncodeDib(dib, false, 0, 0, 0, bytes)) return 0;
  return AspHandleWrite(handle, bytes.data(), bytes.size());
}
