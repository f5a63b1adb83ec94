// The INI form of the slot set: a set with two slots (one titled with a
// blank, over a layer file in a folder with a blank, one over a file that is
// gone) written and read into a new set; every value comes back, the path
// with a blank is one quoted field, the missing file keeps its line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxIniFile.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("wvec ini " + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::u16string File(const std::string& name) const { return HxU16FromUtf8((path / name).string()); }
  fs::path path;
};

std::u16string SaveArcLayer(const std::u16string& path, const std::u16string& title) {
  KvtLayer layer;
  LayerBuilder(layer).Arc({{0, 0}, {1, 1}});
  const _FPOINT corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  layer.SetCoordType(1);
  layer.SetCorners(corners);
  layer.SetTitle(title);
  layer.SetPathName(path);
  EXPECT_TRUE(layer.Save(path));
  return path;
}

std::unique_ptr<KvtWaLine> SetOf(int slots) {
  auto set = std::make_unique<KvtWaLine>();
  while (set->GetSlotCount() > slots) set->RemoveSlot(set->GetSlotCount() - 1, TRUE);
  while (set->GetSlotCount() < slots) set->AddSlot(nullptr);
  return set;
}

}  // namespace

TEST(KvtWaLineIni, ASetComesBackWithEveryValue) {
  HxConfSetTarget(u"@None");
  Folder folder;
  const std::u16string roads = SaveArcLayer(folder.File("roads.nav"), u"roads");
  const std::u16string gone = folder.File("gone.nav");
  auto set = SetOf(2);
  set->SetCacheSize(24);
  set->SetLayerOrder(1);
  KvtWvecSlot* a = set->GetSlot(0);
  a->SetTitle(u"main roads");
  a->SetVisible(FALSE);
  a->SetFlag(kWvecNoAttrInq);
  a->SetDispFlag(6);
  a->SetNoTextAlign(1);
  a->SetTextInScreen(1);
  a->SetLayerSlave(3);
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 50000;
  range.MaxDenomi = 1000.25f;
  a->SetScaleCtrl(range);
  KvtLayer layer;
  ASSERT_TRUE(layer.LoadFile(roads));
  layer.SetPathName(roads);
  ASSERT_EQ(a->AddLayer(&layer, 0), 0);
  a->GetLayerInfo(0)->Status = 0;
  a->GetLayerInfo(0)->Scale = range;
  // The second slot lists a file that is gone.
  KvtWvecSlot* b = set->GetSlot(1);
  _KvtLayerInfoSt record{};
  record.Status = 1;
  record.Path = b->AddString(gone.c_str());
  b->PutEntry(record);

  const std::u16string ini = folder.File("set.ini");
  ASSERT_EQ(set->WriteIni(ini), 1);
  // The path with a blank is one quoted field; denominators have at most 2 decimals.
  const std::u16string line = HxIniRead(ini, u"KvtWaLineSlot-1", u"Layer-1").value_or(u"");
  EXPECT_EQ(HxUtf8FromU16(line), "\"" + HxUtf8FromU16(roads) + "\" 0 1 50000 1000.25");
  EXPECT_EQ(HxUtf8FromU16(HxIniRead(ini, u"KvtWaLineSlot", u"SlotNum").value_or(u"")), "2");

  auto back = SetOf(1);
  ASSERT_EQ(back->ReadIni(ini), 1);
  ASSERT_EQ(back->GetSlotCount(), 2);
  EXPECT_EQ(back->GetCacheSize(), 24);
  EXPECT_EQ(back->GetLayerOrder(), 1);
  const KvtWvecSlot* ra = back->GetSlot(0);
  EXPECT_EQ(ra->GetTitle(), u"main roads");
  EXPECT_FALSE(ra->IsVisible());
  EXPECT_EQ(ra->GetFlag(), kWvecNoAttrInq);
  EXPECT_EQ(ra->GetDispFlag(), 6);
  EXPECT_EQ(ra->GetNoTextAlign(), 1);
  EXPECT_EQ(ra->GetTextInScreen(), 1);
  EXPECT_EQ(ra->GetLayerSlave(), 3);
  EXPECT_EQ(ra->GetScaleCtrl().Ctrl, 1);
  EXPECT_FLOAT_EQ(ra->GetScaleCtrl().MinDenomi, 50000);
  EXPECT_FLOAT_EQ(ra->GetScaleCtrl().MaxDenomi, 1000.25f);
  ASSERT_EQ(ra->GetCount(), 1);
  const _KvtLayerInfoSt* e = ra->GetLayerInfo(0);
  EXPECT_EQ(e->Status, 0);
  EXPECT_EQ(e->Scale.Ctrl, 1);
  EXPECT_FLOAT_EQ(e->Scale.MaxDenomi, 1000.25f);
  EXPECT_EQ(HxUtf8FromU16(ra->GetEntryTitle(e)), "roads");  // from the file's header
  EXPECT_GT(e->ArcCount, 0);
  EXPECT_EQ(HxUtf8FromU16(ra->GetEntryPath(e)), HxUtf8FromU16(roads));
  // The line of the missing file is kept.
  const KvtWvecSlot* rb = back->GetSlot(1);
  ASSERT_EQ(rb->GetCount(), 1);
  EXPECT_EQ(HxUtf8FromU16(rb->GetEntryPath(rb->GetLayerInfo(0))), HxUtf8FromU16(gone));
  EXPECT_EQ(rb->GetLayerInfo(0)->Status, 1);

  // Written again, the file says the same.
  const std::u16string again = folder.File("again.ini");
  ASSERT_EQ(back->WriteIni(again), 1);
  for (const char16_t* section : {u"KvtWaLineSlot-1", u"KvtWaLineSlot-2", u"KvtWaLineSlot", u"Cache"})
    EXPECT_EQ(HxUtf8FromU16(HxIniReadSection(again, section)), HxUtf8FromU16(HxIniReadSection(ini, section)))
        << HxUtf8FromU16(section);
}

TEST(KvtWaLineIni, MissingFilesKeysAndHugeCounts) {
  HxConfSetTarget(u"@None");
  Folder folder;
  auto set = SetOf(3);
  EXPECT_EQ(set->ReadIni(folder.File("none.ini")), 0);
  EXPECT_EQ(set->GetSlotCount(), 3);
  // A slot count far beyond any real set makes at most 1024 slots; missing keys read as their defaults.
  const std::u16string ini = folder.File("odd.ini");
  std::ofstream(HxUtf8FromU16(ini)) << "[KvtWaLineSlot]\nSlotNum=2000000000\n[KvtWaLineSlot-1]\nLayer-1=\nTitle=t\n";
  ASSERT_EQ(set->ReadIni(ini), 1);
  EXPECT_EQ(set->GetSlotCount(), 1024);
  EXPECT_EQ(set->GetSlot(0)->GetTitle(), u"t");
  EXPECT_TRUE(set->GetSlot(0)->IsVisible());
  EXPECT_EQ(set->GetSlot(0)->GetCount(), 0);
  EXPECT_EQ(set->GetCacheSize(), 0);
  EXPECT_EQ(set->GetLayerOrder(), 0);
}
