// The project's further layer-list operations, its document families besides
// layers, and its members of later subsystems.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "image/KvtImage.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "style/RenderParams.h"
#include "util/HxMemFile.h"

namespace {

KvtLayer* UnchangedLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->ClearModified();
  return layer;
}

std::u16string TreeTitles(const KvtMgr& project) {
  std::u16string out;
  for (int i = 0; i < project.GetLayerCount(); ++i)
    out += const_cast<KvtMgr&>(project).GetLayerAt(i)->GetTitle();
  return out;
}

std::u16string ListTitles(KvtMgr& project) {
  std::u16string out;
  for (int i = 0; KvtLayer* layer = project.GetListedLayer(i); ++i) out += layer->GetTitle();
  return out;
}

// A picture whose content loads on demand, counting loads and releases.
struct DemandPicture : KvtPicture {
  DemandPicture() { SetMemFixMode(1); }
  int loaded = 0;
  int loads = 0;
  int releases = 0;
  int IsLoadOnDemand() const override { return 1; }
  int HasContent() override {
    if (!loaded) ++loads;
    loaded = 1;
    return 1;
  }
  KvtBase* GetContent() const override { return loaded ? const_cast<DemandPicture*>(this) : nullptr; }
  void ReleaseContent() override {
    if (loaded) ++releases;
    loaded = 0;
  }
};

class Families : public ::testing::Test {};

}  // namespace

TEST_F(Families, LayerInsertMoveSwapAndList) {
  KvtMgr project;
  KvtLayer* a = UnchangedLayer(u"A");
  KvtLayer* b = UnchangedLayer(u"B");
  project.AddLayer(a);
  project.AddLayer(b);
  auto* sub = project.GetLayerFolder()->AddFolder(u"S");
  project.ClearModified();

  // Insertion: into the sub-folder, without marking the project; an unknown
  // folder or a null layer gives 0.
  KvtLayer* c = UnchangedLayer(u"C");
  EXPECT_EQ(project.InsertLayer(c, sub->GetId(), 0), 1);
  EXPECT_EQ(c->GetMgr(), &project);
  EXPECT_EQ(TreeTitles(project), u"ABC");
  EXPECT_EQ(ListTitles(project), u"ABC");
  EXPECT_EQ(project.InsertLayer(nullptr, sub->GetId(), 0), 0);
  std::unique_ptr<KvtLayer> stray(UnchangedLayer(u"X"));
  EXPECT_EQ(project.InsertLayer(stray.get(), 99999, 0), 0);
  project.ClearModified();

  // Moves and swaps mark the project and rebuild the list.
  EXPECT_EQ(project.MoveLayer(0, 2), 1);
  EXPECT_EQ(TreeTitles(project), u"CAB");
  EXPECT_EQ(ListTitles(project), u"CAB");
  EXPECT_TRUE(project.IsModified());
  project.ClearModified();
  EXPECT_EQ(project.SwapLayers(0, 2), 1);
  EXPECT_EQ(ListTitles(project), u"BAC");
  EXPECT_EQ(project.SwapLayers(0, 3), 0);
  EXPECT_EQ(project.GetListedLayer(-1), nullptr);
  EXPECT_EQ(project.GetListedLayer(3), nullptr);

  // ID 0 stands for the current layer, unrepaired.
  project.SetBaseLayer(a->GetId(), 0);
  EXPECT_EQ(project.GetLayerIndexOrCurrent(0), 1);
  EXPECT_EQ(project.GetLayerIndexOrCurrent(c->GetId()), 2);
}

TEST_F(Families, LayerFolderSwapAndSubProjectSearch) {
  KvtMgr project;
  project.AddLayer(UnchangedLayer(u"Old"));
  EXPECT_EQ(project.SetLayerFolder(nullptr), nullptr);
  auto* fresh = new KvtFolder<KvtLayer>;
  KvtLayer* n = UnchangedLayer(u"New");
  fresh->Add(n);
  std::unique_ptr<KvtFolder<KvtLayer>> previous(project.SetLayerFolder(fresh));
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->GetFirst()->GetTitle(), u"Old");
  EXPECT_EQ(project.GetLayerFolder()->GetName(), project.GetTitle());
  EXPECT_EQ(n->GetMgr(), &project);
  EXPECT_EQ(project.GetLayerCount(), 1);

  auto* sub = new KvtMgr;
  KvtLayer* inside = UnchangedLayer(u"Inside");
  sub->AddLayer(inside);
  project.AddSubProject(sub);
  EXPECT_EQ(project.FindLayerInSubProjects(inside->GetId()), inside);
  EXPECT_EQ(project.FindLayerInSubProjects(n->GetId()), nullptr);
}

TEST_F(Families, TablesOfBothFolders) {
  KvtMgr project;
  auto* first = new KvtDb;
  first->SetTitle(u"First");
  project.AddDb(first);
  auto* sub = project.GetDbFolder()->AddFolder(u"S");
  std::unique_ptr<KvtDb> second(new KvtDb);
  EXPECT_EQ(project.InsertDb(second.get(), 0, 0), 0);  // folder ID 0 is no folder here
  EXPECT_EQ(project.InsertDb(second.get(), sub->GetId(), 0), 1);
  EXPECT_EQ(second->GetMgr(), &project);
  EXPECT_EQ(project.GetDbCount(), 2);

  // Replacing hands the old table back without owner; the new one takes its
  // visibility.
  first->SetVisible(FALSE);
  std::unique_ptr<KvtDb> old(first);
  auto* replacement = new KvtDb;
  EXPECT_EQ(project.ReplaceDb(first->GetId(), replacement), 1);
  EXPECT_EQ(project.GetDbAt(0), replacement);
  EXPECT_FALSE(replacement->IsVisible());
  EXPECT_EQ(old->GetMgr(), nullptr);
  EXPECT_EQ(project.ReplaceDb(987654, replacement), 0);

  // Clearing never destroys.
  project.ClearDbs();
  EXPECT_EQ(project.GetDbCount(), 0);
  EXPECT_EQ(second->GetMgr(), nullptr);
  delete replacement;

  // The second folder refuses a table of the first and destroys on removal.
  project.AddDb(second.get());
  EXPECT_EQ(project.AddDb2(second.get()), 0);
  auto* kept = new KvtDb;
  const int keptId = kept->GetId();
  EXPECT_EQ(project.AddDb2(kept), keptId);
  EXPECT_EQ(project.GetDb2ById(keptId), kept);
  EXPECT_EQ(project.RemoveDb2(0, 1), 1);
  EXPECT_EQ(KvtDb::GetRegistry().Find(keptId), nullptr);
  project.RemoveDb(second->GetId(), 0);
}

TEST_F(Families, PrintLayoutsAndTheCurrentOne) {
  KvtMgr project;
  auto* layout = new KvtPrintInfo;
  layout->SetTitle(u"A4");
  layout->SetPrintView(3);
  EXPECT_EQ(project.AddPrintInfo(layout), 1);
  EXPECT_EQ(project.GetPrintInfoCount(), 1);
  EXPECT_EQ(project.FindPrintInfo(u"A4"), layout);
  project.ClearModified();

  EXPECT_EQ(project.SelectPrintInfo(0, 1), 1);
  EXPECT_EQ(project.GetCurrentPrintInfo()->GetPrintView(), 3);
  EXPECT_TRUE(project.IsModified());
  project.ClearModified();
  project.SetPrintInfo(project.GetCurrentPrintInfo());
  project.SetPrintInfo(nullptr);
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(project.SelectPrintInfoByName(u"Letter"), 0);

  // A change of the current layout or of a stored one makes the project
  // modified; clearing the project clears them.
  project.GetCurrentPrintInfo()->SetModified(TRUE);
  EXPECT_TRUE(project.IsModified());
  project.ClearModified();
  EXPECT_FALSE(project.GetCurrentPrintInfo()->IsModified());
  layout->SetModified(TRUE);
  EXPECT_TRUE(project.IsModified());
  const int serial = layout->GetChangeSerial();
  EXPECT_GE(project.GetChangeSerial(), serial);

  auto* inserted = new KvtPrintInfo;
  EXPECT_EQ(project.InsertPrintInfo(inserted, 0, 0), 1);  // folder ID 0: the root
  EXPECT_EQ(project.GetPrintInfoAt(0), inserted);
  project.ClearPrintInfos(1);
  EXPECT_EQ(project.GetPrintInfoCount(), 0);
}

TEST_F(Families, OpenPicturesLeastRecentlyUsed) {
  KvtMgr project;
  project.SetPictureCacheSize(2);
  DemandPicture* p[3];
  for (auto*& picture : p) {
    picture = new DemandPicture;
    ASSERT_EQ(project.AddPicture(picture), 1);
  }
  project.ClearModified();
  EXPECT_EQ(project.OpenPicture(p[0]), 1);
  EXPECT_EQ(project.OpenPicture(p[1]), 1);
  EXPECT_EQ(project.OpenPicture(p[2]), 1);  // A is released
  EXPECT_EQ(p[0]->releases, 1);
  EXPECT_EQ(project.OpenPicture(p[1]), 1);  // B moves to the end, nothing released
  EXPECT_EQ(p[1]->releases + p[2]->releases, 0);
  EXPECT_EQ(project.GetOpenPictures(), std::vector<unsigned>({unsigned(p[2]->GetId()), unsigned(p[1]->GetId())}));
  EXPECT_EQ(p[1]->loads, 1);
  EXPECT_FALSE(project.IsModified());

  // A picture that is not on demand only reports its content.
  auto* plain = new KvtPicture;
  plain->SetImage(std::make_unique<KvtImage>(), kPicReleaseOld);
  project.AddPicture(plain);
  EXPECT_EQ(project.OpenPicture(plain), 1);
  EXPECT_EQ(project.GetOpenPictures().size(), 2u);

  project.ClosePicture(p[2]);
  EXPECT_EQ(p[2]->loaded, 0);
  EXPECT_EQ(project.GetOpenPictures(), std::vector<unsigned>({unsigned(p[1]->GetId())}));
  project.CloseAllPictures();
  EXPECT_EQ(p[1]->loaded, 0);
  EXPECT_TRUE(project.GetOpenPictures().empty());
  EXPECT_EQ(project.OpenPicture(nullptr), 0);
}

TEST_F(Families, DisplayModesBesideTheDefault) {
  KvtMgr project;
  for (const char16_t* t : {u"A", u"B", u"C"}) project.AddLayer(UnchangedLayer(t));
  auto* mode = new KvtDispMode;
  mode->SetTitle(u"Night");
  mode->SetDrawOrder({{0, 0, 7}, {0, 0, 3}});
  ASSERT_EQ(project.AddDispMode(mode, 1), 1);
  EXPECT_EQ(mode->GetLayerDispCount(), 3);  // captured before it was added
  EXPECT_EQ(project.GetDispModeCount(), 1);
  EXPECT_EQ(project.GetDispModeAt(-1), project.GetDispMode());
  EXPECT_EQ(project.GetDispModeById(-1), project.GetDispMode());
  EXPECT_EQ(project.GetDispModeAt(0), mode);
  EXPECT_EQ(project.GetDispModeAt(1), nullptr);
  // The default takes the title and draw order.
  project.ClearModified();
  project.SetDispMode(mode);
  EXPECT_TRUE(project.IsModified());
  EXPECT_EQ(project.GetDispMode()->GetTitle(), u"Night");
  std::vector<_KvtPaintDrawOrder> order;
  project.GetDispMode()->GetDrawOrder(order);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].ID, 7);
  EXPECT_EQ(order[1].ID, 3);

  project.SetPictureCacheSize(0);
  EXPECT_EQ(project.GetPictureCacheSize(), 2);
  EXPECT_EQ(project.GetSysEnv()->OpenPictureMax, 2);
}

TEST_F(Families, DrawingLayersByIndexAndId) {
  KvtMgr project;
  auto* first = new CJShape;
  auto* second = new CJShape;
  EXPECT_EQ(project.AddCJShape(first), first->GetId());
  EXPECT_EQ(project.AddCJShape(first), 0);
  project.AddCJShape(second);
  second->SetId(first->GetId());  // two elements with one ID
  EXPECT_EQ(project.GetCJShape(static_cast<unsigned>(-1), 1), nullptr);
  EXPECT_EQ(project.GetCJShape(1, 1), second);
  EXPECT_EQ(project.GetCJShape(static_cast<unsigned>(first->GetId()), 0), second);
  project.ClearModified();
  second->SetModified(TRUE);
  EXPECT_TRUE(project.IsModified());
  project.ClearModified();
  EXPECT_EQ(project.RemoveCJShape(static_cast<unsigned>(first->GetId()), 0, 1), 1);  // the later one
  EXPECT_EQ(project.GetCJShape(0, 1), first);
  EXPECT_EQ(project.RemoveCJShape(5, 1, 1), 0);
  EXPECT_TRUE(project.IsModified());
  EXPECT_EQ(project.GetDKShapeCount(), 0);
}

TEST_F(Families, MembersOfLaterSubsystems) {
  KvtMgr project;
  ASSERT_NE(project.GetWai(), nullptr);
  ASSERT_NE(project.GetWaLine(), nullptr);
  ASSERT_NE(project.GetQShape(), nullptr);
  EXPECT_EQ(project.GetQShape()->GetMgr(), &project);
  EXPECT_EQ(project.GetHMeshMgr(), nullptr);
  EXPECT_EQ(project.GetPictureFolder()->GetName(), project.GetTitle());
  EXPECT_FALSE(project.GetPictureFolder()->IsModified(9999));
  project.ClearModified();

  // A setter replaces and deletes; the same object changes nothing.
  auto* mesh = new KvtHMeshMgr;
  project.SetHMeshMgr(mesh);
  EXPECT_EQ(mesh->GetMgr(), &project);
  EXPECT_TRUE(project.IsModified());
  project.ClearModified();
  project.SetHMeshMgr(mesh);
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(project.GetHMeshMgrPath(), u"");
  mesh->SetPathName(u"/data/dem.hms");
  EXPECT_EQ(project.GetHMeshMgrPath(), u"/data/dem.hms");
  // The project's TIN likewise: a new one deletes the one held.
  auto* tin = new KvtTin;
  const int tinId = tin->GetId();
  project.SetTin(tin);
  EXPECT_EQ(tin->GetMgr(), &project);
  project.ClearModified();
  project.SetTin(tin);
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(project.GetTin(), tin);
  project.SetTin(new KvtTin);
  EXPECT_EQ(KvtTin::FindById(tinId), nullptr);
  EXPECT_NE(project.GetTin(), nullptr);

  // Attaching keeps the previous object alive for its holder.
  std::unique_ptr<KvtQShape> before(project.GetQShape());
  auto* shapes = new KvtQShape;
  EXPECT_EQ(project.AttachQShape(0, shapes), 1);
  EXPECT_EQ(project.AttachQShape(0, nullptr), 0);
  EXPECT_EQ(project.GetQShape(), shapes);
  before->SetTitle(u"still alive");

  // Renaming keeps the picture folder unmodified.
  project.ClearModified();
  project.SetTitle(u"Harbour");
  EXPECT_EQ(project.GetPictureFolder()->GetName(), u"Harbour");
  EXPECT_FALSE(project.GetPictureFolder()->IsModified(9999));

  KvtSysEnv env;
  env.ApertureSize = 7.5;
  project.ClearModified();
  project.SetSysEnv(env);
  EXPECT_EQ(project.GetApertureSize(), 7.5);
  EXPECT_TRUE(project.IsModified());
}

TEST_F(Families, RenderParamsAndSubProjectsInSubFolders) {
  KvtMgr project;
  auto* styles = project.GetRenderParamsFolder()->AddFolder(u"Styles");
  project.ClearModified();
  auto* night = new RenderParams;
  night->SetTitle(u"Night");
  EXPECT_EQ(project.InsertRenderParams(night, styles->GetId(), 0), 1);
  EXPECT_EQ(project.FindRenderParamsByPath(u"Styles\\Night"), night);
  auto* day = new RenderParams;
  EXPECT_EQ(project.InsertRenderParams(day, 0, 0), 1);  // folder ID 0: the root
  EXPECT_EQ(project.GetRenderParamsAt(0), day);
  EXPECT_FALSE(project.KvtBase::IsModified());  // inserting does not mark
  EXPECT_EQ(project.MoveRenderParams(0, 1), 1);
  EXPECT_EQ(project.GetRenderParamsAt(0), night);
  EXPECT_TRUE(project.IsModified());
  project.ClearRenderParams(1);
  EXPECT_EQ(project.GetRenderParamsCount(), 0);

  // Sub-projects: inserting marks; clearing with delete unregisters them.
  project.ClearModified();
  auto* sub = new KvtMgr;
  const int subId = sub->GetId();
  EXPECT_EQ(project.InsertSubProject(sub, 0, 0), 1);
  EXPECT_EQ(project.InsertSubProject(&project, 0, 0), 0);
  EXPECT_EQ(project.AddSubProject(&project), 0);
  EXPECT_TRUE(project.IsModified());
  EXPECT_EQ(project.GetSubProjectById(subId), sub);
  project.ClearSubProjects(1);
  EXPECT_EQ(project.GetSubProjectCount(), 0);
  EXPECT_EQ(KvtMgr::FromId(subId), nullptr);
}
