// CKvtSvAuto's own display mode: choosing it among the project's display
// modes, single switches and values overridden for every picture, its
// per-layer display records, and the show flags of layers, vector slots and
// image-catalogue levels handed to the painter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "server/AutoResults.h"
#include "server/BaseLayerSwitch.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerProjects.h"
#include "server/ServerShared.h"
#include "util/HxFormat.h"

namespace {

// The Mode-record byte a switch key sets; -1 for a key that sets none.
int SwitchOffset(int key) {
  // Keys 1-3 reach bytes 16-18 and keys 4-9 bytes 20-25; byte 19, skipped in between, belongs to
  // key 21.
  static const int kSwitches[10] = {-1, 16, 17, 18, 20, 21, 22, 23, 24, 25};
  if (key >= 1 && key <= 9) return kSwitches[key];
  switch (key) {
    case 21: return 19;
    case 22: return 30;
    case 23: return 29;
    case 24: return 32;
    default: break;
  }
  // Stays -1 for a key outside both twenty-key ranges; inside one, the key is reduced to 0-19 and
  // counts from the start of its block.
  int block = -1;
  if (key >= 100 && key <= 119) block = static_cast<int>(offsetof(_DISPMODE, Foreground)), key -= 100;
  else if (key >= 200 && key <= 219) block = static_cast<int>(offsetof(_DISPMODE, Background)), key -= 200;
  if (block < 0) return -1;
  // Keys 8-11 set the polygon switches and 12-15 the point switches, which
  // the block keeps the other way round.
  if (key >= 8 && key <= 11) return block + key + 4;
  // Key 108 becomes 8 and lands on block + 12, while key 112 becomes 12 and lands on block + 8.
  if (key >= 12 && key <= 15) return block + key - 4;
  return block + key;
}

// Writes one byte of a display half by its place in the stored 128-byte half.
bool WriteHalfByte(LayerDisp& half, int at, int value) {
  // Only the low eight bits survive: 256 stores 0 and -1 stores 255.
  const auto byte = static_cast<uint8_t>(value);
  if (at >= 8 && at <= 15) half.LDShape[at - 8] = byte;
  else if (at >= 16 && at <= 23) half.LDAttrib[at - 16] = byte;
  else if (at == 24) half.Horzontal = byte;
  else if (at == 25) half.SizeFix = byte;
  else if (at >= 28 && at <= 31) half.LDExtra[at - 28] = byte;
  else if (at == 32 || at == 33) {
    // The two lowest bytes of the label font's height.
    auto height = static_cast<uint32_t>(half.Font.lfHeight);
    const int shift = (at - 32) * 8;
    // Clears the one byte before setting it, so the other three keep their value: height 16 with 1
    // written at 33 becomes 0x0110, that is 272.
    height = (height & ~(0xFFu << shift)) | (static_cast<uint32_t>(byte) << shift);
    half.Font.lfHeight = static_cast<int32_t>(height);
  } else {
    // Places 26 and 27, and those below 8 or above 33, are refused with the half unchanged.
    return false;
  }
  return true;
}

// The value stored under a key, 0 when none.
template <typename Key>
int StoredFlag(const std::map<Key, int>& flags, Key key) {
  // Looks up with find, so asking for a key does not add an entry for it.
  auto it = flags.find(key);
  return it == flags.end() ? 0 : it->second;
}

}  // namespace

// Patches a mode record in place, so `mode` must point to a whole writable _DISPMODE. A key
// without an entry leaves the record's own setting as it is.
void CKvtSvAuto::ApplyDispOverrides(uint8_t* mode, const std::map<int, int>& overrides,
                                    const std::map<int, double>& values) {
  static const int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 24};
  auto apply = [&](int key) {
    auto it = overrides.find(key);
    const int at = SwitchOffset(key);
    // A stored 0 means "no override" and counts the same as a missing entry.
    if (it == overrides.end() || it->second == 0 || at < 0) return;
    // -1 switches off and any other non-zero value switches on, so 5 is written as 1.
    mode[at] = it->second == -1 ? 0 : 1;
  };
  for (int key : kOrder) apply(key);
  for (int key = 100; key <= 119; ++key) apply(key);
  for (int key = 200; key <= 219; ++key) apply(key);
  for (int key = 1; key <= 2; ++key) {
    auto it = values.find(key);
    // Unlike the switches, a stored 0.0 is a real override here and is written.
    if (it == values.end()) continue;
    // Key 1 writes GridSpace itself and key 2 the double eight bytes further on.
    const size_t at = offsetof(_DISPMODE, GridSpace) + static_cast<size_t>(key - 1) * sizeof(double);
    std::memcpy(mode + at, &it->second, sizeof(double));
  }
}

int CKvtSvAuto::GetDispMode(int key) const { return StoredFlag(m_dispOverrides, key); }

double CKvtSvAuto::GetDispMode2(int key) const {
  auto it = m_dispValueOverrides.find(key);
  return it == m_dispValueOverrides.end() ? 0.0 : it->second;
}

// Drops only the switch and value overrides. The mode copied by SetCurDispMode, the edits made to
// its layer records and the show flags all stay.
void CKvtSvAuto::ResetDispMode() {
  m_dispOverrides.clear();
  m_dispValueOverrides.clear();
}

int CKvtSvAuto::GetNumOfDispMode() {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  return project->GetDispModeCount();
}

std::u16string CKvtSvAuto::GetDispModeName(int index) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return {};
  ServerProjectUse use(project);
  const KvtDispMode* mode = project->GetDispModeAt(index);
  return mode ? mode->GetTitle() : std::u16string();
}

// Copies the named project mode into the object's own m_pDispMode, which the LayerSet... methods
// then edit. With no project or no such title, the current mode stays as it was.
BOOL CKvtSvAuto::SetCurDispMode(const std::u16string& title) {
  KvtMgr* project = GetCurrentMgr();
  KvtDispMode* found = nullptr;
  std::u16string line = u"\tSetCurDispMode = " + title + u" ";
  if (project) {
    ServerProjectUse use(project);
    found = project->FindDispMode(title.c_str());
    if (found) {
      m_pDispMode->CopyFrom(found);
      line += u"  <" + found->GetTitle() + u"> ---> OK.";
    }
  }
  // Outside the block above, `found` is only tested for null and not read through, because `use`
  // has already ended.
  if (!found) line += u" ---> NG.";
  if (ServerDebugLevel() > 2) SysPrint(line);
  return found ? TRUE : FALSE;
}

// Maps the caller's index to a byte of the chosen half: 0-7 to 8-15, 10-17 to 16-23, 20-21 to
// 24-25 and 30-35 to 28-33. Index 34 thus becomes byte 32, the lowest byte of the font height. The
// gaps between the ranges give FALSE, and so does a title without a layer record.
BOOL CKvtSvAuto::LayerSetDispMode(const std::u16string& title, int kind, BOOL bBack, int index, int value) {
  LayerDispMode* record = m_pDispMode->FindLayerDispMode(title.c_str());
  const int k = KindToIndex(kind);
  if (!record || k < 0) return FALSE;
  LayerDisp& half = record->Disp(k, bBack ? 1 : 0);
  if (index >= 0 && index <= 7) return WriteHalfByte(half, 8 + index, value);
  if (index >= 10 && index <= 17) return WriteHalfByte(half, 16 + index - 10, value);
  if (index == 20 || index == 21) return WriteHalfByte(half, 24 + index - 20, value);
  if (index >= 30 && index <= 35) return WriteHalfByte(half, 28 + index - 30, value);
  switch (index) {
    // Indexes 40-42 store the whole value, not one byte of it.
    case 40: half.Font.lfHeight = value; return TRUE;
    case 41: half.Font.lfWidth = value; return TRUE;
    case 42: half.FontColor = value; return TRUE;
    default: return FALSE;
  }
}

BOOL CKvtSvAuto::LayerSetDispRender(const std::u16string& title, int kind, const std::u16string& name) {
  LayerDispMode* record = m_pDispMode->FindLayerDispMode(title.c_str());
  if (!record || kind < 1 || kind > 4) return FALSE;
  record->m_strRender[static_cast<size_t>(KindToIndex(kind))] = name;
  return TRUE;
}

BOOL CKvtSvAuto::LayerSetDispField(const std::u16string& title, int kind, const std::u16string& name, int index,
                                   int value) {
  LayerDispMode* record = m_pDispMode->FindLayerDispMode(title.c_str());
  const int k = KindToIndex(kind);
  // The index must be checked here, since it later picks from a three-entry array without a
  // further test.
  if (!record || k < 0 || index < 0 || index > 2) return FALSE;
  for (LayerDispField& field : record->m_Fields[static_cast<size_t>(k)]) {
    if (field.Name != name) continue;
    // Index 0 sets DispKeyF, 1 DispKeyB and 2 RenderKey, each cut to eight bits; only the first
    // field of that name is changed.
    uint8_t* keys[3] = {&field.DispKeyF, &field.DispKeyB, &field.RenderKey};
    *keys[index] = static_cast<uint8_t>(value);
    return TRUE;
  }
  return FALSE;
}

BOOL CKvtSvAuto::SetLayerDispFlag(int index, int flag) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return FALSE;
  ServerProjectUse use(project);
  const KvtLayer* layer = GetLayerByIndex(project, index);
  // Only a flag of exactly 0 is put to the base-layer rule as a wish to hide; a refusal leaves the
  // earlier flag in place.
  if (!layer || BaseLayerHideRefused(*project, *layer, flag == 0)) return FALSE;
  // Kept under the layer's id, not the caller's index, so the getter has to make the same
  // translation to find it.
  m_layerDispFlags[layer->GetId()] = flag;
  return TRUE;
}

int CKvtSvAuto::GetLayerDispFlag(int index) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  const KvtLayer* layer = GetLayerByIndex(project, index);
  // 0 can mean no project, no such layer, no stored flag or a stored 0; the caller cannot tell
  // them apart.
  return layer ? StoredFlag(m_layerDispFlags, layer->GetId()) : 0;
}

// Checks that a vector slot (`slot` true) or an image-catalogue level (false) exists in the
// current project. The setters and getters below ask it first, so no flag is stored for a missing
// target.
bool CKvtSvAuto::HasShowTarget(bool slot, int index) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return false;
  ServerProjectUse use(project);
  if (slot) {
    const KvtWaLine* slots = project->GetWaLine();
    return slots && slots->GetSlot(index);
  }
  const KvtWai* catalogue = project->GetWai();
  return catalogue && catalogue->GetLayer(index);
}

BOOL CKvtSvAuto::SetWvecSlotDispFlag(int index, int flag) {
  if (!HasShowTarget(true, index)) return FALSE;
  m_slotDispFlags[static_cast<unsigned>(index)] = flag;
  if (ServerDebugLevel() > 9) SysPrint(HxFormat(u"SetWvecSlotDispFlag %d <- %d", index, flag));
  return TRUE;
}

int CKvtSvAuto::GetWvecSlotDispFlag(int index) {
  // A flag whose slot has gone is not erased: it reads as 0 while the slot is missing and shows
  // again if that index is filled later.
  return HasShowTarget(true, index) ? StoredFlag(m_slotDispFlags, static_cast<unsigned>(index)) : 0;
}

BOOL CKvtSvAuto::SetWaiLevelDispFlag(int index, int flag) {
  if (!HasShowTarget(false, index)) return FALSE;
  m_levelDispFlags[index] = flag;
  return TRUE;
}

int CKvtSvAuto::GetWaiLevelDispFlag(int index) {
  return HasShowTarget(false, index) ? StoredFlag(m_levelDispFlags, index) : 0;
}

// Runs a member by its id. The arguments must already be converted to the declared types and
// complete in number, as neither is checked here. A refused setting shows as FALSE in the result,
// not as a failed HRESULT.
HRESULT CKvtSvAuto::CallDispModeMember(const DispMember& m, std::vector<VARIANT>& a, VARIANT* r, bool* handled) {
  *handled = true;
  auto i = [&a](size_t n) { return static_cast<int>(a[n].lVal); };
  switch (m.id) {
    case 42: SetDispMode(i(0), i(1)); break;
    case 43: ResultI4(r, GetDispMode(i(0))); break;
    case 44: SetDispMode2(i(0), a[1].dblVal); break;
    case 45: ResultR8(r, GetDispMode2(i(0))); break;
    case 78: ResetDispMode(); break;
    case 79: ResultI4(r, GetNumOfDispMode()); break;
    case 80: ResultBool(r, SetCurDispMode(a[0].bstrVal)); break;
    case 81: ResultText(r, GetDispModeName(i(0))); break;
    // An automation "true" is -1, so it is turned into TRUE before it is passed on.
    case 85: ResultBool(r, LayerSetDispMode(a[0].bstrVal, i(1), a[2].boolVal ? TRUE : FALSE, i(3), i(4))); break;
    case 86: ResultBool(r, LayerSetDispRender(a[0].bstrVal, i(1), a[2].bstrVal)); break;
    case 87: ResultBool(r, LayerSetDispField(a[0].bstrVal, i(1), a[2].bstrVal, i(3), i(4))); break;
    case 89: ResultBool(r, SetLayerDispFlag(i(0), i(1))); break;
    case 90: ResultBool(r, SetWvecSlotDispFlag(i(0), i(1))); break;
    case 92: ResultI4(r, GetLayerDispFlag(i(0))); break;
    case 93: ResultI4(r, GetWvecSlotDispFlag(i(0))); break;
    case 94: ResultBool(r, SetWaiLevelDispFlag(i(0), i(1))); break;
    case 95: ResultI4(r, GetWaiLevelDispFlag(i(0))); break;
    // S_OK is returned for an unknown id too, so the caller has to look at `handled`.
    default: *handled = false; break;
  }
  return S_OK;
}
