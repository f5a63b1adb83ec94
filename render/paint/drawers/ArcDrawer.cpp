// The arcs of a layer: lines with their stacked pens, vertex marks, arrows
// and label discs (code 101), circle fields at their label points (code 111).
#include "render/paint/drawers/ArcDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "db/KvtDbValueRecords.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDevicePath.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/drawers/ArcPens.h"
#include "render/paint/drawers/LineDrawer.h"
#include "style/RenderParams.h"

namespace {
constexpr uint32_t kFlagBkColour = 0x10000000;
constexpr int kStyleNull = 5;
constexpr uint32_t kItemMarkFlags = 0x20001;  // selected (bit 0) or marked (bit 17)

// The arcs the loops take: live, not hidden, their boxes meeting the clip
// box, in ID order, with the style keys their pens are chosen by (and
// the fields asked beside them).
FeatureCursor ArcsInView(const PaintDrawContext& ctx, const TextDrawCtx& pens, unsigned more = 0) {
  // The key field is -1 when the context draws with its own pen (background switch, no render
  // parameters, no table); ShownArc then hands an unset key to the pen choice, which takes the
  // default pen.
  return ctx.session.Source().Features(
      KIND_ARC, ctx.view.MapClip(), kFeatureGeometry | more | FeatureStyleKeyField(ArcPenDrawer::StyleKeyField(pens)));
}

// True for an arc of at least one segment.
bool DrawableArc(const FeatureView& f) { return f.pointCount >= 2 && f.points; }

// The road of the arcs' vertices to runs of device points: clipped to the
// clip box, repeated device points and steps below the view's minimum left
// out.
DevicePath ArcDevicePath(const PaintView& view) {
  // Whatever this path depends on must also be among the numbers LinePassParts looks kept parts up
  // by, because kept parts are used without walking the arc again.
  return DevicePath(PaintViewMapping(view)).ClipTo(view.MapClip()).ThinBelow(view.MinStepX(), view.MinStepY());
}

// The device parts of a line pass's arcs: those an earlier pass over the
// same layer, unchanged, left under the same affine mapping, clip and steps
// where the arc is the one it walked (its vertices where they were, its
// ends the same), else walked now; a pass that finds none keeps what it
// walks for later passes once it has walked every arc.
class LinePassParts {
public:
  LinePassParts(const PaintView& view, const KvtLayer* layer) {
    const MapViewTransform& xform = view.Transform();
    // Without a layer there is no owner to keep the parts under, and six affine numbers don't
    // describe a Web Mercator mapping. Both pointers then stay null, so Parts walks every arc and
    // Finish does nothing.
    if (!layer || xform.UsesWebMercator()) return;
    const HxMatrix3& m = xform.Affine().forward;
    const _FRECT& clip = view.MapClip();
    const double under[12] = {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[2][0],       m.m[2][1],
                              clip.x1,   clip.y1,   clip.x2,   clip.y2,   view.MinStepX(), view.MinStepY()};
    // The ID and change serial go beside the pointer, because an address alone would still match
    // after an edit, or for another layer placed at the same address.
    const PaintArcsOwner owner{layer, layer->GetId(), layer->GetChangeSerial64()};
    earlier_ = PaintFindKeptLines(owner, under);
    // With earlier parts found, fresh_ stays null: arcs that don't match them are walked for this
    // pass alone and not recorded.
    if (earlier_) return;
    fresh_ = std::make_unique<PaintKeptLines>();
    fresh_->owner = owner;
    std::copy(under, under + 12, fresh_->under);
  }
  // The pass walked every arc: what it walked is kept.
  void Finish() {
    // Moving fresh_ out leaves it null, so a second call does nothing. A pass that stops early
    // must not come here, or later passes would find a table that lacks the arcs it did not reach.
    if (fresh_) PaintKeepLines(std::move(fresh_));
  }

  // The result points either into the kept table, alive as long as this object, or into walked,
  // good until walked is filled again. The ID is used as an index and must not be negative, and
  // the arc needs at least one point, since its ends are read.
  LineParts Parts(int id, const FeatureArc& a, const DevicePath& path, DeviceParts& walked) {
    const size_t slot = static_cast<size_t>(id);
    if (earlier_ && slot < earlier_->arcs.size()) {
      const PaintKeptLine& k = earlier_->arcs[slot];
      // Only the address, the count and the two end vertices are compared, which costs the same
      // for an arc of any length. A change to an inner vertex has to show in the layer's change
      // serial instead.
      if (k.first == a.points && k.count == a.count && SameEnds(k, a))
        return {earlier_->points.data() + k.from, earlier_->lengths.data() + k.partsFrom, k.parts};
    }
    path.PolylineParts(a.points, a.count, walked);
    size_t pointCount = 0;
    // The part lengths say how many points are in use: lengths 3 and 2 mean the first 5 points,
    // and just those are copied below.
    for (int n : walked.lengths) pointCount += static_cast<size_t>(n);
    if (fresh_) {
      PaintKeptLines& t = *fresh_;
      // IDs of arcs that were not shown leave default entries between the recorded ones.
      if (slot >= t.arcs.size()) t.arcs.resize(slot + 1);
      PaintKeptLine& k = t.arcs[slot];
      k.first = a.points, k.count = a.count;
      const _FPOINT &p = a.points[0], &q = a.points[a.count - 1];
      k.ends[0] = p.x, k.ends[1] = p.y, k.ends[2] = q.x, k.ends[3] = q.y;
      // Places are kept as indices because both vectors may move while they grow. If the first arc
      // has parts of 3 and 2 points, it gets from 0 and partsFrom 0, and the next arc gets from 5
      // and partsFrom 2.
      k.from = static_cast<uint32_t>(t.points.size()), k.pointCount = static_cast<uint32_t>(pointCount);
      k.partsFrom = static_cast<uint32_t>(t.lengths.size()), k.parts = static_cast<uint32_t>(walked.lengths.size());
      t.points.insert(t.points.end(), walked.points.begin(), walked.points.begin() + static_cast<ptrdiff_t>(pointCount));
      t.lengths.insert(t.lengths.end(), walked.lengths.begin(), walked.lengths.end());
    }
    return {walked.points.data(), walked.lengths.data(), walked.lengths.size()};
  }

private:
  // The comparison is exact, without tolerance: a coordinate that differs in its last bit, or is
  // NaN, makes the arc be walked again.
  static bool SameEnds(const PaintKeptLine& k, const FeatureArc& a) {
    const _FPOINT &p = a.points[0], &q = a.points[a.count - 1];
    return k.ends[0] == p.x && k.ends[1] == p.y && k.ends[2] == q.x && k.ends[3] == q.y;
  }

  // Shared ownership keeps the table alive while line parts point into it, even if its other
  // holders let it go during the pass.
  std::shared_ptr<const PaintKeptLines> earlier_;
  std::unique_ptr<PaintKeptLines> fresh_;
};

// The line road of a layer's arcs: the kept device parts, each pen scaled
// by the map ratio of the kind's sizes.
class ArcLineRoad final : public LineRoad {
public:
  // The kept parts and the path are held by reference, so they have to outlive the road; DrawLines
  // declares both before it.
  ArcLineRoad(double ratio, LinePassParts& kept, const DevicePath& path)
      : m_ratio(ratio), m_kept(kept), m_path(path) {}
  // The copy still points at the vertices and box of the cursor's current view, so it has to be
  // set again for each arc before the line is drawn.
  void Set(int id, const FeatureArc& a) { m_id = id, m_arc = a; }

  // At ratio 1 the pen itself comes back without a copy. Otherwise the caller's scratch takes part
  // in the result, which must not be used after pen or scratch is gone.
  const _ARCPEN& ViewPen(const _ARCPEN& pen, int, _ARCPEN& scratch) const override {
    return m_ratio != 1.0 ? *ScalePenCopy(&pen, m_ratio, &scratch) : pen;
  }
  LineParts Parts() override { return m_kept.Parts(m_id, m_arc, m_path, m_walked); }

private:
  double m_ratio;
  LinePassParts& m_kept;
  const DevicePath& m_path;
  DeviceParts m_walked;  // reused by every arc
  int m_id = 0;
  FeatureArc m_arc;
};

// The arc pen of the project's render parameters under a key, or null.
const _ARCPEN* ProjectArcPen(const PaintDrawContext& ctx, int key) {
  RenderParams* rp = ctx.session.ProjectRenderParams();
  return rp ? RenderParams::FindArcPen(rp, key, 1) : nullptr;
}

// The metrics are millimetres: index 0 sizes the vertex marks, index 1 the default arrow and the
// label discs.
double Metric(const PaintDrawContext& ctx, int index) {
  return ctx.session.SysSettings().symbolMetric[index];
}

}  // namespace

// Fields are copied out bytewise, since the value is raw bytes with no promised alignment. Nothing
// is checked here: the caller must pass a whole value and a k from 0 to 2. Part 2, for example,
// starts at byte 4 + 80 = 84.
ArrowPart ReadArrowPart(const uint8_t* value, int k) {
  const uint8_t* b = value + kArcArrowPartOffset + kArcArrowPartStride * k;
  ArrowPart a{};
  std::memcpy(&a.type, b + 0, 4);
  std::memcpy(&a.colour, b + 4, 4);
  std::memcpy(&a.size, b + 8, 4);
  std::memcpy(&a.offset, b + 12, 4);
  a.fixedSize = b[16];
  a.penColour = b[17];
  std::memcpy(&a.width, b + 20, 4);
  return a;
}

void DrawArcArrowPreview(PaintCanvas& canvas, const RECT& cell, const uint8_t* value, int dpi) {
  const int h = cell.bottom - cell.top;
  if (!value || h <= 0 || cell.right <= cell.left) return;
  // A dpi of zero or less counts as 96, which gives about 3.78 pixels per millimetre.
  const double mm = (dpi > 0 ? dpi : 96) / 25.4;
  // A cell from 0 to 100 across and 0 to 20 down gives h 20, y 10, a line from x 10 to x 90 and
  // its centre at 50. A cell no wider than it is high leaves no line, and nothing is drawn.
  const int y = cell.top + h / 2, x1 = cell.left + h / 2, x2 = cell.right - h / 2, xm = (x1 + x2) / 2;
  if (x2 <= x1) return;
  const POINT line[2] = {{x1, y}, {x2, y}};
  canvas.StrokeSolidPolyline(line, 2, 0);
  for (int part = 0; part < 3; ++part) {
    const ArrowPart ap = ReadArrowPart(value, part);
    // Written as a negation so that a NaN size is skipped together with zero and negative ones.
    if (!(ap.size > 0) || ap.type < 1 || !ArcArrow::IsValidType(ap.type)) continue;
    const double size = std::min<double>(ap.size * mm, h);
    ArcArrow arrow(ap.type, ap.colour, ap.width * mm);
    if (part == 0) {
      arrow.Draw(canvas, size, xm, y, x1, y, 0, 0);
    } else if (part == 2) {
      arrow.Draw(canvas, size, xm, y, x2, y, 2, 0);
    } else {
      arrow.Draw(canvas, size, x1, y, xm, y, 1, 0);
      arrow.Draw(canvas, size, x2, y, xm, y, 1, 0);
    }
  }
}

// Both arguments are kept by reference and must outlive the drawer. The text context starts on the
// label row of ID 0; ShownArc moves it to the arc at hand before pens are chosen.
ArcDrawer::ArcDrawer(const PaintDrawContext& ctx, const PaintKindSetup& k)
    : m_ctx(ctx),
      m_k(k),
      m_text(k.rp, k.source->LabelRow(k.kind, 0), ProjectArcPen(ctx, k.bk ? 113 : 100), k.bk,
             k.bk && ctx.session.DispMode() && ctx.session.DispMode()->BkColor, k.disp->NoMark, 0) {
  m_text.Prepare(k.fields);
}

POINT ArcDrawer::DevicePoint(const _FPOINT& world) const {
  int x, y;
  m_ctx.view.MapToView(world, &x, &y);
  return POINT{x, y};
}

// An arc of the passes of code 101: drawable, its pens chosen (their number
// in *count), its first pen shown at the view scale, and (with MultiArcId)
// not drawn already by another layer of this paint.
bool ArcDrawer::ShownArc(const FeatureView& f, _ARCPEN* pens, int* count) {
  // The element is set before the pens are chosen, because the choice reads its flags and row from
  // m_text. At least pens[0] is then filled, and its scale range decides for the whole stack. The
  // shared-arc test comes last, so that only arcs passing the other tests reach it.
  if (!DrawableArc(f)) return false;
  m_text.SetElement(f.id, f.flags);
  const int n = ArcPenDrawer(m_ctx).SelectArcPens(pens, m_text, f.style, nullptr);
  if (count) *count = n;
  if (!m_ctx.view.IsScaleVisible(&pens[0].ScaleDispControl)) return false;
  return !PaintSkipSharedArc(m_ctx, f.id, ArcOf(f), PaintSharedArcs::kDrawn);
}

void ArcDrawer::Draw(const BYTE* group, int code) {
  // One buffer of the largest stack serves every pass; each arc overwrites the pens of the one
  // before.
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  if (code == draw_code::Value(DrawCode::kArcCircles)) {
    DrawCircles(pens.data());
    return;
  }
  // The two switch arrays are not indexed alike: label discs hang on group[0] and shape[3], and
  // lines need shape[0] alone. The order is the painting order, so marks lie over lines, arrows
  // over marks and discs on top.
  const BYTE* shape = m_k.disp->LDShape;
  if (shape[0]) DrawLines(pens.data());
  if (group[1] && shape[1]) DrawVertexMarks();
  if (group[2] && shape[2]) DrawArrows(pens.data());
  if (group[0] && shape[3]) DrawLabelDiscs(pens.data());
}

void ArcDrawer::DrawLines(_ARCPEN* pens) {
  const double ratio = m_k.SizeRatio(m_ctx.view);
  const DevicePath path = ArcDevicePath(m_ctx.view);
  LinePassParts kept(m_ctx.view, m_k.layer);
  ArcLineRoad road(ratio, kept, path);
  const LineDrawer lines(m_ctx, LinePenLay::kEntryPass, ratio, m_ctx.view.Dpi());
  bool cancelled = false;
  // The loop below leaves by break and not by return, so that the closing EndDeviceFigures is
  // reached on a cancel too.
  m_ctx.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kLines);
  FeatureCursor arcs = ArcsInView(m_ctx, m_text);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) {
      cancelled = true;
      break;
    }
    const int id = f->id;
    int count = 0;
    if (!ShownArc(*f, pens, &count)) continue;
    // The group opens only after the arc has passed its tests, so skipped arcs leave no group, and
    // it closes at the end of the turn.
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), KIND_ARC, id));
    road.Set(id, ArcOf(*f));
    lines.Draw(LineFeature{f->points, f->pointCount, pens, count, nullptr}, road);
    // The serial counts drawn arcs; those skipped above don't advance it.
    m_ctx.session.SetArcSerial(m_ctx.session.ArcSerial() + 1);
    // Only marked arcs need their label point (the half-length point is a walk along the arc).
    _FPOINT at;
    if ((f->flags & kItemMarkFlags) && m_ctx.session.Source().ArcLabelPoint(id, &at, nullptr, nullptr, 0) == 1)
      PaintAddItemMark(m_ctx, KIND_ARC, f->flags, at);
  }
  if (!cancelled) kept.Finish();
  m_ctx.canvas.EndDeviceFigures();
}

void ArcDrawer::DrawVertexMarks() {
  const int pen = PaintHoldPenForKey(m_ctx, m_k.bk ? 114 : 111);
  // Half the mark's size in pixels, at least 1. A metric of 1 mm at 96 dpi gives 0.5 * 96 / 25.4 =
  // 1.89, rounded to 2, so the cross spans 4 pixels.
  const int h = std::max(1, HxRound(Metric(m_ctx, 0) / 2 * m_ctx.view.Dpi() / 25.4));
  m_ctx.host.ClearPolyline();
  FeatureCursor arcs = ArcsInView(m_ctx, m_text);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    // No pens are chosen here, so the scale range of an arc's pen has no say over its vertex
    // marks.
    if (!DrawableArc(*f) || PaintSkipSharedArc(m_ctx, id, ArcOf(*f), PaintSharedArcs::kDrawn)) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), KIND_ARC, id));
    for (int i = 0; i < f->pointCount; ++i) {
      // An arc whose box meets the clip box may still have vertices outside it, hence a test for
      // each vertex.
      if (PointOutcode(f->points[i], m_ctx.view.MapClip())) continue;
      const POINT d = DevicePoint(f->points[i]);
      m_ctx.host.AddSegment(d.x - h, d.y - h, d.x + h, d.y + h);
      m_ctx.host.AddSegment(d.x - h, d.y + h, d.x + h, d.y - h);
    }
  }
  // The gathered segments are flushed while the held pen still exists. A cancel only breaks the
  // loop, so the marks gathered by then are flushed and the pen is dropped as well.
  m_ctx.host.FlushPolyline();
  m_ctx.canvas.DropDevicePen(pen);
}

void ArcDrawer::DrawArrows(_ARCPEN* pens) {
  const PaintView& view = m_ctx.view;
  _FIELDROLES roles;
  m_ctx.host.GetFieldRoles(m_ctx.session.Layer(), KIND_ARC, roles, nullptr, 0, m_k.bk);
  const double metric = Metric(m_ctx, 1);
  const double mm = view.Dpi() / 25.4;
  // Arrows that aren't of fixed size grow as the view zooms in: a layer scale of 1:10000 seen at
  // 1:5000 gives 2. The factor is 1 when either scale is not positive.
  const double scale = view.ScaleDenomiView() > 0 && view.LayerScaleDenomi() > 0
                           ? view.LayerScaleDenomi() / view.ScaleDenomiView()
                           : 1;
  const int pen = PaintHoldPenForKey(m_ctx, m_k.bk ? 115 : 112);
  m_ctx.host.ClearPolyline();
  // The label row is asked of the cursor only when an arrow field exists, as nothing else in this
  // pass reads it.
  FeatureCursor arcs = ArcsInView(m_ctx, m_text, roles.iArcArrow >= 0 ? kFeatureLabelText : 0u);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    if (!ShownArc(*f, pens)) continue;
    const _FPOINT* points = f->points;
    const int n = f->pointCount;
    const uint32_t flags = f->flags;
    // Needs the pens ShownArc has just filled; the low four bits of Style hold the line style.
    if (m_ctx.settings.m_bNullPenHideArrow && (pens[0].Style & 0xF) == kStyleNull) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), KIND_ARC, id));
    const uint8_t* value = nullptr;
    FeatureFieldValue stored;
    // The size must match exactly, because ReadArrowPart trusts the length. A value that is absent
    // or of another size leaves the pointer null, and the arc gets the default arrow.
    if (roles.iArcArrow >= 0 && f->labelRow.Value(roles.iArcArrow, FeatureFieldForm::kStored, stored) &&
        stored.stored && stored.size == kArcArrowSize)
      value = static_cast<const uint8_t*>(stored.stored);
    if (!value) {
      // The default arrow at the end: two wings at +-20 degrees.
      const _FPOINT& last = points[n - 1];
      if (PointOutcode(last, view.MapClip())) continue;
      const POINT P = DevicePoint(last), Q = DevicePoint(points[n - 2]);
      const double dx = P.x - Q.x, dy = P.y - Q.y, L = std::hypot(dx, dy);
      // The last two vertices can fall on one device point, which leaves no direction and would
      // divide by zero below.
      if (L <= 0) continue;
      // Makes each wing 1.3 times the metric long, whatever the length of the last segment. With a
      // metric of 2 mm at 96 dpi that is 9.83 pixels: for dx 10 and dy 0, s is 0.983 and the first
      // wing ends about 9.2 left of and 3.4 above the tip.
      const double s = metric * mm * 1.3 / L;
      const double w1x = (dx * 0.9396 - dy * 0.342) * s, w1y = (dx * 0.342 + dy * 0.9396) * s;
      const double w2x = (dx * 0.9396 + dy * 0.342) * s, w2y = (-dx * 0.342 + dy * 0.9396) * s;
      m_ctx.host.AddSegment(P.x, P.y, HxRound(P.x - w1x), HxRound(P.y - w1y));
      m_ctx.host.AddSegment(P.x, P.y, HxRound(P.x - w2x), HxRound(P.y - w2y));
      continue;
    }
    for (int part = 0; part < 3; ++part) {
      const ArrowPart ap = ReadArrowPart(value, part);
      // A built-in code below 1 draws nothing, while a code that isn't built in goes on to
      // DrawArrowEntry. An arc whose three parts are all skipped gets no arrow at all, since the
      // default one is for arcs without a value.
      if (!(ap.size > 0) || (ArcArrow::IsValidType(ap.type) && ap.type < 1)) continue;
      // This f hides the arc's view inside the loop, which is why points, n and flags were taken
      // from it before.
      const double f = ap.fixedSize ? 1.0 : scale;
      // The background flag wins and gives white, then the colour of the first pen if the part
      // asks for it, then the part's own colour.
      const COLORREF colour =
          (flags & kFlagBkColour) ? 0xFFFFFF : ap.penColour ? pens[0].Color : static_cast<COLORREF>(ap.colour);
      const double size = ap.size * mm * f, width = ap.width * mm * f;
      POINT T, F, E{};
      if (part != 1) {
        const LineEnd end = LineEndOf(m_ctx.view, points, n, part == 0);
        T = end.tip, F = end.from;
      } else {
        _FPOINT at;
        int seg = 0;
        // The middle arrow needs the label point and both vertices of its segment; without them
        // only this part is skipped.
        if (m_ctx.session.Source().ArcLabelPoint(id, &at, &seg, nullptr, 0) != 1 || seg < 0 || seg + 1 >= n)
          continue;
        T = DevicePoint(at), F = DevicePoint(points[seg]), E = DevicePoint(points[seg + 1]);
      }
      if (ArcArrow::IsValidType(ap.type)) {
        ArcArrow arrow(ap.type, colour, width);
        // Two arrows, one from each end of the segment, meet at the label point. The middle part
        // takes no offset, here or in the call below.
        if (part == 1) {
          arrow.Draw(m_ctx.canvas, size, F.x, F.y, T.x, T.y, 1, 0);
          arrow.Draw(m_ctx.canvas, size, E.x, E.y, T.x, T.y, 1, 0);
        } else {
          arrow.Draw(m_ctx.canvas, size, F.x, F.y, T.x, T.y, part, ap.offset * mm * f);
        }
        continue;
      }
      // Sizes go in as millimetres, already scaled by f; the entry's drawing turns them into
      // pixels itself.
      DrawArrowEntry(m_k.rp, ap.type, ap.size * f, part == 1 ? 0 : ap.offset * f, T, F, colour, ap.width * f);
    }
  }
  m_ctx.host.FlushPolyline();
  m_ctx.canvas.DropDevicePen(pen);
}

void ArcDrawer::DrawArrowEntry(RenderParams* rp, int type, double sizeMm, double offsetMm, POINT tip, POINT from,
                               COLORREF colour, double widthMm) {
  constexpr int kMax = ArcPenDrawer::kMaxPens;
  _PNTPAT* found[kMax];
  int n = RenderParams::FindArcArrows(rp, type, found, kMax);
  // The system's parameters are asked only when the given ones have no entry of this type.
  if (n <= 0 && m_ctx.session.SystemRenderParams())
    n = RenderParams::FindArcArrows(m_ctx.session.SystemRenderParams(), type, found, kMax);
  if (n <= 0) return;
  const _PNTPAT* e = found[0];
  // The first entry visible at the view scale is taken. If none is, e stays the first one found
  // and the test after the loop ends the call without drawing.
  for (int i = 0; i < n; ++i)
    if (m_ctx.view.IsScaleVisible(&found[i]->ScaleDispControl)) {
      e = found[i];
      break;
    }
  if (!m_ctx.view.IsScaleVisible(&e->ScaleDispControl)) return;
  _FPOINT t(tip.x, tip.y);
  const double dx = from.x - tip.x, dy = from.y - tip.y, len = std::hypot(dx, dy);
  // Moves the tip back along the line. With the tip at (100, 50), the line coming from (0, 50) and
  // an offset of 2 mm at 96 dpi, d is 7.56 and the tip goes to x 92.44. A line of zero length has
  // no direction and ignores the offset.
  if (offsetMm != 0 && len > 0) {
    const double d = offsetMm * m_ctx.view.Dpi() / 25.4;
    t.x += dx / len * d, t.y += dy / len * d;
  }
  // A line running right has angle 0 and one running up the screen pi / 2; the pattern call gets
  // pi minus the angle, so pi and pi / 2.
  double angle = std::atan2(-(tip.y - from.y), tip.x - from.x);  // device y grows downwards
  if (angle < 0) angle += 2 * std::numbers::pi;
  _ARCPEN penOver;
  _POLBRUSH brushOver;
  // A colour value above 0xFFFFFF means no override: null goes in for pen and brush, and the given
  // width is not used either.
  const bool over = colour <= 0xFFFFFF;
  if (over) penOver.Color = brushOver.Color = colour, penOver.Width = static_cast<float>(widthMm);
  PaintCanvas& canvas = HxGdiGraphics::IsLineDraw() ? m_ctx.canvas : m_ctx.canvas.Aliased();
  DrawPntPatVector(canvas, e, t, sizeMm, std::numbers::pi - angle, over ? &penOver : nullptr,
                   over ? &brushOver : nullptr, m_ctx.view.Dpi(), 0, 0, 1.0);
}

void ArcDrawer::DrawLabelDiscs(_ARCPEN* pens) {
  const _ARCPEN* e = ProjectArcPen(m_ctx, m_k.bk ? 115 : 112);
  PlainStyle disc;
  disc.stroked = false;
  disc.filled = true;
  disc.fill = e ? e->Color : 0;
  // The radius is cut, not rounded, and is at least 1: a metric of 2 mm at 96 dpi gives 3.78 and
  // so 3 pixels.
  const int r = std::max(1, static_cast<int>(Metric(m_ctx, 1) / 2 * m_ctx.view.Dpi() / 25.4));
  std::vector<RECT> boxes;
  FeatureCursor arcs = ArcsInView(m_ctx, m_text);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    _FPOINT at;
    // The order matters: at is filled by ArcLabelPoint and may be read by the clip test only after
    // that has returned 1.
    if (!ShownArc(*f, pens) || m_ctx.session.Source().ArcLabelPoint(id, &at, nullptr, nullptr, 0) != 1 ||
        PointOutcode(at, m_ctx.view.MapClip()))
      continue;
    const POINT d = DevicePoint(at);
    boxes.push_back(RECT{d.x - r, d.y - r, d.x + r, d.y + r});
  }
  // The discs are filled in one call after the loop, so those gathered before a cancel still
  // appear.
  PlainEllipses(m_ctx.canvas, disc, boxes.data(), static_cast<int>(boxes.size()));
}

void ArcDrawer::DrawCircles(_ARCPEN* pens) {
  _FIELDROLES roles;
  m_ctx.host.GetFieldRoles(m_ctx.session.Layer(), KIND_ARC, roles, nullptr, 0, m_k.bk);
  // Without a first circle field there is nothing to draw, so the arcs aren't even asked for.
  if (roles.iCircle[0] < 0) return;
  FeatureCursor arcs = ArcsInView(m_ctx, m_text);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    _FPOINT at;
    // The label point isn't held against the clip box, as the discs' is: a circle centred outside
    // can still reach into it.
    if (ShownArc(*f, pens) && m_ctx.session.Source().ArcLabelPoint(id, &at, nullptr, nullptr, 0) == 1)
      PaintDrawElementCircles(m_ctx, m_k.source->LabelRow(KIND_ARC, id), at, roles);
  }
}

int ArcDrawer::MidSegmentPoint(const FeatureArc& arc, const _FRECT& clip, _FPOINT& out) {
  if (arc.count < 2 || !arc.points) return 0;
  // The middle is taken by vertex count, not by length. With 5 vertices b is 2, and the segments
  // are tried in the order 2-3, 2-1, 3-4, 1-0.
  const int n = arc.count, b = (n - 1) / 2;
  auto visible = [&](int i, int j) {
    // Copies, because the clipping shortens them in place. The result is written only once a
    // segment is visible, so out stays as it was when the method returns 0.
    _FPOINT s = arc.points[i], e = arc.points[j];
    if (!ClipSegmentToView(s, e, clip)) return false;
    out = _FPOINT((s.x + e.x) / 2, (s.y + e.y) / 2);
    return true;
  };
  for (int k = 0; b - k >= 0 || b + k + 1 < n; ++k) {
    if (b + k + 1 < n && visible(b + k, b + k + 1)) return 1;
    if (b - k - 1 >= 0 && visible(b - k, b - k - 1)) return 1;
  }
  return 0;
}
