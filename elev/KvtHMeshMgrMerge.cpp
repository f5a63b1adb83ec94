// The merged mesh of a project (every mesh pasted or resampled into one grid
// at one cell size, finer meshes drawn last), its memory estimate, and the
// difference of the current meshes of two projects. Cell sizes are those of
// KvtHMesh::GetCellSize.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "util/HxProgress.h"

// Bit 0 of flags decides what becomes of the result: set, it replaces all meshes of the project;
// clear, it is kept beside them as the merged mesh. A single mesh is merged only with the bit set.
// Returns 1 on success and 0 otherwise.
int KvtHMeshMgr::MergeMeshesAt(double cellSize, int flags, HxProgress* progress) {
  if (m_nMesh == 0 || (m_nMesh == 1 && !(flags & 1))) return 0;
  // The order matters twice: the last mesh becomes the reference for cell size, type and table,
  // and later meshes overwrite earlier ones.
  SortMeshes(nullptr);
  KvtHMesh* reference = m_ppMesh.back().get();
  const double upp = reference->GetCellSize();
  double u = cellSize, s = 1;
  if (u <= 0) u = upp;
  else s = upp / u;
  _FRECT P;
  if (!GetBounds(&P)) return 0;
  const _FRECT& E = reference->Extent();
  const double ew = E.x2 - E.x1, eh = E.y2 - E.y1, pw = P.x2 - P.x1, ph = P.y2 - P.y1;
  if (!(ew > 0 && eh > 0 && pw > 0 && ph > 0)) return 0;
  // Scales the reference's cell count to the whole bounds. Bounds of 3000 over an extent of 1000
  // with 100 columns and s = 2 give 600 columns; adding 0.5 makes the later cast round.
  const double fx = s * pw / ew * reference->GetWidth() + 0.5, fy = s * ph / eh * reference->GetHeight() + 0.5;
  // A grid beyond the cells a mesh may hold is not made.
  if (!(fx >= 1 && fy >= 1) || fx > INT_MAX || fy > INT_MAX) return 0;
  const uint64_t nx = static_cast<uint64_t>(fx), ny = static_cast<uint64_t>(fy);
  const uint64_t n = nx * ny;
  if (n == 0 || n > kHMeshMaxCells) return 0;
  std::vector<float> grid;
  try {
    // Cells that no mesh covers keep this absent value.
    grid.assign(static_cast<size_t>(n), kHMeshFloatAbsent);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Done only after the size checks and the allocation, so those failures leave the old merged
  // mesh in place.
  DropMergedMesh(0);
  std::unique_ptr<KvtDb> table;
  if (KvtDb* db = reference->GetDb()) {
    table.reset(db->Dup(KvtDb::kDupStructure));
    if (table) table->SetRecordCount(static_cast<int>(n));
  }
  const int cols = static_cast<int>(nx), rows = static_cast<int>(ny);
  for (int k = 0; k < m_nMesh; ++k) {
    if (progress) progress->Step(k, m_nMesh);
    KvtHMesh& m = *m_ppMesh[static_cast<size_t>(k)];
    const _FRECT& e = m.Extent();
    // Edges as fractions of the bounds; a mesh wholly outside 0 to 1 is skipped.
    const double fx1 = (e.x1 - P.x1) / pw, fy1 = (e.y1 - P.y1) / ph, fx2 = (e.x2 - P.x1) / pw,
                 fy2 = (e.y2 - P.y1) / ph;
    if (fx1 > 1 || fy1 > 1 || fx2 < 0 || fy2 < 0) continue;
    const _FRECT cells(std::round(fx1 * cols), std::round(fy1 * rows), std::round(fx2 * cols), std::round(fy2 * rows));
    // Only an exactly equal cell size allows a plain paste at an offset.
    if (m.GetCellSize() == u)
      m.CopyToFloat(grid.data(), table.get(), cols, rows, static_cast<int>(cells.x1), static_cast<int>(cells.y1));
    else
      m.Resample(grid.data(), table.get(), cols, rows, cells, 0);
  }
  auto merged = std::make_unique<KvtHMesh>();
  if (!merged->Create(reference->GetCoordType(), P, reference->GetHeightFactor(), upp, grid.data(), cols, rows,
                      table.release()))
    return 0;
  const _COORDINFO& block = Info();
  merged->SetKeiUtmZone(static_cast<int>(block.RectKei), static_cast<int>(block.UtmZone));
  merged->SetJgd(block.JGD);
  merged->SetTitle(m_strTitle);
  // Must follow Create, which was given the reference's cell size and not u.
  merged->SetUPP(u);
  if (!(flags & 1)) {
    m_pMergedMesh = std::move(merged);
    return 1;
  }
  // Destroys the source meshes, so reference must not be used from here on.
  m_ppMesh.clear();
  m_ppMesh.push_back(std::move(merged));
  m_nMesh = 1;
  return 1;
}

// Counts 8 bytes per cell: 300 x 200 cells at half the cell size give 4 x 8 x 60000 = 1920000. It
// sorts the mesh list as a side effect.
int KvtHMeshMgr::EstimateMergeSize(double cellSize) {
  if (m_nMesh == 0) return 0;
  SortMeshes(nullptr);
  KvtHMesh* reference = m_ppMesh.back().get();
  if (!reference) return 0;
  const double upp = reference->GetCellSize();
  const double u = cellSize > 0 ? cellSize : upp;
  _FRECT P;
  if (!GetBounds(&P)) return 0;
  const _FRECT& E = reference->Extent();
  const double ew = E.x2 - E.x1, eh = E.y2 - E.y1;
  if (!(ew > 0 && eh > 0)) return 0;
  const double c = std::trunc((P.x2 - P.x1) / ew * reference->GetWidth() + 0.5);
  const double r = std::trunc((P.y2 - P.y1) / eh * reference->GetHeight() + 0.5);
  const double bytes = std::round((upp / u) * (upp / u) * 8 * c * r);
  // The negated test also catches NaN, so the cast below stays in range.
  if (!(bytes < INT_MAX)) return INT_MAX;
  return static_cast<int>(bytes);
}

// Subtracts the other project's current mesh from a copy, leaving both sources as they are. The
// caller owns the result.
KvtHMesh* KvtHMeshMgr::MakeDifferenceMesh(KvtHMeshMgr* other, int) {
  if (!other) return nullptr;
  KvtHMesh* a = GetCurrentMesh();
  KvtHMesh* b = other->GetCurrentMesh();
  if (!a || !b) return nullptr;
  _FRECT mine, theirs;
  if (!CoordInfo::GetBounds(mine) || !other->CoordInfo::GetBounds(theirs)) return nullptr;
  // Frames that only touch still count as meeting.
  if (mine.x2 < theirs.x1 || mine.x1 > theirs.x2 || mine.y2 < theirs.y1 || mine.y1 > theirs.y2) return nullptr;
  std::unique_ptr<KvtHMesh> difference(a->Dup());
  if (!difference) return nullptr;
  difference->SetTitle(m_strTitle + u"-" + other->GetTitle());
  if (difference->Subtract(b) == 0) return nullptr;
  return difference.release();
}
