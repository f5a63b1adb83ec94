#include "util/HxColor.h"
#include "util/HxColorDlg.h"
#include "util/HxConf.h"

#include "HxTestDir.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(HxNamedColor, TableRowsAndLookUps) {
  EXPECT_EQ(HxNamedColorCount(), 134);
  EXPECT_EQ(HxNamedColor(0), RGB(0, 0, 255));
  EXPECT_EQ(std::u16string(HxNamedColorName(1)), u"brown");
  EXPECT_EQ(std::u16string(HxNamedColorName(132)), u"yellowgreen");
  EXPECT_EQ(std::u16string(HxNamedColorName(133)), u"peachpuff");  // the row the written list leaves out
  EXPECT_EQ(HxNamedColor(133), RGB(255, 218, 185));
  EXPECT_EQ(HxNamedColor(134), 0u);
  EXPECT_EQ(HxNamedColor(-1), 0u);
  EXPECT_EQ(std::u16string(HxNamedColorName(-1)), u"");
  EXPECT_EQ(HxNamedColorFind(u"DarkSeaGreen"), RGB(143, 188, 139));
  EXPECT_EQ(HxNamedColorFind(u"lightgrey"), RGB(211, 211, 211));
  EXPECT_EQ(HxNamedColorFind(u"black"), 0u);
  EXPECT_EQ(HxNamedColorFind(u"white"), 0u);
  EXPECT_EQ(HxNamedColorFind(nullptr), 0u);
}

TEST(HxNamedColor, SettingKeyWrapsAroundTheTable) {
  HxTestDir dir;
  std::u16string ini = dir.WPath("colors.ini");
  HxConfSetTarget(ini.c_str());
  EXPECT_EQ(HxNamedColorSetting(135), RGB(165, 42, 42));  // COL1, default brown
  HxConfWriteColor(u"ColorList", u"COL1", RGB(1, 2, 3));
  EXPECT_EQ(HxNamedColorSetting(135), RGB(1, 2, 3));
  EXPECT_EQ(HxNamedColorSetting(1), RGB(1, 2, 3));
  EXPECT_EQ(HxNamedColorSetting(-2147483647 - 1), HxNamedColor(0));  // sign bit dropped: 0
  HxConfSetTarget(u"@None");
}

TEST(HxColorModel, HsvConversions) {
  double h, s, v;
  HxRgbToHsv(1, 0, 1, h, s, v);
  EXPECT_DOUBLE_EQ(h, 300.0 / 360.0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(v, 1);
  HxRgbToHsv(0.5, 0.5, 0.5, h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(HxHsvToColorRef(0, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(HxHsvToColorRef(1, 1, 1), RGB(255, 0, 0));
  // Round trip through every sector (channels of 0 and 255: the byte
  // conversion truncates, so other values may come back one lower).
  for (COLORREF c : {RGB(255, 255, 0), RGB(0, 255, 0), RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255)}) {
    HxColorRefToHsv(c, h, s, v);
    EXPECT_EQ(HxHsvToColorRef(h, s, v), c);
  }
  double r = 7, g = 7, b = 7;
  HxHsvToRgb(-0.5, 1, 1, r, g, b);  // no sector: outputs unchanged
  EXPECT_EQ(r, 7);
  HxHsvToRgb(NAN, 1, 1, r, g, b);
  EXPECT_EQ(g, 7);
}

TEST(HxColorModel, CmykConversions) {
  int c, m, y, k;
  EXPECT_EQ(HxColorRefToCmyk(255, 255, 255, c, m, y, k), 0);
  EXPECT_EQ(c + m + y + k, 0);
  EXPECT_EQ(HxColorRefToCmyk(0, 0, 0, c, m, y, k), 100);
  EXPECT_EQ(c + m + y, 0);
  BYTE red = 0, green = 9, blue = 9;
  EXPECT_EQ(HxCmykToColorRef(0, 100, 100, 0, &red, &green, &blue), RGB(255, 0, 0));
  EXPECT_EQ(red, 255);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(HxCmykToColorRef(0, 150, 200, 0), RGB(255, 0, 0));  // saturated
  EXPECT_EQ(HxCmykToColorRef(0, 0, 0, 0x100), RGB(255, 255, 255));  // low byte only
}

TEST(HxColorModel, UnitRounding) {
  EXPECT_EQ(HxUnitToByte(0.002), 0);
  EXPECT_EQ(HxUnitToByte(1.2), 255);
  EXPECT_EQ(HxUnitToByte(0.5), 127);
  EXPECT_EQ(HxUnitToByte(NAN), 0);
  EXPECT_EQ(HxUnitToPercent(0.004), 0);
  EXPECT_EQ(HxUnitToPercent(0.985), 98);
  EXPECT_EQ(HxUnitToPercent(0.995), 100);  // 99.5 is above 99
  EXPECT_EQ(HxUnitToPercent(1.0), 100);
  EXPECT_EQ(HxUnitToPercent(0.5), 50);
  EXPECT_EQ(HxMax3(1, 3, 2), 3);
  EXPECT_EQ(HxMin3(1, 3, 2), 1);
}

TEST(HxColorDlg, CustomColoursPersistInTheSettings) {
  HxTestDir dir;
  std::u16string ini = dir.WPath("dlg.ini");
  HxConfSetTarget(ini.c_str());
  COLORREF out[16];
  HxColorDlg first;
  first.GetCustomColors(out);
  EXPECT_EQ(out[1], RGB(0, 0, 255));
  EXPECT_EQ(out[15], RGB(192, 192, 192));

  COLORREF mine[16];
  for (int i = 0; i < 16; ++i) mine[i] = RGB(i, 2 * i, 3 * i);
  first.SetCustomColors(mine);
  EXPECT_EQ(first.SaveCustomColors(), 1);

  HxColorDlg second(RGB(9, 9, 9));
  second.GetCustomColors(out);
  EXPECT_EQ(out[5], RGB(5, 10, 15));
  EXPECT_EQ(second.DoModal(), HX_IDCANCEL);
  EXPECT_EQ(second.GetColor(), RGB(9, 9, 9));
  second.GetCustomColors(nullptr);
  HxConfSetTarget(u"@None");
}
