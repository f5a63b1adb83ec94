/*
 * Turns the text of a projection file into settings on a coordinate block. ReadPrjFile fetches a
 * bounded piece of the file, and ApplyPrjText searches an upper-cased copy for datum and zone
 * names. A named zone takes precedence, and only without one does the projection's origin select a
 * plane zone.
 */
#include "elev/PrjText.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "coord/PlaneRect.h"
#include "doc/BlockFile.h"
#include "elev/TinPredicates.h"
#include "platform/win/WinAsciiCase.h"
#include "util/HxCLocale.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

namespace {

constexpr size_t kMaxPrj = 8191;

// The number after the key (one character skipped), 0 when absent.
int NumberAfter(const std::string& text, const char* key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  // strtol saturates where atoi would overflow; any zone that large is no zone.
  const long n = std::strtol(text.c_str() + at + std::strlen(key), nullptr, 10);
  return n < -1000000 || n > 1000000 ? 0 : static_cast<int>(n);
}

}  // namespace

bool ReadPrjFile(const std::u16string& path, std::string& out) {
  out.clear();
  try {
    std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
    if (!file) return false;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(file->GetLength(), kMaxPrj));
    out.resize(take);
    // A short read empties the text but still returns true, and ApplyPrjText then leaves the block
    // as it was.
    if (take > 0 && !DocReadExact(file.get(), out.data(), take)) out.resize(0);
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

void ApplyPrjText(std::string prj, _COORDINFO& block) {
  prj.resize(std::strlen(prj.c_str()));
  if (prj.empty()) return;
  // The keys below are upper case, so the text must be too before any search.
  WinAsciiMakeUpper(prj);
  if (prj.find("JGD_2000") != std::string::npos || prj.find("JGD2000") != std::string::npos ||
      prj.find("WGS_1984") != std::string::npos || prj.find("WGS 1984") != std::string::npos)
    block.JGD = 1;
  else if (prj.find("TOKYO") != std::string::npos)
    block.JGD = 0;
  // A zone name with a number outside its range keeps the frame already in the block; the origin
  // is not tried. "JAPAN_ZONE_9" gives RectKei 9.
  if (prj.find("JAPAN_ZONE_") != std::string::npos) {
    const int zone = NumberAfter(prj, "JAPAN_ZONE_");
    if (zone >= 1 && zone <= 19) {
      block.CoordType = 1;
      block.RectKei = static_cast<uint32_t>(zone);
    }
  } else if (prj.find("UTM_ZONE_") != std::string::npos) {
    const int zone = NumberAfter(prj, "UTM_ZONE_");
    if (zone >= 1 && zone <= 60) {
      block.CoordType = 1;
      block.RectKei = 0;
      block.UtmZone = static_cast<uint32_t>(zone);
    }
  } else {
    // Degrees stand unless both origin values are present and select a plane zone.
    block.CoordType = 2;
    std::string lat, lon;
    ExtractAfterKeyA(&lat, prj.c_str(), "\"LATITUDE_OF_ORIGIN\"");
    ExtractAfterKeyA(&lon, prj.c_str(), "\"CENTRAL_MERIDIAN\"");
    if (!lat.empty() && !lon.empty()) {
      // Longitude goes in as x and latitude as y, in radians: 36 degrees becomes about 0.628.
      const _FPOINT geo(strtod_l(lon.c_str(), nullptr, HxCLocale()) * std::numbers::pi / 180.0,
                        strtod_l(lat.c_str(), nullptr, HxCLocale()) * std::numbers::pi / 180.0, 0);
      const int zone = PlaneRectSelectKei(geo, nullptr, 0);
      if (zone > 0) {
        block.CoordType = 1;
        block.RectKei = static_cast<uint32_t>(zone);
      }
    }
  }
}
