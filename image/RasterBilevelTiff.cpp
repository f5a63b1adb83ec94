#include "image/RasterBilevelTiff.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "image/LibTiffMessages.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "platform/fs/FsSafeSave.h"

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file at `path`, or, with a descriptor, that descriptor (which
// the TIFF then owns, also when the open fails), through the library's one
// libtiff open.
TiffPtr OpenTiff(const std::filesystem::path& path, const char* mode, int fd = -1) {
  if (fd >= 0) return TiffPtr(LibTiffOpenFd(fd, path.c_str(), mode));
  return TiffPtr(LibTiffOpen(path.u16string().c_str(), mode));
}

bool SameColour(const RGBQUAD& q, BYTE v) { return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v; }

uint64_t RowBytes(uint64_t width) { return (width + 31) / 32 * 4; }

bool WriteRows(TIFF* tif, const BITMAPINFOHEADER* dib, const RGBQUAD* palette, int colours) {
  const uint32_t width = static_cast<uint32_t>(dib->biWidth);
  const bool bottomUp = dib->biHeight > 0;
  const uint32_t height = static_cast<uint32_t>(bottomUp ? dib->biHeight : -static_cast<int64_t>(dib->biHeight));
  const RGBQUAD black{0, 0, 0, 0};
  const RGBQUAD& c0 = colours > 0 ? palette[0] : black;
  const RGBQUAD& c1 = colours > 1 ? palette[1] : black;
  uint16_t photometric = PHOTOMETRIC_PALETTE;
  if (SameColour(c0, 0) && SameColour(c1, 255)) photometric = PHOTOMETRIC_MINISBLACK;
  if (SameColour(c0, 255) && SameColour(c1, 0)) photometric = PHOTOMETRIC_MINISWHITE;

  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  if (photometric == PHOTOMETRIC_PALETTE) {
    uint16_t red[2] = {static_cast<uint16_t>(c0.rgbRed * 257), static_cast<uint16_t>(c1.rgbRed * 257)};
    uint16_t green[2] = {static_cast<uint16_t>(c0.rgbGreen * 257), static_cast<uint16_t>(c1.rgbGreen * 257)};
    uint16_t blue[2] = {static_cast<uint16_t>(c0.rgbBlue * 257), static_cast<uint16_t>(c1.rgbBlue * 257)};
    TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
  }
  if (dib->biXPelsPerMeter > 0 && dib->biYPelsPerMeter > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dib->biXPelsPerMeter / 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dib->biYPelsPerMeter / 100.0f);
  }

  const uint64_t stride = RowBytes(width);
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4ull * colours;
  std::vector<BYTE> row(static_cast<size_t>(stride));
  for (uint32_t y = 0; y < height; ++y) {
    const uint64_t source = bottomUp ? height - 1 - y : y;
    std::memcpy(row.data(), bits + source * stride, row.size());
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return false;
  }
  return TIFFFlush(tif) == 1;
}

}  // namespace

bool SaveBilevelTiff(const BITMAPINFOHEADER* dib, const std::u16string& path) {
  if (!dib || dib->biBitCount != 1 || dib->biWidth <= 0 || dib->biHeight == 0 || dib->biCompression != BI_RGB)
    return false;
  const std::filesystem::path os = RasterPath(path.c_str());
  if (os.empty()) return false;
  // Written beside the target and put in place when complete.
  FsSafeSave save;
  if (!save.Begin(os.string())) return false;
  int fd = ::dup(save.Fd());
  if (fd < 0) return false;
  bool ok = false;
  {
    TiffPtr tif = OpenTiff(os, "w", fd);
    if (!tif) return false;
    ok = WriteRows(tif.get(), dib, reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize),
                   DibColorCount(dib));
  }
  return ok && save.Commit();
}

bool LoadBilevelTiff(const std::u16string& path, std::vector<uint8_t>& dib) {
  const std::filesystem::path os = RasterPath(path.c_str());
  if (os.empty()) return false;
  TiffPtr tif = OpenTiff(os, "r");
  if (!tif) return false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  const uint64_t stride = RowBytes(width);
  if (bits != 1 || samples != 1 || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      stride * height > kRasterMaxImageBytes)
    return false;

  RGBQUAD palette[2] = {};
  if (photometric == PHOTOMETRIC_MINISBLACK) {
    palette[1] = RGBQUAD{255, 255, 255, 0};
  } else if (photometric == PHOTOMETRIC_MINISWHITE) {
    palette[0] = RGBQUAD{255, 255, 255, 0};
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    for (int i = 0; i < 2; ++i)
      palette[i] = RGBQUAD{static_cast<BYTE>(blue[i] >> 8), static_cast<BYTE>(green[i] >> 8),
                           static_cast<BYTE>(red[i] >> 8), 0};
  } else {
    return false;
  }

  const tmsize_t lineSize = TIFFScanlineSize(tif.get());
  if (lineSize <= 0 || static_cast<uint64_t>(lineSize) > stride) return false;
  // Rows are taken top first as they decode, so a damaged file that claims a
  // huge picture fails before memory is spent on it.
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.resize(rows.size() + static_cast<size_t>(stride), 0);
    if (TIFFReadScanline(tif.get(), rows.data() + rows.size() - stride, y, 0) < 0) return false;
  }
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER) + sizeof palette + rows.size(), 0);
  BITMAPINFOHEADER head{};
  head.biSize = sizeof head;
  head.biWidth = static_cast<LONG>(width);
  head.biHeight = static_cast<LONG>(height);
  head.biPlanes = 1;
  head.biBitCount = 1;
  head.biCompression = BI_RGB;
  head.biSizeImage = static_cast<DWORD>(rows.size());
  head.biClrUsed = 2;
  std::memcpy(out.data(), &head, sizeof head);
  std::memcpy(out.data() + sizeof head, palette, sizeof palette);
  uint8_t* pixels = out.data() + sizeof head + sizeof palette;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels + (height - 1 - y) * stride, rows.data() + y * stride, static_cast<size_t>(stride));
  dib = std::move(out);
  return true;
}

int TiffPageCount(const std::u16string& path) {
  const std::filesystem::path os = RasterPath(path.c_str());
  if (os.empty()) return 0;
  TiffPtr tif = OpenTiff(os, "r");
  return tif ? static_cast<int>(TIFFNumberOfDirectories(tif.get())) : 0;
}
