#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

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

// The CJShape style ids carry fresh numbers; a save with the same numbers
// each time (the counter restarts) shows that everything else is stable.
ImageBytes WriteNumbered(KvtMgr& project, uint64_t& counter) {
  counter = 5000;
  for (int i = 0; i < project.GetCJShapeCount(); ++i)
    project.GetCJShape(static_cast<unsigned>(i), 1)->SetUidSource([&counter] { return counter++; });
  return Write(project);
}

// The bytes of every member of a drawing-layer section.
std::vector<ImageBytes> MemberBytes(const ImageBytes& image, int entry) {
  const _FILEPTR& table = Header(image).fp[entry];
  std::vector<ImageBytes> out;
  for (int i = 0; i < table.count; ++i) {
    _FILEPTR member{};
    std::memcpy(&member, image.data() + table.offset + i * sizeof member, sizeof member);
    if (member.offset <= 0 || member.length < 0 || static_cast<size_t>(member.offset + member.length) > image.size())
      return {};
    out.emplace_back(image.begin() + member.offset, image.begin() + member.offset + member.length);
  }
  return out;
}

// Files in the temporary folders named as a layer's read through a
// temporary file would name them ("cjs...", "dk..."); other programs' files
// on the machine are not looked at.
std::set<std::string> TemporaryNames() {
  std::set<std::string> names;
  for (const char* dir : {static_cast<const char*>(std::getenv("TMPDIR")), static_cast<const char*>(std::getenv("KVT_TEST_TMP")), "/tmp"}) {
    if (!dir || !*dir) continue;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("cjs", 0) == 0 || name.rfind("dk", 0) == 0) names.insert(e.path().string());
    }
  }
  return names;
}

TEST(KvtPrjDrawingLayers, SavedAndLoadedTwiceIsByteIdentical) {
  PinTimes(true);
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  project.AddCJShape(NewShape(u"first", 139));
  auto* cj = NewShape(u"second", 140);
  auto circle = std::make_unique<CJShape::CJCircle>();
  circle->SetCircle(_FPOINT(139, 35, 0), 1000);
  cj->AddElement(std::move(circle));
  auto text = std::make_unique<CJShape::CJText>();
  text->m_pt = _FPOINT(139.5, 35.5, 0);
  text->m_strName = u"town";
  cj->AddElement(std::move(text));
  project.AddCJShape(cj);
  auto* dk = new DKShape;
  dk->SetTitle(u"labels");
  auto line = std::make_unique<DKShape::DKLine>();
  line->m_pts = {{139, 35, 0}, {139.5, 35.5, 0}};
  dk->AddElement(std::move(line));
  auto point = std::make_unique<DKShape::DKPoint>();
  point->m_pt = _FPOINT(139.25, 35.5, 0);
  point->m_attrs = {{u"name", u"A]]>"}, {u"note", u"<b>x</b>"}};
  dk->AddElement(std::move(point));
  project.AddDKShape(dk);
  const std::set<std::string> before = TemporaryNames();

  uint64_t counter = 0;
  Loaded once = Load(WriteNumbered(project, counter));
  ASSERT_EQ(once.ok, 1);
  const ImageBytes second = WriteNumbered(*once.project, counter);
  Loaded twice = Load(second);
  ASSERT_EQ(twice.ok, 1);
  const ImageBytes third = WriteNumbered(*twice.project, counter);
  // The other members carry the numbers of the objects of this process; the
  // drawing layers' bytes are the same.
  for (int entry : {kPrjCjShapes, kPrjDkShapes}) {
    const std::vector<ImageBytes> a = MemberBytes(second, entry), b = MemberBytes(third, entry);
    EXPECT_EQ(a.size(), entry == kPrjCjShapes ? 2u : 1u);
    EXPECT_EQ(a, b) << entry;
  }
  ASSERT_EQ(twice.project->GetDKShapeCount(), 1);
  DKShape* labels = twice.project->GetDKShape(0, 1);
  ASSERT_EQ(labels->GetElementCount(), 2);
  EXPECT_EQ(labels->GetElement(1)->m_attrs, (DKShape::AttrList{{u"name", u"A]]>"}, {u"note", u"<b>x</b>"}}));
  EXPECT_EQ(twice.project->GetCJShape(1, 1)->GetElementCount(), 3);
  // The layers are read from memory: no temporary file is made or left.
  EXPECT_EQ(TemporaryNames(), before);
  PinTimes(false);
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
