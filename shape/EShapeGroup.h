// The editing-shape group (Type 1001): binds elements of its document by
// their slots; its bounds are those of its members.
#pragma once

#include <set>

#include "shape/EShapeElm.h"

class KvtEShapeGroup : public EShapeClonable<KvtEShapeGroup, KvtEShapeElm> {
public:
  KvtEShapeGroup(int docId, int newIdentity);
  KvtEShapeGroup(const KvtEShapeGroup& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  // 0, nothing written, when the document is gone.
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  // Members are found among the elements the document already holds.
  int ReadXml(const COXParserElement* element);

  int AddMember(int slot);
  int RemoveMember(int slot);
  int FindMember(int slot) const;
  int MoveMemberToEnd(int slot);
  int MoveMemberToFront(int slot);
  int ReplaceMember(int oldSlot, int newSlot);

  int GetDocId() const { return m_nDocId; }
  void SetDocId(int id) { m_nDocId = id; }

  std::vector<int32_t> member;

protected:
  // Groups already widened into the box of one GetBounds call: the box is a
  // union, so a group met again adds nothing and is not walked again.
  int BoundsAtDepth(_FRECT* box, int depth, std::set<const KvtEShapeGroup*>& walked);

  int m_nDocId = 0;
};
