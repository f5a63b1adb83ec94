// The vector-layer slots and their set: entries, the scale test, the layer
// cache's eviction, drawing order, loading through the cache.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "doc/KvtIdRegistry.h"
#include "layer/route/NetSlotSet.h"
#include "util/EngineServices.h"
#include "util/HxFileTemp.h"
#include "util/HxNotify.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"

namespace {

std::u16string Num(int n) { return HxU16FromAscii(std::to_string(n)); }

// A layer of one arc from (x, y) to (x + 1, y + 1), titled and with a path.
std::unique_ptr<KvtLayer> ArcLayer(const std::u16string& title, const std::u16string& path, double x = 0,
                                   double y = 0) {
  auto layer = std::make_unique<KvtLayer>();
  LayerBuilder(*layer).Arc({{x, y}, {x + 1, y + 1}});
  const _FPOINT corners[4] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
  layer->SetCoordType(1);
  layer->SetCorners(corners);
  layer->SetTitle(title);
  layer->SetPathName(path);
  return layer;
}

// Layer files written to the temporary folder, removed at the end.
struct LayerFiles {
  std::vector<std::u16string> paths;
  ~LayerFiles() {
    for (const auto& p : paths) std::remove(HxUtf8FromU16(p).c_str());
  }
  std::u16string Add(double x, double y) {
    const std::u16string path = HxMakeTempFile(u"wvec-", u".nav");
    auto layer = ArcLayer(u"L" + Num(static_cast<int>(paths.size())), path, x, y);
    EXPECT_TRUE(layer->Save(path));
    paths.push_back(path);
    return path;
  }
};

// A set with `slots` slots (the setting's default is 32).
std::unique_ptr<KvtWaLine> SetOf(int slots) {
  auto set = std::make_unique<KvtWaLine>();
  while (set->GetSlotCount() > slots) set->RemoveSlot(set->GetSlotCount() - 1, TRUE);
  while (set->GetSlotCount() < slots) set->AddSlot(nullptr);
  set->SetCacheSize(16);
  return set;
}

}  // namespace

TEST(KvtWvecSlot, ScaleTestRoundsAndTakesTheRange) {
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 50000;
  range.MaxDenomi = 1000;
  const struct {
    double s;
    int visible;
  } cases[] = {{25000, 1}, {50000.4, 1}, {50000.6, 0}, {60000, 0}, {999, 0}, {999.6, 1}, {0, 1}, {-5, 1}};
  for (const auto& c : cases) EXPECT_EQ(KvtWvecSlot::IsScaleVisible(range, c.s), c.visible) << c.s;
  range.Ctrl = 0;
  for (double s : {1.0, 999.0, 60000.0, 1e9}) EXPECT_EQ(KvtWvecSlot::IsScaleVisible(range, s), 1) << s;
  // Small denominators round to tenths.
  range = ScaleDispControl{1, 5.0f, 2.0f};
  EXPECT_EQ(KvtWvecSlot::IsScaleVisible(range, 5.04), 1);
  EXPECT_EQ(KvtWvecSlot::IsScaleVisible(range, 5.06), 0);
  EXPECT_EQ(KvtWvecSlot::IsScaleVisible(range, 1.96), 1);
}

TEST(KvtWvecSlot, EntriesByPathIgnoringCaseAndTitlesExactly) {
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  auto a = ArcLayer(u"roads", u"/data/Roads.nav");
  auto b = ArcLayer(u"rivers", u"/data/roads.NAV");
  EXPECT_EQ(slot->AddLayer(a.get(), 0), 0);
  EXPECT_TRUE(slot->IsModified());
  slot->ClearModified();
  EXPECT_EQ(slot->AddLayer(b.get(), 0), 0);  // the same file: overwritten
  EXPECT_EQ(slot->GetCount(), 1);
  EXPECT_FALSE(slot->IsModified());
  EXPECT_EQ(std::u16string(slot->GetEntryTitle(slot->GetLayerInfo(0))), u"rivers");
  EXPECT_EQ(slot->GetLayerInfo(0)->ArcCount, 1);
  EXPECT_EQ(slot->GetLayerInfo(0)->NodeCount, 2);
  EXPECT_EQ(slot->GetLayerInfo(0)->State & kWvecEntryLoaded, kWvecEntryLoaded);

  auto c = ArcLayer(u"rivers", u"/data/other.nav");
  EXPECT_EQ(slot->AddLayer(c.get(), 0), 1);
  _KvtLayerInfoSt copy{};
  EXPECT_EQ(slot->FindEntry(u"rivers", &copy), 1);  // the later one
  EXPECT_EQ(copy.State & kWvecEntryCached, 0);
  EXPECT_EQ(slot->FindEntry(u"Rivers", nullptr), -1);
  EXPECT_EQ(slot->HasElements(1, 1), 1);  // arcs
  EXPECT_EQ(slot->HasElements(1, 3), 0);  // no polygons
  EXPECT_EQ(slot->HasElements(2, 1), 0);
  EXPECT_EQ(slot->LoadLayer(2), nullptr);  // index == count
  EXPECT_EQ(slot->GetLayerInfo(-1), nullptr);
  EXPECT_EQ(slot->MoveEntry(0, 2), 0);
  EXPECT_EQ(slot->SwapEntries(0, 1), 1);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(0))), u"/data/other.nav");
  HxRotRect rect;
  ASSERT_EQ(slot->GetEntryRect(0, rect), 1);
  EXPECT_DOUBLE_EQ(rect.cx, 0.5);
  EXPECT_DOUBLE_EQ(rect.width, 1);

  // Without a path a layer is refused; a memory layer gets "@" and its title.
  auto untitled = std::make_unique<KvtLayer>();
  EXPECT_EQ(slot->AddLayer(untitled.get(), 0), -1);
  untitled->SetTitle(u"mem");
  EXPECT_EQ(slot->AddLayer(untitled.get(), kWvecAddMemory), 2);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(2))), u"@mem");
  slot->RemoveMemoryEntries();
  EXPECT_EQ(slot->GetCount(), 2);
}

TEST(KvtWvecSlot, MovesSortsAndCompactsThePool) {
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  std::vector<std::unique_ptr<KvtLayer>> layers;
  for (const char16_t* t : {u"c", u"a", u"b"}) {
    layers.push_back(ArcLayer(t, u"@" + std::u16string(t)));
    ASSERT_GE(slot->AddLayer(layers.back().get(), 0), 0);
  }
  auto titles = [&] {
    std::u16string out;
    for (int i = 0; i < slot->GetCount(); ++i) out += slot->GetEntryTitle(slot->GetLayerInfo(i));
    return out;
  };
  EXPECT_EQ(slot->MoveEntry(0, 2), 1);
  EXPECT_EQ(titles(), u"bca");
  slot->SortByTitle(1);
  EXPECT_EQ(titles(), u"abc");
  slot->SortByTitle(0);
  EXPECT_EQ(titles(), u"cba");
  // Replaced texts stay in the pool until a refresh compacts it: then the
  // pool holds path and title of each entry in entry order.
  slot->SetEntryTitle(slot->GetLayerInfo(0), u"cc");
  ASSERT_EQ(slot->Refresh(0, nullptr), 1);
  int expected = 4;
  for (int i = 0; i < slot->GetCount(); ++i) {
    const _KvtLayerInfoSt* e = slot->GetLayerInfo(i);
    EXPECT_EQ(e->Path, expected);
    expected += static_cast<int>(2 * (std::u16string(slot->GetEntryPath(e)).size() + 1));
    EXPECT_EQ(e->Title, expected);
    expected += static_cast<int>(2 * (std::u16string(slot->GetEntryTitle(e)).size() + 1));
  }
  EXPECT_EQ(titles(), u"ccba");
}

TEST(KvtWvecSlot, RefreshWithoutProjectStoresFullPaths) {
  LayerFiles files;
  const std::u16string path = files.Add(0, 0);
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  auto layer = ArcLayer(u"t", path);
  ASSERT_EQ(slot->AddLayer(layer.get(), 0), 0);
  slot->GetLayerInfo(0)->State = 0;
  slot->GetLayerInfo(0)->Status = 0;
  ASSERT_EQ(slot->Refresh(1, nullptr), 1);  // headers read again
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(0))), path);
  EXPECT_EQ(slot->GetLayerInfo(0)->State & kWvecEntryLoaded, kWvecEntryLoaded);
  EXPECT_EQ(slot->GetLayerInfo(0)->Status, 0);  // kept across the refresh
}

// Refresh with bit 1 reads each entry's whole file: the layer's extent
// becomes the bounding box of its elements, the entry is filled from it
// (its Status kept), and the packed layer is saved to its file.
TEST(KvtWvecSlot, RefreshTwoTakesTheElementsExtentIntoEntryAndFile) {
  LayerFiles files;
  const std::u16string path = files.Add(10, 20);  // one arc (10, 20)-(11, 21)
  {
    KvtLayer stale;
    ASSERT_TRUE(stale.LoadFile(path));
    const _FPOINT wide[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    stale.SetCorners(wide);
    ASSERT_TRUE(stale.Save(path));
  }
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  KvtLayer entry;
  ASSERT_TRUE(entry.LoadFile(path));
  entry.SetPathName(path);
  ASSERT_EQ(slot->AddLayer(&entry, 0), 0);
  HxRotRect rect;
  ASSERT_TRUE(slot->GetEntryRect(0, rect));
  EXPECT_DOUBLE_EQ(rect.width, 100);
  slot->GetLayerInfo(0)->State = 0;
  slot->GetLayerInfo(0)->Status = 0;
  ASSERT_EQ(slot->Refresh(2, nullptr), 1);
  ASSERT_TRUE(slot->GetEntryRect(0, rect));
  EXPECT_DOUBLE_EQ(rect.cx, 10.5);
  EXPECT_DOUBLE_EQ(rect.cy, 20.5);
  EXPECT_DOUBLE_EQ(rect.width, 1);
  EXPECT_DOUBLE_EQ(rect.height, 1);
  EXPECT_EQ(slot->GetLayerInfo(0)->State & kWvecEntryLoaded, kWvecEntryLoaded);
  EXPECT_EQ(slot->GetLayerInfo(0)->Status, 0);
  KvtLayer saved;
  ASSERT_TRUE(saved.LoadFile(path));
  ASSERT_TRUE(saved.GetRotRect(rect));
  EXPECT_DOUBLE_EQ(rect.width, 1);
}

// A ".navzz" name whose file the archive read cannot take (a plain layer
// file under that name) is loaded by the layer's own reader.
TEST(KvtWvecSlot, ANavzzNameOfAPlainFileIsReadByTheLayersReader) {
  LayerFiles files;
  const std::u16string plain = files.Add(3, 4);
  const std::u16string named = plain + u"zz";
  ASSERT_EQ(std::rename(HxUtf8FromU16(plain).c_str(), HxUtf8FromU16(named).c_str()), 0);
  files.paths.push_back(named);
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  auto layer = ArcLayer(u"zz", named, 3, 4);
  ASSERT_EQ(slot->AddLayer(layer.get(), 0), 0);
  const std::shared_ptr<KvtLayer> loaded = slot->LoadLayer(0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetElementCount(KIND_ARC, 0), 1);
  EXPECT_EQ(loaded->GetPathNameRaw(), named);
}

namespace {

// A project for the slots as the services see it: its file in `folder`,
// password "pw", and a layer loader that notes what it was given.
struct SlotProjectHooks {
  static inline std::u16string projectFile;
  struct Call {
    std::u16string path, password;
    int mode = 0;
  };
  static inline std::vector<Call> calls;
  static KvtLayer* Load(const char16_t* path, const char16_t* password, int mode, int* error, HxProgress* progress) {
    calls.push_back({path, password, mode});
    return KvtWaLine::LoadLayerFile(path, u"", mode, error, progress);
  }
  explicit SlotProjectHooks(const std::u16string& file) {
    projectFile = file;
    calls.clear();
    hooks.path = [](KvtMgr*) { return projectFile; };
    hooks.password = [](KvtMgr*) { return std::u16string(u"pw"); };
    hooks.isNetLinked = [](KvtMgr*) { return 0; };
    hooks.loadLayer = &Load;
    services.Set(&EngineServices::WideSlots, &hooks);
  }
  WvecProjectHooks hooks;
  EngineServicesScope services;
  // A registered stand-in for the project, never dereferenced here.
  static int Id() {
    static char stand;
    static const int id = KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&stand));
    return id;
  }
};

}  // namespace

// With a project: the layer loader gets the entry's path resolved against
// the project's file, the project's password and mode 7; Refresh (0)
// stores the paths relative to the project's file.
TEST(KvtWvecSlot, AProjectsSlotsLoadThroughItsLoaderAndStoreRelativePaths) {
  LayerFiles files;
  const std::u16string path = files.Add(5, 6);
  const std::u16string folder = path.substr(0, path.find_last_of(u'/') + 1);
  const std::u16string name = path.substr(folder.size());
  SlotProjectHooks project(folder + u"project.kvt");
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  auto layer = ArcLayer(u"t", path, 5, 6);
  ASSERT_EQ(slot->AddLayer(layer.get(), 0), 0);
  set->SetMgrId(SlotProjectHooks::Id());
  slot->SetMgrId(SlotProjectHooks::Id());
  ASSERT_NE(slot->GetMgr(), nullptr);
  ASSERT_EQ(slot->Refresh(0, nullptr), 1);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(0))), name);
  const std::shared_ptr<KvtLayer> loaded = slot->LoadLayer(0);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(SlotProjectHooks::calls.size(), 1u);
  EXPECT_EQ(SlotProjectHooks::calls[0].path, path);
  EXPECT_EQ(SlotProjectHooks::calls[0].password, u"pw");
  EXPECT_EQ(SlotProjectHooks::calls[0].mode, 7);
  EXPECT_EQ(loaded->GetPathNameRaw(), path);
}

TEST(KvtWaLine, EvictsTheOldestQuarterInPathOrder) {
  auto set = SetOf(1);
  // Sixteen layers stamped 100..115, counter 116.
  KvtWaLine::SetUseCounter(100);
  for (int i = 0; i < 16; ++i) set->PutCached(std::make_shared<KvtLayer>(), u"p" + Num(100 + i));
  EXPECT_EQ(KvtWaLine::GetUseCounter(), 116u);
  set->PutCached(std::make_shared<KvtLayer>(), u"new");
  EXPECT_EQ(set->GetCachedStamp(u"new"), 116u);
  EXPECT_EQ(set->GetCachedCount(), 12);
  for (int i = 100; i <= 104; ++i) EXPECT_FALSE(set->IsCached(u"p" + Num(i))) << i;
  EXPECT_TRUE(set->IsCached(u"p105"));

  // Stamps 10 and 1000..1014: only the one stamped 10 goes.
  set->FlushCache();
  KvtWaLine::SetUseCounter(10);
  set->PutCached(std::make_shared<KvtLayer>(), u"z-old");
  KvtWaLine::SetUseCounter(1000);
  for (int i = 0; i < 15; ++i) set->PutCached(std::make_shared<KvtLayer>(), u"a" + Num(i));
  set->PutCached(std::make_shared<KvtLayer>(), u"new");
  EXPECT_EQ(set->GetCachedCount(), 16);
  EXPECT_FALSE(set->IsCached(u"z-old"));

  // A layer found again leaves the candidates.
  set->FlushCache();
  KvtWaLine::SetUseCounter(100);
  for (int i = 0; i < 16; ++i) set->PutCached(std::make_shared<KvtLayer>(), u"p" + Num(100 + i));
  ASSERT_NE(set->FindCached(u"p100"), nullptr);
  set->PutCached(std::make_shared<KvtLayer>(), u"new");
  EXPECT_TRUE(set->IsCached(u"p100"));
  EXPECT_FALSE(set->IsCached(u"p101"));
}

TEST(KvtWaLine, CacheLimitFlushesOnlyWhenItMust) {
  auto set = SetOf(1);
  auto fill = [&] {
    set->FlushCache();
    for (int i = 0; i < 12; ++i) set->PutCached(std::make_shared<KvtLayer>(), u"k" + Num(i));
  };
  fill();
  set->SetCacheSize(0);
  EXPECT_EQ(set->GetCachedCount(), 0);
  EXPECT_EQ(set->GetCacheSize(), 16);
  fill();
  set->SetCacheSize(20);
  EXPECT_EQ(set->GetCachedCount(), 12);
  EXPECT_EQ(set->GetCacheSize(), 20);
  set->SetCacheSize(8);
  EXPECT_EQ(set->GetCachedCount(), 0);
  EXPECT_EQ(set->GetCacheSize(), 8);
}

TEST(KvtWaLine, SlotsOrderTitlesAndNotices) {
  KvtWaLine set;
  ASSERT_EQ(set.GetSlotCount(), 32);
  EXPECT_EQ(set.GetSlot(0)->GetTitle(), u"SLOT-1");
  EXPECT_EQ(set.GetSlot(0)->GetOwner(), &set);
  EXPECT_FALSE(set.GetSlot(0)->IsModified());
  EXPECT_EQ(set.AddSlot(u""), 33);
  EXPECT_EQ(set.GetSlot(32)->GetTitle(), u"SLOT-33");
  EXPECT_EQ(set.FindSlot(u"slot-1"), -1);
  EXPECT_EQ(set.FindSlot(u"SLOT-1"), 0);
  EXPECT_EQ(set.GetSlot(33), nullptr);
  EXPECT_EQ(set.RemoveSlot(33, TRUE), 0);

  auto three = SetOf(3);
  three->GetSlot(0)->SetOrder(5);
  three->GetSlot(2)->SetOrder(5);
  std::vector<int> order;
  EXPECT_EQ(three->GetDrawOrder(order, 0), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
  auto layer = ArcLayer(u"x", u"@x");
  three->GetSlot(1)->AddLayer(layer.get(), 0);
  EXPECT_EQ(three->GetDrawOrder(order, 1), 1);
  EXPECT_EQ(order, (std::vector<int>{1}));
  EXPECT_EQ(three->CountLayers(), 1);

  static int notices;
  notices = 0;
  NotifyCallback old = NotifySetCallback([](UINT_PTR kind, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) {
    if (kind == 11) ++notices;
    return INT_PTR{0};
  });
  three->ClearModified();
  notices = 0;
  three->SetModified(TRUE);
  three->SetModified(TRUE);
  EXPECT_EQ(notices, 1);
  NotifySetCallback(old);
}

TEST(KvtWaLine, MemoryLayersLiveOnlyInTheCache) {
  auto set = SetOf(2);
  KvtWvecSlot* slot = set->GetSlot(0);
  auto* layer = ArcLayer(u"mem", u"").release();
  ASSERT_EQ(slot->AddLayer(layer, kWvecAddMemory | kWvecAddCache), 0);  // the cache takes it
  EXPECT_EQ(slot->LoadLayer(0).get(), layer);
  _KvtLayerInfoSt copy{};
  EXPECT_EQ(slot->FindEntry(u"mem", &copy), 0);
  EXPECT_EQ(copy.State & kWvecEntryCached, kWvecEntryCached);
  EXPECT_EQ(slot->GetLayerInfo(0)->State & kWvecEntryCached, 0);

  // RemoveAll of a slot with entries empties the whole set's cache; of an
  // empty slot it leaves the cache alone.
  set->GetSlot(1)->RemoveAll();
  EXPECT_EQ(set->GetCachedCount(), 1);
  auto other = ArcLayer(u"o", u"@o");
  ASSERT_EQ(set->GetSlot(1)->AddLayer(other.release(), kWvecAddCache), 0);
  EXPECT_EQ(set->GetCachedCount(), 2);
  set->GetSlot(1)->RemoveAll();
  EXPECT_EQ(set->GetCachedCount(), 0);
  EXPECT_EQ(slot->LoadLayer(0), nullptr);  // dropped with the cache
  EXPECT_EQ(slot->GetCount(), 1);
}

TEST(KvtWaLine, HeldLayersOutliveEvictionWhileMerged) {
  LayerFiles files;
  auto set = SetOf(1);
  KvtWvecSlot* slot = set->GetSlot(0);
  for (int i = 0; i < 40; ++i) {
    const std::u16string path = files.Add(i * 10.0, 0);
    auto info = ArcLayer(u"L" + Num(i), path, i * 10.0, 0);
    ASSERT_EQ(slot->AddLayer(info.get(), 0), i);
  }
  std::vector<std::shared_ptr<KvtLayer>> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(slot->LoadLayer(i));
    ASSERT_NE(held.back(), nullptr) << i;
  }
  EXPECT_LE(set->GetCachedCount(), 16);
  KvtLayer merged;
  for (const auto& layer : held) ASSERT_TRUE(merged.MergeLayer(layer.get(), 1, nullptr));
  merged.RefreshTables(0xffff);
  EXPECT_EQ(merged.CountArcs(), 40);
  // A cached layer comes back as the same object.
  auto again = slot->LoadLayer(39);
  EXPECT_EQ(again, held.back());
}

TEST(KvtWaLine, RouteSearchesFindTheSlotByTitle) {
  LayerFiles files;
  auto set = SetOf(3);
  set->GetSlot(1)->SetTitle(u"roads");
  set->GetSlot(2)->SetTitle(u"roads");
  EXPECT_EQ(set->FindNetSlots(u"roads"), nullptr);  // no slot of that title holds entries
  for (int i = 0; i < 3; ++i) {
    auto info = ArcLayer(u"r" + Num(i), files.Add(i * 10.0, 0), i * 10.0, 0);
    ASSERT_GE(set->GetSlot(2)->AddLayer(info.get(), 0), 0);
  }
  NetSlotSet* net = set->FindNetSlots(u"roads");
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->GetEntryCount(), 3);
  HxArray<int> listed;
  int arcs = 0;
  EXPECT_EQ(ListNetSlotsInBox(net, 1, _FRECT(9, -1, 12, 2), listed, arcs), 1);
  ASSERT_EQ(listed.GetSize(), 1);
  EXPECT_EQ(listed[0], 1);
  EXPECT_EQ(arcs, 1);
  KvtLayer* layer = net->LoadLayer(1);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->CountArcs(), 1);
  EXPECT_EQ(set->FindNetSlots(u"Roads"), nullptr);
}
