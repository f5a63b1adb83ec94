// The measured boxes of texts and point symbols on the search's device and
// the hit tests that take them: a click inside the box that the text or the
// symbol covers is an inside hit; otherwise the position decides as a vertex.
#include <cmath>
#include <cstring>
#include <vector>

#include "coord/MapViewTransform.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextTypes.h"
#include "shape/EShapeHit.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

// The element's layer as the painter takes it: its id's, else the first.
const EShapeLayer* PainterLayer(const KvtEShape* doc, const KvtEShapeElm& e) {
  // Without a document there is no layer, and the box methods then fall back to the element's own
  // pack.
  if (!doc) return nullptr;
  if (const EShapeLayer* layer = doc->FindLayer(static_cast<int>(e.Layer))) return layer;
  return doc->GetLayerAt(0);
}

_FPOINT DevicePoint(const MapViewTransform& view, const _FPOINT& p) {
  _FPOINT d;
  view.WorldToDevice(p, &d.x, &d.y, &d.z);
  return d;
}

// An inside hit when the device position lies in the box closed by its first corner.
int InsideBox(ESFindByPos& s, const _FPOINT box[4]) {
  // The corners must be in device coordinates, because they are tested against devicePos and not
  // pos. Setup fills devicePos only when it has a view, so callers check for one first.
  const std::vector<_FPOINT> ring = {box[0], box[1], box[2], box[3], box[0]};
  if (!PointInPolygon(s.devicePos, ring)) return 0;
  s.AddHit(0, kEShapeHitInside, 0, nullptr);
  return kEShapeHitInside;
}

// Texts and points: their position as the one vertex.
int PositionHit(ESFindByPos& s, const _FPOINT& pos) {
  if (!s.IsVertexPass() || PointOutcode(pos, s.box)) return 0;
  const double d = std::hypot(pos.x - s.pos.x, pos.y - s.pos.y);
  // Same limits as VertexRule: inside the box, within the mean radius if elliptic, and no farther
  // than the best so far. These are world units, unlike the boxes.
  if ((s.elliptic && d > s.meanRadius) || d > s.best) return 0;
  s.best = d;
  s.AddHit(0, kEShapeHitVertex, d, &pos);
  return kEShapeHitVertex;
}

}  // namespace

int KvtEShapeText::GetTextBox(const ESFindByPos& s, _FPOINT out[4]) const {
  if (!s.view || !s.dc) return 0;
  const EShapeLayer* layer = PainterLayer(s.doc, *this);
  const EShapeTextPack& pack = layer && m_Pack.bylayer ? layer->text : m_Pack;
  LOGFONTW font = pack.font;
  // The size is in millimetres, 25.4 to the inch: 2.54 at 96 dpi gives 9.6 pixels.
  double h = pack.size[0] / 25.4 * s.dpi;
  // Text that is not fixed scales with the map: a reference scale of 1000 viewed at 2000 halves
  // the 9.6 above to 4.8.
  if (!pack.fix && layer && s.scale > 0) h = h * layer->refscale / s.scale;
  // A negative lfHeight asks GDI for character height, not cell height. Heights of 5 or less
  // become 6, so the 4.8 above truncates to 4 and ends as -6.
  int height = -static_cast<int>(std::trunc(std::fabs(h)));
  if (std::abs(height) <= 5) height = -6;
  font.lfHeight = height;
  font.lfWidth = 0;
  HFONT made = CreateFontIndirectW(&font);
  if (!made) return 0;
  SetTextAlign(s.dc, 0);
  HGDIOBJ old = SelectObject(s.dc, made);
  // DT_CALCRECT only measures, drawing nothing, and DT_NOPREFIX keeps an ampersand as a character
  // of its own.
  RECT r{0, 0, 0, 0};
  DrawTextW(s.dc, reinterpret_cast<const WCHAR*>(string.c_str()), static_cast<int>(string.size()), &r,
            DT_CALCRECT | DT_NOPREFIX);
  // The font must leave the device context before it is deleted, since GDI objects may not be
  // deleted while selected.
  SelectObject(s.dc, old);
  DeleteObject(made);
  const double w = r.right - r.left, ht = r.bottom - r.top;
  const _FPOINT d = DevicePoint(*s.view, pos);
  const double theta = angle[1] * M_PI / 180 + s.view->GetAngle();
  const double c = std::cos(theta), sn = std::sin(theta);
  // The position is corner 1. At theta 0 the width runs along +x and the height along +y; at 90
  // degrees the width runs along -y.
  out[0] = _FPOINT(d.x + sn * ht, d.y + c * ht);
  out[1] = _FPOINT(d.x, d.y);
  out[2] = _FPOINT(d.x + c * w, d.y - sn * w);
  out[3] = _FPOINT(out[0].x + c * w, out[0].y - sn * w);
  return 1;
}

int KvtEShapePoint::GetSymbolBox(const ESFindByPos& s, _FPOINT out[4]) const {
  if (!s.view) return 0;
  const EShapeLayer* layer = PainterLayer(s.doc, *this);
  const EShapePointPack& pack = layer && m_Pack.bylayer ? layer->point : m_Pack;
  const _PNTPAT* pattern = RenderParams::FindPntPat(s.renderParams, pack.symbol, 1);
  if (!pattern) return 0;
  const int kind = PntPatImageKind(pattern);
  if (kind & kStyleImageExtended) return 0;
  double size = pack.size;
  // Scaling uses only the layer that the element's id finds. The first layer, when it stands in,
  // supplies the pack but no scale ratio.
  const EShapeLayer* own = s.doc ? s.doc->FindLayer(static_cast<int>(Layer)) : nullptr;
  if (!pack.fix && own && s.scale > 0) size = size * own->refscale / s.scale;
  // A symbol under 3 whole pixels gets no box, leaving the position to decide: 0.7 mm at 96 dpi is
  // 2.6 pixels and fails, 0.8 mm is 3.02 and passes.
  if (std::trunc(size / 25.4 * s.dpi) < 3) return 0;
  const _FPOINT d = DevicePoint(*s.view, pos);
  const double ax = pattern->Spot[0], ay = pattern->Spot[1];
  double left, right, ya, yb;
  if (kind == kStyleImageSymbol) {
    _VSYMBOL head;
    // The header is copied out only after the length check, and by memcpy, so the image bytes need
    // no particular alignment.
    if (pattern->Image.Size() < sizeof head) return 0;
    std::memcpy(&head, pattern->Image.Data(), sizeof head);
    const _FRECT& e = head.Rect;
    if (!(e.x2 > e.x1)) return 0;
    // Pixels per symbol unit, chosen so that the rectangle's width spans the size. A width of 10
    // units at 25.4 mm and 96 dpi gives 9.6; with the spot at mid-width the box reaches 48 pixels
    // to each side.
    const double c = size / (e.x2 - e.x1) * s.dpi / 25.4;
    left = d.x - (ax - e.x1) * c;
    right = d.x + (e.x2 - ax) * c;
    // Symbol y grows opposite to device y, hence the plus for y1 and the minus for y2.
    ya = d.y + (ay - e.y1) * c;
    yb = d.y - (e.y2 - ay) * c;
  } else if (kind == kStyleImageDib) {
    int32_t w0 = 0, h0 = 0;
    if (pattern->Image.Size() < 40) return 0;
    // Width and height sit at bytes 4 and 8 of the 40-byte bitmap header. The height may be
    // negative for top-down rows, so its absolute value is used below.
    std::memcpy(&w0, pattern->Image.Data() + 4, 4);
    std::memcpy(&h0, pattern->Image.Data() + 8, 4);
    if (w0 <= 0) return 0;
    const double w = size / 25.4 * s.dpi, h = w * std::abs(h0) / w0;
    left = d.x - ax;
    right = d.x + w - ax;
    ya = d.y + ay;
    yb = d.y - h - ay;
  } else {
    return 0;
  }
  out[0] = _FPOINT(left, ya);
  out[1] = _FPOINT(left, yb);
  out[2] = _FPOINT(right, yb);
  out[3] = _FPOINT(right, ya);
  return 1;
}

int KvtEShapeText::HitTest(ESFindByPos& s) {
  _FPOINT box[4];
  // The cheap conditions come first, so a font is created and measured only for a non-empty text
  // on an inside pass. A miss of the box still falls through to the position.
  if (s.IsInsidePass() && !string.empty() && s.view && s.dc && GetTextBox(s, box) && InsideBox(s, box))
    return kEShapeHitInside;
  return PositionHit(s, pos);
}

int KvtEShapePoint::HitTest(ESFindByPos& s) {
  _FPOINT box[4];
  if (s.IsInsidePass() && s.view && s.renderParams && GetSymbolBox(s, box) && InsideBox(s, box))
    return kEShapeHitInside;
  return PositionHit(s, pos);
}
