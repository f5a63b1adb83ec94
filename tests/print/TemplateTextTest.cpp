// Texts of print templates: the placeholder forms, scales, full-width marks
// and keywords, corner coordinates on plane and degree frames, attributes of
// selected elements and numbered records, key-table fields and free keys.
#include <gtest/gtest.h>

#include <memory>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "print/TemplateText.h"
#include "util/HxConf.h"

namespace {

struct TemplateFixture : ::testing::Test {
  void SetUp() override {
    HxConfSetTarget(u"@None");
    project.SetTitle(u"Sheet map");
    plane.SetCoordType(1);
    plane.SetScaleDenomi(2500);
    args.project = &project;
    args.baseFrame = &plane;
    args.scale = 25000;
    args.corners[0] = _FPOINT(-12345.678, 6789.012);
    args.corners[1] = _FPOINT(-12345.678, 7789.012);
    args.corners[2] = _FPOINT(-11345.678, 7789.012);
    args.corners[3] = _FPOINT(-11345.678, 6789.012);
    now.year = 2026, now.month = 4, now.day = 1, now.hour = 9, now.minute = 5;
    args.now = &now;
  }
  std::u16string Expand(const std::u16string& text) const { return ExpandTemplateText(text, args); }

  KvtDb project;  // any document: its title and key list
  CoordInfo plane;
  PageDateFields now;
  TemplateTextArgs args;
};

TEST_F(TemplateFixture, PlaceholderForms) {
  struct Case {
    const char16_t* text;
    const char16_t* want;
  } cases[] = {
      {u"%CURRENT_SCALE%", u"1:25,000"},
      {u"%title% / %PRINTINFOTITLE%", u"Sheet map / "},
      {u"%SCALE% %ScaleDenomi%", u"1:2,500 2,500"},
      {u"100%% done", u"100%% done"},  // nothing between two marks: both stay
      {u"50% off", u"50% off"},
      {u"%UNKNOWN%", u"%UNKNOWN%"},
      {u"%YEAR%/%MONTH%/%DAY% %HOUR%:%MINUTE%", u"2026/4/1 9:5"},
      {u"\uFF05YEAR\uFF05", u"\uFF12\uFF10\uFF12\uFF16"},
      {u"%\uFF39\uFF25\uFF21\uFF32%", u"\uFF12\uFF10\uFF12\uFF16"},
      {u"%DATE%", u"2026\u5E744\u67081\u65E5"},
      {u"\U00020BB7%TITLE%", u"\U00020BB7Sheet map"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.want) << std::u16string(c.text).size();
  args.scale = 1234567.6;
  EXPECT_EQ(Expand(u"%CURRENT_SCALE%"), u"1:1,234,568");
}

TEST_F(TemplateFixture, CornerCoordinates) {
  struct Case {
    const char16_t* text;
    const char16_t* want;
  } cases[] = {{u"%QPOS1X2%", u"6789.01"},   {u"%POS1X2%", u"-12345.68"}, {u"%POS1X2K%", u"-12.35"},
               {u"%QPOS1X2S%", u"+6789.01"}, {u"%qpos1y2%", u"-12345.68"}, {u"%POS2Y0%", u"7789"},
               {u"%POS9X2%", u"%POS9X2%"}};
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.want) << std::u16string(c.text).size();
  args.corners[0].x = -12300.0;
  EXPECT_EQ(Expand(u"%POS1X2K%"), u"-12.30");
  EXPECT_EQ(Expand(u"%POS1X2KF%"), u"-12.3");
  CoordInfo degrees;
  degrees.SetCoordType(2);
  args.baseFrame = &degrees;
  args.corners[2] = _FPOINT(139.5, 35.25);
  EXPECT_EQ(Expand(u"%QPOS3B0%"), u"N35:15:00.0");
  EXPECT_EQ(Expand(u"%POS3X0%"), u"E139:30:00.0");
  args.baseFrame = nullptr;
  EXPECT_EQ(Expand(u"%POS1X2%"), u"%POS1X2%");
}

TEST_F(TemplateFixture, AttributesKeyTableAndKeys) {
  KvtDb owners;
  owners.SetTitle(u"Owners");
  owners.AddFieldNamed(kFtString, u"OWNER", 0, 16);
  owners.AddRecords(3, 0);
  owners.SetText(0, 3, u"Sato");
  args.findDb = [&](const std::u16string& t) { return t == u"Owners" ? &owners : nullptr; };
  KvtLayer layer;
  args.findLayer = [&](const std::u16string& t) { return t == u"L" ? &layer : nullptr; };
  EXPECT_EQ(Expand(u"%@Owners@OWNER@3%"), u"Sato");
  EXPECT_EQ(Expand(u"%@Owners@OWNER@3@$%"), u"Sato");
  EXPECT_EQ(Expand(u"%@Owners@NOSUCH@3%"), u"%@Owners@NOSUCH@3%");
  // No selected point: unresolved, unless the project has a key of exactly that text.
  EXPECT_EQ(Expand(u"%#L#Name#0#4%"), u"%#L#Name#0#4%");
  project.SetKey(u"#L#Name#0#4", u"from the keys");
  EXPECT_EQ(Expand(u"%#L#Name#0#4%"), u"from the keys");
  project.SetKey(u"Office", u"North");
  EXPECT_EQ(Expand(u"%Office%"), u"North");
  EXPECT_EQ(Expand(u"%office%"), u"%office%");  // keys match exactly

  KvtDb keys;
  keys.AddFieldNamed(kFtString, u"Issued", 0, 16);
  keys.AddRecords(1, 0);
  keys.SetText(0, 0, u"on %DATE%");
  EXPECT_EQ(Expand(u"%<issued>%"), u"%<issued>%");  // no key table: a key-list name
  args.keyTable = &keys;
  EXPECT_EQ(Expand(u"[%<issued>%]"), u"[on 2026\u5E744\u67081\u65E5]");
  EXPECT_EQ(Expand(u"[%{Issued}%]"), u"[on 2026\u5E744\u67081\u65E5]");
  EXPECT_EQ(Expand(u"[%<missing>%]"), u"[]");
}

// The grid-square codes of the print area's centre, an attribute of the
// selected element of a layer, and a numbered record of a layer's table.
TEST_F(TemplateFixture, GridCodesSelectedElementsAndLayerRecords) {
  // A square round 139.7635 E, 35.6875 N: squares 5339, 46 and 21 (the mean of the corners).
  args.corners[0] = _FPOINT(139.7625, 35.6865);
  args.corners[1] = _FPOINT(139.7625, 35.6885);
  args.corners[2] = _FPOINT(139.7645, 35.6885);
  args.corners[3] = _FPOINT(139.7645, 35.6865);
  CoordInfo degrees;
  degrees.SetCoordType(2);
  args.baseFrame = &degrees;
  EXPECT_EQ(Expand(u"%M3CODE% %M2CODE% %M1CODE%"), u"53394621 533946 5339");
  // On a plane frame the same numbers are metres beside the origin of zone IX
  // (36 N, 139°50' E): its squares, not the degrees the numbers would read as.
  args.baseFrame = &plane;
  EXPECT_EQ(Expand(u"%M3CODE%"), u"54390606");
  args.baseFrame = nullptr;
  EXPECT_EQ(Expand(u"[%M3CODE%]"), u"[]");
  args.baseFrame = &plane;

  KvtLayer layer;
  KvtDb* points = layer.GetDb(KIND_PNT);
  points->AddFieldNamed(kFtString, u"Name", 0, 16);
  const _FPOINT at(10, 20), there(30, 40);
  const int first = layer.NewPnt(1, &at, -1);
  const int second = layer.NewPnt(1, &there, -1);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  points->SetText(0, first, u"first");
  points->SetText(0, second, u"second");
  args.findLayer = [&](const std::u16string& t) { return t == u"L" ? &layer : nullptr; };
  EXPECT_EQ(Expand(u"%#L#Name#0#4%"), u"%#L#Name#0#4%");  // nothing selected
  layer.ChangeFlags(KIND_PNT, second, 0, 1);
  EXPECT_EQ(Expand(u"%#L#Name#0#4%"), u"second");
  EXPECT_EQ(Expand(u"%#L#NoField#0#4%"), u"%#L#NoField#0#4%");
  EXPECT_EQ(Expand(u"%@L@4@Name@1%"), u"first");
  EXPECT_EQ(Expand(u"%@L@4@Name@2@#%"), u"second");
  EXPECT_EQ(Expand(u"%@Nowhere@4@Name@1%"), u"%@Nowhere@4@Name@1%");
}

TEST(TemplateText, Limits) {
  TemplateTextArgs args;
  const std::u16string longKey = u"%" + std::u16string(5000, u'K') + u"%";
  EXPECT_EQ(ExpandTemplateText(longKey, args).size(), 3999u + 2);  // cut, left as it was
  const std::u16string big(kTemplateTextMax + 10, u'a');
  EXPECT_EQ(ExpandTemplateText(big, args).size(), kTemplateTextMax);
  EXPECT_EQ(HasCharNoCase(u"abc", u'B'), 1);
  EXPECT_EQ(HasCharNoCase(u"abc", u'd'), 0);
}

}  // namespace
