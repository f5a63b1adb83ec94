// The polygons of a layer: the fill levels and the label pass. A polygon
// whose rings name a missing or dead arc is passed over; the layer is never
// written.
#include "render/paint/drawers/PolygonDrawer.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "layer/KvtLayer.h"
#include "geom/Outcode.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/PolygonAccumulator.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

constexpr uint32_t kPolSelected = 0x1;
constexpr uint32_t kPolHiddenOrExcluded = 0x2 | 0x8;
constexpr uint32_t kPolMarked = 0x20000;
constexpr uint32_t kPolBackground = 0x10000000;
constexpr int kFlaggedFillAny = 0x30020001;   // a flagged-only fill is due
constexpr uint32_t kFlaggedFillRow = 0x10020001;  // rows of the flagged-only fill
constexpr int kBrushBackground = 200;
constexpr int kBrushSelected = 202;
constexpr int kPolygonMarkList = 4;
constexpr int kAskAhead = 4;  // arcs of a ring asked for ahead of the walk
constexpr int kAskedVertices = 24;  // of an arc asked for ahead, from its first

// One call of DrawPolygons on one layer: the level walk and the rows.
class PolygonPass {
public:
  PolygonPass(const PaintDrawContext& ctx, KvtLayer& layer, const LayerFeatureSource& source, PolFillState& state,
              PaintKeptRuns* keptRuns)
      : p_(ctx), acc_(ctx), layer_(layer), src_(source), s_(state), count_(source.TableCount(KIND_POL)),
        fields_(kFeatureGeometry | FeatureStyleKeyField(state.nKeyField) | (state.bLabels ? kFeatureLabelText : 0u)) {
    acc_.KeepRunsIn(keptRuns);
  }

  // Levels 1, 2, ... until a level holds no live polygon.
  void WalkLevels();
  void DrawFlaggedRows();
  // One label per union of the map, at the candidate PickLabelCandidate
  // picks; none when the union's pilot offered no label point.
  void DrawUnionLabels();

private:
  void DrawRow(const FeatureView& f);
  bool InLabelMode() const { return s_.bLabels != 0; }
  bool Poll() {
    const bool due = (s_.nPollMask & s_.nCounter) == 1;
    ++s_.nCounter;
    return due && p_.host.IsCancelled();
  }
  const _POLBRUSH* ChooseBrush(const FeatureView& f, bool* rowDone);
  const _POLBRUSH* WithColorValue(const _POLBRUSH* brush, int row);
  // Asks for the first and last vertices of the arc ref names, if live.
  void AskAhead(const FeatureRings& rings, int32_t ref) const;
  void AddArc(const FeatureArc& arc, int32_t ref, bool forward, int firstFlags);
  bool AddOutline(const FeatureRings& rings, _FPOINT* closing);
  // AddOutline's checks of the outline's arcs, nothing added.
  bool OutlineLive(const FeatureRings& rings);
  // The feature's rings in the accumulator; false when an arc is missing or dead.
  bool AddRings(const FeatureRings& rings);
  bool AddHoles(const FeatureRings& rings, const _FPOINT& closing);
  bool LabelAllowed(const FeatureView& f);
  void PlaceLabel(const FeatureView& f);
  void AddMark(const FeatureView& f);

  const PaintDrawContext& p_;
  PolygonAccumulator acc_;
  KvtLayer& layer_;  // handed to the painter's polygon labels
  const LayerFeatureSource& src_;
  PolFillState& s_;
  const int count_;
  const unsigned fields_;  // what the pass asks of each polygon: its rings, its render key and (labels) its row
  _POLBRUSH colored_;  // a brush entry with the row's Color value
  // The polygons of the unions' label candidates (s_.pUnionMap), in the same order.
  std::map<int, std::vector<FeatureView>> unionMembers_;
};

void PolygonPass::WalkLevels() {
  // The polygons in paint order, level by level (a level's polygons drawn
  // before any polygon inside them); the paint is asked at each level's end.
  FeatureCursor polygons = src_.Features(KIND_POL, p_.view.MapClip(), fields_ | kFeaturePaintOrder);
  if (Poll()) return;
  s_.nLevel = 0;
  while (const FeatureView* f = polygons.Next()) {
    if (f->level != s_.nLevel) {
      if (s_.nLevel > 0 && p_.host.IsCancelled()) return;
      s_.nLevel = f->level;
    }
    if (Poll()) return;
    DrawRow(*f);
  }
}

void PolygonPass::DrawFlaggedRows() {
  FeatureCursor polygons = src_.Features(KIND_POL, FeatureBoxEverywhere(), fields_);
  while (!p_.host.IsCancelled()) {
    const FeatureView* f = polygons.Next();
    if (!f) return;
    if (f->flags & kFlaggedFillRow) DrawRow(*f);
  }
}

// Vertices 0 to n - 2 forward, n - 1 down to 1 backward; the first with firstFlags.
// The arc's number lets the accumulator thin it once a paint for all its rings.
void PolygonPass::AddArc(const FeatureArc& arc, int32_t ref, bool forward, int firstFlags) {
  const int n = arc.count;
  acc_.AddRun(forward ? arc.points : arc.points + (n - 1), n - 1, forward ? 1 : -1, firstFlags, ArcNumber(ref),
              arc.box);
}

// The arcs of a ring lie anywhere in the layer's vertices: the ends of the
// arcs a ring takes a few arcs on are asked for while the arc before them is
// walked, the first few before the ring starts (an arc of a few vertices is
// walked sooner than its vertices arrive).
void PolygonPass::AskAhead(const FeatureRings& rings, int32_t ref) const {
  FeatureArc arc;
  if (!rings.Arc(ref, arc)) return;
  // The first lines of its vertices (the thinning asks for the rest as it
  // walks them) and its last vertex.
  const char* first = reinterpret_cast<const char*>(arc.points);
  const size_t head = static_cast<size_t>(std::min(arc.count, kAskedVertices)) * sizeof(_FPOINT);
  for (size_t at = 0; at < head; at += 64) __builtin_prefetch(first + at);
  __builtin_prefetch(arc.points + (arc.count - 1));
}

bool PolygonPass::AddOutline(const FeatureRings& rings, _FPOINT* closing) {
  const FeatureRing& ring = rings.outline;
  if (ring.count <= 0 || !ring.arcs) return false;
  for (int k = 0; k < std::min(ring.count, kAskAhead); ++k) AskAhead(rings, ring.arcs[k]);
  for (int k = 0; k < ring.count; ++k) {
    if (Poll()) return false;
    FeatureArc arc;
    if (!rings.Arc(ring.arcs[k], arc)) return false;
    if (k + kAskAhead < ring.count) AskAhead(rings, ring.arcs[k + kAskAhead]);
    const bool forward = ring.arcs[k] > 0;
    AddArc(arc, ring.arcs[k], forward, 0);
    *closing = arc.points[forward ? arc.count - 1 : 0];
  }
  return true;
}

bool PolygonPass::OutlineLive(const FeatureRings& rings) {
  const FeatureRing& ring = rings.outline;
  if (ring.count <= 0 || !ring.arcs) return false;
  FeatureArc arc;
  for (int k = 0; k < ring.count; ++k)
    if (Poll() || !rings.Arc(ring.arcs[k], arc)) return false;
  return true;
}

bool PolygonPass::AddRings(const FeatureRings& rings) {
  acc_.Begin();
  s_.nNextType = 2;
  _FPOINT closing;
  if (!AddOutline(rings, &closing)) return false;
  if (s_.bHoles) return AddHoles(rings, closing);
  acc_.Add(closing, 1);
  return true;
}

bool PolygonPass::AddHoles(const FeatureRings& rings, const _FPOINT& closing) {
  acc_.Add(closing, 1);
  if (rings.holeCount > p_.settings.m_nMaxPolChildFill || !rings.holes) return true;  // the outer ring alone
  bool any = false;
  for (int l = 0; l < rings.holeCount; ++l) {
    FeatureRing hole;
    if (!rings.Hole(l, hole)) continue;
    s_.nNextType = l == 0 ? 2 : 1;
    _FPOINT last;
    for (int k = hole.count - 1; k >= std::max(0, hole.count - kAskAhead); --k) AskAhead(rings, hole.arcs[k]);
    for (int k = hole.count - 1; k >= 0; --k) {
      FeatureArc arc;
      if (!rings.Arc(hole.arcs[k], arc)) return false;
      if (k >= kAskAhead) AskAhead(rings, hole.arcs[k - kAskAhead]);
      const bool forward = hole.arcs[k] < 0;  // against the arc's sign
      AddArc(arc, hole.arcs[k], forward, k == hole.count - 1 ? 3 : 0);
      last = arc.points[forward ? arc.count - 1 : 0];
    }
    s_.nNextType = 2;
    acc_.Add(last, 1);
    any = true;
  }
  if (any) {
    s_.nNextType = 1;
    acc_.Add(closing, 3);
  }
  return true;
}

const _POLBRUSH* PolygonPass::WithColorValue(const _POLBRUSH* brush, int row) {
  if (!brush || s_.nColorField < 0 || !s_.pDb) return brush;
  _DBFIELD_DATA data;
  if (!s_.pDb->GetData(s_.nColorField, row, &data, 1) || !data.pValue || !data.pField) return brush;
  const DWORD value = RecGet<uint32_t>(data.pValue, 0);
  colored_ = *brush;
  if (data.pField->Cmyk) {
    colored_.Color = CmykToRgb(value);
    s_.dwCmyk = value;
  } else {
    colored_.Color = value & 0xFFFFFF;
    s_.dwCmyk = RgbToCmyk(value);
  }
  return &colored_;
}

// The row's brush: 200 for the background flag, the render key's brush
// (with the row's Color value), 202 for a selected polygon of the current
// layer, through the painter's colour and pattern filters (a filtered-out
// brush fills nothing). *rowDone when the row draws nothing in this pass.
const _POLBRUSH* PolygonPass::ChooseBrush(const FeatureView& f, bool* rowDone) {
  *rowDone = false;
  const int row = f.row;
  const _POLBRUSH* brush = (f.flags & kPolBackground) ? PaintFindPolBrush(p_, kBrushBackground) : nullptr;
  bool colored = false;
  if (s_.bBk || s_.bNoMark || !(f.flags & kPolSelected)) {
    if (s_.nKeyField >= 0) {
      brush = f.style.given ? PaintFindKeyBrush(p_.view, f.style.key, s_.pRenderParams) : nullptr;
      const _POLBRUSH* c = WithColorValue(brush, row);
      colored = c != brush;
      brush = c;
    }
    if (!brush && !InLabelMode()) *rowDone = true;
  } else {
    brush = PaintFindPolBrush(p_, kBrushSelected);
  }
  if (brush && !colored) s_.dwCmyk = RgbToCmyk(brush->Color);
  if (brush && (!p_.session.ColorMap().empty() || !p_.session.PatternMap().empty())) {
    if (brush != &colored_) colored_ = *brush;
    brush = &colored_;
    if (p_.session.FilterColor(&colored_.Color) || p_.session.FilterPattern(&colored_.Pattern))
      colored_.Pattern = kPatternHollow;
  }
  if (!InLabelMode() && (!brush || brush->Pattern == kPatternHollow)) *rowDone = true;
  if (brush && !p_.view.IsScaleVisible(&brush->ScaleDispControl)) *rowDone = true;
  return brush;
}

bool PolygonPass::LabelAllowed(const FeatureView& f) {
  const int state = PaintLabelScaleState(p_.view, f.labelRow, s_.aRoles, s_.nValues, 1);
  return state == 0 || (state & 0x26) != 0;
}

void PolygonPass::PlaceLabel(const FeatureView& f) {
  const int row = f.row;
  ++s_.nCounter;
  _FPOINT at;
  if (s_.bStoredLabel && f.labelAt.z != 0) {
    at = _FPOINT(f.labelAt.x, f.labelAt.y, 0);
  } else if (s_.ptLabel.z > 0) {
    p_.view.ViewToMap(_FPOINT(s_.ptLabel.x, s_.ptLabel.y, 0), at);
  } else {
    return;
  }
  if ((s_.nPollMask & s_.nCounter) == 1 && p_.host.IsCancelled()) return;
  if (s_.bUnions && s_.pUnionMap) {
    int pilot = 0;
    const int u = src_.UnionOf(KIND_POL, row, &pilot);
    if (u > 0) {
      _FPOINT device;
      p_.view.MapToViewF(at, device);
      (*s_.pUnionMap)[u].push_back(TextDrawCtx::Init(row, device, f.flags, pilot));
      unionMembers_[u].push_back(f);
      return;
    }
  }
  p_.host.DrawPolygonLabel(&layer_, f, at);
}

void PolygonPass::DrawUnionLabels() {
  for (const auto& [u, candidates] : *s_.pUnionMap) {
    if (p_.host.IsCancelled()) return;
    const _UNION* un = src_.Union(KIND_POL, u, 0);
    if (!un || candidates.empty()) continue;
    const int pick = KvtPaint::PickLabelCandidate(candidates.data(), static_cast<int>(candidates.size()), un->Pilot);
    if (pick < 0) continue;
    const std::vector<FeatureView>& members = unionMembers_[u];
    if (static_cast<size_t>(pick) >= members.size()) continue;
    const PaintLabelCandidate& c = candidates[static_cast<size_t>(pick)];
    _FPOINT at;
    p_.view.ViewToMap(_FPOINT(c.x, c.y, 0), at);
    p_.host.DrawPolygonLabel(&layer_, members[static_cast<size_t>(pick)], at);
  }
}

// Selected (list 4) or marked (list 5) polygons of the fill get a position
// mark at their stored label point or inner point, when inside the view.
void PolygonPass::AddMark(const FeatureView& f) {
  _FPOINT device;
  if (f.labelAt.z != 0) p_.view.MapToViewF(f.labelAt, device);
  else if (s_.ptLabel.z > 0) device = s_.ptLabel;
  else return;
  const _FRECT& v = p_.view.DeviceView();
  if (device.x < v.x1 || device.x > v.x2 || device.y < v.y1 || device.y > v.y2) return;
  const int list = (f.flags & kPolSelected) ? kPolygonMarkList : kPolygonMarkList + 1;
  p_.session.MarkPoints()[list].push_back(POINT{HxRound(device.x), HxRound(device.y)});
}

void PolygonPass::DrawRow(const FeatureView& f) {
  const int row = f.row;
  if (row < 1 || row > count_) return;
  s_.bFound = 1;
  if ((f.flags & kPolHiddenOrExcluded) || RectOutcode(f.box, p_.view.MapClip()) != 0) return;
  const PaintCanvas::GroupScope item(p_.canvas, PaintCanvas::Group::Element(src_, KIND_POL, row));
  const bool labelMode = InLabelMode();
  if (labelMode && !LabelAllowed(f)) return;  // its label is hidden at this scale

  bool rowDone = false;
  const _POLBRUSH* brush = ChooseBrush(f, &rowDone);
  if (rowDone) return;
  // A brush that names a polygon symbol of the line-symbol library fills the
  // row with it; when the library does not draw it the brush fills as usual.
  if (!labelMode && brush && brush->ExBrush > 0 && (static_cast<uint32_t>(brush->ExBrush) & 0x70000000u)) {
    KvtPaintServices& services = KvtPaintGetServices();
    if (services.NeedsSymbolDraw(p_, brush->ExBrush) && services.DrawPolSymbol(p_, brush->ExBrush, row, 0.0, -1))
      return;
  }

  // The label point an earlier paint of the layer, unchanged, found in the
  // row's rings under the same mapping, clip and steps: its rings are not
  // walked again.
  _FPOINT kept;
  if (labelMode && acc_.KeptLabel(row, f.record, &kept)) {
    s_.pBrush = brush;
    s_.bFillOff = 1, s_.bLabel = 1;
    s_.ptLabel = kept;
    if (s_.pLabelCache) s_.pLabelCache[row] = PolLabelCacheEntry{kept.x, kept.y, kept.z > 0 ? 1.0 : -1.0};
    PlaceLabel(f);
    return;
  }
  const bool marked = !labelMode && (f.flags & (kPolSelected | kPolMarked));
  // Without holes to add, a polygon that lands on a single pixel, or whose
  // outline came to no ring in this paint's fill, has no rings to fill or
  // search: its arcs are only checked, not walked.
  const bool outlineOnly = !s_.bHoles || !f.rings.holes || f.rings.holeCount <= 0;
  const bool collapsed =
      outlineOnly && (acc_.CollapsesToPoint(f.box) || (labelMode && acc_.OutlineEmpty(row, f.record)));
  if (!(collapsed ? OutlineLive(f.rings) : AddRings(f.rings))) return;
  if (!labelMode && brush) {
    const _POLBRUSH* ground = PaintFindPolBrush(p_, kBrushBackground);
    if (brush->Mode == kBrushModeTransparent) {
      p_.canvas.SetBackgroundMode(TRANSPARENT);
    } else {
      p_.canvas.SetBackgroundMode(OPAQUE);
      if (ground) p_.canvas.SetBackgroundColour(ground->Color);
    }
  }
  s_.pBrush = brush;
  s_.bFillOff = labelMode ? 1 : 0;
  // The label pass always searches (the layer's label-point table keeps
  // the point found); the fill searches only for a mark's position.
  s_.bLabel = (labelMode || (marked && f.labelAt.z == 0)) ? 1 : 0;
  if (collapsed) {
    if (s_.bLabel) s_.ptLabel = _FPOINT(0, 0, -1.0);
  } else {
    acc_.Fill();
    if (!labelMode) acc_.NoteRow(row, f.record, acc_.FoundNoRing());
  }
  if (labelMode) acc_.NoteLabel(row, f.record, s_.ptLabel);
  if (labelMode && s_.pLabelCache) {
    s_.pLabelCache[row] = PolLabelCacheEntry{s_.ptLabel.x, s_.ptLabel.y, s_.ptLabel.z > 0 ? 1.0 : -1.0};
  }
  if (labelMode) PlaceLabel(f);
  else if (marked) AddMark(f);
}

struct PolygonSwitches {
  bool fill = false;
  bool flaggedOnly = false;
  bool labelPass = false;
};

PolygonSwitches ReadSwitches(const LayerFeatureSource& source, const BYTE* group, const LayerDisp& d, int code,
                             const _FIELDROLES& roles, int values) {
  PolygonSwitches w;
  const BYTE polFill = group ? group[0] : 0, polAttrib = group ? group[3] : 0;
  w.fill = polFill && d.LDShape[0] && code == draw_code::Value(DrawCode::kPolygons1);
  w.flaggedOnly = code == draw_code::Value(DrawCode::kPolygons1) && source.AnyPolygonFlagged(kFlaggedFillAny);
  bool anyCircle = false;
  for (int c : roles.iCircle) anyCircle = anyCircle || c >= 0;
  const bool labelsOn = polAttrib && (d.LDAttrib[0] || d.LDAttrib[1] || d.LDAttrib[7] || values > 0 || anyCircle ||
                                      roles.nTextAttrib > 0 || roles.nTextAttribB > 0);
  w.labelPass = labelsOn && code == draw_code::Value(DrawCode::kPolygonLabels);
  return w;
}

}  // namespace

int PolygonDrawer::PassCode(int code) {
  using draw_code::Value;
  code = draw_code::ElementCodeOf(code);
  // Every fill level fills alike.
  if (draw_code::InRange(code, DrawCode::kPolygons1, DrawCode::kPolygons4)) return Value(DrawCode::kPolygons1);
  return code == Value(DrawCode::kPolygonLabels) ? code : 0;
}

void PolygonDrawer::Draw(const BYTE* group, int code, PaintSlot* slot) {
  KvtLayer* layer = m_k.layer;
  const LayerDisp* disp = m_k.disp;
  const LayerFeatureSource& source = *m_k.source;
  const int n = source.TableCount(KIND_POL);
  using draw_code::Value;
  constexpr int kFill = Value(DrawCode::kPolygons1), kLabels = Value(DrawCode::kPolygonLabels);
  const int bk = m_k.bk;

  PolFillState& s = m_ctx.session.PolFill();
  s.aRoles.Reset();
  s.nValues = m_ctx.host.GetFieldRoles(layer, KIND_POL, s.aRoles, s.pValues, PolFillState::kMaxValues, bk);
  const PolygonSwitches w = ReadSwitches(source, group, *disp, code, s.aRoles, s.nValues);
  if (code == kFill && !w.fill && !w.flaggedOnly) return;
  if (code == kLabels && !w.labelPass) return;

  s.nCode = code;
  s.pRenderParams = m_k.rp;
  s.pDb = m_k.table;
  s.bArea = disp->LDAttrib[0] != 0, s.bPerimeter = disp->LDAttrib[1] != 0, s.bText7 = disp->LDAttrib[7] != 0;
  s.bBk = bk;
  s.bHorzontal = disp->Horzontal, s.bNoMark = disp->NoMark, s.bSizeFix = disp->SizeFix;
  s.bStoredLabel = disp->LDAttrib[4];
  s.nAttrib5 = disp->LDAttrib[5];
  s.nCounter = 0;
  s.bUnions = 0;
  s.pLabelCache = nullptr;
  // Both passes read the render key and Color columns (the label pass for
  // the brush's scale range): always this layer's, never a former call's.
  int fields[2];
  FindPolygonRenderFields(m_k.source->LabelRow(m_k.kind, 0), m_k.flags, fields);
  s.nKeyField = fields[0], s.nColorField = fields[1];
  if (slot) {
    // The slot's runs are the layer's as it is now: kept for later paints of
    // it, and found again while it stays unchanged.
    const PaintArcsOwner owner{layer, layer->GetId(), layer->GetChangeSerial64()};
    if (!(slot->polArcs.owner == owner)) {
      slot->polArcs.Clear();
      slot->polArcs.owner = owner;
    }
  }
  PolygonPass pass(m_ctx, *layer, source, s, slot ? &slot->polArcs : nullptr);

  if (code == kLabels) {
    if (slot) {
      if (slot->polLabels.empty()) slot->polLabels.resize(static_cast<size_t>(n) + 1);
      s.pLabelCache = slot->polLabels.data();
    }
    s.bLabels = 1, s.bHoles = 1, s.bFillOff = 1, s.bLabel = 1;
    s.lfFont = disp->Font;
    s.nPollMask = 127;
    std::map<int, std::vector<PaintLabelCandidate>> unions;
    s.bUnions = disp->LDAttrib[6] && m_ctx.session.DispMode() && m_ctx.session.DispMode()->Union &&
                source.AnyUnion(KIND_POL);
    s.pUnionMap = s.bUnions ? &unions : nullptr;
    pass.WalkLevels();
    if (s.bUnions && !m_ctx.host.IsCancelled()) pass.DrawUnionLabels();
    s.bUnions = 0, s.pUnionMap = nullptr;
    s.bLabels = 0, s.bHoles = 0, s.bFillOff = 0, s.bLabel = 0, s.pBrush = nullptr;
    return;
  }

  m_ctx.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kFills);
  s.bHoles = 0, s.bLabels = 0, s.bFillOff = 0, s.bLabel = 0;
  if (!m_ctx.host.IsCancelled()) {
    if (w.fill) {
      s.nPollMask = 1023;
      pass.WalkLevels();
    } else {
      s.nPollMask = 127;
      pass.DrawFlaggedRows();
    }
  }
  s.pBrush = nullptr, s.bLabel = 0;
  m_ctx.canvas.EndDeviceFigures();
}
