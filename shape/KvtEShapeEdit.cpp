// The editing-shape document's queries and edits: element edits with their
// undo records, order, groups, compaction, merging and layers.
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "shape/EShapeGroup.h"
#include "shape/EShapeServices.h"
#include "shape/KvtEShape.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"

// ---- undo hooks --------------------------------------------------------------------------------

namespace {
// Edits a document whose elements sit in numbered slots from 1 to m_nCount, some of which may be
// empty. An element's Par holds the slot of its group and a group's member list holds the slots of
// its members, so code that reorders slots must renumber both. Edits that replace or remove
// content record the undo step first, while the old element is still there; additions and moves
// record it afterwards, when the final slot is known. Without a project no step is recorded and
// the edit still goes through.
int Undo(const KvtEShape& doc, KvtEShapeServices::UndoKind kind, int a, int b) {
  KvtMgr* project = doc.GetMgr();
  return project ? KvtEShapeGetServices().RecordUndo(project, kind, doc.GetId(), a, b) : 0;
}
}  // namespace

int KvtEShape::RecordUndoHeader(int slot) { return Undo(*this, KvtEShapeServices::kUndoHeader, slot, 0); }
int KvtEShape::RecordUndoElm(int slot) { return Undo(*this, KvtEShapeServices::kUndoElm, slot, 0); }
int KvtEShape::RecordUndoAdd(int slot) { return Undo(*this, KvtEShapeServices::kUndoAdd, slot, 0); }
int KvtEShape::RecordUndoMove(int from, int to) { return Undo(*this, KvtEShapeServices::kUndoMove, from, to); }

// ---- queries -----------------------------------------------------------------------------------

int KvtEShape::CountElements() const {
  int n = 0;
  for (int i = 1; i <= m_nCount; ++i) n += GetElm(i) != nullptr;
  return n;
}

int KvtEShape::IsElmShown(const KvtEShapeElm* elm) const {
  if (!elm || elm->Type == 0 || !elm->IsVisible()) return 0;
  const EShapeLayer* layer = FindLayer(static_cast<int>(elm->Layer));
  // An element whose Layer id names no layer, as can happen after RemoveLayerAt, follows the
  // visibility of the first layer.
  if (!layer) layer = GetLayerAt(0);
  return layer && layer->IsVisible() ? 1 : 0;
}

int KvtEShape::CountShownElements() const {
  int n = 0;
  for (int i = 1; i <= m_nCount; ++i) n += IsSlotShown(i);
  return n;
}

// Bounded by GetCapacity() and not by m_nCount, so a slot beyond the count can be looked at too.
// The document keeps ownership of what is returned.
KvtEShapeElm* KvtEShape::GetSlotContent(int slot) const {
  return slot > 0 && slot < GetCapacity() ? m_Slots[static_cast<size_t>(slot)].get() : nullptr;
}

// Adds to counts without clearing it, so calls for several layers add up in one map, while the
// result covers this call alone. A layerId of -1 takes all layers.
int KvtEShape::CountByType(int layerId, std::map<int, int>& counts) const {
  int n = 0;
  for (int i = m_nCount; i >= 1; --i) {
    const KvtEShapeElm* elm = GetElm(i);
    if (!elm || (layerId != -1 && elm->Layer != static_cast<uint32_t>(layerId))) continue;
    ++counts[elm->Type];
    ++n;
  }
  return n;
}

int KvtEShape::CountInLayer(int layerId) const {
  int n = 0;
  for (int i = 1; i <= m_nCount; ++i)
    if (const KvtEShapeElm* elm = GetElm(i); elm && elm->Layer == static_cast<uint32_t>(layerId)) ++n;
  return n;
}

int KvtEShape::GetBounds(_FRECT& box) const {
  int n = 0;
  for (int i = 1; i <= m_nCount; ++i) {
    _FRECT r;
    if (!GetElmBounds(i, &r)) continue;
    // The flag is true just for the first element that has bounds. When none has, box is left
    // untouched and the result is 0.
    EShapeWidenBox(box, r, n == 0);
    ++n;
  }
  return n;
}

int KvtEShape::SetAllHidden(int hide) {
  int n = 0;
  for (int i = 1; i <= m_nCount; ++i)
    if (KvtEShapeElm* elm = GetElm(i)) {
      elm->SetHidden(hide);
      ++n;
    }
  return n;
}

// ---- element edits -----------------------------------------------------------------------------

int KvtEShape::AddElmUndoable(std::unique_ptr<KvtEShapeElm>& element) {
  const int slot = AddElm(element);
  if (!slot) return 0;
  RecordUndoAdd(slot);
  SetModified(TRUE);
  return slot;
}

int KvtEShape::AddElmCopy(const KvtEShapeElm& element) {
  std::unique_ptr<KvtEShapeElm> copy = element.CloneNew();
  return AddElmUndoable(copy);
}

int KvtEShape::ReplaceElm(int slot, std::unique_ptr<KvtEShapeElm> element) {
  std::unique_ptr<KvtEShapeElm>* held = GetElmSlot(slot);
  if (!held || !element) return 0;
  // Must come before the slot is overwritten, because the old element is destroyed by the
  // assignment below.
  RecordUndoElm(slot);
  element->Recalculate();
  *held = std::move(element);
  SetModified(TRUE);
  return 1;
}

int KvtEShape::ReplaceElmByCopy(int slot, const KvtEShapeElm& element) {
  if (!GetElm(slot)) return 0;
  RecordUndoElm(slot);
  // Copied before the slot is overwritten, so the element passed in may be the very one the slot
  // holds.
  std::unique_ptr<KvtEShapeElm> copy = element.Clone();
  copy->Recalculate();
  m_Slots[static_cast<size_t>(slot)] = std::move(copy);
  SetModified(TRUE);
  return 1;
}

// Accepts an empty slot within 1 to m_nCount and records no undo step, unlike ReplaceElm.
int KvtEShape::SetElm(int slot, std::unique_ptr<KvtEShapeElm> element) {
  if (slot < 1 || slot > m_nCount || !element) return 0;
  std::unique_ptr<KvtEShapeElm>& held = m_Slots[static_cast<size_t>(slot)];
  // Two unique_ptrs own one object in this case. Without the release, the assignment below would
  // delete the object it has just stored and leave the slot dangling.
  if (held.get() == element.get()) {
    (void)element.release();  // the very element the slot holds
    return 1;
  }
  element->Recalculate();
  held = std::move(element);
  SetModified(TRUE);
  return 1;
}

int KvtEShape::RemoveElmUndoable(int slot, int deleteIt) {
  if (!GetElm(slot)) return 0;
  RecordUndoElm(slot);
  return RemoveElm(slot, deleteIt);
}

// ---- order ---------------------------------------------------------------------------------------

namespace {

// Every Par and member entry from 0 to the count through the map.
void Renumber(KvtEShape& doc, const std::vector<int>& map) {
  const int count = doc.GetElmCount();
  auto through = [&](int32_t& v) {
    // Values outside 0 to count, such as -1, are kept as they are, since they would index past the
    // map.
    if (v >= 0 && v <= count) v = map[static_cast<size_t>(v)];
  };
  for (int i = 1; i <= count; ++i) {
    KvtEShapeElm* elm = doc.GetElm(i);
    if (!elm) continue;
    through(elm->Par);
    if (auto* group = dynamic_cast<KvtEShapeGroup*>(elm))
      for (int32_t& m : group->member) through(m);
  }
}

KvtEShapeGroup* GroupAt(const KvtEShape& doc, int slot) {
  KvtEShapeElm* elm = doc.GetElm(slot);
  return elm && elm->IsGroup() ? dynamic_cast<KvtEShapeGroup*>(elm) : nullptr;
}

}  // namespace

// Moves one element and shifts those between the two slots by one. A target of 0 means the first
// slot; a negative one or one past the count means the last. Nothing changes when the element is
// already in place.
int KvtEShape::MoveElmUnrecorded(int from, int to) {
  if (from < 1 || from > m_nCount) return 0;
  const int t = to < 0 || to > m_nCount ? m_nCount : (to == 0 ? 1 : to);
  if (from == t) return 0;
  std::vector<int> map(static_cast<size_t>(m_nCount) + 1);
  for (int i = 0; i <= m_nCount; ++i) map[static_cast<size_t>(i)] = i;
  auto first = m_Slots.begin();
  if (from < t) {
    // With from 2 and t 4, slots A B C D become A C D B; the map then sends 3 to 2, 4 to 3 and 2
    // to 4.
    std::rotate(first + from, first + from + 1, first + t + 1);
    for (int i = from + 1; i <= t; ++i) map[static_cast<size_t>(i)] = i - 1;
  } else {
    // The other direction: with from 4 and t 2, A B C D become A D B C; the map sends 2 to 3, 3 to
    // 4 and 4 to 2.
    std::rotate(first + t, first + from, first + from + 1);
    for (int i = t; i < from; ++i) map[static_cast<size_t>(i)] = i + 1;
  }
  map[static_cast<size_t>(from)] = t;
  // Par and member values still hold old slot numbers here. The map leads from old to new, so it
  // must be applied exactly once.
  Renumber(*this, map);
  SetModified(TRUE);
  return 1;
}

int KvtEShape::MoveElm(int from, int to) {
  // Worked out again here because the undo step needs the real target slot, not the 0 or -1 that
  // SendToBack and BringToFront pass.
  const int t = to < 0 || to > m_nCount ? m_nCount : (to == 0 ? 1 : to);
  if (!MoveElmUnrecorded(from, to)) return 0;
  RecordUndoMove(from, t);
  return 1;
}

int KvtEShape::BringToFront(int slot) {
  const KvtEShapeElm* elm = GetElm(slot);
  if (!elm) return 0;
  // An element outside a group goes to the last slot. A grouped one changes place in its group's
  // member list instead, so slot numbers stay as they are.
  if (elm->Par <= 0) return MoveElm(slot, -1);
  KvtEShapeGroup* group = GroupAt(*this, elm->Par);
  if (!group) return 0;
  const int moved = group->MoveMemberToEnd(slot);
  SetModified(TRUE);
  return moved;
}

int KvtEShape::SendToBack(int slot) {
  const KvtEShapeElm* elm = GetElm(slot);
  if (!elm) return 0;
  if (elm->Par <= 0) return MoveElm(slot, 0);
  KvtEShapeGroup* group = GroupAt(*this, elm->Par);
  if (!group) return 0;
  const int moved = group->MoveMemberToFront(slot);
  SetModified(TRUE);
  return moved;
}

// ---- groups ---------------------------------------------------------------------------------------

int KvtEShape::IsSameOrOuterGroup(int slot, int groupSlot) const {
  std::vector<int> seen;
  for (int g = groupSlot; GroupAt(*this, g);) {
    if (g == slot) return 1;
    if (std::find(seen.begin(), seen.end(), g) != seen.end()) return 0;
    seen.push_back(g);
    g = GetElm(g)->Par;
  }
  return 0;
}

int KvtEShape::GroupElms(const std::vector<int>& slots) {
  std::vector<int> kept;
  for (int s : slots)
    if (GetElm(s)) kept.push_back(s);
  if (kept.empty()) return 0;
  std::unique_ptr<KvtEShapeElm> group = std::make_unique<KvtEShapeGroup>(GetId(), 1);
  // Kept as a plain pointer because AddElm takes over the unique_ptr, while the member list is
  // filled after the slot number is known.
  KvtEShapeGroup* g = static_cast<KvtEShapeGroup*>(group.get());
  const int at = AddElm(group);
  if (!at) return 0;
  for (int s : kept) {
    g->AddMember(s);
    GetElm(s)->Par = at;
  }
  RecordUndoAdd(at);
  SetModified(TRUE);
  return at;
}

int KvtEShape::UngroupElms(const std::vector<int>& slots) {
  std::vector<int> collected, groups;
  for (int s : slots) {
    KvtEShapeElm* elm = GetElm(s);
    if (!elm || elm->Par <= 0) continue;
    if (GroupAt(*this, elm->Par)) {
      collected.push_back(s);
      if (std::find(groups.begin(), groups.end(), elm->Par) == groups.end()) groups.push_back(elm->Par);
    } else {
      // A Par that names no group is just cleared; it gets no undo step and does not count towards
      // the result.
      elm->Par = 0;
    }
  }
  if (collected.empty()) return 0;
  // Each group is recorded once, in a pass of its own, before the first member leaves it.
  for (int g : groups) RecordUndoElm(g);
  for (int s : collected) {
    RecordUndoHeader(s);
    KvtEShapeElm* elm = GetElm(s);
    GroupAt(*this, elm->Par)->RemoveMember(s);
    elm->Par = 0;
  }
  SetModified(TRUE);
  return 1;
}

namespace {

// The common part of AddToGroup and RemoveFromGroup. Candidates are collected first, so that
// nothing is recorded when no slot qualifies. The group itself and the groups around it are passed
// over, since making one of them a member would close a ring. With members set, a slot must also
// be in the group's list already.
template <class Change>
int ChangeGroup(KvtEShape& doc, const std::vector<int>& slots, int groupSlot, bool members, Change change) {
  KvtEShapeGroup* group = GroupAt(doc, groupSlot);
  if (!group || slots.empty()) return 0;
  std::vector<int> candidates;
  for (int s : slots)
    if (doc.GetElm(s) && !doc.IsSameOrOuterGroup(s, groupSlot) && (!members || group->FindMember(s) >= 0))
      candidates.push_back(s);
  if (candidates.empty()) return 0;
  doc.RecordUndoElm(groupSlot);
  for (int s : candidates) {
    doc.RecordUndoHeader(s);
    change(*group, *doc.GetElm(s), s);
  }
  doc.SetModified(TRUE);
  return 1;
}

}  // namespace

int KvtEShape::AddToGroup(const std::vector<int>& slots, int groupSlot) {
  return ChangeGroup(*this, slots, groupSlot, false, [groupSlot](KvtEShapeGroup& g, KvtEShapeElm& e, int s) {
    g.AddMember(s);
    e.Par = groupSlot;
  });
}

// Asking for membership keeps the Par of an element that belongs to some other group.
int KvtEShape::RemoveFromGroup(const std::vector<int>& slots, int groupSlot) {
  return ChangeGroup(*this, slots, groupSlot, true, [](KvtEShapeGroup& g, KvtEShapeElm& e, int s) {
    g.RemoveMember(s);
    e.Par = 0;
  });
}

// ---- whole document ---------------------------------------------------------------------------------

int KvtEShape::Compact() {
  std::vector<int> live;
  for (int i = 1; i <= m_nCount; ++i) {
    std::unique_ptr<KvtEShapeElm>& held = m_Slots[static_cast<size_t>(i)];
    if (held && held->Type == 0) held.reset();
    if (held) live.push_back(i);
  }
  if (live.empty()) {
    m_nCount = 0;
    return 1;
  }
  const size_t n = live.size();
  std::vector<std::unique_ptr<KvtEShapeElm>> slots;
  try {
    // Allocated before any element moves, so when memory runs out the elements are still in their
    // old slots. Slot 0 stays empty, which leaves 15 spare slots after the last element.
    slots.resize(n + 16);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::map<int, int> moved;
  // If slots 2, 5 and 6 are live they become 1, 2 and 3; a member list of 5, 3, 6 then turns into
  // 2, 3.
  for (size_t k = 0; k < n; ++k) moved[live[k]] = static_cast<int>(k + 1);
  for (size_t k = 0; k < n; ++k) slots[k + 1] = std::move(m_Slots[static_cast<size_t>(live[k])]);
  // Par is rebuilt from the member lists alone, so a Par that no list confirms ends as 0. If two
  // groups list the same element, the group in the later slot gets it.
  for (size_t k = 1; k <= n; ++k) slots[k]->Par = 0;
  for (size_t k = 1; k <= n; ++k) {
    auto* group = dynamic_cast<KvtEShapeGroup*>(slots[k].get());
    if (!group || !group->IsGroup()) continue;
    std::vector<int32_t> kept;
    for (int32_t m : group->member)
      if (auto it = moved.find(m); it != moved.end()) kept.push_back(it->second);
    group->member = kept;
    for (int32_t m : kept) slots[static_cast<size_t>(m)]->Par = static_cast<int32_t>(k);
  }
  m_Slots = std::move(slots);
  m_nCount = static_cast<int>(n);
  return 1;
}

std::unique_ptr<KvtEShape> KvtEShape::Duplicate() {
  // The copy goes through the binary form in memory; the flag is saved and put back so that
  // duplicating leaves this document's modified state as it was.
  const BOOL modified = IsModified();
  HxMemFile image;
  WriteBinary(&image, nullptr, nullptr);
  SetModified(modified);
  auto copy = std::make_unique<KvtEShape>();
  image.SeekToBegin();
  if (!copy->ReadBinary(&image, nullptr, nullptr)) return nullptr;
  return copy;
}

// Moves elements out of other, which is emptied at the end. With flags 0 all are appended. Flag 1
// replaces an element of the same uID and Type, flag 2 does so just for a later uTm, and 2
// outranks 1 when both are set. Returns the number taken.
int KvtEShape::Merge(KvtEShape* other, int flags) {
  if (!other || other == this) return 0;
  // Incoming layer ids name the layers they merge into here.
  std::map<uint32_t, uint32_t> layerIds;
  for (int i = 0; i < other->GetLayerCount(); ++i) {
    const EShapeLayer* source = other->GetLayerAt(i);
    layerIds[source->id] = MergeLayer(*source)->id;
  }
  // The count before anything is appended: incoming elements are matched with those held earlier,
  // not with each other.
  const int held = m_nCount;
  int counted = 0;
  // Incoming slot -> the slot it takes here (0: not taken).
  std::map<int, int> taken;
  for (int i = 1; i <= other->GetElmCount(); ++i) {
    KvtEShapeElm* elm = other->GetElm(i);
    if (!elm) continue;
    int match = 0;
    if (flags & 3)
      for (int s = 1; s <= held && !match; ++s)
        if (const KvtEShapeElm* h = GetElm(s); h && h->uID == elm->uID && h->Type == elm->Type) match = s;
    std::unique_ptr<KvtEShapeElm>& source = other->m_Slots[static_cast<size_t>(i)];
    if (auto it = layerIds.find(elm->Layer); it != layerIds.end()) elm->Layer = it->second;
    if (!match) {
      std::unique_ptr<KvtEShapeElm> moved = std::move(source);
      const int slot = AddElmUndoable(moved);
      if (!slot) {
        // No slot was given, so the element returns to its source and its slot gets no entry in
        // taken.
        source = std::move(moved);
        continue;
      }
      taken[i] = slot;
      ++counted;
    } else if ((flags & 2) ? elm->uTm > GetElm(match)->uTm : (flags & 1) != 0) {
      // Under flag 2 an equal uTm keeps the element held here. An incoming element that is passed
      // over stays in other and is removed with the rest below.
      ReplaceElm(match, std::move(source));
      taken[i] = match;
      ++counted;
    }
  }
  // Par values and member lists name the slots the incoming elements took;
  // an incoming group belongs to this document.
  for (const auto& [from, to] : taken) {
    KvtEShapeElm* elm = GetElm(to);
    if (!elm) continue;
    auto par = taken.find(elm->Par);
    // Slots start at 1, so a Par of 0 is never found and stays 0; an element whose group was not
    // taken becomes ungrouped.
    elm->Par = par == taken.end() ? 0 : par->second;
    if (auto* group = dynamic_cast<KvtEShapeGroup*>(elm)) {
      std::vector<int32_t> kept;
      for (int32_t m : group->member)
        if (auto it = taken.find(m); it != taken.end()) kept.push_back(it->second);
      group->member = kept;
      group->SetDocId(GetId());
    }
  }
  for (int i = other->GetElmCount(); i >= 1; --i) other->RemoveElm(i, 1);
  if (counted) SetModified(TRUE);
  return counted;
}

// ---- layers ------------------------------------------------------------------------------------------

EShapeLayer* KvtEShape::NewLayer(const char16_t* title) {
  uint32_t largest = 0;
  for (const auto& layer : m_Layers) {
    if (title && layer->title == title) return nullptr;
    largest = std::max(largest, layer->id);
  }
  const std::u16string name = title ? std::u16string(title) : HxFormat(u"EShape-%u", largest + 1);
  return AddLayer(static_cast<int>(largest + 1), name.c_str());
}

EShapeLayer* KvtEShape::FindLayerByTitle(const char16_t* title) const {
  if (!title) return nullptr;
  for (const auto& layer : m_Layers)
    if (layer->title == title) return layer.get();
  return nullptr;
}

int KvtEShape::GetLayerIdByTitle(const char16_t* title) const {
  const EShapeLayer* layer = FindLayerByTitle(title);
  return layer ? static_cast<int>(layer->id) : 0;
}

int KvtEShape::GetLayerIndex(int id) const {
  for (size_t i = 0; i < m_Layers.size(); ++i)
    if (m_Layers[i]->id == static_cast<uint32_t>(id)) return static_cast<int>(i);
  return -1;
}

// An unknown id becomes index -1, which RemoveLayerAt turns down with 0.
int KvtEShape::RemoveLayer(int id) { return RemoveLayerAt(GetLayerIndex(id)); }

int KvtEShape::RemoveLayerAt(int index) {
  if (index < 0 || index >= GetLayerCount()) return 0;
  // Later layers move down by one index. Elements keep their Layer id, and IsElmShown then falls
  // back to the first layer for them.
  m_Layers.erase(m_Layers.begin() + index);
  SetModified(TRUE);
  return 1;
}
