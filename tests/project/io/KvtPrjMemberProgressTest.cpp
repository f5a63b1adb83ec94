// The members of a project read with a progress object: the readers of the
// current and the version 6 forms ask it for a child object, set one depth
// below it, and hand that to the layers and tables, each member read begun
// and ended on it; the version 5 and 4 readers hand over their own object.
// Tables whose outside-database link could not be refreshed name it in their
// status, and the tables of the older forms read with the project's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "project/KvtPrjLegacyTestKit.h"
#include "project/KvtPrjTestKit.h"
#include "util/HxProgress.h"
#include "db/link/KvtDbLinkState.h"
#include "project/io/ProjectFile.h"

namespace {

// What the children of a nesting probe were told.
struct ChildRecord {
  int depth = -1;
  int level = -1;
  int begun = 0;
  int ended = 0;
  int open = 0;     // begun and not yet ended
  int maxOpen = 0;  // members never overlap
};

class ProbeChild : public HxProgress {
public:
  explicit ProbeChild(ChildRecord& record) : m_record(record) {}
  void SetDepth(int depth) override { m_record.depth = depth; }
  int GetDepth() override { return m_record.depth; }
  void SetLevel(int level) override { m_record.level = level; }
  int Setup(int kind, int, int, int, int) override {
    EXPECT_EQ(kind, 17);
    ++m_record.begun;
    m_record.maxOpen = std::max(m_record.maxOpen, ++m_record.open);
    return 0;
  }
  void EndItem() override {
    ++m_record.ended;
    --m_record.open;
  }

private:
  ChildRecord& m_record;
};

// A progress object of a given depth that hands out recorded children.
class NestingProbe : public HxProgress {
public:
  explicit NestingProbe(int depth = 0) : m_depth(depth) {}
  HxProgress* CreateChild() override {
    children.push_back(std::make_unique<ChildRecord>());
    return new ProbeChild(*children.back());
  }
  int GetDepth() override { return m_depth; }
  int Step(int, int) override {
    ++steps;
    return 0;
  }

  std::vector<std::unique_ptr<ChildRecord>> children;
  int steps = 0;

private:
  int m_depth;
};

std::unique_ptr<KvtMgr> LoadWithProbe(const std::string& path, HxProgress& probe, int* error) {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  if (!project->LoadFile(legacytest::U16Of(path), error, &probe)) return nullptr;
  return project;
}

// One child asked for, at `depth` and `level`, told of `members` member
// reads, each begun and ended before the next.
void ExpectOneChild(const NestingProbe& probe, int depth, int level, int members) {
  ASSERT_EQ(probe.children.size(), 1u);
  const ChildRecord& child = *probe.children[0];
  EXPECT_EQ(child.depth, depth);
  EXPECT_EQ(child.level, level);
  EXPECT_EQ(child.begun, members);
  EXPECT_EQ(child.ended, members);
  EXPECT_EQ(child.maxOpen, 1);
}

const KvtFileStatus* FindStatus(KvtMgr& project, int error) {
  for (const KvtFileStatus& status : project.GetFileStatusList())
    if (status.nError == error) return &status;
  return nullptr;
}

// A saved current-form project: two layers at the root and one in a folder,
// one table of its own and one with an active ODBC link to `linkPath`.
// `linkedByPath`: the linked table is kept in a file of its own.
std::string SaveCurrentProject(const std::string& name, const std::u16string& linkPath, bool linkedByPath = false) {
  const std::string dir = prjtest::TempDir(name);
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Progress");
  project.GetLayerFolder()->Add(prjtest::NewLayer(u"Roads"));
  project.GetLayerFolder()->Add(prjtest::NewLayer(u"Rivers"));
  project.GetLayerFolder()->AddFolder(u"Land")->Add(prjtest::NewLayer(u"Parks"));
  project.GetDbFolder()->Add(prjtest::NewDb(u"Plots"));
  if (!linkPath.empty()) {
    KvtDb* linked = prjtest::NewDb(u"Owners");
    linked->GetDaoLink() = {1, u"owners", linkPath, u"ODBC;", u"", u"T1", u""};
    linked->SetLinkDefined(1);
    SetLinkActive(*linked, 1);
    if (linkedByPath) prjtest::Save(*linked, dir + "/owners.ndv");
    project.GetDbFolder()->Add(linked);
  }
  const std::string path = dir + "/progress.kvt";
  prjtest::Save(project, path);
  return path;
}

class PrjMemberProgress : public prjtest::PinnedTest {};

TEST_F(PrjMemberProgress, CurrentReaderHandsLayersAndTablesAChildOneLevelDown) {
  const std::string path = SaveCurrentProject("child_current", u"");
  NestingProbe probe;
  int error = -1;
  std::unique_ptr<KvtMgr> project = LoadWithProbe(path, probe, &error);
  ASSERT_TRUE(project) << error;
  // Three layers and one table.
  ExpectOneChild(probe, 2, 1, 4);
  EXPECT_EQ(probe.steps, 4);
}

TEST_F(PrjMemberProgress, NoChildPastDepthTwoOrInInformationMode) {
  const std::string path = SaveCurrentProject("child_deep", u"");
  NestingProbe deep(2);
  int error = -1;
  ASSERT_TRUE(LoadWithProbe(path, deep, &error)) << error;
  EXPECT_TRUE(deep.children.empty());
  EXPECT_EQ(deep.steps, 4);

  const std::vector<uint8_t> bytes = legacytest::LegacyBytes("../minimal.kvt");
  ASSERT_FALSE(bytes.empty());
  std::vector<uint8_t> copy = bytes;
  HxMemFile file(copy.data(), static_cast<unsigned>(copy.size()), 0, FALSE);
  NestingProbe info;
  KvtMgr project(nullptr, 1);
  KvtPrjRead(project, &file, &error, &info, -1, 1);
  EXPECT_TRUE(info.children.empty());
}

TEST(PrjMemberProgressV6, VersionSixReaderHandsMembersAChild) {
  NestingProbe probe(1);
  int error = -1;
  std::unique_ptr<KvtMgr> project = LoadWithProbe(legacytest::LegacyPath("v6_basic.kvt"), probe, &error);
  ASSERT_TRUE(project) << error;
  // The embedded layer, the layer by path and the table.
  ExpectOneChild(probe, 3, 2, 3);
}

TEST(PrjMemberProgressV6, OlderLayoutsAskForNoChild) {
  for (const char* name : {"v5_basic.kvt", "v4_basic.kvt"}) {
    NestingProbe probe;
    int error = -1;
    EXPECT_TRUE(LoadWithProbe(legacytest::LegacyPath(name), probe, &error)) << name << " " << error;
    EXPECT_TRUE(probe.children.empty()) << name;
  }
}

// The link status of every reader: kind, loaded, 1012 and the link's path
// (the current reader adds the table's title).
TEST_F(PrjMemberProgress, UnrefreshedLinkNamesItsDatabaseInTheStatus) {
  const std::string path = SaveCurrentProject("dblink_current", u"C:\\db\\owners.mdb");
  NestingProbe probe;
  int error = -1;
  std::unique_ptr<KvtMgr> current = LoadWithProbe(path, probe, &error);
  ASSERT_TRUE(current) << error;
  EXPECT_EQ(current->GetDbFolder()->GetCount(9999), 2);

  struct Case {
    KvtMgr* project;
    int kind;
    std::u16string path;
  };
  legacytest::Loaded v6 = legacytest::LoadLegacy("v6_dblink.kvt");
  ASSERT_TRUE(v6.ok) << v6.error;
  legacytest::Loaded v5 = legacytest::LoadLegacy("v5_basic.kvt");
  ASSERT_TRUE(v5.ok) << v5.error;
  const std::string byPath = SaveCurrentProject("dblink_bypath", u"C:\\db\\owners.mdb", true);
  std::unique_ptr<KvtMgr> referenced = LoadWithProbe(byPath, probe, &error);
  ASSERT_TRUE(referenced) << error;
  EXPECT_EQ(referenced->GetDbFolder()->GetCount(9999), 2);
  const Case cases[] = {
      {current.get(), 3, u"C:\\db\\owners.mdb(Owners)"},
      {referenced.get(), 3, u"C:\\db\\owners.mdb"},  // by path: the link's path alone
      {v6.project.get(), 3, u"C:\\db\\old.mdb"},
      {v5.project.get(), 3, u"P"},
  };
  for (const Case& c : cases) {
    const KvtFileStatus* status = FindStatus(*c.project, 1012);
    ASSERT_NE(status, nullptr) << c.project->GetTitle().size();
    EXPECT_EQ(status->nKind, c.kind);
    EXPECT_EQ(status->bLoaded, 1);
    EXPECT_EQ(status->strPath, c.path);
  }
  // The table is kept.
  EXPECT_EQ(v6.project->GetDbFolder()->GetCount(9999), 1);
}

TEST(PrjMemberReadPath, OlderTablesReadWithTheProjectsPath) {
  for (const char* name : {"v6_basic.kvt", "v5_basic.kvt"}) {
    legacytest::Loaded l = legacytest::LoadLegacy(name);
    ASSERT_TRUE(l.ok) << name << " " << l.error;
    std::vector<KvtDb*> tables;
    l.project->GetDbFolder()->CollectAll(tables);
    ASSERT_EQ(tables.size(), 1u) << name;
    EXPECT_EQ(tables[0]->GetLastIoPath(), legacytest::U16Of(legacytest::LegacyPath(name))) << name;
  }
}

}  // namespace
