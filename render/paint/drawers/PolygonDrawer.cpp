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
        floorKeys_(state.nKeyField >= 0 ? PaintRenderKeyFloor(state.pDb) : 0) {
    acc_.KeepRunsIn(keptRuns);
  }

  // Levels 1, 2, ... until a level holds no live polygon.
  void WalkLevels();
  void DrawFlaggedRows();
  // One label per union of the map, at the candidate PickLabelCandidate
  // picks; none when the union's pilot offered no label point.
  void DrawUnionLabels();

private:
  void DrawTree();
  void DrawRow(int row);
  bool InLabelMode() const { return s_.bLabels != 0; }
  bool Poll() {
    const bool due = (s_.nPollMask & s_.nCounter) == 1;
    ++s_.nCounter;
    return due && p_.host.IsCancelled();
  }
  const _POLBRUSH* ChooseBrush(const _POL& pol, int row, bool* rowDone);
  const _POLBRUSH* WithColorValue(const _POLBRUSH* brush, int row);
  const _ARC* LiveArc(int32_t ref) const;
  // Asks for the first and last vertices of the arc ref names, if live.
  void AskAhead(int32_t ref) const;
  bool AddArc(const _ARC& arc, int32_t ref, bool forward, int firstFlags);
  bool AddOutline(const _POL& pol, _FPOINT* closing);
  // AddOutline's checks of the outline's arcs, nothing added.
  bool OutlineLive(const _POL& pol);
  // The row's rings in the accumulator; false when an arc is missing or dead.
  bool AddRings(const _POL& pol);
  bool AddHoles(const _POL& pol, const _FPOINT& closing);
  bool LabelAllowed(int row);
  void PlaceLabel(const _POL& pol, int row);
  void AddMark(const _POL& pol);

  const PaintDrawContext& p_;
  PolygonAccumulator acc_;
  KvtLayer& layer_;  // handed to the painter's polygon labels
  const LayerFeatureSource& src_;
  PolFillState& s_;
  const int count_;
  const int floorKeys_;  // the table's RenderKeyFloor, read once a pass
  _POLBRUSH colored_;  // a brush entry with the row's Color value
};

void PolygonPass::WalkLevels() {
  // The tree walked once, its rows then drawn level by level in the order
  // of the level walks; a damaged tree is walked again for every level.
  std::vector<std::pair<int, int>> rows;
  const PaintTreeWalk walk = PaintPolygonTreeOrder(src_, count_, rows, [&] { return Poll(); });
  if (walk == PaintTreeWalk::kCancelled) return;
  // The rows sorted by level, each level's in the walk's order: level l's
  // are ordered[from[l]] to ordered[from[l + 1] - 1].
  std::vector<int> ordered(rows.size());
  std::vector<size_t> from;
  if (walk == PaintTreeWalk::kWhole) {
    for (const auto& [row, level] : rows) {
      if (static_cast<size_t>(level) + 2 > from.size()) from.resize(static_cast<size_t>(level) + 2, 0);
      ++from[static_cast<size_t>(level) + 1];
    }
    for (size_t l = 1; l < from.size(); ++l) from[l] += from[l - 1];
    std::vector<size_t> at(from);
    for (const auto& [row, level] : rows) ordered[at[static_cast<size_t>(level)]++] = row;
  }
  for (s_.nLevel = 1; s_.nLevel <= count_; ++s_.nLevel) {
    s_.bFound = 0;
    if (walk == PaintTreeWalk::kWhole) {
      const size_t l = static_cast<size_t>(s_.nLevel);
      if (l + 1 < from.size())
        for (size_t k = from[l]; k < from[l + 1]; ++k) DrawRow(ordered[k]);
    } else {
      DrawTree();
    }
    if (p_.host.IsCancelled() || !s_.bFound) return;
  }
}

void PolygonPass::DrawFlaggedRows() {
  for (int row = 1; row <= count_ && !p_.host.IsCancelled(); ++row) {
    const _POL* pol = src_.Polygon(row, 1);
    if (pol && (pol->Flag & kFlaggedFillRow)) DrawRow(row);
  }
}

// The rows of the level being drawn (PaintWalkPolygonLevel).
void PolygonPass::DrawTree() {
  // The walk asks before each polygon above the level: through the pass's
  // poll, which asks the painter (and the clock) at every 128th or 1024th.
  PaintWalkPolygonLevel(src_, count_, s_.nLevel, [&](int row) { DrawRow(row); }, [&] { return Poll(); });
}

const _ARC* PolygonPass::LiveArc(int32_t ref) const {
  const int id = ArcNumber(ref);
  if (id < 1 || id > src_.TableCount(KIND_ARC)) return nullptr;
  const _ARC* arc = src_.Arc(id, 1);
  return (arc && arc->Status == 1 && arc->AP && arc->nAP >= 2) ? arc : nullptr;
}

// Vertices 0 to n - 2 forward, n - 1 down to 1 backward; the first with firstFlags.
// The arc's number lets the accumulator thin it once a paint for all its rings.
bool PolygonPass::AddArc(const _ARC& arc, int32_t ref, bool forward, int firstFlags) {
  const int n = arc.nAP;
  acc_.AddRun(forward ? arc.AP : arc.AP + (n - 1), n - 1, forward ? 1 : -1, firstFlags, ArcNumber(ref), &arc.Box);
  return true;
}

// The arcs of a ring lie anywhere in the layer's vertices: the ends of the
// arcs a ring takes a few arcs on are asked for while the arc before them is
// walked, the first few before the ring starts (an arc of a few vertices is
// walked sooner than its vertices arrive).
void PolygonPass::AskAhead(int32_t ref) const {
  const _ARC* arc = LiveArc(ref);
  if (!arc) return;
  // The first lines of its vertices (the thinning asks for the rest as it
  // walks them) and its last vertex.
  const char* first = reinterpret_cast<const char*>(arc->AP);
  const size_t head = static_cast<size_t>(std::min(arc->nAP, kAskedVertices)) * sizeof(_FPOINT);
  for (size_t at = 0; at < head; at += 64) __builtin_prefetch(first + at);
  __builtin_prefetch(arc->AP + (arc->nAP - 1));
}

bool PolygonPass::AddOutline(const _POL& pol, _FPOINT* closing) {
  if (pol.nPBA <= 0 || !pol.PBA) return false;
  for (int k = 0; k < std::min(pol.nPBA, kAskAhead); ++k) AskAhead(pol.PBA[k]);
  for (int k = 0; k < pol.nPBA; ++k) {
    if (Poll()) return false;
    const _ARC* arc = LiveArc(pol.PBA[k]);
    if (!arc) return false;
    if (k + kAskAhead < pol.nPBA) AskAhead(pol.PBA[k + kAskAhead]);
    const bool forward = pol.PBA[k] > 0;
    AddArc(*arc, pol.PBA[k], forward, 0);
    *closing = arc->AP[forward ? arc->nAP - 1 : 0];
  }
  return true;
}

bool PolygonPass::OutlineLive(const _POL& pol) {
  if (pol.nPBA <= 0 || !pol.PBA) return false;
  for (int k = 0; k < pol.nPBA; ++k)
    if (Poll() || !LiveArc(pol.PBA[k])) return false;
  return true;
}

bool PolygonPass::AddRings(const _POL& pol) {
  acc_.Begin();
  s_.nNextType = 2;
  _FPOINT closing;
  if (!AddOutline(pol, &closing)) return false;
  if (s_.bHoles) return AddHoles(pol, closing);
  acc_.Add(closing, 1);
  return true;
}

bool PolygonPass::AddHoles(const _POL& pol, const _FPOINT& closing) {
  acc_.Add(closing, 1);
  if (pol.nPCH > p_.settings.m_nMaxPolChildFill || !pol.PCH) return true;  // the outer ring alone
  bool any = false;
  for (int l = 0; l < pol.nPCH; ++l) {
    const _POL* child = src_.Polygon(pol.PCH[l], 1);
    if (!child || pol.PCH[l] < 1 || pol.PCH[l] > count_ || child->Status != 1) continue;
    if (child->nPBA <= 0 || !child->PBA) continue;
    s_.nNextType = l == 0 ? 2 : 1;
    _FPOINT last;
    for (int k = child->nPBA - 1; k >= std::max(0, child->nPBA - kAskAhead); --k) AskAhead(child->PBA[k]);
    for (int k = child->nPBA - 1; k >= 0; --k) {
      const _ARC* arc = LiveArc(child->PBA[k]);
      if (!arc) return false;
      if (k >= kAskAhead) AskAhead(child->PBA[k - kAskAhead]);
      const bool forward = child->PBA[k] < 0;  // against the arc's sign
      AddArc(*arc, child->PBA[k], forward, k == child->nPBA - 1 ? 3 : 0);
      last = arc->AP[forward ? arc->nAP - 1 : 0];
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
const _POLBRUSH* PolygonPass::ChooseBrush(const _POL& pol, int row, bool* rowDone) {
  *rowDone = false;
  const _POLBRUSH* brush = (pol.Flag & kPolBackground) ? PaintFindPolBrush(p_, kBrushBackground) : nullptr;
  bool colored = false;
  if (s_.bBk || s_.bNoMark || !(pol.Flag & kPolSelected)) {
    if (s_.nKeyField >= 0) {
      brush = PaintFindRowBrush(p_.view, s_.pDb, s_.nKeyField, row, s_.pRenderParams, floorKeys_);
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

bool PolygonPass::LabelAllowed(int row) {
  const int state = PaintLabelScaleState(p_.view, s_.pDb, s_.aRoles, row, s_.nValues, 1);
  return state == 0 || (state & 0x26) != 0;
}

void PolygonPass::PlaceLabel(const _POL& pol, int row) {
  ++s_.nCounter;
  _FPOINT at;
  if (s_.bStoredLabel && pol.CP.z != 0) {
    at = _FPOINT(pol.CP.x, pol.CP.y, 0);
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
      (*s_.pUnionMap)[u].push_back(TextDrawCtx::Init(row, device, pol.Flag, pilot));
      return;
    }
  }
  p_.host.DrawPolygonLabel(&layer_, row, at);
}

void PolygonPass::DrawUnionLabels() {
  for (const auto& [u, candidates] : *s_.pUnionMap) {
    if (p_.host.IsCancelled()) return;
    const _UNION* un = src_.Union(KIND_POL, u, 0);
    if (!un || candidates.empty()) continue;
    const int pick = KvtPaint::PickLabelCandidate(candidates.data(), static_cast<int>(candidates.size()), un->Pilot);
    if (pick < 0) continue;
    const PaintLabelCandidate& c = candidates[static_cast<size_t>(pick)];
    _FPOINT at;
    p_.view.ViewToMap(_FPOINT(c.x, c.y, 0), at);
    p_.host.DrawPolygonLabel(&layer_, TextDrawCtx::CandidateId(c), at);
  }
}

// Selected (list 4) or marked (list 5) polygons of the fill get a position
// mark at their stored label point or inner point, when inside the view.
void PolygonPass::AddMark(const _POL& pol) {
  _FPOINT device;
  if (pol.CP.z != 0) p_.view.MapToViewF(pol.CP, device);
  else if (s_.ptLabel.z > 0) device = s_.ptLabel;
  else return;
  const _FRECT& v = p_.view.DeviceView();
  if (device.x < v.x1 || device.x > v.x2 || device.y < v.y1 || device.y > v.y2) return;
  const int list = (pol.Flag & kPolSelected) ? kPolygonMarkList : kPolygonMarkList + 1;
  p_.session.MarkPoints()[list].push_back(POINT{HxRound(device.x), HxRound(device.y)});
}

void PolygonPass::DrawRow(int row) {
  if (row < 1 || row > count_) return;
  const _POL* pol = src_.Polygon(row, 1);
  if (!pol || pol->Status != 1) return;
  s_.bFound = 1;
  if ((pol->Flag & kPolHiddenOrExcluded) || RectOutcode(pol->Box, p_.view.MapClip()) != 0) return;
  const PaintCanvas::GroupScope item(p_.canvas, PaintCanvas::Group::Element(src_, KIND_POL, row));
  const bool labelMode = InLabelMode();
  if (labelMode && !LabelAllowed(row)) return;  // its label is hidden at this scale

  bool rowDone = false;
  const _POLBRUSH* brush = ChooseBrush(*pol, row, &rowDone);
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
  if (labelMode && acc_.KeptLabel(row, *pol, &kept)) {
    s_.pBrush = brush;
    s_.bFillOff = 1, s_.bLabel = 1;
    s_.ptLabel = kept;
    if (s_.pLabelCache) s_.pLabelCache[row] = PolLabelCacheEntry{kept.x, kept.y, kept.z > 0 ? 1.0 : -1.0};
    PlaceLabel(*pol, row);
    return;
  }
  const bool marked = !labelMode && (pol->Flag & (kPolSelected | kPolMarked));
  // Without holes to add, a polygon that lands on a single pixel, or whose
  // outline came to no ring in this paint's fill, has no rings to fill or
  // search: its arcs are only checked, not walked.
  const bool outlineOnly = !s_.bHoles || !pol->PCH || pol->nPCH <= 0;
  const bool collapsed =
      outlineOnly && (acc_.CollapsesToPoint(pol->Box) || (labelMode && acc_.OutlineEmpty(row, *pol)));
  if (!(collapsed ? OutlineLive(*pol) : AddRings(*pol))) return;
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
  s_.bLabel = (labelMode || (marked && pol->CP.z == 0)) ? 1 : 0;
  if (collapsed) {
    if (s_.bLabel) s_.ptLabel = _FPOINT(0, 0, -1.0);
  } else {
    acc_.Fill();
    if (!labelMode) acc_.NoteRow(row, *pol, acc_.FoundNoRing());
  }
  if (labelMode) acc_.NoteLabel(row, *pol, s_.ptLabel);
  if (labelMode && s_.pLabelCache) {
    s_.pLabelCache[row] = PolLabelCacheEntry{s_.ptLabel.x, s_.ptLabel.y, s_.ptLabel.z > 0 ? 1.0 : -1.0};
  }
  if (labelMode) PlaceLabel(*pol, row);
  else if (marked) AddMark(*pol);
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
  FindPolygonRenderFields(s.pDb, m_k.flags, fields);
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
