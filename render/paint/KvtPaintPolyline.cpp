// The device polyline buffer: world segments clipped to the world clip box
// (the view clipping of the device path), turned into device points without
// repeats and flushed as one polyline, one poly-polyline or a pattern line.
#include "draw/StylePatternLine.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDevicePath.h"

// The current point moves to the unclipped vertex even when nothing was visible, so the next
// segment starts from its true position.
int KvtPaint::SegmentTo(const _FPOINT& p) {
  const int r = DrawClippedSegment(m_ptCur, p);
  m_ptCur = p;
  return r;
}

// A skipped vertex leaves the current point alone, so the next one is measured from the last
// vertex accepted.
int KvtPaint::SegmentToIfMoved(const _FPOINT& p) {
  if (IsShortStep(m_ptCur, p, m_view.MinStepX(), m_view.MinStepY())) return 0;
  return SegmentTo(p);
}

void KvtPaint::DrawSegment(const _FPOINT& a, const _FPOINT& b) {
  MoveTo(a);
  SegmentTo(b);
}

int KvtPaint::DrawClippedSegment(const _FPOINT& A, const _FPOINT& B) {
  if (A.x == B.x && A.y == B.y) return 0;
  _FPOINT s = A, e = B;
  if (!ClipSegmentToView(s, e, m_view.MapClip())) return 0;
  // The buffer is continued when the clipped start equals the last clipped end. A line that leaves
  // the box and comes back in elsewhere fails this test and begins a new part.
  if (m_nPt == 0 || m_ptLastPen.x != s.x || m_ptLastPen.y != s.y) StartPart(s);
  AddDevicePoint(e);
  m_ptLastPen.x = e.x, m_ptLastPen.y = e.y;
  return 1;
}

void KvtPaint::StartPart(const _FPOINT& p) {
  FlushPolyline();
  m_ptBuf[0] = PaintViewToDevice(&m_view, p);
  m_nPt = 1;
}

void KvtPaint::AddDevicePoint(const _FPOINT& w) {
  const POINT d = PaintViewToDevice(&m_view, w);
  if (m_nPt > 0 && m_ptBuf[m_nPt - 1].x == d.x && m_ptBuf[m_nPt - 1].y == d.y) return;
  m_ptBuf[m_nPt++] = d;
  if (m_nPt == kBufPoints) {
    // The full buffer restarts with its last point, so the line goes on without a gap. The flush
    // resets the pen position, but DrawClippedSegment sets it again after this call, so the next
    // segment still joins.
    FlushPolyline();
    m_ptBuf[0] = d;
    m_nPt = 1;
  }
}

void KvtPaint::AddSegment(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  // Flushing two entries early guarantees room for both points below.
  if (m_nPart >= kBufParts || m_nPt >= kBufPoints - 2) FlushPolyline();
  m_nPartLen[m_nPart++] = 2;
  m_ptBuf[m_nPt++] = POINT{x1, y1};
  m_ptBuf[m_nPt++] = POINT{x2, y2};
}

int KvtPaint::FlushPolyline() {
  int drawn = 0;
  // A single point draws nothing, yet it is discarded below like the rest.
  if (m_nPt > 1) {
    KvtPaintServices& services = KvtPaintGetServices();
    const bool smooth = m_session.GdipLines() && Canvas().IsAntiAliased();
    if (m_bPatternLine && m_pPatternDef) {
      PaintCanvas& canvas = smooth ? Canvas() : Canvas().Aliased();
      double phase = 0.0;
      if (m_nPart > 0) {
        // The start index advances by the length of the part just drawn: lengths 2, 2 give starts
        // 0 and 2.
        for (int i = 0, first = 0; i < m_nPart; first += m_nPartLen[i++])
          DrawPatternLine(canvas, *m_pPatternDef, m_ptBuf + first, m_nPartLen[i], m_fPatternA, m_fPatternB, m_view.Dpi(),
                          &phase, m_nPatternFlags);
      } else {
        DrawPatternLine(canvas, *m_pPatternDef, m_ptBuf, m_nPt, m_fPatternA, m_fPatternB, m_view.Dpi(), &phase,
                        m_nPatternFlags);
      }
    } else {
      const CanvasPath lines = m_nPart > 0 ? CanvasPath::Polylines(m_ptBuf, m_nPartLen, m_nPart)
                                           : CanvasPath::Polyline(m_ptBuf, m_nPt);
      if (smooth) services.StrokeSmoothPolylines(Canvas(), lines);
      else if (Canvas().HasDevice()) Canvas().StrokePath(lines, CanvasStroke::DevicePen(false));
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
  if (!ClipSegmentToView(s, e, m_view.DeviceClip())) return 0;
  const _LPOINT ls(s), le(e);
  // The clipped ends are reported even if they round to one pixel, which AddSegment then drops.
  if (out) out[0] = ls, out[1] = le;
  AddSegment(ls.x, ls.y, le.x, le.y);
  return 1;
}
