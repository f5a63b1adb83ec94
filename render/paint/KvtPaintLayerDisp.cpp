// Which display settings a layer is drawn with: the display mode's entry
// for the layer, the wide-area template (the layer titled like the slot, or
// "_WVEC_"), or the layer's own. Nothing here writes to the layers or the
// display mode; the WvecFontColor of code 801 goes into a painter copy.
#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "project/KvtMgr.h"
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

void FlagsFromTable(const KvtDb& table, std::vector<BYTE>& flags) {
  flags.assign(static_cast<size_t>(table.GetFieldCount()), 0);
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (const KvtDbField* f = table.GetField(i)) flags[i] = (f->RenderMainKey ? 1 : 0) | (f->RenderSubKey ? 2 : 0);
}

// A style table by folder path or title: the project's, else the system
// project's (the one lookup the layers use too).
RenderParams* FindParamsAnywhere(KvtMgr* project, const std::u16string& title) {
  return KvtLayerGetServices().FindRenderParams(project, title);
}
}  // namespace

namespace {
struct WvecTemplate {
  KvtLayer* layer = nullptr;
  const PaintLayerDispEntry* entry = nullptr;
};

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

const PaintLayerDispEntry* KvtPaint::FindLayerDispMode(KvtLayer* layer) const {
  const bool templateMode = m_bWvecMode != 0 && IsWvecCode(m_nDrawCode);
  if (!m_pDispMode || !layer || (!m_bDispModeSet && !templateMode)) return nullptr;
  const PaintLayerDispEntry* e = m_pDispMode->FindLayerDispMode(layer->GetTitle().c_str());
  if (!e && IsWvecCode(m_nDrawCode)) e = FindTemplate(nullptr, m_pDispMode, m_strWvecSlotTitle).entry;
  return e;
}

const LayerDisp* KvtPaint::GetLayerDisp(KvtLayer* layer, int kind, int bk) {
  const int index = KindToIndex(kind);
  if (index < 0 || !layer) return nullptr;
  const LayerDisp* out = nullptr;
  if (const PaintLayerDispEntry* e = FindLayerDispMode(layer)) {
    out = &e->Disp[index][bk ? 1 : 0];
  } else {
    if (m_bWvecMode != 0 && IsWvecCode(m_nDrawCode))
      if (KvtLayer* t = FindTemplate(m_pMgr, nullptr, m_strWvecSlotTitle).layer) out = t->GetLayerDisp(kind, bk);
    if (!out) out = layer->GetLayerDisp(kind, bk);
  }
  if (out && m_nDrawCode == draw_code::Value(DrawCode::kWideArea) && !(m_clrWvecFont & 0x80000000u)) {
    m_wvecDispCopy = *out;
    m_wvecDispCopy.FontColor = static_cast<int32_t>(m_clrWvecFont);
    out = &m_wvecDispCopy;
  }
  return out;
}

// The layer's own titles are looked up as the layer's searches look them up
// (KvtLayer::GetRenderParamsIn), through the painter's project.
RenderParams* KvtPaint::LayerOwnRenderParams(KvtLayer* layer, int kind) const {
  if (!layer || KindToIndex(kind) < 0 || kind == KIND_MESH) return nullptr;
  if (RenderParams* rp = layer->GetRenderParamsIn(kind, m_pMgr)) return rp;
  return m_pRenderParams;
}

RenderParams* KvtPaint::GetLayerRenderParams(KvtLayer* layer, int kind) const {
  if (KindToIndex(kind) < 0 || !layer) return nullptr;
  if (const PaintLayerDispEntry* e = FindLayerDispMode(layer)) {
    const std::u16string* title = RenderTitleOf(*e, kind);
    // An entry that names no table (as one captured from a layer that names
    // none) draws the layer as it draws without a display mode; a title
    // that finds nothing gives none.
    if (!title || title->empty()) return LayerOwnRenderParams(layer, kind);
    return FindParamsAnywhere(m_pMgr, *title);
  }
  if (m_bWvecMode != 0 && IsWvecCode(m_nDrawCode))
    if (KvtLayer* t = FindTemplate(m_pMgr, nullptr, m_strWvecSlotTitle).layer) return LayerOwnRenderParams(t, kind);
  return LayerOwnRenderParams(layer, kind);
}

void KvtPaint::GetLayerImageDisp(KvtLayer* layer, BYTE* display, BYTE* level) const {
  BYTE d = 0, l = 0;
  const PaintLayerDispEntry* e =
      (m_bDispModeSet && m_pDispMode && layer) ? m_pDispMode->FindLayerDispMode(layer->GetTitle().c_str()) : nullptr;
  if (e) {
    d = e->ImageDisp, l = e->ImageDispLevel;
  } else if (m_pLayer) {
    d = m_pLayer->GetBkImageInfo().Disp, l = m_pLayer->GetBkImageInfo().Level;
  }
  if (display) *display = d;
  if (level) *level = l;
}

int KvtPaint::GetFieldRenderFlags(KvtLayer* layer, int kind, std::vector<BYTE>& flags) const {
  const int index = KindToIndex(kind);
  if (index < 0 || !layer) return 0;
  if (m_bWvecMode != 0 && IsWvecCode(m_nDrawCode))
    if (KvtLayer* t = FindTemplate(m_pMgr, nullptr, m_strWvecSlotTitle).layer) {
      KvtDb* table = t->GetDb(kind);
      if (!table) return 0;
      FlagsFromTable(*table, flags);
      return table->GetFieldCount();
    }
  KvtDb* table = layer->GetDb(kind);
  if (!table) return 0;
  const PaintLayerDispEntry* e = FindLayerDispMode(layer);
  if (e && e->Fields[index].size() == static_cast<size_t>(table->GetFieldCount())) {
    flags.assign(e->Fields[index].size(), 0);
    for (size_t i = 0; i < flags.size(); ++i)
      flags[i] = (e->Fields[index][i].RenderKey ? 1 : 0) | (e->Fields[index][i].RenderSubKey ? 2 : 0);
    return static_cast<int>(flags.size());
  }
  FlagsFromTable(*table, flags);
  return table->GetFieldCount();
}

int KvtPaint::GetFieldRoles(KvtLayer* layer, int kind, _FIELDROLES& roles, int* values, int capacity, int bk) const {
  if (!layer) return 0;
  const int slot = bk ? 1 : 0, printing = m_bPrinting ? 1 : 0;
  const bool templateMode = m_bWvecMode != 0 && IsWvecCode(m_nDrawCode);
  if (!m_pDispMode || (!m_bDispModeSet && !templateMode))
    return layer->GetFieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  const PaintLayerDispEntry* e = m_pDispMode->FindLayerDispMode(layer->GetTitle().c_str());
  if (!e && templateMode) {
    const WvecTemplate t = FindTemplate(m_pMgr, m_pDispMode, m_strWvecSlotTitle);
    e = t.entry;
    if (t.layer) return t.layer->GetFieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  }
  const int index = KindToIndex(kind);
  if (!e || index < 0) return layer->GetFieldRoles(kind, roles, values, capacity, slot, nullptr, printing, -1);
  const KvtDb* table = layer->GetDb(kind);
  const size_t n = e->Fields[index].size(), m = table ? static_cast<size_t>(table->GetFieldCount()) : 0;
  std::vector<BYTE> keys(std::max(n, m), 0);
  for (size_t i = 0; i < n; ++i) keys[i] = bk ? e->Fields[index][i].DispKeyB : e->Fields[index][i].DispKeyF;
  return layer->GetFieldRoles(kind, roles, values, capacity, slot, keys.empty() ? nullptr : keys.data(), printing, -1);
}

void KvtPaint::SetSlotTextOverride(const KvtLayer* layer, int noTextAlign, int textInScreen) {
  if (layer) m_slotTextOverrides[layer] = {noTextAlign, textInScreen};
}

int KvtPaint::LayerNoTextAlign(const KvtLayer* layer) const {
  if (!layer) return 0;
  const auto it = m_slotTextOverrides.find(layer);
  return it == m_slotTextOverrides.end() ? layer->GetNoTextAlign() : it->second.first;
}

int KvtPaint::LayerTextInScreen(const KvtLayer* layer) const {
  if (!layer) return 0;
  const auto it = m_slotTextOverrides.find(layer);
  return it == m_slotTextOverrides.end() ? layer->GetTextInScreen() : it->second.second;
}
