// Layer frames, selection and item marks, flag marks with their balloons,
// highlights, filled ellipses and circle fields.
#include "render/paint/drawers/MarkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleFileRecords.h"
#include "style/StyleRecords.h"
#include "util/HxFormat.h"

namespace {
// Render keys of the furniture.
constexpr int kPenCurrentFrame = 141, kPenOtherFrame = 142, kPenHiliteLine = 103;
constexpr int kBrushHilite = 201;
constexpr int kPatSelect = 301, kPatFlag = 302;

constexpr COLORREF kBalloonFill = 0xDCFFFF;  // light yellow
constexpr COLORREF kMarkRed = 0x0000FF, kMarkBlue = 0x400000;

RenderParams* MarkProjectRp(const PaintDrawArgs& a) { return a.session.ProjectRenderParams(); }

// ---- layer frames ------------------------------------------------------------------------
void FurnDrawLayerFrame(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  if (p.IsCancelled() || !a.group || !a.group[0] || !MarkProjectRp(a)) return;
  const _ARCPEN* pen = RenderParams::FindArcPen(MarkProjectRp(a), a.other ? kPenOtherFrame : kPenCurrentFrame, 1);
  KvtLayer* layer = a.session.Layer();
  _FPOINT c[4];
  if (!pen || !layer || !layer->GetCorners(c)) return;
  p.ClearPolyline();
  p.ResetPenPos();
  auto ring = [&] {
    for (int i = 0; i < 4; ++i) p.DrawClippedSegment(c[i], c[(i + 1) % 4]);
    p.FlushPolyline();
  };
  const int dpi = a.view.Dpi();
  const int lineDraw = HxGdiGraphics::IsLineDraw();
  const int lines = a.session.GdipLines();
  if (!a.graphics || (pen->GdiplusFlag & 1) || !lineDraw) {
    HPEN h = CreateArcPenObject(pen, dpi);
    SelectObject(a.dc, h ? static_cast<HGDIOBJ>(h) : GetStockObject(BLACK_PEN));
    SetBkMode(a.dc, TRANSPARENT);
    a.session.SetGdipLines(0);
    ring();
    SelectObject(a.dc, GetStockObject(BLACK_PEN));
    if (h) DeleteObject(h);
  } else {
    Gdiplus::Pen* g = CreateArcPenGdip(pen, dpi, lineDraw);
    Gdiplus::Pen* old = a.graphics->SelectPen(g);
    a.session.SetGdipLines(1);
    ring();
    a.graphics->SelectPen(old);
    HxGdiDeletePen(g);
  }
  a.session.SetGdipLines(lines);
}

// ---- item marks and flag marks -------------------------------------------------------------
void FurnDrawItemMarks(const PaintDrawArgs& a) {
  if (a.painter.IsCancelled() || !a.points || a.points->empty() || !MarkProjectRp(a)) return;
  const _PNTPAT* entry = RenderParams::FindPntPat(MarkProjectRp(a), kPatSelect, 1);
  if (!entry) return;
  const PaintDrawContext ctx = a.painter.DrawContext();
  for (const POINT& pt : *a.points)
    if (!DrawMarkSymbol(ctx, entry, pt.x, pt.y, 1.0, 0)) return;
}

void FurnDrawMarkers(const PaintDrawArgs& a) {
  const std::vector<_FLAGMARK>& marks = a.session.FlagMarks();
  if (a.painter.IsCancelled() || marks.empty()) return;
  const PaintDrawContext ctx = a.painter.DrawContext();
  const _FRECT& clip = a.view.MapClip();
  RenderParams* rp = MarkProjectRp(a);
  bool numbered = false;
  for (const _FLAGMARK& m : marks) {
    if (m.number != 0) {
      numbered = true;
      continue;
    }
    if (PointOutcode(m.pt, clip) || !rp) continue;
    const _PNTPAT* entry = RenderParams::FindPntPat(rp, m.type == 1 ? kPatFlag : kPatSelect, 1);
    if (!entry) continue;
    int x, y;
    a.view.MapToView(m.pt, &x, &y);
    DrawMarkSymbol(ctx, entry, x, y, 1.0, 0);
  }
  if (!numbered) return;
  const int dpi = a.view.Dpi();
  LOGFONTW lf = FurnitureGuiFont();
  lf.lfHeight = -16, lf.lfWidth = 0, lf.lfWeight = 900;
  HFONT font = CreateFontIndirectW(&lf);
  HBRUSH brush = CreateSolidBrush(kBalloonFill);
  HPEN pen = CreatePen(PS_SOLID, HxRound(0.15 * dpi / 25.4), 0);
  SelectObject(a.dc, font);
  SelectObject(a.dc, brush);
  SelectObject(a.dc, pen);
  SetTextAlign(a.dc, TA_LEFT);
  SetBkMode(a.dc, TRANSPARENT);
  for (const _FLAGMARK& m : marks) {
    if (m.number == 0 || PointOutcode(m.pt, clip)) continue;
    SetTextColor(a.dc, m.type ? kMarkRed : kMarkBlue);
    int x, y;
    a.view.MapToView(m.pt, &x, &y);
    DrawMarkerBalloon(a.dc, POINT{x, y}, FlagMarkText(m.number), dpi);
  }
  SelectObject(a.dc, GetStockObject(NULL_BRUSH));
  SelectObject(a.dc, GetStockObject(BLACK_PEN));
  SelectObject(a.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteObject(brush);
  DeleteObject(pen);
}

// ---- highlights ----------------------------------------------------------------------------
void FurnDrawHiliteLine(const PaintDrawArgs& a) {
  const std::vector<_FPOINT>* line = a.session.HiliteLine();
  if (a.painter.IsCancelled() || !line || line->size() < 2) return;
  KvtPaint& p = a.painter;
  HPEN pen = PaintCreatePenForKey(p.DrawContext(), kPenHiliteLine);
  const int lines = a.session.GdipLines();
  a.session.SetGdipLines(0);  // the pen is the device context's
  p.ClearPolyline();
  p.ResetPenPos();
  for (size_t i = 1; i < line->size(); ++i) p.DrawClippedSegment((*line)[i - 1], (*line)[i]);
  p.FlushPolyline();
  a.session.SetGdipLines(lines);
  SelectObject(a.dc, GetStockObject(BLACK_PEN));
  if (pen) DeleteObject(pen);
}

void FurnDrawHiliteArea(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  if (p.IsCancelled()) return;
  const _FRECT& clip = a.view.MapClip();
  if (a.session.HiliteMode() == 1) {
    const std::vector<_FPOINT>* area = a.session.HiliteArea();
    KvtLayer* layer = a.session.Mgr() ? KvtPaint::BaseLayerOf(a.session.Mgr()) : nullptr;
    if (!area || area->empty() || !layer) return;
    KvtLayer* before = a.session.Layer();
    p.BeginLayer(layer);
    PolFillState& st = a.session.PolFill();
    st.bGdip = 1, st.bMaskFill = 0, st.bMaskPath = 0;
    st.pBrush = PaintFindPolBrush(p.DrawContext(), kBrushHilite);
    p.BeginPolygon();
    _FPOINT lo = area->front(), hi = area->front();
    for (const _FPOINT& q : *area) {
      p.AddPolygonPoint(q);
      lo.x = std::min(lo.x, q.x), lo.y = std::min(lo.y, q.y);
      hi.x = std::max(hi.x, q.x), hi.y = std::max(hi.y, q.y);
    }
    if (!(PointOutcode(lo, p.View().MapClip()) & PointOutcode(hi, p.View().MapClip()))) {
      SelectObject(a.dc, GetStockObject(NULL_PEN));
      p.FillPolygon();
    }
    if (before && before != layer) p.BeginLayer(before);
    return;
  }
  if (a.session.HiliteMode() != 2) return;
  const _FRECT& r = a.session.HiliteRect();
  const _FPOINT A{r.x1, r.y1, 0}, B{r.x2, r.y2, 0};
  if (PointOutcode(A, clip) & PointOutcode(B, clip)) return;
  POINT da, db;
  a.view.MapToView(A, &da.x, &da.y);
  a.view.MapToView(B, &db.x, &db.y);
  const PaintDrawContext ctx = p.DrawContext();
  DrawFilledEllipse(ctx, POINT{std::min(da.x, db.x), std::min(da.y, db.y)},
                    POINT{std::max(da.x, db.x), std::max(da.y, db.y)}, PaintFindPolBrush(ctx, kBrushHilite), nullptr);
}

// ---- circle fields -------------------------------------------------------------------------
void FurnDrawCircleField(const PaintDrawArgs& a) {
  KvtLayer* layer = a.session.Layer();
  if (!a.table || !layer) return;
  _DBFIELD_DATA d;
  if (!a.table->GetData(a.arg, a.id, &d, 10) || !d.pValue || !d.pField ||
      d.pField->GetValueSize() < kCircleFieldSize)
    return;
  _ARCPEN pen;
  _POLBRUSH brush;
  double radius = 0, dx = 0, dy = 0;
  if (!CircleFieldValue(static_cast<const uint8_t*>(d.pValue), static_cast<size_t>(d.pField->GetValueSize()), pen,
                        brush, radius) ||
      !layer->MetersToDegLength(radius, &dx, &dy, &a.world) || !std::isfinite(dx) || !std::isfinite(dy))
    return;
  const _FPOINT A{a.world.x - dx, a.world.y + dy, 0}, B{a.world.x + dx, a.world.y - dy, 0};
  const _FRECT& clip = a.view.MapClip();
  if (PointOutcode(A, clip) & PointOutcode(B, clip)) return;
  POINT c1, c2;
  if (a.view.Rotation() != 0.0) {
    POINT c, k;
    a.view.MapToView(a.world, &c.x, &c.y);
    a.view.MapToView(B, &k.x, &k.y);
    CircleFieldDeviceBox(c, k, c1, c2);
  } else {
    POINT da, db;
    a.view.MapToView(A, &da.x, &da.y);
    a.view.MapToView(B, &db.x, &db.y);
    c1 = POINT{std::min(da.x, db.x), std::min(da.y, db.y)};
    c2 = POINT{std::max(da.x, db.x), std::max(da.y, db.y)};
  }
  DrawFilledEllipse(a.painter.DrawContext(), c1, c2, &brush, &pen);
}

// ---- filled ellipses -----------------------------------------------------------------------
int MarkAuroraBand(const PaintDrawContext& ctx, const _POLBRUSH& brush) {
  double f = 1.0;
  if (!brush.SizeFix && ctx.view.ScaleDenomi() > 0 && ctx.layer)
    f = ctx.layer->GetScaleDenomi() / ctx.view.ScaleDenomi();
  return HxRound(brush.AuroraWidth / 25.4 * ctx.view.Dpi() * f);
}

// The outline of the box's ellipse, 360 steps reversed, the first point repeated.
std::vector<POINT> MarkEllipseOutline(POINT c1, POINT c2) {
  const POINT c = FilledEllipseCentre(c1, c2);
  const double rx = c2.x + 1 - c.x, ry = c.y - (c1.y - 1);
  std::vector<POINT> out;
  out.reserve(361);
  for (int i = 0; i < 360; ++i) {
    const double t = -2.0 * std::numbers::pi * i / 360;
    out.push_back(POINT{HxRound(c.x + rx * std::cos(t)), HxRound(c.y + ry * std::sin(t))});
  }
  out.push_back(out.front());
  return out;
}

void MarkOutlineGdi(const PaintDrawContext& ctx, const _ARCPEN* pen, int x1, int y1, int x2, int y2) {
  if (!pen) return;
  HPEN h = CreateArcPenObject(pen, ctx.view.Dpi());
  if (!h) return;
  SelectObject(ctx.dc, h);
  SelectObject(ctx.dc, GetStockObject(NULL_BRUSH));
  Ellipse(ctx.dc, x1, y1, x2 + 1, y2 + 1);
  SelectObject(ctx.dc, GetStockObject(BLACK_PEN));
  DeleteObject(h);
}

// A memory context with a compatible bitmap, released with it.
struct MarkMemoryTile {
  MarkMemoryTile(HDC dc, int w, int h) : mem(CreateCompatibleDC(dc)), bm(CreateCompatibleBitmap(dc, w, h)) {
    if (mem && bm) old = SelectObject(mem, bm);
  }
  ~MarkMemoryTile() {
    if (mem && old) SelectObject(mem, old);
    if (bm) DeleteObject(bm);
    if (mem) DeleteDC(mem);
  }
  MarkMemoryTile(const MarkMemoryTile&) = delete;
  MarkMemoryTile& operator=(const MarkMemoryTile&) = delete;
  bool Ok() const { return mem && bm; }
  HDC mem;
  HBITMAP bm;
  HGDIOBJ old = nullptr;
};
}  // namespace

bool CircleFieldValue(const uint8_t* v, size_t n, _ARCPEN& pen, _POLBRUSH& brush, double& radius) {
  if (!v || n < static_cast<size_t>(kCircleFieldSize)) return false;
  int32_t size;
  std::memcpy(&size, v, sizeof size);
  std::memcpy(&radius, v + kCircleRadiusAt, sizeof radius);
  if (size != kCircleFieldSize || !std::isfinite(radius)) return false;
  // The pen and brush are stored records; their pictures never follow inside a cell.
  _ARCPENFILE pf;
  _POLBRUSHFILE bf;
  std::memcpy(&pf, v + 4, sizeof pf);
  std::memcpy(&bf, v + 272, sizeof bf);
  ArcPenFromFile(pf, pen);
  PolBrushFromFile(bf, brush);
  return true;
}

void CircleFieldDeviceBox(POINT centre, POINT corner, POINT& c1, POINT& c2) {
  const double l = std::hypot(double(centre.x - corner.x), double(centre.y - corner.y)) / std::numbers::sqrt2;
  c1 = POINT{static_cast<LONG>(centre.x - l), static_cast<LONG>(centre.y - l)};
  c2 = POINT{static_cast<LONG>(centre.x + l), static_cast<LONG>(centre.y + l)};
}

std::u16string FlagMarkText(int number) { return HxFormat(u"%02d", number); }

POINT FilledEllipseCentre(POINT c1, POINT c2) { return POINT{(c1.x + c2.x) / 2, (c1.y + c2.y) / 2}; }

int DrawFilledEllipse(const PaintDrawContext& ctx, POINT c1, POINT c2, const _POLBRUSH* brush, const _ARCPEN* pen) {
  const int x1 = c1.x, y1 = c1.y, x2 = c2.x, y2 = c2.y;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w < 1 || h < 1) return 1;
  const int dpi = ctx.view.Dpi();
  const double rate = ctx.view.LogPixelsRate();
  if (ctx.graphics && HxGdiGraphics::IsPolFill()) {
    if (brush && brush->Pattern == kPatternAurora) {
      DrawBrushAuroraEllipse(ctx.canvas, brush, x1, y1, w, h, MarkAuroraBand(ctx, *brush));
    } else if (brush) {
      const int mode = brush->Mode;
      POINT centre = FilledEllipseCentre(c1, c2);
      const POINT* centreAt = nullptr;
      std::vector<POINT> figure;
      if (mode >= kBrushModePathGradient) {
        if (mode == kBrushModePathGradientEc || mode == kBrushModePathGradientSurfEc) centreAt = &centre;
        if (mode == kBrushModePathGradientSurf || mode == kBrushModePathGradientSurfEc)
          figure = MarkEllipseOutline(c1, c2);
        else
          figure = {POINT{x1 - 2, y1 - 2}, POINT{x2 + 2, y2 + 2}};
      }
      Gdiplus::Brush* b = HxGdiCreateBrush(brush, figure.empty() ? nullptr : figure.data(),
                                           static_cast<int>(figure.size()), centreAt, rate);
      if (b) {
        ctx.graphics->FillEllipseWith(b, x1, y1, w, h);
        HxGdiDeleteBrush(b);
      }
    }
    if (pen) {
      Gdiplus::Pen* g = CreateArcPenGdip(pen, dpi, 1);
      if (g) {
        ctx.graphics->DrawEllipseWith(g, x1, y1, w, h);
        HxGdiDeletePen(g);
      }
    }
    return 1;
  }
  if (brush && brush->Pattern == kPatternAurora) {
    DrawBrushAuroraEllipse(ctx.canvas.Aliased(), brush, x1, y1, w, h, MarkAuroraBand(ctx, *brush));
    MarkOutlineGdi(ctx, pen, x1, y1, x2, y2);
    return 1;
  }
  if (brush && brush->Mode == kBrushModeTransparent) {
    // The hatch drawn off-screen on its background colour, copied with that
    // colour left out, so that the gaps show the map.
    const _FRECT& v = ctx.view.DeviceView();
    const int vw = static_cast<int>(v.x2 - v.x1 + 1.5), vh = static_cast<int>(v.y2 - v.y1 + 1.5);
    const bool small = w < vw && h < vh;
    const int tw = small ? w + 2 : vw, th = small ? h + 2 : vh;
    MarkMemoryTile tile(ctx.dc, tw, th);
    HBRUSH back = CreateSolidBrush(brush->ColorTP);
    HBRUSH hatch = CreatePolBrushObject(brush, 3, rate);
    if (tile.Ok() && back && hatch) {
      SelectObject(tile.mem, back);
      PatBlt(tile.mem, 0, 0, tw, th, PATCOPY);
      SelectObject(tile.mem, hatch);
      SelectObject(tile.mem, GetStockObject(NULL_PEN));
      if (small) Ellipse(tile.mem, 0, 0, w + 1, h + 1);
      else Ellipse(tile.mem, x1, y1, x2 + 1, y2 + 1);
      SelectObject(tile.mem, GetStockObject(NULL_BRUSH));
      SelectObject(tile.mem, GetStockObject(BLACK_PEN));
      TransparentBlt(ctx.dc, small ? x1 : 0, small ? y1 : 0, tw, th, tile.mem, 0, 0, tw, th, brush->ColorTP);
    }
    if (back) DeleteObject(back);
    if (hatch) DeleteObject(hatch);
    MarkOutlineGdi(ctx, pen, x1, y1, x2, y2);
    return 1;
  }
  HPEN hp = pen ? CreateArcPenObject(pen, dpi) : nullptr;
  HBRUSH hb = brush ? CreatePolBrushObject(brush, 2, rate) : nullptr;
  const int alpha = brush ? brush->Alpha : 255;
  HGDIOBJ penObj = hp ? static_cast<HGDIOBJ>(hp) : GetStockObject(NULL_PEN);
  HGDIOBJ brushObj = hb ? static_cast<HGDIOBJ>(hb) : GetStockObject(NULL_BRUSH);
  if (alpha < 1 || alpha > 254) {
    SelectObject(ctx.dc, penObj);
    SelectObject(ctx.dc, brushObj);
    Ellipse(ctx.dc, x1, y1, x2 + 1, y2 + 1);
  } else {
    MarkMemoryTile tile(ctx.dc, w, h);
    if (tile.Ok()) {
      PatBlt(tile.mem, 0, 0, w, h, WHITENESS);
      HGDIOBJ oldBrush = SelectObject(tile.mem, brushObj);
      Ellipse(tile.mem, 0, 0, w, h);
      SelectObject(tile.mem, oldBrush);
      AlphaBlend(ctx.dc, x1, y1, w, h, tile.mem, 0, 0, w, h,
                 BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
    }
    SelectObject(ctx.dc, penObj);
    SelectObject(ctx.dc, GetStockObject(NULL_BRUSH));
    Ellipse(ctx.dc, x1, y1, x2 + 1, y2 + 1);
  }
  SelectObject(ctx.dc, GetStockObject(BLACK_PEN));
  SelectObject(ctx.dc, GetStockObject(NULL_BRUSH));
  if (hp) DeleteObject(hp);
  if (hb) DeleteObject(hb);
  return 1;
}

bool DrawMarkSymbol(const PaintDrawContext& ctx, const _PNTPAT* entry, int x, int y, double factor, int blank) {
  const int kind = PntPatImageKind(entry);
  if (kind & kStyleImageExtended) return false;
  const int dpi = ctx.view.Dpi();
  switch (kind & kStyleImageKindMask) {
    case kStyleImageDib:
      DrawPntPatSymbol(ctx.canvas, entry, x, y, dpi / 96.0 * factor, dpi, blank, 1.0, kNoRecolor, 0.0);
      return true;
    case kStyleImageSymbol:
      DrawPntPatSymbol(ctx.canvas, entry, x, y, factor, dpi, blank, 1.0, kNoRecolor, 0.0);
      return true;
    default: return false;
  }
}

MarkerBalloon MarkerBalloonAt(POINT at, SIZE text, int dpi) {
  MarkerBalloon b;
  b.stem = HxRound(3 * dpi / 25.4);
  b.margin = HxRound(1 * dpi / 25.4);
  const int cx = text.cx, cy = text.cy, m = b.margin;
  const int L = at.x - (m + cx) / 2, T = at.y - b.stem - 2 - cy;
  b.box = RECT{L - 2, T - 2, L + cx + m + 4, T + cy + 4};
  b.corner = 3 * m;
  b.stemTop = POINT{at.x, T + cy + 4};
  b.stemEnd = POINT{at.x, at.y + 1};
  b.dot = RECT{at.x - 1, at.y - 1, at.x + 2, at.y + 2};
  b.text = POINT{L + m / 2, T};
  return b;
}

void DrawMarkerBalloon(HDC dc, POINT at, const std::u16string& text, int dpi) {
  SIZE ext{};
  const auto* w = reinterpret_cast<const WCHAR*>(text.c_str());
  GetTextExtentPoint32W(dc, w, static_cast<int>(text.size()), &ext);
  const MarkerBalloon b = MarkerBalloonAt(at, ext, dpi);
  RoundRect(dc, b.box.left, b.box.top, b.box.right, b.box.bottom, b.corner, b.corner);
  MoveToEx(dc, b.stemTop.x, b.stemTop.y, nullptr);
  LineTo(dc, b.stemEnd.x, b.stemEnd.y);
  Rectangle(dc, b.dot.left, b.dot.top, b.dot.right, b.dot.bottom);
  TextOutW(dc, b.text.x, b.text.y, w, static_cast<int>(text.size()));
}

LOGFONTW FurnitureGuiFont() {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  return lf;
}

void RegisterMarkDrawers(PaintDrawers& table) {
  table.Register(PaintOp::kLayerFrame, FurnDrawLayerFrame);
  table.Register(PaintOp::kItemMarks, FurnDrawItemMarks);
  table.Register(PaintOp::kMarkers, FurnDrawMarkers);
  table.Register(PaintOp::kHiliteLine, FurnDrawHiliteLine);
  table.Register(PaintOp::kHiliteArea, FurnDrawHiliteArea);
  table.Register(PaintOp::kCircleField, FurnDrawCircleField);
}
