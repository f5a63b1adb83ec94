// libFuzzer harness of the image decoders (first byte: entry point): 0 PNG,
// 1 PNG information, palette and text, 2 JPEG header readers (Exif orientation too), 3 JPEG, 4 JPEG
// thumbnail and sampled decode, 5 BMP, 6 GIF, 7 PCX, 8 TGA (the last three
// from a file in the harness's temporary folder), 9 TIFF LZW strips, 10 G4,
// 11 a world file beside a picture, 12 the page count of a TIFF file, 13 a
// picture file without an extension opened by the driver its first bytes
// name (image/ImageDrivers.h), 14 the imaging bridge's icon and TIFF
// decoders (image/RasterWicBridge.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "coord/CoordInfo.h"
#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/ImageDrivers.h"
#include "image/JpegCodec.h"
#include "image/JpegExif.h"
#include "image/KvtImage.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterBilevelTiff.h"
#include "image/RasterDesc.h"
#include "image/RasterWicBridge.h"
#include "image/TgaCodec.h"
#include "image/TiffLzw.h"
#include "image/WorldFile.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"

namespace {

// A decoded picture, freed however the decoder ended.
struct Picture {
  RASTERDESC d{};
  ~Picture() { RasterFreeImage(&d); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 15);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  switch (in.mode) {
    case 0: {
      Picture pic;
      uint32_t transparency = 0;
      LoadPngFromMemory(p, n, &pic.d, &transparency, nullptr);
      break;
    }
    case 1: {
      PNGINFO info;
      GetPngInfoMemory(p, n, &info);
      RGBQUAD palette[256];
      GetPngPaletteMemory(p, n, palette);
      char text[256];
      GetPngTextMemory(p, n, "Comment", text, sizeof text);
      break;
    }
    case 2: {
      JpegInfo info;
      GetJpegInfoFromMemory(p, n, &info);
      JpegInfoEx ex;
      GetJpegInfoExFromMemory(p, n, &ex);
      JpegExifOrientation(p, n);
      break;
    }
    case 3: {
      Picture pic;
      LoadJpegFromMemory(p, n, &pic.d, nullptr);
      break;
    }
    case 4: {
      Picture thumb;
      if (RasterCreateImage(&thumb.d, 64, 48, 24) == 0) LoadJpegThumbnailFromMemory(p, n, &thumb.d, 0);
      Picture sampled;
      JpegDecode(nullptr, p, n, &sampled.d, 1, nullptr);
      break;
    }
    case 5: {
      Picture pic;
      LoadBmpMemory(p, n, &pic.d);
      BITMAPINFOHEADER header;
      ReadBmpInfoMemory(p, n, &header);
      RGBQUAD palette[256];
      ReadBmpPaletteMemory(p, n, palette);
      break;
    }
    case 6: {
      const std::u16string path = kvtfuzz::TempFile("image.gif", p, n);
      Picture pic;
      COLORREF transparent;
      LoadGifFromFile(path.c_str(), &pic.d, nullptr, &transparent);
      GifInfo info;
      GetGifInfo(path.c_str(), &info);
      char comment[128];
      GetGifComment(path.c_str(), comment, sizeof comment);
      break;
    }
    case 7: {
      const std::u16string path = kvtfuzz::TempFile("image.pcx", p, n);
      Picture pic;
      int resolution[2];
      LoadPcxFromFile(path.c_str(), &pic.d, resolution, nullptr);
      break;
    }
    case 13: {
      const ImageDriver* driver = ImageDriverOfHead(p, std::min(n, kImageHeadBytes));
      // The PDF driver hands its file to an outside program; the others decode here.
      if (driver && std::string(driver->name) == "PDF") break;
      KvtImage image;
      int error = 0;
      image.LoadByExtension(kvtfuzz::TempFile("picture", p, n), &error, 0, nullptr);
      break;
    }
    case 12: {
      const std::u16string path = kvtfuzz::TempFile("pages.tif", p, n);
      TiffPageCount(path);
      break;
    }
    case 8: {
      const std::u16string path = kvtfuzz::TempFile("image.tga", p, n);
      Picture pic;
      LoadTgaFromFile(path.c_str(), &pic.d, nullptr);
      break;
    }
    case 9: {
      std::vector<uint8_t> out;
      LzwDecodeBytes(p, n, &out, 1u << 22);
      // The TIFF reader's strip decoder gives the same bytes into a buffer of its own.
      if (out.size() < (1u << 22)) {
        std::vector<uint8_t> strip(out.size() + 1 + n % 97);
        const size_t got = LzwDecodeBytesInto(p, n, strip.data(), strip.size());
        if (got != out.size() || !std::equal(out.begin(), out.end(), strip.begin())) __builtin_trap();
      }
      break;
    }
    case 14: {
      for (int kind : {1, 2}) {
        int code = 0;
        std::free(RasterWicCodecs().decode(p, n, kind, &code));
      }
      break;
    }
    case 10: {
      HxMemFile file(bytes.data(), static_cast<unsigned>(n), 0, FALSE);
      BYTE* dib = nullptr;
      int result = 0;
      HxG4ReadDib(&file, &dib, nullptr, &result);
      std::free(dib);
      break;
    }
    default: {
      kvtfuzz::TempFile("world.tfw", p, n);
      const std::u16string picture = kvtfuzz::TempFile("world.tif", p, 0);
      CoordInfo frame;
      FindWorldFile(picture.c_str(), &frame, 100, 50);
      break;
    }
  }
  return 0;
}
