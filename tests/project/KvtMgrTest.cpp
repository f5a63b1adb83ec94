/*
 * Drives project objects through their public calls and checks what they hold, whom they own and
 * when they count as modified: layers, tables, style tables, sub-projects, settings and path maps.
 * Most tests build a small project in memory; a few write scratch files under the temporary
 * directory. Objects are handed over as raw pointers, so a test deletes a layer itself only after
 * the project has given it back. The object registries, the system project, the settings target
 * and the notice callback are shared by the whole process, so a test that changes one of the last
 * three restores it before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "db/link/KvtDbLinks.h"
#include "doc/KvtMetafile.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/topology/Restructure.h"
#include "layer/topology/Topology.h"
#include "net/filesvc/NetConnectParams.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"
#include "util/HxSysInfo.h"
#include "tests/layer/LayerBuilder.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"
#include "wide/KvtWvecSlot.h"

namespace {

// The caller owns the layer until a project or folder takes it. The modified mark is cleared last,
// after the setters, so that a mark seen later comes from the test's own steps.
KvtLayer* OrderedLayer(const char16_t* title, int order = 0) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetOrder(order);
  layer->ClearModified();
  return layer;
}

// The write time is pinned during the write, so two calls on an unchanged table give equal bytes,
// and released afterwards so that later writes use their own time. A failed write is reported but
// does not stop the test.
std::vector<uint8_t> Bytes(RenderParams& rp) {
  RenderParamsPinWriteTime(1700000000);
  HxMemFile file;
  int error = 0;
  EXPECT_TRUE(rp.WriteBlock(&file, &error, nullptr, kRenderParamsAll)) << error;
  RenderParamsPinWriteTime(std::nullopt);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Widens character by character, which is enough because to_string of an int yields only ASCII
// digits and a minus sign: 42 becomes u"42".
std::u16string Digits(int n) {
  std::u16string s;
  for (char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
  return s;
}

// The list holds IDs, so each is looked up again for its title. The lookup is not checked for
// null: an ID the project cannot find would crash here. With one-letter titles the order reads as
// a word, such as "BCA".
std::u16string ListTitles(KvtMgr& project) {
  std::vector<unsigned> ids;
  project.GetLayerList(ids);
  std::u16string out;
  for (unsigned id : ids) out += project.GetLayerById(static_cast<int>(id))->GetTitle();
  return out;
}

// The callback is a plain function without a context argument, so its count has to live outside
// the test; a test sets it to zero before counting.
int g_notices = 0;
// Counts only notices with kind 1 and code 1; others pass without effect, so unrelated notices do
// not disturb the count.
INT_PTR CountNotice(UINT_PTR kind, UINT_PTR, UINT_PTR, UINT_PTR code, UINT_PTR, UINT_PTR) {
  if (kind == 1 && code == 1) ++g_notices;
  return 0;
}

class Project : public ::testing::Test {
protected:
  void SetUp() override {
    HxSetJapanese(-1);
  }
  // Sets 0 rather than the value found before SetUp, so whatever runs next starts from 0.
  void TearDown() override { HxSetJapanese(0); }
};

}  // namespace

TEST_F(Project, IdsTitlesAndRegistry) {
  auto a = std::make_unique<KvtMgr>();
  // Made directly after the first, because the check for consecutive IDs holds only while no other
  // project is created between the two.
  auto b = std::make_unique<KvtMgr>(nullptr, 0);
  EXPECT_EQ(b->GetId(), a->GetId() + 1);
  EXPECT_EQ(a->GetTitle(), u"Project-" + Digits(a->GetId()));
  EXPECT_EQ(b->GetTitle(), u"Project-" + Digits(b->GetId()));
  EXPECT_EQ(a->GetLayerFolder()->GetName(), a->GetTitle());
  EXPECT_TRUE(KvtMgr::IsAlive(a.get()));
  EXPECT_EQ(KvtMgr::FromId(b->GetId()), b.get());
  // ID and address are copied before the reset, since neither can be read from the object
  // afterwards. The registry is then asked with both and must know neither.
  const int id = a->GetId();
  KvtMgr* stale = a.get();
  a.reset();
  EXPECT_FALSE(KvtMgr::IsAlive(stale));
  EXPECT_EQ(KvtMgr::FromId(id), nullptr);
  EXPECT_FALSE(KvtMgr::IsAlive(nullptr));
  EXPECT_EQ(KvtMgr::GetSystemProject(), nullptr);
  EXPECT_FALSE(KvtMgr::IsSystemProject(b.get()));
  // The parent becomes the owner.
  KvtMgr child(b.get(), 0);
  EXPECT_EQ(child.GetMgr(), b.get());
}

// Every registered class finds an object under the ID that SetId gives it,
// and no longer under the old one.
TEST(DocumentIds, SetIdRekeysEveryClass) {
  // Plain function pointers are enough because the lambdas capture nothing. Both work on the
  // common base, which lets one loop test every class; the name only labels failures.
  struct Case {
    const char* name;
    std::unique_ptr<KvtBase> (*make)();
    KvtBase* (*find)(int);
  } cases[] = {
      {"display mode", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtDispMode>()); },
       [](int id) -> KvtBase* { return KvtDispMode::FindRegistered(id); }},
      {"print layout", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtPrintInfo>()); },
       [](int id) -> KvtBase* { return KvtPrintInfo::FromId(id); }},
      {"metafile", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtMetafile>()); },
       [](int id) -> KvtBase* { return KvtMetafile::FromId(id); }},
      {"tin", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtTin>()); },
       [](int id) -> KvtBase* { return KvtTin::FindById(id); }},
      {"mesh project", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtHMeshMgr>()); },
       [](int id) -> KvtBase* { return KvtHMeshMgr::FromId(id); }},
      {"quick shape", [] { return std::unique_ptr<KvtBase>(std::make_unique<KvtQShape>()); },
       [](int id) -> KvtBase* { return KvtQShape::FromId(id); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvtBase> object = c.make();
    const int old = object->GetId();
    // Setting the ID the object already has must not drop its registry entry, as removing the old
    // key after adding the same new one would.
    object->SetId(old);
    EXPECT_EQ(c.find(old), object.get()) << c.name;
    // The large step keeps the new ID well away from those just handed out, so that the lookup
    // does not meet another object.
    const int moved = old + 100000;
    object->SetId(moved);
    EXPECT_EQ(c.find(old), nullptr) << c.name;
    EXPECT_EQ(c.find(moved), object.get()) << c.name;
    // Destruction has to remove the entry under the moved ID. If it used the first ID, the
    // registry would keep a pointer to a dead object.
    object.reset();
    EXPECT_EQ(c.find(moved), nullptr) << c.name;
  }
}

// Without a system project a new project is a plain one; with one it is a
// copy of its settings block, style table and layers, with its default
// display mode, titled as a new project and with the settings' cache sizes.
// A deferred member is found beside the project's file, and beside the file the
// project was last read from while it has no path of its own.
TEST_F(Project, DeferredMembersAreFoundBesideTheProjectFile) {
  std::u16string (*const base)(const KvtMgr*) = EngineGetServices().MgrPath;
  ASSERT_NE(base, nullptr);
  KvtMgr project;
  EXPECT_EQ(base(&project), u"");
  project.SetCurrentFilePath(u"C:\\proj\\p.kvt");
  EXPECT_EQ(base(&project), u"C:\\proj\\p.kvt");
  // From here both paths are set and differ, so the answer shows which one wins: the project's own
  // path over the file it was read from.
  project.SetPathName(u"C:\\other\\q.kvt");
  EXPECT_EQ(base(&project), u"C:\\other\\q.kvt");
}

TEST_F(Project, NewProjectsStartFromTheSystemProject) {
  // Made by the same call as the later one but before a system project is registered, so the pair
  // shows what the registration changes.
  std::unique_ptr<KvtMgr> plain(KvtMgr::NewProject());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetLayerCount(), 0);

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "newproject";
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "settings.ini").string();
  const std::u16string saved = HxConfGetTarget();
  // The settings go to a scratch file, so the cache sizes written below do not land in the
  // settings used before. The earlier target was saved to be put back.
  HxConfSetTarget(std::u16string(ini.begin(), ini.end()).c_str());
  HxConfWriteInt(u"SystemEnvMgr", u"WaiCache", 64);
  HxConfWriteInt(u"SystemEnvMgr", u"WalineCache", 5);

  KvtMgr system;
  system.SetTitle(u"System");
  system.AddLayer(OrderedLayer(u"Coast"));
  system.GetSysEnv()->ApertureSize = 7.5;
  system.GetDispMode()->SetTitle(u"Sys view");
  system.GetDispMode()->SetDrawOrder({{0, 0, 101}, {0, 0, 2}});
  KvtMgr::SetSystemProject(&system);
  std::unique_ptr<KvtMgr> made(KvtMgr::NewProject());
  // Unregistered before the first check on the result: a failing ASSERT leaves the test at once,
  // and the registry would otherwise keep a pointer to a local that no longer exists. The settings
  // target is restored here for the same reason.
  KvtMgr::SetSystemProject(nullptr);
  HxConfSetTarget(saved.c_str());

  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTitle(), u"Project-" + Digits(made->GetId()));
  for (const std::u16string& name : {made->GetLayerFolder()->GetName(), made->GetDbFolder()->GetName(),
                                     made->GetRenderParamsFolder()->GetName()})
    EXPECT_EQ(name, made->GetTitle());
  EXPECT_EQ(made->GetSysEnv()->ApertureSize, 7.5);
  ASSERT_EQ(made->GetLayerCount(), 1);
  EXPECT_EQ(made->GetLayerAt(0)->GetTitle(), u"Coast");
  // Equal title but another object: the layer was copied, so each project can destroy its own.
  EXPECT_NE(made->GetLayerAt(0), system.GetLayerAt(0));
  EXPECT_EQ(made->GetDispMode()->GetTitle(), u"Sys view");
  std::vector<_KvtPaintDrawOrder> order;
  made->GetDispMode()->GetDrawOrder(order);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].ID, 101);
  // These two sizes come from the settings file, 64 and 5 as written above, not from the system
  // project.
  EXPECT_EQ(made->GetWai()->GetCacheSize(), 64);
  EXPECT_EQ(made->GetWaLine()->GetCacheSize(), 5);
}

// The layer tree detached goes to the caller with its layers; the project
// keeps an empty tree titled like itself.
TEST_F(Project, DetachedLayerTreeGoesToTheCaller) {
  KvtMgr project;
  project.SetTitle(u"Detach");
  KvtLayer* roads = OrderedLayer(u"Roads");
  project.AddLayer(roads);
  project.GetLayerFolder()->AddFolder(u"Water");
  // The returned tree is owned by the caller, here by the unique_ptr, which also destroys the
  // layer in it. The checks below compare pointers, so a copied layer would fail them.
  std::unique_ptr<KvtFolder<KvtLayer>> detached(project.DetachLayerFolder());
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->GetFirst(), roads);
  EXPECT_EQ(detached->GetFolderCount(0), 1);
  EXPECT_EQ(project.GetLayerCount(), 0);
  EXPECT_EQ(project.GetBaseLayerId(), 0);
  EXPECT_EQ(project.GetLayerFolder()->GetName(), u"Detach");
  EXPECT_EQ(project.GetLayerFolder()->GetFolderCount(0), 0);
  // The replacement tree must be usable as well as empty: it accepts a layer and names the project
  // as its owner.
  EXPECT_NE(project.AddLayer(OrderedLayer(u"New")), 0);
  EXPECT_EQ(project.GetLayerFolder()->GetOwner(), &project);
}

// The next numbered-copy number is above every copy of the project file and
// of the layer and table files it names.
TEST_F(Project, NextFileNumberIsFreeForTheProjectAndItsMembers) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "next-number";
  // Numbered copies left by an interrupted run would raise the answers, so the directory starts
  // empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto touch = [&](const char* name) { std::ofstream(dir / name) << "x"; };
  auto wide = [&](const char* name) {
    const std::string path = (dir / name).string();
    return std::u16string(path.begin(), path.end());
  };
  KvtMgr project(nullptr, 1);  // owns its tables
  project.SetPathName(wide("site.kvt"));
  KvtLayer* roads = OrderedLayer(u"Roads");
  roads->SetPathName(wide("roads.nav"));
  project.AddLayer(roads);
  auto* owners = new KvtDb;
  owners->SetPathName(wide("owners.ndv"));
  ASSERT_NE(project.AddDb(owners), 0);
  struct Step {
    const char* file;  // made before the question (null: none)
    int next;
  };
  // The files pile up from step to step, so each answer is one above the highest number so far.
  // After site$2 the answer is 3; roads$4 lifts it to 5 although 3 is unused, and owners$7 lifts
  // it to 8. One number thus fits the project and its members together.
  for (const Step& s : {Step{nullptr, 1}, Step{"site$1.kvt", 2}, Step{"site$2.kvt", 3}, Step{"roads$4.nav", 5},
                        Step{"owners$7.ndv", 8}}) {
    if (s.file) touch(s.file);
    EXPECT_EQ(project.GetNextFileNumber(), s.next) << (s.file ? s.file : "none");
  }
  std::filesystem::remove_all(dir);
}

// A network source set from outside replaces the previous one and is owned
// by the project; setting the same record again keeps it.
TEST_F(Project, NetworkSourceIsReplacedWhole) {
  KvtMgr project;
  EXPECT_EQ(project.GetNetConnectParams(0), nullptr);
  auto* first = new NetConnectParams;
  first->m_strUrl = u"http://127.0.0.1/a";
  project.SetNetConnectParams(first);
  EXPECT_EQ(project.GetNetConnectParams(0), first);
  // The project owns the record, so a setter that deleted the old one before storing the new would
  // leave a dangling pointer when both are the same. Reading the URL afterwards checks that the
  // record survived.
  project.SetNetConnectParams(first);
  EXPECT_EQ(project.GetNetConnectParams(0)->m_strUrl, u"http://127.0.0.1/a");
  EXPECT_TRUE(project.IsNetLinked());
  project.ClearModified();
  // A record without an address is kept but does not count as a link. The mark was cleared just
  // before, so this also shows that replacing the source leaves the project unmodified.
  project.SetNetConnectParams(new NetConnectParams);
  EXPECT_NE(project.GetNetConnectParams(0), nullptr);
  EXPECT_FALSE(project.IsNetLinked());
  EXPECT_FALSE(project.IsModified());
  project.SetNetConnectParams(nullptr);
  EXPECT_EQ(project.GetNetConnectParams(0), nullptr);
}

TEST_F(Project, ModifiedStateTitleAndNotices) {
  KvtMgr project;
  project.SetTitle(u"Renamed");
  EXPECT_EQ(project.GetDbFolder()->GetName(), u"Renamed");
  // The title is passed on to the folder trees, and that renaming must not mark them as changed.
  EXPECT_EQ(project.GetLayerFolder()->IsModified(9999), 0);
  EXPECT_EQ(project.GetRenderParamsFolder()->IsModified(9999), 0);

  NotifyCallback old = NotifySetCallback(&CountNotice);
  NotifyLevelGuard level(9);
  g_notices = 0;
  // Setting the title may have marked the project, so the state is cleared before the baseline
  // count is read.
  project.ClearModified();
  const int before = g_notices;
  // Notices follow changes of state, not calls. The two TRUE calls give one notice; clearing gives
  // the second, and the FALSE that follows finds the state already clear and adds none, so the
  // total ends at before + 2.
  project.SetModified(TRUE);
  project.SetModified(TRUE);
  EXPECT_EQ(g_notices, before + 1);
  project.ClearModified();
  project.SetModified(FALSE);
  EXPECT_EQ(g_notices, before + 2);
  NotifySetCallback(old);
}

TEST_F(Project, SubProjectChangesStayInside) {
  KvtMgr parent;
  auto* sub = new KvtMgr;
  const int subId = sub->GetId();
  EXPECT_EQ(parent.AddSubProject(sub), 1);
  // A project is refused as its own sub-project, which would make it its own owner.
  EXPECT_EQ(parent.AddSubProject(&parent), 0);
  EXPECT_EQ(parent.GetSubProject(subId, 0), sub);
  EXPECT_EQ(sub->GetMgr(), &parent);
  parent.ClearModified();
  sub->AddLayer(OrderedLayer(u"L"));
  EXPECT_TRUE(sub->IsModified());
  EXPECT_FALSE(parent.IsModified());
  // Marking and clearing run differently: a change in the sub-project does not climb to the
  // parent, but clearing the parent also clears the sub-project.
  parent.ClearModified();
  EXPECT_FALSE(sub->IsModified());
  // A sub-project outlives nothing of its parent.
  {
    // Allocated on the heap so that the parent can be destroyed in mid-test. Only the inner ID is
    // kept, because the inner pointer is dead after the delete.
    auto* holder = new KvtMgr;
    auto* inner = new KvtMgr;
    const int innerId = inner->GetId();
    holder->AddSubProject(inner);
    delete holder;
    EXPECT_EQ(KvtMgr::FromId(innerId), nullptr);
  }
  EXPECT_EQ(KvtMgr::FromId(subId), sub);
}

TEST_F(Project, EditLockBelowTheEditLevelChangesNothing) {
  KvtMgr project;
  KvtLayer* layer = OrderedLayer(u"L");
  project.AddLayer(layer);
  ASSERT_TRUE(project.SetEditLevel(255, 5));
  // Level 4 lies below the edit level 5, so the call is refused and neither project nor layer
  // changes. Level 5 is accepted, and bit 0 then shows on both, since the lock is passed down to
  // the layers.
  EXPECT_FALSE(project.SetEditLock(4, FALSE));
  EXPECT_EQ(project.GetLockFlags(), 0);
  EXPECT_EQ(layer->GetLockFlags(), 0);
  EXPECT_TRUE(project.SetEditLock(5, FALSE));
  EXPECT_EQ(project.GetLockFlags() & 1, 1);
  EXPECT_EQ(layer->GetLockFlags() & 1, 1);
}

TEST_F(Project, DefaultRenderParamsAreStableAcrossReads) {
  KvtMgr project;
  RenderParams* params = project.GetRenderParams();
  ASSERT_NE(params, nullptr);
  EXPECT_GT(params->GetArcPenCount(), 0);
  // Taken after the first read and compared after the second. A getter that rebuilt or altered the
  // default table would show up as another pointer or as different bytes.
  const std::vector<uint8_t> first = Bytes(*params);
  EXPECT_EQ(project.GetRenderParams(), params);
  EXPECT_EQ(Bytes(*params), first);
  EXPECT_EQ(params->GetMgr(), &project);
  project.ClearModified();
  // The same area map again does not mark.
  auto* map = new KvtMgr;
  project.SetLinkedProject(map);
  project.ClearModified();
  project.SetLinkedProject(map);
  EXPECT_FALSE(project.IsModified());
}

TEST_F(Project, LayerListOrderAndCurrentLayerRepair) {
  KvtMgr project;
  // Higher order numbers come first in the list and equal ones keep their tree order: 1, 3, 3 for
  // A, B, C gives "BCA".
  KvtLayer* a = OrderedLayer(u"A", 1);
  KvtLayer* b = OrderedLayer(u"B", 3);
  KvtLayer* c = OrderedLayer(u"C", 3);
  EXPECT_EQ(project.GetBaseLayerId(), 0);
  EXPECT_EQ(project.GetBaseLayer(), nullptr);
  EXPECT_EQ(project.GetLayerAt(-1), nullptr);
  project.AddLayer(a);
  project.AddLayer(b);
  project.AddLayer(c);
  EXPECT_EQ(ListTitles(project), u"BCA");
  // Adding a layer the tree holds already gives its ID and marks the project, nothing more.
  project.ClearModified();
  EXPECT_EQ(project.AddLayer(b), b->GetId());
  EXPECT_TRUE(project.IsModified());
  EXPECT_EQ(project.GetLayerCount(), 3);
  EXPECT_EQ(ListTitles(project), u"BCA");
  // A stale ID is repaired to the first layer without marking the project.
  project.ClearModified();
  EXPECT_EQ(project.GetBaseLayerId(), a->GetId());
  EXPECT_EQ(project.GetBaseLayer(), a);
  EXPECT_FALSE(project.IsModified());
  // Setting the current layer again changes nothing.
  EXPECT_EQ(project.SetBaseLayer(a->GetId(), 0), 1);
  EXPECT_FALSE(project.IsModified());
  // The second argument chooses how the first is read: 0 means a layer ID, 1 a position. Positions
  // count in tree order, so 2 is C; in the sorted list "BCA" it would be A.
  EXPECT_EQ(project.SetBaseLayer(2, 1), 1);
  EXPECT_EQ(project.GetBaseLayer(), c);
  EXPECT_TRUE(project.IsModified());
  // Destroyed elsewhere: the first layer of the tree again.
  project.RemoveLayer(c->GetId(), 0, 1);
  EXPECT_EQ(project.GetBaseLayer(), a);  // the first of the folder that held it
  // The title search compares the whole text, so a path through an unknown folder does not fall
  // back to its last part, although a layer B exists.
  EXPECT_EQ(project.FindLayer(u"\\NoSuch\\B"), nullptr);
  EXPECT_EQ(project.FindLayer(u"B"), b);
  // With equal list-order numbers the list is the tree order.
  KvtMgr flat;
  // The titles run against the alphabet, so a list sorted by title would give "XYZ" and fail.
  for (const char16_t* t : {u"Z", u"Y", u"X"}) flat.AddLayer(OrderedLayer(t, 2));
  EXPECT_EQ(ListTitles(flat), u"ZYX");
}

TEST_F(Project, RemovingTheCurrentLayerFromASubFolder) {
  KvtMgr project;
  KvtLayer* top = OrderedLayer(u"Top");
  project.AddLayer(top);
  auto* s = project.GetLayerFolder()->AddFolder(u"S");
  KvtLayer* x = OrderedLayer(u"X");
  KvtLayer* y = OrderedLayer(u"Y");
  s->Add(x);
  s->Add(y);
  ASSERT_EQ(project.SetBaseLayer(x->GetId(), 0), 1);
  // The current layer is replaced from its own folder first, so Y takes over even though Top
  // stands higher in the tree. Once the folder is empty the choice falls back to Top.
  EXPECT_EQ(project.RemoveLayer(x->GetId(), 0, 1), 1);
  EXPECT_EQ(project.GetBaseLayerId(), y->GetId());
  EXPECT_EQ(project.RemoveLayer(y->GetId(), 0, 1), 1);
  EXPECT_EQ(project.GetBaseLayerId(), top->GetId());
  // Taken out without deleting: the registry still finds it.
  const int id = top->GetId();
  EXPECT_EQ(project.RemoveLayer(id, 0, 0), 1);
  EXPECT_EQ(project.GetBaseLayerId(), 0);
  // The registry still knows this ID but the tree no longer holds the layer. The result is left
  // unchecked; the call only has to cope with that state.
  project.SetBaseLayer(id, 0);
  // Removal with a last argument of 0 left the object alive and outside the project, so the test
  // has to destroy it.
  delete top;
}

TEST_F(Project, FindLayerByPathThenTitle) {
  KvtMgr project;
  auto* s = project.GetLayerFolder()->AddFolder(u"S");
  KvtLayer* r = OrderedLayer(u"Roads");
  s->Add(r);
  EXPECT_EQ(project.FindLayer(u"\\S\\Roads"), r);
  // The bare title finds the layer inside the sub-folder, so the title search covers more than the
  // top level.
  EXPECT_EQ(project.FindLayer(u"Roads"), r);
  KvtLayer* odd = OrderedLayer(u"T\\Roads");
  project.AddLayer(odd);
  EXPECT_EQ(project.FindLayer(u"T\\Roads"), odd);  // no folder T: the title search
}

TEST_F(Project, ReplaceLayerWithSwapMovesBothRegistryEntries) {
  KvtMgr project;
  KvtLayer* old = OrderedLayer(u"Old");
  project.AddLayer(old);
  auto replacement = OrderedLayer(u"New");
  // Read before the call because the swap exchanges them: afterwards the replacement answers to
  // the old ID and the old layer to the new one. References stored by ID therefore lead to the
  // replacement.
  const int oldId = old->GetId(), newId = replacement->GetId();
  ASSERT_EQ(project.ReplaceLayer(oldId, replacement, 1), 1);
  EXPECT_EQ(project.GetLayerById(oldId), replacement);
  EXPECT_EQ(KvtLayer::FromId(oldId), replacement);
  EXPECT_EQ(KvtLayer::FromId(newId), old);
  EXPECT_EQ(old->GetId(), newId);
  delete old;
}

// The arc layer made of a layer's polygons takes the layer's place in its
// project only once it is complete; the old layer goes back to the caller.
TEST_F(Project, PolygonsToArcLayerReplacesTheLayerInItsProject) {
  KvtMgr project;
  KvtLayer* fields = OrderedLayer(u"Fields");
  LayerBuilder b(*fields);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(20, 0, 10));
  _POLBUILDSTAT st{};
  // The polygons must exist before the owner texts are set, because rows 1 and 2 of the polygon
  // table belong to the two rings.
  BuildPolygons(*fields, 0, 1, 1, &st, 1, nullptr);
  ASSERT_EQ(fields->CountPolygons(), 2);
  KvtDb* pols = fields->GetDb(KIND_POL);
  pols->AddFieldNamed(0, u"owner", 0, 16);
  const int owner = pols->FindField(u"owner");
  ASSERT_GE(owner, 0);
  for (int p = 1; p <= 2; ++p) pols->SetText(owner, p, p == 1 ? u"Ito" : u"Sato");
  project.AddLayer(fields);
  const int id = fields->GetId();
  ASSERT_EQ(fields->GetMgr(), &project);

  int replaced = 0;
  // Null is the success result here: the new layer has gone to the project, so there is nothing to
  // hand back, and the replaced flag tells this apart from a failure.
  EXPECT_EQ(PolygonsToArcLayer(*fields, 0x2, nullptr, &replaced), nullptr);
  ASSERT_EQ(replaced, 1);
  // Taken over only after the flag is confirmed. Without the replacement the project would still
  // own the layer and it would be deleted twice.
  std::unique_ptr<KvtLayer> old(fields);  // no longer the project's
  KvtLayer* arcs = project.GetLayerById(id);
  ASSERT_NE(arcs, nullptr);
  ASSERT_NE(arcs, fields);
  EXPECT_EQ(arcs->GetId(), id);
  EXPECT_EQ(arcs->GetTitle(), u"Fields");
  EXPECT_EQ(ListTitles(project), u"Fields");
  EXPECT_EQ(arcs->CountArcs(), 2);
  KvtDb* rows = arcs->GetDb(KIND_ARC);
  ASSERT_NE(rows, nullptr);
  std::vector<std::u16string> owners;
  // The field is looked up by name again, since its position in the arc table need not be the one
  // it had in the polygon table.
  for (int a = 1; a <= arcs->GetTableCount(KIND_ARC); ++a) {
    char16_t buf[32] = {};
    rows->GetText(rows->FindField(u"owner"), a, buf, 32, 0);
    owners.emplace_back(buf);
  }
  // Sorted because the test does not fix which polygon becomes which arc; only the set of
  // carried-over owners matters.
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::u16string>{u"Ito", u"Sato"}));
  // The old layer is intact and the caller's.
  EXPECT_EQ(old->CountPolygons(), 2);
  EXPECT_NE(old->GetId(), id);

  // Without 0x2 the project is left as it was and the copy is handed back.
  KvtLayer* now = project.GetLayerById(id);
  std::unique_ptr<KvtLayer> copy = PolygonsToArcLayer(*old, 0, nullptr, &replaced);
  ASSERT_TRUE(copy);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(project.GetLayerById(id), now);
}

// The fields that link to a table are found in the projects' layers and,
// when asked, in the layers of their visible slot sets too (loaded for it),
// with the progress object asked before each slot entry in use.
TEST_F(Project, LinkReferencesInLayersAndSlotSets) {
  KvtDb target;
  auto link = [&](KvtLayer& layer, const char16_t* title) {
    layer.SetTitle(title);
    KvtDb* arcs = layer.GetDb(KIND_ARC);
    // An unlinked field comes first so that the linked one has index 1. A search that always
    // reported the first field would then be caught.
    arcs->AddFieldNamed(kFtString, u"plain", 0, 8);
    arcs->AddFieldNamed(kFtInteger, u"ref", 0, 8);
    arcs->GetField(1)->Link.Status = 2;
    arcs->GetField(1)->Link.DbId = target.GetId();
  };
  auto slotLayer = [&](const char16_t* title) {
    auto layer = std::make_shared<KvtLayer>();
    link(*layer, title);
    return layer;
  };
  KvtMgr project;
  KvtLayer* own = OrderedLayer(u"Own");
  link(*own, u"Own");
  project.GetLayerFolder()->Add(own);
  project.GetLayerFolder()->Add(OrderedLayer(u"Plain"));  // no links
  KvtWaLine* sets = project.GetWaLine();
  ASSERT_NE(sets, nullptr);
  // Slots are counted from 1 when added; the project's own empty slots stay.
  KvtWvecSlot* shown = sets->GetSlot(sets->AddSlot(u"shown") - 1);
  KvtWvecSlot* hidden = sets->GetSlot(sets->AddSlot(u"hidden") - 1);
  ASSERT_TRUE(shown && hidden);
  ASSERT_EQ(shown->AddLayer(slotLayer(u"InSlot"), kWvecAddMemory | kWvecAddCache), 0);
  ASSERT_EQ(hidden->AddLayer(slotLayer(u"InHidden"), kWvecAddMemory | kWvecAddCache), 0);
  hidden->SetVisible(FALSE);

  std::vector<KvtDbLinkRef> refs;
  EXPECT_EQ(FindLinkRefs(target, refs, 0, nullptr), 1);
  ASSERT_EQ(refs.size(), 1u);  // the project's own layer
  EXPECT_EQ(refs[0].nLayerId, own->GetId());
  EXPECT_EQ(refs[0].nKind, KIND_ARC);
  EXPECT_EQ(refs[0].nField, 1);
  refs.clear();
  EXPECT_EQ(FindLinkRefs(target, refs, 1, nullptr), 1);
  ASSERT_EQ(refs.size(), 2u);  // and the shown slot's; the hidden slot is passed over
  EXPECT_NE(refs[1].nLayerId, own->GetId());
  EXPECT_EQ(refs[1].link.DbId, target.GetId());

  // Step returns 1 on its first call, which ends the search: the result is 0 and no second entry
  // is asked about, so the count stays at 1.
  struct Stop : HxProgress {
    int asked = 0;
    int Step(int, int) override { return ++asked; }
  } stop;
  refs.clear();
  EXPECT_EQ(FindLinkRefs(target, refs, 1, &stop), 0);
  EXPECT_EQ(stop.asked, 1);
}

TEST_F(Project, SeamsAnswerForTablesAndLayers) {
  // The table folder of a project made with 0 does not own its tables.
  auto owned = std::make_unique<KvtDb>();
  // Declared after the table, so it is destroyed first and never refers to a table that is already
  // gone.
  KvtMgr project;
  project.SetPathName(u"/data/map/city.kvt");
  auto* s = project.GetLayerFolder()->AddFolder(u"A");
  KvtLayer* layer = OrderedLayer(u"Roads");
  s->Add(layer);
  KvtDb* table = owned.get();
  table->SetTitle(u"Shops");
  project.AddDb(table);
  project.ClearModified();

  KvtDbServices& db = KvtDbGetServices();
  EXPECT_EQ(db.GetLayerItemPath(layer), u"\\A\\Roads");
  EXPECT_EQ(db.GetTableItemPath(table), u"\\Shops");
  EXPECT_EQ(db.FindDbInProject(&project, u"\\Shops"), table);
  EXPECT_EQ(db.FindDbByNameInProject(&project, u"Shops"), table);
  std::vector<KvtDbOwner*> layers;
  // The list is only searched for this layer and its length is not checked, since it is not
  // limited to the project at hand.
  db.ListAllLayers(layers);
  EXPECT_NE(std::find(layers.begin(), layers.end(), layer->GetDbOwner()), layers.end());

  KvtLayerServices& ls = KvtLayerGetServices();
  EXPECT_EQ(ls.GetProjectPath(&project), u"/data/map/city.kvt");
  project.GetSysEnv()->LengthDecimal = 1;
  EXPECT_EQ(ls.GetLengthDecimals(&project), 1);
  // One decimal from the setting turns 12.34 into 12.3. Area and height are not governed by that
  // setting and keep two and three places, and the 0 in the height call leaves the unit off.
  EXPECT_EQ(ls.FormatLength(&project, 12.34, 1), u"12.3(m)");
  EXPECT_EQ(ls.FormatArea(&project, 2.0, 1), u"2.00(m2)");
  EXPECT_EQ(ls.FormatHeight(&project, 2.0, 0), u"2.000");
  // The second coordinate is printed first, so {100, 200} reads "200.0(m) 100.0(m)", with the same
  // single decimal as lengths.
  EXPECT_EQ(ls.FormatCoord(&project, {100.0, 200.0}, 1, 0, 1, 0), u"200.0(m) 100.0(m)");

  // Access checks and modified marks go through the project.
  ASSERT_TRUE(project.SetEditLevel(255, 5));
  // The edit level was set on the project alone. Table and layer ask their project, so level 4 is
  // refused and level 5 accepted.
  EXPECT_FALSE(table->IsEditable(4));
  EXPECT_FALSE(layer->IsEditable(4));
  EXPECT_TRUE(layer->IsEditable(5));
  db.MarkProjectModified(&project);
  EXPECT_TRUE(project.IsModified());
}

TEST_F(Project, DeferredDocumentResolvesAgainstTheProjectPath) {
  // Stands in for a real document: loading only records the path it is given, so the test sees how
  // the path was resolved without needing a valid file.
  struct Deferred : KvtBase {
    std::u16string loaded;
    BOOL LoadFile(const std::u16string& path, int*, HxProgress*) override {
      loaded = path;
      return TRUE;
    }
  };
  namespace fs = std::filesystem;
  // The process ID keeps test runs going on at the same time from sharing, and deleting, one
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("kvt_project_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "member.nav") << "x";
  KvtMgr project;
  const std::string base = (dir / "city.kvt").string();
  project.SetPathName(std::u16string(base.begin(), base.end()));
  Deferred doc;
  // The relative name has no base without a project, so the link is set before the deferred load
  // asks for the full path.
  doc.SetMgr(&project);
  doc.SetPathName(u"member.nav");
  doc.SetLoadState(KvtLoadDeferred);
  EXPECT_TRUE(doc.LoadDeferred(0, nullptr));
  const std::string want = (dir / "member.nav").string();
  EXPECT_EQ(doc.loaded, std::u16string(want.begin(), want.end()));
  fs::remove_all(dir);
}

TEST_F(Project, FamiliesDefaultsAndRemoval) {
  KvtMgr project;
  // Index and ID -1 both stand for the default style table. It is not part of the counted list,
  // which is why the count is still 0.
  EXPECT_EQ(project.GetRenderParamsItem(-1, 1), project.GetRenderParams());
  EXPECT_EQ(project.GetRenderParamsById(-1), project.GetRenderParams());
  EXPECT_EQ(project.GetRenderParamsAt(-1), project.GetRenderParams());
  EXPECT_EQ(project.GetRenderParamsCount(), 0);
  auto* named = new RenderParams;
  named->SetTitle(u"Night");
  EXPECT_EQ(project.AddRenderParams(named), 1);
  EXPECT_EQ(project.GetRenderParamsCount(), 1);
  EXPECT_EQ(project.FindRenderParamsByPath(u"\\Night"), named);
  EXPECT_EQ(project.GetRenderParamsAt(0), named);
  EXPECT_EQ(project.RemoveRenderParams(0, 1, 1), 1);
  EXPECT_EQ(project.GetRenderParamsCount(), 0);

  auto table = std::make_unique<KvtDb>();
  EXPECT_EQ(project.AddDb(table.get()), table->GetId());
  // A second add of the same table returns 0, unlike AddLayer, which returns the ID of a layer it
  // already holds.
  EXPECT_EQ(project.AddDb(table.get()), 0);
  EXPECT_EQ(project.GetDbCount(), 1);
  EXPECT_EQ(project.RemoveDb(0, 1), 1);
  // The table is still alive, owned by the unique_ptr; removal only cuts its link to the project.
  EXPECT_EQ(table->GetMgr(), nullptr);
  EXPECT_EQ(project.GetDbCount(), 0);

  EXPECT_EQ(project.GetPictureCacheSize(), 8);
  // Zero is raised to the minimum, so the stored setting becomes 2 instead of switching the cache
  // off.
  project.SetPictureCacheSize(0);
  EXPECT_EQ(project.GetSysEnv()->OpenPictureMax, 2);
}

TEST_F(Project, PathMaps) {
  KvtMgr project;
  KvtLayer* layer = OrderedLayer(u"L");
  project.AddLayer(layer);
  layer->SetPathName(u"a.nav");
  project.SetPathName(u"/maps/B.kvt");
  // Matching ignores case and follows chains: a.nav matches A.NAV and gives b.nav, which matches
  // B.nav and gives /data/c.nav. The project's own path goes through the same map.
  project.AddLoadPathPair(u"A.NAV", u"b.nav");
  project.AddLoadPathPair(u"B.nav", u"/data/c.nav");
  project.AddLoadPathPair(u"/maps/b.kvt", u"/maps/real.kvt");
  project.ApplyLoadPathMap();
  EXPECT_EQ(layer->GetPathName(), u"/data/c.nav");
  EXPECT_EQ(project.GetPathName(), u"/maps/real.kvt");
  std::vector<std::u16string> pairs;
  EXPECT_EQ(project.GetPathMap(pairs), 1);
  // Pairs come back as a flat list, source then target, so three pairs make six strings.
  EXPECT_EQ(pairs.size(), 6u);

  project.SetSavePathMap({u"stored-empty", u"", u"ROADS", u"/data/Roads.nav"});
  EXPECT_EQ(project.GetStoredPathName(u""), u"");
  // The save map is searched by the second text of a pair, ignoring case, and gives the first. A
  // path without a pair comes back unchanged.
  EXPECT_EQ(project.GetStoredPathName(u"/data/roads.NAV"), u"ROADS");
  EXPECT_EQ(project.GetStoredPathName(u"/data/other.nav"), u"/data/other.nav");
}
