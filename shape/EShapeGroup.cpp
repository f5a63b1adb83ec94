// Groups: records, XML form, bounds and member lists.
#include "shape/EShapeGroup.h"

#include <algorithm>

#include "shape/KvtEShape.h"
#include "util/HxArray.h"
#include "util/HxNumber.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// Keeps an ordered list of element slots of one document and turns it into a binary record, an XML
// element, or a bounding box. The list is plain integers; the elements stay with the document,
// which is looked up again through m_nDocId on each call for bounds or XML, so those calls return
// 0 once the id no longer resolves. Binary records store the slots themselves, while XML stores
// element ids that ReadXml turns back into slots. The list edits go through FindMember and so act
// on the first match.
KvtEShapeGroup::KvtEShapeGroup(int docId, int newIdentity) : m_nDocId(docId) {
  Type = kEShapeGroup;
  if (newIdentity) NewIdentity();
}

KvtEShapeGroup::KvtEShapeGroup(const KvtEShapeGroup& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), member(s.member), m_nDocId(s.m_nDocId) {}

int KvtEShapeGroup::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  const int32_t head[2] = {m_nDocId, static_cast<int32_t>(member.size())};
  WriteEShapeBytes(file, head, sizeof head);
  WriteEShapeBytes(file, member.data(), static_cast<unsigned>(member.size() * 4));
  return 1;
}

int KvtEShapeGroup::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  int32_t head[2] = {0, 0};
  if (!ReadEShapeBytes(file, head, sizeof head)) return 0;
  m_nDocId = head[0];
  const int32_t n = head[1];
  // The count is checked before the resize, against both the member limit and the bytes left, so a
  // damaged count cannot cause a huge allocation. The 64-bit product keeps the check from
  // overflowing.
  if (n < 0 || n > kEShapeMaxGroupMembers || EShapeBytesLeft(file) < static_cast<uint64_t>(n) * 4) {
    member.clear();
    return 0;
  }
  member.resize(static_cast<size_t>(n));
  return ReadEShapeBytes(file, member.data(), static_cast<unsigned>(n) * 4);
}

int KvtEShapeGroup::GetBounds(_FRECT* box) {
  std::set<const KvtEShapeGroup*> walked;
  return BoundsAtDepth(box, 0, walked);
}

// Groups inside groups are followed a bounded number of levels, and each
// group once, so member lists that name one another end, and soon.
int KvtEShapeGroup::BoundsAtDepth(_FRECT* box, int depth, std::set<const KvtEShapeGroup*>& walked) {
  constexpr int kMaxNesting = 32;
  // Runs before the null test, so a null box serves as a question: 1 means a live group with at
  // least one member, without looking at the members.
  if (Type == 0 || member.empty()) return 0;
  if (!box) return 1;
  if (depth > kMaxNesting) return 0;
  KvtEShape* doc = KvtEShape::FromId(m_nDocId);
  if (!doc) return 0;
  // Entered before the members are walked, so a cycle that leads back here finds this group
  // already marked.
  walked.insert(this);
  int found = 0;
  for (int32_t slot : member) {
    // A group that names itself takes no part in its own bounds.
    KvtEShapeElm* elm = doc->GetElm(slot);
    if (!elm || elm == this) continue;
    auto* group = elm->IsGroup() ? static_cast<KvtEShapeGroup*>(elm) : nullptr;
    if (group && walked.count(group)) continue;
    _FRECT r;
    const int got = group ? group->BoundsAtDepth(&r, depth + 1, walked) : doc->GetElmBounds(slot, &r);
    if (!got) continue;
    // The first box found replaces whatever the caller's box held; later ones widen it. The caller
    // therefore need not initialise it.
    EShapeWidenBox(*box, r, !found);
    found = 1;
  }
  return found;
}


int KvtEShapeGroup::WriteXml(HxXmlWriter* writer, int depth) const {
  KvtEShape* doc = KvtEShape::FromId(m_nDocId);
  if (!doc) return 0;
  WriteXmlHeader(writer, depth, u"Group");
  writer->WriteLine(depth + 1, u"<member>");
  // Ids are written instead of slots, and a slot that no longer yields an element is left out.
  for (int32_t slot : member)
    if (const KvtEShapeElm* elm = doc->GetElm(slot)) writer->WriteLine(depth + 2, u"%I64X", elm->uID);
  writer->WriteLine(depth + 1, u"</member>");
  writer->WriteLine(depth, u"</Group>");
  return 1;
}

int KvtEShapeGroup::ReadXml(const COXParserElement* element) {
  KvtEShape* doc = KvtEShape::FromId(m_nDocId);
  // m_nDocId must be set before this call, since ids can only be resolved within that document.
  if (!doc || !ReadXmlCommon(element, nullptr, nullptr, nullptr) || Type != kEShapeGroup) return 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement() || !EShapeNameIs(static_cast<const COXParserElement*>(o), u"member")) continue;
    CStringArray ids;
    HxXmlElementStrings(o, ids);
    for (int k = 0; k < ids.GetSize(); ++k) {
      // Members are elements already read, so the list never outgrows them.
      if (member.size() >= static_cast<size_t>(doc->GetElmCount())) break;
      const std::u16string& id = ids[k];
      const int slot = doc->FindSlotByUid(HxParseHex64W(id.c_str(), static_cast<int>(id.size())));
      if (slot > 0) member.push_back(slot);
    }
  }
  // A group whose ids all failed to resolve is reported as a failed read.
  return member.empty() ? 0 : 1;
}

int KvtEShapeGroup::AddMember(int slot) {
  member.push_back(slot);
  return static_cast<int>(member.size());
}

int KvtEShapeGroup::FindMember(int slot) const {
  auto it = std::find(member.begin(), member.end(), slot);
  return it == member.end() ? -1 : static_cast<int>(it - member.begin());
}

int KvtEShapeGroup::RemoveMember(int slot) {
  const int at = FindMember(slot);
  if (at < 0) return 0;
  member.erase(member.begin() + at);
  return 1;
}

int KvtEShapeGroup::MoveMemberToEnd(int slot) {
  const int at = FindMember(slot);
  // An absent slot and one already last both return 0, so 1 means the order changed. With {3, 5,
  // 7}, moving 3 gives {5, 7, 3}.
  if (at < 0 || at == static_cast<int>(member.size()) - 1) return 0;
  member.erase(member.begin() + at);
  member.push_back(slot);
  return 1;
}

int KvtEShapeGroup::MoveMemberToFront(int slot) {
  const int at = FindMember(slot);
  // Covers absent (-1) and already first (0).
  if (at <= 0) return 0;
  member.erase(member.begin() + at);
  member.insert(member.begin(), slot);
  return 1;
}

int KvtEShapeGroup::ReplaceMember(int oldSlot, int newSlot) {
  const int at = FindMember(oldSlot);
  if (at < 0) return 0;
  member[static_cast<size_t>(at)] = newSlot;
  return 1;
}
