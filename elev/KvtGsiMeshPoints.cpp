// The survey's 5 m point lists: every point's height goes to the cell of its
// position; of several points in one cell the first in the file wins.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elev/HMeshTextLines.h"
#include "elev/KvtGsiMesh.h"
#include "util/HxCLocale.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

struct GsiPoint {
  int32_t lon, lat, height;  // DDDMMSSss, DDDMMSSss, centimetres
};

// Scaling by 100 keeps two decimals of the seconds in an integer: 1354530.25 becomes 135453025.
// The token is copied because strtod_l needs a terminated string and a view has none.
int32_t GsiHundredths(std::string_view token) {
  const std::string s(token);
  return HxRound(strtod_l(s.c_str(), nullptr, HxCLocale()) * 100);
}

}  // namespace

// Splits the packed number by integer division: 135453025 gives 135 degrees, 45 minutes and 3025
// hundredths of a second, so 135.758403. Division truncates toward zero, so the parts of a
// negative angle all carry its sign.
double DmsIntToDegrees(int dms) {
  const int degrees = dms / 1000000, rest = dms % 1000000;
  return degrees + (rest / 10000) / 60.0 + (rest % 10000) / 100.0 / 3600.0;
}

KvtGsiMesh5A::KvtGsiMesh5A() {
  m_fUPP = 5.0;
  m_fHeightFactor = 0.01;
  m_nCoordType = 2;
  m_nJgd = 1;
}

int KvtGsiMesh5A::Load(const std::u16string& path) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  const int result = ReadFile(file.get());
  file.reset();
  // The names come from the path and are set even when reading failed.
  SheetName = HxPathParts(path.c_str()).Name();
  m_strTitle = SheetName;
  return result;
}

int KvtGsiMesh5A::ReadFile(CFile* file) {
  if (!file || !(CellSeconds > 0)) return 0;
  std::string text;
  if (!HMeshReadAllText(file, &text)) return 0;
  std::vector<GsiPoint> points;
  for (std::string_view line : HMeshSplitLines(text)) {
    const std::vector<std::string_view> tokens = HMeshSplitTokens(line, " ,\r\n");
    if (tokens.size() < 5) continue;
    points.push_back({GsiHundredths(tokens[2]), GsiHundredths(tokens[3]), GsiHundredths(tokens[4])});
  }
  if (points.empty()) return 0;
  int32_t lon0 = points[0].lon, lon1 = lon0, lat0 = points[0].lat, lat1 = lat0;
  for (const GsiPoint& p : points) {
    lon0 = std::min(lon0, p.lon), lon1 = std::max(lon1, p.lon);
    lat0 = std::min(lat0, p.lat), lat1 = std::max(lat1, p.lat);
  }
  if (lon0 == lon1 || lat0 == lat1) return 0;
  // Points are cell centres, so the extent reaches half a cell beyond the outermost ones. With
  // cells of 0.2 seconds, centres from 10.0 to 10.8 give 9.9 to 10.9, which is five columns.
  const double half = CellSeconds / 2 / 3600;
  const _FRECT extent(DmsIntToDegrees(lon0) - half, DmsIntToDegrees(lat0) - half, DmsIntToDegrees(lon1) + half,
                      DmsIntToDegrees(lat1) + half);
  const double columns = std::round((extent.x2 - extent.x1) * 3600 / CellSeconds);
  const double rows = std::round((extent.y2 - extent.y1) * 3600 / CellSeconds);
  // A grid beyond the cell cap, or larger than its points can fill, is refused.
  const double cap = static_cast<double>(std::min(kHMeshMaxCells, HMeshCellsForPoints(points.size())));
  if (!(columns >= 1 && rows >= 1) || columns * rows > cap) return 0;
  if (!AllocCells(static_cast<int>(columns), static_cast<int>(rows), false)) return 0;
  m_Extent = extent;
  std::fill(m_pCells.get(), m_pCells.get() + static_cast<size_t>(m_nWidth) * m_nHeight, kHMeshAbsent);
  // A tenth of a cell is taken off before truncation, so a centre lands at 0.4 of its cell, clear
  // of both edges.
  const double offset = CellSeconds / 10 / 3600;
  // Walking backwards writes the file's first point last, so it overwrites later ones in the same
  // cell.
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    const double c = (DmsIntToDegrees(p->lon) - extent.x1 - offset) / CellSeconds * 3600;
    const double r = (DmsIntToDegrees(p->lat) - extent.y1 - offset) / CellSeconds * 3600;
    if (!(c >= 0 && r >= 0 && c < m_nWidth && r < m_nHeight)) continue;
    // -999900 is the file's -9999 after scaling by 100. A height that happens to fall in the
    // marker range also becomes no data.
    m_pCells[static_cast<size_t>(r) * m_nWidth + static_cast<size_t>(c)] =
        p->height == -999900 ? kHMeshNoData : HMeshIsMarker(p->height) ? kHMeshNoData : p->height;
  }
  UpdateMinMax();
  return 1;
}
