/*
 * Checks the environment settings in their binary and XML forms. In the binary form a header and a
 * table of 64 slots lead to the values; the tests patch such an image through Put32 and SlotOffset
 * and feed it back with ReadBytes. Changed supplies the settings that most of these images are
 * made from. A refused block must leave the object as it was. The XML tests go through XmlOf and
 * ReadXmlText and also fix which settings have no XML form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "project/KvtSysEnv.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

// Copies the bytes, so the offset needs no alignment, but four bytes have to follow it.
int32_t At32(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::string& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
// The slot table starts at byte 32 with four bytes a slot, so slot 13 is at 32 + 52 = 84. The
// entry is the value's offset from the start of the block, and 0 means no value.
int32_t SlotOffset(const std::string& b, int slot) { return At32(b, 32 + slot * 4); }

// Reads `bytes` into `env` with the whole buffer as the caller's length.
int ReadBytes(KvtSysEnv& env, const std::string& bytes, int length = -1) {
  // The memory file takes a writable pointer, so it gets a copy. A negative length stands for the
  // full size; other values let a test state a different one.
  std::string copy = bytes;
  HxMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<unsigned>(copy.size()), 0, FALSE);
  return env.Read(&file, length < 0 ? static_cast<int>(copy.size()) : length);
}

KvtSysEnv Changed() {
  KvtSysEnv e;
  e.CrossHair1 = 7;
  e.MinTextSize = 0.5;
  e.Separator = u" / ";
  e.ApertureSize = 4.25;
  e.SymbolMetric[4] = 9.5;
  e.SymbolPattern[15] = 33;
  e.LengthDecimal = 4;
  // Not in the unit table, so UpdateUnitFactors leaves the factor 0.25 set below alone.
  e.LengthUnitText = u"(unknown)";
  e.LengthUnit = 0.25;
  e.AreaUnitText = u"(ha)";
  e.HeightDecimal = 1;
  e.HeightRound = 2;
  e.HeightUnitText = u"(cm)";
  e.StatusBar3_Decimal = 6;
  // The top bit is set, which makes the number negative; the XML form has to show it as the eight
  // digits A0B0C0D0.
  e.SnapFlag = static_cast<int32_t>(0xA0B0C0D0);
  e.AttrTipBk = 0;
  e.Tip[3] = 11;
  e.TipFont.lfHeight = -17;
  e.TipFontColor = 0x123456;
  e.MaxViewScaleDenomi = 25000;
  e.CreditText = u"© %YEAR% クレジット";
  e.CreditFlags = 0x23;
  e.CreditPos = 5;
  e.CreditFont.lfWeight = 700;
  e.CreditColor = 0x112233;
  e.CreditBkColor = 0x445566;
  e.OpenPictureMax = 3;
  e.ReservedE = 9;
  e.SymbolSizeLimit.MinSize = 1.5;
  e.SymbolSizeLimit.AboveMax = 1;
  // Runs last, when the texts are final: (ha) sets the area factor to 0.0001 and (cm) the height
  // factor to 100.
  e.UpdateUnitFactors();
  return e;
}

}  // namespace

TEST(SysEnv, RoundTripOfEveryField) {
  const KvtSysEnv written = Changed();
  const std::string bytes = written.ToBytes();
  EXPECT_EQ(At32(bytes, 0), 32);
  EXPECT_EQ(At32(bytes, 4), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(At32(bytes, 8), 64);
  EXPECT_EQ(At32(bytes, 12), 0x6000);
  for (int slot : {0, 36, 57, 63}) EXPECT_EQ(SlotOffset(bytes, slot), 0) << slot;
  KvtSysEnv read;
  ASSERT_EQ(ReadBytes(read, bytes), 1);
  EXPECT_TRUE(read.IsEqual(written));
  EXPECT_EQ(read.CreditText, written.CreditText);
  EXPECT_EQ(read.CreditPos, 5);
  EXPECT_EQ(read.CreditFont.lfWeight, 700);
  EXPECT_EQ(read.HeightUnit, 100.0);
  EXPECT_EQ(read.HeightRound, 2);
  EXPECT_EQ(read.AreaUnit, 0.0001);
  EXPECT_EQ(read.LengthUnit, 0.25);  // an unknown text keeps the stored factor
  EXPECT_EQ(read.SymbolSizeLimit.MinSize, 1.5);
  EXPECT_EQ(read.TipFontColor, 0x123456);
}

TEST(SysEnv, TipBitsAndUnitTexts) {
  KvtSysEnv e;
  std::string bytes = e.ToBytes();
  EXPECT_EQ(At32(bytes, static_cast<size_t>(SlotOffset(bytes, 34))), 0x101);
  // Unit texts match regardless of case: (KM) gets the factor of (km), 0.001.
  e.LengthUnitText = u"(KM)";
  e.AreaUnitText = u"(東京ドーム)";
  e.UpdateUnitFactors();
  EXPECT_EQ(e.LengthUnit, 0.001);
  EXPECT_EQ(e.AreaUnit, 0.000021388086835632552);
}


// The unit lists hold the tables in order, and every listed text sets its
// own factor.
TEST(SysEnv, UnitListsHoldTheTables) {
  std::vector<KvtUnitEntry> lengths, areas;
  ASSERT_EQ(KvtSysEnv::GetLengthUnits(lengths), 11);
  ASSERT_EQ(KvtSysEnv::GetAreaUnits(areas), 16);
  EXPECT_EQ(std::u16string(lengths[0].Text), u"(mm)");
  EXPECT_EQ(lengths[0].Factor, 1000);
  EXPECT_EQ(std::u16string(lengths[10].Text), u"(間)");
  EXPECT_EQ(std::u16string(areas[15].Text), u"(東京ドーム)");
  EXPECT_EQ(areas[15].Factor, 0.000021388086835632552);
  for (const KvtUnitEntry& length : lengths) {
    KvtSysEnv e;
    // Length and height share one unit table, so one text can check both factors.
    e.LengthUnitText = e.HeightUnitText = length.Text;
    e.UpdateUnitFactors();
    EXPECT_EQ(e.LengthUnit, length.Factor);
    EXPECT_EQ(e.HeightUnit, length.Factor);
  }
  for (const KvtUnitEntry& area : areas) {
    KvtSysEnv e;
    e.AreaUnitText = area.Text;
    e.UpdateUnitFactors();
    EXPECT_EQ(e.AreaUnit, area.Factor);
  }
}
TEST(SysEnv, AZeroSlotKeepsTheField) {
  KvtSysEnv source = Changed();
  std::string bytes = source.ToBytes();
  // The bytes of 4.25 are still in the image, but without an offset the reader skips them and the
  // default 3.0 stays.
  Put32(bytes, 32 + 13 * 4, 0);  // ApertureSize
  Put32(bytes, 32 + 47 * 4, 0);  // tip font: its colour is not taken either
  KvtSysEnv read;
  ASSERT_EQ(ReadBytes(read, bytes), 1);
  EXPECT_EQ(read.ApertureSize, 3.0);
  EXPECT_EQ(read.TipFontColor, 0);
  EXPECT_EQ(read.CreditColor, 0x112233);
}

TEST(SysEnv, ABadSymbolSizeLimitIsCleared) {
  std::string bytes = Changed().ToBytes();
  // Puts 95 into the first word of the limit. The block as a whole is still accepted, but the
  // limit is reset completely, so the stored MinSize of 1.5 becomes 0 as well.
  Put32(bytes, static_cast<size_t>(SlotOffset(bytes, 56)), 95);
  KvtSysEnv read;
  ASSERT_EQ(ReadBytes(read, bytes), 1);
  EXPECT_EQ(read.SymbolSizeLimit.Size, 0);
  EXPECT_EQ(read.SymbolSizeLimit.MinSize, 0.0);
}

TEST(SysEnv, MalformedBlocksLeaveItUnchanged) {
  const std::string good = Changed().ToBytes();
  const auto size = static_cast<int32_t>(good.size());
  // Applies one edit to a new copy of the good image, so each case has a single defect.
  auto with = [&](auto edit) {
    std::string b = good;
    edit(b);
    return b;
  };
  // The defects are a total beyond the buffer, a header size of 28, a total of 100 that cannot
  // even hold the slot table (32 + 64 * 4 = 288), offsets at the end, past it or negative,
  // impossible first words of a value, and images cut short.
  const std::string cases[] = {
      with([](std::string& b) { Put32(b, 4, 0x7FFFFFFF); }),
      with([](std::string& b) { Put32(b, 0, 28); }),
      with([](std::string& b) { Put32(b, 4, 100); }),
      with([&](std::string& b) { Put32(b, 32 + 13 * 4, size); }),      // a double at the very end
      with([&](std::string& b) { Put32(b, 32 + 3 * 4, size + 64); }),  // past the total
      with([&](std::string& b) { Put32(b, 32 + 3 * 4, -8); }),
      with([&](std::string& b) { Put32(b, static_cast<size_t>(SlotOffset(b, 44)), 0x40000000); }),  // string
      with([&](std::string& b) { Put32(b, static_cast<size_t>(SlotOffset(b, 7)), -1); }),
      good.substr(0, good.size() - 1),
      good.substr(0, 20),
  };
  for (const std::string& bytes : cases) {
    KvtSysEnv env;
    // Comparing whole images also catches a reader that stored some fields before it reached the
    // defect.
    const std::string before = env.ToBytes();
    EXPECT_EQ(ReadBytes(env, bytes), 0);
    EXPECT_EQ(env.ToBytes(), before);
  }
  // The total may not exceed what the caller gives.
  KvtSysEnv env;
  EXPECT_EQ(ReadBytes(env, good, size - 1), 0);
  EXPECT_EQ(ReadBytes(env, good, size), 1);
}

TEST(SysEnv, RandomMutationsNeverCrash) {
  const std::string good = Changed().ToBytes();
  // The fixed seed repeats the same mutations on each run, so a failure can be reproduced.
  std::mt19937 rng(26);
  for (int round = 0; round < 2000; ++round) {
    std::string b = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) b[rng() % b.size()] = static_cast<char>(rng());
    // About one image in five is also cut to a random shorter length, which can be 0.
    if (rng() % 5 == 0) b.resize(rng() % b.size());
    KvtSysEnv env;
    // A mutated image can still be valid, so only refused ones are checked: the object must then
    // equal a default one.
    if (ReadBytes(env, b) == 0) {
      EXPECT_TRUE(env.IsEqual(KvtSysEnv()));
    }
  }
}

namespace {

std::u16string XmlOf(const KvtSysEnv& env) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  EXPECT_EQ(env.WriteXml(&writer, 1), 1);
  return HxU16FromUtf8(HxXmlMemBytes(file));
}

int ReadXmlText(KvtSysEnv& env, const std::u16string& text) {
  HxXmlParser parser;
  // -1 marks text that does not parse and keeps it apart from the 0 of a refused element.
  if (parser.ParseText(text.c_str()) != 1) return -1;
  return env.ReadXml(parser.GetRoot()->FindElement(u"SystemEnvParams"));
}

}  // namespace

TEST(SysEnvXml, RoundTripKeepsWhatHasNoXmlForm) {
  KvtSysEnv written = Changed();
  written.LengthUnitText = u"(km)";
  written.UpdateUnitFactors();
  const std::u16string text = XmlOf(written);
  EXPECT_NE(text.find(u"SnapFlag=\"A0B0C0D0\""), std::u16string::npos) << HxUtf8FromU16(text);
  KvtSysEnv read;
  // Differs from the written 0x112233, so finding it after the read proves that the field was left
  // alone.
  read.CreditColor = 0x010203;
  ASSERT_EQ(ReadXmlText(read, text), 1);
  EXPECT_EQ(read.SnapFlag, written.SnapFlag);
  EXPECT_EQ(read.ApertureSize, 4.25);
  EXPECT_EQ(read.Separator, u" / ");
  EXPECT_EQ(read.LengthUnit, 0.001);
  EXPECT_EQ(read.AreaUnit, 0.0001);
  EXPECT_EQ(read.AttrTipBk, 0);
  EXPECT_EQ(read.Tip[3], 11);
  EXPECT_EQ(read.TipFontColor, 0x123456);
  EXPECT_EQ(read.MaxViewScaleDenomi, 25000.0);
  // No XML form: kept from before the read.
  EXPECT_EQ(read.CreditColor, 0x010203);
  EXPECT_EQ(read.CreditText, u"");
  EXPECT_EQ(read.HeightDecimal, 3);
  EXPECT_EQ(read.OpenPictureMax, 8);
}

TEST(SysEnvXml, ApertureAndNames) {
  KvtSysEnv env;
  // Element and attribute names match regardless of case, and "3.0" is accepted for an integer
  // setting.
  EXPECT_EQ(ReadXmlText(env, u"<systemenvparams><env2 aperturesize=\"5\" StatusBar1=\"3.0\"/></systemenvparams>"), 1);
  EXPECT_EQ(env.ApertureSize, 5.0);
  EXPECT_EQ(env.StatusBar1, 3);
  EXPECT_EQ(env.ReadXml(nullptr), 0);
  HxXmlParser parser;
  ASSERT_EQ(parser.ParseText(u"<Other><ENV2 ApertureSize=\"9\"/></Other>"), 1);
  // An element with another name is refused, and ApertureSize stays 5 although a 9 is inside.
  EXPECT_EQ(env.ReadXml(parser.GetRoot()->FindElement(u"Other")), 0);
  EXPECT_EQ(env.ApertureSize, 5.0);
}
