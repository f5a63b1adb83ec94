// Tips, inquiries and related files of "KvtSv1.AutoEx" reach the layers of
// the project's wide-area vector slots: a well in a slot layer, where no
// project layer has anything, gives its tip, its inquiry table (layer -2
// only) with a related-file link that names the slot, and that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "project/KvtMgr.h"
#include "project/KvtMgrSlotSet.h"
#include "server/CKvtSvAutoEx.h"
#include "util/EngineServices.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

using namespace autotest;
using namespace extest;

namespace {

// A plane layer titled `title` over `frame` at 1:25000, its corners those of
// the frame, with the shown field "name" in its table of `kind`; the table.
KvtDb* FrameLayer(KvtLayer& layer, const char16_t* title, const _FRECT& frame, int kind) {
  layer.SetTitle(title);
  layer.SetCoordType(1);
  layer.SetBounds(frame);
  layer.SetScaleDenomi(25000);
  const _FPOINT corners[4] = {
      {frame.x1, frame.y1}, {frame.x1, frame.y2}, {frame.x2, frame.y2}, {frame.x2, frame.y1}};
  layer.SetCorners(corners);
  KvtDb* table = layer.GetDb(kind);
  table->AddFieldNamed(kFtString, u"name", 0, 16);
  table->GetField(0)->Qdisp = 1;
  return table;
}

// A point layer file "Wells" over `frame` with one well at `at`: its name is
// shown in tips, its "doc" names a file beside the project. `wells` keeps the
// layer as saved, so that a slot entry takes its real frame.
std::string WriteWells(const std::string& folder, const _FRECT& frame, const _FPOINT& at, KvtLayer& wells,
                       int* well) {
  KvtDb* table = FrameLayer(wells, u"Wells", frame, KIND_PNT);
  table->AddFieldNamed(kFtString, u"doc", 0, 32);
  table->GetField(1)->Flags |= kFieldRelation;
  LayerBuilder b(wells);
  *well = b.Pnt(at.x, at.y);
  table->SetText(0, *well, u"Well A");
  table->SetText(1, *well, u"well-a.txt");
  const std::string path = folder + "/wells.nav";
  wells.SetPathName(U16(path));
  EXPECT_TRUE(wells.Save(U16(path)));
  return path;
}

// How a case changes the saved project: its slot set, the slot that holds
// the wells and the project itself.
using SlotEdit = std::function<void(KvtMgr&, KvtWvecSlot&)>;

// The AutoEx test project with the wells (over `frame`, the well at `at`)
// in slot 1, its entry carrying the layer's own frame.
std::string WriteWellsProject(const std::string& folder, int* well, const _FRECT& frame = _FRECT(0, 0, 1000, 750),
                              const _FPOINT& at = _FPOINT(600, 200), const SlotEdit& edit = nullptr) {
  const std::string path = WriteExProject(folder, "wells.kvt");
  KvtLayer wells;
  WriteWells(folder, frame, at, wells, well);
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  KvtWaLine* set = project.GetWaLine();
  EXPECT_NE(set, nullptr);
  if (!set) return path;
  KvtWvecSlot* slot = set->GetSlot(1);
  EXPECT_EQ(slot->AddLayer(&wells, 0), 0);
  slot->SetTitle(u"Wells");
  if (edit) edit(project, *slot);
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  std::ofstream(folder + "/well-a.txt") << "pump log";
  return path;
}

class AttrSlots : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteWellsProject(dir, &well);
    ASSERT_GT(LoadProject(page, path), 0);
    page.Put(u"dispModeLong", Int(1), {Int(5)});  // WaLine: the slots take part
  }
  LogCapture log;
  std::string dir, path;
  int well = 0;
  ExObject page{u"KvtSv1.AutoEx"};
};

}  // namespace

TEST_F(AttrSlots, ATipComesFromASlotLayer) {
  EXPECT_EQ(page.Text(u"getAttrTip", {Num(601), Num(201), Num(3), Int(1)}), u"600\t200\tWell A");
  // Without the slot switch of the display mode the slots give no tips.
  page.Put(u"dispModeLong", Int(0), {Int(5)});
  EXPECT_EQ(page.Text(u"getAttrTip", {Num(601), Num(201), Num(3), Int(1)}), u"");
}

TEST_F(AttrSlots, AnInquiryBelowMinusOneSearchesTheSlots) {
  EXPECT_EQ(page.Text(u"getAttrInqStr", {Int(4), Num(601), Num(201), Int(-1), Int(1)}), u"");
  const std::u16string answer = page.Text(u"getAttrInqStr", {Int(4), Num(601), Num(201), Int(-2), Int(1)});
  EXPECT_EQ(answer.substr(0, 6), u"Wells\t") << Utf8(answer);
  EXPECT_NE(answer.find(u"<td>Well A</td>"), std::u16string::npos) << Utf8(answer);
  // The related file's link names the entry (layerid 0) and the slot (sid 2).
  const std::u16string link = u"getfile.ashx?rel=1&id=" + U16(std::to_string(well)) + u"&layerid=0&type=4&sid=2&field=1";
  EXPECT_NE(answer.find(link), std::u16string::npos) << Utf8(answer);
  // The dump names the slot layer too.
  const std::u16string dump = page.Text(u"getAttrInqStr", {Int(4), Num(601), Num(201), Int(-2), Int(0x100)});
  EXPECT_EQ(dump, u"1\nWells\t2\tname\tWell A\tdoc\twell-a.txt");
}

TEST_F(AttrSlots, TheRelatedFileOfASlotLayer) {
  const std::u16string file = page.Text(u"getRelFile", {Int(well), Int(0), Int(4), Int(2), Int(1)});
  EXPECT_EQ(std::filesystem::path(Utf8(file)), std::filesystem::path(dir) / "well-a.txt");
  // A slot without entries, or an entry it does not hold, gives nothing.
  EXPECT_EQ(page.Text(u"getRelFile", {Int(well), Int(0), Int(4), Int(1), Int(1)}), u"");
  EXPECT_EQ(page.Text(u"getRelFile", {Int(well), Int(3), Int(4), Int(2), Int(1)}), u"");
}

namespace {

// The wells far from the default slot frame (centre 1000, 750; 2000 x 1500),
// so that an entry is searched only where its own frame says.
const _FRECT kFarFrame(52000, 31000, 53000, 31750);
const _FPOINT kFarWell(52600, 31200);

// A project layer titled as the slot, with nothing in it to find.
void AddProjectLayerOfTheSlot(KvtMgr& project, bool visible) {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Wells");
  layer->SetCoordType(1);
  layer->SetBounds(kFarFrame);
  layer->SetVisible(visible);
  project.AddLayer(layer);
}

// A copy of the wells file beside the project under another name; the name.
std::u16string CopyOfTheWells(KvtMgr& project, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(Utf8(project.GetPathName())).parent_path();
  std::filesystem::copy_file(folder / "wells.nav", folder / name, std::filesystem::copy_options::overwrite_existing);
  return U16(name);
}

ScaleDispControl ScaleRange(double maxDenomi, double minDenomi) {
  ScaleDispControl range{};
  range.Ctrl = 1;
  range.MaxDenomi = maxDenomi;
  range.MinDenomi = minDenomi;
  return range;
}

}  // namespace

TEST(AttrSlotRules, WhichSlotsAndEntriesGiveTips) {
  struct Case {
    const char* name;
    SlotEdit edit;
    bool scaleSwitch;     // the display mode's Background ScaleCtrl
    _FPOINT at;           // where the tip is asked
    bool found;
  };
  const SlotEdit none = [](KvtMgr&, KvtWvecSlot&) {};
  const Case cases[] = {
      {"at the well, in the entry's own frame", none, false, kFarWell, true},
      {"inside the default slot frame, outside the entry's", none, false, _FPOINT(600, 200), false},
      {"slot hidden", [](KvtMgr&, KvtWvecSlot& s) { s.SetVisible(FALSE); }, false, kFarWell, false},
      {"slot kept out of inquiries", [](KvtMgr&, KvtWvecSlot& s) { s.SetFlag(kWvecNoAttrInq); }, false, kFarWell,
       false},
      {"slot's scale range excludes 1:25000, switch on",
       [](KvtMgr&, KvtWvecSlot& s) { s.SetScaleCtrl(ScaleRange(0, 10000)); }, true, kFarWell, false},
      {"slot's scale range excludes 1:25000, switch off",
       [](KvtMgr&, KvtWvecSlot& s) { s.SetScaleCtrl(ScaleRange(0, 10000)); }, false, kFarWell, true},
      {"slot's scale range admits 1:25000, switch on",
       [](KvtMgr&, KvtWvecSlot& s) { s.SetScaleCtrl(ScaleRange(20000, 30000)); }, true, kFarWell, true},
      {"entry switched off", [](KvtMgr&, KvtWvecSlot& s) { s.Entries()[0].Status = 0; }, false, kFarWell, false},
      {"entry path begins with $ (a file of that name is there)",
       [](KvtMgr& p, KvtWvecSlot& s) { s.SetEntryPath(&s.Entries()[0], CopyOfTheWells(p, "$wells.nav").c_str()); },
       false, kFarWell, false},
      {"entry path with a $ further on",
       [](KvtMgr& p, KvtWvecSlot& s) { s.SetEntryPath(&s.Entries()[0], CopyOfTheWells(p, "w$ells.nav").c_str()); },
       false, kFarWell, true},
      {"entry's scale range excludes 1:25000, switch on",
       [](KvtMgr&, KvtWvecSlot& s) { s.Entries()[0].Scale = ScaleRange(30000, 0); }, true, kFarWell, false},
      {"entry's scale range excludes 1:25000, switch off",
       [](KvtMgr&, KvtWvecSlot& s) { s.Entries()[0].Scale = ScaleRange(30000, 0); }, false, kFarWell, true},
      {"layer slave without a project layer of its title",
       [](KvtMgr&, KvtWvecSlot& s) { s.SetLayerSlave(1); }, false, kFarWell, false},
      {"layer slave of a shown project layer",
       [](KvtMgr& p, KvtWvecSlot& s) {
         s.SetLayerSlave(1);
         AddProjectLayerOfTheSlot(p, true);
       },
       false, kFarWell, true},
      {"layer slave of a hidden project layer",
       [](KvtMgr& p, KvtWvecSlot& s) {
         s.SetLayerSlave(1);
         AddProjectLayerOfTheSlot(p, false);
       },
       false, kFarWell, false},
      {"layer slave answers for the layer, not for the slot's own switch",
       [](KvtMgr& p, KvtWvecSlot& s) {
         s.SetLayerSlave(1);
         s.SetVisible(FALSE);
         s.SetFlag(kWvecNoAttrInq);
         AddProjectLayerOfTheSlot(p, true);
       },
       false, kFarWell, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const std::string dir = TempDir(std::string("slot-rules-") + std::to_string(&c - cases));
    int well = 0;
    const std::string path = WriteWellsProject(dir, &well, kFarFrame, kFarWell, c.edit);
    ExObject page{u"KvtSv1.AutoEx"};
    ASSERT_GT(LoadProject(page, path), 0);
    page.Put(u"dispModeLong", Int(1), {Int(5)});                      // WaLine
    page.Put(u"dispModeLong", Int(c.scaleSwitch ? 1 : 0), {Int(218)});  // Background ScaleCtrl
    page.Put(u"viewScaleDenomi", Num(25000));
    const std::u16string tip = page.Text(u"getAttrTip", {Num(c.at.x + 1), Num(c.at.y + 1), Num(3), Int(1)});
    EXPECT_EQ(tip, c.found ? u"52600\t31200\tWell A" : u"") << Utf8(tip);
  }
}

namespace {

// A polygon layer file over the far frame, one square over all of it whose
// "name" (shown in tips) is `name`; its path.
std::u16string WriteLake(const std::filesystem::path& folder, const std::string& file, const char16_t* name) {
  KvtLayer lake;
  KvtDb* table = FrameLayer(lake, u"Lakes", kFarFrame, KIND_POL);
  LayerBuilder b(lake);
  const int id = b.Pol({b.Arc(SquareRing(kFarFrame.x1, kFarFrame.y1, kFarFrame.x2 - kFarFrame.x1))});
  table->SetText(0, id, name);
  const std::u16string path = U16((folder / file).string());
  lake.SetPathName(path);
  EXPECT_TRUE(lake.Save(path));
  return path;
}

// A second entry in the slot: a copy of the wells beside the project.
void AddSecondWells(KvtMgr& project, KvtWvecSlot& slot) {
  const std::filesystem::path folder = std::filesystem::path(Utf8(project.GetPathName())).parent_path();
  CopyOfTheWells(project, "wells-b.nav");
  KvtLayer copy;
  ASSERT_TRUE(copy.LoadFile(U16((folder / "wells-b.nav").string())));
  copy.SetPathName(U16((folder / "wells-b.nav").string()));
  EXPECT_EQ(slot.AddLayer(&copy, 0), 1);
}

// The slots' layer loader, refusing every load of a path after its first.
std::set<std::u16string> g_loadedOnce;
KvtLayer* LoadEachFileOnce(const char16_t* path, const char16_t* password, int mode, int* error, HxProgress* progress) {
  if (!g_loadedOnce.insert(path).second) return nullptr;
  return KvtWaLine::LoadLayerFile(path, password, mode, error, progress);
}

}  // namespace

// A polygon search ends at the first entry that leaves a hit: of two slot
// entries whose polygons both hold the point (at distance 0 both), the
// inquiry of the slots (layer -2) gives only the later entry's.
TEST(AttrSlotRules, APolygonSearchEndsAtTheFirstEntryWithAHit) {
  LogCapture log;
  const std::string dir = TempDir("slot-rules-polygons");
  int well = 0;
  const std::string path = WriteWellsProject(dir, &well, kFarFrame, kFarWell, [](KvtMgr& p, KvtWvecSlot& s) {
    const std::filesystem::path folder = std::filesystem::path(Utf8(p.GetPathName())).parent_path();
    s.RemoveAll();
    for (const auto& [file, name] : {std::pair{"lake-a.nav", u"Lake A"}, {"lake-b.nav", u"Lake B"}}) {
      KvtLayer lake;
      ASSERT_TRUE(lake.LoadFile(WriteLake(folder, file, name)));
      lake.SetPathName(U16((folder / file).string()));
      s.AddLayer(&lake, 0);
    }
    ASSERT_EQ(s.GetCount(), 2);
  });
  ExObject page{u"KvtSv1.AutoEx"};
  ASSERT_GT(LoadProject(page, path), 0);
  page.Put(u"dispModeLong", Int(1), {Int(5)});  // WaLine
  page.Put(u"viewScaleDenomi", Num(25000));
  const std::u16string dump = page.Text(u"getAttrInqStr", {Int(3), Num(kFarWell.x), Num(kFarWell.y), Int(-2), Int(0x100)});
  EXPECT_EQ(dump, u"1\nLakes\t1\tname\tLake B");
}

// Each hit of the slots is named by its slot and entry and its layer found
// again through the slot: when that fails (the set's cache kept only the
// last layer loaded, and the file no longer loads), the tip fails at once,
// though the other entry's well was found.
TEST(AttrSlotRules, AHitWhoseLayerIsNotFoundAgainEndsTheTip) {
  WvecProjectHooks hooks = KvtMgrSlotHooks();
  hooks.loadLayer = &LoadEachFileOnce;
  EngineServicesScope services;
  services.Set(&EngineServices::WideSlots, &hooks);
  for (const int cache : {16, 1}) {
    SCOPED_TRACE(cache);
    LogCapture log;
    g_loadedOnce.clear();
    const std::string dir = TempDir("slot-rules-again-" + std::to_string(cache));
    int well = 0;
    const std::string path = WriteWellsProject(dir, &well, kFarFrame, kFarWell, AddSecondWells);
    ExObject page{u"KvtSv1.AutoEx"};
    ASSERT_GT(LoadProject(page, path), 0);
    page.Put(u"dispModeLong", Int(1), {Int(5)});
    page.Put(u"viewScaleDenomi", Num(25000));
    page.As<CKvtSvAutoEx>()->GetCurrentMgr()->GetWaLine()->SetCacheSize(cache);
    const std::u16string tip = page.Text(u"getAttrTip", {Num(kFarWell.x + 1), Num(kFarWell.y + 1), Num(3), Int(1)});
    EXPECT_EQ(tip, cache == 16 ? u"52600\t31200\tWell A" : u"") << Utf8(tip);
  }
}
