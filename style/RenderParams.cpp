#include "style/RenderParams.h"

#include "doc/KvtIdRegistry.h"
#include "style/RenderParamsTables.h"
#include "util/EngineServices.h"
#include "util/HxFormat.h"
#include "util/HxNotify.h"
#include "util/HxSysInfo.h"

using namespace rp_detail;

KVT_IMPLEMENT_DYNCREATE(RenderParams, KvtBase)

namespace {

KvtIdRegistry<RenderParams>& Registry() {
  static KvtIdRegistry<RenderParams> registry;
  return registry;
}

RenderParamsSystemProjectTest SystemProjectService() {
  const RenderParamsSystemProjectTest test = EngineGetServices().IsSystemProject;
  if (!test) EngineServiceMissing("IsSystemProject");
  return test;
}

// Notice kind of a style table's modified flag.
constexpr unsigned kNotifyRenderParams = 10;

}  // namespace


RenderParams::RenderParams() : m_PaletteWindow(PaletteWindowDefaults()) {
  m_nId = Registry().Register(this);
  m_strTitle = HxFormat(u"%s-%u", HxIsJapanese() ? u"描画パラメーター" : u"RenderParams", static_cast<unsigned>(m_nId));
}

RenderParams::~RenderParams() { Registry().Remove(this); }

void RenderParams::SetId(int id) {
  if (id != m_nId) Registry().ChangeId(this, id);
  KvtBase::SetId(id);
}

RenderParams* RenderParams::FindById(int id) { return Registry().Find(id); }
int RenderParams::GetRegistryCount() { return Registry().GetCount(); }
int RenderParams::CollectAll(std::vector<RenderParams*>& out) { return Registry().GetAll(out); }

void RenderParams::SetModified(BOOL modified) {
  SetModifiedAndNotify(modified, kNotifyRenderParams, m_nId);
  const int owner = GetMgrId();
  if (owner == 0) return;
  const RenderParamsSystemProjectTest isSystem = SystemProjectService();
  if ((GetUserValue() & 1) || (isSystem && isSystem(owner)))
    NotifyCode41(static_cast<unsigned>(m_nId), static_cast<unsigned>(owner), 0, 0);
}

// ---- tables ------------------------------------------------------------------------------

std::vector<PntPatEntry>& RenderParams::Table(PntPatTable table) {
  return table == PntPatTable::ArcArrows ? m_ArcArrows : table == PntPatTable::TextBoxes ? m_TextBoxes : m_PntPats;
}
const std::vector<PntPatEntry>& RenderParams::Table(PntPatTable table) const {
  return const_cast<RenderParams*>(this)->Table(table);
}
int32_t RenderParams::KindOf(PntPatTable table) {
  return table == PntPatTable::ArcArrows   ? kPaletteIdArrow
         : table == PntPatTable::TextBoxes ? kPaletteIdTextBox
                                           : kPaletteIdPntPat;
}

ArcPenEntry* RenderParams::ArcPenAt(int i) {
  return i >= 0 && i < GetArcPenCount() ? &m_ArcPens[i] : nullptr;
}
PolBrushEntry* RenderParams::PolBrushAt(int i) {
  return i >= 0 && i < GetPolBrushCount() ? &m_PolBrushes[i] : nullptr;
}
PntPatEntry* RenderParams::PntPatAt(int i) { return EntryAt(PntPatTable::PntPats, i); }
PntPatEntry* RenderParams::EntryAt(PntPatTable table, int i) {
  auto& t = Table(table);
  return i >= 0 && i < static_cast<int>(t.size()) ? &t[i] : nullptr;
}

// ---- lookups -------------------------------------------------------------------------------

_ARCPEN* RenderParams::FindArcPen(RenderParams* rp, int key, int byKey) {
  return rp ? Find(rp->m_ArcPens, key, byKey) : nullptr;
}
_POLBRUSH* RenderParams::FindPolBrush(RenderParams* rp, int key, int byKey) {
  return rp ? Find(rp->m_PolBrushes, key, byKey) : nullptr;
}
_PNTPAT* RenderParams::FindPntPat(RenderParams* rp, int key, int byKey) {
  return FindEntry(rp, PntPatTable::PntPats, key, byKey);
}
_PNTPAT* RenderParams::FindArcArrow(RenderParams* rp, int key, int byKey) {
  return FindEntry(rp, PntPatTable::ArcArrows, key, byKey);
}
_PNTPAT* RenderParams::FindTextBox(RenderParams* rp, int key, int byKey) {
  return FindEntry(rp, PntPatTable::TextBoxes, key, byKey);
}
_PNTPAT* RenderParams::FindEntry(RenderParams* rp, PntPatTable table, int key, int byKey) {
  return rp ? Find(rp->Table(table), key, byKey) : nullptr;
}

int RenderParams::FindArcPens(RenderParams* rp, int key, _ARCPEN** out, int max) {
  return rp && out ? FindAll(rp->m_ArcPens, key, out, max) : 0;
}
int RenderParams::FindPolBrushes(RenderParams* rp, int key, _POLBRUSH** out, int max) {
  return rp && out ? FindAll(rp->m_PolBrushes, key, out, max) : 0;
}
int RenderParams::FindPntPats(RenderParams* rp, int key, _PNTPAT** out, int max) {
  return FindEntries(rp, PntPatTable::PntPats, key, out, max);
}
int RenderParams::FindArcArrows(RenderParams* rp, int key, _PNTPAT** out, int max) {
  return FindEntries(rp, PntPatTable::ArcArrows, key, out, max);
}
int RenderParams::FindTextBoxes(RenderParams* rp, int key, _PNTPAT** out, int max) {
  return FindEntries(rp, PntPatTable::TextBoxes, key, out, max);
}
int RenderParams::FindEntries(RenderParams* rp, PntPatTable table, int key, _PNTPAT** out, int max) {
  return rp && out ? FindAll(rp->Table(table), key, out, max) : 0;
}

int RenderParams::FindArcPenIndex(const RenderParams* rp, int key) { return rp ? FindIndex(rp->m_ArcPens, key) : -1; }
int RenderParams::FindPolBrushIndex(const RenderParams* rp, int key) {
  return rp ? FindIndex(rp->m_PolBrushes, key) : -1;
}
int RenderParams::FindPntPatIndex(const RenderParams* rp, int key) {
  return FindEntryIndex(rp, PntPatTable::PntPats, key);
}
int RenderParams::FindArcArrowIndex(const RenderParams* rp, int key) {
  return FindEntryIndex(rp, PntPatTable::ArcArrows, key);
}
int RenderParams::FindTextBoxIndex(const RenderParams* rp, int key) {
  return FindEntryIndex(rp, PntPatTable::TextBoxes, key);
}
int RenderParams::FindEntryIndex(const RenderParams* rp, PntPatTable table, int key) {
  return rp ? FindIndex(rp->Table(table), key) : -1;
}

// ---- editing -----------------------------------------------------------------------------

void RenderParams::AddArcPens(const _ARCPEN* records, int n, int sort) {
  if (!records || n <= 0) return;
  Append(m_ArcPens, records, n);
  if (sort) Sort(m_ArcPens, m_PaletteIds, kPaletteIdPen, false);
  SetModified(TRUE);
}
void RenderParams::AddPolBrushes(const _POLBRUSH* records, int n, int sort) {
  if (!records || n <= 0) return;
  Append(m_PolBrushes, records, n);
  if (sort) Sort(m_PolBrushes, m_PaletteIds, kPaletteIdBrush, false);
  SetModified(TRUE);
}
void RenderParams::AddPntPats(const _PNTPAT* records, int n, int sort) {
  AddEntries(PntPatTable::PntPats, records, n, sort);
}
void RenderParams::AddArcArrows(const _PNTPAT* records, int n, int sort) {
  AddEntries(PntPatTable::ArcArrows, records, n, sort);
}
void RenderParams::AddTextBoxes(const _PNTPAT* records, int n, int sort) {
  AddEntries(PntPatTable::TextBoxes, records, n, sort);
}
void RenderParams::AddEntries(PntPatTable table, const _PNTPAT* records, int n, int sort) {
  if (!records || n <= 0) return;
  Append(Table(table), records, n);
  if (sort) Sort(Table(table), m_PaletteIds, KindOf(table), false);
  SetModified(TRUE);
}

int RenderParams::ReplaceArcPen(int i, const _ARCPEN& record, int sort) {
  if (!Replace(m_ArcPens, i, record)) return 0;
  if (sort) Sort(m_ArcPens, m_PaletteIds, kPaletteIdPen, false);
  SetModified(TRUE);
  return 1;
}
int RenderParams::ReplacePolBrush(int i, const _POLBRUSH& record, int sort) {
  if (!Replace(m_PolBrushes, i, record)) return 0;
  if (sort) Sort(m_PolBrushes, m_PaletteIds, kPaletteIdBrush, false);
  SetModified(TRUE);
  return 1;
}
int RenderParams::ReplacePntPat(int i, const _PNTPAT& record, int sort) {
  return ReplaceEntry(PntPatTable::PntPats, i, record, sort);
}
int RenderParams::ReplaceArcArrow(int i, const _PNTPAT& record, int sort) {
  return ReplaceEntry(PntPatTable::ArcArrows, i, record, sort);
}
int RenderParams::ReplaceTextBox(int i, const _PNTPAT& record, int sort) {
  return ReplaceEntry(PntPatTable::TextBoxes, i, record, sort);
}
int RenderParams::ReplaceEntry(PntPatTable table, int i, const _PNTPAT& record, int sort) {
  if (!Replace(Table(table), i, record)) return 0;
  if (sort) Sort(Table(table), m_PaletteIds, KindOf(table), false);
  SetModified(TRUE);
  return 1;
}

int RenderParams::RemoveArcPen(int i) {
  if (!Remove(m_ArcPens, i)) return 0;
  SetModified(TRUE);
  return 1;
}
int RenderParams::RemovePolBrush(int i) {
  if (!Remove(m_PolBrushes, i)) return 0;
  SetModified(TRUE);
  return 1;
}
int RenderParams::RemovePntPat(int i) { return RemoveEntry(PntPatTable::PntPats, i); }
int RenderParams::RemoveArcArrow(int i) { return RemoveEntry(PntPatTable::ArcArrows, i); }
int RenderParams::RemoveTextBox(int i) { return RemoveEntry(PntPatTable::TextBoxes, i); }
int RenderParams::RemoveEntry(PntPatTable table, int i) {
  if (!Remove(Table(table), i)) return 0;
  SetModified(TRUE);
  return 1;
}

void RenderParams::RemoveAllArcPens() {
  m_ArcPens.clear();
  SetModified(TRUE);
}
void RenderParams::RemoveAllPolBrushes() {
  m_PolBrushes.clear();
  SetModified(TRUE);
}
void RenderParams::RemoveAllPntPats() {
  m_PntPats.clear();
  SetModified(TRUE);
}
void RenderParams::RemoveAllArcArrows() {
  m_ArcArrows.clear();
  SetModified(TRUE);
}
void RenderParams::RemoveAllTextBoxes() {
  m_TextBoxes.clear();
  SetModified(TRUE);
}

void RenderParams::RebuildArcPenIndex() { Sort(m_ArcPens, m_PaletteIds, kPaletteIdPen, true); }
void RenderParams::RebuildPolBrushIndex() { Sort(m_PolBrushes, m_PaletteIds, kPaletteIdBrush, true); }
void RenderParams::RebuildPntPatIndex() { Sort(m_PntPats, m_PaletteIds, kPaletteIdPntPat, true); }
void RenderParams::SortArcArrows() { Sort(m_ArcArrows, m_PaletteIds, kPaletteIdArrow, false); }
void RenderParams::SortTextBoxes() { Sort(m_TextBoxes, m_PaletteIds, kPaletteIdTextBox, false); }

// ---- use counting and scale marks -----------------------------------------------------------

void RenderParams::ClearUseCounts() {
  for (auto& e : m_ArcPens) e.UseCount = 0;
  for (auto& e : m_PolBrushes) e.UseCount = 0;
  for (auto& e : m_PntPats) e.UseCount = 0;
}

void RenderParams::AddArcPenUse(int key, double scale, int n) { AddUse(m_ArcPens, key, scale, n); }
void RenderParams::AddPolBrushUse(int key, double scale, int n) { AddUse(m_PolBrushes, key, scale, n); }
void RenderParams::AddPntPatUse(int key, double scale, int n) { AddUse(m_PntPats, key, scale, n); }

void RenderParams::SetArcPenScaleFlags(RenderParams* rp, int, double scale, int) {
  if (rp) SetScaleFlags(rp->m_ArcPens, scale);
}
void RenderParams::SetPolBrushScaleFlags(RenderParams* rp, int, double scale, int) {
  if (rp) SetScaleFlags(rp->m_PolBrushes, scale);
}
void RenderParams::SetPntPatScaleFlags(RenderParams* rp, int, double scale, int) {
  if (rp) SetScaleFlags(rp->m_PntPats, scale);
}

// ---- whole tables ----------------------------------------------------------------------------

int RenderParams::Merge(RenderParams* destination, const RenderParams* source) {
  if (!destination || !source) return 0;
  auto appendReversed = [](auto& to, const auto& from) {
    for (auto it = from.rbegin(); it != from.rend(); ++it) Append(to, &it->Record, 1);
  };
  appendReversed(destination->m_ArcPens, source->m_ArcPens);
  appendReversed(destination->m_PolBrushes, source->m_PolBrushes);
  appendReversed(destination->m_PntPats, source->m_PntPats);
  appendReversed(destination->m_ArcArrows, source->m_ArcArrows);
  appendReversed(destination->m_TextBoxes, source->m_TextBoxes);
  destination->RegeneratePaletteIds();
  destination->SetModified(TRUE);
  return 1;
}
