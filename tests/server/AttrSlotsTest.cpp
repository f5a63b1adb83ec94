// Tips, inquiries and related files of "KvtSv1.AutoEx" reach the layers of
// the project's wide-area vector slots: a well in a slot layer, where no
// project layer has anything, gives its tip, its inquiry table (layer -2
// only) with a related-file link that names the slot, and that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "project/KvtMgr.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

using namespace autotest;
using namespace extest;

namespace {

// A point layer file "Wells" with one well at (600, 200): its name is shown
// in tips, its "doc" names a file beside the project.
std::string WriteWells(const std::string& folder, int* well) {
  KvtLayer wells;
  wells.SetTitle(u"Wells");
  wells.SetCoordType(1);
  wells.SetBounds(_FRECT(0, 0, 1000, 750));
  wells.SetScaleDenomi(25000);
  KvtDb* table = wells.GetDb(KIND_PNT);
  table->AddFieldNamed(kFtString, u"name", 0, 16);
  table->AddFieldNamed(kFtString, u"doc", 0, 32);
  table->GetField(0)->Qdisp = 1;
  table->GetField(1)->Flags |= kFieldRelation;
  LayerBuilder b(wells);
  *well = b.Pnt(600, 200);
  table->SetText(0, *well, u"Well A");
  table->SetText(1, *well, u"well-a.txt");
  const _FPOINT corners[4] = {{0, 0}, {0, 750}, {1000, 750}, {1000, 0}};
  wells.SetCorners(corners);
  const std::string path = folder + "/wells.nav";
  wells.SetPathName(U16(path));
  EXPECT_TRUE(wells.Save(U16(path)));
  return path;
}

// The AutoEx test project with the wells in slot 1.
std::string WriteWellsProject(const std::string& folder, int* well) {
  const std::string path = WriteExProject(folder, "wells.kvt");
  const std::string wellsPath = WriteWells(folder, well);
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  KvtWaLine* set = project.GetWaLine();
  EXPECT_NE(set, nullptr);
  if (!set) return path;
  KvtLayer wells;
  wells.SetTitle(u"Wells");
  wells.SetPathName(U16(wellsPath));
  EXPECT_EQ(set->GetSlot(1)->AddLayer(&wells, 0), 0);
  set->GetSlot(1)->SetTitle(u"Wells");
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
