// Bookmarks and their tree: order, lookups, moves, stored records, copies,
// and lists whose stored sub-list entries point back into the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "doc/FilePtr.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

const HxRotRect kView(100, 200, 30, 40);

// A, B in the root; C in a sub-list that holds D in its own sub-list.
struct Tree {
  KvtBookMarkList root;
  KvtBookMark* a;
  KvtBookMark* b;
  KvtBookMark* c;
  KvtBookMark* d;
  KvtBookMarkList* sub;
  KvtBookMarkList* subsub;
  Tree() {
    a = root.Add(u"A", kView, nullptr, nullptr, u"first");
    b = root.Add(u"B", kView, nullptr, nullptr, nullptr);
    // AddList answers with the new list's id, not a pointer, so each sub-list is looked up by that
    // id before it is filled.
    sub = root.FindListById(root.AddList(nullptr));
    sub->SetName(u"Sub");
    c = sub->Add(u"C", kView, nullptr, nullptr, nullptr);
    subsub = sub->FindListById(sub->AddList(nullptr));
    d = subsub->Add(u"D", kView, nullptr, nullptr, nullptr);
  }
};

// With 1 as the last argument, GetCount and GetAt run over the whole tree, a list's own bookmarks
// before those of its sub-lists, so one-letter names spell out the order.
std::u16string Names(const KvtBookMarkList& list) {
  std::u16string out;
  for (int i = 0; i < list.GetCount(1); ++i) out += list.GetAt(i, 1)->GetName();
  return out;
}

// Write fills entry with the place of the list's record, which Read needs later. The bytes are
// copied out because the buffer goes away with file.
std::vector<uint8_t> Written(KvtBookMarkList& list, _FILEPTR& entry) {
  HxMemFile file;
  entry = {};
  list.Write(&file, &entry, 0);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

int ReadBack(KvtBookMarkList& list, std::vector<uint8_t> bytes, const _FILEPTR& entry) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return list.Read(&file, &entry, 0);
}

}  // namespace

TEST(Bookmarks, TreeWideOrderIndexAndDepth) {
  Tree t;
  EXPECT_EQ(Names(t.root), u"ABCD");
  EXPECT_EQ(t.root.GetCount(0), 2);
  EXPECT_EQ(t.root.IndexOf(t.d->GetId()), 3);
  EXPECT_EQ(t.root.GetDepthOf(t.d->GetId(), 0), 2);
  EXPECT_EQ(t.root.GetDepthOf(12345678, 0), -1);
  EXPECT_EQ(t.root.GetAt(-1, 1), nullptr);
  EXPECT_EQ(t.root.GetAt(4, 1), nullptr);
  EXPECT_EQ(t.root.IdAt(2), t.c->GetId());
  EXPECT_EQ(t.root.IdAt(9), 0);
  // Bookmark names match without regard to case, and the last argument decides whether sub-lists
  // are searched. List names, checked next, must match exactly.
  EXPECT_EQ(t.root.FindByName(u"d", 1), t.d);
  EXPECT_EQ(t.root.FindByName(u"d", 0), nullptr);
  EXPECT_EQ(t.root.FindListByName(u"Sub"), t.sub);
  EXPECT_EQ(t.root.FindListByName(u"sub"), nullptr);
  EXPECT_EQ(t.root.FindListOf(t.d->GetId()), t.subsub);
  // A list's depth is one less than that of its bookmarks: 1 for subsub against 2 for D inside it.
  EXPECT_EQ(t.root.GetListDepth(t.subsub->GetId(), 0), 1);
  EXPECT_EQ(t.subsub->GetRoot(), &t.root);
  EXPECT_EQ(t.root.SelectAt(2), t.c);
  EXPECT_EQ(t.root.GetCurrent(), t.c);
  // One bookmark is current in the whole tree, so selecting A in the root has to clear the mark on
  // C in the sub-list.
  t.root.SelectById(t.a->GetId());
  EXPECT_EQ(t.c->IsCurrent(), 0);
  EXPECT_EQ(t.root.GetNext(t.a->GetId()), t.b);
  // GetNext stays within the list that holds the bookmark: B is the last of the root, so C is not
  // its successor although it follows in tree order.
  EXPECT_EQ(t.root.GetNext(t.b->GetId()), nullptr);
  EXPECT_EQ(t.root.AddList(t.sub), 0);  // already in the tree
}

TEST(Bookmarks, MoveAndSwap) {
  struct Case {
    int to, from;
    const char16_t* result;
    int answer;
  };
  // Move takes the target first. From A B C, {0, 2} brings C to the front, and {5, 0} shows a
  // target past the end being taken as the last place. Equal positions, or a source out of range
  // (3 in a list of three), change nothing and answer 0.
  const Case cases[] = {{0, 2, u"CAB", 1}, {5, 0, u"BCA", 1}, {1, 1, u"ABC", 0}, {0, 3, u"ABC", 0}};
  for (const Case& c : cases) {
    KvtBookMarkList list;
    for (const char16_t* n : {u"A", u"B", u"C"}) list.Add(n, kView, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.Move(c.to, c.from), c.answer);
    EXPECT_EQ(Names(list), c.result);
  }
  Tree t;
  EXPECT_EQ(t.root.Swap(0, 1), 1);
  EXPECT_EQ(Names(t.root), u"BACD");
  EXPECT_EQ(t.root.Swap(0, 2), 0);  // different lists
  EXPECT_EQ(t.root.RemoveByName(u"c", 1), 1);
  EXPECT_EQ(Names(t.root), u"BAD");
}

// Clone carries over what is set here but gives the copy an id of its own. CopyFrom, checked after
// it, is narrower: the target takes the name, note and display mode and keeps its own comment,
// time and EPSG code.
TEST(Bookmarks, RecordRoundTripKeepsEveryFieldButTheId) {
  KvtBookMark b;
  auto* mode = new KvtDispMode;
  mode->SetTitle(u"Night");
  HxRotRect view(1, 2, 3, 4);
  view.angle = 0.5;
  b.Set(u"Harbour", view, 6677, mode, u"comment", 7, u"note");
  b.SetCurrent(1);
  std::unique_ptr<KvtBookMark> copy(b.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetId(), b.GetId());
  HxRotRect got;
  int epsg = 0;
  EXPECT_EQ(copy->GetView(&got, &epsg), u"Harbour");
  EXPECT_EQ(got.angle, 0.5);
  EXPECT_EQ(got.height, 4.0);
  EXPECT_EQ(epsg, 6677);
  EXPECT_EQ(copy->GetTime(), b.GetTime());
  EXPECT_EQ(copy->IsDefined(), 1);
  EXPECT_EQ(copy->IsCurrent(), 1);
  EXPECT_EQ(copy->GetOption(), 7);
  EXPECT_EQ(copy->GetComment(), u"comment");
  EXPECT_EQ(copy->GetNote(), u"note");
  ASSERT_NE(copy->GetDispMode(), nullptr);
  EXPECT_EQ(copy->GetDispMode()->GetTitle(), u"Night");
  EXPECT_EQ(copy->GetPrintInfo(), nullptr);

  KvtBookMark target;
  target.Set(u"T", HxRotRect(), 4326, nullptr, u"mine", 0, u"");
  target.SetTime(100.0);
  target.CopyFrom(b);
  EXPECT_EQ(target.GetName(), u"Harbour");
  EXPECT_EQ(target.GetNote(), u"note");
  EXPECT_EQ(target.GetComment(), u"mine");
  EXPECT_EQ(target.GetTime(), 100.0);
  int targetEpsg = 0;
  target.GetView(nullptr, &targetEpsg);
  EXPECT_EQ(targetEpsg, 4326);
  ASSERT_NE(target.GetDispMode(), nullptr);
  // The mode is copied as an object, so neither bookmark depends on the lifetime of the other's.
  EXPECT_NE(target.GetDispMode(), b.GetDispMode());
}

// A print layout kept with a bookmark is a copy of the one given; it travels
// with the record (clone, list file) and with CopyFrom, and Set drops it.
TEST(Bookmarks, PrintLayoutTravelsWithTheBookmark) {
  KvtPrintInfo layout;
  layout.SetTitle(u"A3 landscape");
  layout.SetPrintView(1);
  KvtBookMark b;
  b.Set(u"Harbour", HxRotRect(1, 2, 3, 4), 0, nullptr, nullptr, 0, nullptr);
  b.SetPrintInfo(&layout);
  ASSERT_NE(b.GetPrintInfo(), nullptr);
  EXPECT_NE(b.GetPrintInfo(), &layout);
  layout.SetTitle(u"changed afterwards");

  std::unique_ptr<KvtBookMark> copy(b.Clone());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetPrintInfo(), nullptr);
  EXPECT_EQ(copy->GetPrintInfo()->GetTitle(), u"A3 landscape");
  EXPECT_EQ(copy->GetPrintInfo()->GetPrintView(), 1);

  KvtBookMarkList list;
  // release hands the clone over to the list; if copy kept it as well, it would be deleted twice.
  list.AddBookMark(copy.release());
  HxMemFile file;
  _FILEPTR entry{};
  list.Write(&file, &entry, 0);
  file.SeekToBegin();
  KvtBookMarkList back;
  ASSERT_EQ(back.Read(&file, &entry, 0), 1);
  ASSERT_NE(back.GetAt(0, 1), nullptr);
  ASSERT_NE(back.GetAt(0, 1)->GetPrintInfo(), nullptr);
  EXPECT_EQ(back.GetAt(0, 1)->GetPrintInfo()->GetTitle(), u"A3 landscape");

  KvtBookMark target;
  target.CopyFrom(b);
  ASSERT_NE(target.GetPrintInfo(), nullptr);
  EXPECT_NE(target.GetPrintInfo(), b.GetPrintInfo());
  EXPECT_EQ(target.GetPrintInfo()->GetTitle(), u"A3 landscape");
  b.SetPrintInfo(nullptr);
  EXPECT_EQ(b.GetPrintInfo(), nullptr);
  target.Set(u"T", HxRotRect(), 0, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(target.GetPrintInfo(), nullptr);
}

TEST(Bookmarks, EmptyTextsAndModeWriteZeroEntries) {
  KvtBookMark b;
  b.Set(u"Only", kView, 0, nullptr, u"", 0, u"");
  HxMemFile file;
  b.Write(&file);
  const uint8_t* bytes = file.GetBufferPtr();
  ASSERT_GE(file.GetLength(), 144u);
  // An absent part is stored as 16 zero bytes. Bytes 80 to 111 hold two such entries and 128 to
  // 143 a third; the 16 bytes in between are not checked here.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 80, bytes + 112), std::vector<uint8_t>(32, 0));  // mode, comment
  EXPECT_EQ(std::vector<uint8_t>(bytes + 128, bytes + 144), std::vector<uint8_t>(16, 0));  // note
  EXPECT_EQ(bytes[7], 1);
  file.SeekToBegin();
  KvtBookMark back;
  ASSERT_EQ(back.Read(&file), 1);
  EXPECT_EQ(back.GetDispMode(), nullptr);
  EXPECT_TRUE(back.GetComment().empty());
}

TEST(Bookmarks, ListRoundTripCloneAndEquality) {
  Tree t;
  t.root.AddList(nullptr);  // an empty sub-list is not written
  // The clone comes out without the empty sub-list, so it follows what Write stores rather than
  // what is in memory.
  std::unique_ptr<KvtBookMarkList> clone(t.root.Clone());
  EXPECT_EQ(Names(*clone), u"ABCD");
  EXPECT_EQ(clone->GetListCount(), 1);
  EXPECT_EQ(clone->GetListAt(0)->GetName(), u"Sub");
  EXPECT_EQ(clone->GetListAt(0)->GetParent(), clone.get());
  EXPECT_EQ(t.root.IsEqual(*clone), 0);  // the empty sub-list is gone from the clone only in memory
  t.root.RemoveListAt(1, 1);
  EXPECT_EQ(t.root.IsEqual(*clone), 1);
  // Index 3 is D, two levels down, so this one flag shows that IsEqual goes into sub-lists and
  // compares the current mark too.
  clone->GetAt(3, 1)->SetCurrent(1);
  EXPECT_EQ(t.root.IsEqual(*clone), 0);

  KvtBookMarkList target;
  target.CopyFrom(t.root);
  EXPECT_EQ(Names(target), u"ABCD");
  EXPECT_NE(target.GetId(), t.root.GetId());
  // AppendCopies flattens the tree: all four bookmarks, C and D included, land in target's own
  // list, whose count goes from 2 to 2 + 4 = 6.
  EXPECT_EQ(target.AppendCopies(t.root), 4);
  EXPECT_EQ(target.GetCount(0), 6);
}

TEST(Bookmarks, BadRecordIsSkippedAndItsNeighboursKept) {
  KvtBookMarkList list;
  for (const char16_t* n : {u"A", u"B", u"C"}) list.Add(n, kView, nullptr, nullptr, nullptr);
  _FILEPTR entry;
  std::vector<uint8_t> bytes = Written(list, entry);
  uint32_t second;
  // A list record is a 96-byte head followed by one 4-byte offset per bookmark, so B's offset
  // stands at 96 + 4 = 100.
  std::memcpy(&second, bytes.data() + 96 + 4, 4);
  // Spoils the first byte of B's record. The list record itself stays intact, so reading still
  // answers 1 and drops B alone.
  bytes[second] = 127;
  KvtBookMarkList back;
  ASSERT_EQ(ReadBack(back, bytes, entry), 1);
  EXPECT_EQ(Names(back), u"AC");
}

TEST(Bookmarks, SubListsPointingBackAreLeftOut) {
  // Root: A and a sub-list holding C. The sub-list entry (at 96 + 4) is
  // pointed at the root itself, then at a list that points at its parent.
  KvtBookMarkList list;
  list.Add(u"A", kView, nullptr, nullptr, nullptr);
  list.FindListById(list.AddList(nullptr))->Add(u"C", kView, nullptr, nullptr, nullptr);
  _FILEPTR entry;
  std::vector<uint8_t> bytes = Written(list, entry);
  _FILEPTR sub;
  std::memcpy(&sub, bytes.data() + 96 + 4, sizeof sub);
  {
    std::vector<uint8_t> self = bytes;
    // Only the offset changes; the rest of the entry stays as written. The root record was written
    // first and so begins at 0.
    _FILEPTR loop = sub;
    loop.offset = 0;  // the root list
    std::memcpy(self.data() + 96 + 4, &loop, sizeof loop);
    KvtBookMarkList back;
    // Following the entry would read the root again without end. Read drops it and keeps A; C is
    // lost because nothing leads to it any more.
    ASSERT_EQ(ReadBack(back, self, entry), 1);
    EXPECT_EQ(Names(back), u"A");
    EXPECT_EQ(back.GetListCount(), 0);
  }
  {
    // The sub-list gets a sub-list entry of its own that points at the root.
    KvtBookMarkList two;
    two.Add(u"A", kView, nullptr, nullptr, nullptr);
    KvtBookMarkList* child = two.FindListById(two.AddList(nullptr));
    child->Add(u"C", kView, nullptr, nullptr, nullptr);
    child->FindListById(child->AddList(nullptr))->Add(u"D", kView, nullptr, nullptr, nullptr);
    std::vector<uint8_t> image = Written(two, entry);
    _FILEPTR childEntry;
    std::memcpy(&childEntry, image.data() + 96 + 4, sizeof childEntry);
    // The child's record is laid out like the root's: 96 bytes of head, 4 for the offset of C,
    // then its sub-list entry. Adding the child's own offset gives the position in the image.
    const size_t grandEntryAt = static_cast<size_t>(childEntry.offset) + 96 + 4;
    _FILEPTR up;
    std::memcpy(&up, image.data() + grandEntryAt, sizeof up);
    up.offset = 0;
    std::memcpy(image.data() + grandEntryAt, &up, sizeof up);
    KvtBookMarkList back;
    ASSERT_EQ(ReadBack(back, image, entry), 1);
    EXPECT_EQ(Names(back), u"AC");
    ASSERT_EQ(back.GetListCount(), 1);
    EXPECT_EQ(back.GetListAt(0)->GetListCount(), 0);
  }
  {
    // A sub-list count larger than the entry can hold is refused.
    std::vector<uint8_t> big = bytes;
    // Written over the sub-list count at byte 8, this claims 268,435,456 entries, which would need
    // 256 MiB even at one byte each. Unlike a single bad entry, it fails the whole read and leaves
    // the list empty.
    const int32_t huge = 0x10000000;
    std::memcpy(big.data() + 8, &huge, 4);
    KvtBookMarkList back;
    EXPECT_EQ(ReadBack(back, big, entry), 0);
    EXPECT_EQ(back.GetCount(1), 0);
  }
}

TEST(Bookmarks, DeepChainStopsAtTheDepthLimit) {
  KvtBookMarkList root;
  KvtBookMarkList* list = &root;
  for (int depth = 0; depth < 40; ++depth) {
    list->Add(u"x", kView, nullptr, nullptr, nullptr);
    list = list->FindListById(list->AddList(nullptr));
  }
  list->Add(u"bottom", kView, nullptr, nullptr, nullptr);
  _FILEPTR entry;
  std::vector<uint8_t> bytes = Written(root, entry);
  KvtBookMarkList back;
  ASSERT_EQ(ReadBack(back, bytes, entry), 1);
  // Each level holds one bookmark, so the count tells how many levels were read: depths 0 to
  // kMaxDepth, hence the + 1. Deeper lists are left out without failing the read. The chain has 41
  // levels; with a limit of 40 or more it would have to grow, or nothing would be cut off.
  EXPECT_EQ(back.GetCount(1), KvtBookMarkList::kMaxDepth + 1);
}

TEST(Bookmarks, StandAloneFilesReplaceTheirTarget) {
  const std::filesystem::path dir =
      std::filesystem::path(std::getenv("KVT_TEST_TMP") ? std::getenv("KVT_TEST_TMP") : "/tmp") / "bookmarks";
  std::filesystem::create_directories(dir);
  const std::u16string path = HxU16FromUtf8((dir / "view.kbm").string());
  Tree t;
  ASSERT_EQ(t.root.SaveFile(path), 1);
  KvtBookMarkList back;
  ASSERT_EQ(back.LoadFile(path), 1);
  EXPECT_EQ(Names(back), u"ABCD");
  // A single bookmark now replaces the list under the same path, and loading must find nothing
  // left of the longer file.
  ASSERT_EQ(t.a->SaveFile(path), 1);
  KvtBookMark single;
  ASSERT_EQ(single.LoadFile(path), 1);
  EXPECT_EQ(single.GetName(), u"A");
  EXPECT_EQ(single.GetComment(), u"first");
  int files = 0;
  // The directory is not emptied beforehand, so a leftover from an earlier run would be counted
  // too.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file is left behind
  EXPECT_EQ(single.SaveFile(u""), 0);
}

TEST(Bookmarks, ProjectOwnsARootList) {
  KvtMgr project;
  ASSERT_NE(project.GetBookMarkList(), nullptr);
  EXPECT_EQ(project.GetBookMarkList()->GetCount(1), 0);
}

TEST(Bookmarks, ListsWrittenByTheFixtureScriptRead) {
  // tests/fixtures/make_bookmark_fixtures.py: "Root" with A, B and a
  // sub-list "Sub" holding C; loop.kbm points that sub-list at the root.
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string dir = std::string(root && *root ? root : ".") + "/project/";
  KvtBookMarkList tree;
  ASSERT_EQ(tree.LoadFile(HxU16FromUtf8(dir + "tree.kbm")), 1);
  EXPECT_EQ(tree.GetName(), u"Root");
  EXPECT_EQ(Names(tree), u"ABC");
  EXPECT_EQ(tree.GetAt(0, 1)->GetComment(), u"first");
  int epsg = 0;
  HxRotRect view;
  tree.GetAt(2, 1)->GetView(&view, &epsg);
  EXPECT_EQ(epsg, 4326);
  EXPECT_EQ(view.height, 40.0);
  ASSERT_EQ(tree.GetListCount(), 1);
  EXPECT_EQ(tree.GetListAt(0)->GetName(), u"Sub");
  KvtBookMarkList loop;
  ASSERT_EQ(loop.LoadFile(HxU16FromUtf8(dir + "loop.kbm")), 1);
  // The entry back to the root is dropped, and C, which is reached only through that sub-list,
  // goes with it.
  EXPECT_EQ(Names(loop), u"AB");
  EXPECT_EQ(loop.GetListCount(), 0);
}
