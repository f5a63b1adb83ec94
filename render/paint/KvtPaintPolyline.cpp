// The device polyline buffer: world segments clipped to the world clip box
// (outcode method), turned into device points without repeats and flushed
// as one polyline, one poly-polyline or a pattern line.
#include <cmath>

#include "draw/StylePatternLine.h"
#include "geom/Outcode.h"
#include "platform/gdi/Gdi.h"
#include "render/paint/KvtPaint.h"

namespace {
// Moves p onto the border of box chosen by the lowest bit of its outcode,
// interpolating along p-q. Returns p's new outcode.
unsigned MoveToBorder(_FPOINT& p, const _FPOINT& q, unsigned code, const _FRECT& box) {
  if (code & OUTCODE_LEFT) {
    p.y += (q.y - p.y) * (box.x1 - p.x) / (q.x - p.x);
    p.x = box.x1;
  } else if (code & OUTCODE_RIGHT) {
    p.y += (q.y - p.y) * (box.x2 - p.x) / (q.x - p.x);
    p.x = box.x2;
  } else if (code & OUTCODE_BELOW) {
    p.x += (q.x - p.x) * (box.y1 - p.y) / (q.y - p.y);
    p.y = box.y1;
  } else {
    p.x += (q.x - p.x) * (box.y2 - p.y) / (q.y - p.y);
    p.y = box.y2;
  }
  return PointOutcode(p, box);
}

// The outcode clipping shared by world segments and device grid lines: on
// success a and b are the visible part in the direction a to b. At most four
// border moves.
int ClipToBox(_FPOINT& a, _FPOINT& b, const _FRECT& box) {
  unsigned ca = PointOutcode(a, box), cb = PointOutcode(b, box);
  if (!(ca | cb)) return 1;
  if (ca & cb) return 0;
  _FPOINT p = a, q = b;
  unsigned cp = ca, cq = cb;
  int swaps = 0;
  if (!ca) std::swap(p, q), std::swap(cp, cq), swaps = 1;
  for (int move = 0; move < 4; ++move) {
    cp = MoveToBorder(p, q, cp, box);
    if (!(cp | cq)) {
      if (p.x == q.x && p.y == q.y) return 0;
      if (swaps & 1) a = q, b = p;
      else a = p, b = q;
      return 1;
    }
    if (cp & cq) return 0;
    if (!cp) std::swap(p, q), std::swap(cp, cq), ++swaps;
  }
  return 0;
}
}  // namespace

int KvtPaint::LineTo(const _FPOINT& p) {
  const int r = DrawClippedSegment(m_ptCur, p);
  m_ptCur = p;
  return r;
}

int KvtPaint::LineToIfMoved(const _FPOINT& p) {
  if (std::fabs(p.x - m_ptCur.x) < m_view.MinStepX() && std::fabs(p.y - m_ptCur.y) < m_view.MinStepY()) return 0;
  return LineTo(p);
}

void KvtPaint::DrawSegment(const _FPOINT& a, const _FPOINT& b) {
  MoveTo(a);
  LineTo(b);
}

int KvtPaint::DrawClippedSegment(const _FPOINT& A, const _FPOINT& B) {
  if (A.x == B.x && A.y == B.y) return 0;
  _FPOINT s = A, e = B;
  if (!ClipToBox(s, e, m_view.MapClip())) return 0;
  if (m_nPt == 0 || m_ptLastPen.x != s.x || m_ptLastPen.y != s.y) StartPart(s);
  AddDevicePoint(e);
  m_ptLastPen.x = e.x, m_ptLastPen.y = e.y;
  return 1;
}

void KvtPaint::StartPart(const _FPOINT& p) {
  FlushPolyline();
  int x, y;
  MapToView(p, &x, &y);
  m_ptBuf[0] = POINT{x, y};
  m_nPt = 1;
}

void KvtPaint::AddDevicePoint(const _FPOINT& w) {
  int x, y;
  MapToView(w, &x, &y);
  if (m_nPt > 0 && m_ptBuf[m_nPt - 1].x == x && m_ptBuf[m_nPt - 1].y == y) return;
  m_ptBuf[m_nPt++] = POINT{x, y};
  if (m_nPt == kBufPoints) {
    FlushPolyline();
    m_ptBuf[0] = POINT{x, y};
    m_nPt = 1;
  }
}

void KvtPaint::AddSegment(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  if (m_nPart >= kBufParts || m_nPt >= kBufPoints - 2) FlushPolyline();
  m_nPartLen[m_nPart++] = 2;
  m_ptBuf[m_nPt++] = POINT{x1, y1};
  m_ptBuf[m_nPt++] = POINT{x2, y2};
}

int KvtPaint::FlushPolyline() {
  int drawn = 0;
  if (m_nPt > 1) {
    KvtPaintServices& services = KvtPaintGetServices();
    HxGdiGraphics* g = (m_session.GdipLines() && m_pGraphics) ? m_pGraphics : nullptr;
    if (m_bPatternLine && m_pPatternDef) {
      double phase = 0.0;
      if (m_nPart > 0) {
        for (int i = 0, first = 0; i < m_nPart; first += m_nPartLen[i++])
          DrawPatternLine(g, m_pDC, *m_pPatternDef, m_ptBuf + first, m_nPartLen[i], m_fPatternA, m_fPatternB, m_view.Dpi(),
                          &phase, m_nPatternFlags);
      } else {
        DrawPatternLine(g, m_pDC, *m_pPatternDef, m_ptBuf, m_nPt, m_fPatternA, m_fPatternB, m_view.Dpi(), &phase,
                        m_nPatternFlags);
      }
    } else if (g) {
      if (m_nPart > 0) services.GraphicsPolyPolyline(g, m_ptBuf, m_nPartLen, m_nPart);
      else services.GraphicsPolyline(g, m_ptBuf, m_nPt);
    } else if (m_pDC) {
      if (m_nPart > 0) {
        DWORD counts[kBufParts];
        for (int i = 0; i < m_nPart; ++i) counts[i] = static_cast<DWORD>(m_nPartLen[i]);
        PolyPolyline(m_pDC, m_ptBuf, counts, static_cast<DWORD>(m_nPart));
      } else {
        Polyline(m_pDC, m_ptBuf, m_nPt);
      }
    }
    drawn = 1;
  }
  m_nPt = 0;
  m_nPart = 0;
  ResetPenPos();
  return drawn;
}

int KvtPaint::DrawGridLine(const _FPOINT& a, const _FPOINT& b, _LPOINT* out) {
  if (a.x == b.x && a.y == b.y) return 0;
  _FPOINT s = a, e = b;
  if (!ClipToBox(s, e, m_view.DeviceClip())) return 0;
  const _LPOINT ls(s), le(e);
  if (out) out[0] = ls, out[1] = le;
  AddSegment(ls.x, ls.y, le.x, le.y);
  return 1;
}

int KvtPaint::AppendClippedSegment(_FRECT& state, double x0, double y0, double x1, double y1, const _FRECT& clip,
                                   std::vector<_FPOINT>& out) {
  _FPOINT s(x0, y0), e(x1, y1);
  if (!ClipToBox(s, e, clip)) return 0;
  s.z = 1.0, e.z = 1.0;
  // state.x1/y1: the end of the last visible part; state.x2 != 0: one exists.
  const bool joins = state.x2 != 0 && state.x1 == s.x && state.y1 == s.y;
  if (!joins) {
    if (state.x2 != 0) out.push_back(_FPOINT(s.x, s.y));  // z = 0: a new run starts
    out.push_back(s);
  }
  out.push_back(e);
  state.x1 = e.x, state.y1 = e.y, state.x2 = 1;
  return 1;
}
