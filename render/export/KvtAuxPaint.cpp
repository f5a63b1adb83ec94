// The export painter's view and drawing primitives.
#include "render/export/KvtAuxPaint.h"

#include <algorithm>

#include "geom/ClipPolygon.h"
#include "geom/ClipSegment.h"
#include "geom/PolyScanner.h"
#include "render/export/KvtAuxDev.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"

// PolygonClip 0 hands polygons to the device as they are, for a device
// that clips them itself.
KvtAuxPaint::KvtAuxPaint()
    : m_bPolygonClip(HxConfGetInt(u"SystemEnvMgr", u"PolygonClip", 1) != 0 ? 1 : 0), m_aLinePts(kLinePts) {}

KvtAuxPaint::~KvtAuxPaint() = default;

int KvtAuxPaint::IsScaleVisible(const ScaleDispControl* rec) const {
  return m_lookup ? m_lookup->IsScaleVisible(rec) : m_view.IsScaleVisible(rec);
}

double KvtAuxPaint::TransformAngle(KvtAuxDev* dev, const HxRotRect& view, double rotation) {
  // A device of kind 202 without its size flag turns the map by the rotation
  // alone, negated; every other device by the view's angle and the rotation.
  if (dev && dev->GetDeviceKind() == 202 && !dev->GetScaleFlag()) return -rotation;
  return view.angle + rotation;
}

void KvtAuxPaint::AttachDevice(KvtAuxDev* dev, const HxRotRect& view, const _FRECT& page, double rotation, int dpi,
                               double scaleDenomi) {
  m_pDev = dev;
  m_view.SetScale(scaleDenomi);
  m_view.SetRotation(rotation);
  m_view.SetCheckScale(1);
  m_xform.SetView(view, page, KvtAuxPaint::TransformAngle(dev, view, rotation), 0);
  m_rcDevClip = page;
  // The map box of the page: its four corners taken back.
  _FPOINT c[4];
  page.GetCorners(c);
  for (int i = 0; i < 4; ++i) {
    double x, y, z;
    m_xform.DeviceToWorld(c[i], &x, &y, &z);
    if (i == 0) m_rcMapClip = _FRECT(x, y, x, y);
    m_rcMapClip.x1 = std::min(m_rcMapClip.x1, x), m_rcMapClip.y1 = std::min(m_rcMapClip.y1, y);
    m_rcMapClip.x2 = std::max(m_rcMapClip.x2, x), m_rcMapClip.y2 = std::max(m_rcMapClip.y2, y);
  }
  if (m_pDev) {
    m_pDev->SetState(dpi > 0 ? dpi : 72);
    m_pDev->SetPainter(this);
    m_pDev->SetClipRect(&m_rcDevClip, 1);
  }
}

void KvtAuxPaint::MapToDevice(const _FPOINT& map, _FPOINT& dev) const {
  if (m_lookup) {
    // Through the map painter's transform (frames in degrees, Web Mercator,
    // layer frames), then its pixels back into page units, y up.
    _FPOINT px;
    m_lookup->MapToViewF(map, px);
    dev = _FPOINT(m_rcPage.x1 + px.x / m_fPxPerUnit, m_rcPage.y2 - px.y / m_fPxPerUnit, map.z);
    return;
  }
  double x, y, z;
  m_xform.WorldToDevice(map, &x, &y, &z);
  dev = _FPOINT(x, y, map.z);
}

// ---- lines ------------------------------------------------------------------------------------

void KvtAuxPaint::FlushPolyline() {
  if (m_nLinePts >= 2 && m_pDev) {
    if (m_nLineParts == 0) m_pDev->Polyline(m_aLinePts.data(), m_nLinePts);
    else m_pDev->PolyPolyline(m_aLinePts.data(), m_anLineParts, m_nLineParts);
  }
  m_nLinePts = 0;
  m_nLineParts = 0;
}

void KvtAuxPaint::StartPolyline(double x, double y, double z) {
  FlushPolyline();
  MapToDevice(_FPOINT(x, y, z), m_aLinePts[0]);
  m_nLinePts = 1;
}

void KvtAuxPaint::AddPolylinePoint(double x, double y, double z) {
  _FPOINT d;
  MapToDevice(_FPOINT(x, y, z), d);
  if (m_nLinePts > 0) {
    const _FPOINT& last = m_aLinePts[static_cast<size_t>(m_nLinePts - 1)];
    if (last.x == d.x && last.y == d.y) return;
  }
  m_aLinePts[static_cast<size_t>(m_nLinePts++)] = d;
  if (m_nLinePts >= kLinePts) {
    // Continued from the last point, so the drawn line stays connected.
    FlushPolyline();
    m_aLinePts[0] = d;
    m_nLinePts = 1;
  }
}

void KvtAuxPaint::AddSegmentPart(double x0, double y0, double x1, double y1, double z0, double z1) {
  if (m_nLineParts >= kLineParts || m_nLinePts > kLinePts - 3) FlushPolyline();
  m_anLineParts[m_nLineParts++] = 2;
  m_aLinePts[static_cast<size_t>(m_nLinePts++)] = _FPOINT(x0, y0, z0);
  m_aLinePts[static_cast<size_t>(m_nLinePts++)] = _FPOINT(x1, y1, z1);
}

int KvtAuxPaint::ClipSegmentMap(double x0, double y0, double x1, double y1, double z0, double z1) {
  if (x0 == x1 && y0 == y1) return 0;
  _FPOINT a(x0, y0, z0), b(x1, y1, z1);
  if (!ClipSegmentByOutcodes(a, b, m_rcMapClip, 4)) return 0;
  if (a.x == b.x && a.y == b.y) return 0;
  if (a.x != m_ptLastPen.x || a.y != m_ptLastPen.y) StartPolyline(a.x, a.y, a.z);
  AddPolylinePoint(b.x, b.y, b.z);
  m_ptLastPen = _FPOINT2D(b.x, b.y);
  return 1;
}

void KvtAuxPaint::LineTo(const _FPOINT& p) {
  ClipSegmentMap(m_ptPos.x, m_ptPos.y, p.x, p.y, m_ptPos.z, p.z);
  m_ptPos = p;
}

void KvtAuxPaint::LineToIfMoved(const _FPOINT& p) {
  if (p.x == m_ptPos.x && p.y == m_ptPos.y) return;
  LineTo(p);
}

int KvtAuxPaint::DrawClippedSegment(const _FPOINT& p, const _FPOINT& q) {
  _FPOINT a(p.x, p.y, 0.0), b(q.x, q.y, 0.0);
  if (!ClipSegmentByOutcodes(a, b, m_rcMapClip, 4) || (a.x == b.x && a.y == b.y)) return 0;
  StartPolyline(a.x, a.y, 0.0);
  AddPolylinePoint(b.x, b.y, 0.0);
  return 1;
}

int KvtAuxPaint::ClipSegmentToDevice(const _FPOINT& p, const _FPOINT& q, _FPOINT* out) {
  _FPOINT a = p, b = q;
  if (!ClipSegmentByOutcodes(a, b, m_rcDevClip, 4) || (a.x == b.x && a.y == b.y)) return 0;
  if (out) out[0] = a, out[1] = b;
  AddSegmentPart(a.x, a.y, b.x, b.y, a.z, b.z);
  return 1;
}

// ---- polygons -----------------------------------------------------------------------------------

void KvtAuxPaint::BeginPolygon() {
  m_polFill.nNextType = 2;
  m_aPolPts.clear();
  m_aPolTypes.clear();
}

void KvtAuxPaint::AddPolygonPoint(const _FPOINT& p, int flags) {
  bool marked = (flags & 2) != 0;
  if (m_polFill.nNextType == 1) marked = true;
  if (m_polFill.nNextType != 0) m_polFill.nNextType = 0;
  _FPOINT d;
  MapToDevice(p, d);
  m_aPolPts.push_back(d);
  m_aPolTypes.push_back(marked ? 1 : 0);
  m_polFill.ptLast = p;
}

namespace {

// The rings of an accumulated polygon (a marked vertex starts the next),
// each clipped to the box on its own; the type bytes made again for the
// clipped rings, which may hold more vertices than were accumulated.
void ClipRings(std::vector<_FPOINT>& pts, std::vector<BYTE>& types, const _FRECT& box) {
  std::vector<_FPOINT> outPts, ring, clipped;
  std::vector<BYTE> outTypes;
  auto flush = [&] {
    if (ring.size() >= 3) ring.push_back(ring.front());
    if (ring.size() >= 4 && ClipPolygonToRect(ring.data(), static_cast<int>(ring.size()), box, clipped) >= 4) {
      outTypes.push_back(outPts.empty() ? 0 : 1);
      outTypes.resize(outTypes.size() + clipped.size() - 1, 0);
      outPts.insert(outPts.end(), clipped.begin(), clipped.end());
    }
    ring.clear();
  };
  for (size_t i = 0; i < pts.size(); ++i) {
    if (types[i] && i) flush();
    ring.push_back(pts[i]);
  }
  flush();
  pts.swap(outPts);
  types.swap(outTypes);
}

}  // namespace

void KvtAuxPaint::FillPolygon() {
  if (m_polFill.bLabel) m_polFill.ptLabel = _FPOINT(0, 0, -1.0);
  if (m_aPolPts.empty() || !m_pDev) return;
  const int kind = m_pDev->GetDeviceKind();
  if (m_bPolygonClip && kind != 32000 && kind != 32001) {
    ClipRings(m_aPolPts, m_aPolTypes, m_rcDevClip);
    if (m_aPolPts.empty()) return;
  }
  if (m_polFill.bLabel) FindPolygonLabelPoint();
  const _POLBRUSH* brush = m_polFill.pBrush;
  if (m_polFill.bFillOff || !brush || brush->Pattern == kPatternHollow || !IsScaleVisible(&brush->ScaleDispControl))
    return;
  const int cmyk = static_cast<int>(m_polFill.dwCmyk);
  m_pDev->SetPolBrush(brush, m_polFill.dwCmyk ? &cmyk : nullptr);
  m_pDev->Polygon(m_aPolPts.data(), static_cast<int>(m_aPolPts.size()), m_aPolTypes.data());
}

int KvtAuxPaint::FindPolygonLabelPoint() {
  m_polFill.ptLabel = _FPOINT(0, 0, -1.0);
  const size_t n = m_aPolPts.size();
  if (n < 3) return 0;
  _FRECT box(m_aPolPts[0].x, m_aPolPts[0].y, m_aPolPts[0].x, m_aPolPts[0].y);
  for (const _FPOINT& p : m_aPolPts) {
    box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x), box.y2 = std::max(box.y2, p.y);
  }
  if (box.x2 < m_rcDevClip.x1 || box.x1 > m_rcDevClip.x2 || box.y2 < m_rcDevClip.y1 || box.y1 > m_rcDevClip.y2)
    return 0;
  // The raster painter's search: the middle of the largest trapezoid of the
  // even-odd scan, with no edge from a ring's last point to the next ring.
  std::vector<uint8_t> skip(n, 0);
  for (size_t i = 1; i < n; ++i)
    if (m_aPolTypes[i]) skip[i - 1] = 1;
  skip[n - 1] = 1;
  _FPOINT at;
  if (!LargestTrapezoidCentre(m_aPolPts.data(), skip.data(), static_cast<int>(n), at)) return 0;
  m_polFill.ptLabel = _FPOINT(at.x, at.y, 1.0);
  return 1;
}
