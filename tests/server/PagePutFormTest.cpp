// Pages put properties that take arguments with `obj.let(name, arguments...,
// value)` and read them back with a call: one case per such property of each
// class, run as a page in the page host over the real classes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AutoExTestKit.h"
#include "platform/com/OleDispatch.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

using namespace autotest;
using namespace extest;

namespace {

struct PutCase {
  const char* property;
  const char* args;   // the property's arguments as page text
  const char* value;  // the value put
  const char* read;   // what the get answers afterwards
};

// A page that puts every case through `let` and writes each read-back
// followed by "|".
std::string PutPage(const std::string& open, const std::vector<PutCase>& cases) {
  std::string page = open;
  for (const PutCase& c : cases) {
    const std::string args = *c.args ? std::string(c.args) + ", " : "";
    page += "o.let(\"" + std::string(c.property) + "\", " + args + c.value + ");\n";
    page += "Response.Write(String(o." + std::string(c.property) + "(" + c.args + ")) + \"|\");\n";
  }
  return page;
}

std::string Expected(const std::vector<PutCase>& cases) {
  std::string out;
  for (const PutCase& c : cases) out += std::string(c.read) + "|";
  return out;
}

// The writable properties with arguments of a member table.
std::set<std::string> ParameterisedPuts(const DispTable& table) {
  std::set<std::string> names;
  for (size_t i = 0; i < table.count; ++i) {
    const DispMember& m = table.members[i];
    if (m.kind == DispKind::Property && DispParamCount(m) > 0) names.insert(Utf8(m.name));
  }
  return names;
}

// Every parameterised property of the table has its case.
void ExpectEveryPropertyCovered(const DispTable& table, const std::vector<PutCase>& cases) {
  std::set<std::string> covered;
  for (const PutCase& c : cases) covered.insert(c.property);
  EXPECT_EQ(covered, ParameterisedPuts(table));
}

class PagePutForm : public ::testing::Test {
protected:
  void SetUp() override {
    CKvtSvAuto::Register();
    CKvtSvAutoEx::Register();
    CKvtSvAutoRv::Register();
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  LogCapture log;
  std::string dir;
};

}  // namespace

TEST_F(PagePutForm, EveryAutoExPropertyWithArgumentsIsPutAndReadBack) {
  const std::string path = WriteExProject(dir);
  // The page shares the cached project: give it a background project and a
  // wide-area image level for their switches.
  ExObject holder(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(holder, path), 0);
  KvtMgr* project = holder.As<CKvtSvAutoEx>()->GetCurrentMgr();
  ASSERT_NE(project, nullptr);
  auto* inset = new KvtMgr(2);
  inset->SetTitle(u"Inset");
  project->AddSubProject(inset);
  auto* wai = new KvtWai;
  project->SetWai(wai);
  wai->AddLayer(new KvtWaiLayer);

  const std::vector<PutCase> cases = {
      {"dispModeLong", "26", "1", "1"},
      {"dispModeDouble", "0", "125.5", "125.5"},
      {"layerDispModeLong", "\"Cities\", 4, false, 42", "300", "300"},
      {"layerDispModeStr", "\"Cities\", 4, false, 0", "\"IPAGothic\"", "IPAGothic"},
      {"layerDispRenderName", "\"Cities\", 4", "\"Squares\"", "Squares"},
      {"layerFieldFlag", "\"Cities\", 4, \"pop\", 0", "1", "1"},
      {"layerDispFlag", "\"Cities\"", "0", "0"},
      {"wvecSlotDispFlag", "0", "0", "0"},
      {"waiLevelDispFlag", "0", "0", "0"},
      {"bkMgrDispFlag", "\"Inset\"", "0", "0"},
      {"KeyStr", "\"a\"", "\"b\"", "b"},
  };
  ExpectEveryPropertyCovered(KvtSvAutoExTable(), cases);
  const std::string open = "var o = Server.CreateObject(\"KvtSv1.AutoEx\");\n"
                           "if (!o.LoadKvtMgrEx(" + ScriptString(path) + ", \"\", 0)) throw new Error(\"no project\");\n";
  EXPECT_EQ(RunPageText(PutPage(open, cases)), Expected(cases));
}

// "KvtSv1.Auto"'s search-result properties take a put that does nothing:
// the put is accepted and the read-back is the result as it was.
TEST_F(PagePutForm, TheAutoSearchResultPutsAreAcceptedAndChangeNothing) {
  WriteFixtureProject(dir, "map.kvt");
  const std::vector<PutCase> cases = {
      {"SearchResultName", "0", "\"x\"", ""},
      {"SearchResultPos", "0, 0", "5", "0"},
      {"SearchResultType", "0", "3", "0"},
      {"SearchResultID", "0", "7", "0"},
  };
  ExpectEveryPropertyCovered(KvtSvAutoTable(), cases);
  const std::string open = "var o = Server.CreateObject(\"KvtSv1.Auto\");\n"
                           "o.DataPath = " + ScriptString(dir) + ";\no.DataFileName = \"map.kvt\";\n";
  EXPECT_EQ(RunPageText(PutPage(open, cases)), Expected(cases));
}

// "KvtSv1.AutoRv" has no property with arguments; `let` puts its plain
// properties as an assignment does.
TEST_F(PagePutForm, AutoRvHasNoneAndLetPutsAPlainProperty) {
  EXPECT_TRUE(ParameterisedPuts(KvtSvAutoRvTable()).empty());
  EXPECT_EQ(RunPageText("var o = Server.CreateObject(\"KvtSv1.AutoRv\");\n"
                        "o.let(\"maxScaleDenomi\", 50000);\nResponse.Write(String(o.maxScaleDenomi));\n"),
            "50000");
}

TEST_F(PagePutForm, ABadLetSaysWhy) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"o.let(\"KeyStr\")", "error: Error: let takes a property's name, its arguments and the new value"},
      {"o.let(7, 1)", "error: Error: let takes a property's name, its arguments and the new value"},
      {"o.let(\"Nope\", 1)", "error: Error: Object doesn't support this property or method: 'Nope'"},
      {"o.let(\"KeyStr\", \"b\")", "error: Error: let: KeyStr: wrong number of arguments"},
      {"o.let(\"coordType\", 1)", "error: Error: let: coordType: Set not supported"},
      {"o.let(\"KeyStr\", {}, \"b\")", "error: Error: Argument 2 of let can't be passed to the object"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunPageText(std::string("var o = Server.CreateObject(\"KvtSv1.AutoEx\");\n") + c.script), c.message)
        << c.script;
}
