/*
 * Looks up colours by index, name or setting and converts between GDI colour words, RGB, HSV and
 * CMYK. The model conversions work on doubles in 0..1; the functions that deal in colour words or
 * percentages wrap them, dividing on the way in and cutting to whole numbers through HxUnitToByte
 * or HxUnitToPercent on the way out. No state is kept between calls, and only HxNamedColorSetting
 * consults the configuration.
 */
#include "util/HxColor.h"

#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <cmath>

namespace {

struct NamedColor {
  const char16_t* name;
  COLORREF color;
};

// Row positions matter to callers: an index selects the row in HxNamedColor and names the setting
// key, so inserting or moving a row would pair stored settings with other colours.
const NamedColor kNamedColors[] = {
    {u"blue", RGB(0, 0, 255)},
    {u"brown", RGB(165, 42, 42)},
    {u"cyan", RGB(0, 255, 255)},
    {u"gold", RGB(255, 215, 0)},
    {u"gray", RGB(128, 128, 128)},
    {u"green", RGB(0, 128, 0)},
    {u"maroon", RGB(128, 0, 0)},
    {u"navy", RGB(0, 0, 128)},
    {u"olive", RGB(128, 128, 0)},
    {u"orange", RGB(255, 165, 0)},
    {u"pink", RGB(255, 192, 203)},
    {u"purple", RGB(128, 0, 128)},
    {u"red", RGB(255, 0, 0)},
    {u"violet", RGB(238, 130, 238)},
    {u"yellow", RGB(255, 255, 0)},
    {u"aliceblue", RGB(240, 248, 255)},
    {u"antiquewhite", RGB(250, 235, 215)},
    {u"aquamarine", RGB(127, 255, 212)},
    {u"azure", RGB(240, 255, 255)},
    {u"beige", RGB(245, 245, 220)},
    {u"bisque", RGB(255, 228, 196)},
    {u"blanchedalmond", RGB(255, 235, 205)},
    {u"blueviolet", RGB(138, 43, 226)},
    {u"burlywood", RGB(222, 184, 135)},
    {u"cadetblue", RGB(95, 158, 160)},
    {u"chartreuse", RGB(127, 255, 0)},
    {u"chocolate", RGB(210, 105, 30)},
    {u"coral", RGB(255, 127, 80)},
    {u"cornflowerblue", RGB(100, 149, 237)},
    {u"cornsilk", RGB(255, 248, 220)},
    {u"crimson", RGB(220, 20, 60)},
    {u"darkblue", RGB(0, 0, 139)},
    {u"darkcyan", RGB(0, 139, 139)},
    {u"darkgoldenrod", RGB(184, 134, 11)},
    {u"darkgray", RGB(169, 169, 169)},
    {u"darkgreen", RGB(0, 100, 0)},
    {u"darkkhaki", RGB(189, 183, 107)},
    {u"darkmagenta", RGB(139, 0, 139)},
    {u"darkolivegreen", RGB(85, 107, 47)},
    {u"darkorange", RGB(255, 140, 0)},
    {u"darkorchid", RGB(153, 50, 204)},
    {u"darkred", RGB(139, 0, 0)},
    {u"darksalmon", RGB(233, 150, 122)},
    {u"darkseagreen", RGB(143, 188, 139)},
    {u"darkslateblue", RGB(72, 61, 139)},
    {u"darkslategray", RGB(47, 79, 79)},
    {u"darkturquoise", RGB(0, 206, 209)},
    {u"darkviolet", RGB(148, 0, 211)},
    {u"deeppink", RGB(255, 20, 147)},
    {u"deepskyblue", RGB(0, 191, 255)},
    {u"dimgray", RGB(105, 105, 105)},
    {u"dodgerblue", RGB(30, 144, 255)},
    {u"firebrick", RGB(178, 34, 34)},
    {u"floralwhite", RGB(255, 250, 240)},
    {u"forestgreen", RGB(34, 139, 34)},
    {u"fuchsia", RGB(255, 0, 255)},
    {u"gainsboro", RGB(220, 220, 220)},
    {u"ghostwhite", RGB(248, 248, 255)},
    {u"goldenrod", RGB(218, 165, 32)},
    {u"greenyellow", RGB(173, 255, 47)},
    {u"honeydew", RGB(240, 255, 240)},
    {u"hotpink", RGB(255, 105, 180)},
    {u"indianred", RGB(205, 92, 92)},
    {u"indigo", RGB(75, 0, 130)},
    {u"ivory", RGB(255, 255, 240)},
    {u"khaki", RGB(240, 230, 140)},
    {u"lavender", RGB(230, 230, 250)},
    {u"lavenderblush", RGB(255, 240, 245)},
    {u"lawngreen", RGB(124, 252, 0)},
    {u"lemonchiffon", RGB(255, 250, 205)},
    {u"lightblue", RGB(173, 216, 230)},
    {u"lightcoral", RGB(240, 128, 128)},
    {u"lightcyan", RGB(224, 255, 255)},
    {u"lightgoldenrodyellow", RGB(250, 250, 210)},
    {u"lightgreen", RGB(144, 238, 144)},
    {u"lightgrey", RGB(211, 211, 211)},
    {u"lightpink", RGB(255, 182, 193)},
    {u"lightsalmon", RGB(255, 160, 122)},
    {u"lightseagreen", RGB(32, 178, 170)},
    {u"lightskyblue", RGB(135, 206, 250)},
    {u"lightslategray", RGB(119, 136, 153)},
    {u"lightsteelblue", RGB(176, 196, 222)},
    {u"lightyellow", RGB(255, 255, 224)},
    {u"lime", RGB(0, 255, 0)},
    {u"limegreen", RGB(50, 205, 50)},
    {u"linen", RGB(250, 240, 230)},
    {u"mediumaquamarine", RGB(102, 205, 170)},
    {u"mediumblue", RGB(0, 0, 205)},
    {u"mediumorchid", RGB(186, 85, 211)},
    {u"mediumpurple", RGB(147, 112, 219)},
    {u"mediumseagreen", RGB(60, 179, 113)},
    {u"mediumslateblue", RGB(123, 104, 238)},
    {u"mediumspringgreen", RGB(0, 250, 154)},
    {u"mediumturquoise", RGB(72, 209, 204)},
    {u"mediumvioletred", RGB(199, 21, 133)},
    {u"midnightblue", RGB(25, 25, 112)},
    {u"mintcream", RGB(245, 255, 250)},
    {u"mistyrose", RGB(255, 228, 225)},
    {u"moccasin", RGB(255, 228, 181)},
    {u"navajowhite", RGB(255, 222, 173)},
    {u"oldlace", RGB(253, 245, 230)},
    {u"olivedrab", RGB(107, 142, 35)},
    {u"orangered", RGB(255, 69, 0)},
    {u"orchid", RGB(218, 112, 214)},
    {u"palegoldenrod", RGB(238, 232, 170)},
    {u"palegreen", RGB(152, 251, 152)},
    {u"paleturquoise", RGB(175, 238, 238)},
    {u"palevioletred", RGB(219, 112, 147)},
    {u"papayawhip", RGB(255, 239, 213)},
    {u"peru", RGB(205, 133, 63)},
    {u"plum", RGB(221, 160, 221)},
    {u"powderblue", RGB(176, 224, 230)},
    {u"rosybrown", RGB(188, 143, 143)},
    {u"royalblue", RGB(65, 105, 225)},
    {u"saddlebrown", RGB(139, 69, 19)},
    {u"salmon", RGB(250, 128, 114)},
    {u"sandybrown", RGB(244, 164, 96)},
    {u"seagreen", RGB(46, 139, 87)},
    {u"seashell", RGB(255, 245, 238)},
    {u"sienna", RGB(160, 82, 45)},
    {u"skyblue", RGB(135, 206, 235)},
    {u"slateblue", RGB(106, 90, 205)},
    {u"slategray", RGB(112, 128, 144)},
    {u"springgreen", RGB(0, 255, 127)},
    {u"steelblue", RGB(70, 130, 180)},
    {u"tan", RGB(210, 180, 140)},
    {u"teal", RGB(0, 128, 128)},
    {u"thistle", RGB(216, 191, 216)},
    {u"tomato", RGB(255, 99, 71)},
    {u"turquoise", RGB(64, 224, 208)},
    {u"wheat", RGB(245, 222, 179)},
    {u"whitesmoke", RGB(245, 245, 245)},
    {u"yellowgreen", RGB(154, 205, 50)},
    // The 134th row; the other 133 are in their documented order.
    {u"peachpuff", RGB(255, 218, 185)}
};
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == 134);

// Must change together with the table. A new count also changes which row a larger index wraps to
// in HxNamedColorSetting.
constexpr int kCount = 134;

}  // namespace

int HxNamedColorCount() { return kCount; }

COLORREF HxNamedColor(int index) { return index >= 0 && index < kCount ? kNamedColors[index].color : 0; }

const char16_t* HxNamedColorName(int index) { return index >= 0 && index < kCount ? kNamedColors[index].name : u""; }

COLORREF HxNamedColorSetting(int index) {
  // Clearing the sign bit keeps the remainder within 0..133: index 135 gives 1, and -1 becomes
  // 2147483647, which gives 49.
  int n = static_cast<int>((static_cast<unsigned>(index) & 0x7FFFFFFFu) % kCount);
  return HxConfGetColor(u"ColorList", HxFormat(u"COL%d", n).c_str(), kNamedColors[n].color);
}

COLORREF HxNamedColorFind(const char16_t* name) {
  std::u16string_view n = HxView(name);
  if (n.empty()) return 0;
  // No row is black, so an answer of 0 can only mean that nothing matched.
  for (const auto& row : kNamedColors)
    if (HxEqualsNoCase(n, row.name)) return row.color;
  return 0;
}

// fmax passes over a NaN when its other operand is a number, so the result is NaN only if all
// three are; fmin below does the same.
double HxMax3(double a, double b, double c) { return std::fmax(a, std::fmax(b, c)); }

double HxMin3(double a, double b, double c) { return std::fmin(a, std::fmin(b, c)); }

// The integer part is taken before the half is added, so the half never
// rounds up: 0.002 gives 0.51, cut to 0.
int HxUnitToByte(double x) {
  double t = std::trunc(x * 255.0) + 0.5;
  // Both limits are tested before the cast, so an infinite or huge x never reaches it. For x =
  // 0.5, 127.5 is cut to 127, t is 127.5 and the result 127.
  if (!(t >= 1)) return 0;  // NaN too
  return t > 254 ? 255 : static_cast<int>(t);
}

int HxUnitToPercent(double x) {
  double t = std::trunc(x * 100.0) + 0.5;
  if (!(t >= 1)) return 0;
  return t > 99 ? 100 : static_cast<int>(t);
}

void HxRgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
  v = HxMax3(r, g, b);
  double d = v - HxMin3(r, g, b);
  // The test on v keeps black from dividing by zero. Grey has d = 0 and so s = 0, and returns
  // before d becomes a divisor.
  s = v > 0 ? d / v : 0;
  if (s == 0) {
    h = 0;
    return;
  }
  double rc = (v - r) / d, gc = (v - g) / d, bc = (v - b) / d;
  // v is a copy of one channel, so == is exact. The largest channel sets the base of 0, 2 or 4
  // sixths of the circle and the other two shift it by up to one sixth. (1, 0.5, 0) gives 1 - 0.5
  // = 0.5, then 30 degrees, then 0.083; (1, 0, 0.5) gives -30, wrapped to 330.
  if (r == v) h = bc - gc;
  else if (g == v) h = 2 + rc - bc;
  else h = 4 + gc - rc;
  h *= 60;
  if (h < 0) h += 360;
  h /= 360;
}

void HxHsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  double h6 = h * 6;
  // The bound keeps the cast to int in range, as it would otherwise be undefined.
  if (!std::isfinite(h6) || std::fabs(h6) > 2e9) return;  // no sector: outputs unchanged
  int i = static_cast<int>(h6);
  double f = h6 - i;
  // f must be taken before this wrap: h = 1.5 gives i = 9 and f = 0, and only then i = 3. The wrap
  // also makes h = 1 the same red as h = 0.
  i %= 6;
  // p is the lowest channel; q falls and t rises through the sector. h = 0.25 with s = v = 1 gives
  // i = 1, f = 0.5, p = 0 and q = 0.5, so the colour is (0.5, 1, 0).
  double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
  }
}

void HxColorRefToHsv(COLORREF color, double& h, double& s, double& v) {
  HxRgbToHsv(GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0, h, s, v);
}

COLORREF HxHsvToColorRef(double h, double s, double v) {
  // The zeros make the answer black when HxHsvToRgb returns without writing.
  double r = 0, g = 0, b = 0;
  HxHsvToRgb(h, s, v, r, g, b);
  return RGB(static_cast<BYTE>(HxUnitToByte(r)), static_cast<BYTE>(HxUnitToByte(g)), static_cast<BYTE>(HxUnitToByte(b)));
}

void HxRgbToCmyk(double r, double g, double b, double& c, double& m, double& y, double& k) {
  double c1 = 1 - r, m1 = 1 - g, y1 = 1 - b;
  // k is the share common to all three inks and is taken out of each. (0.5, 0.25, 0) gives k =
  // 0.5, c = 0, m = 0.25 / 0.5 = 0.5 and y = 1.
  k = HxMin3(c1, m1, y1);
  if (k < 0) k = 0;
  // Black would divide by 1 - k = 0 below, so it is expressed by k alone.
  if (k >= 1) {
    c = m = y = 0;
    k = 1;
    return;
  }
  c = (c1 - k) / (1 - k);
  m = (m1 - k) / (1 - k);
  y = (y1 - k) / (1 - k);
}

void HxCmykToRgb(double c, double m, double y, double k, double& r, double& g, double& b) {
  // Undoes HxRgbToCmyk: m = 0.5 with k = 0.5 gives 0.25 + 0.5 = 0.75, so g = 0.25. fmin caps the
  // ink at 1 to keep the channel from going below 0.
  r = 1 - std::fmin(1.0, c * (1 - k) + k);
  g = 1 - std::fmin(1.0, m * (1 - k) + k);
  b = 1 - std::fmin(1.0, y * (1 - k) + k);
}

int HxColorRefToCmyk(BYTE red, BYTE green, BYTE blue, int& c, int& m, int& y, int& k) {
  double dc, dm, dy, dk;
  HxRgbToCmyk(red / 255.0, green / 255.0, blue / 255.0, dc, dm, dy, dk);
  c = HxUnitToPercent(dc);
  m = HxUnitToPercent(dm);
  y = HxUnitToPercent(dy);
  k = HxUnitToPercent(dk);
  return k;
}

COLORREF HxCmykToColorRef(int c, int m, int y, int k, BYTE* red, BYTE* green, BYTE* blue) {
  // Masking makes 356 count as 100 and -1 as 255, that is 2.55, so no unit is negative.
  auto unit = [](int v) { return (v & 0xFF) / 100.0; };
  double r, g, b;
  HxCmykToRgb(unit(c), unit(m), unit(y), unit(k), r, g, b);
  BYTE rb = static_cast<BYTE>(HxUnitToByte(r)), gb = static_cast<BYTE>(HxUnitToByte(g)),
       bb = static_cast<BYTE>(HxUnitToByte(b));
  if (red) *red = rb;
  if (green) *green = gb;
  if (blue) *blue = bb;
  return RGB(rb, gb, bb);
}
