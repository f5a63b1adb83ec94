// The full conversion of an elevation project into a network: one point per
// cell with data, two triangles per square of four neighbouring cells.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "util/HxProgress.h"

namespace {

// The step counter of the conversion: every polled step may report the share done.
class MeshGridSteps {
public:
  MeshGridSteps(HxProgress* progress, uint64_t total)
      : m_progress(progress),
        m_total(total),
        m_mask(HxProgress::GetStepMask(static_cast<unsigned>(std::min<uint64_t>(total, UINT_MAX)))) {}
  void Step() { Report(++m_done); }
  void Add(uint64_t n) { Report(m_done += n); }

private:
  void Report(uint64_t s) {
    if (m_progress && (m_mask & s) == 1) m_progress->SetValue(static_cast<double>(s) / static_cast<double>(m_total));
  }
  HxProgress* m_progress;
  uint64_t m_total;
  uint64_t m_mask;
  uint64_t m_done = 0;
};

// The most cells the conversion takes: point indexes and two triangles a
// cell stay within an int.
constexpr uint64_t kMaxGridCells = INT_MAX / 3;

}  // namespace

int KvtTin::FromMeshGrid(const KvtHMeshMgr* project, HxProgress* progress) {
  if (!project || project->GetMeshCount() <= 0 || !project->GetMesh(0)->HasCells()) return 0;
  Clear(15);
  SetData(project->GetCoordInfo());
  _FRECT E;
  project->GetBounds(&E);
  KvtHMesh* first = project->GetMesh(0);
  const _FRECT& X = first->Extent();
  const double w = (X.x2 - X.x1) / first->GetWidth(), h = (X.y2 - X.y1) / first->GetHeight();
  const double across = (E.x2 - E.x1) / w, down = (E.y2 - E.y1) / h;
  // A degenerate cell or a count beyond the conversion's reach makes nothing.
  if (!(across >= 1 && down >= 1) || across * down > static_cast<double>(kMaxGridCells)) return 0;
  const auto N = static_cast<uint64_t>(across), M = static_cast<uint64_t>(down);
  const int n = static_cast<int>(N), m = static_cast<int>(M);
  MeshGridSteps steps(progress, N * M * 6);
  try {
    if (KvtHMesh* current = project->GetCurrentMesh()) {
      // The current grid's cells as N columns by M rows; cells beyond the
      // grid (a grid of another size) have no data.
      const double hf = current->GetHeightFactor();
      auto value = [&](int col, int row, int32_t* v) {
        if (col >= current->GetWidth() || row >= current->GetHeight()) return false;
        *v = current->Cell(col, row);
        return !HMeshIsMarker(*v);
      };
      int count = 0;
      int32_t v = 0;
      for (int col = 0; col < n; ++col)
        for (int row = 0; row < m; ++row) count += value(col, row, &v) ? 1 : 0;
      if (!ReservePoints(count + 1)) return 0;
      std::vector<int> index(N * M, 0);
      for (int col = 0; col < n; ++col)
        for (int row = 0; row < m; ++row) {
          steps.Step();
          if (!value(col, row, &v)) continue;
          index[static_cast<size_t>(col) * M + row] =
              AddPoint(E.x1 + (col + 0.5) * w, E.y1 + (row + 0.5) * h, v * hf);
        }
      if (!ReserveTriangles(2 * count + 3)) return 0;
      auto at = [&](int col, int row) { return index[static_cast<size_t>(col) * M + row]; };
      for (int col = 0; col + 1 < n; ++col)
        for (int row = 0; row + 1 < m; ++row) {
          steps.Step();
          const int a = at(col, row), b = at(col + 1, row), c = at(col, row + 1), d = at(col + 1, row + 1);
          if (a > 0 && b > 0 && c > 0) AddTriangle(a, b, c, 0);
          if (d > 0 && b > 0 && c > 0) AddTriangle(d, b, c, 0);
        }
    } else {
      // Several grids: the project's height at each cell centre.
      struct Cell {
        bool valid = false;
        _FPOINT p;
        int index = 0;
      };
      std::vector<Cell> cells((N + 1) * (M + 1));
      auto cell = [&](int i, int j) -> Cell& { return cells[static_cast<size_t>(i) * (M + 1) + j]; };
      int count = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
          steps.Step();
          Cell& r = cell(i, j);
          r.p = _FPOINT(E.x1 + (i + 0.5) * w, E.y1 + (j + 0.5) * h);
          if (project->HeightAt(r.p, &r.p.z, 1)) {
            r.valid = true;
            ++count;
          }
        }
      if (!ReservePoints(count + 1)) return 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
          steps.Step();
          if (Cell& r = cell(i, j); r.valid) r.index = AddPoint(r.p);
        }
      if (!ReserveTriangles(2 * count + 3)) return 0;
      for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < m; ++j) {
          steps.Step();
          const Cell &a = cell(i, j), &b = cell(i, j + 1), &c = cell(i + 1, j + 1), &d = cell(i + 1, j);
          if (a.valid && b.valid && c.valid) AddTriangle(a.index, b.index, c.index, 1);
          if (a.valid && c.valid && d.valid) AddTriangle(a.index, c.index, d.index, 1);
        }
    }
  } catch (const std::bad_alloc&) {
    Clear(15);
    return 0;
  }
  if (m_nTri <= 0) {
    Clear(15);
    return 0;
  }
  std::sort(m_pTri + 1, m_pTri + m_nTri + 1,
            [](const _TINTRI& a, const _TINTRI& b) { return CompareTriangleNumbers(a, b) < 0; });
  UpdateNeighbours();
  steps.Add(N * M);
  CompactTriangles();
  steps.Add(N * M);
  OrientTriangles();
  steps.Add(N * M);
  Clear(0);
  if (progress) progress->Finish();
  return 1;
}
