/*
 * Makes TIFF files with libtiff and reads files back through libtiff and GDAL, as an outside
 * measure for our own reader and writer. A WtSpec drives the first path: WtSamples makes the bytes
 * and WtWrite lays them out, and both must get the same spec because each works out the row length
 * from it. WtLibtiffColours and WtColour then give pixels in one form, top row first and red in
 * the low byte, so they compare directly. WtReadGdalCrs picks the coordinate system's fields out
 * of the text gdalsrsinfo prints.
 */
#include "WTiffFixtures.h"

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "util/HxConf.h"

#include "ImageTestUtil.h"
#include "coord/ToolRunner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace wttest {

// The old target is taken in the initialiser list, before the body replaces it.
WtSettingsFile::WtSettingsFile(int libTiff) : m_old(HxConfGetTarget()) {
  const std::u16string ini = imgtest::TempPath("wt_settings.ini");
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before it becomes the target.
  std::ofstream(imgtest::ToPath(ini)) << "[SystemEnvMgr]\nLibTIFF=" << libTiff << "\n";
  HxConfSetTarget(ini.c_str());
}

WtSettingsFile::~WtSettingsFile() { HxConfSetTarget(m_old.c_str()); }

std::string WtNarrow(const std::u16string& p) { return imgtest::ToPath(p).string(); }

void WtSetFrame(CoordInfo& frame, int coordType, int datum, int zone, int utmZone, double x1, double y1, double x2,
                double y2) {
  frame.SetCoordType(coordType);
  frame.SetJgd(datum);
  // Both zone numbers are stored whatever the coordinate type is.
  frame.InfoForEdit().RectKei = static_cast<uint32_t>(zone);
  frame.InfoForEdit().UtmZone = static_cast<uint32_t>(utmZone);
  _FRECT r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  frame.SetBounds(r);
  frame.SetScaleDenomi(2500);
}

// Deterministic sample bytes of a contiguous image (rows of ceil(w*spp*bps/8) bytes).
std::vector<uint8_t> WtSamples(const WtSpec& s, uint32_t seed) {
  // Rounds up to whole bytes: 20 one-bit pixels take (20 + 7) / 8 = 3.
  const size_t row = (size_t(s.w) * s.spp * s.bps + 7) / 8;
  std::vector<uint8_t> px(row * s.h);
  std::mt19937 rng(seed);
  // A ramp in steps of 7 with 0 to 4 added, wrapped to a byte, so neighbouring samples always
  // differ and a shifted pixel shows.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + (rng() % 5)) & 0xFF);
  return px;
}

// Writes the samples with libtiff (planar files are split into planes).
bool WtWrite(const std::u16string& path, const WtSpec& s, const std::vector<uint8_t>& px, int pages) {
  TIFF* t = TIFFOpen(WtNarrow(path).c_str(), s.bigEndian ? "wb" : "wl");
  if (!t) return false;
  bool ok = true;
  for (int page = 0; page < pages && ok; ++page) {
    // Only the height is held at 1 or more, so the page count must keep w >> page above 0: a width
    // of 20 allows five pages (20, 10, 5, 2, 1).
    const uint32_t w = s.w >> page, h = std::max<uint32_t>(1, s.h >> page);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    // The compression must come before the predictor and the JPEG colour mode below, since libtiff
    // knows those tags only once their codec is chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    if (s.spp == 4 && s.photometric == PHOTOMETRIC_RGB) {
      // Unspecified: libtiff's RGBA reader then leaves the colours unweighted.
      const uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (s.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
    if (s.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (!s.colormap.empty()) {
      // The colormap holds all reds, then all greens, then all blues; 768 values give n = 256.
      const size_t n = s.colormap.size() / 3;
      TIFFSetField(t, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n, s.colormap.data() + 2 * n);
    }
    const size_t row = (size_t(w) * s.spp * s.bps + 7) / 8;
    const size_t srcRow = (size_t(s.w) * s.spp * s.bps + 7) / 8;
    std::vector<uint8_t> image(row * h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(image.data() + y * row, px.data() + y * srcRow, row);
    const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
    // This is 0 below 8 bits, so separate planes need samples of whole bytes.
    const int bytes = s.bps / 8;
    // Picks sample p out of every pixel: with three 8-bit samples and p = 1, pixel 2 comes from
    // byte 2 * 3 + 1 = 7.
    auto plane = [&](int p) {
      if (planes == 1) return image;
      std::vector<uint8_t> out(size_t(w) * h * bytes);
      for (size_t i = 0; i < size_t(w) * h; ++i)
        std::memcpy(out.data() + i * bytes, image.data() + (i * s.spp + p) * bytes, bytes);
      return out;
    };
    if (s.tile) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
      const size_t prow = planes == 1 ? row : size_t(w) * bytes;
      const size_t trow = planes == 1 ? (size_t(s.tile) * s.spp * s.bps + 7) / 8 : size_t(s.tile) * bytes;
      for (int p = 0; p < planes; ++p) {
        const std::vector<uint8_t> src = plane(p);
        for (uint32_t ty = 0; ty < h; ty += s.tile)
          for (uint32_t tx = 0; tx < w; tx += s.tile) {
            // Zeros fill the part of an edge tile beyond the picture. With width 20 and tile 16,
            // the second tile copies min(16, 20 - 16) = 4 grey bytes a row.
            std::vector<uint8_t> tile(trow * s.tile, 0);
            for (uint32_t k = 0; k < s.tile && ty + k < h; ++k) {
              // TIFF tile sides are multiples of 16, so a tile starts on a whole byte even with
              // 1-bit samples.
              const size_t from = (size_t(tx) * (planes == 1 ? s.spp : 1) * s.bps) / 8;
              std::memcpy(tile.data() + k * trow, src.data() + (ty + k) * prow + from,
                          std::min(trow, prow - from));
            }
            ok = ok && TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(p)) >= 0;
          }
      }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
      const size_t prow = planes == 1 ? row : size_t(w) * bytes;
      for (int p = 0; p < planes; ++p) {
        std::vector<uint8_t> src = plane(p);
        for (uint32_t y = 0; y < h && ok; ++y)
          ok = TIFFWriteScanline(t, src.data() + y * prow, y, static_cast<uint16_t>(p)) >= 0;
      }
    }
    // Ends the page and starts an empty one, which is why every tag is set again on each pass.
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

// Every pixel as libtiff's RGBA reader sees it (top row first, 0x00BBGGRR).
std::vector<uint32_t> WtLibtiffColours(const std::u16string& path, int dir) {
  std::vector<uint32_t> out;
  TIFF* t = TIFFOpen(WtNarrow(path).c_str(), "r");
  if (!t) return out;
  uint32_t w = 0, h = 0;
  if (TIFFSetDirectory(t, static_cast<tdir_t>(dir))) {
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    out.assign(size_t(w) * h, 0);
    // Asks for the top row first, where the plain RGBA call starts at the bottom. An empty result
    // stands for any failure: open, directory or read.
    if (!TIFFReadRGBAImageOriented(t, w, h, out.data(), ORIENTATION_TOPLEFT, 0)) out.clear();
  }
  TIFFClose(t);
  for (uint32_t& c : out) c &= 0xFFFFFF;
  return out;
}

// The colour of pixel (x, y), top-down, of an 1- to 32-bit image as 0x00BBGGRR.
uint32_t WtColour(const KvtImage& img, int x, int y) {
  const int bits = img.GetBitCount();
  // Rows are stored bottom-up, so the top row is the last one in memory.
  const BYTE* row = KvtImage::GetBits(&img) + size_t(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
  auto pal = [&](int i) {
    const RGBQUAD q = img.GetPalette()[i];
    return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
  };
  switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return pal((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return pal((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return pal(row[x]);
    default: {
      // Bytes lie as blue, green, red; a fourth byte at 32 bits is passed over.
      const BYTE* p = row + size_t(x) * (bits / 8);
      return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
  }
}

namespace {

// The number of the first ID["EPSG",n] in text[from, to), 0 when none.
int WtEpsgIdIn(const std::string& text, size_t from, size_t to) {
  const std::string id = "ID[\"EPSG\",";
  const size_t at = text.find(id, from);
  // Only a match that starts before the end of the range counts.
  if (at == std::string::npos || at >= to) return 0;
  return std::atoi(text.c_str() + at + id.size());
}

}  // namespace

WtGdalCrs WtReadGdalCrs(const std::u16string& path) {
  WtGdalCrs crs;
  bool ok = false;
  crs.wkt = RunTool({"gdalsrsinfo", "-o", "wkt2", WtNarrow(path)}, "", ok);
  const size_t start = crs.wkt.find_first_not_of(" \r\n");
  if (!ok || start == std::string::npos) return crs;
  const size_t open = crs.wkt.find('[', start);
  if (open == std::string::npos) return crs;
  // Set only after a keyword and its bracket were found, so tool failures and other output leave
  // it false, with the text kept in wkt.
  crs.ran = true;
  crs.kind = crs.wkt.substr(start, open - start);
  // The system's own identifier closes the text at the outermost indentation.
  const size_t own = crs.wkt.rfind("\n    ID[\"EPSG\",");
  if (own != std::string::npos) crs.code = WtEpsgIdIn(crs.wkt, own, crs.wkt.size());
  const size_t base = crs.wkt.find("BASEGEOGCRS[");
  // The base system's own identifier, at its indentation (its datum's is deeper).
  if (base != std::string::npos) {
    const size_t id = crs.wkt.find("\n        ID[\"EPSG\",", base);
    // Without a match id is npos, which is below nothing, so baseCode stays 0. An identifier after
    // CONVERSION belongs to a later part and is refused.
    if (id < crs.wkt.find("CONVERSION[", base)) crs.baseCode = WtEpsgIdIn(crs.wkt, id, crs.wkt.size());
  }
  size_t datum = std::string::npos, from = 0;
  for (const char* tag : {"DATUM[\"", "ENSEMBLE[\""}) {
    const size_t at = crs.wkt.find(tag);
    // Keeps whichever tag comes first in the text; a missing tag gives npos and never wins.
    if (at < datum) {
      datum = at;
      from = at + std::strlen(tag);
    }
  }
  if (datum != std::string::npos) crs.datum = crs.wkt.substr(from, crs.wkt.find('"', from) - from);
  crs.unknownUnit = crs.wkt.find("UNIT[\"unknown\"") != std::string::npos;
  return crs;
}

}  // namespace wttest
