/*
 * Tests three lookups: user level to name and back, the path of a folder or item in a tree, and a
 * table by a textual reference. The path functions run on a small Folder tree, the reference
 * search on a FakeCatalog that stands in for projects, layers and tables. The search reaches its
 * catalog through one global pointer, so the fixture sets it before each of its tests and clears
 * it afterwards.
 */
#include "doc/KvtUserLevel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "doc/KvtBase.h"
#include "doc/KvtFolderPath.h"

namespace {

TEST(UserLevel, NamesOfTheLevels) {
  struct Case {
    int level;
    const char16_t* name;
  } cases[] = {
      {0, u"権限なし"},       {10, u"ゲスト"},   {20, u"一般ユーザー"}, {100, u"パワーユーザー"},
      {200, u"管理者"},       {255, u"開発者特権"}, {50, u"レベル 50"},  {-3, u"レベル -3"},
  };
  for (const Case& c : cases) EXPECT_EQ(UserLevelName(c.level), c.name) << c.level;
}

// A known name wins its level; other text is read as a leading number, with blanks before it
// skipped and anything after it ignored. So 12abc gives 12, while text with no number gives 0, the
// same as no rights.
TEST(UserLevel, LevelFromNameOrNumber) {
  struct Case {
    const char16_t* text;
    int level;
  } cases[] = {
      {u"ゲスト", 10}, {u"管理者", 200}, {u"150", 150}, {u"  -7", -7}, {u"", 0}, {u"誰か", 0}, {u"12abc", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(UserLevelFromName(c.text), c.level);
}

// A folder tree in miniature.
struct Doc {
  int id;
  std::u16string title;
  std::u16string GetTitle() const { return title; }
};

struct Folder {
  std::u16string title;
  Folder* parent = nullptr;
  std::vector<Doc> items;
  std::vector<std::unique_ptr<Folder>> children;

  // The child is owned through a unique_ptr, so the returned pointer stays valid when the vector
  // grows with later siblings.
  Folder* Add(const std::u16string& name) {
    children.push_back(std::make_unique<Folder>());
    children.back()->title = name;
    children.back()->parent = this;
    return children.back().get();
  }
  const Folder* GetParent() const { return parent; }
  std::u16string GetTitle() const { return title; }
  // Searches this folder's own items first, then goes down into the children depth first, so the
  // result is the folder that directly holds the item.
  const Folder* FindFolderOf(int id) const {
    for (const Doc& d : items)
      if (d.id == id) return this;
    for (const auto& c : children)
      if (const Folder* f = c->FindFolderOf(id)) return f;
    return nullptr;
  }
  // Looks at the direct items only; FindFolderOf has to find the right folder first.
  const Doc* FindById(int id) const {
    for (const Doc& d : items)
      if (d.id == id) return &d;
    return nullptr;
  }
};

TEST(KvtFolderPath, FoldersAndItems) {
  Folder root;
  Folder* a = root.Add(u"A");
  Folder* b = a->Add(u"B");
  b->items.push_back({7, u"Roads"});
  root.items.push_back({8, u"Owners"});
  EXPECT_EQ(KvtFolderGetPath(&root), u"\\");
  EXPECT_EQ(KvtFolderGetPath(a), u"\\A\\");
  EXPECT_EQ(KvtFolderGetPath(b), u"\\A\\B\\");
  EXPECT_EQ(KvtFolderGetItemPath(&root, 7), u"\\A\\B\\Roads");
  EXPECT_EQ(KvtFolderGetItemPath(&root, 8), u"\\Owners");
  EXPECT_EQ(KvtFolderGetItemPath(a, 8), u"");  // not below A
  EXPECT_EQ(KvtFolderGetItemPath(&root, 9), u"");
}

// Tables, layers and projects as the search sees them.
class FakeCatalog : public KvtDbRefCatalog {
public:
  struct Table {
    std::unique_ptr<KvtBase> doc;
    // Null marks a free table, one that belongs to a project directly.
    KvtBase* layer = nullptr;
    std::u16string itemPath;  // for free tables of a project
  };

  // The path is keyed by the layer's address, which does not change when the unique_ptr moves into
  // the vector.
  KvtBase* AddLayer(int id, const std::u16string& title, const std::u16string& itemPath) {
    auto layer = std::make_unique<KvtBase>();
    layer->SetId(id);
    layer->SetTitle(title);
    layerPaths[layer.get()] = itemPath;
    layers.push_back(std::move(layer));
    return layers.back().get();
  }
  KvtBase* AddTable(int id, const std::u16string& title, KvtBase* layer, const std::u16string& itemPath = {}) {
    Table t;
    t.doc = std::make_unique<KvtBase>();
    t.doc->SetId(id);
    t.doc->SetTitle(title);
    t.layer = layer;
    t.itemPath = itemPath;
    tables.push_back(std::move(t));
    return tables.back().doc.get();
  }

  void GetAllTables(std::vector<KvtBase*>& out) const override {
    for (const Table& t : tables) out.push_back(t.doc.get());
  }
  KvtBase* GetLayerOf(KvtBase* table) const override {
    for (const Table& t : tables)
      if (t.doc.get() == table) return t.layer;
    return nullptr;
  }
  bool IsLayerInLiveProject(KvtBase* layer) const override { return !deadLayers.count(layer); }
  // Throws for a layer that did not come from AddLayer, so a wrong pointer fails the test instead
  // of giving an empty path.
  std::u16string GetLayerItemPath(KvtBase* layer) const override { return layerPaths.at(layer); }
  std::u16string GetTableItemPath(KvtBase* table) const override {
    for (const Table& t : tables)
      if (t.doc.get() == table) return t.itemPath;
    return {};
  }

  std::vector<std::unique_ptr<KvtBase>> layers;
  std::map<KvtBase*, std::u16string> layerPaths;
  std::vector<Table> tables;
  std::set<KvtBase*> deadLayers;
};

class FindDbByRefTest : public ::testing::Test {
protected:
  // One table lies in a layer and one is free, so a mode that searches the wrong kind finds
  // nothing.
  void SetUp() override {
    roads = catalog.AddLayer(100, u"Roads", u"\\A\\Roads");
    road = catalog.AddTable(1, u"Road", roads);
    owners = catalog.AddTable(2, u"Owners", nullptr, u"\\Owners");
    KvtSetDbRefCatalog(&catalog);
  }
  // The catalog is a member of the fixture, so the global pointer has to be cleared before it is
  // destroyed.
  void TearDown() override { KvtSetDbRefCatalog(nullptr); }

  FakeCatalog catalog;
  KvtBase* roads = nullptr;
  KvtBase* road = nullptr;
  KvtBase* owners = nullptr;
};

// Odd modes find free tables and even modes find tables in layers. Modes 1 and 2 want a path with
// a leading backslash, 3 and 4 a title, 5 and 6 a title after some other part. Mode 2 also takes
// the path from the layer title on, and ignores case. Modes 0 and 7 lie outside the range and find
// nothing.
TEST_F(FindDbByRefTest, EachModeMatchesItsForm) {
  struct Case {
    int mode;
    const char16_t* text;
    int found;  // table ID, 0 for none
  } cases[] = {
      {2, u"\\A\\Roads\\Road", 1}, {2, u"\\Roads\\Road", 1},  {2, u"\\a\\roads\\ROAD", 1}, {2, u"Roads\\Road", 0},
      {4, u"Road", 1},             {4, u"\\Road", 0},         {6, u"x\\Road", 1},          {6, u"\\Road", 0},
      {1, u"\\Owners", 2},         {1, u"Owners", 0},         {3, u"Owners", 2},           {3, u"\\Owners", 2},
      {5, u"x\\Owners", 2},        {5, u"Owners", 0},         {3, u"Road", 0},             {4, u"Owners", 0},
      {0, u"Road", 0},             {7, u"Road", 0},
  };
  for (const Case& c : cases) {
    KvtBase* found = FindDbByRefMode(c.mode, c.text, 0);
    EXPECT_EQ(found ? found->GetId() : 0, c.found) << "mode " << c.mode;
  }
}

TEST_F(FindDbByRefTest, ExcludedTableIsNeverReturned) {
  EXPECT_EQ(FindDbByRef(u"Owners", 2), nullptr);
  EXPECT_EQ(FindDbByRef(u"Owners", 0), owners);
}

TEST_F(FindDbByRefTest, TablesOfReleasedProjectsAreSkipped) {
  catalog.deadLayers.insert(roads);
  EXPECT_EQ(FindDbByRefMode(2, u"\\Roads\\Road", 0), nullptr);
  EXPECT_EQ(FindDbByRefMode(4, u"Road", 0), nullptr);
  EXPECT_EQ(FindDbByRefMode(6, u"x\\Road", 0), nullptr);
}

TEST_F(FindDbByRefTest, FirstInRegistryOrderWins) {
  // The same title as table 2, registered later: it is found only once table 2 is excluded.
  KvtBase* second = catalog.AddTable(3, u"Owners", nullptr);
  EXPECT_EQ(FindDbByRef(u"Owners", 0), owners);
  EXPECT_EQ(FindDbByRef(u"Owners", 2), second);
}

TEST_F(FindDbByRefTest, ExtendedSearchAddsModesFiveAndSix) {
  // With the last argument 0 the extra modes stay off, so a text with an unknown part before the
  // title matches nothing.
  EXPECT_EQ(FindDbByRefEx(u"x\\Road", 0, 0), nullptr);
  EXPECT_EQ(FindDbByRefEx(u"x\\Road", 0, 1), road);
  EXPECT_EQ(FindDbByRef(u"\\A\\Roads\\Road", 0), road);
}

TEST(FindDbByRef, NothingWithoutACatalog) { EXPECT_EQ(FindDbByRef(u"Owners", 0), nullptr); }

}  // namespace
