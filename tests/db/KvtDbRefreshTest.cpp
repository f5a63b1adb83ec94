// The table refresh: records and selection of a layer table follow the
// layer, render keys are sorted out, colour storage is converted when a
// field changes, and frozen formulas are computed again.
#include <gtest/gtest.h>

#include "KvtDbFakeOwner.h"
#include "KvtDbTestSupport.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "util/EngineServices.h"
#include "db/edit/KvtDbFieldEdit.h"

// The layer has five elements and the third is not live. The refresh therefore grows the table
// from 2 records to 5 and leaves record 3 out of both the valid list and the selection.
TEST(KvtDbRefresh, LayerTableFollowsItsElements) {
  KvtDbFakeOwner layer;
  layer.live = {true, true, false, true, true};
  KvtDb table;
  table.SetLayer(&layer, 4);
  AddNamed(table, kFtInteger, u"N");
  table.SetRecordCount(2);
  // Record 5 lies beyond the two records the table has at this point. It survives because the
  // refresh takes over the layer's count of 5 as well.
  table.SetSelection({1, 3, 5});
  table.Refresh(0xffff);
  EXPECT_EQ(table.GetRecordCount(), 5);
  EXPECT_EQ(table.GetValidList(), std::vector<int>({1, 2, 4, 5}));
  EXPECT_EQ(table.Selection(), std::vector<int>({1, 5}));
}

TEST(KvtDbRefresh, OneIntegerRenderKeyRemains) {
  KvtDbFakeOwner layer;
  KvtDb table;
  table.SetLayer(&layer, 4);
  // Each field starts as both main and sub key. Of the two whole-number fields the later one, the
  // enum at index 1, stays main key and gives up its sub key. The real field loses the main key
  // and keeps the sub key.
  for (int type : {kFtInteger, kFtEnum, kFtReal, kFtColor}) {
    AddNamed(table, type, u"F");
    table.GetField(table.GetFieldCount() - 1)->RenderMainKey = 1;
    table.GetField(table.GetFieldCount() - 1)->RenderSubKey = 1;
  }
  table.Refresh(0xffff);
  EXPECT_EQ(table.GetField(0)->RenderMainKey, 0);
  EXPECT_EQ(table.GetField(1)->RenderMainKey, 1);
  EXPECT_EQ(table.GetField(1)->RenderSubKey, 0);
  EXPECT_EQ(table.GetField(2)->RenderMainKey, 0);
  EXPECT_EQ(table.GetField(2)->RenderSubKey, 1);
  EXPECT_EQ(table.GetField(3)->RenderSubKey, 1);
}

TEST(KvtDbRefresh, ColourStorageIsConverted) {
  KvtDb table;
  AddNamed(table, kFtColor, u"C");
  table.AddRecords(1, -1);
  table.SetInt(0, 1, static_cast<int>(RGB(255, 0, 0)));
  // The new definition is a copy that differs only in Cmyk. ChangeField must rewrite the stored
  // number, while GetColor converts back and still answers the same red.
  KvtDbField def(*table.GetField(0));
  def.Cmyk = 1;
  ASSERT_EQ(table.ChangeField(0, &def, nullptr), 1);
  EXPECT_EQ(static_cast<DWORD>(table.GetInt(0, 1)), RgbToCmyk(RGB(255, 0, 0)));
  EXPECT_EQ(table.GetColor(0, 1), RGB(255, 0, 0));
}

namespace {
// Stands in for the formula engine. Compiling answers a rising non-zero number, and a record's
// value is twice its number, so record 3 gives 6.
class CountingCalc : public KvtDbServices {
public:
  int compiled = 0;
  int CompileCalcField(KvtDb&, int) override { return ++compiled; }
  int CalcFieldValue(KvtDb&, int, int record, double* n, std::u16string*) override {
    *n = record * 2.0;
    return kDbCalcNumber;
  }
};
}  // namespace

TEST(KvtDbRefresh, FrozenFormulaIsComputedAgain) {
  CountingCalc calc;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Db, &calc);
  {
    KvtDb table;
    KvtDbField* f = new KvtDbField(kFtReal);
    f->CalcKind = 1;
    f->CalcTrigger = 1;
    table.InsertField(f);
    table.AddRecords(3, -1);
    EXPECT_EQ(table.GetDouble(0, 3), 0.0);  // stored, not yet computed
    ASSERT_EQ(RecalcStoredFields(table, nullptr), 1);
    // Computing again must not thaw the field: the trigger is still set after the new values are
    // stored.
    EXPECT_EQ(table.GetField(0)->CalcTrigger, 1);
    EXPECT_EQ(table.GetDouble(0, 3), 6.0);
    EXPECT_GT(calc.compiled, 0);
    AddNamed(table, kFtInteger, u"Plain");
    // A field without a formula is not computed, and the answer is 0.
    EXPECT_EQ(RecalcStoredField(table, 1, nullptr), 0);
  }
}
