#include "image/RasterDesc.h"

#include "image/PictureBudget.h"
#include "image/RasterIo.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

int DibColorCount(const BITMAPINFOHEADER* h) {
  if (!h) return 0;
  if (h->biClrUsed != 0) return static_cast<int>(h->biClrUsed);
  if (h->biBitCount <= 8) return 1 << h->biBitCount;
  return 0;
}

int RasterDescFromDib(const BITMAPINFOHEADER* dib, RASTERDESC* d) {
  if (!d) return RASTER_EBADDESC;
  std::memset(d, 0, sizeof(*d));
  if (!dib) return RASTER_EBADDESC;
  auto* header = const_cast<BITMAPINFOHEADER*>(dib);
  auto* base = reinterpret_cast<BYTE*>(header);
  d->lpHeader = header;
  d->lpPalette = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
  d->lpBits = base + sizeof(BITMAPINFOHEADER) + 4u * header->biClrUsed;
  d->nLeft = 0;
  d->nTop = 0;
  d->nRight = header->biWidth - 1;
  d->nBottom = header->biHeight - 1;
  d->nRowBytes = DibRowBytes(static_cast<uint64_t>(static_cast<uint32_t>(header->biWidth)) * header->biBitCount);
  d->nColors = static_cast<int32_t>(header->biClrUsed);
  d->hSection = nullptr;
  d->nFlags = 0;
  if (header->biBitCount >= 2 && RasterIsGreyPalette(d)) d->nFlags |= RASTER_FLAG_GREY;
  return RASTER_OK;
}

void RasterCopyDesc(const RASTERDESC* src, RASTERDESC* dst) {
  if (src && dst) *dst = *src;
}

void DibInitHeader(BITMAPINFOHEADER* h, int width, int height, int bits, uint32_t colours) {
  std::memset(h, 0, sizeof(BITMAPINFOHEADER));
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bits);
  h->biCompression = BI_RGB;
  h->biSizeImage = DibRowBytes(static_cast<uint64_t>(width) * static_cast<uint64_t>(bits)) * static_cast<uint32_t>(height);
  h->biClrUsed = colours;
  h->biClrImportant = colours;
}

int RasterCreateImage(RASTERDESC* d, int width, int height, int bits) {
  return RasterCreateImageEx(d, width, height, bits, kRasterUseSections);
}

int RasterCreateImageMem(RASTERDESC* d, int width, int height, int bits) {
  return RasterCreateImageEx(d, width, height, bits, 0);
}

int RasterCreateImageEx(RASTERDESC* d, int width, int height, int bits, int /*section*/) {
  if (!d) return RASTER_EBADDESC;
  std::memset(d, 0, sizeof(*d));
  if (width <= 0 || height <= 0) return RASTER_EBADDESC;
  if (bits < 1 || bits > 64) return RASTER_EDEPTH;
  const int colours = bits <= 8 ? 1 << bits : 0;
  const uint64_t rowBytes = DibRowBytes(static_cast<uint64_t>(width) * bits);
  const uint64_t pixels = rowBytes * static_cast<uint64_t>(height);
  if (pixels > kRasterMaxImageBytes) return RASTER_ENOMEM;
  // One spare row and 16 bytes behind the pixels let row routines overrun by a little.
  const uint64_t total = sizeof(BITMAPINFOHEADER) + 4ull * colours + pixels + rowBytes + 16;
  // Inside a decode the block is the decode's share of the picture budget,
  // taken before it is allocated.
  if (!RasterDecodeShare::Take(total, width, height)) return RASTER_ENOMEM;
  auto* base = static_cast<BYTE*>(std::calloc(1, static_cast<size_t>(total)));
  if (!base) return RASTER_ENOMEM;
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
  DibInitHeader(h, width, height, bits, static_cast<uint32_t>(colours));
  d->lpHeader = h;
  d->lpPalette = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
  d->lpBits = base + sizeof(BITMAPINFOHEADER) + 4 * colours;
  d->nRowBytes = static_cast<uint32_t>(rowBytes);
  d->nLeft = 0;
  d->nTop = 0;
  d->nRight = width - 1;
  d->nBottom = height - 1;
  RasterSetGreyPalette(d);
  return RASTER_OK;
}

void RasterFreeImage(RASTERDESC* d) {
  if (!d || !d->lpHeader) return;
  std::free(d->lpHeader);
  std::memset(d, 0, sizeof(*d));
}

static int CheckDesc(RASTERDESC* d, bool anyDepth) {
  if (!d || !d->lpBits) return RASTER_EPOINTER;
  if (!d->lpHeader) return RASTER_EBADDESC;
  if (static_cast<uint32_t>(d->nLeft) > static_cast<uint32_t>(d->nRight)) std::swap(d->nLeft, d->nRight);
  if (static_cast<uint32_t>(d->nTop) > static_cast<uint32_t>(d->nBottom)) std::swap(d->nTop, d->nBottom);
  const BITMAPINFOHEADER* h = d->lpHeader;
  const uint32_t right = static_cast<uint32_t>(d->nRight);
  const uint32_t bottom = static_cast<uint32_t>(d->nBottom);
  if (right >= static_cast<uint32_t>(h->biWidth) || right >= kRasterMaxCoord) return RASTER_EBADDESC;
  if (bottom >= static_cast<uint32_t>(h->biHeight) || bottom >= kRasterMaxCoord) return RASTER_EBADDESC;
  if (static_cast<int64_t>(h->biWidth) * h->biBitCount / 8 > static_cast<int64_t>(d->nRowBytes)) return RASTER_EBADDESC;
  if (h->biCompression != 0) return RASTER_ECOMPRESSED;
  const int bits = h->biBitCount;
  if (bits == 8 || bits == 16 || bits == 24) return RASTER_OK;
  if (anyDepth && (bits == 1 || bits == 4 || bits == 32 || bits == 48)) return RASTER_OK;
  return RASTER_EDEPTH;
}

int RasterCheckDesc(RASTERDESC* d) { return CheckDesc(d, false); }
int RasterCheckDescAny(RASTERDESC* d) { return CheckDesc(d, true); }

void RasterSetGreyPalette(RASTERDESC* d) {
  if (!d || !d->lpHeader || !d->lpPalette || d->lpHeader->biBitCount > 8) return;
  const int colours = DibColorCount(d->lpHeader);
  d->nColors = colours;
  if (colours <= 0) return;
  if (colours == 2) {
    d->lpPalette[0] = RGBQUAD{0, 0, 0, 0};
    d->lpPalette[1] = RGBQUAD{255, 255, 255, 0};
  } else {
    const int step = 256 / colours;
    for (int i = 0; i < colours; ++i) {
      const BYTE v = static_cast<BYTE>((i * step) & 0xFF);
      d->lpPalette[i] = RGBQUAD{v, v, v, 0};
    }
    if (colours >= 3) d->nFlags |= RASTER_FLAG_GREY;
  }
  RasterSyncSectionColors(d);
}

int RasterIsGreyPalette(const RASTERDESC* d) {
  if (!d || !d->lpHeader) return 0;
  const int bits = d->lpHeader->biBitCount;
  if (bits == 16 && (d->nFlags & RASTER_FLAG_GREY)) return 1;
  if (d->nColors <= 0 || !d->lpPalette || bits > 16) return 0;
  const int step = bits >= 1 && bits <= 8 ? 255 / ((1 << bits) - 1) : 1;
  for (int i = 0; i < d->nColors; ++i) {
    const RGBQUAD& q = d->lpPalette[i];
    if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return 0;
    if (q.rgbRed != i * step) return 0;
  }
  return 1;
}

void RasterCommonSize(const RASTERDESC* a, const RASTERDESC* b, int* columns, int* rows) {
  const int w = std::min(RasterRegionWidth(a), RasterRegionWidth(b));
  const int h = std::min(RasterRegionHeight(a), RasterRegionHeight(b));
  if (columns) *columns = w;
  if (rows) *rows = h;
}

int RasterSyncSectionColors(RASTERDESC* /*d*/) {
  // There are no DIB sections here: the colour table in the packed DIB is the only one.
  return RASTER_OK;
}

void RasterSetRegion(RASTERDESC* d, int left, int top, int right, int bottom) {
  if (!d) return;
  d->nLeft = left;
  d->nTop = top;
  d->nRight = right;
  d->nBottom = bottom;
}

size_t PackedDibSize(const BITMAPINFOHEADER* dib) {
  if (!dib) return 0;
  const uint64_t height = dib->biHeight > 0 ? static_cast<uint64_t>(dib->biHeight) : 0;
  const uint64_t width = dib->biWidth > 0 ? static_cast<uint64_t>(dib->biWidth) : 0;
  return static_cast<size_t>(sizeof(BITMAPINFOHEADER) + 4ull * dib->biClrUsed +
                             static_cast<uint64_t>(DibRowBytes(width * dib->biBitCount)) * height);
}

BITMAPINFOHEADER* ReadPackedDib(RasterStream* file) {
  if (!file) return nullptr;
  BITMAPINFOHEADER h;
  if (!file->ReadAll(&h, sizeof(h))) return nullptr;
  if (h.biClrUsed == 0 && h.biBitCount <= 8) h.biClrUsed = 1u << h.biBitCount;
  // Refuse headers whose sizes cannot be a picture before allocating for them.
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biClrUsed > 256 || h.biBitCount == 0 || h.biBitCount > 64)
    return nullptr;
  const uint64_t pixels = static_cast<uint64_t>(DibRowBytes(static_cast<uint64_t>(h.biWidth) * h.biBitCount)) *
                          static_cast<uint64_t>(h.biHeight);
  if (pixels > kRasterMaxImageBytes) return nullptr;
  const size_t total = PackedDibSize(&h);
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, total));
  if (!dib) return nullptr;
  *dib = h;
  const size_t rest = total - sizeof(h);
  if (rest > 0 && file->Read(reinterpret_cast<BYTE*>(dib) + sizeof(h), static_cast<uint32_t>(rest)) == 0) {
    std::free(dib);
    return nullptr;
  }
  return dib;
}

int WritePackedDib(RasterStream* file, const BITMAPINFOHEADER* dib) {
  if (!file || !dib) return RASTER_OK;
  const size_t size = PackedDibSize(dib);
  return file->WriteAll(dib, static_cast<uint32_t>(size)) ? RASTER_OK : RASTER_EWRITE;
}

BITMAPINFOHEADER* DupPackedDib(const BITMAPINFOHEADER* dib) {
  if (!dib) return nullptr;
  const size_t size = PackedDibSize(dib);
  auto* copy = static_cast<BITMAPINFOHEADER*>(std::malloc(size));
  if (copy) std::memcpy(copy, dib, size);
  return copy;
}
