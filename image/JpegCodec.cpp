/*
 * Reads and writes JPEG from a path or a memory block, with the coding itself done by JpegReader,
 * JpegDecodeStream and JpegEncodeStream. On the reading side a source is first bound as plain
 * bytes, its header is parsed, and then either the pictures' pixels, the embedded thumbnail or
 * just the header values are handed out. The writers meet in Encode, which picks a memory or file
 * sink. Settings for the next write and values of the last call live in per-thread state, so a
 * setter, its write and the getters that follow must run on the same thread. A write replaces the
 * last error and mode but leaves the densities of the last header read.
 */
#include "image/JpegCodec.h"

#include "image/JpegDecoder.h"
#include "image/JpegEncoder.h"
#include "image/RasterBits.h"
#include "image/RasterIo.h"
#include "image/RasterResize.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// What the calling thread set for its next write and what its last call found.
struct JpegThreadState {
  // Used by Encode only when the caller passes no settings of its own.
  JpegSaveSettings save;
  int lastError = 0;
  int lastMode = 0;
  int densityX = 0;
  int densityY = 0;
  int densityUnit = 0;
};

// The state is created on a thread's first call, with a density of 1 x 1, unit 0, and a thumbnail
// size of 64.
JpegThreadState& Thread() {
  thread_local JpegThreadState state;
  return state;
}

// A source held in memory: a file is read whole, a memory block is used as is.
struct Source {
  // Stays empty for a memory block. For a file, data points into this vector, so a copied Source
  // would still point at the original's bytes.
  std::vector<uint8_t> owned;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// A non-null bytes wins over path. An empty block is refused here, while an empty file binds with
// size 0 and is left to the header pass to judge.
int BindSource(const char16_t* path, const void* bytes, size_t size, Source* s) {
  if (bytes) {
    if (size == 0) return RASTER_EMEMSRC;
    s->data = static_cast<const uint8_t*>(bytes);
    s->size = size;
    return 0;
  }
  if (!path) return RASTER_EOPEN;
  RasterFile f;
  if (!f.OpenRead(RasterPath(path))) return RASTER_EOPEN;
  const int64_t n = f.Size();
  if (n < 0) return RASTER_EOPEN;
  // The size is tested before the buffer is allocated, so an oversized file is turned away without
  // reserving memory for it.
  if (static_cast<uint64_t>(n) > 2 * kRasterMaxImageBytes) return RASTER_ENOMEM;
  try {
    s->owned.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  if (n > 0 && !f.ReadAll(s->owned.data(), static_cast<uint32_t>(n))) return RASTER_EOPEN;
  s->data = s->owned.data();
  s->size = s->owned.size();
  return 0;
}

// Also called after a failed header pass or decode, so that GetJpegLastError can tell the detail
// behind the returned code.
void KeepHeaderValues(const JpegReader& r) {
  JpegThreadState& t = Thread();
  t.lastError = r.detail;
  t.densityX = r.densityX;
  t.densityY = r.densityY;
  t.densityUnit = r.densityUnit;
  t.lastMode = r.progressive;
}

// The reader is built even when binding failed, so info and ex are filled on that path too. The
// thread's values are then left as the previous call set them.
int ReadInfo(const char16_t* path, const void* bytes, size_t size, JpegInfo* info, JpegInfoEx* ex) {
  Source src;
  int rc = BindSource(path, bytes, size, &src);
  JpegReader r(src.data, src.size);
  if (rc == 0) {
    rc = r.ReadHeader();
    KeepHeaderValues(r);
  } else {
    // No header was looked at, which the caller sees as frame type -1.
    r.info.frameType = -1;
  }
  if (info) *info = r.info;
  if (ex) {
    ex->info = r.info;
    ex->densityX = r.densityX;
    ex->densityY = r.densityY;
    ex->densityUnit = r.densityUnit;
    ex->thumb = r.thumb;
  }
  return rc;
}

// Reads the thumbnail's pixels into a temporary image and fits it into the
// region of desc by the thumbnail's aspect.
int ReadThumbnail(const Source& src, const JpegReader& r, RASTERDESC* desc) {
  const int tw = r.thumb.width, th = r.thumb.height, bits = r.thumb.bits;
  const size_t bytes = static_cast<size_t>(tw) * th * (bits / 8);
  // The pixels must end within the source, and a palette thumbnail needs its 768 palette bytes in
  // front of them, since the palette is addressed backwards from the pixel offset.
  if (r.thumbOffset + bytes > src.size || (bits == 8 && r.thumbOffset < 768)) return JPEG_ENOTHUMB;
  RASTERDESC tmp{};
  if (RasterCreateImage(&tmp, tw, th, bits) != 0) return RASTER_ENOMEM;
  const uint8_t* p = src.data + r.thumbOffset;
  if (bits == 8) {
    const uint8_t* pal = p - 768;
    // The file stores palette entries as R, G, B; RGBQUAD takes blue first.
    for (int i = 0; i < 256; ++i) tmp.lpPalette[i] = RGBQUAD{pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0};
    tmp.nColors = 256;
    tmp.nFlags = RasterIsGreyPalette(&tmp) ? RASTER_FLAG_GREY : 0;
  }
  const size_t rowBytes = static_cast<size_t>(tw) * (bits / 8);
  for (int y = 0; y < th; ++y) {
    uint8_t* row = RasterRow(&tmp, y);
    std::copy(p + y * rowBytes, p + (y + 1) * rowBytes, row);
    // 24-bit thumbnails are stored R, G, B, while the image rows are B, G, R.
    if (bits == 24) SwapRgb24(row, tw);
  }
  int targetW = RasterRegionWidth(desc), targetH = RasterRegionHeight(desc);
  // A region larger than the image counts only up to the image's own size. The height may be
  // negative in a top-down DIB, hence the absolute value.
  targetW = std::min<int>(targetW, desc->lpHeader->biWidth);
  targetH = std::min<int>(targetH, std::abs(desc->lpHeader->biHeight));
  // a is the width that goes with the full target height, b the height that goes with the full
  // target width. A 64 x 48 thumbnail in a 200 x 100 region gives a = 133, so the width shrinks to
  // 133. In a 100 x 100 region a is again 133, which does not fit, so the height becomes b = 75.
  const int a = targetH * tw / th;
  const int b = targetW * th / tw;
  // The region is narrowed only for the resize and put back afterwards, whatever its result. Its
  // edges are inclusive, hence the - 1 below.
  const int right = desc->nRight, bottom = desc->nBottom;
  if (a < targetW) desc->nRight = desc->nLeft + a - 1;
  else desc->nBottom = desc->nTop + b - 1;
  const int rc = RasterResize(&tmp, desc, 0, nullptr);
  desc->nRight = right;
  desc->nBottom = bottom;
  RasterFreeImage(&tmp);
  return rc;
}

int Thumbnail(const char16_t* path, const void* bytes, size_t size, RASTERDESC* desc, int skip) {
  if (const int rc = RasterCheckDesc(desc)) return rc;
  Source src;
  int rc = BindSource(path, bytes, size, &src);
  if (rc != 0) return rc;
  JpegReader r(src.data, src.size);
  rc = r.ReadHeader();
  KeepHeaderValues(r);
  if (rc != 0) return rc;
  // JPEG_ENOTHUMB is what makes ThumbnailOrImage fall back to the whole picture, so skip = 1 takes
  // that same way.
  if (skip == 1 || !r.thumb.present || r.thumbOffset == 0) return JPEG_ENOTHUMB;
  try {
    return ReadThumbnail(src, r, desc);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
}

// Only JPEG_ENOTHUMB leads to the full decode; any other failure returns with the caller's image
// still allocated.
int ThumbnailOrImage(const char16_t* path, const void* bytes, size_t size, RASTERDESC* desc, int skip) {
  const int rc = Thumbnail(path, bytes, size, desc, skip);
  if (rc != JPEG_ENOTHUMB) return rc;
  // No thumbnail: the whole image, in a descriptor allocated anew.
  RasterFreeImage(desc);
  // Binds the source and parses the header a second time, so a file is read again from disk.
  return JpegDecode(path, bytes, size, desc, 1, nullptr);
}

// Into the file at `path`, a global block, or `bytes` when given.
int Encode(const char16_t* path, void** block, RASTERDESC* desc, int quality, int mode, RasterProgress progress,
           const JpegSaveSettings* settings, std::vector<uint8_t>* bytes = nullptr) {
  if (block) *block = nullptr;
  if (const int rc = RasterCheckDesc(desc)) return rc;
  // The frame header holds width and height in 16 bits each. The region is what counts, so a part
  // of a larger image can still be written.
  if (RasterRegionWidth(desc) > 65535 || RasterRegionHeight(desc) > 65535) return JPEG_ETOOLARGE;
  JpegThreadState& t = Thread();
  // Copied before the density reset below, so this write still uses the values that were set.
  const JpegSaveSettings use = settings ? *settings : t.save;
  // The density serves one write, even one that fails later; thumbSize stays for the following
  // ones. A call refused by the checks above leaves the density waiting.
  if (!settings) {
    t.save.densityX = t.save.densityY = 1;
    t.save.densityUnit = 0;
  }
  int detail = 0, coding = 0;
  int rc;
  if (block || bytes) {
    MemStreamWriter mem;
    rc = JpegEncodeStream(mem, desc, quality, mode, progress, use, &detail, &coding);
    // A failed write to a memory sink is reported as lack of memory, and a failed flush gets the
    // memory variant of its detail code.
    if (rc == RASTER_EWRITE) {
      rc = RASTER_ENOMEM;
      if (detail == JPEG_D_FILEFLUSH) detail = JPEG_D_MEMFLUSH;
    }
    if (rc == 0) rc = bytes ? mem.TakeBytes(*bytes) : mem.ToGlobal(block);
  } else {
    rc = RasterEncodeToFile(path, [&](RasterFile& f) {
      return JpegEncodeStream(f, desc, quality, mode, progress, use, &detail, &coding);
    });
  }
  t.lastError = detail;
  t.lastMode = coding;
  return rc;
}

// Callers must test rc before touching dib, as a null dib is reported only through it.
RASTERDESC DibDesc(const BITMAPINFOHEADER* dib, int* rc) {
  RASTERDESC d{};
  *rc = dib ? RasterDescFromDib(dib, &d) : RASTER_EBADDESC;
  return d;
}

}  // namespace

int JpegDecode(const char16_t* path, const void* bytes, size_t size, RASTERDESC* desc, int /*mode*/,
               RasterProgress progress, JpegInfo* info) {
  // Declared first and therefore destroyed last, after the source bytes have been released.
  const RasterDecodeShare share;
  Source src;
  int rc = BindSource(path, bytes, size, &src);
  if (rc != 0) return rc;
  JpegReader r(src.data, src.size);
  rc = r.ReadHeader();
  // Filled even when the header pass failed, but left untouched when the source could not be
  // bound.
  if (info) *info = r.info;
  // A progressive picture keeps its coefficients (two bytes each) beside
  // the picture while it is decoded.
  if (rc == 0 && r.info.frameType == 2 &&
      !RasterDecodeShare::Take(uint64_t{2} * static_cast<uint64_t>(r.info.width) * static_cast<uint64_t>(r.info.height) *
                                   static_cast<uint64_t>(std::max(1, r.info.components)),
                               r.info.width, r.info.height))
    rc = RASTER_ENOMEM;
  if (rc == 0) rc = JpegDecodeStream(r, desc, progress);
  // Taken after the pixels are decoded, so the detail code covers that stage as well as the
  // header.
  KeepHeaderValues(r);
  return rc;
}

int LoadJpegFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress) {
  return JpegDecode(path, nullptr, 0, desc, 0, progress);
}
// The null test comes first because BindSource would take null bytes as a request to open a path
// and answer RASTER_EOPEN.
int LoadJpegFromMemory(const void* bytes, size_t size, RASTERDESC* desc, RasterProgress progress) {
  return bytes ? JpegDecode(nullptr, bytes, size, desc, 0, progress) : RASTER_EMEMSRC;
}
int LoadJpegFile(const char16_t* path, RASTERDESC* desc) { return LoadJpegFromFile(path, desc, nullptr); }
int LoadJpegMemory(const void* bytes, size_t size, RASTERDESC* desc) {
  return LoadJpegFromMemory(bytes, size, desc, nullptr);
}
int LoadJpegFromMemoryEx(const void* bytes, size_t size, RASTERDESC* desc, JpegInfo* info) {
  return bytes ? JpegDecode(nullptr, bytes, size, desc, 0, nullptr, info) : RASTER_EMEMSRC;
}
int LoadJpegThumbnailFromFile(const char16_t* path, RASTERDESC* desc, int skip) {
  return ThumbnailOrImage(path, nullptr, 0, desc, skip);
}
int LoadJpegThumbnailFromMemory(const void* bytes, size_t size, RASTERDESC* desc, int skip) {
  return bytes ? ThumbnailOrImage(nullptr, bytes, size, desc, skip) : RASTER_EMEMSRC;
}

int JpegEncode(const char16_t* path, void** block, RASTERDESC* desc, int quality, int mode,
               RasterProgress progress, const JpegSaveSettings* settings) {
  return Encode(path, block, desc, quality, mode, progress, settings);
}
int SaveJpegToMemory(void** block, const BITMAPINFOHEADER* dib, int quality, int mode, RasterProgress progress,
                     const JpegSaveSettings* settings) {
  // Cleared here as well as in Encode, because a bad DIB returns before Encode is reached.
  if (block) *block = nullptr;
  int rc;
  RASTERDESC d = DibDesc(dib, &rc);
  if (rc != 0) return rc;
  // Announces the number of rows with position -1 before the encoder runs, so it is also sent for
  // a picture that Encode then refuses as too large.
  if (progress) progress(-1, std::abs(dib->biHeight));
  return Encode(nullptr, block, &d, quality, mode, progress, settings);
}
int SaveJpegToBytes(std::vector<uint8_t>& out, const BITMAPINFOHEADER* dib, int quality, int mode,
                    RasterProgress progress, const JpegSaveSettings* settings) {
  out.clear();
  int rc;
  RASTERDESC d = DibDesc(dib, &rc);
  if (rc != 0) return rc;
  if (progress) progress(-1, std::abs(dib->biHeight));
  return Encode(nullptr, nullptr, &d, quality, mode, progress, settings, &out);
}
int SaveJpegToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int quality,
                   int mode, const JpegSaveSettings* settings) {
  int rc;
  RASTERDESC d = DibDesc(dib, &rc);
  if (rc != 0) return rc;
  if (progress) progress(-1, std::abs(dib->biHeight));
  return Encode(path, nullptr, &d, quality, mode, progress, settings);
}
int SaveJpegDescToFile(const char16_t* path, RASTERDESC* desc, int quality) {
  return Encode(path, nullptr, desc, quality, 0, nullptr, nullptr);
}
int SaveJpegDescToFileEx(const char16_t* path, RASTERDESC* desc, int quality, int mode,
                         const JpegSaveSettings* settings) {
  return Encode(path, nullptr, desc, quality, mode, nullptr, settings);
}
int SaveJpegDescToMemory(void** block, RASTERDESC* desc, int quality) {
  return Encode(nullptr, block, desc, quality, 0, nullptr, nullptr);
}
int SaveJpegDescToMemoryEx(void** block, RASTERDESC* desc, int quality, int mode, const JpegSaveSettings* settings) {
  return Encode(nullptr, block, desc, quality, mode, nullptr, settings);
}

int GetJpegInfoFromFile(const char16_t* path, JpegInfo* info) { return ReadInfo(path, nullptr, 0, info, nullptr); }
// A null block returns without writing info, unlike a file that fails to open, which sets its
// frame type to -1.
int GetJpegInfoFromMemory(const void* bytes, size_t size, JpegInfo* info) {
  return bytes ? ReadInfo(nullptr, bytes, size, info, nullptr) : RASTER_EMEMSRC;
}
int GetJpegInfoExFromFile(const char16_t* path, JpegInfoEx* info) { return ReadInfo(path, nullptr, 0, nullptr, info); }
int GetJpegInfoExFromMemory(const void* bytes, size_t size, JpegInfoEx* info) {
  return bytes ? ReadInfo(nullptr, bytes, size, nullptr, info) : RASTER_EMEMSRC;
}

// 300 gives 300 x 300 per inch; 1, 0 and negative values give 1 x 1 with unit 0, an aspect ratio
// without a resolution.
void SetJpegSaveDpi(int dpi) {
  JpegSaveSettings& s = Thread().save;
  s.densityUnit = dpi > 1 ? 1 : 0;
  s.densityX = s.densityY = dpi >= 2 ? dpi : 1;
}
void ResetJpegSaveDpi() { SetJpegSaveDpi(0); }
// Each value is checked on its own: one out of range is ignored and keeps its earlier setting
// while the others still apply.
void SetJpegSaveResolution(int x, int y, int unit) {
  JpegSaveSettings& s = Thread().save;
  if (unit >= 0 && unit <= 2) s.densityUnit = unit;
  if (x >= 0 && x < 65536) s.densityX = x;
  if (y >= 0 && y < 65536) s.densityY = y;
}
// JFIF stores thumbnail sides in one byte each, hence the limit of 255.
int SetJpegThumbnailSize(int size) {
  if (size < 1 || size > 255) return RASTER_ERANGE;
  Thread().save.thumbSize = size;
  return 0;
}
JpegSaveSettings GetJpegSaveSettings() { return Thread().save; }
// Judged by the horizontal density alone; 0 means no usable resolution. Dots per centimetre are
// converted and cut to a whole number: 118 gives 299.72, returned as 299.
int GetJpegLoadedDpi() {
  const JpegThreadState& t = Thread();
  if (t.densityX <= 1) return 0;
  if (t.densityUnit == 1) return t.densityX;
  if (t.densityUnit == 2) return static_cast<int>(t.densityX * 2.54);
  return 0;
}
// Set by reads and writes alike, so it must be fetched before the thread's next codec call.
int GetJpegLastMode() { return Thread().lastMode; }
int GetJpegLastError() { return Thread().lastError; }
void JpegLockDelete() {}
