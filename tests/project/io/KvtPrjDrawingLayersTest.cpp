#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "doc/DocLoadReason.h"
#include "project/KvtPrjTestKit.h"
#include "util/HxWideText.h"

using namespace prjtest;

namespace {

CJShape* NewShape(const char16_t* title, double x) {
  auto* shape = new CJShape;
  shape->SetTitle(title);
  auto line = std::make_unique<CJShape::CJLine>();
  line->m_pts = {{x, 35, 0}, {x + 1, 36, 0}};
  line->m_strName = u"road";
  shape->AddElement(std::move(line));
  return shape;
}

struct Loaded {
  std::unique_ptr<KvtMgr> project = std::make_unique<KvtMgr>();
  int ok = 0;
};

Loaded Load(const ImageBytes& bytes) {
  Loaded l;
  l.ok = Read(*l.project, bytes);
  return l;
}

TEST(KvtPrjDrawingLayers, DrawingLayersAreStoredAsMembersAndReadBack) {
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  project.AddCJShape(NewShape(u"first", 139));
  project.AddCJShape(NewShape(u"second", 140));
  auto* dk = new DKShape;
  dk->SetTitle(u"labels");
  auto point = std::make_unique<DKShape::DKPoint>();
  point->m_pt = _FPOINT(139.25, 35.5, 0);
  point->m_attrs = {{u"name", u"A"}};
  dk->AddElement(std::move(point));
  project.AddDKShape(dk);
  const ImageBytes bytes = Write(project);
  ASSERT_FALSE(bytes.empty());
  Loaded back = Load(bytes);
  ASSERT_EQ(back.ok, 1);
  ASSERT_EQ(back.project->GetCJShapeCount(), 2);
  EXPECT_EQ(back.project->GetCJShape(0, 1)->GetTitle(), u"first");
  EXPECT_EQ(back.project->GetCJShape(1, 1)->GetTitle(), u"second");
  auto* line = dynamic_cast<CJShape::CJLine*>(back.project->GetCJShape(1, 1)->GetLiveElement(1));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->m_pts[0].x, 140);
  EXPECT_EQ(line->m_strName, u"road");
  ASSERT_EQ(back.project->GetDKShapeCount(), 1);
  DKShape* labels = back.project->GetDKShape(0, 1);
  EXPECT_EQ(labels->GetTitle(), u"labels");
  auto* p = dynamic_cast<DKShape::DKPoint*>(labels->GetLiveElement(1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_pt.y, 35.5);
  ASSERT_EQ(p->m_attrs.size(), 1u);
  EXPECT_EQ(p->m_attrs[0].second, u"A");
  EXPECT_EQ(back.project->IsModified(), 0);

  // Saved again, the loaded project gives the same layers.
  Loaded again = Load(Write(*back.project));
  ASSERT_EQ(again.ok, 1);
  ASSERT_EQ(again.project->GetCJShapeCount(), 2);
  ASSERT_EQ(again.project->GetDKShapeCount(), 1);
  // The DKShape form holds no fresh numbers: the second save is the same text.
  EXPECT_EQ(Write(*again.project).size(), Write(*back.project).size());
  EXPECT_EQ(again.project->GetCJShape(0, 1)->GetElementCount(), 1);

  // A member whose byte count runs past the file makes it inconsistent: the
  // project is refused, not loaded without the member.
  ImageBytes broken = bytes;
  const _MGRHEADER head = Header(broken);
  const _FILEPTR& entry = head.fp[kPrjCjShapes];
  ASSERT_EQ(entry.count, 2);
  _FILEPTR member{};
  std::memcpy(&member, broken.data() + entry.offset, sizeof member);
  member.length = static_cast<int64_t>(broken.size());
  std::memcpy(broken.data() + entry.offset, &member, sizeof member);
  DocClearLoadReason();
  Loaded partial = Load(broken);
  EXPECT_EQ(partial.ok, 0);
  EXPECT_EQ(HxUtf8FromU16(DocLoadReason()), "file ends at byte " + std::to_string(broken.size()) +
                                                " inside member 0 of block " + std::to_string(kPrjCjShapes));
}

TEST(KvtPrjDrawingLayers, ProjectWithoutDrawingLayersWritesNoEntry) {
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  const ImageBytes bytes = Write(project);
  EXPECT_EQ(Header(bytes).fp[kPrjCjShapes].count, 0);
  EXPECT_EQ(Header(bytes).fp[kPrjDkShapes].count, 0);
  Loaded back = Load(bytes);
  EXPECT_EQ(back.project->GetCJShapeCount(), 0);
}

}  // namespace
