#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

TEST(KvtDbFieldType, BaseTypesFollowTheTable) {
  const struct {
    int code, base;
  } cases[] = {{0, 0},  {1, 1},  {2, 1},  {3, 3},  {4, 4},  {5, 5},  {6, 4},   {7, 0},  {8, 8},  {9, 0},
               {11, 11}, {14, 5}, {16, 16}, {19, 0}, {20, 0}, {21, 0}, {23, 4}, {27, 27}, {32, 1}, {99, 0}};
  for (const auto& c : cases) EXPECT_EQ(GetBaseTypeOfCode(c.code), c.base) << "code " << c.code;
}

TEST(KvtDbFieldType, UnknownCodesGiveTheEndEntryOrString) {
  EXPECT_EQ(FindFieldTypeEntry(99).Name[0], u'\0');
  KvtFieldTypeEntry e{};
  CopyFieldTypeEntry(&e, 99);
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(std::u16string(e.English), u"String");
  CopyFieldTypeEntry(&e, 23);
  EXPECT_EQ(e.BaseType, 4);
  EXPECT_EQ(e.Flags[2], 1);
}

TEST(KvtDbFieldType, EntriesAreCountedInTableOrder) {
  int code = -1;
  const char16_t* name = nullptr;
  ASSERT_TRUE(GetFieldTypeEntry(25, &code, &name));
  EXPECT_EQ(code, 32);
  ASSERT_TRUE(GetFieldTypeEntry(15, &code, &name));
  EXPECT_EQ(code, 23);
  EXPECT_FALSE(GetFieldTypeEntry(26, &code, &name));
  EXPECT_FALSE(GetFieldTypeEntry(-1, &code, &name));
  EXPECT_EQ(FindFieldTypeByEnglish(u"TextAttrib-B"), 27);
  EXPECT_EQ(FindFieldTypeByEnglish(u"string"), -1);
}

TEST(KvtDbFieldType, JapaneseAndEnglishNames) {
  auto ja = std::make_unique<KvtFieldModule>();
  KvtFieldModuleBuild(*ja, true, false);
  EXPECT_EQ(std::u16string(ja->Types[15].Name), u"日付時刻型");
  EXPECT_EQ(std::u16string(ja->Types[2].Name), u"整数型(先行ゼロ）");
  EXPECT_EQ(std::u16string(ja->AlignNames[4]), u"中中");
  EXPECT_EQ(std::u16string(ja->WeekdayNames[1]), u"日曜");

  auto en = std::make_unique<KvtFieldModule>();
  KvtFieldModuleBuild(*en, false, false);
  EXPECT_EQ(std::u16string(en->Types[15].Name), u"DateTime");
  EXPECT_EQ(std::u16string(en->AlignNames[4]), u"Mid Mid");
  EXPECT_EQ(std::u16string(en->AlignNames[9]), u"非表示");
  EXPECT_EQ(std::u16string(en->WeekdayNames[7]), u"Sat");
}

TEST(KvtDbFieldType, AlignmentNamesByCode) {
  const char16_t* name = nullptr;
  int code = -1;
  ASSERT_TRUE(GetTextAlignEntry(9, &code, &name));
  EXPECT_EQ(code, 15);
  EXPECT_EQ(std::u16string(name), u"非表示");
  ASSERT_TRUE(GetTextAlignEntry(3, &code, &name));
  EXPECT_EQ(code, 4);
  EXPECT_FALSE(GetTextAlignEntry(10, &code, &name));
  // Any other code gives the name of code 0.
  EXPECT_EQ(std::u16string(TextAlignName(3)), std::u16string(TextAlignName(0)));
  EXPECT_EQ(std::u16string(TextAlignName(15)), u"非表示");
}

TEST(KvtDbFieldType, SettingsOfSectionDbFieldAreRead) {
  HxTestDir dir;
  dir.Write("f.ini", "[DbField]\nCharSize=24\nFieldSize=80\nDispF1=12\nDispF2=3\nDispR2=4\n"
                     "BoolStrOn=0123456789012345678901234567890123456789\nBoolStrOff=No\nCompatCurrency=2\n");
  HxConfSetTarget(dir.WPath("f.ini").c_str());
  auto m = std::make_unique<KvtFieldModule>();
  KvtFieldModuleBuild(*m, true, true);
  HxConfSetTarget(u"@None");
  EXPECT_EQ(m->Defaults.CharSize, 24);
  EXPECT_EQ(m->Defaults.FieldSize, 80);
  EXPECT_EQ(m->Defaults.DispF1, 12);
  EXPECT_EQ(m->Defaults.DispF2, 3);
  EXPECT_EQ(m->Defaults.DispD1, 8);
  EXPECT_EQ(m->Defaults.DispR2, 4);
  EXPECT_EQ(std::u16string(m->Defaults.BoolStrOn), u"0123456789012345678901234567890");  // 31 kept
  EXPECT_EQ(std::u16string(m->Defaults.BoolStrOff), u"No");
  EXPECT_EQ(m->Defaults.CompatCurrency, 2);
}

TEST(KvtDbFieldType, NewFieldsTakeTheDefaultsFromManyThreadsAlike) {
  std::vector<std::thread> threads;
  std::vector<int> disp(8, -1);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&disp, i] {
      KvtDbField f(kFtReal);
      disp[i] = f.Disp1 * 100 + f.Disp2;
    });
  for (auto& t : threads) t.join();
  const KvtFieldDefaults& d = KvtFieldGetDefaults();
  for (int v : disp) EXPECT_EQ(v, d.DispF1 * 100 + d.DispF2);
  KvtDbField s(kFtString);
  EXPECT_EQ(s.CharSize, d.CharSize);
  EXPECT_EQ(s.Disp1, 8);
  EXPECT_EQ(std::u16string(s.BoolStrOn), std::u16string(d.BoolStrOn));
}
