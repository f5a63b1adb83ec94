// The display mode document: its mode record, copies, the per-layer records
// captured from and applied to a project's layers, and the draw order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeOrder.h"
#include "project/KvtMgr.h"
#include "util/HxNotify.h"
#include "util/HxSysInfo.h"
#include "project/dispmode/ProjectDispModes.h"

namespace {

// The byte view lets a test check a member by its offset in the record, so a shifted layout fails
// even where the member names still compile.
const uint8_t* Bytes(const _DISPMODE* m) { return reinterpret_cast<const uint8_t*>(m); }

// The layer comes from plain new and is handed to AddLayer, and no test deletes it. The flag is
// cleared after the title is set, so the layer starts unmodified whatever SetTitle does to it.
KvtLayer* DispModeLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->ClearModified();
  return layer;
}

// Keeps the codes alone, so comparing two lists this way ignores Skip; a test that cares about
// Skip reads the entry itself.
std::vector<uint16_t> Codes(const std::vector<_KvtPaintDrawOrder>& order) {
  std::vector<uint16_t> codes;
  for (const _KvtPaintDrawOrder& e : order) codes.push_back(e.ID);
  return codes;
}

// The first member of an entry is Skip and the last is ID, so each code here gets an entry with
// Skip 0.
std::vector<_KvtPaintDrawOrder> Order(std::initializer_list<uint16_t> codes) {
  std::vector<_KvtPaintDrawOrder> order;
  for (uint16_t c : codes) order.push_back({0, 0, c});
  return order;
}

// The interface language is state shared by all tests in the process. It is set before each test
// because the default title depends on it, and set to 0 afterwards so that a test that switches to
// Japanese does not affect the next one.
class DispMode : public ::testing::Test {
protected:
  void SetUp() override {
    HxSetJapanese(-1);
  }
  void TearDown() override { HxSetJapanese(0); }
};

// A global because the callback is a plain function without a context argument. The test that
// counts sets it to 0 first.
int g_notices = 0;
// Counts notices of kind 13 alone, so notices of other kinds sent meanwhile do not disturb the
// result.
INT_PTR CountDispModeNotice(UINT_PTR kind, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) {
  if (kind == 13) ++g_notices;
  return 0;
}

}  // namespace

TEST_F(DispMode, NewModeRecordHoldsTheDefaults) {
  KvtDispMode mode;
  const uint8_t* m = Bytes(mode.GetModeRecord());
  int32_t size, version;
  // memcpy reads the two integers without asking for any alignment of the byte pointer.
  std::memcpy(&size, m, 4);
  std::memcpy(&version, m + 4, 4);
  EXPECT_EQ(size, 520);
  EXPECT_EQ(version, 5);
  // Offset -> default of every byte switch set in a new display mode; all
  // other bytes from 8 to 519 are 0.
  const std::map<int, uint8_t> set = {
      {20, 1}, {21, 1}, {22, 1},  // Wai, WaLine, BkPicture
      {24, 1}, {25, 1},           // GridCoord, GridAuto
      {27, 1}, {30, 1}, {33, 1},  // SemiCoordConv, Union, QuickShape
      {39, 1}, {270, 1},          // EditShapeDisp, DKShapeDisp
      // current layer: ArcLine, TNode, JNode, Pnt, PolFill, Frame, Image, ScaleCtrl
      {96 + 0, 1}, {96 + 4, 1}, {96 + 5, 1}, {96 + 8, 1}, {96 + 12, 1}, {96 + 16, 1}, {96 + 17, 1}, {96 + 18, 1},
      // other layers: ArcLine, Pnt, Frame, Image, ScaleCtrl
      {180 + 0, 1}, {180 + 8, 1}, {180 + 16, 1}, {180 + 17, 1}, {180 + 18, 1}};
  // Starts at 8 because bytes 0 to 7 are the size and version checked above. An offset missing
  // from the map must hold 0, so a new nonzero default fails here until it is added. Both layer
  // blocks use the same inner offsets: the Pnt switch is at 96 + 8 = 104 for the current layer and
  // at 180 + 8 = 188 for the others.
  for (int at = 8; at < 520; ++at) {
    const auto it = set.find(at);
    EXPECT_EQ(m[at], it == set.end() ? 0 : it->second) << "offset " << at;
  }
  EXPECT_EQ(mode.GetTitle(), u"Standard");
  EXPECT_EQ(mode.GetLayerDispCount(), 0);
  // The list starts with one entry, so an empty result proves that GetDrawOrder replaces the
  // caller's content instead of adding to it.
  std::vector<_KvtPaintDrawOrder> order{{0, 0, 7}};
  mode.GetDrawOrder(order);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(mode.IsModified(), 0);
  EXPECT_EQ(KvtDispMode::FindRegistered(mode.GetId()), &mode);
}

TEST_F(DispMode, JapaneseInterfaceTitlesItStandardInJapanese) {
  // The switch comes before the mode is built, so a title chosen during construction already sees
  // it.
  HxSetJapanese(1);
  KvtDispMode mode;
  EXPECT_EQ(mode.GetTitle(), u"標準");
}

TEST_F(DispMode, CopyModeRecordTakesTheBytesAsVersion6AndMarksModified) {
  _DISPMODE source;
  // The fill covers Size and Version too, so 520 and 6 below cannot have come from the source.
  // Only the 512 bytes from offset 8 on are taken as they are.
  std::memset(&source, 0x5A, sizeof source);
  KvtDispMode mode;
  mode.CopyModeRecord(&source);
  const uint8_t* m = Bytes(mode.GetModeRecord());
  EXPECT_EQ(mode.GetModeRecord()->Size, 520);
  EXPECT_EQ(mode.GetModeRecord()->Version, 6);
  EXPECT_EQ(std::memcmp(m + 8, Bytes(&source) + 8, 512), 0);
  EXPECT_EQ(mode.IsModified(), 1);
  // A null source is accepted and leaves the version at 6.
  mode.CopyModeRecord(nullptr);
  EXPECT_EQ(mode.GetModeRecord()->Version, 6);
}

TEST_F(DispMode, ModifiedFlagReportsOnlyChanges) {
  KvtDispMode mode;
  // The callback is shared by the whole process, so the previous one is kept and put back at the
  // end of the test.
  NotifyCallback old = NotifySetCallback(&CountDispModeNotice);
  NotifyLevelGuard level(9);
  g_notices = 0;
  // A new mode is unmodified, so FALSE changes nothing and sends no notice. Of the two TRUE calls
  // only the first is a change, which gives one notice in all.
  mode.SetModified(FALSE);
  EXPECT_EQ(g_notices, 0);
  mode.SetModified(TRUE);
  mode.SetModified(TRUE);
  EXPECT_EQ(g_notices, 1);
  NotifySetCallback(old);
}

TEST_F(DispMode, CopyFromKeepsTheSourceFlagAndTakesItsSerial) {
  KvtDispMode source;
  source.SetTitle(u"Night");
  source.GetModeRecord()->Grid = 1;
  source.SetDrawOrder(Order({2, 101}));
  LayerDispMode record;
  record.m_strTitle = u"\\Roads";
  source.AddLayerDispMode(record);
  source.SetModified(TRUE);
  KvtDispMode copy;
  // The target is marked first, so the 0 checked below shows that CopyFrom clears the target's
  // flag and not merely that it was never set.
  copy.SetModified(TRUE);
  copy.CopyFrom(&source);
  EXPECT_EQ(source.IsModified(), 1);
  EXPECT_EQ(copy.IsModified(), 0);
  EXPECT_EQ(copy.GetChangeSerial(), source.GetChangeSerial());
  EXPECT_EQ(copy.GetTitle(), u"Night");
  EXPECT_EQ(copy.GetModeRecord()->Grid, 1);
  ASSERT_EQ(copy.GetLayerDispCount(), 1);
  EXPECT_EQ(copy.GetLayerDispMode(0)->m_strTitle, u"\\Roads");
  std::vector<_KvtPaintDrawOrder> order;
  copy.GetDrawOrder(order);
  EXPECT_EQ(Codes(order), (std::vector<uint16_t>{2, 101}));

  // Unlike CopyFrom, Clone gives an object whose change serial is 0 and not the source's. It has
  // an id of its own, and the caller must delete it.
  std::unique_ptr<KvtDispMode> clone(source.Clone(kDispModeAll));
  EXPECT_NE(clone->GetId(), source.GetId());
  EXPECT_EQ(clone->GetChangeSerial(), 0);
  EXPECT_EQ(clone->GetLayerDispCount(), 1);
  EXPECT_EQ(source.IsModified(), 1);
}

TEST_F(DispMode, FindLayerDispModeByPathThenTitle) {
  KvtDispMode mode;
  // The records are added in this order, and the index in each case below refers to it.
  for (const char16_t* title : {u"\\Base\\Roads", u"\\Rivers", u"Lakes"}) {
    LayerDispMode r;
    r.m_strTitle = title;
    mode.AddLayerDispMode(r);
  }
  struct Case {
    const char16_t* key;
    int index;  // -1: none
  };
  const Case cases[] = {
      {u"\\Base\\Roads", 0}, {u"\\Roads", -1},  // a leading backslash matches only exactly
      {u"Roads", 0},                             // the last path part
      {u"Rivers", 1},                            // the title without its backslash
      {u"Base\\Roads", 0},                       // likewise
      {u"Lakes", 2},         {u"roads", -1},  // case counts
      {u"", -1},
  };
  for (const Case& c : cases) {
    LayerDispMode* found = mode.FindLayerDispMode(c.key);
    // Compares addresses, so the lookup must return the stored record itself, which a caller can
    // then change in place.
    EXPECT_EQ(found, c.index < 0 ? nullptr : mode.GetLayerDispMode(c.index));
  }
  EXPECT_EQ(mode.FindLayerDispMode(nullptr), nullptr);
  // With three records the valid indexes are 0 to 2; one step outside either end gives null.
  EXPECT_EQ(mode.GetLayerDispMode(-1), nullptr);
  EXPECT_EQ(mode.GetLayerDispMode(3), nullptr);
}

TEST_F(DispMode, CaptureWithVisibleOnlyLeavesHiddenLayersEmpty) {
  KvtMgr project;
  for (const char16_t* title : {u"A", u"B", u"C"}) project.AddLayer(DispModeLayer(title));
  project.FindLayerByName(u"B")->SetVisible(FALSE);
  project.FindLayerByName(u"C")->SetRenderName(KIND_ARC, u"Blue");
  KvtDispMode mode;
  // With 1 as the second argument a hidden layer still takes a place in the list, as a record with
  // id 0 and no title. Record 1 is therefore the empty one for B, and C stays at index 2, the same
  // as its place in the project.
  mode.Capture(&project, 1);
  ASSERT_EQ(mode.GetLayerDispCount(), 3);
  EXPECT_EQ(mode.GetLayerDispMode(0)->m_strTitle, u"\\A");
  EXPECT_EQ(mode.GetLayerDispMode(0)->m_nStatus, 1);
  EXPECT_EQ(mode.GetLayerDispMode(1)->m_nLayerId, 0);
  EXPECT_TRUE(mode.GetLayerDispMode(1)->m_strTitle.empty());
  EXPECT_EQ(mode.GetLayerDispMode(2)->m_strRender[1], u"Blue");
  // With 0 hidden layers are captured as well. Record 1 now belongs to B and has status 2 for
  // hidden, so the earlier list was rebuilt and not extended.
  mode.Capture(&project, 0);
  EXPECT_EQ(mode.GetLayerDispMode(1)->m_nStatus, 2);
  // Capturing from a null project empties the list.
  mode.Capture(nullptr, 0);
  EXPECT_EQ(mode.GetLayerDispCount(), 0);
}

TEST_F(DispMode, ApplyFindsLayersWhoseFoldersAreGone) {
  KvtMgr project;
  KvtLayer* roads = DispModeLayer(u"Roads");
  project.AddLayer(roads);
  KvtDispMode mode;
  LayerDispMode r;
  r.m_nLayerId = 99;
  // Neither folder exists in the project, so the full path matches nothing and the layer is
  // reached through the last part, Roads.
  r.m_strTitle = u"\\Old\\Gone\\Roads";
  r.m_nStatus = 2;
  r.m_strRender[1] = u"Red";
  r.PolFillLevel = 7;
  mode.AddLayerDispMode(r);
  // This record matches no layer. Apply has to pass over it, and the other record must still take
  // effect.
  LayerDispMode unknown;
  unknown.m_strTitle = u"\\Nowhere";
  mode.AddLayerDispMode(unknown);
  mode.Apply(&project, 1);
  EXPECT_FALSE(roads->IsVisible());
  EXPECT_EQ(*roads->GetRenderName(KIND_ARC), u"Red");
  EXPECT_EQ(roads->GetPolFillLevel(), 7);
  EXPECT_EQ(KvtPrjFindLayerByTrimmedPath(project, u"\\Old\\Gone\\Roads"), roads);
  EXPECT_EQ(KvtPrjFindLayerByTrimmedPath(project, u"Nothing"), nullptr);
}

TEST_F(DispMode, StatusZeroLeavesVisibilityAlone) {
  KvtLayer layer;
  // The layer is hidden first, so a status 0 wrongly treated as "show" would be seen. ApplyToLayer
  // reports 1 even though the visibility stays as it was.
  layer.SetVisible(FALSE);
  LayerDispMode r;
  r.m_nStatus = 0;
  EXPECT_EQ(r.ApplyToLayer(layer), 1);
  EXPECT_FALSE(layer.IsVisible());
  r.m_nStatus = 1;
  r.ApplyToLayer(layer);
  EXPECT_TRUE(layer.IsVisible());
}

TEST_F(DispMode, ApplyMatchesFieldsByNameTypeAndOrder) {
  // Fields: 0 "Name" (type 1), 1 "Name" (type 3), 2 "Name" (type 3), 3 "Width".
  KvtLayer layer;
  KvtDb* table = layer.GetDb(KIND_ARC);
  table->AddFieldNamed(1, u"Name", 0, 20);
  table->AddFieldNamed(3, u"Name", 0, 0);
  table->AddFieldNamed(3, u"Name", 0, 0);
  table->AddFieldNamed(3, u"Width", 0, 0);
  // The types are read back from the table, so the cases do not rely on AddFieldNamed storing its
  // first argument unchanged.
  const int type0 = table->GetField(0)->Type, type1 = table->GetField(1)->Type;
  // With equal types the cases could not tell a match by type from a match by name.
  ASSERT_NE(type0, type1);
  struct Case {
    const char16_t* name;
    int type;
    int order;
    int field;  // the field that takes the keys
  };
  // The name narrows the candidates first, then the type, and the order counts only among several
  // fields of the right type. For "Name" with type1 the candidates are fields 1 and 2: order 2
  // picks field 2, while order 9 fits neither and falls back to field 1. With type 12345 the order
  // 2 is not consulted, although a field "Name" stands at index 2, and field 0 is taken.
  const Case cases[] = {
      {u"NAME", type0, 9, 0},   // one of that type; case ignored
      {u"Name", type1, 2, 2},   // two of that type: the order decides
      {u"Name", type1, 9, 1},   // no order matches: the first of the type
      {u"Name", 12345, 2, 0},   // no type matches: the first of the name
      {u"width", 0, 0, 3},
  };
  for (const Case& c : cases) {
    // The table is shared by all cases, so a key left by the previous case would be mistaken for a
    // wrong match.
    for (int j = 0; j < table->GetFieldCount(); ++j) table->GetField(j)->DispKeyF = 0;
    LayerDispMode r;
    r.m_nLayerId = 1;
    LayerDispField f;
    f.Name = c.name;
    f.Type = c.type;
    f.Order = c.order;
    f.DispKeyF = 5;
    r.m_Fields[1].push_back(f);
    r.ApplyToLayer(layer);
    for (int j = 0; j < table->GetFieldCount(); ++j)
      EXPECT_EQ(table->GetField(j)->DispKeyF, j == c.field ? 5 : 0) << "field " << j;
  }
  // The list starts with 42 to show that old content is dropped. The result is 4 although three
  // indexes come back, so the number of matches has to be taken from the list.
  std::vector<int> found{42};
  EXPECT_EQ(table->FindFieldsByName(u"nAmE", found), 4);
  EXPECT_EQ(found, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispMode, OnlyTheLastRenderKeySurvives) {
  KvtLayer layer;
  KvtDb* table = layer.GetDb(KIND_POL);
  table->AddFieldNamed(3, u"A", 0, 0);
  table->AddFieldNamed(3, u"B", 0, 0);
  table->AddFieldNamed(3, u"C", 0, 0);
  // No record names C, yet its key must be gone afterwards: applying clears the keys of the whole
  // table and not only those of the fields it matches. A and B both ask for the key, and B wins
  // because it comes later.
  table->GetField(2)->RenderMainKey = 1;
  LayerDispMode r;
  for (const char16_t* name : {u"A", u"B"}) {
    LayerDispField f;
    f.Name = name;
    f.RenderKey = 1;
    r.m_Fields[2].push_back(f);
  }
  r.m_nLayerId = 1;
  r.ApplyToLayer(layer);
  EXPECT_EQ(table->GetField(0)->RenderMainKey, 0);
  EXPECT_EQ(table->GetField(1)->RenderMainKey, 1);
  EXPECT_EQ(table->GetField(2)->RenderMainKey, 0);
}

TEST_F(DispMode, CaptureTakesTheFieldKeys) {
  KvtLayer layer;
  KvtDb* table = layer.GetDb(KIND_PNT);
  table->AddFieldNamed(3, u"Height", 0, 0);
  table->GetField(0)->DispKeyB = 2;
  table->GetField(0)->RenderSubKey = 4;
  LayerDispMode r;
  // The list at index 3 belongs to the point table, index 1 to the arc table and index 2 to the
  // polygon table. Order takes the field's index in its table, which is 0 here.
  ASSERT_EQ(r.CaptureLayer(layer), 1);
  ASSERT_EQ(r.m_Fields[3].size(), 1u);
  EXPECT_EQ(r.m_Fields[3][0].Name, u"Height");
  EXPECT_EQ(r.m_Fields[3][0].DispKeyB, 2);
  EXPECT_EQ(r.m_Fields[3][0].RenderSubKey, 4);
  EXPECT_EQ(r.m_Fields[3][0].Order, 0);
  EXPECT_TRUE(r.m_Fields[1].empty());  // a table without fields
}

TEST(DrawOrder, CompletionFillsShortListsFromTheDefaults) {
  std::vector<_KvtPaintDrawOrder> order;
  CompleteDrawOrder(order);
  ASSERT_EQ(order.size(), 84u);
  for (int i = 0; i < 84; ++i) EXPECT_EQ(order[static_cast<size_t>(i)].ID, GetDefaultDrawCode(i));
  EXPECT_EQ(order[0].ID, 41);
  EXPECT_EQ(order[83].ID, 8102);

  // A present entry keeps its Skip value when the list is completed. The 23 defaults before code 2
  // go in ahead of it and move it from index 0 to 23, its own default place.
  order = {{1, 0, 2}};
  CompleteDrawOrder(order);
  ASSERT_EQ(order.size(), 84u);
  EXPECT_EQ(order[23].ID, 2);
  EXPECT_EQ(order[23].Skip, 1);
  for (int i = 0; i < 84; ++i) EXPECT_EQ(order[static_cast<size_t>(i)].ID, GetDefaultDrawCode(i));

  // By default 2 stands at index 23 and 101 at 27; the list asks for the reverse, and that
  // relative order must survive. The first 23 defaults push 101 to index 23, then 1, 1001 and 821
  // go in at 24 to 26 and push 2 to 27.
  order = Order({101, 2});
  CompleteDrawOrder(order);
  std::vector<uint16_t> expected;
  for (int i = 0; i <= 22; ++i) expected.push_back(static_cast<uint16_t>(GetDefaultDrawCode(i)));
  for (uint16_t c : {101, 1, 1001, 821, 2}) expected.push_back(c);
  for (int i = 28; i < 84; ++i) expected.push_back(static_cast<uint16_t>(GetDefaultDrawCode(i)));
  EXPECT_EQ(Codes(order), expected);
}

TEST(DrawOrder, FullListsAndUnknownCodesStay) {
  // A list that already has 84 entries is left alone even when it repeats one code and lacks the
  // others.
  std::vector<_KvtPaintDrawOrder> order(84, _KvtPaintDrawOrder{0, 0, 101});
  CompleteDrawOrder(order);
  EXPECT_EQ(Codes(order), std::vector<uint16_t>(84, 101));

  // 999 keeps its place; every missing code goes in at its default index,
  // so the present 41 is pushed behind all of them.
  order = Order({999, 41});
  CompleteDrawOrder(order);
  // The 84 default codes and the unknown 999 make 85. Code 41 starts at index 1, and the 83
  // missing codes inserted ahead of it move it to index 84.
  ASSERT_EQ(order.size(), 85u);
  EXPECT_EQ((std::vector<uint16_t>{order[0].ID, order[1].ID, order[2].ID, order[84].ID}),
            (std::vector<uint16_t>{999, 31, 21, 41}));
}

TEST_F(DispMode, ProjectHoldsADefaultAndNamedDisplayModes) {
  KvtMgr project;
  ASSERT_NE(project.GetDispMode(), nullptr);
  // Index -1 stands for the project's own mode; the named modes count from 0.
  EXPECT_EQ(project.GetDispModeAt(-1), project.GetDispMode());
  EXPECT_EQ(project.GetDispModeAt(0), nullptr);
  project.ClearModified();
  // The project's flag covers its default mode in both directions: marking the mode marks the
  // project, and clearing the project clears the mode.
  project.GetDispMode()->SetModified(TRUE);
  EXPECT_EQ(project.IsModified(), 1);
  project.ClearModified();
  EXPECT_EQ(project.GetDispMode()->IsModified(), 0);
  for (const char16_t* title : {u"A", u"B", u"C"}) project.AddLayer(DispModeLayer(title));
  auto* named = new KvtDispMode;
  named->SetTitle(u"Night");
  named->GetModeRecord()->Grid = 1;
  named->SetDrawOrder(Order({5}));
  // The mode was built without layer records. Adding it with 1 as the second argument fills them
  // from the three layers of the project.
  ASSERT_EQ(project.AddDispMode(named, 1), 1);
  EXPECT_EQ(named->GetLayerDispCount(), 3);
  EXPECT_EQ(project.GetDispModeCount(), 1);
  EXPECT_EQ(project.FindDispMode(u"Night"), named);
  EXPECT_EQ(project.GetDispModeById(named->GetId()), named);
  EXPECT_EQ(project.AddDispMode(nullptr, 0), 0);

  // Selecting copies the named mode into the default one and does not swap the objects, so def
  // stays valid through the second selection below.
  ASSERT_EQ(KvtPrjSelectDispMode(project, 0, 1), 1);
  KvtDispMode* def = project.GetDispMode();
  EXPECT_EQ(def->GetTitle(), u"Night");
  EXPECT_EQ(def->GetModeRecord()->Grid, 1);
  EXPECT_EQ(def->GetLayerDispCount(), 0);  // the per-layer records are not copied
  // Selecting by name brings the three per-layer records along as well, unlike the call above.
  ASSERT_EQ(KvtPrjSelectDispModeByName(project, u"Night"), 1);
  EXPECT_EQ(def->GetLayerDispCount(), 3);

  EXPECT_EQ(project.RemoveDispMode(named->GetId(), 0, 1), 1);
  EXPECT_EQ(project.GetDispModeCount(), 0);
}

TEST_F(DispMode, MovedDisplayModeTakesTheTargetPlaceAndMarksTheProject) {
  KvtMgr project;
  std::vector<KvtDispMode*> modes;
  for (const char16_t* title : {u"A", u"B", u"C"}) {
    auto* mode = new KvtDispMode;
    mode->SetTitle(title);
    ASSERT_EQ(project.AddDispMode(mode, 0), 1);
    modes.push_back(mode);
  }
  project.ClearModified();
  // The target index comes first and the source second. C is taken from index 2 and put at 0, so
  // A, B, C becomes C, A, B.
  ASSERT_EQ(project.MoveDispMode(0, 2), 1);
  EXPECT_EQ(project.IsModified(), 1);
  EXPECT_EQ(project.GetDispModeAt(0), modes[2]);
  EXPECT_EQ(project.GetDispModeAt(1), modes[0]);
  EXPECT_EQ(project.GetDispModeAt(2), modes[1]);
  // Cleared again so that the refused move below can be shown to leave the project unmarked.
  project.ClearModified();
  EXPECT_EQ(project.MoveDispMode(0, 7), 0);  // no item at the source index
  EXPECT_EQ(project.IsModified(), 0);
}
