// Vector symbols as layer elements and as a small project.
#include "project/VPatLayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "geom/GeomArrays.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbol.h"
#include "util/HxArray.h"

namespace {

// Layer and render parameters carry this one title, and NewVPatLayer also gives it to both tables
// as their render name.
constexpr char16_t kVPatTitle[] = u"VPatLayer";
constexpr int kCircleShape = 10;

// The pen that draws no line under polygon outlines (a local of each call:
// its key range is written whenever it is appended).
_ARCPEN HiddenPen() {
  // Each call builds an equal pen, so PenKey adds an entry for the first polygon and finds that
  // entry again for the later ones.
  _ARCPEN pen;
  SetStyleCaption(pen.Caption, u"HIDE");
  pen.Style = kPenNull;
  pen.Color = 0xFFFFFF;
  return pen;
}

// The key of an equal pen, else of the pen appended with the key one above the last pen's Range1.
int PenKey(RenderParams& params, _ARCPEN pen) {
  const int n = params.GetArcPenCount();
  for (int i = 0; i < n; ++i)
    if (ArcPenEquals(&params.ArcPenAt(i)->Record, &pen)) return params.ArcPenAt(i)->Record.Range0;
  // An empty list gives key 1; a last pen whose Range1 is 7 gives key 8. The pen is a by-value
  // copy, so writing its range leaves the caller's pen alone.
  const int key = (n > 0 ? params.ArcPenAt(n - 1)->Record.Range1 : 0) + 1;
  pen.Range0 = pen.Range1 = key;
  params.AddArcPens(&pen, 1, 0);
  return key;
}

// Same search and numbering as PenKey, but over the brush list. The two lists count separately, so
// a pen and a brush may both hold key 1.
int BrushKey(RenderParams& params, _POLBRUSH brush) {
  const int n = params.GetPolBrushCount();
  for (int i = 0; i < n; ++i)
    if (PolBrushEquals(&params.PolBrushAt(i)->Record, &brush)) return params.PolBrushAt(i)->Record.Range0;
  const int key = (n > 0 ? params.PolBrushAt(n - 1)->Record.Range1 : 0) + 1;
  brush.Range0 = brush.Range1 = key;
  params.AddPolBrushes(&brush, 1, 0);
  return key;
}

// The checked symbol's bytes, or null.
const uint8_t* SymbolOf(const StyleBlock& symbol) {
  // The check has to come before the header is read for SegCount. The pointer returned points into
  // the symbol's own bytes, so the symbol must outlive its use.
  if (!symbol.IsVSymbol() || !VSymbolCheck(symbol.Data(), symbol.Size())) return nullptr;
  return VSymbolGetHeader(symbol.Data()).SegCount > 0 ? symbol.Data() : nullptr;
}

// The row is the number of the element whose key is set; a layer without a table of this kind is
// passed over.
void SetKey(KvtLayer& layer, int kind, int field, int row, int key) {
  if (KvtDb* table = layer.GetDb(kind)) table->SetInt(field, row, key);
}

}  // namespace

std::unique_ptr<KvtLayer> NewVPatLayer() {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(kVPatTitle);
  for (int kind : {KIND_ARC, KIND_POL}) {
    KvtDb* table = layer->GetDb(kind);
    if (!table) continue;
    // The new field is looked up as the last one of the table, so nothing may add a field between
    // the two calls.
    if (table->AddFieldNamed(kFtInteger, u"RenderID", 0, 1))
      if (KvtDbField* f = table->GetField(table->GetFieldCount() - 1)) f->RenderMainKey = 1;
    layer->SetRenderName(kind, kVPatTitle);
  }
  return layer;
}

std::unique_ptr<RenderParams> NewVPatRenderParams() {
  auto params = std::make_unique<RenderParams>();
  params->SetTitle(kVPatTitle);
  return params;
}

int AddVSymbolToLayer(KvtLayer& layer, RenderParams& params, int arcField, int polField, const StyleBlock& symbol,
                      const _FPOINT2D& spot, double size, const _FPOINT2D& position, double angle) {
  // A malformed or empty symbol adds nothing, and the result is still 1.
  const uint8_t* block = SymbolOf(symbol);
  if (!block) return 1;
  // The negated angle makes the turn clockwise. With spot 0,0, size 2 and an angle of pi/2, point
  // 1,0 gives dx 2, c 0 and n -1, and so lands at position + (0,-2).
  const double c = std::cos(-angle), n = std::sin(-angle);
  auto place = [&](const _FPOINT& p) {
    const double dx = (p.x - spot.x) * size, dy = (p.y - spot.y) * size;
    const _FPOINT mm = angle != 0.0 ? _FPOINT(dx * c - dy * n + position.x, dx * n + dy * c + position.y)
                                    : _FPOINT(dx + position.x, dy + position.y);
    _FPOINT world;
    // When the layer cannot convert the point, the sheet coordinates themselves serve as world
    // coordinates, so no point of a segment is dropped.
    if (!layer.MmToWorld(mm, world)) world = mm;
    world.z = 0;
    return world;
  };
  const int segments = VSymbolGetHeader(block).SegCount;
  const uint8_t* at = VSymbolFirstSegment(block);
  for (int s = 0; s < segments && at; ++s, at = VSymbolNextSegment(at)) {
    const _VPATSEGMENT seg = VSymbolGetSegment(at);
    HxArray<_FPOINT> points;
    for (int i = 0; i < seg.Count; ++i) points.Add(place(VSymbolGetPoint(at, i)));
    int arc = 0;
    // A circle is stored as two points, centre and rim. A segment with the circle flag but another
    // point count is drawn as a plain polyline.
    if ((seg.Kind & kVPatCircle) && seg.Count == 2) {
      const _FPOINT centre = points[0], rim = points[1];
      // The radius is measured between the placed points, so it already contains the scale and the
      // conversion to world coordinates.
      const double r = std::hypot(rim.x - centre.x, rim.y - centre.y);
      HxArray<_FPOINT> ring;
      CirclePolylineFrom(centre, r, rim, 1, 360, ring);
      arc = layer.AddArcFromArray(ring, -1);
      // The arc is fetched again by its number because the shape record also takes the arc's TM
      // value.
      const _ARC* a = arc > 0 ? layer.GetArc(arc, 1) : nullptr;
      if (a && layer.GetSplineFits())
        layer.GetSplineFits()->SetShape(arc, {centre, rim}, kCircleShape, static_cast<uint32_t>(a->TM));
    } else {
      arc = layer.AddArcFromArray(points, -1);
    }
    // A segment the layer refused registers no pen and no brush; the loop goes on with the next
    // one.
    if (arc <= 0) continue;
    switch (seg.Kind & kVPatKindMask) {
      case kVPatLine: {
        _ARCPEN pen;
        VPatPenToArcPen(seg.Style.Pen, pen);
        SetKey(layer, KIND_ARC, arcField, arc, PenKey(params, pen));
        break;
      }
      case kVPatPolygon: {
        // The outline gets the pen that draws nothing, so only the polygon's brush shows.
        SetKey(layer, KIND_ARC, arcField, arc, PenKey(params, HiddenPen()));
        _POLBRUSH brush;
        VPatBrushToPolBrush(seg.Style.Brush, brush);
        const int key = BrushKey(params, brush);
        // Only a ring that closes bounds a polygon; an open one stays an arc.
        const int ring[1] = {arc};
        // The polygon's row is taken as the table count right after AddPol, which relies on the
        // new polygon being the last row. No other polygon may be added between the two.
        const _ARC* a = layer.GetArc(arc, 1);
        if (a && a->N1 == a->N2 && layer.AddPol(ring, 1, -1, 0) > 0)
          SetKey(layer, KIND_POL, polField, layer.GetTableCount(KIND_POL), key);
        break;
      }
      // The arc of any other kind stays in the layer without a render key from here.
      default:
        break;
    }
  }
  return 1;
}

int AddPntPatToLayer(KvtLayer& layer, RenderParams& params, int arcField, int polField, const _PNTPAT& pattern,
                     const _FPOINT2D& position, double scale, double angle) {
  if (!pattern.Image.IsVSymbol()) return 0;
  // The two scales multiply: scale 3 with Factor 0.5 places the symbol at size 1.5.
  return AddVSymbolToLayer(layer, params, arcField, polField, pattern.Image,
                           _FPOINT2D(pattern.Spot[0], pattern.Spot[1]), scale * pattern.Factor, position, angle);
}

std::unique_ptr<KvtMgr> MakeVPatProject(const StyleBlock& symbol, const _FPOINT2D& spot, const _PNTPAT* pattern) {
  const uint8_t* block = SymbolOf(symbol);
  if (!block) return nullptr;
  std::unique_ptr<KvtLayer> layer = NewVPatLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  const _VSYMBOL head = VSymbolGetHeader(block);
  _COORDINFO info = layer->GetCoordInfo();
  info.CoordType = 3;
  // A symbol rectangle running from 10 to 30 in x gives a sheet 20 wide. The frame is set before
  // the symbol is added because the points are converted through the layer's frame.
  info.PaperSize.x = head.Rect.x2 - head.Rect.x1;
  info.PaperSize.y = head.Rect.y2 - head.Rect.y1;
  layer->SetData(info);
  // Using the spot as position too, with size 1 and angle 0, cancels the shift: (p - spot) + spot
  // = p. Field 0 of both tables receives the keys.
  AddVSymbolToLayer(*layer, *params, 0, 0, symbol, spot, 1.0, spot, 0.0);
  if (!layer->AnyArc()) return nullptr;
  auto project = std::make_unique<KvtMgr>(nullptr, 0);
  if (pattern && pattern->Caption[0]) {
    project->SetTitle(pattern->Caption);
    layer->SetTitle(pattern->Caption);
  }
  // Ownership passes only after AddLayer succeeded. On failure the unique_ptr still frees the
  // layer, and the project goes with it.
  if (!project->AddLayer(layer.get())) return nullptr;
  layer.release();  // the project owns it now
  // Refused render parameters do not fail the project; they are freed here and the layer stays.
  if (project->AddRenderParams(params.get())) params.release();
  return project;
}

std::unique_ptr<KvtMgr> MakeVPatProjectFromPntPat(const _PNTPAT& pattern) {
  if (!pattern.Image.IsVSymbol()) return nullptr;
  return MakeVPatProject(pattern.Image, _FPOINT2D(pattern.Spot[0], pattern.Spot[1]), &pattern);
}

int NormalizeVSymbol(_PNTPAT& pattern) {
  const uint8_t* block = SymbolOf(pattern.Image);
  if (!block) return 0;
  // All edits go into this copy, so the entry stays as it was on the early return below and
  // changes only once the box is known.
  std::vector<uint8_t> bytes(pattern.Image.Data(), pattern.Image.Data() + pattern.Image.Size());
  const _VSYMBOL head = VSymbolGetHeader(bytes.data());
  _FRECT box;
  bool any = false;
  auto grow = [&](double x1, double y1, double x2, double y2) {
    // The first call seeds the box with its own values, so the initial contents of the box never
    // count as an extent.
    if (!any) box = _FRECT(x1, y1, x2, y2), any = true;
    box.x1 = std::min(box.x1, x1), box.y1 = std::min(box.y1, y1);
    box.x2 = std::max(box.x2, x2), box.y2 = std::max(box.y2, y2);
  };
  std::vector<size_t> offsets;  // of each segment in `bytes`
  const uint8_t* at = VSymbolFirstSegment(bytes.data());
  for (int s = 0; s < head.SegCount && at; ++s, at = VSymbolNextSegment(at)) {
    offsets.push_back(static_cast<size_t>(at - bytes.data()));
    const _VPATSEGMENT seg = VSymbolGetSegment(at);
    if ((seg.Kind & kVPatCircle) && seg.Count == 2) {
      const _FPOINT p0 = VSymbolGetPoint(at, 0), p1 = VSymbolGetPoint(at, 1);
      const double rx = std::abs(p0.x - p1.x), ry = std::abs(p0.y - p1.y);
      grow(p0.x - rx, p0.y - ry, p0.x + rx, p0.y + ry);
    } else {
      for (int i = 0; i < seg.Count; ++i) {
        const _FPOINT p = VSymbolGetPoint(at, i);
        grow(p.x, p.y, p.x, p.y);
      }
    }
  }
  if (!any) return 0;
  // A box from 10 to 30 in x has margin 1 and becomes 9 to 31, so a point at 10 moves to 1 and the
  // frame is 22 wide. A flat symbol has height 0 and gets no margin in y.
  const double mx = box.Width() * 0.05, my = box.Height() * 0.05;
  box = _FRECT(box.x1 - mx, box.y1 - my, box.x2 + mx, box.y2 + my);
  for (size_t off : offsets) {
    const _VPATSEGMENT seg = VSymbolGetSegment(bytes.data() + off);
    for (int i = 0; i < seg.Count; ++i) {
      // Only the two leading doubles of a point are rewritten; what follows them in the point is
      // kept. The memcpy avoids relying on the alignment of the packed bytes.
      uint8_t* p = bytes.data() + off + kVPatSegmentHeadSize + static_cast<size_t>(i) * kVPatPointSize;
      double xy[2];
      std::memcpy(xy, p, sizeof xy);
      xy[0] -= box.x1, xy[1] -= box.y1;
      std::memcpy(p, xy, sizeof xy);
    }
  }
  // The spot moves by the same amount as the points, so p - spot, which AddVSymbolToLayer places,
  // does not change.
  pattern.Spot[0] -= box.x1, pattern.Spot[1] -= box.y1;
  const _FRECT frame(0, 0, box.Width(), box.Height());
  std::memcpy(bytes.data() + offsetof(_VSYMBOL, Rect), &frame, sizeof frame);
  pattern.Image = StyleBlock::Adopt(std::move(bytes));
  return 1;
}
