// KvtImage's stored form (".nai"): the object file header of kind 4, then
// the description block, the palette, the reference points, the control
// points, the mask and the pixel block (see the README for the layout).
// Every count and length is checked against what remains of the file before
// anything is allocated; a damaged block gives 1003.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/ObjectFileHeader.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/KvtImageStore.h"
#include "image/RasterDesc.h"
#include "util/HxCompress.h"
#include "util/HxLargeBlock.h"
#include "util/HxFileBase.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kErrDamaged = 1003;
constexpr int kErrWrite = 101;

// Thrown inside ReadStored so that every failure after the header reaches the one handler that
// frees the half-built blocks.
struct Fail {
  int code;
};

// The length is compared with what is left of the file first, so a damaged count fails before any
// byte is copied.
void ReadOrFail(CFile* file, void* data, uint64_t bytes) {
  if (bytes > DocRemaining(file) || !DocReadExact(file, data, bytes)) throw Fail{kErrDamaged};
}

}  // namespace

// Writes the blocks in exactly the order ReadStored takes them; nothing marks a block's type, so a
// change here needs its counterpart there.
BOOL KvtImage::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  if (error) *error = 0;
  if (!file) {
    if (error) *error = kErrWrite;
    return FALSE;
  }
  try {
    ObjectFileHeader header(kObjectKindImage);
    if (m_pinnedWriteTime) header.PinWriteTime(*m_pinnedWriteTime);
    // Raises the same exception type the file writes are caught by, so a failed header also ends
    // as 101.
    if (!header.Write(file)) throw CFileException(CFileException::genericException, 0, u"");
    // Zeroed first: an image without pixels leaves Header.biSize at 0, which is how ReadStored
    // recognises it.
    KvtImageStoreDesc d{};
    d.Size = sizeof d;
    d.Layout = kKvtImageStoreLayout;
    if (m_pDib) d.Header = *m_pDib;
    d.Resolution = m_nResolution;
    d.JpegQuality = m_nJpegQuality;
    d.JpegMode = m_nJpegMode;
    d.TiffCompress = m_nTiffCompress;
    d.BigTiff = m_bBigTiff;
    d.UserTm = m_bGeoTiffUserTm;
    d.Rotation = m_dRotation;
    d.TransparentColour = m_crTransparent;
    d.Transparent = m_bTransparent;
    d.Cmyk = m_bCmyk;
    d.SourceFormat = m_nSourceFormat;
    d.ExtraPages = m_nExtraPages;
    d.Frame = Info();
    // The pixels: zlib when that is smaller, else as they are.
    const BYTE* bits = GetBits(this);
    const uint64_t raw = m_pDib ? static_cast<uint64_t>(GetRowBytes(this)) * m_pDib->biHeight : 0;
    std::unique_ptr<BYTE[]> packed;
    uint64_t packedBytes = 0;
    d.Compress = 2;
    if (raw > 0) {
      packed = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(raw + 256));
      HxAdviseLargeBlock(packed.get(), raw + 256);
      const uint64_t n = HxCompressBuffer(packed.get(), bits, raw, progress);
      // The packed form is used only when it is truly smaller. A compressor result of 0, or one as
      // long as the raw data, keeps code 2 and the plain rows.
      if (n > 0 && n < raw) {
        packedBytes = n;
        d.Compress = 6;
      }
    }
    file->Write(&d, sizeof d);
    if (m_pDib && m_pDib->biClrUsed) file->Write(GetPalette(), 4 * m_pDib->biClrUsed);
    KvtImageStoreRefs refs{};
    std::memcpy(refs.Points, m_RefPoint, sizeof refs.Points);
    std::memcpy(refs.Set, m_RefSet, sizeof refs.Set);
    file->Write(&refs, sizeof refs);
    const int32_t count = GetControlPointCount();
    file->Write(&count, 4);
    file->Write(m_ControlPoints.data(), static_cast<unsigned>(count * sizeof(_BPOS)));
    // A length of zero stands for "no mask", so the four bytes are written either way.
    const uint32_t maskBytes = m_pMask ? static_cast<uint32_t>(MaskBytes(GetWidth(), GetHeight(this))) : 0;
    file->Write(&maskBytes, 4);
    if (maskBytes) file->Write(m_pMask, maskBytes);
    // This length is written even when it is zero, because the reader expects it for an empty
    // image too.
    const uint64_t stored = d.Compress == 6 ? packedBytes : raw;
    file->Write(&stored, 8);
    if (stored) file->Write(d.Compress == 6 ? packed.get() : bits, static_cast<unsigned>(stored));
  } catch (const CFileException&) {
    if (error) *error = kErrWrite;
    return FALSE;
  }
  return TRUE;
}

// Serves both the full and the info-only read. Palette, pixels, mask and points are gathered in
// locals and handed to the image only after the last block has been read; the description fields
// are assigned earlier.
int KvtImage::ReadStored(CFile* file, int* error, HxProgress* progress, int infoOnly) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return 0;
  };
  if (!file) return fail(kErrDamaged);
  ObjectFileHeader header;
  int headerError = 0;
  if (!header.Read(file, &headerError)) return fail(kErrDamaged);
  if (header.m_nKind != kObjectKindImage) return fail(kErrDamaged);
  BITMAPINFOHEADER* dib = nullptr;
  BYTE* mask = nullptr;
  try {
    KvtImageStoreDesc d;
    ReadOrFail(file, &d, sizeof d);
    if (d.Size != sizeof d || d.Layout != kKvtImageStoreLayout) throw Fail{kErrDamaged};
    BITMAPINFOHEADER& h = d.Header;
    const bool empty = h.biSize == 0;
    uint64_t rowBytes = 0, raw = 0;
    if (!empty) {
      // These limits come before any size is computed, so the casts to unsigned see positive
      // numbers. A palette may not exceed what the depth can address, 16 entries at 4 bits, and
      // depths above 8 may have none.
      if (h.biSize != sizeof h || h.biWidth < 1 || h.biWidth > kKvtImageMaxSide || h.biHeight < 1 ||
          h.biHeight > kKvtImageMaxSide || h.biBitCount < 1 || h.biBitCount > 64 || h.biClrUsed > 256 ||
          (h.biBitCount > 8 && h.biClrUsed != 0) || (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)))
        throw Fail{kErrDamaged};
      rowBytes = DibRowBytes(static_cast<uint64_t>(h.biWidth) * h.biBitCount);
      raw = rowBytes * static_cast<uint64_t>(h.biHeight);
      if (raw > kRasterMaxImageBytes) throw Fail{kErrDamaged};
    }
    // The description is all an info-only read wants.
    m_nResolution = d.Resolution;
    m_nJpegQuality = d.JpegQuality;
    m_nJpegMode = d.JpegMode;
    m_nTiffCompress = d.TiffCompress;
    m_bBigTiff = d.BigTiff ? 1 : 0;
    m_bGeoTiffUserTm = d.UserTm ? 1 : 0;
    m_dRotation = d.Rotation;
    m_crTransparent = d.TransparentColour;
    m_bTransparent = d.Transparent ? 1 : 0;
    m_bCmyk = d.Cmyk ? 1 : 0;
    m_nCompress = d.Compress;
    m_nSourceFormat = d.SourceFormat;
    m_nExtraPages = d.ExtraPages;
    SetData(d.Frame);
    m_infoHeader = h;
    // Stops before the palette, so the image's present pixels, mask and points are left alone.
    if (infoOnly) {
      if (error) *error = 0;
      return 1;
    }
    if (!empty) {
      // A palette image stored without a count has the full table.
      const uint64_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
      // Header, palette and rows share one block, with eight spare rows at the end.
      const uint64_t total = sizeof h + 4 * colours + rowBytes * (static_cast<uint64_t>(h.biHeight) + 8);
      // Only the palette can be held against the file length here. The pixels may be compressed,
      // so their size was bounded by kRasterMaxImageBytes instead.
      if (4ull * colours > DocRemaining(file)) throw Fail{kErrDamaged};
      dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total)));
      if (!dib) throw Fail{90};
      HxAdviseLargeBlock(dib, total);
      *dib = h;
      // The real entry count has to be stored, because the start of the pixels is worked out from
      // it below.
      dib->biClrUsed = static_cast<DWORD>(colours);
      ReadOrFail(file, dib + 1, 4ull * colours);
    }
    KvtImageStoreRefs refs;
    ReadOrFail(file, &refs, sizeof refs);
    int32_t count = 0;
    ReadOrFail(file, &count, 4);
    // The product is formed in 64 bits and checked before the vector is sized, so a huge count
    // cannot trigger a huge allocation.
    if (count < 0 || static_cast<uint64_t>(count) * sizeof(_BPOS) > DocRemaining(file)) throw Fail{kErrDamaged};
    std::vector<_BPOS> points(static_cast<size_t>(count), _BPOS{});
    if (count) ReadOrFail(file, points.data(), static_cast<uint64_t>(count) * sizeof(_BPOS));
    uint32_t maskBytes = 0;
    ReadOrFail(file, &maskBytes, 4);
    if (maskBytes) {
      // The mask must have exactly the size that the picture's width and height call for, and an
      // empty image may not carry one.
      if (empty || maskBytes != MaskBytes(h.biWidth, h.biHeight) || maskBytes > DocRemaining(file))
        throw Fail{kErrDamaged};
      mask = static_cast<BYTE*>(std::malloc(maskBytes));
      if (!mask) throw Fail{90};
      ReadOrFail(file, mask, maskBytes);
    }
    uint64_t stored = 0;
    ReadOrFail(file, &stored, 8);
    if (stored > DocRemaining(file) || (empty && stored != 0)) throw Fail{kErrDamaged};
    if (!empty) {
      BYTE* bits = reinterpret_cast<BYTE*>(dib + 1) + 4ull * dib->biClrUsed;
      switch (d.Compress) {
        case 2:
          if (stored != raw) throw Fail{kErrDamaged};
          ReadOrFail(file, bits, raw);
          break;
        // All three codes take the same inflating path; WriteBinary itself produces only 2 and 6.
        case 0:
        case 6:
        case 9: {
          const auto packed = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(stored));
          HxAdviseLargeBlock(packed.get(), stored);
          ReadOrFail(file, packed.get(), stored);
          // Straight into the rows: the spare rows behind them give the one
          // byte of room that shows a block inflating long.
          int rc = 0;
          const uint64_t n = HxDecompressToBuffer(packed.get(), stored, bits, raw + 1, progress, &rc);
          if (n != raw || rc != 0) throw Fail{kErrDamaged};
          break;
        }
        case 1: {
          // A JPEG stream of the picture itself: same size and depth.
          const auto packed = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(stored));
          ReadOrFail(file, packed.get(), stored);
          RASTERDESC jpeg{};
          const int rc = LoadJpegFromMemory(packed.get(), static_cast<size_t>(stored), &jpeg, nullptr);
          const bool fits = rc == RASTER_OK && jpeg.lpHeader && jpeg.lpHeader->biWidth == h.biWidth &&
                            jpeg.lpHeader->biHeight == h.biHeight && jpeg.lpHeader->biBitCount == h.biBitCount &&
                            jpeg.nRowBytes == rowBytes;
          if (fits) std::memcpy(bits, jpeg.lpBits, static_cast<size_t>(raw));
          // The decoder's picture is released whether or not it fits, which is why the verdict is
          // taken and the rows copied beforehand.
          RasterFreeImage(&jpeg);
          if (!fits) throw Fail{kErrDamaged};
          break;
        }
        case 5: {
          // CCITT Group 4 rows of a two-colour picture.
          if (h.biBitCount != 1) throw Fail{kErrDamaged};
          const auto packed = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(stored));
          ReadOrFail(file, packed.get(), stored);
          HxMemFile coded(packed.get(), static_cast<unsigned>(stored), 0, FALSE);
          int result = 0;
          // The decoder must deliver precisely the bytes of all rows; a shorter result counts as
          // damage.
          if (HxG4DecodeBits(&coded, bits, h.biWidth, static_cast<int>(h.biHeight), progress, &result) != raw)
            throw Fail{kErrDamaged};
          break;
        }
        default: throw Fail{kErrDamaged};
      }
    }
    // Everything was read: the image takes it.
    std::free(m_pDib);
    m_pDib = dib;
    // Each local pointer is cleared once the image has its block, so the handler below can never
    // free memory the image holds.
    dib = nullptr;
    SetMask(this, mask);
    mask = nullptr;
    std::memcpy(m_RefPoint, refs.Points, sizeof m_RefPoint);
    std::memcpy(m_RefSet, refs.Set, sizeof m_RefSet);
    AssignControlPoints(points.data(), count);
  } catch (const Fail& f) {
    // Either pointer may still be null, depending on how far the read came, and free accepts that.
    std::free(dib);
    std::free(mask);
    return fail(f.code);
  }
  if (error) *error = 0;
  return 1;
}

BOOL KvtImage::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return ReadStored(file, error, progress, 0);
}

// No error pointer is passed on, so the return value of 0 or 1 is all the caller learns.
int KvtImage::ReadInfo(CFile* file, void* /*out*/) { return ReadStored(file, nullptr, nullptr, 1); }
