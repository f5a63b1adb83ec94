// KvtWTiff: writing images as striped directories with their GeoTIFF tags.
#include "image/KvtWTiff.h"

#include "image/KvtImage.h"
#include "image/KvtWTiffRows.h"
#include "image/LibTiffGeo.h"
#include "image/LibTiffMessages.h"
#include "image/RasterIo.h"
#include "platform/fs/FsSafeSave.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Images are written as one striped directory each, through a save object that puts the target in
// place only on commit. OpenWrite starts the save and opens libtiff on it, WriteImage sets the
// tags and writes the rows of one image, and Close flushes, closes and commits. The failure flag
// ties them together: once a row or directory fails to be written, Close no longer commits and
// reports 0. The helpers choose photometric, compression and colour map from the image's depth and
// palette.
constexpr char16_t kPseudoMercator[] = u"@Pseudo-Mercator";

// The weights sum to 1024, so the shift by 10 brings the result back to 0 to 255.
int Luma(const RGBQUAD& q) { return (117 * q.rgbBlue + 601 * q.rgbGreen + 306 * q.rgbRed) >> 10; }

// Two colours other than pure black and white need a colour map to survive, hence the palette
// answer. Otherwise the darker entry decides: black first means 0 is black.
uint16_t BilevelPhotometric(const RGBQUAD* palette, int colours) {
  if (colours < 2) return PHOTOMETRIC_MINISWHITE;
  if (!IsBlackOrWhite(&palette[0]) || !IsBlackOrWhite(&palette[1])) return PHOTOMETRIC_PALETTE;
  return LumaDifference(&palette[0], &palette[1]) < 0 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
}

// The TIFF compression for the image's compression word.
uint16_t CompressionFor(int word, int bits) {
  // This bit plays no part in the choice, so 0x206 selects JPEG just as 6 does. Negative words are
  // left whole for the test that follows.
  if (word >= 0) word &= ~0x200;
  if (word < 0) {
    if (bits == 1) return COMPRESSION_CCITTFAX4;
    return bits == 4 || bits == 8 || bits == 24 || bits == 32 ? COMPRESSION_LZW : COMPRESSION_NONE;
  }
  switch (word) {
    // Group 4 coding exists for 1-bit images only, so deeper ones with the same word get LZW.
    case 1: case 3: case 4: case 5: return bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    case 2: return COMPRESSION_PACKBITS;
    case 6: return COMPRESSION_JPEG;
    default: return COMPRESSION_NONE;
  }
}

void WriteColorMap(TIFF* tif, const RGBQUAD* palette, int colours) {
  // Always 256 entries, which covers both 4- and 8-bit images; libtiff takes as many as the depth
  // needs.
  std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
  for (int i = std::min(colours, 256) - 1; i >= 0; --i) {
    red[i] = static_cast<uint16_t>(palette[i].rgbRed * 65535 / 255);
    green[i] = static_cast<uint16_t>(palette[i].rgbGreen * 65535 / 255);
    blue[i] = static_cast<uint16_t>(palette[i].rgbBlue * 65535 / 255);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

void WriteGeoTags(TIFF* tif, const KvtImage* image, int width, int height, unsigned flags) {
  GeoTiffCrsInfo crs;
  crs.FromCoordInfo(image, width, height);
  crs.SetPlaneRectParams(flags & 1);
  // Must be looked up before the title overwrites the description, which is where the mark is
  // found.
  const bool pseudo = crs.description.find(kPseudoMercator) != std::u16string::npos;
  crs.description = image->GetTitle();
  // The reader knows a Web Mercator frame by this mark in the page name.
  if (pseudo) crs.description += kPseudoMercator;
  WriteGeoTiffKeys(tif, &crs, width, height);
}

}  // namespace

bool IsBlackOrWhite(const RGBQUAD* q) {
  return q && ((q->rgbRed == 0 && q->rgbGreen == 0 && q->rgbBlue == 0) ||
               (q->rgbRed == 255 && q->rgbGreen == 255 && q->rgbBlue == 255));
}

// Negative when the first colour is the darker one. Unlike IsBlackOrWhite, it needs both pointers
// to be valid.
int LumaDifference(const RGBQUAD* a, const RGBQUAD* b) { return Luma(*a) - Luma(*b); }

// Finishes any file still open, then starts a new one. Gives 0 on failure, with no file open; a
// save already begun is then dropped with its local owner.
int KvtWTiff::OpenWrite(const std::u16string& path, int flags) {
  Close();
  m_bBigTiff = (flags & 4) ? 1 : 0;
  const std::filesystem::path target = RasterPath(path.c_str());
  if (target.empty()) return 0;
  auto save = std::make_unique<FsSafeSave>();
  if (!save->Begin(target.string())) return 0;
  // TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and the save keeps
  // its own for the commit.
  const int fd = ::dup(save->Fd());
  if (fd < 0) return 0;
  TIFF* tif = LibTiffOpenFd(fd, target.string().c_str(), m_bBigTiff ? "w8" : "w");
  if (!tif) return 0;
  RegisterGeoTiffTags(tif);
  // Members are set only after every step has succeeded, so Close never meets a half-opened file.
  m_pTiff = tif;
  m_pSave = std::move(save);
  m_bWriting = 1;
  m_bWriteFailed = 0;
  m_strPath = path;
  return 1;
}

// Gives 0 when the image is refused, before any tag is set, and -1 when writing fails. Pages count
// from 1; with a page below 1 the directory is left pending and is written by Close, which suits a
// file with a single image.
int KvtWTiff::WriteImage(const KvtImage* image, int page, unsigned pageCount, unsigned flags) {
  if (!m_pTiff || !m_bWriting || !image || !KvtImage::GetDib(image)) return 0;
  TIFF* tif = m_pTiff;
  const int height = KvtImage::GetHeight(image), width = image->GetWidth(), bits = image->GetBitCount();
  const RGBQUAD* palette = image->GetPalette();
  const int colours = image->GetColorCount();
  if (width <= 0 || height <= 0) return 0;
  uint16_t spp = 1, bps = static_cast<uint16_t>(bits), photometric = PHOTOMETRIC_MINISBLACK;
  const bool numbers = (flags & kWTiffNumberSamples) && (bits == 16 || bits == 32);
  // Number samples take the case 0 path and keep one sample of 16 or 32 bits, where a 32-bit image
  // would otherwise be split into four channels.
  switch (numbers ? 0 : bits) {
    case 0: break;  // one grey sample of the full depth
    case 1: photometric = BilevelPhotometric(palette, colours); break;
    case 4: case 8: photometric = colours > 0 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK; break;
    case 16: photometric = PHOTOMETRIC_MINISBLACK; break;
    case 24: spp = 3; bps = 8; photometric = PHOTOMETRIC_RGB; break;
    case 32:
      spp = 4;
      bps = 8;
      photometric = KvtImage::IsCmyk(image) ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
      break;
    case 48: spp = 3; bps = 16; photometric = PHOTOMETRIC_RGB; break;
    case 64: spp = 4; bps = 16; photometric = PHOTOMETRIC_RGB; break;
    default: return 0;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (spp == 4 && photometric == PHOTOMETRIC_RGB) {
    const uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (numbers)
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 bits == 16 || (flags & kWTiffIntegerSamples) ? SAMPLEFORMAT_INT : SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  const uint16_t compression = CompressionFor(image->GetTiffCompress(), bits);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // The huge argument asks libtiff for its own default. That depends on the size of a row, so
  // width, samples, depth and compression have to be set before.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, UINT32_MAX));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image->GetResolution()));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image->GetResolution()));
  if (page < 1) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  } else {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pageCount));
  }
  if (photometric == PHOTOMETRIC_PALETTE) WriteColorMap(tif, palette, colours);
  if (compression == COMPRESSION_LZW && bits >= 8) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, image->GetJpegQuality());
    const uint32_t rows = TIFFDefaultStripSize(tif, UINT32_MAX);
    // JPEG works in blocks of 8 rows, so the strip height is rounded up to a multiple: 13 becomes
    // 16.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (rows + 7) / 8 * 8);
  }
  WriteGeoTags(tif, image, width, height, flags);
  // GDAL's no-data value, so that other readers take those pixels as empty.
  if (!image->GetNoData().empty()) TIFFSetField(tif, TIFFTAG_GDAL_NODATA, image->GetNoData().c_str());

  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image));
  std::vector<uint8_t> row(stride * 2, 0);
  const BYTE* pixels = KvtImage::GetBits(image);
  for (int r = 0; r < height; ++r) {
    // DIB rows are stored bottom first and the file wants the top first, so of 100 rows the last
    // in memory is written first.
    const BYTE* src = pixels + size_t(height - 1 - r) * stride;
    if (!numbers && (bits == 24 || bits == 32 || bits == 48 || bits == 64)) {
      // Samples back into the file's order (the fourth byte stays).
      ConvertDeepRow(row.data(), src, width, bits, 0, 0);
    } else {
      std::memcpy(row.data(), src, stride);
    }
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r), 0) < 0) {
      m_bWriteFailed = 1;
      return -1;
    }
  }
  // Closing the directory here lets the next call start its page with fresh tags.
  if (page > 0 && !TIFFWriteDirectory(tif)) {
    m_bWriteFailed = 1;
    return -1;
  }
  return 1;
}

// Gives 0 when nothing was open or the file could not be put in place, otherwise 1. A file opened
// for reading has no save and is simply closed.
int KvtWTiff::Close() {
  if (!m_pTiff) return 0;
  int result = 1;
  if (m_bWriting && !TIFFFlush(m_pTiff)) m_bWriteFailed = 1;
  // Has to come before the commit, because libtiff may still write buffered rows and the directory
  // while closing.
  TIFFClose(m_pTiff);
  m_pTiff = nullptr;
  if (m_pSave) {
    if (m_bWriteFailed || !m_pSave->Commit()) result = 0;
    m_pSave.reset();
  }
  m_bWriting = 0;
  return result;
}
