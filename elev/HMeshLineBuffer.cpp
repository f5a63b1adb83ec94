// The line-drawing buffer: tracing through the projected grid, the visible
// and hidden runs, the point buffer and its thinning, and the layer passes.
#include "elev/HMeshLineBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbValueRecords.h"
#include "draw/GdiCanvas.h"
#include "draw/StyleGdiPen.h"
#include "geom/ClipSegment.h"
#include "geom/Simplify.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "layer/LayerRecords.h"
#include "platform/gdi/Gdi.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxLog.h"

namespace {

// A piece adds at most two points and the buffer is flushed on reaching this count, so m_Buf's 256
// entries are not overrun.
constexpr int kBufferFlush = 254;
// Values of m_nTrace, the state of the last traced point m_Run; 0 means that no run is open and
// the next point just starts one.
constexpr int kTraceVisible = 1, kTraceHidden = 3;

// The trace lines go to the log only when it is kept at trace level.
bool Tracing() {
  if (!HxLogIsOpen()) return false;
  int level = 0, flush = 0;
  HxLogGetLevel(&level, &flush);
  return level >= 3;
}

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// One grid cell around a point: c holds the node indices (c[0] and c[1] in row iy, c[2] and c[3]
// in the next row), fx and fy the offset from c[0] in grid units, and seen how many of the four
// nodes are flagged in m_Mask, 0 to 4.
struct H3DLineBuffer::Cell {
  size_t c[4] = {};
  double fx = 0, fy = 0;
  int seen = 0;
};

H3DLineBuffer::H3DLineBuffer() = default;

H3DLineBuffer::~H3DLineBuffer() { DropPens(); }

// The struct is copied but the objects it points to are not owned, so they must outlive the Draw
// calls that use them.
void H3DLineBuffer::SetSource(const H3DLineSource& source, int hidden) {
  m_Source = source;
  m_bHasSource = true;
  m_nHidden = hidden;
}

// Flags the nodes whose quads appear in the picture and copies the projected positions. Indices
// outside the grid, such as -1, are ignored. A non-null screen must hold 2 * cols * rows values.
// SetTransform uses the sizes stored here, so the grid has to be set first.
void H3DLineBuffer::SetGrid(KvtHMeshMgr* project, int cols, int rows, const int32_t* quads, int width, int height,
                            const int32_t* screen) {
  m_pHMeshMgr = project;
  m_nCols = std::max(cols, 0), m_nRows = std::max(rows, 0);
  const size_t n = static_cast<size_t>(m_nCols) * m_nRows;
  m_Mask.assign(n, 0);
  if (quads && width > 0 && height > 0)
    for (size_t p = 0, e = static_cast<size_t>(width) * height; p < e; ++p)
      if (quads[p] >= 0 && static_cast<size_t>(quads[p]) < n) m_Mask[static_cast<size_t>(quads[p])] = 1;
  // Without projected positions the nodes stay at (0, 0), which AddGridPoint takes as not placed
  // for visible points.
  m_Screen.assign(2 * n, 0);
  if (screen) std::copy(screen, screen + 2 * n, m_Screen.begin());
}

uint8_t H3DLineBuffer::GetMask(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_nCols || y >= m_nRows) return 0;
  return m_Mask[static_cast<size_t>(y) * m_nCols + x];
}

POINT H3DLineBuffer::GetScreen(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_nCols || y >= m_nRows) return POINT{0, 0};
  const size_t k = static_cast<size_t>(y) * m_nCols + x;
  return POINT{m_Screen[2 * k], m_Screen[2 * k + 1]};
}

void H3DLineBuffer::SetTransform(const _FRECT& e) {
  // Nodes 1 .. cols - 2 span the extent in the renderer's grid (node 0 is
  // the border sample west of it).
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  // With 103 columns and an extent from 1000 to 2000, m_sx is 100 / 1000 = 0.1 and m_ox is 1 - 100
  // = -99, so x 1000 maps to node 1 and x 2000 to node 101, which is cols - 2. A zero width puts
  // x1 on node 1 instead of dividing by zero.
  m_sx = w != 0 ? (m_nCols - 3) / w : 0, m_ox = 1 - e.x1 * m_sx;
  m_sy = h != 0 ? (m_nRows - 3) / h : 0, m_oy = 1 - e.y1 * m_sy;
  m_Clip = _FRECT(1, 1, m_nCols - 2, m_nRows - 2);
}

bool H3DLineBuffer::CellOf(double gx, double gy, Cell* cell) const {
  // NaN fails to equal itself and is turned away before the cast to int, which has no defined
  // result for it.
  if (!(gx == gx) || !(gy == gy)) return false;
  const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
  // The cell needs a neighbour to the right and in the next row, so its first node may lie at most
  // at cols - 2 and rows - 2.
  if (ix < 0 || iy < 0 || ix > m_nCols - 2 || iy > m_nRows - 2) return false;
  cell->c[0] = static_cast<size_t>(m_nCols) * iy + ix;
  cell->c[1] = cell->c[0] + 1;
  cell->c[2] = cell->c[0] + m_nCols;
  cell->c[3] = cell->c[2] + 1;
  cell->fx = gx - ix, cell->fy = gy - iy;
  cell->seen = 0;
  for (size_t k : cell->c) cell->seen += m_Mask[k] ? 1 : 0;
  return true;
}

// Without a DC there are no pens, so the hidden mode alone decides and the observer still receives
// hidden runs; with a DC the pen must exist too.
bool H3DLineBuffer::HasHiddenPen() const { return m_nHidden != 0 && (!m_dc || m_HiddenPen); }

// Clearing the trace keeps the next line from being joined to the end of the previous one.
void H3DLineBuffer::MoveTo(const _FPOINT& p) {
  m_PenX = p.x * m_sx + m_ox, m_PenY = p.y * m_sy + m_oy;
  m_nTrace = 0;
}

void H3DLineBuffer::LineTo(const _FPOINT& p) {
  const double tx = p.x * m_sx + m_ox, ty = p.y * m_sy + m_oy;
  const double dx = tx - m_PenX, dy = ty - m_PenY;
  // A segment whose box misses the clip box adds nothing, whatever its sub-points.
  if (std::max(tx, m_PenX) < m_Clip.x1 || std::min(tx, m_PenX) > m_Clip.x2 || std::max(ty, m_PenY) < m_Clip.y1 ||
      std::min(ty, m_PenY) > m_Clip.y2) {
    m_nTrace = 0;
    m_PenX = tx, m_PenY = ty;
    return;
  }
  const double length = std::hypot(dx, dy);
  // Sub-points every two grid units (a line across the whole grid has at most a few thousand).
  const double stepsD = std::trunc(std::min(length, 1e7) / 2 + 1);
  // A NaN length falls back to one step. A length of 7 gives trunc(3.5 + 1) = 4 steps of 1.75.
  const int steps = stepsD == stepsD ? static_cast<int>(stepsD) : 1;
  // The trace restarts at the pen position, which is the end of the previous LineTo. Both give the
  // same device point, so DrawLine finds it at the end of m_Buf and the polyline goes on across
  // the vertex.
  m_nTrace = 0;
  _FPOINT q(m_PenX, m_PenY, 0);
  for (int i = 1; i <= steps; ++i) {
    const _FPOINT s(m_PenX + dx * i / steps, m_PenY + dy * i / steps, 0);
    // Sub-points closer than two units to the last one used, measured as |dx| + |dy|, are skipped,
    // but the end is not. In a horizontal line of length 7 the points at 1.75 and 5.25 drop out,
    // leaving 3.5 and 7.
    if (i < steps && std::fabs(q.x - s.x) + std::fabs(q.y - s.y) < 2) continue;
    ClipSegment(q, s);
    q = s;
  }
  m_PenX = tx, m_PenY = ty;
}

int H3DLineBuffer::ClipSegment(_FPOINT a, _FPOINT b) {
  if (a.x == b.x && a.y == b.y) return 0;
  // A LineTo is straight and the clip box is convex, so once its pieces have left the box they do
  // not come back, and a rejected piece needs no reset of the trace.
  if (!ClipSegmentByOutcodes(a, b, m_Clip, 4) || (a.x == b.x && a.y == b.y)) return 0;
  // Neighbouring pieces share an end, which is thus added twice; the second time it equals m_Run
  // and draws nothing.
  AddGridPoint(a.x, a.y);
  AddGridPoint(b.x, b.y);
  return 1;
}

// Places a grid point on the picture and joins it to the point before. The cell's flagged nodes
// decide whether it counts as visible, its projected nodes give the device position, and m_nTrace
// with m_Run carry the state from one call to the next. A point that cannot be placed closes the
// run, so a gap is left rather than a line across it.
void H3DLineBuffer::AddGridPoint(double gx, double gy) {
  Cell cell;
  if (!CellOf(gx, gy, &cell)) {
    m_nTrace = 0;
    return;
  }
  bool moved = false;
  if (cell.seen == 0) {
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    const bool left = ix == m_nCols - 2, down = iy == m_nRows - 2;
    if (left || down) {
      // Judged by the cell to the left and below; the point lies on its far
      // edge, whose nodes are all placed, so it is placed from all four.
      Cell other;
      if (CellOf(left ? ix - 1 : ix, down ? iy - 1 : iy, &other)) {
        // With 10 columns, a point at gx 8 falls into cell 8 and is moved to cell 7 with fx 1, so
        // its x weights fall wholly on the nodes of column 8.
        other.fx = gx - (left ? ix - 1 : ix), other.fy = gy - (down ? iy - 1 : iy);
        cell = other;
        moved = true;
      }
    }
  }
  const bool visible = cell.seen >= 1;
  auto sx = [&](int k) { return static_cast<double>(m_Screen[2 * cell.c[k]]); };
  auto sy = [&](int k) { return static_cast<double>(m_Screen[2 * cell.c[k] + 1]); };
  const double fx = cell.fx, fy = cell.fy;
  POINT S;
  // With no flagged node, or all four, the position is the plain bilinear mix. A partly seen cell
  // uses its flagged nodes alone, so that nodes not seen do not pull the line away.
  if (cell.seen == 0 || cell.seen == 4 || moved) {
    S.x = static_cast<int>(std::trunc((1 - fy) * ((1 - fx) * sx(0) + fx * sx(1)) + fy * ((1 - fx) * sx(2) + fx * sx(3)) + 0.5));
    S.y = static_cast<int>(std::trunc((1 - fy) * ((1 - fx) * sy(0) + fx * sy(1)) + fy * ((1 - fx) * sy(2) + fx * sy(3)) + 0.5));
  } else {
    const double w[4] = {1 - fx, fx, 1 - fx, fx};
    double lw = 0, lx = 0, ly = 0, uw = 0, ux = 0, uy = 0;
    // Each row is averaged over its flagged nodes and the two rows are then mixed by fy. With
    // nodes 0, 1 and 2 flagged at x 100, 104 and 110, fx 0.25 and fy 0.5, the first row gives 101
    // and the second 110, so S.x is trunc(105.5 + 0.5) = 106.
    for (int k = 0; k < 4; ++k) {
      if (!m_Mask[cell.c[k]]) continue;
      double& W = k < 2 ? lw : uw;
      double& X = k < 2 ? lx : ux;
      double& Y = k < 2 ? ly : uy;
      W += w[k], X += w[k] * sx(k), Y += w[k] * sy(k);
    }
    if (lw > 0 && uw > 0) {
      S.x = static_cast<int>(std::trunc((1 - fy) * (lx / lw) + fy * (ux / uw) + 0.5));
      S.y = static_cast<int>(std::trunc((1 - fy) * (ly / lw) + fy * (uy / uw) + 0.5));
    } else if (uw > 0) {
      S.x = static_cast<int>(std::trunc(ux / uw + 0.5)), S.y = static_cast<int>(std::trunc(uy / uw + 0.5));
    } else if (lw > 0) {
      S.x = static_cast<int>(std::trunc(lx / lw + 0.5)), S.y = static_cast<int>(std::trunc(ly / lw + 0.5));
    } else {
      // The flagged nodes can have no weight, for example when node 1 alone is flagged and fx is
      // 0. Dividing by that weight would fail, so the run is closed.
      m_nTrace = 0;
      return;
    }
  }
  if (visible && S.x == 0 && S.y == 0) {
    m_nTrace = 0;
    return;
  }
  // A piece is drawn as visible when both its ends are visible, and as hidden otherwise. Points
  // seen as visible, visible, hidden, visible give the pieces V, H, H. The flush at a change ends
  // the gathered polyline there.
  switch (m_nTrace) {
    case 0:
      m_Run = S;
      m_nTrace = visible ? kTraceVisible : kTraceHidden;
      break;
    case kTraceVisible:
      if (!SamePoint(S, m_Run)) DrawLine(m_Run, S, visible ? 0 : 1);
      m_Run = S;
      if (!visible) FlushBuf(), m_nTrace = kTraceHidden;
      break;
    default:
      if (!SamePoint(S, m_Run)) DrawLine(m_Run, S, 1);
      m_Run = S;
      if (visible) FlushBuf(), m_nTrace = kTraceVisible;
      break;
  }
}

void H3DLineBuffer::DrawLine(const POINT& from, const POINT& to, int hidden) {
  if (SamePoint(from, to)) return;
  if (Tracing())
    HxLogPrintNarrow("     DrawLine(%4d, %4d) - (%4d, %4d) <%d> [%s]", static_cast<int>(from.x),
                     static_cast<int>(from.y), static_cast<int>(to.x), static_cast<int>(to.y), m_nTrace,
                     hidden ? "H" : "V");
  // This must come before m_bBufHidden changes, since FlushBuf picks the pen by that flag and the
  // gathered points belong to the old kind.
  if ((hidden != 0) != (m_bBufHidden != 0)) FlushBuf();
  m_bBufHidden = hidden ? 1 : 0;
  // A hidden piece without a pen is dropped after the visible run has been flushed, which leaves a
  // gap in the line.
  if (hidden && !HasHiddenPen()) return;
  if (m_nBuf > 0) {
    // A piece that does not start where the buffer ends begins a new polyline.
    if (!SamePoint(m_Buf[m_nBuf - 1], from)) {
      FlushBuf();
      m_Buf[m_nBuf++] = from;
    }
    m_Buf[m_nBuf++] = to;
    // The next piece finds an empty buffer and stores its own start again, so a long line
    // continues from the same pixel after the flush.
    if (m_nBuf >= kBufferFlush) FlushBuf();
  } else {
    m_Buf[m_nBuf++] = from;
    m_Buf[m_nBuf++] = to;
  }
}

// Thins the gathered points in place, draws them with the pen of their kind and passes them to the
// observer, whose pointer refers to m_Buf and holds good just for the call. The buffer ends up
// empty even when nothing was drawn, so the wanted pen must still be current when this is called.
void H3DLineBuffer::FlushBuf() {
  if (Tracing()) HxLogPrintNarrow("    FlushBuf(%4d) [%s]", m_nBuf, m_bBufHidden ? "H" : "V");
  if (m_nBuf > 1 && (!m_bBufHidden || HasHiddenPen())) {
    const int before = m_nBuf;
    const int count = _Filter(m_Buf, m_nBuf);
    if (!m_bBufHidden && Tracing()) HxLogPrintNarrow("    _Filter(%4d -> %4d", before, count);
    if (m_dc) {
      HPEN pen = m_bBufHidden ? m_HiddenPen : m_VisiblePen;
      if (pen) SelectObject(m_dc, pen);
      Polyline(m_dc, m_Buf, count);
    }
    if (m_Observer) m_Observer(m_Buf, count, m_bBufHidden);
  }
  m_nBuf = 0;
}

// Thins in two passes, the second with the wider tolerance and just when more than four points
// remain. Both write to separate arrays, so storing the rounded result in points does not disturb
// what is still to be read.
int H3DLineBuffer::_Filter(POINT* points, int count) {
  if (count <= 2) return count;
  std::vector<_FPOINT> in(static_cast<size_t>(count)), reduced(static_cast<size_t>(count) + 2),
      simple(static_cast<size_t>(count) + 2);
  for (int k = 0; k < count; ++k) in[static_cast<size_t>(k)] = _FPOINT(points[k].x, points[k].y, 0);
  int n = ReducePolyline(in.data(), count, 0.5, reduced.data());
  const _FPOINT* result = reduced.data();
  if (n > 4) {
    n = SimplifyPolyline(reduced.data(), n, 0.75, simple.data());
    result = simple.data();
  }
  // Even if the reduction collapses the line, its two ends are kept. They are taken from the input
  // rather than from the reduced points, so polylines split by a flush still meet at the same
  // pixel.
  if (n < 2) n = 2;
  const POINT first = points[0], last = points[count - 1];
  for (int k = 1; k + 1 < n; ++k) points[k].x = HxRound(result[k].x), points[k].y = HxRound(result[k].y);
  points[0] = first;
  points[n - 1] = last;
  return n;
}

int H3DLineBuffer::AddMark(const _FPOINT& p, const _H3DMARK& mark, int H) {
  const double gx = p.x * m_sx + m_ox, gy = p.y * m_sy + m_oy;
  // Written so that NaN fails as well. Values just below 0 must be stopped here, because the cast
  // in CellOf would truncate them into cell 0.
  if (!(gx >= 0) || !(gy >= 0) || gx >= m_nCols - 1 || gy >= m_nRows - 1) return 0;
  Cell cell;
  // A mark in a cell with no flagged node is hidden by the terrain and dropped. Otherwise all four
  // nodes place it, even in a partly seen cell, unlike the points of a line.
  if (!CellOf(gx, gy, &cell) || cell.seen == 0) return 0;
  auto sx = [&](int k) { return static_cast<double>(m_Screen[2 * cell.c[k]]); };
  auto sy = [&](int k) { return static_cast<double>(m_Screen[2 * cell.c[k] + 1]); };
  const double fx = cell.fx, fy = cell.fy;
  const double bx = (1 - fy) * ((1 - fx) * sx(0) + fx * sx(1)) + fy * ((1 - fx) * sx(2) + fx * sx(3));
  const double by = (1 - fy) * ((1 - fx) * sy(0) + fx * sy(1)) + fy * ((1 - fx) * sy(2) + fx * sy(3));
  _H3DMARK copy = mark;
  copy.x = static_cast<int>(std::trunc(bx + 0.5));
  // Turns the row from the top into a row from the bottom: with H 400 and by 99.7, the row is
  // trunc(400 - 100.2) = 299.
  copy.y = static_cast<int>(std::trunc(H - (by + 0.5)));
  (mark.list == 2 ? m_RenderMarks : m_Marks).push_back(copy);
  return 1;
}

// ---- pens and passes -----------------------------------------------------------------------

void H3DLineBuffer::MakePens(const void* entry) {
  // The old pens go first, so repeated calls do not leak GDI objects. Points gathered for them
  // must have been flushed by the caller.
  DropPens();
  const _ARCPEN* pen = static_cast<const _ARCPEN*>(entry);
  if (!m_dc) return;
  m_VisiblePen = pen ? CreateArcPenObject(pen, 96) : CreatePen(PS_SOLID, 1, 0);
  if (m_nHidden) {
    // The hidden pen keeps the colour of the entry, so hidden parts match their line; only style
    // and width are replaced.
    _ARCPEN dotted;
    if (pen) dotted = *pen;
    dotted.Style = 2;
    dotted.Width = 0;
    m_HiddenPen = CreateArcPenObject(&dotted, 96);
  }
  if (m_VisiblePen) SelectObject(m_dc, m_VisiblePen);
}

void H3DLineBuffer::DropPens() {
  // GDI does not properly delete a pen that is still selected into a DC, so a stock pen takes its
  // place first. The handles are cleared below, which makes a second call harmless.
  if (m_dc) SelectObject(m_dc, GetStockObject(BLACK_PEN));
  if (m_VisiblePen) DeleteObject(m_VisiblePen);
  if (m_HiddenPen) DeleteObject(m_HiddenPen);
  m_VisiblePen = m_HiddenPen = nullptr;
}

namespace {

// The pen of an arc: the render parameters' entry of its key value, with
// the width and colour columns when the table has them; else the default.
const _ARCPEN* ChoosePen(RenderParams* rp, KvtDb* table, const int fields[4], int arc, const _ARCPEN* fallback,
                         _ARCPEN* scratch) {
  // The result is either the fallback, which may be null, or scratch, which the next call
  // overwrites; a caller that keeps the pen has to copy it. fields holds the columns of the key,
  // the width and the colour, with a negative number for a missing one.
  if (!rp || !table || fields[0] < 0) return fallback;
  auto hasValue = [&](int field) {
    _DBFIELD_DATA d;
    return table->GetData(field, arc, &d, 1) && d.pValue && !d.byNull;
  };
  if (!hasValue(fields[0])) return fallback;
  const int key = table->GetInt(fields[0], arc, 1);
  const _ARCPEN* found = RenderParams::FindArcPen(rp, key, 1);
  if (!found) return fallback;
  *scratch = *found;
  std::memset(scratch->Caption, 0, sizeof scratch->Caption);
  scratch->Range0 = scratch->Range1 = 0;
  if (fields[1] >= 0 && hasValue(fields[1])) {
    const double w = table->GetDouble(fields[1], arc, 1);
    // A NaN width leaves the width of the table entry in place.
    if (w == w) scratch->Width = static_cast<float>(w);
  }
  if (fields[2] >= 0 && hasValue(fields[2])) scratch->Color = static_cast<COLORREF>(table->GetInt(fields[2], arc, 1));
  return scratch;
}

// Boxes that merely touch count as meeting, so a layer ending right on the extent's edge is still
// drawn.
bool BoxesMeet(const _FRECT& a, const _FRECT& b) { return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2; }

}  // namespace

void H3DLineBuffer::DrawLayer(KvtLayer* layer, int bk, const _FRECT& extent) {
  m_pFlagsPart = nullptr;
  const LayerElmDispFlags* entry = nullptr;
  // Searched from the back, so of several entries with the same name the one added last wins.
  // m_pFlagsPart points into m_LayerFlags, which therefore must not grow while the layer is being
  // drawn.
  for (auto it = m_LayerFlags.rbegin(); it != m_LayerFlags.rend(); ++it)
    if (it->name == layer->GetTitle()) {
      entry = &*it;
      m_pFlagsPart = &it->parts[LayerElmDispFlags::kArcPart];
      break;
    }
  SetTransform(extent);
  RenderParams* rp = layer->GetRenderParams(KIND_ARC);
  KvtDb* table = layer->GetDb(KIND_ARC);
  int fields[4] = {-1, -1, -1, -1};
  if (rp) layer->GetRenderKeyFields(KIND_ARC, fields);
  const _ARCPEN* fallback =
      m_Source.renderParams ? RenderParams::FindArcPen(m_Source.renderParams, bk ? 113 : 100, 1) : nullptr;
  _ARCPEN current;
  bool haveCurrent = fallback != nullptr;
  if (fallback) current = *fallback;
  MakePens(haveCurrent ? &current : nullptr);
  LayerDisp* disp = layer->GetLayerDisp(KIND_ARC, bk);
  if (m_Source.arcSwitch[bk] && disp && disp->LDShape[0]) {
    const int arcs = layer->GetTableCount(KIND_ARC);
    _ARCPEN scratch;
    for (int id = 1; id <= arcs; ++id) {
      const _ARC* arc = layer->GetArc(id);
      if (!arc || arc->Status != 1 || (arc->Flag & 2u) || arc->nAP < 2 || !arc->AP) continue;
      const _ARCPEN* pen = ChoosePen(rp, table, fields, id, fallback, &scratch);
      if (pen && (pen->Style & 0xF) == 5) continue;
      if (!IsElementShown(m_pFlagsPart, table, id)) continue;
      // Pens are rebuilt just when the entry differs from the current one. The flush comes first,
      // since points of earlier arcs still have to be drawn with their own pen.
      if (pen && (!haveCurrent || !ArcPenEquals(pen, &current))) {
        FlushBuf();
        current = *pen;
        haveCurrent = true;
        MakePens(&current);
      }
      MoveTo(arc->AP[0]);
      for (int v = 1; v < arc->nAP; ++v) LineTo(arc->AP[v]);
    }
  }
  // The last polyline is still in the buffer and needs its pen, so it is flushed before the pens
  // are dropped.
  FlushBuf();
  DropPens();
  MarkPoints(layer, bk, entry);
}

bool H3DLineBuffer::IsElementShown(const LayerElmDispFlags::Part* part, KvtDb* table, int id) {
  if (!part || !table || part->field < 0) return true;
  if (id <= 0) return false;
  return part->FlagOf(table->GetInt(part->field, id, 1)) != 0;
}

// Collects marks in up to three passes: the points' texts, their annotation attributes and the
// marks of the point render parameters. One point can give marks in several of them. AddMark
// places them through the grid transform, which DrawLayer has set before.
void H3DLineBuffer::MarkPoints(KvtLayer* layer, int bk, const LayerElmDispFlags* entry) {
  m_pFlagsPart = entry ? &entry->parts[LayerElmDispFlags::kPointPart] : nullptr;
  KvtDb* table = layer->GetDb(KIND_PNT);
  const int count = layer->GetTableCount(KIND_PNT);
  if (count <= 0) return;
  LayerDisp* disp = layer->GetLayerDisp(KIND_PNT, bk);
  const LayerDisp* defaults = layer->GetLayerDisp(KIND_PNT, 1);
  _FIELDROLES roles;
  int raw[64];
  const int nValues = table ? layer->GetFieldRoles(KIND_PNT, roles, raw, 64, bk, nullptr, 0, 0) : 0;
  // The count is held to the 64 entries of raw, and a closing -1 is added after them.
  std::vector<int> values(raw, raw + std::max(0, std::min(nValues, 64)));
  values.push_back(-1);
  _H3DMARK base;
  base.kind = 4;
  base.layer = layer->GetId();
  if (defaults) {
    static_assert(sizeof(defaults->Font) == sizeof(base.description), "a mark description is a font record");
    std::memcpy(base.description, &defaults->Font, sizeof base.description);
    base.colour = defaults->FontColor;
  }
  // The test shared by the three passes; the position is written just when the point is accepted.
  auto admitted = [&](int id, _FPOINT* at) {
    const _PNT* pnt = layer->GetPnt(id);
    if (!pnt || pnt->Status != 1 || (pnt->Flag & 2u) || !IsElementShown(m_pFlagsPart, table, id)) return false;
    *at = pnt->GetP();
    return true;
  };
  if (m_Source.pointSwitch[bk] && disp && (disp->LDShape[0] || disp->LDShape[1])) {
    const BYTE* at = disp->LDAttrib;
    for (int id = 1; id <= count; ++id) {
      _FPOINT p;
      std::u16string text;
      if (!admitted(id, &p) ||
          !layer->FormatElementText(id, p, at[7], at[0], at[1], nullptr, nullptr, table,
                                    nValues > 0 ? values.data() : nullptr, nullptr, u" ", 0, text))
        continue;
      _H3DMARK mark = base;
      mark.element = id;
      // The flags entry whose range holds the point's value, for what the
      // point's own columns do not give.
      const LayerElmDispEntry* range = nullptr;
      if (table && m_pFlagsPart && m_pFlagsPart->field >= 0 && m_pFlagsPart->field < table->GetFieldCount() &&
          (roles.iFontFace < 0 || roles.iColor < 0))
        range = m_pFlagsPart->EntryOf(table->GetInt(m_pFlagsPart->field, id, 1));
      if (table && roles.iFontFace >= 0) {
        // A mark description stored in the point's FontFace field (a 108-byte record).
        _DBFIELD_DATA d;
        // The stored size is checked before the record is read: its first 4 bytes must say 108,
        // and the description is the 92 bytes after a 16-byte head (16 + 92 = 108). Anything else
        // leaves the layer's default description.
        if (table->GetData(roles.iFontFace, id, &d, 1) && d.pValue && !d.byNull && d.pField &&
            d.pField->GetValueSize() >= 108) {
          int32_t size = 0;
          std::memcpy(&size, d.pValue, 4);
          if (size == 108) std::memcpy(mark.description, static_cast<const uint8_t*>(d.pValue) + 16, 92);
        }
      } else if (range && range->HasMark()) {
        static_assert(sizeof range->Mark == sizeof mark.description, "a range entry holds one mark description");
        std::memcpy(mark.description, range->Mark, sizeof mark.description);
      }
      // The point's own colour column goes before the colour of its range, and without either the
      // layer's default stays.
      if (table && roles.iColor >= 0) mark.colour = table->GetInt(roles.iColor, id, 1);
      else if (range && range->HasColor()) mark.colour = static_cast<int32_t>(range->Color);
      AddMark(p, mark, m_nPictureHeight);
    }
  }
  // Annotation marks: the text attributes whose field gives a text.
  if (table && (roles.nTextAttrib > 0 || roles.nTextAttribB > 0))
    for (int id = 1; id <= count; ++id) {
      _FPOINT p;
      if (!admitted(id, &p)) continue;
      for (int k = 0; k < std::min(roles.nTextAttrib, 32); ++k) {
        _DBFIELD_DATA d;
        if (!table->GetData(roles.iTextAttrib[k], id, &d, 1) || !d.pValue || d.byNull || !d.pField ||
            d.pField->GetValueSize() != kTextAttribSize)
          continue;
        KvtTextAttribRecord record;
        std::memcpy(&record, d.pValue, sizeof record);
        // The record must state its own size and name an existing column whose text for this point
        // is not empty; otherwise there is nothing to annotate.
        if (record.Size != kTextAttribSize || record.FieldIndex < 0 || record.FieldIndex >= table->GetFieldCount() ||
            table->GetDispTextString(record.FieldIndex, id, 1).empty())
          continue;
        _H3DMARK mark = base;
        mark.element = id;
        mark.subKind = static_cast<uint16_t>(k + 1);
        const uint8_t* bytes = static_cast<const uint8_t*>(d.pValue);
        // The description takes bytes 32 to 123 and the colour follows at 32 + 92 = 124.
        std::memcpy(mark.description, bytes + 32, sizeof mark.description);
        std::memcpy(&mark.colour, bytes + 124, 4);
        AddMark(p, mark, m_nPictureHeight);
      }
    }
  int keys[4] = {-1, -1, -1, -1};
  if (layer->GetRenderParams(KIND_PNT) && m_Source.pointRenderSwitch[bk] &&
      layer->GetRenderKeyFields(KIND_PNT, keys) && keys[0] >= 0)
    for (int id = 1; id <= count; ++id) {
      _FPOINT p;
      if (!admitted(id, &p)) continue;
      _H3DMARK mark = base;
      // List 2 makes AddMark store these in m_RenderMarks, apart from the text marks.
      mark.list = 2;
      mark.element = id;
      mark.subKind = static_cast<uint16_t>(m_LayerFlags.size() + 1);
      AddMark(p, mark, m_nPictureHeight);
    }
}

void H3DLineBuffer::DrawQuickShapes(const _FRECT& extent) {
  KvtQShape* set = m_Source.quickShapes;
  if (!set || !m_Source.quickShapeSwitch) return;
  // Quick shapes are in the project's own units, placed like the layers.
  SetTransform(extent);
  m_pFlagsPart = nullptr;
  const int count = set->GetElmCount();
  for (int i = 1; i <= count; ++i) {
    QShapeElm* e = set->GetElm(i);
    if (!e) continue;
    if (auto* v = dynamic_cast<QShapeV*>(e)) {
      if (v->Type != 1 && v->Type != 5) continue;
      _ARCPEN pen;
      // Line types 1 to 5 become styles 0x10101 to 0x10105; others use 0x10100.
      pen.Style = v->LineType >= 1 && v->LineType <= 5 ? 0x10100u + static_cast<unsigned>(v->LineType) : 0x10100u;
      pen.Width = v->Width;
      pen.Color = v->Color;
      MakePens(&pen);
      MoveTo(v->Points[0]);
      for (size_t k = 1; k < v->Points.size(); ++k) LineTo(v->Points[k]);
      // Pens are made per shape, so its points must be drawn before they are dropped.
      FlushBuf();
      DropPens();
      continue;
    }
    _H3DMARK mark;
    mark.element = i;
    _FPOINT at;
    if (auto* s = dynamic_cast<QShapeS*>(e)) mark.kind = 0x5C, at = s->Pos;
    else if (auto* p = dynamic_cast<QShapePat*>(e)) mark.kind = 0x5D, at = p->Pos;
    else if (auto* t = dynamic_cast<QShapeT*>(e)) mark.kind = 0x5E, at = t->Pos;
    else continue;
    AddMark(at, mark, m_nPictureHeight);
  }
}

// Copies the DIB into a bitmap, draws the layers and quick shapes over it through a memory DC, and
// reads the pixels back into the same DIB. The source and the grid must be set before.
void H3DLineBuffer::Draw(const _FRECT& extent, BITMAPINFOHEADER* picture) {
  if (!m_bHasSource || !picture || picture->biBitCount != 24 || picture->biWidth <= 0 || picture->biHeight == 0)
    return;
  // Four nodes are the fewest that leave a cell between nodes 1 and cols - 2. The negated
  // comparisons also reject an extent with NaN.
  if (m_nCols < 4 || m_nRows < 4 || !(extent.x2 > extent.x1) || !(extent.y2 > extent.y1)) return;
  // The height of a top-down DIB is negative, while marks need the row count.
  m_nPictureHeight = std::abs(picture->biHeight);
  HDC screen = GetDC(nullptr);
  m_dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = *picture;
  // The pixels of a packed DIB follow its header and colour table, at 4 bytes an entry.
  void* bits = reinterpret_cast<uint8_t*>(picture) + picture->biSize + picture->biClrUsed * 4;
  HBITMAP bitmap = CreateDIBitmap(screen, picture, CBM_INIT, bits, &info, DIB_RGB_COLORS);
  HGDIOBJ old = bitmap ? SelectObject(m_dc, bitmap) : nullptr;
  if (m_dc && bitmap) {
    SetBkMode(m_dc, TRANSPARENT);
    // Runs from the last layer to the first, so layer 0 is drawn last and lies on top.
    for (int i = static_cast<int>(m_Source.layers.size()) - 1; i >= 0; --i) {
      KvtLayer* layer = m_Source.layers[static_cast<size_t>(i)];
      if (!layer) continue;
      // The base layer gets index 0 in the switches and is drawn whether or not it is visible;
      // other layers get 1.
      const int bk = layer->GetId() != m_Source.baseLayerId ? 1 : 0;
      if (bk && !layer->IsVisible()) continue;
      _FRECT bounds;
      // A layer is skipped when its bounds are known and miss the extent; one without bounds is
      // still drawn.
      if (layer->CoordInfo::GetBounds(bounds) && !BoxesMeet(bounds, extent)) continue;
      DrawLayer(layer, bk, extent);
    }
    DrawQuickShapes(extent);
    DropPens();
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out first.
    SelectObject(m_dc, old);
    const BITMAPINFOHEADER header = *picture;
    GetDIBits(m_dc, bitmap, 0, static_cast<UINT>(std::abs(picture->biHeight)), bits,
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    *picture = header;
  }
  if (bitmap) DeleteObject(bitmap);
  if (m_dc) DeleteDC(m_dc);
  // With the handle cleared, a later DropPens, such as the destructor's, does not touch the
  // deleted DC.
  m_dc = nullptr;
  ReleaseDC(nullptr, screen);
}
