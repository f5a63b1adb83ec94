// The attribute table as a document: registry, identity, title, settings read
// at construction, the modified flag's notices, access rules through the
// owner layer, table information and the pair map.
#include <gtest/gtest.h>

#include "KvtDbFakeOwner.h"
#include "KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "util/HxNotify.h"
#include "db/link/KvtDbLinkState.h"

TEST(KvtDb, NewTableIsEmptyAndRegistered) {
  KvtDb table;
  EXPECT_EQ(table.GetFieldCount(), 0);
  EXPECT_EQ(table.GetRecordCount(), 0);
  // Capacity starts at 1 while the record count is 0, so capacity must not be read as a number of
  // records.
  EXPECT_EQ(table.GetCapacity(), 1);
  EXPECT_EQ(KvtDb::FindById(table.GetId()), &table);
  EXPECT_EQ(KvtDb::IsRegistered(&table), 1);
  EXPECT_EQ(KvtDb::IsRegistered(nullptr), 0);
  // 100 is also what a stored value below 1 reads as, so a table that was never given a value and
  // one given 0 look alike.
  EXPECT_EQ(table.GetOptionValue(), 100);
  EXPECT_EQ(table.GetUndoDepth(), 50);
  // Without a layer, code 2 agrees with code 0, the record count. Once a layer is set the two can
  // differ, as LayerTableCountsLiveElementsAsValid shows.
  EXPECT_EQ(table.GetInfo(2), table.GetInfo(0));
}

TEST(KvtDb, TitleCarriesTheId) {
  KvtDb table;
  const std::u16string id = HxU16FromAscii(std::to_string(table.GetId()));
  const std::u16string title = table.GetTitle();
  // Either prefix passes, so the test does not depend on the language the title is made in.
  EXPECT_TRUE(title == u"DB-" + id || title == u"属性データベース-" + id);
}

TEST(KvtDb, DestroyedTableLeavesRegistry) {
  int id = 0;
  {
    // The inner block ends the table's life before the lookup, and the ID is kept outside because
    // the table can no longer be asked for it.
    KvtDb table;
    id = table.GetId();
  }
  EXPECT_EQ(KvtDb::FindById(id), nullptr);
}

TEST(KvtDb, SetIdMovesTheEntryAndKeepsLaterIdsAbove) {
  KvtDb a;
  const int high = a.GetId() + 1000;
  a.SetId(high);
  EXPECT_EQ(KvtDb::FindById(high), &a);
  a.SetId(high);  // same ID: nothing changes
  EXPECT_EQ(KvtDb::FindById(high), &a);
  KvtDb b;
  // A new table must get an ID above one set by hand. Otherwise the counter could later reach that
  // ID and two tables would claim the same entry.
  EXPECT_GT(b.GetId(), high);
}

TEST(KvtDb, UndoDepthAndFontComeFromTheSettings) {
  struct Case {
    const char* ini;
    int depth, height;
  } cases[] = {
      {"[SystemEnvMgr]\nUndoDbNum=-5\nDbFontSize=9\n", 0, 12},
      {"[SystemEnvMgr]\nDbFontSize=10\nDbFontFace=IPAGothic\n", 50, 13},
  };
  for (const Case& c : cases) {
    // The scope has to come before the table, because the table reads its settings while it is
    // constructed.
    KvtDbSettingsScope scope(c.ini);
    KvtDb table;
    // A negative depth reads as 0, which also makes EnableUndo(1) answer 0. A missing key gives
    // 50.
    EXPECT_EQ(table.GetUndoDepth(), c.depth);
    EXPECT_EQ(table.EnableUndo(1), c.depth > 0 ? 1 : 0);
    // The height is not the configured size: 9 gives 12 and 10 gives 13, which fits size * 4 / 3
    // with the fraction dropped.
    EXPECT_EQ(table.GetFont().lfHeight, c.height);
    EXPECT_EQ(table.GetFont().lfWidth, 0);
  }
  KvtDbSettingsScope scope("[SystemEnvMgr]\nDbFontFace=IPAGothic\n");
  KvtDb table;
  EXPECT_EQ(std::u16string(table.GetFont().lfFaceName), u"IPAGothic");
}

namespace {
struct Notice {
  UINT_PTR kind, id;
};
// The callback is a plain function without a context pointer, so the notices are collected in a
// global that the test clears first.
std::vector<Notice> g_notices;
INT_PTR Record(UINT_PTR kind, UINT_PTR id, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) {
  g_notices.push_back({kind, id});
  return 0;
}
}  // namespace

TEST(KvtDb, ModifiedFlagIsReportedOnceWithTheLayerId) {
  KvtDbFakeOwner layer;
  KvtDb table;
  table.SetLayer(&layer, 3);
  g_notices.clear();
  NotifyCallback old = NotifySetCallback(Record);
  table.SetModified(TRUE);
  table.SetModified(TRUE);
  // The old callback goes back before the ASSERT, which leaves the test on failure and would
  // otherwise keep Record installed.
  NotifySetCallback(old);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].kind, 2u);
  // The notice carries the ID of the layer's document, not the ID of the table that changed.
  EXPECT_EQ(g_notices[0].id, static_cast<UINT_PTR>(layer.doc.GetId()));
}

TEST(KvtDb, EditingNeedsTheLayerAndAWritableLink) {
  KvtDbFakeOwner layer;
  KvtDb table;
  EXPECT_TRUE(table.IsEditable(0));
  SetLinkActive(table, 1);
  EXPECT_FALSE(table.IsEditable(0));
  table.SetLinkWritable(1);
  EXPECT_TRUE(table.IsEditable(0));
  // A writable link makes the table editable again but does not open its values: the two questions
  // have separate answers.
  EXPECT_EQ(table.CanEditValues(0), 0);

  table.SetLayer(&layer, 1);
  EXPECT_EQ(table.CanEditStructure(0), 0);
  // With level 5 on the owner, a request at level 3 is refused and one at level 5 passes.
  layer.doc.SetEditLevel(0, 5);
  EXPECT_FALSE(table.IsEditable(3));
  EXPECT_FALSE(table.CheckEditLevel(3));
  EXPECT_TRUE(table.IsEditable(5));
  // With this flag the owner's level no longer counts, so the level 3 refused above now passes.
  table.SetAccessFlags(0, KvtAccessSelfOnly);
  EXPECT_TRUE(table.IsEditable(3));
}

TEST(KvtDb, InfoCountsStatusBytes) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"A");
  table.AddRecords(3, -1);
  // Cleared after the records are added, so that the single SetInt below is the only change codes
  // 6 and 7 can count.
  table.ClearStatus();
  EXPECT_EQ(table.GetInfo(7), 0);
  table.SetInt(0, 2, 9);
  EXPECT_EQ(table.GetInfo(0), 3);
  EXPECT_EQ(table.GetInfo(3), table.GetCapacity());
  EXPECT_EQ(table.GetInfo(6), 1);
  EXPECT_EQ(table.GetInfo(7), 1);
  EXPECT_EQ(table.GetInfo(99), 0);
}

TEST(KvtDb, LayerTableCountsLiveElementsAsValid) {
  KvtDbFakeOwner layer;
  // Records count from 1 and valid positions from 0. Records 1, 3 and 4 are live, so position 1 is
  // record 3 and record 4 is at position 2.
  layer.live = {true, false, true, true};
  KvtDb table;
  table.SetLayer(&layer, 3);
  table.SetRecordCount(4);
  EXPECT_EQ(table.GetInfo(2), 3);
  int record = 0;
  EXPECT_EQ(table.GetValidRecord(1, &record), 1);
  EXPECT_EQ(record, 3);
  int index = 0;
  EXPECT_EQ(table.IndexOfValidRecord(4, &index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(table.IndexOfValidRecord(2, &index), 0);
  EXPECT_EQ(table.IsRecordValid(2), 0);
}

TEST(KvtDb, PairMapKeysOnBothInts) {
  KvtDb table;
  table.SetPairValue(1, 2, 10);
  table.SetPairValue(1, 3, 11);
  table.SetPairValue(1, 2, 12);
  int v = 0;
  EXPECT_EQ(table.GetPairValue(1, 2, &v), 1);
  EXPECT_EQ(v, 12);
  table.RemovePairValue(1, 2);
  EXPECT_EQ(table.GetPairValue(1, 2, &v), 0);
  // The first int fills the upper 32 bits of the key and the second the lower: (1, 3) becomes
  // 4294967299. It is the only pair left after the removal.
  EXPECT_EQ(table.GetPairMap().begin()->first, (int64_t{1} << 32) | 3);
}

TEST(KvtDb, OptionValueBelowOneReadsAsHundred) {
  KvtDb table;
  table.SetOptionValue(0);
  EXPECT_EQ(table.GetOptionValue(), 100);
  table.SetOptionValue(7);
  EXPECT_EQ(table.GetOptionValue(), 7);
}
