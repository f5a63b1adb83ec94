// The inquiry of the quick shape under a clicked map position: the hit test
// with tolerances in screen pixels turned into map lengths through the
// object's current view, the element's rectangle, its text line and XML.
//
// The inquiry's own Type ranges pick the branch (spots 11 to 20, patterns 21
// to 90, texts above 90, vector shapes 1 to 10); the fields are read through
// the class tests, and an element whose class lacks what its branch needs is
// passed over.
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "coord/CoordInfo.h"
#include "draw/PaintCanvas.h"
#include "geom/GeomArrays.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "platform/text/TextShape.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "server/QSCache.h"
#include "server/QShapeMethods.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxArray.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"

namespace {

_FPOINT ToDevice(const QShapeHolder& h, const _FPOINT& p) {
  _FPOINT d;
  h.affine.Forward(p, d);
  return d;
}

_FPOINT ToMap(const QShapeHolder& h, double x, double y) {
  _FPOINT m;
  h.affine.Inverse(_FPOINT(x, y), m);
  return m;
}

// Map width and height of n pixels at a map point.
void PixelSizeAtPoint(const QShapeHolder& h, const _FPOINT& p, double n, double& w, double& hh) {
  const _FPOINT d = ToDevice(h, p);
  const _FPOINT l = ToMap(h, d.x - n / 2, d.y), r = ToMap(h, d.x + n / 2, d.y);
  const _FPOINT t = ToMap(h, d.x, d.y - n / 2), b = ToMap(h, d.x, d.y + n / 2);
  w = std::hypot(r.x - l.x, r.y - l.y);
  hh = std::hypot(b.x - t.x, b.y - t.y);
}

// The map length of n device pixels from the output's centre along x or y.
double PixelLengthToMap(const QShapeHolder& h, double n, bool alongX) {
  const double cx = (h.rcOut.x1 + h.rcOut.x2) / 2, cy = (h.rcOut.y1 + h.rcOut.y2) / 2;
  const _FPOINT a = ToMap(h, cx, cy), b = alongX ? ToMap(h, cx + n, cy) : ToMap(h, cx, cy + n);
  return std::hypot(b.x - a.x, b.y - a.y);
}

double ViewRatio(const QShapeHolder& h) {
  KvtLayer* base = h.project ? h.project->GetBaseLayer() : nullptr;
  if (!base || h.scaleDenomi <= 0) return 1.0;
  const double r = base->GetScaleDenomi() / h.scaleDenomi;
  return std::isfinite(r) && r > 0 ? r : 1.0;
}

// The pixel height of a text at dpi (negative, a font height); 0 without a project.
double TextHeight(const QShapeHolder& h, const QShapeT& t, int dpi) {
  if (!h.project) return 0;
  double px = t.Height / 25.4 * dpi * (t.Fix ? 1.0 : ViewRatio(h));
  if (const KvtSysEnv* env = h.project->GetSysEnv()) {
    const double minPx = env->MinTextSize / 25.4 * dpi, maxPx = env->MaxTextSize / 25.4 * dpi;
    if (env->MinTextFix && minPx > std::fabs(px)) px = minPx;
    else if (env->MaxTextFix && env->MaxTextSize > 0 && maxPx < std::fabs(px)) px = maxPx;
  }
  return -std::fabs(px);
}

// The map rectangle of a text's box; false when the text is too small or has no project.
bool TextBox(const QShapeHolder& h, const QShapeT& t, _FRECT& out) {
  const double height = TextHeight(h, t, 96);
  if (std::fabs(height) <= 2) return false;
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfWidth = 0;
  lf.lfHeight = HxRound(height);
  const SIZE extent = TextRunExtent(lf, t.Text);
  const POINT at = h.affine.ForwardToPoint(t.Pos.x, t.Pos.y);
  const _FPOINT corner = ToMap(h, at.x + extent.cx, at.y + extent.cy);
  out = _FRECT{std::min(t.Pos.x, corner.x), std::min(t.Pos.y, corner.y), std::max(t.Pos.x, corner.x),
               std::max(t.Pos.y, corner.y)};
  return true;
}

bool InRect(const _FPOINT& p, const _FRECT& r) { return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2; }

RenderParams* InquiryRenderParams(const QShapeHolder& h, const KvtQShape& set) {
  if (RenderParams* rp = set.FindRenderParams()) return rp;
  return h.project ? h.project->FindRenderParams(set.GetTitle().c_str()) : nullptr;
}

struct HitState {
  double best;
  int hit = -1;
  _FPOINT point;
};

// The edges of a point list within the ellipse of half-axes w and h round p.
void TestEdges(const std::vector<_FPOINT>& pts, const _FPOINT& /*centre*/, const _FRECT& box, double w, double hh, int i,
               HitState& s) {
  for (size_t k = 1; k < pts.size(); ++k) {
    _FPOINT nearest;
    const _FPOINT off = SegmentNearestToRectCentre(pts[k - 1], pts[k], box, &nearest);
    if (std::sqrt(off.x * off.x / (w * w) + off.y * off.y / (hh * hh)) > 1) continue;
    const double v = std::hypot(off.x, off.y);
    if (v < s.best) s = HitState{v, i, nearest};
  }
}

}  // namespace

int QShapeHitTest(const QShapeHolder& h, KvtQShape* set, const _FPOINT& p, double n, _FPOINT* hitPoint) {
  if (!set || set->GetElmCount() == 0) return 0;
  double w = 0, hh = 0;
  PixelSizeAtPoint(h, p, n, w, hh);
  if (!(w > 0) || !(hh > 0) || !std::isfinite(w) || !std::isfinite(hh)) return -1;
  const double mpp = w / n;
  const double D = std::hypot(w, hh);
  const _FRECT B{p.x - w, p.y - hh, p.x + w, p.y + hh};
  const double ratio = ViewRatio(h);
  _COORDINFO block;
  set->GetCoordInfo(block);
  CoordInfo frame;
  frame.SetData(block);
  const bool degrees = frame.IsType(2);
  auto metric = [&](const _FPOINT& in) {
    _FPOINT out = in;
    if (degrees) frame.DegToMetric(in, out, nullptr);
    return out;
  };
  const _FPOINT pm = metric(p);
  HitState s{D, -1, p};
  for (int i = set->GetElmCount(); i >= 1; --i) {
    const QShapeElm* e = set->GetElm(i);
    if (!e) continue;
    const int type = e->Type;
    if (type >= 11 && type <= 90) {
      const _FPOINT* pos = e->IsS() ? &static_cast<const QShapeS*>(e)->Pos
                                    : e->IsPat() ? &static_cast<const QShapePat*>(e)->Pos : nullptr;
      if (!pos) continue;
      const double size = e->IsS() ? static_cast<const QShapeS*>(e)->Size : static_cast<const QShapePat*>(e)->Size;
      const double r = size * mpp * (e->Fix ? 1.0 : ratio);
      if (pos->x < B.x1 - r || pos->x > B.x2 + r || pos->y < B.y1 - r || pos->y > B.y2 + r) continue;
      const double score = std::hypot(pos->x - p.x, pos->y - p.y) - r - D;
      if (score < s.best) s = HitState{score, i, *pos};
    } else if (type > 90) {
      if (!e->IsT()) continue;
      const auto& t = static_cast<const QShapeT&>(*e);
      _FRECT box;
      if (!TextBox(h, t, box)) continue;
      if (InRect(p, box) && s.best >= D && s.hit == -1) {
        s.hit = i;
        s.point = t.Pos;
      }
    } else if (type >= 1 && type <= 10) {
      if (!e->IsV()) continue;
      const auto& v = static_cast<const QShapeV&>(*e);
      const _FPOINT& a = v.Points[0];
      const _FPOINT& b = v.Points[1];
      if (type == 2) {
        const _FRECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        if (InRect(p, r) && s.best >= D && s.hit == -1) s.hit = i;
        TestEdges({a, _FPOINT(a.x, b.y), b, _FPOINT(b.x, a.y), a}, p, B, w, hh, i, s);
      } else if (type == 3) {
        const _FPOINT cm = metric(a), rm = metric(b);
        const double dp = std::hypot(pm.x - cm.x, pm.y - cm.y);
        const double R = std::hypot(rm.x - cm.x, rm.y - cm.y);
        if (R > dp && s.best >= D && s.hit == -1) {
          s.hit = i;
          s.point = p;
        }
        double L = std::fabs(R - dp);
        if (degrees) {
          double lx = 0, ly = 0;
          frame.MetersToDegLength(L, &lx, &ly, &p);
          L = lx;
        }
        if (L < s.best) {
          _FPOINT rim = a;
          if (dp > 0) {
            const _FPOINT rimM(cm.x + (pm.x - cm.x) * R / dp, cm.y + (pm.y - cm.y) * R / dp);
            rim = rimM;
            if (degrees) frame.MetricToDeg(rimM, rim, nullptr);
          }
          s = HitState{L, i, rim};
        }
      } else {
        if (type == 4) {
          HxArray<_FPOINT> ring;
          for (const _FPOINT& q : v.Points) ring.Add(q);
          if (PointInPolygon(p, ring) && s.best >= D && s.hit == -1) s.hit = i;
        }
        TestEdges(v.Points, p, B, w, hh, i, s);
      }
    }
  }
  if (hitPoint) *hitPoint = s.point;
  return s.hit;
}

void QShapeElmRect(const QShapeHolder& h, KvtQShape* set, int k, _FRECT& rect) {
  const QShapeElm* e = set ? set->GetElm(k) : nullptr;
  if (!e) return;
  const _FPOINT centre((rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2);
  double mx = 0, my = 0;
  PixelSizeAtPoint(h, centre, 96 / 25.4, mx, my);
  const double ratio = e->Fix ? 1.0 : ViewRatio(h);
  const int type = e->Type;
  if (type >= 1 && type <= 10 && e->IsV()) {
    const auto& v = static_cast<const QShapeV&>(*e);
    if (type == 3) {
      const _FPOINT c = ToDevice(h, v.Points[0]), r = ToDevice(h, v.Points[1]);
      const double rho = std::hypot(r.x - c.x, r.y - c.y) + 0.5;
      const _FPOINT a = ToMap(h, c.x - rho, c.y + rho), b = ToMap(h, c.x + rho, c.y - rho);
      rect = _FRECT{a.x, a.y, b.x, b.y};
    } else if (type == 2) {
      rect = _FRECT{std::min(v.Points[0].x, v.Points[1].x), std::min(v.Points[0].y, v.Points[1].y),
                    std::max(v.Points[0].x, v.Points[1].x), std::max(v.Points[0].y, v.Points[1].y)};
    } else {
      v.GetBounds(rect);
    }
  } else if (type >= 11 && type <= 20 && e->IsS()) {
    const auto& s = static_cast<const QShapeS&>(*e);
    const double side = s.Size * mx * 1.25 * ratio;
    rect = _FRECT{s.Pos.x - side / 2, s.Pos.y - side / 2, s.Pos.x + side / 2, s.Pos.y + side / 2};
  } else if (type > 90 && e->IsT()) {
    _FRECT box;
    if (TextBox(h, static_cast<const QShapeT&>(*e), box)) rect = box;
  } else if (type >= 21 && type <= 90 && e->IsPat()) {
    const auto& p = static_cast<const QShapePat&>(*e);
    double side = p.Size * mx;
    _FPOINT o = p.Pos;
    RenderParams* rp = InquiryRenderParams(h, *set);
    const _PNTPAT* entry = rp ? RenderParams::FindPntPat(rp, p.RenderID, 1) : nullptr;
    const int kind = entry ? PntPatImageKind(entry) & kStyleImageKindMask : 0;
    double q = 0;
    if (kind == kStyleImageSymbol) {
      q = entry->Factor * 96 / 25.4;
      if (p.Size > 0 && entry->Image.Size() >= sizeof(_VSYMBOL)) {
        _VSYMBOL head;
        std::memcpy(&head, entry->Image.Data(), sizeof head);
        const double a = (std::fabs(head.Rect.x2 - head.Rect.x1) + std::fabs(head.Rect.y2 - head.Rect.y1)) / 2;
        if (a > 0) q = q * p.Size / a;
      }
      if (!p.Fix) {
        side *= ratio;
        q *= ratio;
      }
    } else if (kind == kStyleImageDib) {
      q = 1;
      if (p.Size > 0 && entry->Image.Size() >= 12) {
        int32_t wh[2];
        std::memcpy(wh, entry->Image.Data() + 4, sizeof wh);
        const int mean = (wh[0] + std::abs(wh[1])) / 2;
        if (mean > 0) q = p.Size * 96 / 25.4 / mean;
      }
    }
    if (kind == kStyleImageSymbol || kind == kStyleImageDib) {
      o.x -= PixelLengthToMap(h, entry->Spot[0] * q, true);
      o.y -= PixelLengthToMap(h, entry->Spot[1] * q, false);
    }
    rect = _FRECT{o.x, o.y, o.x + side, o.y + side};
  }
}

namespace {
// The answer of both inquiries: the element, its render parameters and rectangle.
struct Inquired {
  const QShapeElm* element = nullptr;
  RenderParams* params = nullptr;
  _FRECT rect{};
};

template <class Answer>
auto Inquire(QShapeHolder& h, double x, double y, Answer answer) {
  std::shared_lock<std::shared_mutex> lock;
  if (QSCache* entry = QShapeEntry(h)) lock = std::shared_lock<std::shared_mutex>(entry->UseLock());
  Inquired q;
  const int k = QShapeHitTest(h, h.set, _FPOINT(x, y), kQShapeInquirePixels, nullptr);
  q.element = k > 0 && h.set ? h.set->GetElm(k) : nullptr;
  if (q.element) {
    q.params = InquiryRenderParams(h, *h.set);
    QShapeElmRect(h, h.set, k, q.rect);
  }
  return answer(q);
}
}  // namespace

std::u16string QShapeInquire(QShapeHolder& h, double x, double y) {
  if (!h.set) return {};
  return Inquire(h, x, y, [](const Inquired& q) {
    std::u16string line;
    if (!q.element || !KvtQShape::DumpText(q.element, q.params, line)) return std::u16string();
    return line + HxFormat(u"\t%.8f,%.8f,%.8f,%.8f", q.rect.x1, q.rect.y1, q.rect.x2, q.rect.y2);
  });
}

int64_t QShapeInquireXml(QShapeHolder& h, int64_t handle, double x, double y) {
  if (!h.set) return 0;
  HxMemFile file;
  const bool made = Inquire(h, x, y, [&](const Inquired& q) {
    return q.element && QShapeWriteXmlDocument(q.element, q.params, q.rect, &file) == 1;
  });
  if (!made || file.GetLength() == 0 || !h.writeHandle) return 0;
  const int64_t written = h.writeHandle(handle, file.GetBufferPtr(), file.GetLength());
  return written > 0 ? written : 0;
}
