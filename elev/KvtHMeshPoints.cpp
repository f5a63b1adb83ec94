/*
 * Bins scattered points, read from "id,x,y,z" text or taken from a vector layer, into a regular
 * grid of millimetre heights. Both routes fix an extent, then run PointBins in a set order: Init,
 * Add for each point, FillGaps, Finish. Finish moves the cells into the mesh through
 * HMeshTakeBinnedGrid, so the bins can't be used afterwards. The target mesh is written only in
 * that last step, so a cancelled or refused build leaves its grid as it was. The text loader class
 * goes through the text route with a radius derived from its cell size.
 */
#include "elev/KvtHMeshPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "coord/SheetNumber.h"
#include "db/KvtDb.h"
#include "elev/HMeshTextLines.h"
#include "layer/KvtLayer.h"
#include "util/HxCLocale.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"

namespace {

bool SurveyNoData(double z) { return z == -9999 || z == -1111; }

// One point "id,x,y,z" of a line; false with fewer than four fields.
bool PointOfLine(std::string_view line, _FPOINT* p) {
  const std::vector<std::string> fields = HMeshCsvFields(line);
  if (fields.size() < 4) return false;
  // Parsed in the C locale, so the user's decimal separator has no influence. strtod also accepts
  // words such as "nan" and "inf", which the finite test below rejects.
  p->x = strtod_l(fields[1].c_str(), nullptr, HxCLocale());
  p->y = strtod_l(fields[2].c_str(), nullptr, HxCLocale());
  p->z = strtod_l(fields[3].c_str(), nullptr, HxCLocale());
  return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
}

int32_t Millimetres(double z) {
  // Truncates toward zero, so 12.3456 becomes 12345. The limits lie inside the int32 range to keep
  // the cast defined; NaN fails both tests and becomes no data.
  const double v = z * 1000;
  return v > -2.1e9 && v < 2.1e9 ? static_cast<int32_t>(v) : kHMeshNoData;
}

// Point grids keep a count and two summed-area entries beside every cell:
// 16M cells (an 8 km square of 2 m cells) at most.
constexpr uint64_t kPointGridMaxCells = 1 << 24;

// The binning of one grid: values and point counts.
class PointBins {
public:
  bool Init(const _FRECT& extent, double cell, uint64_t maxCells = kPointGridMaxCells) {
    m_extent = extent;
    m_cell = cell;
    // The 0.1 absorbs rounding noise and accepts a last cell that is at least nine tenths covered:
    // 499.95 cells become 500, while 499.5 become 499 and points in the leftover strip are dropped
    // by Add.
    const double w = std::floor((extent.x2 - extent.x1) / cell + 0.1), h = std::floor((extent.y2 - extent.y1) / cell + 0.1);
    // A caller can lower the fixed cap but not raise it.
    const double cap = static_cast<double>(std::min<uint64_t>(maxCells, kPointGridMaxCells));
    if (!(w >= 1 && h >= 1) || w * h > cap) return false;
    m_width = static_cast<int>(w);
    m_height = static_cast<int>(h);
    const size_t n = static_cast<size_t>(m_width) * m_height;
    m_cells.reset(new (std::nothrow) int32_t[n]);
    if (!m_cells) return false;
    try {
      m_counts.assign(n, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::fill(m_cells.get(), m_cells.get() + n, kHMeshAbsent);
    return true;
  }

  void Add(const _FPOINT& p) {
    // Compared as doubles before any cast, so a point far outside can't overflow an index.
    const double c = std::floor((p.x - m_extent.x1) / m_cell), r = std::floor((p.y - m_extent.y1) / m_cell);
    if (!(c >= 0 && r >= 0 && c < m_width && r < m_height)) return;
    const size_t i = static_cast<size_t>(r) * m_width + static_cast<size_t>(c);
    int32_t& v = m_cells[i];
    int32_t& count = m_counts[i];
    if (count == 0) {
      // The survey's no-data values stay as they are.
      v = SurveyNoData(p.z) ? static_cast<int32_t>(p.z) : Millimetres(p.z);
    } else if (SurveyNoData(p.z)) {
      // A no-data point never disturbs a cell that already has a value.
      return;
    } else if (v == -9999 || v == -1111) {
      // The first real height replaces a stored no-data value, and the count restarts so that the
      // value isn't averaged in.
      v = Millimetres(p.z);
      count = 0;
    } else {
      // A running mean that drops the fraction at each step: 1.000, 1.003 and 1.006 give 1000,
      // 1001 and then 1002, so the order of the points can matter slightly.
      const double mean = (static_cast<double>(v) * count + p.z * 1000) / (count + 1);
      v = mean > -2.1e9 && mean < 2.1e9 ? static_cast<int32_t>(mean) : kHMeshNoData;
    }
    // A value that happens to equal another marker must not be read as that marker, for example as
    // an absent cell.
    if (HMeshIsMarker(v) && v != kHMeshNoData) v = kHMeshNoData;
    // A first point without data counts too, so FillGaps leaves its cell alone.
    ++count;
  }

  // Every cell that received no point takes the rounded mean of the valued
  // cells in the smallest square around it (half-size 1 to radius) that holds
  // any. Summed-area tables of the valued cells and their values answer each
  // square at once, so sparse grids and large radii cost a pass per size.
  void FillGaps(int radius) {
    // A square as large as the longer side already covers the whole grid, and the bound keeps r +
    // k and c + k small.
    radius = std::min(radius, std::max(m_width, m_height));
    if (radius < 1) return;
    // One extra row and column of zeros lets the sums below look up and left without border tests.
    const size_t stride = static_cast<size_t>(m_width) + 1;
    std::vector<uint32_t> number;
    std::vector<int64_t> sum;
    try {
      number.assign(stride * (static_cast<size_t>(m_height) + 1), 0);
      sum.assign(number.size(), 0);
    } catch (const std::bad_alloc&) {
      // Without memory for the tables the gaps simply stay absent; the binned cells remain valid.
      return;
    }
    for (int r = 0; r < m_height; ++r)
      for (int c = 0; c < m_width; ++c) {
        const size_t j = static_cast<size_t>(r) * m_width + c;
        const bool valued = m_counts[j] && !HMeshIsMarker(m_cells[j]);
        const size_t at = (static_cast<size_t>(r) + 1) * stride + c + 1;
        // Left plus above minus the corner counted twice. The cell cap of 2^24 keeps the count
        // within 32 bits and the sum of int32 heights within 64.
        number[at] = number[at - 1] + number[at - stride] - number[at - stride - 1] + (valued ? 1 : 0);
        sum[at] = sum[at - 1] + sum[at - stride] - sum[at - stride - 1] + (valued ? m_cells[j] : 0);
      }
    auto square = [&](const auto& t, int r, int c, int k) {
      // The square is clipped at the grid's borders; r1 and c1 are one past its last row and
      // column.
      const size_t r0 = static_cast<size_t>(std::max(0, r - k)), r1 = static_cast<size_t>(std::min(m_height - 1, r + k)) + 1;
      const size_t c0 = static_cast<size_t>(std::max(0, c - k)), c1 = static_cast<size_t>(std::min(m_width - 1, c + k)) + 1;
      return t[r1 * stride + c1] - t[r0 * stride + c1] - t[r1 * stride + c0] + t[r0 * stride + c0];
    };
    for (int r = 0; r < m_height; ++r)
      for (int c = 0; c < m_width; ++c) {
        if (m_counts[static_cast<size_t>(r) * m_width + c]) continue;
        // With no valued cell within the full radius, the cell stays absent.
        if (square(number, r, c, radius) == 0) continue;
        // The count grows with the square: the smallest size that holds a
        // valued cell, by bisection.
        int lo = 1, hi = radius;
        // With radius 8 and the nearest valued cell 3 away, the tries are 4 (hit), 2 (miss) and 3
        // (hit), which leaves lo at 3.
        while (lo < hi) {
          const int mid = lo + (hi - lo) / 2;
          if (square(number, r, c, mid) > 0)
            hi = mid;
          else
            lo = mid + 1;
        }
        // Both tables were built before any gap was filled, so filled cells never feed other gaps
        // and the scan order doesn't matter.
        const double total = static_cast<double>(square(sum, r, c, lo));
        m_cells[static_cast<size_t>(r) * m_width + c] = HxRound(total / square(number, r, c, lo));
      }
  }

  int Finish(KvtHMesh* mesh, int kei, KvtDb* table) {
    return HMeshTakeBinnedGrid(mesh, std::move(m_cells), m_width, m_height, m_extent, kei, m_cell, table);
  }

private:
  _FRECT m_extent;
  double m_cell = 1;
  int m_width = 0, m_height = 0;
  std::unique_ptr<int32_t[]> m_cells;
  std::vector<int32_t> m_counts;
};

// The leading run of letters and digits of a name.
std::u16string LeadingAlnum(const std::u16string& name) {
  size_t n = 0;
  while (n < name.size() && ((name[n] >= u'0' && name[n] <= u'9') || (name[n] >= u'A' && name[n] <= u'Z') ||
                             (name[n] >= u'a' && name[n] <= u'z')))
    ++n;
  return name.substr(0, n);
}

}  // namespace

int HMeshTakeBinnedGrid(KvtHMesh* mesh, std::unique_ptr<int32_t[]> cells, int width, int height, const _FRECT& extent,
                        int kei, double cellSize, KvtDb* table) {
  if (table) {
    // The records are sized before they are set and numbered from 1, so cell i belongs to record i
    // + 1. Gaps already filled count as present here.
    table->SetRecordCount(width * height);
    for (int i = 0; i < width * height; ++i) {
      const bool absent = cells[static_cast<size_t>(i)] == kHMeshAbsent;
      table->SetInt(0, i + 1, absent ? 5 : 0);
      table->SetInt(1, i + 1, absent ? 0 : 1);
    }
  }
  // The mesh takes ownership of the table. Resetting the pointer to the table it already holds
  // would delete that table, hence the test; a null table drops the old one.
  if (table != mesh->m_pDb.get()) mesh->m_pDb.reset(table);
  mesh->SetGridSize(width, height);
  mesh->m_pCells = std::move(cells);
  mesh->m_Extent = extent;
  mesh->m_nKei = kei;
  mesh->m_fUPP = cellSize;
  // Matches the millimetre cells. UpdateMinMax must come after the cells and their size are in
  // place.
  mesh->m_fHeightFactor = 0.001;
  mesh->m_nCoordType = 1;
  mesh->m_nJgd = 1;
  mesh->UpdateMinMax();
  return 1;
}

int GridPointText(KvtHMesh* mesh, CFile* file, double cellSize, int radius, KvtDb* table, HxProgress* progress) {
  if (!mesh || !file || !(cellSize > 0)) return 0;
  std::string text;
  if (!HMeshReadAllText(file, &text)) return 0;
  // The lines are views into text, which must stay unchanged while they are used; the position
  // lambda relies on that too.
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  const int total = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
  // The lines' end offsets stand for the reader's position.
  auto position = [&text](std::string_view line) { return static_cast<int>(line.data() + line.size() - text.data()); };
  _FRECT extent(0, 0, 0, 0);
  bool fromPoints = false;  // the extent is the points', not a sheet's
  int found = 0;
  int kei = mesh->GetKei(), zone = 0, scale = 0;
  const std::u16string sheet = LeadingAlnum(file->GetFileName());
  // A sheet number at the start of the file name gives the extent and zone, which saves the first
  // pass over the points.
  if (!sheet.empty() && ParseSheetNumber(sheet.c_str(), extent, &zone, &scale)) {
    kei = zone;
  } else {
    fromPoints = true;
    bool first = true;
    for (std::string_view line : lines) {
      _FPOINT p;
      if (!PointOfLine(line, &p)) continue;
      ++found;
      // Reports at the first point and then every 4096; a nonzero answer cancels the build.
      if (progress && (found % 4096) == 1 && progress->Step(position(line), total)) return 0;
      if (first) {
        extent = _FRECT(p.x, p.y, p.x, p.y);
        first = false;
      }
      extent.x1 = std::min(extent.x1, p.x), extent.y1 = std::min(extent.y1, p.y);
      extent.x2 = std::max(extent.x2, p.x), extent.y2 = std::max(extent.y2, p.y);
    }
    // Widens the bounds to multiples of 5: 12.3 to 47 becomes 10 to 50. The 1e-12 keeps a bound
    // already on a multiple from moving a step further.
    extent.x1 = std::floor(extent.x1 / 5 + 1e-12) * 5, extent.y1 = std::floor(extent.y1 / 5 + 1e-12) * 5;
    extent.x2 = std::ceil(extent.x2 / 5 - 1e-12) * 5, extent.y2 = std::ceil(extent.y2 / 5 - 1e-12) * 5;
  }
  PointBins bins;
  // With bounds taken from the points, a few stray ones could span a huge grid, so the cap follows
  // their number. No points means a cap of 0, and Init fails.
  if (!bins.Init(extent, cellSize, fromPoints ? HMeshCellsForPoints(static_cast<uint64_t>(found)) : kPointGridMaxCells))
    return 0;
  int binned = 0;
  for (std::string_view line : lines) {
    _FPOINT p;
    if (!PointOfLine(line, &p)) continue;
    if (progress && (++binned % 4096) == 1 && progress->Step(position(line), total)) return 0;
    bins.Add(p);
  }
  bins.FillGaps(radius);
  return bins.Finish(mesh, kei, table);
}

int GridLayerPoints(KvtHMesh* mesh, KvtLayer* layer, double cellSize, int radius, KvtDb* table,
                    HxProgress* progress) {
  if (!mesh || !layer || !(cellSize > 0)) return 0;
  _FRECT extent;
  layer->GetBounds(extent);
  const int count = layer->GetTableCount(KIND_PNT);
  PointBins bins;
  // The allowance counts all point records, while only those with Status 1 are binned.
  if (!bins.Init(extent, cellSize, HMeshCellsForPoints(static_cast<uint64_t>(std::max(count, 0))))) return 0;
  for (int id = 1; id <= count; ++id) {
    if (progress && id % 256 == 1 && progress->Step(id, count)) return 0;
    const _PNT* p = layer->GetPnt(id);
    if (p && p->Status == 1) bins.Add(p->GetP());
  }
  bins.FillGaps(radius);
  return bins.Finish(mesh, layer->GetRectKei(), table);
}

KvtGsiMeshDSM::KvtGsiMeshDSM(double cellSize) {
  m_fUPP = cellSize > 0 ? cellSize : 2.0;
  // Holds until a load succeeds; HMeshTakeBinnedGrid then sets the factor to 0.001.
  m_fHeightFactor = 0.01;
  m_nCoordType = 1;
  m_nJgd = 1;
}

int KvtGsiMeshDSM::Load(const std::u16string& path) { return LoadWithProgress(path, nullptr); }

int KvtGsiMeshDSM::ReadFile(CFile* file, HxProgress* progress) {
  // Fills gaps up to about 2 units away, but at least one cell: a cell size of 0.5 gives 4, and 5
  // rounds to 0 and is raised to 1.
  const int radius = std::max(1, HxRound(2 / m_fUPP));
  return GridPointText(this, file, m_fUPP, radius, nullptr, progress);
}

int KvtGsiMeshDSM::LoadWithProgress(const std::u16string& path, HxProgress* progress) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  const int result = ReadFile(file.get(), progress);
  file.reset();
  // The title is set even when reading fails, but not when the file can't be opened.
  m_strTitle = HxPathParts(path.c_str()).Name();
  return result;
}

uint64_t HMeshCellsForPoints(uint64_t points) {
  const int64_t perPoint = HxConfGetInt64(u"HMesh", u"MaxCellsPerPoint", 4096);
  // At the default, 1000 points allow 4,096,000 cells, and from 4096 points on the fixed cap of
  // PointBins is the tighter limit.
  return points * static_cast<uint64_t>(std::clamp<int64_t>(perPoint, 1, 1 << 20));
}
