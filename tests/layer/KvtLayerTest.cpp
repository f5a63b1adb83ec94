#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "TestText.h"
#include "util/HxTestDir.h"
#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "doc/KvtIdRegistry.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/KvtLayerServices.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxNotify.h"
#include "util/HxSysInfo.h"

namespace {

std::vector<std::vector<UINT_PTR>> g_notices;

INT_PTR Record(UINT_PTR kind, UINT_PTR id, UINT_PTR owner, UINT_PTR code, UINT_PTR, UINT_PTR) {
  g_notices.push_back({kind, id, owner, code});
  return 0;
}

class KvtLayerTest : public ::testing::Test {
protected:
  void SetUp() override { HxSetJapanese(-1); }
  void TearDown() override { HxSetJapanese(0); }
};

}  // namespace

TEST_F(KvtLayerTest, NewLayersTakeConsecutiveIdsAndTitles) {
  auto* first = new KvtLayer;
  KvtLayer second;
  EXPECT_EQ(second.GetId(), first->GetId() + 1);
  EXPECT_EQ(second.GetTitle(), u"Layer" + HxFormatTestInt(second.GetId()));
  EXPECT_EQ(KvtLayer::FromId(first->GetId()), first);
  const int firstId = first->GetId();
  delete first;
  EXPECT_EQ(KvtLayer::FromId(firstId), nullptr);
  KvtLayer third;
  EXPECT_EQ(third.GetId(), second.GetId() + 1);
  EXPECT_EQ(KvtLayer::IsRegistered(&third), 1);
}

TEST_F(KvtLayerTest, JapaneseTitleHasNoSeparator) {
  HxSetJapanese(1);
  KvtLayer layer;
  EXPECT_EQ(layer.GetTitle(), u"レイヤー" + HxFormatTestInt(layer.GetId()));
}

TEST_F(KvtLayerTest, ChangingTheIdReRegistersWithoutRaisingTheCounter) {
  KvtLayer a;
  a.SetId(a.GetId() + 1);
  EXPECT_EQ(KvtLayer::FromId(a.GetId()), &a);
  KvtLayer b;  // takes the same ID: the registry now answers for it
  EXPECT_EQ(b.GetId(), a.GetId());
  EXPECT_EQ(KvtLayer::FromId(b.GetId()), &b);
}

// What a reader keeps of a layer by its change serial (a painter's thinned
// arcs) must not serve a layer that later takes its place and its ID, nor
// the elements loaded again into the layer.
TEST_F(KvtLayerTest, EveryLayerHasAChangeSerialOfItsOwnThatFreeingItsElementsRenews) {
  int64_t gone = 0;
  int id = 0;
  {
    KvtLayer a;
    gone = a.GetChangeSerial64();
    id = a.GetId();
    EXPECT_NE(gone, 0);
  }
  KvtLayer b;
  b.SetId(id);
  EXPECT_NE(b.GetChangeSerial64(), gone);
  const int64_t before = b.GetChangeSerial64();
  b.FreeElements();
  EXPECT_NE(b.GetChangeSerial64(), before);
  EXPECT_FALSE(b.IsModified());  // a new serial, not a change to save
}

// Freeing a layer's elements cuts the rows of the tables it made and makes
// none it had not: a layer freed at exit, after the tables' registry is
// gone, must not register a new table with it. Table IDs are handed out in
// turn, so a table made in between shows as a gap.
TEST_F(KvtLayerTest, FreeingElementsMakesNoTableThatWasNotMade) {
  const _FPOINT line[] = {{0, 0}, {1, 1}};
  KvtLayer layer;
  auto gone = std::make_unique<KvtLayer>();
  for (KvtLayer* l : {&layer, gone.get()}) ASSERT_GT(l->AddArc(line, 2, 0), 0);  // elements, not every table
  auto idOfNext = [] { return KvtDb().GetId(); };
  const int before = idOfNext();
  layer.FreeElements();
  gone.reset();
  EXPECT_EQ(idOfNext(), before + 1);
  KvtDb* points = layer.GetDb(KIND_PNT);
  ASSERT_NE(points, nullptr);
  points->SetRecordCount(3);
  layer.FreeElements();
  EXPECT_EQ(layer.GetDb(KIND_PNT), points);
  EXPECT_EQ(points->GetRecordCount(), 0);  // a made table's rows are cut
}

TEST_F(KvtLayerTest, EveryLayerOwnsFiveBoundTables) {
  KvtLayer layer;
  for (int kind : {1, 2, 3, 4, 5}) {
    KvtDb* table = layer.GetDb(kind);
    ASSERT_NE(table, nullptr) << kind;
    EXPECT_EQ(table->GetKind(), kind);
    EXPECT_EQ(table->GetLayer()->GetOwnerDocument(), &layer);
    EXPECT_FALSE(table->IsModified());
  }
  EXPECT_EQ(layer.GetDb(8), nullptr);
  EXPECT_FALSE(layer.IsModified());
}

// A layer makes its tables when they are first asked for: a table asked
// for after the layer was renamed and locked is the table it would have had
// from the start, and threads asking at once all get the same one.
TEST_F(KvtLayerTest, TablesAskedForLateAreTheTablesMadeEarly) {
  const auto shape = [](KvtLayer& layer) {
    layer.SetTitle(u"Roads");
    layer.SetEditLock(1, FALSE);
    layer.SetEditLock2(2, FALSE);
  };
  KvtLayer early;
  for (int kind : {1, 2, 3, 4, 5}) ASSERT_TRUE(early.GetDb(kind));
  shape(early);
  KvtLayer late;
  shape(late);
  std::vector<std::vector<KvtDb*>> seen(8);
  std::vector<std::thread> threads;
  for (auto& tables : seen)
    threads.emplace_back([&late, &tables] {
      for (int kind : {1, 2, 3, 4, 5}) tables.push_back(late.GetDb(kind));
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 5; ++i) {
    const int kind = i + 1;
    SCOPED_TRACE(kind);
    KvtDb* table = late.GetDb(kind);
    ASSERT_TRUE(table);
    for (const auto& tables : seen) EXPECT_EQ(tables[i], table);
    EXPECT_EQ(table->GetTitle(), early.GetDb(kind)->GetTitle());
    EXPECT_EQ(table->GetLayer()->GetOwnerDocument(), &late);
    EXPECT_EQ(table->GetKind(), kind);
    for (int level = 0; level < 4; ++level) {
      EXPECT_EQ(table->IsEditable(level), early.GetDb(kind)->IsEditable(level)) << level;
      EXPECT_EQ(table->IsEditable2(level), early.GetDb(kind)->IsEditable2(level)) << level;
    }
    EXPECT_FALSE(table->IsModified());
  }
  EXPECT_EQ(late.GetDb(KIND_ARC)->GetTitle(), u"Roads-Arc");
  EXPECT_EQ(late.IsModified(), early.IsModified());
}

TEST_F(KvtLayerTest, RenamingRetitlesTablesThatFollowTheLayer) {
  KvtLayer layer;
  layer.SetTitle(u"A");
  struct Case {
    int kind;
    std::u16string before;
    int fixed;
    std::u16string after;
  } cases[] = {
      {1, u"A-Arc", 0, u"B-Arc"},          // the old default
      {2, u"Mine", 0, u"B-Node"},          // any title without the fixed flag
      {3, u"Mine", 1, u"Mine"},            // kept: fixed and not the old default
      {4, u"", 1, u"B-Point"},             // empty titles always follow
  };
  for (const Case& c : cases) {
    layer.GetDb(c.kind)->KvtBase::SetTitle(c.before);
    layer.SetDbTitleFixed(c.kind, c.fixed);
  }
  layer.GetDb(5)->KvtBase::SetTitle(u"Cells");
  layer.GetDb(1)->KvtBase::SetModified(FALSE);
  layer.SetTitle(u"B");
  for (const Case& c : cases) EXPECT_EQ(layer.GetDb(c.kind)->GetTitle(), c.after) << c.kind;
  EXPECT_EQ(layer.GetDb(5)->GetTitle(), u"Cells");
  EXPECT_FALSE(layer.GetDb(1)->KvtBase::IsModified());
}

TEST_F(KvtLayerTest, ModifiedNoticesOnlyOnChange) {
  KvtLayer layer;
  NotifyCallback old = NotifySetCallback(&Record);
  const int level = NotifySetLevel(10);
  g_notices.clear();
  layer.SetModified(TRUE);
  layer.SetModified(TRUE);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0][0], 2u);
  EXPECT_EQ(g_notices[0][1], static_cast<UINT_PTR>(layer.GetId()));
  layer.GetDb(1)->KvtBase::SetModified(TRUE);
  layer.ClearModified();
  EXPECT_FALSE(layer.IsModified());
  EXPECT_FALSE(layer.GetDb(1)->IsModified());
  NotifySetLevel(level);
  NotifySetCallback(old);
}

TEST_F(KvtLayerTest, TableModifiedMarksTheLayerModified) {
  KvtLayer layer;
  layer.GetDb(3)->KvtBase::SetModified(TRUE);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_FALSE(layer.KvtBase::IsModified());
}

TEST_F(KvtLayerTest, RenderNamesByKind) {
  KvtLayer layer;
  layer.SetRenderName(0, u"Set");
  for (int kind : {1, 2, 3, 4, 5}) EXPECT_EQ(*layer.GetRenderName(kind), u"Set");
  layer.ClearModified();
  layer.SetRenderName(6, u"Other");
  EXPECT_FALSE(layer.IsModified());
  EXPECT_EQ(layer.GetRenderName(6), nullptr);
  layer.SetRenderName(1, u"Roads");
  EXPECT_EQ(*layer.GetRenderName(1), u"Roads");
  EXPECT_TRUE(layer.IsModified());
}

TEST_F(KvtLayerTest, OptionSettersMarkOnlyChanges) {
  KvtLayer layer;
  layer.SetNoTextAlign(0);
  layer.SetNoQDisp(1, 0);
  EXPECT_FALSE(layer.IsModified());
  layer.SetNoQDisp(1, 1);
  EXPECT_EQ(layer.GetNoQDisp(1), 1);
  EXPECT_EQ(layer.GetNoQDisp(0), 0);
  EXPECT_TRUE(layer.IsModified());
  layer.ClearModified();
  layer.SetOrder(0);
  layer.SetLayerFlag(0);
  EXPECT_FALSE(layer.IsModified());
  layer.SetLayerFlag(3);
  EXPECT_TRUE(layer.IsModified());
}

TEST_F(KvtLayerTest, SetDbExchangesIdsAndKeepsTheOldTableAlive) {
  KvtLayer layer;
  KvtDb* old = layer.GetDb(1);
  const int oldId = old->GetId();
  auto* fresh = new KvtDb;
  const int freshId = fresh->GetId();
  EXPECT_EQ(layer.SetDb(1, fresh, 2), 1);
  EXPECT_EQ(layer.GetDb(1), fresh);
  EXPECT_EQ(fresh->GetId(), oldId);
  EXPECT_EQ(old->GetId(), freshId);
  EXPECT_EQ(KvtDb::FindById(freshId), old);
  EXPECT_EQ(KvtDb::FindById(oldId), fresh);
  EXPECT_EQ(fresh->GetKind(), 1);
  EXPECT_EQ(layer.SetDb(9, old, 0), 0);
  delete old;
}

TEST_F(KvtLayerTest, VisibilityChangesOnlyWhenDifferent) {
  KvtLayer layer;
  EXPECT_TRUE(layer.IsVisible());
  layer.SetVisible(TRUE);
  layer.SetVisible(FALSE);
  EXPECT_FALSE(layer.IsVisible());
}

namespace {

struct ProjectMarks : KvtLayerServices {
  int marks = 0;
  void MarkProjectModified(KvtMgr*) override { ++marks; }
};

}  // namespace

// A change of visibility marks the owner project once; the same value marks
// nothing. A layer registered from its header is read in full when it is
// made visible, and not when it is hidden.
TEST_F(KvtLayerTest, VisibilityMarksTheProjectAndLoadsADeferredLayer) {
  HxTestDir dir;
  {
    KvtLayer source;
    LayerBuilder(source).Arc({_FPOINT(0, 0, 0), _FPOINT(1, 1, 0)});
    ASSERT_EQ(source.Save(dir.WPath("roads.nav")), 1);
  }
  // A layer registered from its header: hiding it reads nothing, showing it
  // reads it in full.
  KvtLayer pending;
  ASSERT_EQ(pending.LoadInfoFile(dir.WPath("roads.nav"), 1, nullptr), 1);
  pending.SetLoadState(KvtLoadDeferred);
  ASSERT_TRUE(pending.IsVisible());
  pending.SetVisible(FALSE);
  EXPECT_EQ(pending.GetLoadState(), KvtLoadDeferred);
  EXPECT_EQ(pending.GetTableCount(KIND_ARC), 0);
  pending.SetVisible(TRUE);
  EXPECT_NE(pending.GetLoadState(), KvtLoadDeferred);
  EXPECT_EQ(pending.GetTableCount(KIND_ARC), 1);

  // The owner project is marked once per change, never for the same value.
  ProjectMarks services;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Layer, &services);
  static char project;  // stands for a project: only its registry entry is used
  KvtLayer layer;
  layer.SetMgrId(KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&project)));
  layer.SetVisible(TRUE);
  EXPECT_EQ(services.marks, 0);
  layer.SetVisible(FALSE);
  layer.SetVisible(FALSE);
  EXPECT_EQ(services.marks, 1);
  layer.SetVisible(TRUE);
  EXPECT_EQ(services.marks, 2);
  layer.SetMgrId(0);
}

TEST_F(KvtLayerTest, LabelFontFromSettings) {
  HxTestDir dir;
  dir.Write("s.ini", "[SystemEnvMgr]\nLayerFontSize=9\nLayerFontFace=IPAGothic\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  KvtLayer layer;
  HxConfSetTarget(u"@None");
  const LayerDisp* d = layer.GetLayerDisp(1, 0);
  EXPECT_EQ(d->Font.lfHeight, 12);
  EXPECT_EQ(d->Font.lfWidth, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(d->Font.lfFaceName)), u"IPAGothic");
  KvtLayer plain;
  EXPECT_EQ(plain.GetLayerDisp(1, 0)->Font.lfHeight, LayerDisp().Font.lfHeight);
}

TEST_F(KvtLayerTest, DisplayRecordDefaults) {
  KvtLayer layer;
  struct Case {
    int kind, bk;
    BYTE s0, s1, s2;
  } cases[] = {{2, 0, 1, 1, 0}, {2, 1, 0, 0, 0}, {1, 0, 1, 1, 1}, {1, 1, 1, 0, 1},
               {4, 0, 1, 1, 0}, {4, 1, 1, 1, 0}, {3, 0, 1, 0, 0}, {5, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    const LayerDisp* d = layer.GetLayerDisp(c.kind, c.bk);
    EXPECT_EQ(d->LDShape[0], c.s0) << c.kind << "/" << c.bk;
    EXPECT_EQ(d->LDShape[1], c.s1) << c.kind << "/" << c.bk;
    EXPECT_EQ(d->LDShape[2], c.s2) << c.kind << "/" << c.bk;
    EXPECT_EQ(d->LDAttrib[6], 1);
    EXPECT_EQ(d->SizeFix, 1);
  }
  EXPECT_EQ(layer.GetLayerDisp(1, 5), layer.GetLayerDisp(1, 1));
  EXPECT_EQ(layer.GetLayerDisp(8, 0), nullptr);
}

TEST_F(KvtLayerTest, SetLayerDispCountsOneByteOfTheFace) {
  KvtLayer layer;
  LayerDisp d;
  layer.CopyLayerDisp(3, 0, d);
  EXPECT_EQ(layer.SetLayerDisp(3, 0, d), 0);
  EXPECT_FALSE(layer.IsModified());
  d.Font.lfFaceName[3] ^= 1;
  EXPECT_EQ(layer.SetLayerDisp(3, 0, d), 1);
  EXPECT_TRUE(layer.IsModified());
}
