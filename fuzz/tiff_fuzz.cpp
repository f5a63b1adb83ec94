// libFuzzer harness of the own TIFF codec's readers (first byte: entry
// point): 0 page load, 1 checked page load (JPEG strips decoded), 2 page
// count, colour map and the second page, 3 bilevel coded data alone (the next
// two bytes choose the coding and the row width).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "image/RasterIo.h"
#include "image/TiffCodec.h"
#include "image/TiffDirectory.h"
#include "image/TiffFax.h"

namespace {

struct TiffPicture {
  RASTERDESC d{};
  ~TiffPicture() { RasterFree(&d); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(in.data, in.data + in.size);
  switch (in.mode) {
    case 0:
    case 1: {
      MemStreamReader reader(bytes.data(), bytes.size());
      TiffPicture pic;
      int index = 0, dpi = 0;
      GeoRefInfo geo;
      LoadTiffFromStream(&reader, &pic.d, nullptr, &index, &dpi, -1, &geo, in.mode == 1);
      break;
    }
    case 2: {
      MemStreamReader reader(bytes.data(), bytes.size());
      int pages = 0;
      TiffCountPagesIn(&reader, &pages);
      TiffState state;
      state.file = &reader;
      state.fileSize = static_cast<int64_t>(bytes.size());
      TiffImageInfo info;
      if (TiffSeekPageIn(&state, &info, -1) == 0) {
        RGBQUAD palette[256];
        ReadTiffColorMapIn(&state, info, palette, 256);
        TiffLoadStripTable(&state);
      }
      MemStreamReader second(bytes.data(), bytes.size());
      TiffPicture pic;
      LoadTiffFromStream(&second, &pic.d, nullptr, nullptr, nullptr, 2, nullptr, true);
      break;
    }
    default: {
      if (bytes.size() < 2) break;
      const int compression = 2 + bytes[0] % 3;
      const int width = 1 + bytes[1] * 8;
      const int rows = 64;
      const size_t rowBytes = (size_t(width) + 7) / 8;
      std::vector<uint8_t> out(rowBytes * rows);
      FaxDecodeRows(bytes.data() + 2, bytes.size() - 2, compression, bytes[0] / 3 % 8, width, rows, out.data(),
                    rowBytes);
      break;
    }
  }
  return 0;
}
