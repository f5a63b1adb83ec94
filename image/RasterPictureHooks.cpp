/*
 * Loads and saves pictures as packed DIB bytes for the document code, which reaches both through a
 * pair of function pointers. Loading compares the size in the header with a configured cap, then
 * tries the codec drivers, and falls back to the bilevel reader for TIFF names. Saving first
 * establishes that the bytes hold a complete DIB, then picks the format by extension.
 */
#include "image/RasterPictureHooks.h"

#include <cstdlib>
#include <cstring>

#include "doc/XmlPictures.h"
#include "image/PngCodec.h"
#include "image/RasterBilevelTiff.h"
#include "image/RasterDesc.h"
#include "image/RasterHeaderSize.h"
#include "image/RasterLoad.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace {

bool HasTiffExtension(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  // A slash after the last dot means the dot belongs to a directory: "maps.tif/legend" has no
  // extension.
  if (dot == std::u16string::npos || path.find_first_of(u"/\\", dot) != std::u16string::npos) return false;
  const std::u16string_view ext = std::u16string_view(path).substr(dot);
  return HxEqualsNoCase(ext, u".tif") || HxEqualsNoCase(ext, u".tiff");
}

// The header when the bytes hold a whole uncompressed DIB: header, palette
// and every row.
const BITMAPINFOHEADER* WholeDib(const uint8_t* bytes, size_t size) {
  if (!bytes || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  const auto* head = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
  // INT32_MIN is excluded because it has no positive counterpart in 32 bits. A plane count of 0 is
  // tolerated.
  if (head->biSize != sizeof(BITMAPINFOHEADER) || head->biCompression != BI_RGB || head->biWidth <= 0 ||
      head->biHeight == 0 || head->biHeight == INT32_MIN || head->biPlanes > 1)
    return nullptr;
  const int bits = head->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  const uint64_t colours = static_cast<uint64_t>(DibColorCount(head));
  if (colours > 256) return nullptr;
  const uint64_t height = head->biHeight > 0 ? head->biHeight : -static_cast<int64_t>(head->biHeight);
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes. Even the
  // largest sides at 32 bits per pixel fit in 64 bits, so the product cannot wrap.
  const uint64_t rows = (static_cast<uint64_t>(head->biWidth) * bits + 31) / 32 * 4 * height;
  // Bytes after the last row are allowed; missing ones are not.
  if (rows > kRasterMaxImageBytes || sizeof(BITMAPINFOHEADER) + 4 * colours + rows > size) return nullptr;
  return head;
}

}  // namespace

int RasterSmallPictureMaxSide() {
  const int side = HxConfGetInt(u"SvApp", u"StylePictureMaxSide", 4096);
  // A setting of zero or less falls back to the default instead of refusing every picture.
  return side > 0 ? side : 4096;
}

bool RasterLoadPicture(const std::u16string& path, std::vector<uint8_t>& dib) {
  if (path.empty()) return false;
  // Refused from its header past the cap, before a pixel block is made: a
  // small file may say it is huge.
  int w = 0, h = 0;
  const int maxSide = RasterSmallPictureMaxSide();
  // An unreadable header is no refusal here; the loaders below then decide.
  if (RasterFileHeaderSize(path.c_str(), &w, &h) && (w > maxSide || h > maxSide)) {
    HxLogPrint(u"Picture refused: %s is %d x %d, larger than %d on a side (SvApp StylePictureMaxSide)", path.c_str(), w,
               h, maxSide);
    return false;
  }
  if (BITMAPINFOHEADER* loaded = LoadImageByExtension(path.c_str())) {
    const auto* p = reinterpret_cast<const uint8_t*>(loaded);
    // Replaces whatever the vector held. The decoder's block is copied because it must be released
    // with free, which a vector cannot do.
    dib.assign(p, p + PackedDibSize(loaded));
    std::free(loaded);
    return true;
  }
  // The form this library writes 1-bit pictures in, where the TIFF driver's
  // decoder refuses it.
  return HasTiffExtension(path) && LoadBilevelTiff(path, dib);
}

bool RasterSavePicture(const uint8_t* bytes, size_t size, const std::u16string& path) {
  const BITMAPINFOHEADER* dib = WholeDib(bytes, size);
  if (!dib || path.empty()) return false;
  if (HasTiffExtension(path)) return SaveBilevelTiff(dib, path);
  return SavePngToFile(path.c_str(), dib, nullptr, 0, 0) == 0;
}

const KvtPictureHooks& RasterPictureHooks() {
  // Built once, on the first call, so every caller gets the same record.
  static const KvtPictureHooks hooks{&RasterLoadPicture, &RasterSavePicture};
  return hooks;
}
