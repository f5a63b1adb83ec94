// Fixtures of the libtiff-based TIFF tests: files written by libtiff itself
// from a small layout description, libtiff's colours of a file, our image's
// colours, and outside tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

class CoordInfo;
class KvtImage;

namespace wttest {

std::string WtNarrow(const std::u16string& p);

// A settings file with the LibTIFF switch of section SystemEnvMgr for a
// scope; the settings target in use before comes back at its end.
class WtSettingsFile {
public:
  explicit WtSettingsFile(int libTiff);
  ~WtSettingsFile();
  WtSettingsFile(const WtSettingsFile&) = delete;
  WtSettingsFile& operator=(const WtSettingsFile&) = delete;

private:
  std::u16string m_old;
};
// Sets a frame of the type (1 plane or UTM, 2 degrees), datum, plane zone or
// UTM zone and extent, at scale 1:2500.
void WtSetFrame(CoordInfo& frame, int coordType, int datum, int zone, int utmZone, double x1, double y1, double x2,
                double y2);

// How a libtiff-written fixture is laid out.
struct WtSpec {
  uint32_t w = 20, h = 12;
  uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
  uint16_t planar = PLANARCONFIG_CONTIG, predictor = 0;
  uint32_t tile = 0;  // tile side, 0 for strips
  uint32_t rowsPerStrip = 5;
  bool bigEndian = false;
  std::vector<uint16_t> colormap;  // 3 x 2^bps values
};

// Deterministic sample bytes of a contiguous image (rows of ceil(w*spp*bps/8) bytes).
std::vector<uint8_t> WtSamples(const WtSpec& s, uint32_t seed);
// Writes the samples with libtiff (planar files split into planes); each
// further page halves the size and takes the top-left of the samples.
bool WtWrite(const std::u16string& path, const WtSpec& s, const std::vector<uint8_t>& px, int pages = 1);
// Every pixel as libtiff's RGBA reader sees it (top row first, 0x00BBGGRR).
std::vector<uint32_t> WtLibtiffColours(const std::u16string& path, int dir = 0);
// The colour of pixel (x, y), top-down, of an image of 1 to 32 bits as 0x00BBGGRR.
uint32_t WtColour(const KvtImage& img, int x, int y);

// A file's coordinate system as GDAL reads it (gdalsrsinfo's WKT2), as far
// as the GeoTIFF tests check it.
struct WtGdalCrs {
  bool ran = false;     // gdalsrsinfo ran and printed a coordinate system
  std::string kind;     // "PROJCRS", "GEOGCRS", "ENGCRS", ...
  int code = 0;         // the system's own EPSG identifier, 0 without one
  int baseCode = 0;     // a projected system's base geographic EPSG identifier
  std::string datum;    // the first datum (or datum ensemble) name
  bool unknownUnit = false;  // some unit is named "unknown"
  std::string wkt;
};
WtGdalCrs WtReadGdalCrs(const std::u16string& path);

}  // namespace wttest
