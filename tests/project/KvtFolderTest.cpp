/*
 * Exercises a folder tree in memory: lookups by index, id, name and path, and changes by adding,
 * removing, replacing, swapping and moving. Most cases start from Tree, whose documents A to D
 * have ids 1 to 4 and tree-wide indices 0 to 3, so an id is one more than its index. Titles then
 * spells out the resulting order, IsModified shows where a change was recorded, and Doc::s_live
 * tells whether documents were deleted or merely detached.
 */
#include <gtest/gtest.h>

#include "project/KvtFolderTestDoc.h"

namespace {

using foldertest::Doc;
using foldertest::Folder;

// Root A, B; sub-folder S (C), sub-folder T (D).
struct Tree {
  Folder root;
  Doc* a = new Doc(1, u"A");
  Doc* b = new Doc(2, u"B");
  Doc* c = new Doc(3, u"C");
  Doc* d = new Doc(4, u"D");
  Folder* s;
  Folder* t;
  Tree() {
    root.Add(a);
    root.Add(b);
    s = root.AddFolder(u"S");
    t = root.AddFolder(u"T");
    s->Add(c);
    t->Add(d);
    // Filling the tree marks it as modified; the tests need a clear start to see their own
    // changes.
    root.ClearModified();
  }
};

std::u16string Titles(const Folder& f) {
  std::vector<Doc*> all;
  f.CollectAll(all);
  std::u16string out;
  for (Doc* d : all) out += d->GetTitle();
  return out;
}

}  // namespace

TEST(Folder, TreeOrderAndIndexArithmetic) {
  Tree tr;
  EXPECT_EQ(Titles(tr.root), u"ABCD");
  EXPECT_EQ(tr.root.GetAt(2), tr.c);
  EXPECT_EQ(tr.root.GetAt(3), tr.d);
  EXPECT_EQ(tr.root.IndexOf(4), 3);
  EXPECT_EQ(tr.root.IndexOf(99), -1);
  EXPECT_EQ(tr.root.GetCount(0), 2);
  EXPECT_EQ(tr.root.GetCount(9999), 4);
  EXPECT_EQ(tr.root.GetAt(-1), nullptr);
  EXPECT_EQ(tr.root.GetAt(4), nullptr);
  // The second argument chooses the meaning of the first: 3 is C as an id and D as an index.
  EXPECT_EQ(tr.root.Get(3, 0), tr.c);
  EXPECT_EQ(tr.root.Get(3, 1), tr.d);
  EXPECT_EQ(tr.root.GetFolderCount(0), 2);
  // An empty first sub-folder is passed over.
  Folder empty;
  empty.AddFolder(u"E");
  empty.AddFolder(u"F")->Add(new Doc(7, u"G"));
  EXPECT_EQ(empty.GetAt(0)->GetTitle(), u"G");
  EXPECT_EQ(empty.GetFirst()->GetTitle(), u"G");
}

TEST(Folder, DuplicateIdRefusedAnywhereInTheSubtree) {
  Tree tr;
  // Id 4 belongs to D in sub-folder T. The refusal matters for dup itself as well, since an owning
  // folder would delete this stack object.
  Doc dup(4, u"X");
  EXPECT_EQ(tr.root.Add(&dup), 0);
  EXPECT_EQ(tr.root.Add(nullptr), 0);
  EXPECT_EQ(Titles(tr.root), u"ABCD");
  EXPECT_EQ(tr.root.IsModified(-1), 0);
}

TEST(Folder, FindByNameDepthAndCase) {
  Tree tr;
  EXPECT_EQ(tr.root.FindByName(u"C", 0), nullptr);
  EXPECT_EQ(tr.root.FindByName(u"C", 9999), tr.c);
  EXPECT_EQ(tr.root.FindByName(u"a", 9999), nullptr);
  EXPECT_EQ(tr.root.FindByName(nullptr, 9999), nullptr);
  EXPECT_EQ(tr.root.FindSubFolderByName(u"T", 0), tr.t);
  EXPECT_EQ(tr.root.FindSubFolderByName(u"t", 0), nullptr);
}

TEST(Folder, FindByPath) {
  Tree tr;
  Folder* quoted = tr.s->AddFolder(u"x\\y");
  Doc* e = new Doc(5, u"E");
  quoted->Add(e);
  // Each case names its expected document as a member of Tree, null meaning not found. Leading,
  // doubled and trailing backslashes are passed over. S\D fails because D lies in T, s\C because
  // names are compared with case.
  const struct {
    const char16_t* path;
    Doc* Tree::*expect;
  } cases[] = {
      {u"S\\C", &Tree::c},     {u"\\S\\C", &Tree::c},   {u"S\\\\C", &Tree::c}, {u"\\\\S\\C\\", &Tree::c},
      {u"A", &Tree::a},        {u"T\\D", &Tree::d},     {u"S\\D", nullptr},    {u"s\\C", nullptr},
      {u"", nullptr},          {u"\\\\", nullptr},      {u"Q\\C", nullptr},
  };
  for (const auto& c : cases) {
    Doc* want = c.expect ? tr.*c.expect : nullptr;
    EXPECT_EQ(tr.root.FindByPath(c.path), want) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
  // Quotes keep x\y together as one folder name; without them it would be split at the backslash.
  EXPECT_EQ(tr.root.FindByPath(u"S\\\"x\\y\"\\E"), e);
  EXPECT_EQ(tr.root.FindByPath(nullptr), nullptr);
}

TEST(Folder, PathsOfFoldersAndItems) {
  Tree tr;
  EXPECT_EQ(tr.root.GetPath(), u"\\");
  EXPECT_EQ(tr.s->GetPath(), u"\\S\\");
  EXPECT_EQ(tr.root.GetItemPath(3), u"\\S\\C");
  EXPECT_EQ(tr.root.GetItemPath(1), u"\\A");
  EXPECT_EQ(tr.root.GetItemPath(99), u"");
  EXPECT_EQ(tr.root.FindFolderOf(4), tr.t);
}

TEST(Folder, OwningAndNonOwningDestruction) {
  const int before = Doc::s_live;
  Doc* kept = new Doc(1, u"K");
  {
    Folder f;
    // The item lies in the sub-folder, so its survival shows that kind 0 holds for S as well as
    // for f. The second block, with the default kind, deletes the same document.
    f.SetKind(0);
    f.AddFolder(u"S")->Add(kept);
  }
  EXPECT_EQ(Doc::s_live, before + 1);
  {
    Folder f;
    f.AddFolder(u"S")->Add(kept);
  }
  EXPECT_EQ(Doc::s_live, before);
}

TEST(Folder, RemoveWithAndWithoutDelete) {
  Tree tr;
  const int live = Doc::s_live;
  EXPECT_EQ(tr.root.RemoveById(3, 0), 1);
  EXPECT_EQ(Doc::s_live, live);
  EXPECT_EQ(Titles(tr.root), u"ABD");
  // The change is recorded in S, which held the item. The root reports it only when asked to look
  // deeper.
  EXPECT_EQ(tr.s->IsModified(-1), 1);
  EXPECT_EQ(tr.root.IsModified(-1), 0);
  EXPECT_EQ(tr.root.IsModified(9999), 1);
  EXPECT_EQ(tr.root.RemoveById(3, 0), 0);
  // Removal without deletion left C alive and freed its id, so it can be added again.
  EXPECT_EQ(tr.s->Add(tr.c), 1);
  EXPECT_EQ(tr.root.RemoveAt(3, 1), 1);  // D
  EXPECT_EQ(Doc::s_live, live - 1);
  EXPECT_EQ(tr.root.RemoveAt(3, 1), 0);
  EXPECT_EQ(tr.root.RemoveAt(-1, 1), 0);
  EXPECT_EQ(Titles(tr.root), u"ABC");
}

TEST(Folder, ModifiedStateByDepth) {
  Tree tr;
  tr.c->SetModified(1);
  EXPECT_EQ(tr.root.IsModified(-1), 0);
  EXPECT_EQ(tr.root.IsModified(0), 0);
  EXPECT_EQ(tr.root.IsModified(1), 1);
  tr.root.GetFolderDoc()->SetModified(1);
  EXPECT_EQ(tr.root.IsModified(-1), 1);
  // Setting stops at the folder's own flag; clearing without the items
  // flag leaves the items.
  tr.root.SetModified(0, 0, 9999);
  EXPECT_TRUE(tr.c->IsModified());
  EXPECT_FALSE(tr.root.GetFolderDoc()->IsModified());
  tr.root.SetModified(0, 1, 9999);
  EXPECT_FALSE(tr.c->IsModified());
  tr.root.SetName(u"Renamed");
  EXPECT_EQ(tr.root.IsModified(-1), 1);
  tr.root.ClearModified();
  EXPECT_EQ(tr.root.IsModified(9999), 0);
}

TEST(Folder, SubFoldersCountsIdsAndNoDoc) {
  Tree tr;
  tr.s->AddFolder(u"S1");
  tr.s->AddFolder(u"S2")->AddFolder(u"S3");
  EXPECT_EQ(tr.root.GetFolderCount(0), 2);
  EXPECT_EQ(tr.root.GetFolderCount(9999), 5);
  // With 1 the first argument is an index among direct sub-folders, so 2 finds nothing although
  // the tree has five. With 0 it is an id.
  EXPECT_EQ(tr.root.FindSubFolder(1, 1), tr.t);
  EXPECT_EQ(tr.root.FindSubFolder(2, 1), nullptr);
  EXPECT_EQ(tr.root.FindSubFolder(tr.t->GetId(), 0), tr.t);
  EXPECT_EQ(tr.root.FindFolderById(tr.root.GetId()), &tr.root);
  // IDs count per folder class.
  KvtFolder<KvtBase> other;
  KvtFolder<KvtBase> other2(kKvtFolderNoDoc);
  EXPECT_EQ(other2.GetId(), other.GetId() + 1);
  EXPECT_EQ(other2.GetFolderDoc(), nullptr);
  EXPECT_NE(other.GetFolderDoc(), nullptr);
  EXPECT_EQ(Folder::Registry().Find(tr.s->GetId()), tr.s);
}

TEST(Folder, ReplaceAndSwap) {
  Tree tr;
  Doc repl(9, u"R");
  EXPECT_EQ(tr.root.ReplaceById(3, &repl), 1);
  EXPECT_EQ(Titles(tr.root), u"ABRD");
  // Replacing C did not delete it, so it can go back in. It has to: repl lives on the stack and
  // must be out of the tree before the root deletes its items.
  EXPECT_EQ(tr.root.ReplaceById(9, tr.c), 1);
  EXPECT_EQ(tr.root.Swap(0, 1), 1);
  EXPECT_EQ(tr.root.Swap(0, 0), 0);
  EXPECT_EQ(tr.root.Swap(0, 2), 0);
  EXPECT_EQ(Titles(tr.root), u"BACD");
}

// Moves land among the root's own items at the target item's position within
// its own folder; an item taken from a sub-folder stays alive.
TEST(Folder, MoveItem) {
  struct Case {
    int target, source;
    int result;
    const char16_t* order;
  };
  const Case cases[] = {
      {0, 1, 1, u"BACD"},   // within the root
      {1, 0, 1, u"BACD"},   // A to B's place
      {-1, 3, 1, u"DABC"},  // D out of T, to the front
      {3, 2, 1, u"CABD"},   // target D is first in T: local index 0
      {9, 2, 1, u"ABCD"},   // past the end: after the root's own items
      {0, 4, 0, u"ABCD"},   // no source
      {0, -1, 0, u"ABCD"},
  };
  // The case {9, 2} leaves the titles at ABCD because C moves from S to the end of the root's
  // items, just where it stood in tree order. There only the result and the root's modified flag
  // show the move.
  for (const Case& c : cases) {
    Tree tr;
    const int live = Doc::s_live;
    EXPECT_EQ(tr.root.MoveItem(c.target, c.source), c.result) << c.target << "," << c.source;
    EXPECT_EQ(Titles(tr.root), c.order) << c.target << "," << c.source;
    EXPECT_EQ(Doc::s_live, live);
    EXPECT_EQ(tr.root.IsModified(-1), c.result);
  }
}
