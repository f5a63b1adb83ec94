// The label passes of arcs, nodes and points on the export device: the element's
// own label and its annotation texts at its position, and with union labels
// on, each union's members at their own positions with the texts of the
// member the shared candidate choice picks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "draw/FeatureSource.h"
#include "geom/Outcode.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/LineTextLayout.h"
#include "render/paint/LabelFieldValues.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "render/paint/drawers/ArcPens.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/RenderParams.h"

namespace {
// The size of the raw column array, also given to GetFieldRoles as its limit.
constexpr int kValueColumns = 100;
// Must be a power of two, because the point walk uses it less one as a bit mask.
constexpr int kPollStep = 1024;
// An element with this flag has its own label and its notes drawn in white, whatever its colour
// field says.
constexpr uint32_t kBkColourFlag = 0x10000000;
constexpr int kStockFont = 13;
}  // namespace

// Fills what stays the same for a whole pass; the caller sets the ID, position and value fields
// for each element. The result keeps the address of roles and pointers taken from k, so both must
// outlive it.
AuxLabelArgs KvtAuxPaint::BeginLabelPass(const PaintKindSetup& k, const _FIELDROLES& roles) {
  // This is the default colour of the pass: DrawElementText starts from the device's text colour
  // and replaces it only for the colour flag or a colour field.
  m_pDev->SetTextColor(static_cast<COLORREF>(k.disp->FontColor) & 0xFFFFFF, nullptr);
  m_pDev->SetTextAlign(0);
  m_pDev->SetBkMode(1);
  AuxLabelArgs a;
  a.source = k.source;
  a.db = k.table;
  a.roles = &roles;
  // Without "Horzontal" the separator stays null. DrawElementLabels then joins annotation values
  // with line feeds, which sends them through the text painter as multi-line texts.
  a.separator = k.disp->Horzontal ? m_lookup->Session().Separator().c_str() : nullptr;
  a.lfLayer = k.disp->Font;
  a.sizeFix = k.disp->SizeFix;
  a.rotSwitch = k.disp->LDAttrib[5];
  a.renderParams = k.rp;
  return a;
}

// The two lists of a union grow in step: entry i of both is the same member. LabelUnions relies on
// this when it uses the picked candidate's index on the member list.
void KvtAuxPaint::KeepUnionLabel(UnionLabels& u, int unionId, int pilot, const LabelMember& m) {
  u.members[unionId].push_back(m);
  u.candidates[unionId].push_back(TextDrawCtx::Init(m.id, m.at, m.flags, pilot));
}

void KvtAuxPaint::LabelUnions(const LayerFeatureSource& source, int kind, UnionLabels& u,
                              const std::function<void(const LabelMember&, bool)>& draw) {
  // The item codes for AnnounceItem: 1 for arcs, 2 for nodes, 3 for polygons and 4 for the rest.
  // They match those the passes use for single elements.
  const int announced = kind == KIND_ARC ? 1 : kind == KIND_NODE ? 2 : kind == KIND_POL ? 3 : 4;
  for (auto& [id, list] : u.members) {
    if (IsCancelled()) return;
    const _UNION* un = source.Union(kind, id, 0);
    // Members were held back during the walk, so if their union can't be found they get no label
    // at all.
    if (!un) continue;
    std::vector<PaintLabelCandidate>& c = u.candidates[id];
    // The choice is an index into the candidates. If it lies outside the list, no member is drawn
    // with its full texts.
    const int pick = KvtPaint::PickLabelCandidate(c.data(), static_cast<int>(c.size()), un->Pilot);
    for (size_t j = 0; j < list.size(); ++j) {
      AnnounceItem(source, announced, list[j].id);
      // Each member is drawn, but only the picked one gets the value fields and annotation texts.
      draw(list[j], static_cast<int>(j) == pick);
      EndItem();
    }
  }
}

// Works in two steps: the walk draws single elements at once and sets union members aside, then
// LabelUnions draws those. The choice within a union needs all of its visible members, so it can't
// be made during the walk.
void KvtAuxPaint::DrawPointLabels(const BYTE* group, int other, int kind) {
  PaintKindSetup k;
  if (!group || !group[3] || !k.Load(*m_lookup, kind, other)) return;  // the Attrib switch of the group
  KvtLayer& layer = *k.layer;
  const LayerFeatureSource& source = *k.source;
  _FIELDROLES roles;
  int raw[kValueColumns];
  const int nValues = m_lookup->GetFieldRoles(&layer, kind, roles, raw, kValueColumns, k.bk);
  const BYTE* at = k.disp->LDAttrib;
  const int showId = at[7] != 0, showCoord = at[0] != 0, showZ = at[1] != 0;
  // With nothing to show the pass ends here, before it changes any state of the device.
  if (!showId && !showCoord && !showZ && nValues <= 0 && roles.nTextAttrib <= 0 && roles.nTextAttribB <= 0) return;
  std::vector<int> values(raw, raw + (nValues > 0 ? nValues : 0));
  // The column list is handed on as a bare pointer without a count, and -1 closes it. The entry is
  // added even when there are no columns, so data() always points at something.
  values.push_back(-1);

  m_pDev->SetFontSpec(&k.disp->Font);
  AuxLabelArgs a = BeginLabelPass(k, roles);
  const PaintDispMode* mode = m_lookup->Session().DispMode();
  // Union labels need the layer's switch, the session's mode and at least one union of this kind
  // in the source. Otherwise each element is labelled by itself.
  const bool once = at[6] && mode && mode->Union && source.AnyUnion(kind);
  UnionLabels unions;
  // inUnion: a union member (nodes then show no ID, coordinates or z); full: the member whose texts are shown.
  auto draw = [&](const LabelMember& m, bool inUnion, bool full) {
    a.id = m.id, a.pt = m.at;
    a.bgColour = (m.flags & kBkColourFlag) != 0;
    const bool ids = !inUnion || kind == KIND_PNT;
    a.showId = ids && showId, a.showCoord = ids && showCoord, a.showZ = ids && showZ;
    a.valueFields = full && nValues > 0 ? values.data() : nullptr;
    DrawElementLabels(a, full ? 1 : 0);
  };

  for (PaintPointWalk walk(*k.source, kind, MapClipWide()); const PaintPoint* p = walk.Next();) {
    // Asks for a cancel at visits 1, 1025, 2049 and so on, as asking at each point would cost
    // more.
    if ((walk.Visited() & (kPollStep - 1)) == 1 && IsCancelled()) break;
    const int id = p->id;
    LabelMember m;
    m.id = id;
    m.at = p->pos, m.flags = p->flags;
    const int v = PaintLabelScaleState(m_lookup->View(), k.table, roles, id, nValues, 1);
    // When one of the bits in 0x33 is set, the label's own scale state decides, and a bit of 0x26
    // is needed to draw: 0x01 skips the element, 0x02 or 0x05 draws it. With none of them set, as
    // for 0x04 alone, the symbol decides below.
    if ((v & 0x33) ? !(v & 0x26) : false) continue;
    if (!(v & 0x33)) {
      PaintPointStyle st;
      // A label without a scale state of its own follows its symbol and is left out when no symbol
      // style is found.
      if (!PaintPointSymbolStyle(m_lookup->View(), k, id, st)) continue;
    }
    AnnounceItem(source, kind == KIND_NODE ? 2 : 4, id);
    int pilot = 0;
    const int u = once ? source.UnionOf(kind, id, &pilot) : 0;
    if (u > 0) KeepUnionLabel(unions, u, pilot, m);
    else draw(m, false, true);
    EndItem();
  }
  // After a cancel the members set aside are dropped with the rest of the pass.
  if (!IsCancelled()) LabelUnions(source, kind, unions, [&](const LabelMember& m, bool full) { draw(m, true, full); });
  m_pDev->SelectStockObject(kStockFont);
  m_pDev->SetItemText(nullptr);
  EndItem();
}

// The vertices' coordinates and heights, on their baselines.
void KvtAuxPaint::DrawArcVertexTexts(const PaintKindSetup& k, int other) {
  const LayerFeatureSource& source = *k.source;
  const BYTE* at = k.disp->LDAttrib;
  TextDrawCtx text = ArcPenContext(k, other);
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const ArcPenDrawer penDrawer(ctx);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  // An arc counts as shown when its first selected pen is inside that pen's scale range.
  // SetElement must come first, as the pens are selected from the context it fills.
  auto pensShown = [&](int id, const _ARC& arc) {
    text.SetElement(id, arc.Flag);
    return penDrawer.SelectArcPens(pens.data(), text, nullptr, true) > 0 && IsScaleVisible(&pens[0].ScaleDispControl);
  };
  LOGFONTW lf = k.disp->Font;
  // Scales the height to the device's dpi and makes it negative, which asks GDI for a character
  // height. The 0.5 turns the cast's truncation into rounding: 13 at 300 dpi is 40.625, then
  // -41.125, then -41. The lower limit keeps the cast within LONG.
  lf.lfHeight = static_cast<LONG>(std::max(-(std::fabs(static_cast<double>(lf.lfHeight)) * m_nDpi / 96.0) - 0.5,
                                           static_cast<double>(INT32_MIN)));
  lf.lfWidth = 0;
  m_pDev->SetFontSpec(&lf);
  m_pDev->SetTextColor(static_cast<COLORREF>(k.disp->FontColor) & 0xFFFFFF, nullptr);
  m_pDev->SetTextAlign(24);
  m_pDev->SetBkMode(1);
  std::u16string vertexText;
  ForEachLiveArc(source, [&](int id, const _ARC& arc) {
    if (!pensShown(id, arc)) return;
    AnnounceItem(source, 1, id);
    for (int i = 0; i < arc.nAP; ++i) {
      // Vertices outside the map clip are dropped before any text is made for them, which matters
      // on long arcs.
      if (PointOutcode(arc.AP[i], m_rcMapClip) != 0 ||
          !source.LabelText(id, arc.AP[i], 0, at[0], at[1], nullptr, nullptr, nullptr, nullptr, nullptr, u" ",
                                   0, vertexText))
        continue;
      _FPOINT d;
      MapToDevice(arc.AP[i], d);
      m_pDev->TextOutStr(d, vertexText);
    }
    EndItem();
  });
}

void KvtAuxPaint::DrawArcLabels(const BYTE* group, int other) {
  PaintKindSetup k;
  if (!group || !group[3] || !k.Load(*m_lookup, KIND_ARC, other)) return;  // the ArcAttrib switch
  KvtLayer& layer = *k.layer;
  _FIELDROLES roles;
  int raw[kValueColumns];
  const int nValues = m_lookup->GetFieldRoles(&layer, KIND_ARC, roles, raw, kValueColumns, k.bk);
  const BYTE* at = k.disp->LDAttrib;
  const int showId = at[7] != 0, showLength = at[2] != 0;
  // The vertex texts go first, with a font and alignment of their own. DrawArcElementLabels sets
  // both anew, so neither pass relies on what the other leaves behind.
  if (at[0] || at[1]) DrawArcVertexTexts(k, other);
  if (showId || showLength || nValues > 0 || roles.nTextAttrib > 0 || roles.nTextAttribB > 0)
    DrawArcElementLabels(k, roles, raw, nValues, other, group[0] && k.disp->LDShape[4]);
  m_pDev->SelectStockObject(kStockFont);
}

void KvtAuxPaint::DrawLineAlignedText(const _ARC& arc, int id, const std::u16string& text, const _FIELDROLES& roles,
                                      KvtDb* table, const LayerDisp& disp, int mode) {
  const _FRECT& b = arc.Box;
  const _FRECT& c = m_rcMapClip;
  // The corners of either rectangle may come in any order, hence the min and max. Only an arc
  // wholly outside the clip is dropped; one that touches it stays.
  if (std::max(b.x1, b.x2) < std::min(c.x1, c.x2) || std::min(b.x1, b.x2) > std::max(c.x1, c.x2) ||
      std::max(b.y1, b.y2) < std::min(c.y1, c.y2) || std::min(b.y1, b.y2) > std::max(c.y1, c.y2))
    return;
  LOGFONTW lf = disp.Font;
  if (const void* v = LabelRecordValue(table, roles.iFontFace, id, kFontFaceSize)) {
    const KvtFontFaceRecord font = ValueRecordAt<KvtFontFaceRecord>(v);
    // A marked font hides this text, although the arc's normal label is still tried by the caller.
    if (font.Mark) return;
    lf = font.Font;
  }
  // Height and half width in the device's units (its dpi).
  double h = lf.lfHeight / 96.0 * m_nDpi, w = lf.lfWidth / 2.0 / 96.0 * m_nDpi;
  if (const void* v = LabelRecordValue(table, roles.iTextSize, id, kTextSizeSize)) {
    // The record's sizes are in millimetres, 25.4 to the inch: a height of 3 at 600 dpi becomes
    // about -70.9. The minus sign asks for a character height, as in LOGFONT.
    const KvtTextSizeRecord size = ValueRecordAt<KvtTextSizeRecord>(v);
    h = -size.H / 25.4 * m_nDpi, w = size.W / 2 / 25.4 * m_nDpi;
  }
  const double scale = ScaleDenomi(), layerScale = LayerScale();
  // Texts without a fixed size follow the layer's scale: a layer scale of 500 at an output scale
  // of 1000 halves them. Both scales must be above zero, which also guards the division.
  if (!disp.SizeFix && scale > 0 && layerScale > 0 && m_pDev->GetScaleFlag())
    h = HxRound(h * layerScale / scale), w = HxRound(w * layerScale / scale);
  // Sizes from attribute data: one out of all measure draws nothing.
  if (!std::isfinite(h) || !std::isfinite(w) || std::abs(h) > 1e6 || std::abs(w) > 1e6) return;
  lf.lfHeight = static_cast<LONG>(h), lf.lfWidth = static_cast<LONG>(std::abs(w));
  double angle = roles.iRotation >= 0 && table ? table->GetDouble(roles.iRotation, id) : 0.0;
  // A bad angle only loses its turn. The text is still drawn, unlike one with a bad size.
  if (!std::isfinite(angle)) angle = 0;
  // The colour and its CMYK form are kept and put back at the end, because the arc's normal label
  // follows and takes the device's colour as its default.
  const COLORREF before = m_pDev->GetTextColor();
  const int beforeCmyk = m_pDev->GetTextCmyk();
  if (roles.iColor >= 0 && table) {
    const COLORREF colour = table->GetColor(roles.iColor, id) & 0xFFFFFF;
    m_pDev->SetTextColor(colour, nullptr);
  }
  std::vector<_FPOINT> device(static_cast<size_t>(arc.nAP));
  for (int i = 0; i < arc.nAP; ++i) MapToDevice(arc.AP[i], device[static_cast<size_t>(i)]);
  LineTextLayout layout;
  layout.Init(m_pDev, lf, angle, mode);
  // The layout holds just a pointer into text, so it is cleared before this call returns.
  layout.pszText = text.c_str();
  layout.Draw(device.data(), arc.nAP);
  layout.Clear();
  m_pDev->SetTextColor(before, &beforeCmyk);
}

// Each visible arc takes one of two ways. With curved annotation its text is laid along the arc
// and nothing else is drawn; otherwise it may get a line-aligned text and then its normal label,
// at once or later with its union.
void KvtAuxPaint::DrawArcElementLabels(const PaintKindSetup& k, const _FIELDROLES& roles, const int* raw, int nValues,
                                       int other, int lineAligned) {
  // The line-aligned text's mode: the table's "LineTextAlign" (1, 2 or 3), 0 when it is off.
  const int lineMode = lineAligned && k.table ? k.table->GetKeyInt(u"LineTextAlign", 1) : 0;
  const LayerFeatureSource& source = *k.source;
  const BYTE* at = k.disp->LDAttrib;
  const int showLength = at[2] != 0;
  std::vector<int> values(raw, raw + (nValues > 0 ? nValues : 0));
  values.push_back(-1);
  TextDrawCtx text = ArcPenContext(k, other);
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const ArcPenDrawer penDrawer(ctx);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);

  m_pDev->SetFontSpec(&k.disp->Font);
  AuxLabelArgs a = BeginLabelPass(k, roles);
  a.showId = at[7] != 0;
  const PaintDispMode* mode = m_lookup->Session().DispMode();
  const bool once = at[6] && mode && mode->Union && source.AnyUnion(KIND_ARC);
  UnionLabels unions;
  // The arc table's curved annotation: its switch and its spacing, offset and side fields.
  const int curvedFields[3] = {k.table ? k.table->FindField(u"字隔") : -1,
                               k.table ? k.table->FindField(u"オフセット") : -1,
                               k.table ? k.table->FindField(u"表示位置") : -1};
  // Curved annotation needs all three fields in the table. The switch counts as on when the key is
  // absent, so the fields alone are enough to turn it on.
  const bool curved = k.table && k.table->GetKeyInt(u"曲線注記", 1) && curvedFields[0] >= 0 && curvedFields[1] >= 0 &&
                      curvedFields[2] >= 0;
  // Texts along the arc join their values with the project's separator: the
  // labels' line feeds (without "Horzontal") would be laid along it as characters.
  const char16_t* along = m_lookup->Session().Separator().c_str();
  auto draw = [&](const LabelMember& m, bool full) {
    a.id = m.id, a.pt = m.at;
    a.bgColour = (m.flags & kBkColourFlag) != 0;
    // Points into the member itself and is valid only while that member is being drawn. Null
    // leaves the length out.
    a.length = m.hasPerimeter ? &m.perimeter : nullptr;
    a.valueFields = full && nValues > 0 ? values.data() : nullptr;
    DrawElementLabels(a, full ? 1 : 0);
  };

  ForEachLiveArc(source, [&](int id, const _ARC& arc) {
    const int v = PaintLabelScaleState(m_lookup->View(), k.table, roles, id, nValues, 1);
    if (v & 0x33) {
      if (!(v & 0x26)) return;
    } else {
      text.SetElement(id, arc.Flag);
      if (penDrawer.SelectArcPens(pens.data(), text, nullptr, true) <= 0 || !IsScaleVisible(&pens[0].ScaleDispControl)) return;
    }
    if (curved) {
      const _FRECT& b = arc.Box;
      const _FRECT& c = m_rcMapClip;
      if (FastPrint() &&
          (std::max(b.x1, b.x2) < std::min(c.x1, c.x2) || std::min(b.x1, b.x2) > std::max(c.x1, c.x2) ||
           std::max(b.y1, b.y2) < std::min(c.y1, c.y2) || std::min(b.y1, b.y2) > std::max(c.y1, c.y2)))
        return;
      // A text along the arc needs at least one segment, and the first vertex is read just below.
      if (arc.nAP < 2 || !arc.AP) return;
      std::u16string text;
      if (!source.LabelText(id, arc.AP[0], 0, 0, 0, nullptr, nullptr, k.table, values.data(), nullptr, along, 1,
                            text) ||
          text.empty())
        return;
      AnnounceItem(source, 1, id);
      std::u16string side = k.table->GetTextString(curvedFields[2], id);
      // The text is table data of any length, so it is cut to 256 UTF-16 units.
      if (side.size() > 256) side.resize(256);
      DrawCurvedAnnotation(arc.AP, arc.nAP, text, roles, k.table->GetDouble(curvedFields[0], id),
                           k.table->GetDouble(curvedFields[1], id), side, k.table, id, k.disp->Font);
      EndItem();
      return;
    }
    LabelMember m;
    m.id = id, m.flags = arc.Flag;
    // The layer's switch chooses between the source's label point and a point on a segment within
    // the map clip. An arc that yields neither is skipped before it is announced, so AnnounceItem
    // and EndItem stay paired.
    if (at[4] ? source.ArcLabelPoint(id, &m.at, nullptr, nullptr, 0) != 1
              : !ArcDrawer::MidSegmentPoint(*k.source, m_rcMapClip, id, m.at))
      return;
    m.hasPerimeter = showLength && source.ArcLength(id, m.perimeter);
    AnnounceItem(source, 1, id);
    // The aligned text comes in addition to the normal label and is drawn at once, also for a
    // union member whose normal label has to wait.
    if (lineMode > 0) {
      std::u16string aligned;
      if (source.LabelText(id, m.at, a.showId, 0, 0, nullptr, m.hasPerimeter ? &m.perimeter : nullptr, k.table,
                                  values.data(), nullptr, along, 2, aligned) &&
          !aligned.empty())
        DrawLineAlignedText(arc, id, aligned, roles, k.table, *k.disp, lineMode);
    }
    int pilot = 0;
    const int u = once ? source.UnionOf(KIND_ARC, id, &pilot) : 0;
    if (u > 0) KeepUnionLabel(unions, u, pilot, m);
    else draw(m, true);
    EndItem();
  });
  if (!IsCancelled()) LabelUnions(source, KIND_ARC, unions, draw);
}
