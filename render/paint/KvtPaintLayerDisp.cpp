// Which display settings a layer is drawn with: the display mode's entry
// for the layer, the wide-area template (the layer titled like the slot, or
// "_WVEC_"), or the layer's own. Nothing here writes to the layers or the
// display mode; the WvecFontColor of code 801 goes into a painter copy.
#include <algorithm>

#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "project/ops/RenderParamsLookup.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "style/RenderParams.h"

namespace {
constexpr const char16_t* kWvecTemplate = u"_WVEC_";

bool IsWvecCode(int code) {
  return code == draw_code::Value(DrawCode::kWideArea) || code == draw_code::Value(DrawCode::kWideAreaInOrder) ||
         code == draw_code::Value(DrawCode::kWideAreaLast);
}

const std::u16string* RenderTitleOf(const PaintLayerDispEntry& e, int kind) {
  switch (kind) {
    case KIND_ARC: return &e.ArcRender;
    case KIND_NODE: return &e.NodeRender;
    case KIND_POL: return &e.PolRender;
    case KIND_PNT: return &e.PntRender;
    default: return nullptr;
  }
}

// The render switches the kind's table holds for its fields; the field
// count (0 without a table).
int FlagsFromTable(const FeatureLabelRow& table, std::vector<BYTE>& flags) {
  const int n = table.Field(-1).fieldCount;
  flags.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const FeatureFieldInfo f = table.Field(i);
    // Bit 1 stands for the key and bit 2 for the value, so a field with both gives 3; a field that
    // is not given keeps 0.
    if (f.given) flags[static_cast<size_t>(i)] = (f.renderKey ? 1 : 0) | (f.renderValue ? 2 : 0);
  }
  return n;
}

}  // namespace

namespace {
// What stands in for a wide-area layer; either member is null when nothing was found or its source
// was not passed.
struct WvecTemplate {
  KvtLayer* layer = nullptr;
  const PaintLayerDispEntry* entry = nullptr;
};

// Layer and entry are looked up apart, each by the slot title first and then by "_WVEC_", so one
// may come from the slot title and the other from the fallback.
WvecTemplate FindTemplate(KvtMgr* project, const PaintDispMode* mode, const std::u16string& slot) {
  WvecTemplate t;
  if (project) {
    t.layer = project->FindLayer(slot.c_str());
    if (!t.layer) t.layer = project->FindLayer(kWvecTemplate);
  }
  if (mode) {
    t.entry = mode->FindLayerDispMode(slot.c_str());
    if (!t.entry) t.entry = mode->FindLayerDispMode(kWvecTemplate);
  }
  return t;
}
}  // namespace

// An entry counts only with DispModeSet on or in template mode. The layer's own title wins; for a
// wide-area code the template's entry is tried next, with a null project because no layer is
// wanted here.
const PaintLayerDispEntry* KvtPaint::FindLayerDispMode(KvtLayer* layer) const {
  const bool templateMode = m_session.WvecMode() != 0 && IsWvecCode(m_session.DrawCode());
  if (!m_session.DispMode() || !layer || (!m_session.DispModeSet() && !templateMode)) return nullptr;
  const PaintLayerDispEntry* e = m_session.DispMode()->FindLayerDispMode(m_session.SourceOf(layer).Title().c_str());
  if (!e && IsWvecCode(m_session.DrawCode())) e = FindTemplate(nullptr, m_session.DispMode(), m_session.WvecSlotTitle()).entry;
  return e;
}

// Looks in three places and takes the first that has a record: the display mode's entry, the
// template layer, the layer itself. An entry ends the search, as its record is a member and cannot
// be missing.
const LayerDisp* KvtPaint::GetLayerDisp(KvtLayer* layer, int kind, int bk) {
  const int index = KindToIndex(kind);
  if (index < 0 || !layer) return nullptr;
  const LayerDisp* out = nullptr;
  if (const PaintLayerDispEntry* e = FindLayerDispMode(layer)) {
    out = &e->Disp[index][bk ? 1 : 0];
  } else {
    if (m_session.WvecMode() != 0 && IsWvecCode(m_session.DrawCode()))
      if (KvtLayer* t = FindTemplate(m_session.Mgr(), nullptr, m_session.WvecSlotTitle()).layer)
        out = m_session.SourceOf(t).DisplayRecord(kind, bk);
    if (!out) out = m_session.SourceOf(layer).DisplayRecord(kind, bk);
  }
  // A font colour with its top bit set leaves the record as it is: 0x000000FF is applied,
  // 0xFFFFFFFF is not. The result then points to the session's one copy, which the next call of
  // this sort overwrites, so a caller must not hold on to two.
  if (out && m_session.DrawCode() == draw_code::Value(DrawCode::kWideArea) && !(m_clrWvecFont & 0x80000000u)) {
    m_session.WvecDispCopy() = *out;
    m_session.WvecDispCopy().FontColor = static_cast<int32_t>(m_clrWvecFont);
    out = &m_session.WvecDispCopy();
  }
  return out;
}

// The layer's own titles are looked up as the layer's searches look them up
// (the source's own render parameters), through the painter's project.
RenderParams* KvtPaint::LayerOwnRenderParams(KvtLayer* layer, int kind) const {
  if (!layer || KindToIndex(kind) < 0 || kind == KIND_MESH) return nullptr;
  if (RenderParams* rp = m_session.SourceOf(layer).OwnRenderParams(kind, m_session.Mgr())) return rp;
  return m_session.ProjectRenderParams();
}

RenderParams* KvtPaint::GetLayerRenderParams(KvtLayer* layer, int kind) const {
  if (KindToIndex(kind) < 0 || !layer) return nullptr;
  if (const PaintLayerDispEntry* e = FindLayerDispMode(layer)) {
    const std::u16string* title = RenderTitleOf(*e, kind);
    // An entry that names no table (as one captured from a layer that names
    // none) draws the layer as it draws without a display mode; a title
    // that finds nothing gives none.
    if (!title || title->empty()) return LayerOwnRenderParams(layer, kind);
    return FindRenderParamsOrSystem(m_session.Mgr(), title->c_str());
  }
  // Reached only without an entry. A template layer found here settles the answer, and the layer's
  // own titles are not tried after it.
  if (m_session.WvecMode() != 0 && IsWvecCode(m_session.DrawCode()))
    if (KvtLayer* t = FindTemplate(m_session.Mgr(), nullptr, m_session.WvecSlotTitle()).layer) return LayerOwnRenderParams(t, kind);
  return LayerOwnRenderParams(layer, kind);
}

// The entry is found by title only with DispModeSet on; the wide-area template plays no part. The
// fallback reads the session's current layer rather than `layer`, so BeginLayer must have run for
// it. Either output may be null, and both values are 0 when there is no source.
void KvtPaint::GetLayerImageDisp(KvtLayer* layer, BYTE* display, BYTE* level) const {
  BYTE d = 0, l = 0;
  const PaintLayerDispEntry* e =
      (m_session.DispModeSet() && m_session.DispMode() && layer) ? m_session.DispMode()->FindLayerDispMode(m_session.SourceOf(layer).Title().c_str()) : nullptr;
  if (e) {
    d = e->ImageDisp, l = e->ImageDispLevel;
  } else if (m_session.Layer()) {
    const LayerBkImage& own = m_session.Source().BackgroundImageRecord();
    d = own.Disp, l = own.Level;
  }
  if (display) *display = d;
  if (level) *level = l;
}

// Returns the number of fields and fills flags as FlagsFromTable does. The early returns of 0
// leave flags as the caller passed it, so the count has to be looked at first.
int KvtPaint::GetFieldRenderFlags(KvtLayer* layer, int kind, std::vector<BYTE>& flags) const {
  const int index = KindToIndex(kind);
  if (index < 0 || !layer) return 0;
  if (m_session.WvecMode() != 0 && IsWvecCode(m_session.DrawCode()))
    if (KvtLayer* t = FindTemplate(m_session.Mgr(), nullptr, m_session.WvecSlotTitle()).layer) {
      const auto templ = m_session.SourceOf(t);
      const FeatureLabelRow table = templ.LabelRow(kind, 0);
      return table.HasTable() ? FlagsFromTable(table, flags) : 0;
    }
  const auto source = m_session.SourceOf(layer);
  const FeatureLabelRow table = source.LabelRow(kind, 0);
  const FeatureFieldInfo info = table.Field(-1);
  if (!info.table) return 0;
  const PaintLayerDispEntry* e = FindLayerDispMode(layer);
  // The entry's fields match the table's by position alone, so an entry is used only when the
  // counts agree: 5 entries for a table of 6 fields are passed over and the table's own switches
  // apply.
  if (e && e->Fields[index].size() == static_cast<size_t>(info.fieldCount)) {
    flags.assign(e->Fields[index].size(), 0);
    for (size_t i = 0; i < flags.size(); ++i)
      flags[i] = (e->Fields[index][i].RenderKey ? 1 : 0) | (e->Fields[index][i].RenderSubKey ? 2 : 0);
    return static_cast<int>(flags.size());
  }
  return FlagsFromTable(table, flags);
}

int KvtPaint::GetFieldRoles(KvtLayer* layer, int kind, _FIELDROLES& roles, int* values, int capacity, int bk) const {
  if (!layer) return 0;
  const auto source = m_session.SourceOf(layer);
  const int slot = bk ? 1 : 0, printing = m_session.Printing() ? 1 : 0;
  const bool templateMode = m_session.WvecMode() != 0 && IsWvecCode(m_session.DrawCode());
  if (!m_session.DispMode() || (!m_session.DispModeSet() && !templateMode))
    return source.FieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  const PaintLayerDispEntry* e = m_session.DispMode()->FindLayerDispMode(source.Title().c_str());
  if (!e && templateMode) {
    const WvecTemplate t = FindTemplate(m_session.Mgr(), m_session.DispMode(), m_session.WvecSlotTitle());
    e = t.entry;
    // A template layer goes before the template entry: its own roles are returned, and t.entry is
    // used only when there is no such layer.
    if (t.layer) return m_session.SourceOf(t.layer).FieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  }
  const int index = KindToIndex(kind);
  if (!e || index < 0) return source.FieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  // The key array covers the longer of the two lists: 3 entries for a table of 5 fields give 5
  // keys, the last two 0, so no table field lies beyond its end.
  const size_t n = e->Fields[index].size(), m = static_cast<size_t>(source.LabelRow(kind, 0).Field(-1).fieldCount);
  std::vector<BYTE> keys(std::max(n, m), 0);
  for (size_t i = 0; i < n; ++i) keys[i] = bk ? e->Fields[index][i].DispKeyB : e->Fields[index][i].DispKeyF;
  return source.FieldRoles(kind, roles, values, capacity, slot, keys.empty() ? nullptr : keys.data(), printing, -1);
}

void KvtPaint::SetSlotTextOverride(const KvtLayer* layer, int noTextAlign, int textInScreen) {
  if (layer) m_session.SlotTextOverrides()[layer] = {noTextAlign, textInScreen};
}

// An override wins by being there, so a stored 0 also hides the layer's own setting.
int KvtPaint::LayerNoTextAlign(const KvtLayer* layer) const {
  if (!layer) return 0;
  const auto it = m_session.SlotTextOverrides().find(layer);
  return it == m_session.SlotTextOverrides().end() ? m_session.SourceOf(layer).NoTextAlign() : it->second.first;
}

int KvtPaint::LayerTextInScreen(const KvtLayer* layer) const {
  if (!layer) return 0;
  const auto it = m_session.SlotTextOverrides().find(layer);
  return it == m_session.SlotTextOverrides().end() ? m_session.SourceOf(layer).TextInScreen() : it->second.second;
}
