/*
 * Checks how a folder tree is written to bytes and rebuilt from them. The tree records hold titles
 * and counts but no items, so the reader gets the items as a separate flat list and deals them out
 * folder by folder in the order of writing. Build, TreeBytes and ReadTree form that path, and
 * Doc::s_live shows whether documents are leaked or freed on the way. Further cases feed in
 * damaged records, check the offsets of nested folder object records and fix the numbering of
 * sub-folders.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "project/KvtFolderTestDoc.h"
#include "util/HxMemFile.h"

namespace {

using foldertest::Doc;
using foldertest::Folder;

std::u16string Titles(const Folder& folder) {
  std::u16string out;
  for (int i = 0; i < folder.GetCount(0); ++i) out += folder.GetAt(i)->GetTitle();
  return out;
}

// Root A, B | F1: C | F2: D, E.
void Build(Folder& root) {
  root.SetName(u"Root");
  root.Add(new Doc(1, u"A"));
  root.Add(new Doc(2, u"B"));
  Folder* f1 = root.AddFolder(u"F1");
  f1->Add(new Doc(3, u"C"));
  Folder* f2 = root.AddFolder(u"F2");
  f2->Add(new Doc(4, u"D"));
  f2->Add(new Doc(5, u"E"));
}

// An id of 0 makes a null entry, which stands for an item that could not be supplied. The caller
// holds the documents until ReadTree takes them out of the vector.
std::vector<Doc*> Items(std::initializer_list<std::pair<int, const char16_t*>> list) {
  std::vector<Doc*> items;
  for (const auto& [id, title] : list) items.push_back(id ? new Doc(id, title) : nullptr);
  return items;
}

std::vector<uint8_t> TreeBytes(Folder& root) {
  HxMemFile file;
  root.WriteTree(&file);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

int ReadTree(const std::vector<uint8_t>& bytes, Folder& into, std::vector<Doc*>& items) {
  std::vector<uint8_t> copy = bytes;
  HxMemFile file(copy.data(), static_cast<unsigned>(copy.size()), 0, FALSE);
  return into.ReadTree(&file, items);
}

TEST(FolderRecords, TreeDealsItemsBackToTheirFolders) {
  const int live = Doc::s_live;
  {
    Folder root;
    Build(root);
    const std::vector<uint8_t> bytes = TreeBytes(root);
    // Root record: 64 bytes + "Root", nFolders 2, nItems 2, version 1.
    int32_t head[5];
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 64);
    EXPECT_EQ(head[1], 2);
    EXPECT_EQ(head[2], 2);
    EXPECT_EQ(head[3], 4);
    EXPECT_EQ(head[4], 1);
    // Three folder records of 64 bytes, plus two bytes for each character of "Root", "F1" and
    // "F2": 192 + 16 = 208. No items are in there.
    EXPECT_EQ(bytes.size(), 3u * 64 + 2 * (4 + 2 + 2));
    // Build left the root modified; writing the tree clears that state.
    EXPECT_EQ(root.IsModified(-1), 0);

    Folder back;
    std::vector<Doc*> items = Items({{1, u"A"}, {2, u"B"}, {3, u"C"}, {4, u"D"}, {5, u"E"}});
    ASSERT_EQ(ReadTree(bytes, back, items), 1);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(back.GetTitle(), u"Root");
    EXPECT_EQ(Titles(back), u"AB");
    ASSERT_EQ(back.GetFolderCount(0), 2);
    EXPECT_EQ(back.FindSubFolder(0, 1)->GetTitle(), u"F1");
    EXPECT_EQ(Titles(*back.FindSubFolder(0, 1)), u"C");
    EXPECT_EQ(Titles(*back.FindSubFolder(1, 1)), u"DE");
    EXPECT_EQ(back.IsModified(-1), 0);
  }
  EXPECT_EQ(Doc::s_live, live);
}

TEST(FolderRecords, NullKeepsItsPlaceAndShortListsLeaveFoldersShort) {
  Folder root;
  Build(root);
  const std::vector<uint8_t> bytes = TreeBytes(root);
  struct Case {
    std::vector<Doc*> items;
    const char16_t* rootItems;
    const char16_t* f1;
    const char16_t* f2;
  };
  // Each folder uses up as many entries as its record counts, here 2, 1 and 2. The null fills F1's
  // only place, so D and E still reach F2. A list that ends early leaves F2 empty. A2 repeats id 1
  // and is refused, but its place is spent, so C still goes to F1.
  Case cases[] = {
      {Items({{1, u"A"}, {2, u"B"}, {0, nullptr}, {4, u"D"}, {5, u"E"}}), u"AB", u"", u"DE"},
      {Items({{1, u"A"}, {2, u"B"}, {3, u"C"}}), u"AB", u"C", u""},
      {Items({{1, u"A"}, {1, u"A2"}, {3, u"C"}, {4, u"D"}}), u"A", u"C", u"D"},
  };
  for (Case& c : cases) {
    Folder back;
    ASSERT_EQ(ReadTree(bytes, back, c.items), 1);
    EXPECT_EQ(Titles(back), c.rootItems);
    EXPECT_EQ(Titles(*back.FindSubFolder(0, 1)), c.f1);
    EXPECT_EQ(Titles(*back.FindSubFolder(1, 1)), c.f2);
  }
}

TEST(FolderRecords, ItemsBeyondTheRecordsStayWithTheCaller) {
  Folder root;
  root.Add(new Doc(1, u"A"));
  const std::vector<uint8_t> bytes = TreeBytes(root);
  Folder back;
  std::vector<Doc*> items = Items({{1, u"A"}, {2, u"B"}});
  ASSERT_EQ(ReadTree(bytes, back, items), 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->GetTitle(), u"B");
  delete items[0];
}

TEST(FolderRecords, MalformedRecordsFailWithoutGrowing) {
  auto record = [](int32_t folders, int32_t items, int32_t titleLen) {
    std::vector<uint8_t> bytes(64, 0);
    const int32_t head[5] = {64, folders, items, titleLen, 1};
    std::memcpy(bytes.data(), head, sizeof head);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    int folders;
  };
  std::vector<uint8_t> shortHead(40, 0);
  std::vector<uint8_t> wrongSize = record(0, 0, 0);
  wrongSize[0] = 63;
  // The head announces three characters, six bytes, but only the two bytes of one character
  // follow.
  std::vector<uint8_t> cutTitle = record(0, 0, 3);
  cutTitle.push_back('x');
  cutTitle.push_back(0);
  std::vector<uint8_t> badChild = record(3, 0, 0);
  badChild.resize(64 + 3 * 64, 0);  // three children whose heads are all zero
  // A folder count is checked against the bytes left, while an item count is bounded by the items
  // supplied, so the same huge number fails in one and passes in the other. With badChild the
  // first child has been added by the time its head fails, hence one folder and a result of 1.
  const Case cases[] = {
      {"short head", shortHead, 0, 0},
      {"head not 64", wrongSize, 0, 0},
      {"title length 0x7FFFFFFF", record(0, 0, 0x7FFFFFFF), 0, 0},
      {"negative title length", record(0, 0, -1), 0, 0},
      {"title cut short", cutTitle, 0, 0},
      {"nFolders 0x7FFFFFFF", record(0x7FFFFFFF, 0, 0), 0, 0},
      {"nItems 0x7FFFFFFF takes what there is", record(0, 0x7FFFFFFF, 0), 1, 0},
      {"first failing child ends the loop", badChild, 1, 1},
  };
  for (const Case& c : cases) {
    Folder back;
    std::vector<Doc*> items;
    EXPECT_EQ(ReadTree(c.bytes, back, items), c.result) << c.name;
    EXPECT_EQ(back.GetFolderCount(9999), c.folders) << c.name;
  }
}

TEST(FolderRecords, FolderObjectRecordsNestWithOffsets) {
  Folder root;
  Build(root);
  root.FindSubFolder(0, 1)->AddFolder(u"G");
  HxMemFile file;
  root.WriteFolderObjects(&file);
  // Documents of this kind write no image: each record is its head and its
  // offsets table.
  ASSERT_EQ(file.GetLength(), 64u + 8 + 64 + 4 + 64 + 64);
  int32_t head[2], offsets[2];
  const uint8_t* p = file.GetBufferPtr();
  std::memcpy(head, p, sizeof head);
  std::memcpy(offsets, p + 64, sizeof offsets);
  EXPECT_EQ(head[1], 2);
  EXPECT_EQ(offsets[0], 72);
  // F2 comes after the root's 72 bytes, F1's head and its one-entry table (64 + 4) and G's head
  // (64), so it starts at 204.
  EXPECT_EQ(offsets[1], 72 + 64 + 4 + 64);

  Folder back;
  Build(back);
  // The tree being read into has the same shape as the one written, G included, so that each
  // record meets its folder.
  back.FindSubFolder(0, 1)->AddFolder(u"G");
  file.SeekToBegin();
  EXPECT_EQ(back.ReadFolderObjects(&file), 1);
  EXPECT_EQ(back.IsModified(-1), 0);
}

TEST(FolderRecords, GetFolderAtNumbersDirectSubFoldersFirst) {
  Folder a;
  Folder* b = a.AddFolder(u"B");
  Folder* c = a.AddFolder(u"C");
  Folder* b1 = b->AddFolder(u"B1");
  Folder* b2 = b->AddFolder(u"B2");
  // Numbering goes level by level: B and C take 0 and 1 before B's children take 2 and 3.
  const Folder* expected[] = {b, c, b1, b2, nullptr};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetFolderAt(i), expected[i]) << i;
  EXPECT_EQ(a.GetFolderAt(-1), nullptr);
  EXPECT_EQ(a.AddFolder(b1), 0);  // already in the tree
  // The cast picks the overload that takes a folder instead of a title. Null asks for a new
  // folder, which makes three direct ones with B and C.
  EXPECT_NE(a.AddFolder(static_cast<Folder*>(nullptr)), 0);
  EXPECT_EQ(a.GetFolderCount(0), 3);
}

}  // namespace
