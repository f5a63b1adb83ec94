// Elevation buffers of a project: the cells a rectangle covers at the
// reference mesh's cell size, copied out of the meshes (and network meshes)
// and written back, which is how undo and redo restore a window.
#include <cmath>
#include <memory>

#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHWMesh.h"
#include "geom/GeomArrays.h"
#include "util/HxProgress.h"

namespace {

// Halves round away from zero, 2.5 to 3 and -2.5 to -3. An infinite or NaN quotient becomes 0,
// since llround has no defined result for it.
long long Nearest(double x) { return std::isfinite(x) ? std::llround(x) : 0; }

// The inclusive cell window of a grid of w x h cells over e for the
// buffer's rectangle and cell size, and the buffer column and row it starts
// at; false when it is empty. Mode 1 is not limited to the buffer's size.
bool CellWindow(const _FRECT& v, double cw, double ch, const _FRECT& e, int w, int h, int bufferWidth,
                int bufferHeight, int mode, _LRECT* c, int* dx, int* dy) {
  *dx = *dy = 0;
  // Positions become cell numbers counted from the grid's lower corner: with cells of 10 and a
  // grid starting at 100, a rectangle starting at 130 gives 3 and one starting at 70 gives -3.
  long long x1 = Nearest((v.x1 - e.x1) / cw), y1 = Nearest((v.y1 - e.y1) / ch);
  long long x2 = Nearest((v.x2 - e.x1) / cw), y2 = Nearest((v.y2 - e.y1) / ch);
  if (x1 >= w || y1 >= h || x2 < 0 || y2 < 0) return false;
  long long ox = 0, oy = 0;
  // A rectangle that starts before the grid moves the start into the buffer: -3 becomes grid
  // column 0 and buffer column 3.
  if (x1 < 0) ox = -x1, x1 = 0;
  if (y1 < 0) oy = -y1, y1 = 0;
  // The far end follows from the room left in the buffer, not from the rounded far edge. A buffer
  // 10 wide with offset 3 takes grid columns 0..6, which land in buffer columns 3..9.
  if (mode == 0) {
    x2 = std::min<long long>(w - 1, x1 + bufferWidth - ox - 1);
    y2 = std::min<long long>(h - 1, y1 + bufferHeight - oy - 1);
  } else {
    x2 = std::min<long long>(x2, w - 1);
    y2 = std::min<long long>(y2, h - 1);
  }
  // An offset beyond the buffer's width ends here as well: offset 12 in a width of 10 gives x2 =
  // -3, below x1.
  if (x2 < x1 || y2 < y1 || ox > INT32_MAX || oy > INT32_MAX) return false;
  *c = _LRECT(static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2), static_cast<int32_t>(y2));
  *dx = static_cast<int>(ox);
  *dy = static_cast<int>(oy);
  return true;
}

}  // namespace

KvtHMesh* KvtHMeshMgr::GetReferenceMesh() const {
  if (KvtHMesh* current = GetCurrentMesh()) return current;
  return m_nMesh > 0 ? m_ppMesh.back().get() : nullptr;
}

int64_t KvtHMeshMgr::GetBufferRange(_FRECT* rect, int flags, int* cols, int* rows) const {
  if (!rect) return 0;
  // The counts are cleared first, so each later failure leaves them at 0. The rectangle may
  // already be rewritten when the last check fails.
  if (cols) *cols = 0;
  if (rows) *rows = 0;
  _FRECT& V = *rect;
  _FRECT E;
  int W = 0, H = 0;
  const bool meshes = m_nMesh > 0;
  // A network mesh sets the cell size only when there is no ordinary or merged mesh.
  if (KvtHMesh* r = GetReferenceMesh()) {
    E = r->Extent();
    W = r->GetWidth();
    H = r->GetHeight();
  } else if (KvtHWMesh* n = GetNetMesh(0)) {
    n->CoordInfo::GetBounds(E);
    W = n->GetWidth();
    H = n->GetHeight();
  } else {
    return 0;
  }
  if (W <= 0 || H <= 0 || !(E.x2 > E.x1) || !(E.y2 > E.y1)) return 0;
  const double cw = (E.x2 - E.x1) / W, ch = (E.y2 - E.y1) / H;
  long long c = 0, r = 0;
  if (flags & 1) {
    _FRECT P = E;
    if (meshes && !GetBounds(&P)) return 0;
    const long long i1 = static_cast<long long>(std::trunc((V.x1 - P.x1) / cw + 0.5));
    const long long i2 = static_cast<long long>(std::trunc((V.x2 - P.x1) / cw + 0.5));
    const long long j1 = static_cast<long long>(std::trunc((V.y1 - P.y1) / ch + 0.5));
    const long long j2 = static_cast<long long>(std::trunc((V.y2 - P.y1) / ch + 0.5));
    c = i2 - i1;
    r = j2 - j1;
    V.x1 = P.x1 + i1 * cw;
    V.y1 = P.y1 + j1 * ch;
    V.x2 = V.x1 + c * cw;
    V.y2 = V.y1 + r * ch;
    if (!meshes) {
      // The widened rectangle keeps its cell count, so GetBuffer, which divides one by the other,
      // works with slightly larger cells.
      V.x1 -= 0.01 * cw;
      V.y1 -= 0.01 * ch;
      V.x2 += 0.01 * cw;
      V.y2 += 0.01 * ch;
    }
  } else {
    // Meshes get one cell more than the nearest count: a span of 2.6 cells gives 4 columns with
    // them and 3 with network meshes alone.
    const double extra = meshes ? 1.5 : 0.5;
    c = static_cast<long long>(std::trunc((V.x2 - V.x1) / (E.x2 - E.x1) * W + extra));
    r = static_cast<long long>(std::trunc((V.y2 - V.y1) / (E.y2 - E.y1) * H + extra));
    // The start snaps down to a multiple of the cell size counted from coordinate 0, not from the
    // mesh's corner.
    double x1 = std::floor(V.x1 / cw) * cw, y1 = std::floor(V.y1 / ch) * ch;
    double x2 = x1 + c * cw, y2 = y1 + r * ch;
    // Snapping down can leave the far edge uncovered. With cells of 10 and 3 columns, 18..44
    // starts at 10 and ends at 40, so a fourth column extends it to 50.
    if (V.x2 > x2) x2 += cw, ++c;
    if (V.y2 > y2) y2 += ch, ++r;
    V = _FRECT(x1, y1, x2, y2);
  }
  if (c <= 0 || r <= 0 || c > INT32_MAX || r > INT32_MAX) return 0;
  if (cols) *cols = static_cast<int>(c);
  if (rows) *rows = static_cast<int>(r);
  return static_cast<int64_t>(c) * r;
}

std::unique_ptr<KvtHMeshBuffer> KvtHMeshMgr::GetBuffer(_FRECT* rect, int flags, HxProgress* progress) {
  int cols = 0, rows = 0;
  if (!GetBufferRange(rect, flags, &cols, &rows)) return nullptr;
  const _FRECT V = *rect;
  // Taken from the rectangle as GetBufferRange rewrote it, so that cells and buffer agree.
  const double cw = (V.x2 - V.x1) / cols, ch = (V.y2 - V.y1) / rows;
  KvtHMesh* S = GetCurrentMesh();
  KvtHMesh* R = GetReferenceMesh();
  auto buffer = std::make_unique<KvtHMeshBuffer>();
  const double factor = R ? R->GetHeightFactor() : (GetNetMesh(0) ? GetNetMesh(0)->GetHeightFactor() : 1.0);
  if (!buffer->Init(cols, rows, V, factor, R ? R->GetDb() : nullptr)) return nullptr;
  // One progress object is stepped at one level only: per mesh when several are visited, otherwise
  // inside the copy of the single mesh.
  const bool outer = progress && m_nMesh >= 2 && !S;
  HxProgress* inner = outer ? nullptr : progress;
  for (int k = 0; k < m_nMesh; ++k) {
    if (outer && progress->Step(k, m_nMesh)) break;
    KvtHMesh* M = S ? S : m_ppMesh[static_cast<size_t>(k)].get();
    _LRECT c;
    int dx = 0, dy = 0;
    if (CellWindow(V, cw, ch, M->Extent(), M->GetWidth(), M->GetHeight(), cols, rows, flags & 1, &c, &dx, &dy))
      M->CopyToBuffer(c, buffer.get(), dx, dy, inner);
    // A current mesh stands in for the whole list, so one pass is enough. A stop also ends the
    // loop, and the caller gets the cells copied so far, not null.
    if ((inner && inner->IsCancelled()) || S) break;
  }
  if (S) return buffer;
  for (const auto& n : m_vNetMesh) {
    _FRECT B;
    n->CoordInfo::GetBounds(B);
    _LRECT c;
    int dx = 0, dy = 0;
    // Mode 0 whatever the flags, so the window is limited by the buffer's size.
    if (!CellWindow(V, cw, ch, B, n->GetWidth(), n->GetHeight(), cols, rows, 0, &c, &dx, &dy)) continue;
    n->FillBuffer(c, buffer.get(), dx, dy, progress);
    if (progress && progress->IsCancelled()) break;
  }
  return buffer;
}

int KvtHMeshMgr::PutBuffer(const KvtHMeshBuffer* buffer) {
  if (!buffer || buffer->m_nWidth <= 0 || buffer->m_nHeight <= 0) return 0;
  const _FRECT& V = buffer->m_Area;
  const double cw = (V.x2 - V.x1) / buffer->m_nWidth, ch = (V.y2 - V.y1) / buffer->m_nHeight;
  int written = 0;
  // Pass -1 is the current mesh and the others are the list, so a merged mesh and the meshes
  // beside it both receive the edit. Network meshes are not written.
  for (int k = -1; k < m_nMesh; ++k) {
    KvtHMesh* M = k < 0 ? GetCurrentMesh() : m_ppMesh[static_cast<size_t>(k)].get();
    if (!M) continue;
    _LRECT c;
    int dx = 0, dy = 0;
    if (!CellWindow(V, cw, ch, M->Extent(), M->GetWidth(), M->GetHeight(), buffer->m_nWidth, buffer->m_nHeight, 0,
                    &c, &dx, &dy))
      continue;
    if (M->CopyFromBuffer(c, buffer, dx, dy)) ++written;
  }
  return written > 0 ? 1 : 0;
}

std::unique_ptr<KvtHMeshBuffer> KvtHMeshMgr::GetBufferInPolygon(const HxArray<_FPOINT>& polygon, _FRECT* rect,
                                                              HxProgress* progress) {
  _FRECT box;
  if (polygon.IsEmpty() || !GetPointsBounds(polygon, box)) return nullptr;
  if (rect) *rect = box;
  std::unique_ptr<KvtHMeshBuffer> b = GetBuffer(&box, 0, progress);
  // Written a second time because GetBuffer moved the box to the cell edges; this also holds when
  // no buffer came back.
  if (rect) *rect = box;
  if (!b) return nullptr;
  for (int j = 0; j < b->m_nHeight; ++j) {
    // On a stop, rows from j upwards still hold cells outside the polygon.
    if (progress && progress->Step(j, b->m_nHeight)) return b;
    int32_t* row = b->m_pCells.get() + static_cast<size_t>(j) * b->m_nWidth;
    for (int i = 0; i < b->m_nWidth; ++i)
      if (ClassifyPointInPolygon(b->CellCentre(i, j), polygon) < 0) row[i] = kHMeshNotSet;
  }
  return b;
}

// ---- undo and redo ---------------------------------------------------------------------

namespace {

// Takes steps off the end of `from`, writing each back after taking fresh
// snapshots of the same windows, which become a step of `to`.
int Replay(KvtHMeshMgr& project, KvtHMeshUndoList& from, KvtHMeshUndoList& to, int count) {
  int done = 0;
  // A count beyond the list's length stops at its end, and a count of 0 or less does nothing.
  while (done < count && !from.empty()) {
    std::unique_ptr<KvtHMeshUndo> step = std::move(from.back());
    from.pop_back();
    std::vector<std::unique_ptr<KvtHMeshBuffer>> fresh;
    // Newest snapshot first, so the oldest value ends on top where windows overlap. A cell edited
    // from 5 to 7 to 9 has snapshots 5 and 7: undo writes 7, then 5, while the fresh step records
    // 9, then 7. Redo, again from the end, writes 7, then 9.
    for (auto it = step->buffers.rbegin(); it != step->buffers.rend(); ++it) {
      const KvtHMeshBuffer* b = it->get();
      if (!b) {
        fresh.push_back(nullptr);
        continue;
      }
      // A copy, because GetBuffer rewrites the rectangle it is given.
      _FRECT area = b->m_Area;
      // The snapshot must precede PutBuffer; taken afterwards, it would hold the restored cells
      // and the opposite step would change nothing.
      fresh.push_back(project.GetBuffer(&area, 0, nullptr));
      project.PutBuffer(b);
    }
    AppendUndoRecordList(std::move(fresh), to);
    ++done;
  }
  return done;
}

}  // namespace

// Undo and Redo are one operation with the lists exchanged: each step taken from one list leaves
// its counterpart on the other.
int KvtHMeshMgr::Undo(int count) { return Replay(*this, m_aUndo, m_aRedo, count); }
int KvtHMeshMgr::Redo(int count) { return Replay(*this, m_aRedo, m_aUndo, count); }
