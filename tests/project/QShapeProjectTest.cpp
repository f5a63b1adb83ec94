// The project's quick-shape set: undo steps of its changes replayed, and its
// place in the project file and the project's XML form.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <memory>

#include <cstring>
#include <filesystem>

#include "project/KvtMemberDocs.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/io/KvtPrjFile.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "util/HxMemFile.h"
#include "util/HxTestDir.h"
#include "project/undo/ProjectUndo.h"

namespace {

// The fixed uTm of 5 is the base against which a test can make a newer copy of the same uID.
std::unique_ptr<QShapeS> QpSpot(int64_t uid, double x) {
  auto s = std::make_unique<QShapeS>();
  s->Type = 11;
  s->uID = uid;
  s->uTm = 5;
  s->Pos = _FPOINT(x, 0);
  return s;
}

std::string Body(KvtQShape& set) {
  std::string out;
  for (int i = 1; i <= set.GetElmCount(); ++i) {
    const QShapeElm* e = set.GetEntry(i);
    out += e ? std::to_string(e->uID) + "@" + std::to_string(static_cast<const QShapeS*>(e)->Pos.x) + " " : "- ";
  }
  return out;
}

}  // namespace

TEST(QShapeProject, UndoStepsOfChangesRestoreTheSet) {
  KvtMgr project(nullptr, 1);
  KvtQShape& set = *project.GetQShape();
  ASSERT_EQ(set.GetMgr(), &project);
  set.AddElm(QpSpot(1, 1));
  set.AddElm(QpSpot(2, 2));
  set.AddElm(QpSpot(3, 3));
  const std::string before = Body(set);
  // The three starting elements are in place before the step opens, so undo has to lead back to
  // them and not to an empty set.
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"edit", nullptr), 1);
  set.ReplaceElm(2, QpSpot(9, 9));
  set.MoveElmToEnd(1);
  set.MoveElmToStart(1);  // still records
  set.RemoveElm(2, 1);
  set.AddElm(QpSpot(4, 4));
  KvtQShape source;
  auto newer = QpSpot(3, 33);
  // One above the 5 that QpSpot sets, which makes this copy of uID 3 the newer one for the merge.
  newer->uTm = 6;
  source.AppendRead(std::move(newer));
  set.MergeElements(&source, 2);
  const std::string after = Body(set);
  // Without a visible change the undo check below would pass even if undo did nothing.
  ASSERT_NE(after, before);
  std::vector<_UNDOREC> headers;
  EXPECT_GT(project.Undo(&headers, nullptr), 0);
  EXPECT_EQ(project.GetUndoBuffer()->GetSkippedCount(), 0);
  EXPECT_EQ(Body(set), before);
  EXPECT_GT(project.Redo(nullptr, nullptr), 0);
  EXPECT_EQ(Body(set), after);
}

// Removed elements come back as the class they were, in their places; an
// entry that is not live (a one-point vector shape) is recorded without
// payload and does not come back: its place stays empty.
TEST(QShapeProject, RemovedElementsComeBackAsTheirClass) {
  KvtMgr project(nullptr, 1);
  KvtQShape& set = *project.GetQShape();
  struct Case {
    int type;
    std::unique_ptr<QShapeElm> element;
    // The class test the element has to pass after it comes back, called through the pointer as
    // (e->*is)().
    int (QShapeElm::*is)() const;
    size_t points;  // of a vector shape
  };
  std::vector<Case> cases;
  cases.push_back({15, std::make_unique<QShapeS>(), &QShapeElm::IsS, 0});
  cases.push_back({3, std::make_unique<QShapeV>(), &QShapeElm::IsV, 1});
  cases.push_back({50, std::make_unique<QShapePat>(), &QShapeElm::IsPat, 0});
  cases.push_back({91, std::make_unique<QShapeT>(), &QShapeElm::IsT, 0});
  // Differs from the second case only in its point count: two points make a live shape, one does
  // not.
  cases.push_back({3, std::make_unique<QShapeV>(), &QShapeElm::IsV, 2});
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].element->Type = cases[i].type;
    cases[i].element->uID = static_cast<int64_t>(i + 1);
    if (cases[i].element->IsV())
      static_cast<QShapeV&>(*cases[i].element).Points.assign(cases[i].points, _FPOINT(1, 2));
    // The set takes the element here and leaves a null pointer in the case, so the later checks
    // rely on type, points and index alone.
    ASSERT_TRUE(set.AppendRead(std::move(cases[i].element)));
  }
  // GetElm hides an entry that is not live, but the entry still takes a place: the loop below
  // removes five, not four.
  ASSERT_EQ(set.GetElm(2), nullptr);  // one point: not live
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"remove", nullptr), 1);
  // Runs from the last index down so that the remaining indexes stay valid. Going upwards, the old
  // second entry would move to 1 and be passed over.
  for (int i = static_cast<int>(cases.size()); i >= 1; --i) ASSERT_EQ(set.RemoveElm(i, 1), 1);
  ASSERT_EQ(set.GetElmCount(), 0);
  ASSERT_GT(project.Undo(nullptr, nullptr), 0);
  EXPECT_EQ(project.GetUndoBuffer()->GetSkippedCount(), 0);
  // The count includes the empty place of the one-point shape. The uIDs 1, 3, 4 and 5 must
  // therefore stand at their own indexes, with nothing moved up into 2.
  ASSERT_EQ(set.GetElmCount(), static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const QShapeElm* e = set.GetEntry(static_cast<int>(i + 1));
    if (cases[i].points == 1) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr) << cases[i].type;
    EXPECT_EQ(e->Type, cases[i].type);
    EXPECT_EQ(e->uID, static_cast<int64_t>(i + 1));
    EXPECT_EQ((e->*cases[i].is)(), 1) << cases[i].type;
  }
}

// A record of an index the set does not hold brings nothing back, and its
// redo record is that of an added element.
TEST(QShapeProject, RecordOfAnIndexWithoutElementRestoresNothing) {
  KvtMgr project(nullptr, 1);
  KvtQShape& set = *project.GetQShape();
  set.AddElm(QpSpot(1, 1));
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"edit", nullptr), 1);
  // Measured after the step has begun, so the difference below is the size of this one record.
  const int before = project.GetUndoBuffer()->GetUsed();
  ASSERT_EQ(project.UndoSaveQShapeElm(2), 1);
  // The record is a bare header: there is no element at index 2 to store as payload.
  EXPECT_EQ(project.GetUndoBuffer()->GetUsed() - before, static_cast<int>(sizeof(_UNDOREC)));
  std::vector<_UNDOREC> headers;
  ASSERT_GT(project.Undo(&headers, nullptr), 0);
  EXPECT_EQ(project.GetUndoBuffer()->GetSkippedCount(), 0);
  EXPECT_EQ(Body(set), "1@1.000000 ");
  std::vector<_UNDOREC> redo;
  ASSERT_GT(project.Redo(&redo, nullptr), 0);
  EXPECT_EQ(Body(set), "1@1.000000 ");
}

TEST(QShapeProject, HiddenMarkersKeepTheirFlagsThroughUndo) {
  KvtMgr project(nullptr, 1);
  KvtQShape& set = *project.GetQShape();
  auto s = QpSpot(1, 1);
  s->Hide = 1;
  s->Open = 1;
  set.AddElm(std::move(s));
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"remove", nullptr), 1);
  set.RemoveElm(1, 1);
  project.Undo(nullptr, nullptr);
  // A hidden marker still counts as live, so GetElm has to return it and not null.
  const auto* back = static_cast<const QShapeS*>(set.GetElm(1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Hide, 1);
  EXPECT_EQ(back->Open, 1);
}

TEST(QShapeProject, SetTravelsInTheProjectFileAndItsXml) {
  HxTestDir dir;
  KvtMgr project(nullptr, 1);
  // Needs KVT_TEST_DATA in the environment, naming the folder that holds project/minimal.kvt.
  ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(std::string(std::getenv("KVT_TEST_DATA")) + "/project/minimal.kvt")));
  project.GetQShape()->SetTitle(u"Marks");
  project.GetQShape()->AddElm(QpSpot(0x77, 12.5));
  ASSERT_TRUE(project.Save(dir.WPath("with.kvt")));
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(back.LoadFile(dir.WPath("with.kvt")));
  EXPECT_EQ(back.GetQShape()->GetTitle(), u"Marks");
  ASSERT_EQ(back.GetQShape()->GetElmCount(), 1);
  EXPECT_EQ(back.GetQShape()->GetElm(1)->uID, 0x77);
  // Filling the set from a file must not count as a change to it.
  EXPECT_FALSE(back.GetQShape()->IsModified());
  // The XML is written from the project just read back, so what fromXml holds has passed through
  // both the project file and the XML.
  ASSERT_TRUE(back.SaveXml(dir.WPath("with.kvtex")));
  // The set's element is followed by the next line of the project, not by an empty one.
  {
    // Binary mode keeps the \r\n pairs as they are in the file; the search below depends on them.
    std::ifstream in(dir.Path("with.kvtex"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.find("</KvtQShape>\r\n");
    ASSERT_NE(end, std::string::npos);
    // The closing tag has 12 characters and its line end 2, so end + 14 is the start of the next
    // line. Another \r\n right there would be an empty line.
    EXPECT_NE(text.compare(end + 14, 2, "\r\n"), 0);
  }
  KvtMgr fromXml(nullptr, 1);
  ASSERT_TRUE(fromXml.ReadXml(dir.WPath("with.kvtex")));
  ASSERT_EQ(fromXml.GetQShape()->GetElmCount(), 1);
  // 12.5 has an exact binary form, so a plain comparison is enough.
  EXPECT_EQ(static_cast<const QShapeS*>(fromXml.GetQShape()->GetElm(1))->Pos.x, 12.5);
  EXPECT_EQ(fromXml.GetQShape()->GetTitle(), u"Marks");
}

// The quick-shape section of a project file: an item head, then the set's
// image followed by two zero bytes (nDataLen counts them), or, for a set kept
// in a file of its own, its reference: the full path also when the project
// keeps relative paths. A changed set of its own is saved to its file.
TEST(QShapeProject, SectionHoldsAnItemHeadThenTheImageOrTheReference) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("data"));
  struct Case {
    bool ownFile;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(prjtest::NewLayer(u"Roads"));
    // Switched on so that the path length checked below shows that the reference stays a full path
    // even then.
    project.SetRelativePaths(1);
    project.SetPathName(dir.WPath("p.kvt"));
    KvtQShape& set = *project.GetQShape();
    set.SetTitle(u"Marks");
    set.AddElm(QpSpot(0x77, 12.5));
    const std::u16string own = dir.WPath("data/marks.xml");
    if (c.ownFile) set.SetPathName(own);
    // The set has to be changed before the write, or the cleared flag afterwards would prove
    // nothing about its file being saved.
    ASSERT_TRUE(set.IsModified());
    const prjtest::ImageBytes bytes = prjtest::Write(project);
    ASSERT_FALSE(bytes.empty());
    const _FILEPTR& fp = prjtest::Header(bytes).fp[kPrjQShape];
    ASSERT_GT(fp.offset, 0) << c.ownFile;
    // The offset is known to be positive by now, so the cast cannot turn a negative value into a
    // huge one. The head must lie wholly inside the image before it is copied out.
    ASSERT_LE(static_cast<uint64_t>(fp.offset) + sizeof(_ITEMHEAD), bytes.size());
    _ITEMHEAD head;
    std::memcpy(&head, bytes.data() + fp.offset, sizeof head);
    EXPECT_EQ(head.nSize, static_cast<int32_t>(sizeof head));
    if (c.ownFile) {
      // Counted in UTF-16 units, without a terminator.
      EXPECT_EQ(head.v[kItemPathLen], static_cast<int32_t>(own.size()));
      EXPECT_EQ(head.v[kItemDataLen], 0);
      EXPECT_TRUE(std::filesystem::exists(dir.Path("data/marks.xml")));
      EXPECT_FALSE(set.IsModified());
    } else {
      EXPECT_EQ(head.v[kItemPathLen], 0);
      // More than the two closing zero bytes alone, so there is a real image before them. A length
      // of 100 would mean 98 bytes of image.
      ASSERT_GT(head.v[kItemDataLen], 2);
      EXPECT_EQ(fp.length, static_cast<int64_t>(sizeof head) + head.v[kItemDataLen]);
      // One past the last byte of the section, which puts the two zero bytes at end - 1 and end -
      // 2.
      const size_t end = static_cast<size_t>(fp.offset) + sizeof head + static_cast<size_t>(head.v[kItemDataLen]);
      ASSERT_LE(end, bytes.size());
      EXPECT_EQ(bytes[end - 1], 0);
      EXPECT_EQ(bytes[end - 2], 0);
    }
    KvtMgr back(nullptr, 1);
    back.SetPathName(dir.WPath("p.kvt"));
    int error = 0;
    ASSERT_TRUE(prjtest::Read(back, bytes, &error)) << error;
    ASSERT_NE(back.GetQShape(), nullptr);
    // With a file of its own the section carried no data, so the title and the element can only
    // have come from data/marks.xml.
    EXPECT_EQ(back.GetQShape()->GetTitle(), u"Marks") << c.ownFile;
    ASSERT_EQ(back.GetQShape()->GetElmCount(), 1) << c.ownFile;
    EXPECT_EQ(back.GetQShape()->GetElm(1)->uID, 0x77);
    EXPECT_FALSE(back.GetQShape()->IsModified());
    EXPECT_EQ(back.PrjStore().FindKept(kPrjQShape), nullptr) << c.ownFile;
  }
}
