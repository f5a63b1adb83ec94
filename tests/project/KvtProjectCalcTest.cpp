// Calculated fields of tables inside a project: the project's key list, its
// current layer, and the scale and rotation of the view attached to it, read
// through the services the project installs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../db/KvtCalcTestTable.h"
#include "db/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"

namespace {

struct Value {
  int kind;
  double number;
  std::u16string text;
};

// Adds a calculated field (extended syntax) to the table and evaluates it
// for record 1 through the installed services.
Value Eval(KvtDb& table, const char16_t* definition) {
  if (table.GetRecordCount() < 1) table.SetRecordCount(1);
  const int field = calctest::AddCalcField(table, definition, calctest::kX);
  KvtDbServices& services = KvtDbGetServices();
  EXPECT_EQ(services.CompileCalcField(table, field), 1);
  Value v{0, -1, u"(untouched)"};
  v.kind = services.CalcFieldValue(table, field, 1, &v.number, &v.text);
  return v;
}

KvtLayer* NewLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  return layer;
}

class ProjectCalc : public ::testing::Test {
protected:
  void SetUp() override { KvtProjectInstallServices(); }
};

}  // namespace

TEST_F(ProjectCalc, SystemVariablesReadTheProject) {
  auto owned = std::make_unique<KvtDb>();  // the project lists its tables but does not own them
  KvtDb* own = owned.get();
  KvtMgr project;
  KvtLayer* current = NewLayer(u"Roads");
  KvtLayer* other = NewLayer(u"Rivers");
  project.AddLayer(current);
  project.AddLayer(other);
  ASSERT_NE(project.SetBaseLayer(current->GetId(), 0), 0);
  project.SetViewScale(2500);
  project.SetViewRotation(-30.5);
  project.SetKey(u"Region", u"Kanto");
  ASSERT_NE(project.AddDb(own), 0);
  KvtDb lone;

  struct Row {
    const char* where;
    KvtDb* table;
    const char16_t* definition;
    int kind;
    double number;
    const char16_t* text;  // null: not checked
  } rows[] = {
      {"current layer", current->GetDb(1), u"$IsForeground", kCalcNumberResult, 1, u"1"},
      {"other layer", other->GetDb(1), u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"project table", own, u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"no project", &lone, u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"layer", current->GetDb(1), u"$DispScaleDenomi", kCalcNumberResult, 2500, u"2500"},
      {"project table", own, u"$DispScaleDenomi", kCalcNumberResult, 2500, u"2500"},
      {"no project", &lone, u"$DispScaleDenomi", kCalcNumberResult, 0, u"0"},
      {"layer", other->GetDb(1), u"$ViewRot", kCalcNumberResult, -30.5, u"-30.5"},
      {"project table", own, u"$ViewRot * 2", kCalcNumberResult, -61, u"-61"},
      {"no project", &lone, u"$ViewRot", kCalcNumberResult, 0, u"0"},
      {"layer", current->GetDb(1), u"$Region", kCalcTextResult, 0, u"Kanto"},
      {"project table", own, u"$Region & '-' & $DispScaleDenomi", kCalcTextResult, 2500, u"Kanto-2500"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    SCOPED_TRACE(std::string(r.definition, r.definition + std::char_traits<char16_t>::length(r.definition)));
    ASSERT_NE(r.table, nullptr);
    const Value v = Eval(*r.table, r.definition);
    EXPECT_EQ(v.kind, r.kind);
    EXPECT_DOUBLE_EQ(v.number, r.number);
    if (r.text) {
      EXPECT_EQ(v.text, r.text);
    }
  }
}

TEST_F(ProjectCalc, FollowsTheProjectWhenItChanges) {
  KvtMgr project;
  KvtLayer* a = NewLayer(u"A");
  KvtLayer* b = NewLayer(u"B");
  project.AddLayer(a);
  project.AddLayer(b);
  project.SetBaseLayer(a->GetId(), 0);
  EXPECT_EQ(Eval(*b->GetDb(1), u"$IsForeground").number, 0);
  project.SetBaseLayer(b->GetId(), 0);
  EXPECT_EQ(Eval(*b->GetDb(1), u"$IsForeground").number, 1);
  EXPECT_EQ(Eval(*a->GetDb(1), u"$IsForeground").number, 0);

  // A key the project does not hold leaves the name unusable; the layer's
  // own key list comes before the project's.
  EXPECT_EQ(Eval(*a->GetDb(1), u"$Missing").kind, kCalcFail);
  project.SetKey(u"Owner", u"project");
  a->SetKey(u"Owner", u"layer");
  EXPECT_EQ(Eval(*a->GetDb(1), u"$Owner").text, u"layer");
  EXPECT_EQ(Eval(*b->GetDb(1), u"$Owner").text, u"project");
}

TEST_F(ProjectCalc, LayerOfAnotherProjectIsNeverCurrent) {
  KvtMgr first, second;
  KvtLayer* mine = NewLayer(u"Mine");
  KvtLayer* theirs = NewLayer(u"Theirs");
  first.AddLayer(mine);
  second.AddLayer(theirs);
  first.SetBaseLayer(mine->GetId(), 0);
  second.SetBaseLayer(theirs->GetId(), 0);
  KvtDbServices& services = KvtDbGetServices();
  EXPECT_EQ(services.IsProjectBaseLayer(&first, mine), 1);
  EXPECT_EQ(services.IsProjectBaseLayer(&first, theirs), 0);
  EXPECT_EQ(services.IsProjectBaseLayer(&second, mine), 0);
  EXPECT_EQ(services.IsProjectBaseLayer(nullptr, mine), 0);
}
