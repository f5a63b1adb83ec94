#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "doc/KvtScript.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/ops/DeferredLayers.h"
#include "project/ops/ProjectDup.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "project/io/ProjectFile.h"

using namespace prjtest;

namespace {

class PrjMember : public PinnedTest {
protected:
  void TearDown() override {
    PinnedTest::TearDown();
    HxOsClearDriveMap();
  }
  EngineServicesScope services;
};

void WriteFileBytes(const std::string& path, const ImageBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A layer file titled `title` at `path`.
void LayerFile(const std::string& path, const char16_t* title) {
  std::unique_ptr<KvtLayer> layer(NewLayer(title));
  Save(*layer, path);
}

// A layer of the project that only names `path` (nothing is saved there).
KvtLayer* Referenced(const std::u16string& path, int visible = 1) {
  KvtLayer* layer = NewLayer(u"Ref");
  layer->SetPathName(path);
  layer->SetVisible(visible);
  return layer;
}

// Writes the project to `file` and loads it back from there.
std::unique_ptr<KvtMgr> SaveAndLoad(KvtMgr& project, const std::string& file, int* error = nullptr) {
  project.SetCurrentFilePath(U16(file));
  WriteFileBytes(file, Write(project));
  auto back = std::make_unique<KvtMgr>(nullptr, 1);
  int code = 0;
  back->LoadFile(U16(file), &code, nullptr);
  if (error) *error = code;
  return back;
}

TEST_F(PrjMember, NumberedCopiesFollowTheProjectsNumber) {
  struct Case {
    std::vector<std::pair<const char*, const char16_t*>> files;
    const char16_t* loaded;
    const char* used;
  };
  const Case cases[] = {
      {{{"roads.nav", u"plain"}, {"roads$2.nav", u"two"}, {"roads$3.nav", u"three"}}, u"two", "roads$2.nav"},
      {{{"roads.nav", u"plain"}, {"roads$3.nav", u"three"}}, u"three", "roads$3.nav"},
      {{{"roads.nav", u"plain"}}, u"plain", "roads.nav"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = TempDir("numbered" + std::to_string(n++));
    for (const auto& [name, title] : c.files) LayerFile(dir + "/" + name, title);
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(Referenced(U16(dir + "/roads.nav")));
    auto back = SaveAndLoad(project, dir + "/site$2.kvt");
    ASSERT_EQ(back->GetLayerCount(), 1) << c.used;
    EXPECT_EQ(back->GetLayerAt(0)->GetTitle(), c.loaded);
    ASSERT_EQ(back->GetFileStatusList().size(), 1u);
    EXPECT_EQ(back->GetFileStatusList()[0].strPath, U16(dir + "/" + c.used));
  }
}

TEST_F(PrjMember, HiddenLayersWaitWhenDeferred) {
  const std::string dir = TempDir("deferred");
  LayerFile(dir + "/hidden.nav", u"Hidden");
  LayerFile(dir + "/shown.nav", u"Shown");
  KvtMgr project(nullptr, 1);
  project.SetDeferLayerLoad(1);
  // The current layer (the first) is always loaded in full.
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/shown.nav"), 1));
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/hidden.nav"), 0));
  auto back = SaveAndLoad(project, dir + "/p.kvt");
  ASSERT_EQ(back->GetLayerCount(), 2);
  KvtLayer* shown = back->GetLayerAt(0);
  KvtLayer* hidden = back->GetLayerAt(1);
  EXPECT_EQ(hidden->GetLoadState(), KvtLoadDeferred);
  EXPECT_EQ(hidden->GetKeyInt(u"@ReadInfo", 0), 1);
  EXPECT_EQ(hidden->GetPathName(), U16(dir + "/hidden.nav"));
  EXPECT_EQ(shown->GetLoadState(), KvtLoadNormal);
  EXPECT_EQ(shown->GetKeyInt(u"@ReadInfo", 0), 0);

  // A reader that needs the elements asks the project: the waiting layer
  // loads once; a loaded layer or an ID the project does not hold loads nothing.
  EXPECT_EQ(LoadDeferredLayer(*back, hidden->GetId()), 1);
  EXPECT_NE(hidden->GetLoadState(), KvtLoadDeferred);
  EXPECT_EQ(hidden->GetKeyInt(u"@ReadInfo", 0), 0);
  EXPECT_EQ(hidden->GetTitle(), u"Hidden");
  EXPECT_EQ(LoadDeferredLayer(*back, hidden->GetId()), 0);
  EXPECT_EQ(LoadDeferredLayer(*back, shown->GetId()), 0);
  EXPECT_EQ(LoadDeferredLayer(*back, hidden->GetId() + shown->GetId() + 1000), 0);

  // A copy that embeds its layers loads a waiting layer first and gives it
  // its path and modified flag back.
  auto again = SaveAndLoad(project, dir + "/p.kvt");
  KvtLayer* waiting = again->GetLayerAt(1);
  ASSERT_EQ(waiting->GetLoadState(), KvtLoadDeferred);
  const BOOL wasModified = waiting->IsModified();
  HxMemFile copy;
  EXPECT_TRUE(KvtPrjWriteForDup(*again, &copy, 1, kPrjMaskLayers));
  EXPECT_NE(waiting->GetLoadState(), KvtLoadDeferred);
  EXPECT_EQ(waiting->GetTitle(), u"Hidden");
  EXPECT_EQ(waiting->GetPathName(), U16(dir + "/hidden.nav"));
  EXPECT_EQ(waiting->IsModified(), wasModified);

  // Information mode reads every layer by its information reader.
  KvtMgr info(nullptr, 1);
  ImageBytes bytes = Write(project);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  info.SetCurrentFilePath(U16(dir + "/p.kvt"));
  EXPECT_EQ(KvtPrjReadWithInfo(info, &file, nullptr), 1);
  EXPECT_EQ(info.GetKeyInt(u"@ReadInfo", 0), 1);
  ASSERT_EQ(info.GetLayerCount(), 2);
  EXPECT_EQ(info.GetLayerAt(1)->GetKeyInt(u"@ReadInfo", 0), 1);
  EXPECT_NE(info.GetLayerAt(1)->GetLoadState(), KvtLoadDeferred);
}

// A project file named by its path is read for its information (its
// members by their information readers) only under the ".kvt" extension,
// in any letter case; the project's current path is cleared afterwards.
TEST_F(PrjMember, InformationReadOfAProjectPath) {
  const std::string dir = TempDir("infopath");
  LayerFile(dir + "/roads.nav", u"Roads");
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/roads.nav"), 1));
  ImageBytes bytes = Write(project);
  for (const char* name : {"/p.KVT", "/p.kvtex"}) WriteFileBytes(dir + name, bytes);
  KvtMgr info(nullptr, 1);
  EXPECT_EQ(info.ReadInfoFromPath(U16(dir + "/p.kvtex"), nullptr), 0);
  EXPECT_EQ(info.ReadInfoFromPath(U16(dir + "/missing.kvt"), nullptr), 0);
  EXPECT_EQ(info.GetLayerCount(), 0);
  EXPECT_EQ(info.ReadInfoFromPath(U16(dir + "/p.KVT"), nullptr), 1);
  EXPECT_EQ(info.GetKeyInt(u"@ReadInfo", 0), 1);
  ASSERT_EQ(info.GetLayerCount(), 1);
  EXPECT_EQ(info.GetLayerAt(0)->GetTitle(), u"Roads");
  EXPECT_EQ(info.GetLayerAt(0)->GetKeyInt(u"@ReadInfo", 0), 1);
  EXPECT_TRUE(info.GetLastIoPath().empty());
}

// The member files a project file names by path are listed, found or not,
// and an embedded member is not.
TEST_F(PrjMember, MemberFilesOfAProjectFile) {
  const std::string dir = TempDir("listmembers");
  LayerFile(dir + "/roads.nav", u"Roads");
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/roads.nav"), 1));
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/gone.nav"), 1));
  project.GetLayerFolder()->Add(NewLayer(u"Embedded"));
  WriteFileBytes(dir + "/p.kvt", Write(project));
  std::vector<std::u16string> files;
  ASSERT_EQ(KvtMgr::ListMemberFiles(U16(dir + "/p.kvt"), files), 2);
  EXPECT_EQ(files[0], U16(dir + "/roads.nav"));
  EXPECT_EQ(files[1], U16(dir + "/gone.nav"));
  EXPECT_EQ(KvtMgr::ListMemberFiles(U16(dir + "/none.kvt"), files), 0);
}

// A script kept in a file of its own leaves a file status (kind 21) naming
// the stored and the real path and whether the file was read.
TEST_F(PrjMember, ScriptFileLeavesItsStatus) {
  for (const bool present : {true, false}) {
    const std::string dir = TempDir(present ? "script1" : "script0");
    const std::string vbs = dir + "/p.vbs";
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(NewLayer(u"Roads"));
    project.Script().SetScript(u"MsgBox 1", 0);
    project.Script().SetScriptPath(U16(vbs).c_str());
    project.Script().SetScriptExternal(1);
    project.SetCurrentFilePath(U16(dir + "/p.kvt"));
    WriteFileBytes(dir + "/p.kvt", Write(project));
    ASSERT_TRUE(std::filesystem::exists(vbs));
    if (!present) std::filesystem::remove(vbs);
    KvtMgr back(nullptr, 1);
    ASSERT_TRUE(back.LoadFile(U16(dir + "/p.kvt"), nullptr, nullptr));
    const std::vector<KvtFileStatus>& list = back.GetFileStatusList();
    ASSERT_EQ(list.size(), 1u) << present;
    EXPECT_EQ(list[0].nKind, 21);
    EXPECT_EQ(list[0].strPath, U16(vbs));
    EXPECT_EQ(list[0].strRealPath, U16(vbs));
    EXPECT_EQ(list[0].bLoaded, present ? 1 : 0);
    EXPECT_EQ(list[0].nLockResult, 1);
    if (present) EXPECT_EQ(back.Script().GetScriptText(), u"MsgBox 1");
  }
}

TEST_F(PrjMember, StoredReferencesTakeAliasesAndRelativeForms) {
  const std::string dir = TempDir("stored");
  std::filesystem::create_directories(dir + "/maps/data");
  std::filesystem::create_directories(dir + "/tmp");
  HxOsSetDriveMap(u"C", U16(dir));
  struct Case {
    const char16_t* layerPath;
    int relative;
    std::vector<std::u16string> aliases;
    const char16_t* stored;
  };
  const Case cases[] = {
      {u"C:\\maps\\data\\a.nav", 1, {}, u"data\\a.nav"},
      {u"C:\\maps\\data\\a.nav", 0, {}, u"C:\\maps\\data\\a.nav"},
      {u"C:\\tmp\\X.NAV", 0, {u"A.nav", u"C:\\tmp\\x.nav"}, u"A.nav"},
  };
  for (const Case& c : cases) {
    KvtMgr project(nullptr, 1);
    project.SetRelativePaths(c.relative);
    project.SetSavePathMap(c.aliases);
    project.SetCurrentFilePath(u"C:\\maps\\p.kvt");
    project.GetLayerFolder()->Add(NewLayer(u"Embedded"));
    project.GetLayerFolder()->Add(Referenced(c.layerPath));
    KvtMgr back(nullptr, 1);
    back.SetCurrentFilePath(u"C:\\maps\\p.kvt");
    ASSERT_EQ(Read(back, Write(project), nullptr, -1), 1);
    ASSERT_EQ(back.GetFileStatusList().size(), 1u);
    EXPECT_EQ(back.GetFileStatusList()[0].strPath, c.stored);
    if (!c.aliases.empty()) {
      std::vector<std::u16string> pairs;
      back.GetPathMap(pairs);
      EXPECT_EQ(pairs, c.aliases);
    }
  }
}

// A style table loaded from where its stored reference points leaves no
// status; one found elsewhere (a relative reference resolved against the
// project's folder) leaves one, loaded, with the shared-lock probe's result.
TEST_F(PrjMember, StyleTablesFoundAwayFromTheirStoredPathLeaveAStatus) {
  const std::string dir = TempDir("styles");
  for (const int relative : {1, 0}) {
    KvtMgr project(nullptr, 1);
    auto* styles = new RenderParams;
    styles->SetTitle(u"Styles");
    Save(*styles, dir + "/styles.kvp");
    project.SetRelativePaths(relative);
    ASSERT_EQ(project.AddRenderParams(styles), 1);
    auto back = SaveAndLoad(project, dir + "/p.kvt");
    ASSERT_NE(back->FindRenderParams(u"Styles"), nullptr) << relative;
    std::vector<KvtFileStatus> kept;
    for (const KvtFileStatus& s : back->GetFileStatusList())
      if (s.nKind == 10) kept.push_back(s);
    if (!relative) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].strPath, u"styles.kvp");
    EXPECT_NE(kept[0].strRealPath, kept[0].strPath);
    EXPECT_EQ(kept[0].bLoaded, 1);
    EXPECT_EQ(kept[0].nLockResult, 1);
  }
}

std::atomic<int> g_urlOpens{0};
CFile* CountingOpener(const char16_t*) {
  ++g_urlOpens;
  return nullptr;
}

TEST_F(PrjMember, MissingUnmappedAndRemoteMembersAreDropped) {
  const std::string dir = TempDir("missing");
  LayerFile(dir + "/first.nav", u"First");
  LayerFile(dir + "/third.nav", u"Third");
  services.Set(&EngineServices::UrlOpener, &CountingOpener);
  g_urlOpens = 0;
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->AddFolder(u"A")->Add(Referenced(U16(dir + "/first.nav")));
  project.GetLayerFolder()->AddFolder(u"B")->Add(Referenced(U16(dir + "/second.nav")));
  project.GetLayerFolder()->AddFolder(u"C")->Add(Referenced(U16(dir + "/third.nav")));
  project.GetLayerFolder()->AddFolder(u"D")->Add(Referenced(u"Q:\\data\\x.nav"));
  project.GetLayerFolder()->AddFolder(u"E")->Add(Referenced(u"http://127.0.0.1:9/x.nav"));
  auto back = SaveAndLoad(project, dir + "/p.kvt");
  EXPECT_EQ(g_urlOpens.load(), 0);
  ASSERT_EQ(back->GetLayerCount(), 2);
  EXPECT_EQ(back->GetLayerFolder()->FindByPath(u"A\\First")->GetTitle(), u"First");
  EXPECT_EQ(back->GetLayerFolder()->FindByPath(u"C\\Third")->GetTitle(), u"Third");
  const auto& status = back->GetFileStatusList();
  ASSERT_EQ(status.size(), 5u);
  const int loaded[] = {1, 0, 1, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(status[i].nKind, 2) << i;
    EXPECT_EQ(status[i].bLoaded, loaded[i]) << i;
    if (!loaded[i]) EXPECT_NE(status[i].nError, 0) << i;
  }
  EXPECT_EQ(status[3].strRealPath, u"Q:\\data\\x.nav");
}

// Look-ups of system paths whose stored form ends with g_watched (this
// thread's loads only set it).
std::atomic<int> g_lookups{0};
std::u16string g_watched;
void CountLookup(std::u16string_view path) {
  if (!g_watched.empty() && path.size() >= g_watched.size() &&
      path.substr(path.size() - g_watched.size()) == g_watched)
    ++g_lookups;
}

TEST_F(PrjMember, MemberPathIsLookedUpOnceOnItsWayToTheReader) {
  const std::string dir = TempDir("resolved");
  std::filesystem::create_directories(dir + "/drive/data");
  LayerFile(dir + "/drive/data/roads.nav", u"Roads");
  HxOsSetDriveMap(u"X", U16(dir + "/drive"));
  // As written, and found case-insensitively.
  for (const char16_t* stored : {u"X:\\data\\roads.nav", u"X:\\DATA\\Roads.NAV"}) {
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(Referenced(stored));
    const std::u16string path(stored);
    g_watched = path.substr(path.rfind(u'\\'));
    g_lookups = 0;
    HxOsSetLookupHook(&CountLookup);
    auto back = SaveAndLoad(project, dir + "/p.kvt");
    HxOsSetLookupHook(nullptr);
    ASSERT_EQ(back->GetLayerCount(), 1) << HxUtf8FromU16(path);
    EXPECT_EQ(back->GetLayerAt(0)->GetTitle(), u"Roads");
    EXPECT_EQ(g_lookups.load(), 1) << HxUtf8FromU16(path);
  }
}

TEST_F(PrjMember, PathsOutsideTheMappedFolderOrOnUnmappedDrivesStayRefused) {
  const std::string dir = TempDir("refused");
  std::filesystem::create_directories(dir + "/drive/prj");
  // Beside the mapped folder, not in it: ".." never climbs above the drive's
  // root, and the search for a missing member stays in the project's drive.
  LayerFile(dir + "/secret.nav", u"Secret");
  LayerFile(dir + "/drive/inside.nav", u"Inside");
  HxOsSetDriveMap(u"X", U16(dir + "/drive"));
  struct Case {
    const char16_t* stored;
    int loaded;
  };
  const Case cases[] = {
      {u"X:\\inside.nav", 1},
      {u"X:\\..\\secret.nav", 0},
      {u"X:\\data\\..\\..\\secret.nav", 0},
      {u"Y:\\secret.nav", 0},
  };
  for (const Case& c : cases) {
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(NewLayer(u"Embedded"));
    project.GetLayerFolder()->Add(Referenced(c.stored));
    auto back = SaveAndLoad(project, dir + "/drive/prj/p.kvt");
    const std::string name = HxUtf8FromU16(c.stored);
    ASSERT_EQ(back->GetLayerCount(), 1 + c.loaded) << name;
    ASSERT_EQ(back->GetFileStatusList().size(), 1u) << name;
    const KvtFileStatus& status = back->GetFileStatusList()[0];
    EXPECT_EQ(status.bLoaded, c.loaded) << name;
    if (!c.loaded) EXPECT_NE(status.nError, 0) << name;
  }
}

}  // namespace

// Members stay home: inside the project's own folder tree, a folder a drive is
// mapped to, or a search folder. An absolute path elsewhere and a relative one
// climbing out are members that cannot be opened, whether the project is
// opened by an absolute or a relative path; a link out of the folder does
// not lead out either.
TEST_F(PrjMember, MembersOutsideTheProjectsFoldersAreNotOpened) {
  const std::string dir = TempDir("home");
  std::filesystem::create_directories(dir + "/proj/sub");
  std::filesystem::create_directories(dir + "/outside");
  std::filesystem::create_directories(dir + "/mapped");
  LayerFile(dir + "/proj/sub/inside.nav", u"Inside");
  LayerFile(dir + "/outside/secret.nav", u"Secret");
  LayerFile(dir + "/mapped/shared.nav", u"Shared");
  std::filesystem::create_symlink(dir + "/outside/secret.nav", dir + "/proj/link.nav");
  HxOsSetDriveMap(u"M", U16(dir + "/mapped"));
  KvtMgr project(nullptr, 1);
  project.SetRelativePaths(0);
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/proj/sub/inside.nav")));
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/outside/secret.nav")));
  project.GetLayerFolder()->Add(Referenced(u"..\\outside\\secret.nav"));
  project.GetLayerFolder()->Add(Referenced(u"M:\\shared.nav"));
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/proj/link.nav")));
  const std::string file = dir + "/proj/p.kvt";
  project.SetCurrentFilePath(U16(file));
  WriteFileBytes(file, Write(project));
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir + "/proj");
  for (const std::string& asked : {file, std::string("p.kvt")}) {
    KvtMgr back(nullptr, 1);
    int code = 0;
    back.LoadFile(U16(asked), &code, nullptr);
    std::u16string titles;
    for (int i = 0; i < back.GetLayerCount(); ++i) titles += back.GetLayerAt(i)->GetTitle() + u";";
    EXPECT_EQ(titles, u"Inside;Shared;") << asked;
  }
  std::filesystem::current_path(cwd);
  HxOsSetDriveMap(u"M", u"");
}

// A member file of more than one hard link is not opened: it may be another
// name of a file outside the project's folders.
TEST_F(PrjMember, AMemberOfSeveralHardLinksIsNotOpened) {
  const std::string dir = TempDir("hardlink");
  std::filesystem::create_directories(dir + "/proj");
  std::filesystem::create_directories(dir + "/outside");
  LayerFile(dir + "/proj/inside.nav", u"Inside");
  LayerFile(dir + "/outside/secret.nav", u"Secret");
  std::filesystem::create_hard_link(dir + "/outside/secret.nav", dir + "/proj/hard.nav");
  KvtMgr project(nullptr, 1);
  project.SetRelativePaths(0);
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/proj/inside.nav")));
  project.GetLayerFolder()->Add(Referenced(U16(dir + "/proj/hard.nav")));
  auto back = SaveAndLoad(project, dir + "/proj/p.kvt");
  std::u16string titles;
  for (int i = 0; i < back->GetLayerCount(); ++i) titles += back->GetLayerAt(i)->GetTitle() + u";";
  EXPECT_EQ(titles, u"Inside;");
  // The member read keeps the name the project stores, not the road's.
  ASSERT_GE(back->GetLayerCount(), 1);
  EXPECT_EQ(back->GetLayerAt(0)->GetPathName(), U16(dir + "/proj/inside.nav"));
}
