// CKvtSvAutoEx display settings and lists: the project's display modes,
// layers, fields, image levels, vector slots and background projects; the
// switches of the object's own display mode; the per-layer display records
// and the show overrides handed to the painter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtFolder.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "server/BaseLayerSwitch.h"
#include "server/CKvtSvAutoEx.h"
#include "util/HxFormat.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWaiLayer.h"
#include "wide/KvtWvecSlot.h"

namespace {

// The Mode-record byte of a dispModeLong code; -1 for a code not in the table.
int AutoExModeByte(int code) {
  // The results are byte offsets into _DISPMODE, which GetDispModeLong and SetDispModeLong use to
  // index the record directly, so a change in the record's layout has to be matched here. Codes 26
  // and 27 share byte 34, and those two methods pick the bit.
  switch (code) {
    case 1: return 16;
    case 2: return 17;
    case 3: return 18;
    case 4: return 20;
    case 5: return 21;
    case 6: return 22;
    case 7: return 23;
    case 8: return 24;
    case 9: return 25;
    case 10: return 36;
    case 21: return 19;
    case 22: return 30;
    case 23: return 29;
    case 24: return 32;
    case 25: return 33;
    case 26: case 27: return 34;
    case 30: return 40;
    case 31: return 41;
    case 32: return 42;
    case 33: return 35;
    default: break;
  }
  int block = -1;
  // Both assignments belong to the condition: the block's start is noted and the code is reduced
  // to 0 to 19.
  if (code >= 100 && code <= 119) block = static_cast<int>(offsetof(_DISPMODE, Foreground)), code -= 100;
  else if (code >= 200 && code <= 219) block = static_cast<int>(offsetof(_DISPMODE, Background)), code -= 200;
  if (block < 0) return -1;
  // The point group (codes 12-15) lies before the polygon group (8-11) in the record.
  if (code >= 8 && code <= 11) return block + code + 4;
  // The two groups swap places: 209 becomes 9 and lands on byte 13 of the Background block, while
  // 213 becomes 13 and lands on byte 9. Codes outside 8 to 15 keep their number, so 105 is byte 5
  // of Foreground.
  if (code >= 12 && code <= 15) return block + code - 4;
  return block + code;
}

// A member of a layer display record by its layerDispModeLong code: the
// byte or int it names (width 1 or 4); null for a code not in the table.
void* AutoExLayerDispField(LayerDisp& d, int code, int& width) {
  // The width tells the caller how many bytes it may read or write through the untyped pointer.
  // Using 4 on a one-byte member would touch its neighbours.
  width = 1;
  if (code >= 0 && code <= 7) return &d.LDShape[code];
  if (code >= 10 && code <= 17) return &d.LDAttrib[code - 10];
  if (code >= 30 && code <= 33) return &d.LDExtra[code - 30];
  switch (code) {
    case 20: return &d.Horzontal;
    case 21: return &d.SizeFix;
    case 23: return &d.NoMark;
    case 43: return &d.Font.lfItalic;
    case 44: return &d.Font.lfUnderline;
    case 45: return &d.Font.lfStrikeOut;
    default: break;
  }
  width = 4;
  switch (code) {
    case 40: return &d.Font.lfHeight;
    case 41: return &d.Font.lfWidth;
    case 42: return &d.FontColor;
    case 46: return &d.Font.lfWeight;
    default: return nullptr;
  }
}

// A flag is used rather than a test for an empty list, because an empty first item still counts:
// "" followed by "A" gives ",A" with a comma as separator.
void AutoExAppendItem(std::u16string& list, bool& first, const std::u16string& item, char16_t separator) {
  if (!first) list += separator;
  first = false;
  list += item;
}

// Every layer of the folder tree with the folder titles above it.
void AutoExWalkLayers(const KvtFolder<KvtLayer>& folder, const std::u16string& prefix,
                      const std::function<void(KvtLayer&, const std::u16string&)>& visit) {
  // A folder's own layers come before those of its subfolders. The prefix holds each title
  // followed by a backslash, such as "Roads\Main\", and is empty at the top.
  for (int i = 0; i < folder.GetCount(0); ++i)
    if (KvtLayer* layer = folder.GetAt(i)) visit(*layer, prefix);
  for (int i = 0; i < folder.GetFolderCount(0); ++i)
    if (const KvtFolder<KvtLayer>* sub = folder.FindSubFolder(i, 1))
      AutoExWalkLayers(*sub, prefix + sub->GetTitle() + u"\\", visit);
}

}  // namespace

void ApplyModeLayerSwitches(KvtMgr& project, KvtDispMode& mode, std::map<int, int>& switches) {
  if (!project.GetLayerFolder()) return;
  AutoExWalkLayers(*project.GetLayerFolder(), u"", [&](KvtLayer& layer, const std::u16string& prefix) {
    // The display mode is searched by the full path with a leading backslash, such as
    // "\Roads\Main\Kerb"; GetLayerList gives the same path without it.
    const std::u16string path = u"\\" + prefix + layer.GetTitle();
    const LayerDispMode* record = mode.FindLayerDispMode(path.c_str());
    if (!record) return;
    // Status 1 switches the layer on and 2 switches it off. Any other status leaves whatever entry
    // the map already has.
    if (record->m_nStatus == 1) switches[layer.GetId()] = 1;
    else if (record->m_nStatus == 2) switches[layer.GetId()] = 0;
  });
}

void CKvtSvAutoEx::ApplyLayerStatus() {
  AutoExLock lock = LockMgr();
  // The switches are merged into m_LayerShow, which is not cleared first, so layers the mode says
  // nothing about keep their earlier override.
  if (m_pMgr) ApplyModeLayerSwitches(*m_pMgr, *m_pDispMode, m_LayerShow);
}

std::u16string CKvtSvAutoEx::GetDispModeList() {
  AutoExLock lock = LockMgr();
  std::u16string list;
  bool first = true;
  if (!m_pMgr) return list;
  for (int i = 0; i < m_pMgr->GetDispModeCount(); ++i)
    if (const KvtDispMode* mode = m_pMgr->GetDispModeAt(i)) AutoExAppendItem(list, first, mode->GetTitle(), u',');
  return list;
}

// Matches the whole title exactly, and the first of several equal titles wins. Returns 1 when a
// mode was taken over and 0 for an empty or unknown name or when there is no project.
int CKvtSvAutoEx::SetDispModeByName(const std::u16string& name) {
  if (name.empty()) return 0;
  AutoExLock lock = LockMgr();
  if (!m_pMgr) return 0;
  for (int i = 0; i < m_pMgr->GetDispModeCount(); ++i) {
    KvtDispMode* mode = m_pMgr->GetDispModeAt(i);
    if (!mode || mode->GetTitle() != name) continue;
    // The project's mode is copied into the object's own m_pDispMode, which is the one
    // SetDispModeLong and SetDispModeDouble change.
    m_pDispMode->CopyFrom(mode);
    // This must follow the copy, since it reads the statuses from m_pDispMode. It also calls
    // LockMgr while this method still holds its lock, so the lock has to allow nesting.
    ApplyLayerStatus();
    return 1;
  }
  return 0;
}

int CKvtSvAutoEx::GetDispModeLong(int code) const {
  const auto* record = reinterpret_cast<const uint8_t*>(m_pDispMode->GetModeRecord());
  const int at = AutoExModeByte(code);
  // An unknown code reads as 0, which a caller cannot tell from a stored 0.
  if (at < 0) return 0;
  // With byte 34 equal to 2, code 26 gives 0 and code 27 gives 1.
  if (code == 26) return record[at] & 1;
  if (code == 27) return (record[at] >> 1) & 1;
  // A y grid spacing of 0 makes code 9 read as 1 whatever its byte holds, so SetDispModeDouble(1,
  // 0) changes this answer too.
  if (code == 9 && m_pDispMode->GetModeRecord()->GridSpace.y == 0) return 1;
  return record[at];
}

void CKvtSvAutoEx::SetDispModeLong(int code, int value) {
  auto* record = reinterpret_cast<uint8_t*>(m_pDispMode->GetModeRecord());
  const int at = AutoExModeByte(code);
  if (at < 0) return;
  if (code == 26 || code == 27) {
    const uint8_t bit = code == 26 ? 1 : 2;
    // Only the named bit changes, because the other code's switch lives in the same byte.
    record[at] = static_cast<uint8_t>(value ? (record[at] | bit) : (record[at] & ~bit));
    return;
  }
  // Just the low eight bits are kept: 256 is stored as 0 and -1 as 255.
  record[at] = static_cast<uint8_t>(value);
}

double CKvtSvAutoEx::GetDispModeDouble(int code) const {
  const _DISPMODE* record = m_pDispMode->GetModeRecord();
  // Code 0 is the x spacing and 1 the y spacing; any other code reads as 0.0 and is ignored by
  // SetDispModeDouble.
  return code == 0 ? record->GridSpace.x : code == 1 ? record->GridSpace.y : 0.0;
}

void CKvtSvAutoEx::SetDispModeDouble(int code, double value) {
  _DISPMODE* record = m_pDispMode->GetModeRecord();
  if (code == 0) record->GridSpace.x = value;
  else if (code == 1) record->GridSpace.y = value;
}

namespace {

// A put of a layer display setting: into the layer's own record, and where
// the object's display mode holds the layer, into the record the painter
// draws with, or the put would not be drawn.
void PutLayerDisp(CKvtSvAutoEx& o, const std::u16string& title, int kind, BOOL bk,
                  const std::function<void(LayerDisp&)>& put) {
  KvtLayer* layer = o.FindLayer(title);
  LayerDisp* own = layer ? layer->GetLayerDisp(kind, bk ? 1 : 0) : nullptr;
  // Without a record of its own for this kind, the layer gets no change at all, not even in the
  // display mode.
  if (!own) return;
  put(*own);
  const int index = KindToIndex(kind);
  // The put may run twice, once for each record, so it must give the same result on both and not
  // depend on being called once. A kind with no index stops after the layer's own record.
  if (LayerDispMode* record = o.DispMode()->FindLayerDispMode(title.c_str()); record && index >= 0)
    put(record->Disp(index, bk ? 1 : 0));
}

}  // namespace

// Reads the layer's own record, not the object's display mode. An unknown layer, kind or code
// gives 0.
int CKvtSvAutoEx::GetLayerDispModeLong(const std::u16string& title, int kind, BOOL bk, int code) {
  AutoExLock lock = LockMgr();
  KvtLayer* layer = FindLayer(title);
  LayerDisp* d = layer ? layer->GetLayerDisp(kind, bk ? 1 : 0) : nullptr;
  int width = 0;
  void* field = d ? AutoExLayerDispField(*d, code, width) : nullptr;
  if (!field) return 0;
  // One-byte members come back unsigned, as 0 to 255.
  if (width == 1) return *static_cast<uint8_t*>(field);
  int32_t value = 0;
  // The four bytes are copied because the member may be of another type than int32_t, such as the
  // font colour.
  std::memcpy(&value, field, sizeof value);
  return value;
}

void CKvtSvAutoEx::SetLayerDispModeLong(const std::u16string& title, int kind, BOOL bk, int code, int value) {
  // The change lock goes with writing into the layer's own record, which belongs to the project.
  // Setters that touch only this object's mode or its show maps take the plain lock.
  AutoExLock lock = LockMgr(MgrUse::kChange);
  PutLayerDisp(*this, title, kind, bk, [&](LayerDisp& d) {
    int width = 0;
    void* field = AutoExLayerDispField(d, code, width);
    if (!field) return;
    if (width == 1) *static_cast<uint8_t*>(field) = static_cast<uint8_t>(value);
    else std::memcpy(field, &value, sizeof(int32_t));
  });
}

std::u16string CKvtSvAutoEx::GetLayerDispModeStr(const std::u16string& title, int kind, BOOL bk, int code) {
  AutoExLock lock = LockMgr();
  KvtLayer* layer = FindLayer(title);
  // Code 0, the font's face name, is the one text setting; other codes give an empty string.
  LayerDisp* d = layer && code == 0 ? layer->GetLayerDisp(kind, bk ? 1 : 0) : nullptr;
  if (!d) return {};
  // The length is counted up to 32 characters, so a face name that fills the array without a
  // closing zero is still read within bounds.
  size_t n = 0;
  while (n < 32 && d->Font.lfFaceName[n]) ++n;
  return std::u16string(d->Font.lfFaceName, d->Font.lfFaceName + n);
}

void CKvtSvAutoEx::SetLayerDispModeStr(const std::u16string& title, int kind, BOOL bk, int code,
                                       const std::u16string& value) {
  if (code != 0) return;
  AutoExLock lock = LockMgr(MgrUse::kChange);
  // The array holds 32 characters, and keeping 31 leaves room for the closing zero. A name of 40
  // characters is cut to its first 31.
  const size_t n = std::min<size_t>(value.size(), 31);
  PutLayerDisp(*this, title, kind, bk, [&](LayerDisp& d) {
    // Clearing the whole array first removes the tail of a longer old name and supplies the
    // closing zero.
    std::memset(d.Font.lfFaceName, 0, sizeof d.Font.lfFaceName);
    for (size_t i = 0; i < n; ++i) d.Font.lfFaceName[i] = value[i];
  });
}


namespace {

// The object's display-mode record of a layer that is in the project; null otherwise.
LayerDispMode* AutoExLayerRecord(CKvtSvAutoEx& o, const std::u16string& title) {
  if (!o.FindLayer(title)) return nullptr;
  return o.DispMode()->FindLayerDispMode(title.c_str());
}

}  // namespace

std::u16string CKvtSvAutoEx::GetLayerDispRenderName(const std::u16string& title, int kind) {
  AutoExLock lock = LockMgr();
  LayerDispMode* record = AutoExLayerRecord(*this, title);
  // The kind is checked before KindToIndex is cast to size_t, where a negative index would turn
  // into a huge one.
  if (!record || kind < 1 || kind > 4) return {};
  return record->m_strRender[static_cast<size_t>(KindToIndex(kind))];
}

void CKvtSvAutoEx::SetLayerDispRenderName(const std::u16string& title, int kind, const std::u16string& value) {
  AutoExLock lock = LockMgr();
  LayerDispMode* record = AutoExLayerRecord(*this, title);
  if (!record || kind < 1 || kind > 4) return;
  record->m_strRender[static_cast<size_t>(KindToIndex(kind))] = value;
}

namespace {

// Points at one of a field's four key bytes, chosen by code: 0 DispKeyF, 1 DispKeyB, 2 RenderKey,
// 3 RenderSubKey. The pointer leads into the display mode's record, so callers take the lock first
// and use it before letting go. It is null when the layer, kind, field or code is not found.
uint8_t* AutoExFieldKey(CKvtSvAutoEx& o, const std::u16string& title, int kind, const std::u16string& name, int code) {
  if (name.empty() || code < 0 || code > 3) return nullptr;
  LayerDispMode* record = AutoExLayerRecord(o, title);
  const int k = KindToIndex(kind);
  if (!record || k < 0) return nullptr;
  for (LayerDispField& field : record->m_Fields[static_cast<size_t>(k)]) {
    if (field.Name != name) continue;
    uint8_t* keys[4] = {&field.DispKeyF, &field.DispKeyB, &field.RenderKey, &field.RenderSubKey};
    return keys[code];
  }
  return nullptr;
}

}  // namespace

int CKvtSvAutoEx::GetLayerFieldFlag(const std::u16string& title, int kind, const std::u16string& field, int code) {
  AutoExLock lock = LockMgr();
  const uint8_t* key = AutoExFieldKey(*this, title, kind, field, code);
  // Stored keys read as 0 to 255, so -1 can only mean that there is no such field or code.
  return key ? *key : -1;
}

void CKvtSvAutoEx::SetLayerFieldFlag(const std::u16string& title, int kind, const std::u16string& field, int code,
                                     int value) {
  AutoExLock lock = LockMgr();
  if (uint8_t* key = AutoExFieldKey(*this, title, kind, field, code)) *key = static_cast<uint8_t>(value);
}

int CKvtSvAutoEx::GetLayerDispFlag(const std::u16string& title) {
  AutoExLock lock = LockMgr();
  const KvtLayer* layer = FindLayer(title);
  if (!layer) return -1;
  auto it = m_LayerShow.find(layer->GetId());
  // An override in m_LayerShow wins, and the project's own visibility counts only where there is
  // none. The slot and level getters below work the same way.
  return it != m_LayerShow.end() ? it->second : (layer->IsVisible() ? 1 : 0);
}

void CKvtSvAutoEx::SetLayerDispFlag(const std::u16string& title, int value) {
  AutoExLock lock = LockMgr();
  const KvtLayer* layer = FindLayer(title);
  // The value goes into this object's map and the project's layer stays as it is. Only a value of
  // 0 counts as hiding when BaseLayerHideRefused is asked; a refused request leaves the old entry.
  if (layer && m_pMgr && !BaseLayerHideRefused(*m_pMgr, *layer, value == 0)) m_LayerShow[layer->GetId()] = value;
}

int CKvtSvAutoEx::GetWvecSlotDispFlag(int index) {
  AutoExLock lock = LockMgr();
  const KvtWaLine* slots = m_pMgr ? m_pMgr->GetWaLine() : nullptr;
  // The slot is looked up before the map, so a bad index gives -1 and the cast to unsigned below
  // is made only for an index that has a slot.
  if (!slots || !slots->GetSlot(index)) return -1;
  auto it = m_SlotShow.find(static_cast<unsigned>(index));
  return it != m_SlotShow.end() ? it->second : (slots->GetSlot(index)->IsVisible() ? 1 : 0);
}

void CKvtSvAutoEx::SetWvecSlotDispFlag(int index, int value) {
  AutoExLock lock = LockMgr();
  const KvtWaLine* slots = m_pMgr ? m_pMgr->GetWaLine() : nullptr;
  if (slots && slots->GetSlot(index)) m_SlotShow[static_cast<unsigned>(index)] = value;
}

int CKvtSvAutoEx::GetWaiLevelDispFlag(int index) {
  AutoExLock lock = LockMgr();
  const KvtWai* wai = m_pMgr ? m_pMgr->GetWai() : nullptr;
  const KvtWaiLayer* level = wai ? wai->GetLayer(index) : nullptr;
  if (!level) return -1;
  auto it = m_LevelShow.find(index);
  // m_Hide has the opposite sense to the flag returned, so a hidden level gives 0.
  return it != m_LevelShow.end() ? it->second : (level->m_Hide ? 0 : 1);
}

void CKvtSvAutoEx::SetWaiLevelDispFlag(int index, int value) {
  AutoExLock lock = LockMgr();
  const KvtWai* wai = m_pMgr ? m_pMgr->GetWai() : nullptr;
  if (wai && wai->GetLayer(index)) m_LevelShow[index] = value;
}

int CKvtSvAutoEx::GetBkMgrDispFlag(const std::u16string& title) {
  AutoExLock lock = LockMgr();
  const KvtMgr* sub = m_pMgr ? m_pMgr->FindSubProject(title.c_str()) : nullptr;
  // A background project that is not found gives 0, the same as a hidden one, unlike the -1 of the
  // layer, slot and level getters.
  return sub && sub->IsVisible() ? 1 : 0;
}

void CKvtSvAutoEx::SetBkMgrDispFlag(const std::u16string& title, int value) {
  AutoExLock lock = LockMgr(MgrUse::kChange);
  // No override map exists here: the background project itself is switched, which is why the
  // change lock is taken.
  if (KvtMgr* sub = m_pMgr ? m_pMgr->FindSubProject(title.c_str()) : nullptr) sub->SetVisible(value ? TRUE : FALSE);
}

std::u16string CKvtSvAutoEx::GetLayerList(int flags) {
  AutoExLock lock = LockMgr();
  std::u16string list;
  if (!m_pMgr || !m_pMgr->GetLayerFolder()) return list;
  bool first = true;
  AutoExWalkLayers(*m_pMgr->GetLayerFolder(), u"", [&](KvtLayer& layer, const std::u16string& prefix) {
    // Flag bit 1 keeps only visible layers, judged by the project's own setting and not by the
    // overrides in m_LayerShow.
    if ((flags & 1) && !layer.IsVisible()) return;
    AutoExAppendItem(list, first, prefix + layer.GetTitle(), u'\t');
  });
  return list;
}

std::u16string CKvtSvAutoEx::GetLayerFieldList(const std::u16string& title, int kind, int flags) {
  AutoExLock lock = LockMgr();
  const KvtLayer* layer = FindLayer(title);
  KvtDb* table = layer ? layer->GetDb(kind) : nullptr;
  std::u16string list;
  if (!table) return list;
  bool first = true;
  for (int i = 0; i < table->GetFieldCount(); ++i) {
    const KvtDbField* field = table->GetField(i);
    if (!field) continue;
    // Flag bit 1 here adds fields rather than removing them: without it, a field hidden by either
    // of the two Hide entries is left out.
    if (!(flags & 1) && (field->Hide[kAutoExHideWin] || field->Hide[kAutoExHideInq])) continue;
    const char16_t* name = table->GetFieldName(i);
    AutoExAppendItem(list, first, name ? name : u"", u'\t');
  }
  return list;
}

std::u16string CKvtSvAutoEx::GetWaiLevelList() {
  AutoExLock lock = LockMgr();
  const KvtWai* wai = m_pMgr ? m_pMgr->GetWai() : nullptr;
  std::u16string list;
  if (!wai) return list;
  for (int i = 0; i < wai->GetLayerCount(); ++i) {
    // The comma is written before the level is examined, so an empty level leaves an empty place
    // and positions match the index GetWaiLevelDispFlag takes. Three levels with the second empty
    // give "A,,C".
    if (i > 0) list += u",";
    const KvtWaiLayer* level = wai->GetLayer(i);
    if (!level || level->GetImageCount() == 0) continue;
    const std::u16string title = level->GetTitle();
    // An untitled level that has images gets a name numbered from 1, so it is not mistaken for an
    // empty one.
    list += title.empty() ? HxFormat(u"レベル %d", i + 1) : title;
  }
  return list;
}

std::u16string CKvtSvAutoEx::GetWecSlotList() {
  AutoExLock lock = LockMgr();
  const KvtWaLine* slots = m_pMgr ? m_pMgr->GetWaLine() : nullptr;
  std::u16string list;
  if (!slots) return list;
  for (int i = 0; i < slots->GetSlotCount(); ++i) {
    if (i > 0) list += u",";
    const KvtWvecSlot* slot = slots->GetSlot(i);
    // Empty slots keep their place as in GetWaiLevelList, but an untitled slot gets no substitute
    // name and looks the same as an empty one.
    if (slot && slot->GetCount() > 0) list += slot->GetTitle();
  }
  return list;
}

std::u16string CKvtSvAutoEx::GetBkMgrList() {
  AutoExLock lock = LockMgr();
  std::u16string list;
  bool first = true;
  if (!m_pMgr) return list;
  for (int i = 0; i < m_pMgr->GetSubProjectCount(); ++i)
    if (const KvtMgr* sub = m_pMgr->GetSubProject(i, 1)) AutoExAppendItem(list, first, sub->GetTitle(), u'\t');
  return list;
}
