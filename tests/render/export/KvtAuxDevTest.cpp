// The export output device: clipping into runs, drop tests of closed shapes,
// null pens and brushes, texts, colours, names, stock objects, errors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPen.h"
#include "render/export/RecordingDev.h"
#include "tests/util/HxTestDir.h"
#include "util/HxWideText.h"

namespace {

// The clip box used throughout: (0, 0) to (100, 50).
void ClipOn(KvtAuxDev& dev) {
  // Nothing is clipped on a device until this has been called; a test that leaves it out sees its
  // points passed on untouched.
  const _FRECT box(0, 0, 100, 50);
  dev.SetClipRect(&box, 1);
}

// Compares exactly, without a tolerance: a point cut at a side is expected to carry that side's
// own coordinate. It is meant for the ends of clipped runs.
bool OnBoundary(const _FPOINT& p) { return p.x == 0 || p.x == 100 || p.y == 0 || p.y == 50; }

}  // namespace

TEST(KvtAuxDev, PolylineLeavingAndComingBackGivesTwoRunsStartingOnTheBoundary) {
  RecordingDev dev;
  ClipOn(dev);
  // The line crosses x = 100 at (100, 10) on its way out, runs down outside at x = 150 and comes
  // back at (100, 30). The second run therefore begins with a point that is not in the input.
  const _FPOINT line[] = {{10, 10}, {50, 10}, {150, 10}, {150, 30}, {50, 30}, {20, 30}};
  dev.Polyline(line, 6);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_EQ(dev.calls[0].pts, (std::vector<_FPOINT>{{10, 10}, {50, 10}, {100, 10}}));
  EXPECT_TRUE(OnBoundary(dev.calls[1].pts.front()));
  EXPECT_EQ(dev.calls[1].pts, (std::vector<_FPOINT>{{100, 30}, {50, 30}, {20, 30}}));
}

TEST(KvtAuxDev, RunCases) {
  // Each case pairs an input line with the runs expected from it; an empty list means that nothing
  // reaches the output. In the corner cases the ends lie beyond different sides: (-10, 5)-(5, -10)
  // passes the corner outside, while (-10, 20)-(20, -10) cuts it from (0, 10) to (10, 0).
  struct Case {
    const char* name;
    std::vector<_FPOINT> line;
    std::vector<std::vector<_FPOINT>> runs;
  } cases[] = {
      {"inside", {{1, 1}, {2, 2}, {3, 1}}, {{{1, 1}, {2, 2}, {3, 1}}}},
      {"zero-length segment keeps the run", {{1, 1}, {5, 5}, {5, 5}, {9, 1}}, {{{1, 1}, {5, 5}, {9, 1}}}},
      {"outside beyond one side", {{-10, 1}, {-5, 40}}, {}},
      {"touching the outside of a corner", {{-10, 5}, {5, -10}}, {}},
      {"across a corner region", {{-10, 20}, {20, -10}}, {{{0, 10}, {10, 0}}}},
      {"through the box", {{-50, 25}, {150, 25}}, {{{0, 25}, {100, 25}}}},
      {"starting outside, ending inside", {{50, 100}, {50, 40}}, {{{50, 50}, {50, 40}}}},
  };
  for (const Case& c : cases) {
    RecordingDev dev;
    ClipOn(dev);
    dev.Polyline(c.line.data(), static_cast<int>(c.line.size()));
    // The count has to be right before the loop below indexes the calls by run.
    ASSERT_EQ(dev.calls.size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(dev.calls[i].pts, c.runs[i]) << c.name;
  }
}

TEST(KvtAuxDev, ClosedShapesAreDroppedOnlyWhenClippingRemovesThemWholly) {
  RecordingDev dev;
  ClipOn(dev);
  const _FPOINT enclosing[] = {{-10, -10}, {-10, 60}, {110, 60}, {110, -10}, {-10, -10}};
  dev.Polygon(enclosing, 5, nullptr);
  EXPECT_TRUE(dev.calls.empty()) << "no vertex inside: dropped, even though it encloses the box";
  dev.Rectangle(120, 10, 130, 20);
  EXPECT_TRUE(dev.calls.empty());
  // One vertex, (50, 25), lies inside, which is enough to keep the shape. Its outer points come
  // out unchanged, so the fill has all four.
  const _FPOINT partly[] = {{50, 25}, {150, 25}, {150, 60}, {50, 25}};
  dev.Polygon(partly, 4, nullptr);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_EQ(dev.calls[0].op, "edge") << "outline first";
  EXPECT_EQ(dev.calls[1].op, "fill");
  EXPECT_EQ(dev.calls[1].pts.size(), 4u) << "closed shapes are not clipped by the device";
  dev.calls.clear();
  dev.Rectangle(10, 10, 20, 20);
  ASSERT_EQ(dev.calls.size(), 2u);
  // The outline goes from (10, 10) to (10, 20) first and repeats its starting point at the end,
  // which makes five points for four corners.
  EXPECT_EQ(dev.calls[0].pts, (std::vector<_FPOINT>{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}));
  dev.calls.clear();
  dev.Ellipse(10, 10, 20, 20);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_EQ(dev.calls[0].op, "circle-edge");
  // An ellipse in a square box is recorded as a circle: centre (15, 15), radius (20 - 10) / 2 = 5.
  EXPECT_EQ(dev.calls[0].pts[0], _FPOINT(15, 15));
  EXPECT_NEAR(dev.calls[0].radius, 5.0, 1e-12);
}

TEST(KvtAuxDev, NullPenAndNullBrush) {
  RecordingDev dev;
  ClipOn(dev);
  // With the null pen the polyline vanishes altogether, while the circle and the polygon keep
  // their fills; that is why only two calls remain of the three shapes.
  dev.SelectStockObject(NULL_PEN);
  const _FPOINT line[] = {{1, 1}, {9, 9}};
  dev.Polyline(line, 2);
  dev.Circle(_FPOINT(5, 5), 2);
  const _FPOINT tri[] = {{1, 1}, {9, 1}, {5, 9}, {1, 1}};
  dev.Polygon(tri, 4, nullptr);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_EQ(dev.calls[0].op, "circle-fill");
  EXPECT_EQ(dev.calls[1].op, "fill");
  dev.calls.clear();
  dev.MoveTo(1, 1);
  dev.LineTo(9, 9);
  ASSERT_EQ(dev.calls.size(), 1u) << "LineTo with clipping on hands its segment over whatever the pen";
  EXPECT_EQ(dev.calls[0].op, "polyline");
  dev.calls.clear();
  // The pen has to be put back before the brush is taken away; otherwise neither outline nor fill
  // would be left to check.
  dev.SelectStockObject(BLACK_PEN);
  dev.SelectStockObject(NULL_BRUSH);
  dev.Polygon(tri, 4, nullptr);
  dev.Circle(_FPOINT(5, 5), 2);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_EQ(dev.calls[0].op, "edge");
  EXPECT_EQ(dev.calls[1].op, "circle-edge");
}

TEST(KvtAuxDev, ClippingOffHandsPointsOverAsTheyAre) {
  RecordingDev dev;
  // The repeated last point survives here, whereas a device that clips drops a zero-length
  // segment.
  const _FPOINT line[] = {{-10, -10}, {500, 500}, {500, 500}};
  dev.Polyline(line, 3);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].pts.size(), 3u);
  dev.PointMark(_FPOINT(-100, -100));
  EXPECT_EQ(dev.calls.size(), 2u);
  ClipOn(dev);
  // The same mark that was passed on without a clip box is now dropped, so the count stays at 2.
  dev.PointMark(_FPOINT(-100, -100));
  EXPECT_EQ(dev.calls.size(), 2u);
}

TEST(KvtAuxDev, Texts) {
  RecordingDev dev;
  ClipOn(dev);
  // An empty text gives no call even at a point inside the box; the next one is dropped because
  // its position lies outside.
  dev.TextOut(_FPOINT(5, 5), u"", 0, 0.0);
  dev.TextOut(_FPOINT(-5, 5), u"outside", 7, 0.0);
  EXPECT_TRUE(dev.calls.empty());
  dev.TextOut(_FPOINT(5, 5), u"Tokyo", 2, 3.5);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].text, u"Tokyo") << "the length argument never shortens the text";
  EXPECT_EQ(dev.calls[0].align, 8);
  EXPECT_EQ(dev.calls[0].pitch, 3.5);
  _AUXFONT f = dev.CurrentFont();
  f.fWidth = 2.0, f.fHeight = 4.0;
  dev.SetFontRecord(f);
  _FPOINT extent;
  dev.GetTextExtent(extent, u"abc", 10);
  // The width of 12 is 4 for each of the three characters; the length of 10 passed in does not
  // enter it. The height is the font's fHeight.
  EXPECT_EQ(extent, _FPOINT(12, 4));
}

TEST(KvtAuxDev, FontsPensAndBrushesInMillimetres) {
  RecordingDev dev;
  // Sets 72 units to the inch, the basis of the millimetre values below: 36 units are half an
  // inch, or 12.7 mm.
  dev.SetState(72);
  EXPECT_EQ(dev.GetDeviceCaps(88), 72);
  EXPECT_EQ(dev.GetDeviceCaps(90), 0);
  LOGFONTW lf{};
  // The sign of the height is dropped in the conversion. With no width given, the record takes 0.7
  // of the height, 8.89 mm.
  lf.lfHeight = -36;
  // A LOGFONT counts angles in tenths of a degree, so 300 becomes 30.0.
  lf.lfEscapement = 300;
  std::memcpy(lf.lfFaceName, u"IPAGothic", sizeof u"IPAGothic");
  HFONT font = CreateFontIndirectW(&lf);
  dev.SelectFont(font);
  EXPECT_NEAR(dev.CurrentFont().fHeight, 12.7, 1e-9);
  EXPECT_NEAR(dev.CurrentFont().fWidth, 0.7 * 12.7, 1e-9);
  EXPECT_NEAR(dev.CurrentFont().fEscapement, 30.0, 1e-12);
  EXPECT_EQ(std::u16string(dev.CurrentFont().szFace), u"IPAGothic");
  HPEN pen = CreatePen(PS_DASH, 36, RGB(255, 0, 0));
  dev.SelectPen(pen);
  EXPECT_EQ(dev.CurrentPen().nStyle, 1);
  EXPECT_NEAR(dev.CurrentPen().fWidth, 12.7, 1e-9);
  // Red as one number with a byte for each ink: cyan 0, magenta 100 (0x64), yellow 100, black 0.
  EXPECT_EQ(dev.CurrentPen().nCmyk, 0x00646400);
  EXPECT_EQ(dev.CurrentPen().bEntry, 0);
  LOGBRUSH lb{BS_HATCHED, RGB(0, 0, 255), HS_FDIAGONAL};
  HBRUSH brush = CreateBrushIndirect(&lb);
  dev.SelectBrush(brush);
  EXPECT_EQ(dev.CurrentBrush().nStyle, 2);
  EXPECT_EQ(dev.CurrentBrush().Entry.Pattern, 5);
  EXPECT_EQ(dev.SelectStockObject(4), nullptr);
  EXPECT_EQ(dev.CurrentBrush().Entry.Pattern, 5) << "an unknown stock code changes nothing";
  EXPECT_EQ(dev.SelectStockObject(SYSTEM_FONT), font) << "the font selected before comes back";
  // Stock objects take the place of the created pen and brush, as happened to the font above, so
  // that the device no longer has them selected when they are deleted.
  dev.SelectStockObject(BLACK_PEN);
  dev.SelectStockObject(WHITE_BRUSH);
  DeleteObject(font), DeleteObject(pen), DeleteObject(brush);
  _ARCPEN entry;
  entry.Style = 0x2207, entry.Width = 0.5f, entry.Color = RGB(0, 0, 0);
  // Chosen to differ from the 100 that black would convert to, so the check below shows that the
  // given ink values win over the entry's colour.
  const int cmyk = 0x01020304;
  dev.SetArcPen(&entry, &cmyk);
  EXPECT_EQ(dev.CurrentPen().nStyle, 0x2207) << "an entry's style goes unmasked";
  EXPECT_EQ(dev.CurrentPen().nCmyk, cmyk);
  EXPECT_EQ(dev.CurrentPen().bEntry, 1);
}

TEST(KvtAuxDev, RgbToCmyk) {
  EXPECT_EQ(KvtAuxDev::RgbToCmyk(RGB(0, 0, 0)), 100);
  EXPECT_EQ(KvtAuxDev::RgbToCmyk(RGB(255, 255, 255)), 0);
  // Cyan takes the highest byte and black the lowest, which is why pure black above is simply 100.
  EXPECT_EQ(KvtAuxDev::RgbToCmyk(RGB(255, 0, 0)), 0 << 24 | 100 << 16 | 100 << 8 | 0);
  // 50 % grey: k = 127, C = (25500 - 12800 - 12700) / 128 = 0, K = 12700 / 255 = 49.
  EXPECT_EQ(KvtAuxDev::RgbToCmyk(RGB(128, 128, 128)), 49);
}

TEST(KvtAuxDev, ErrorMessages) {
  // Deriving from the device gives the test access to its error field, which it sets directly
  // instead of provoking a failure.
  struct ErrDev : KvtAuxDev {
    void Set(int e) { m_nError = e; }
  } dev;
  std::u16string text = u"old";
  EXPECT_EQ(dev.GetErrorMessage(text), u"");
  dev.Set(1);
  EXPECT_EQ(dev.GetErrorMessage(text), u"メモリ不足で出力処理中にエラーが発生しました");
  // Code 1 has a text of its own for lack of memory; 7 stands for codes without one, which get the
  // general message.
  dev.Set(7);
  EXPECT_EQ(dev.GetErrorMessage(text), u"出力処理中にエラーが発生しました");
}

TEST(KvtAuxDev, ImageNames) {
  KvtAuxDev dev;
  std::u16string name;
  dev.MakeImageName(u"map", u"C:\\pics\\air photo-1.jpeg", name);
  // Folder and extension are cut off, then the space and the hyphen become underscores. The device
  // remembers the names it has given: the same title again gets 2 and then 3 appended, so
  // air_photo_12 is air_photo_1 followed by a 2.
  EXPECT_EQ(name, u"air_photo_1");
  dev.MakeImageName(u"map", u"other/air photo-1.png", name);
  EXPECT_EQ(name, u"air_photo_12");
  dev.MakeImageName(u"map", u"air photo-1", name);
  EXPECT_EQ(name, u"air_photo_13");
  dev.MakeImageName(u"map", nullptr, name);
  // Without a path, null or empty, the name is built from the first argument and is numbered in
  // the same way on repetition.
  EXPECT_EQ(name, u"map_img");
  dev.MakeImageName(u"map", u"", name);
  EXPECT_EQ(name, u"map_img2");
  dev.MakeImageName(u"map", u"...", name);
  EXPECT_EQ(name, u"__") << "the extension goes, the rest is made safe";
  EXPECT_EQ(KvtAuxDev::MakeSafeFileTitle(u"", 1024), u"F");
  EXPECT_EQ(KvtAuxDev::MakeSafeFileTitle(u"地図@A[1]", 1024), u"地図@A_1_");
  // The limit is not the resulting length: a limit of 5 leaves three of the six characters.
  EXPECT_EQ(KvtAuxDev::MakeSafeFileTitle(u"abcdef", 5), u"abc");
}

TEST(KvtAuxDev, UniqueFilePath) {
  HxTestDir dir;
  KvtAuxDev dev;
  std::u16string path = dir.WPath("out.png");
  EXPECT_EQ(dev.MakeUniqueFilePath(path), dir.WPath("out.png"));
  dir.Write("out.png", "x");
  dir.Write("out_2.png", "x");
  // The path is set afresh, so the second answer does not depend on what the first call left in
  // it. With out.png and out_2.png taken, the count that starts at 2 arrives at out_3.png.
  path = dir.WPath("out.png");
  EXPECT_EQ(dev.MakeUniqueFilePath(path), dir.WPath("out_3.png"));
}

TEST(KvtAuxDev, PlainDeviceAcceptsEverythingAndWritesNothing) {
  KvtAuxDev dev;
  ClipOn(dev);
  const _FPOINT line[] = {{1, 1}, {9, 9}, {200, 9}};
  dev.Polyline(line, 3);
  dev.Polygon(line, 3, nullptr);
  dev.Circle(line[0], 3);
  dev.TextOutStr(line[0], u"x");
  dev.PointMark(line[0]);
  EXPECT_EQ(dev.GetError(), 0);
  EXPECT_EQ(dev.CanOutImage(), 0);
  // The base class reports 0 for an image, here even without a bitmap or corners, in line with its
  // answer to CanOutImage.
  EXPECT_EQ(dev.OutImage(nullptr, nullptr, u"", u""), 0);
}

namespace {

// Records curves as well.
struct CurveRecordingDev : RecordingDev {
  void OutCurve(const std::vector<_FPOINT>& curve, const _FPOINT* pts, int n, const _AUXPEN&,
                const _FPOINT& ref) override {
    RecordedCall c{"curve", std::vector<_FPOINT>(pts, pts + n)};
    // The fields of a recorded call are borrowed: `radius` holds the number of unmapped curve
    // points, and `text` says whether the reference point arrived as (5, 5).
    c.radius = static_cast<double>(curve.size());
    c.text = ref == _FPOINT(5, 5) ? u"ref" : u"";
    calls.push_back(c);
  }
};

}  // namespace

// Parts of a poly-polyline are clipped one by one; curves go over unclipped
// unless the pen is the null pen; a font spec changes the sizes and the face
// but not the LOGFONT the record was made from.
TEST(KvtAuxDev, PartsCurvesAndFontSpecs) {
  CurveRecordingDev dev;
  ClipOn(dev);
  const _FPOINT pts[] = {{10, 10}, {20, 10}, {200, 10}, {200, 20}, {30, 40}, {40, 40}};
  // Splits the six points into pairs; the middle pair, at x = 200, lies wholly outside the box.
  // The return value still counts all three parts, not the two that were output.
  const int counts[] = {2, 2, 2};
  EXPECT_EQ(dev.PolyPolyline(pts, counts, 3), 3);
  ASSERT_EQ(dev.calls.size(), 2u) << "the part wholly outside gives nothing";
  EXPECT_EQ(dev.calls[0].pts, (std::vector<_FPOINT>{{10, 10}, {20, 10}}));
  EXPECT_EQ(dev.calls[1].pts, (std::vector<_FPOINT>{{30, 40}, {40, 40}}));

  dev.calls.clear();
  const std::vector<_FPOINT> curve = {{0, 0}, {1, 1}, {2, 0}};
  // Two of the mapped points lie far outside the box, so a clip test would show in the number
  // recorded.
  const _FPOINT mapped[] = {{-10, -10}, {5, 5}, {300, 0}};
  dev.Curve(curve, mapped, 3, _FPOINT(5, 5));
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].op, "curve");
  EXPECT_EQ(dev.calls[0].pts.size(), 3u) << "no clip test";
  EXPECT_EQ(dev.calls[0].radius, 3.0);
  EXPECT_EQ(dev.calls[0].text, u"ref");
  dev.SelectStockObject(NULL_PEN);
  dev.Curve(curve, mapped, 3, _FPOINT(5, 5));
  EXPECT_EQ(dev.calls.size(), 1u) << "the null pen draws no curve";

  dev.SetState(72);
  LOGFONTW lf{};
  lf.lfHeight = 72;
  // A width that is given is converted by itself, 36 units to 12.7 mm; the factor of 0.7 would
  // have made it 17.78.
  lf.lfWidth = 36;
  lf.lfEscapement = -450;
  std::memcpy(lf.lfFaceName, u"Serif", sizeof u"Serif");
  _AUXFONT made{};
  dev.MakeFontRecord(lf, made);
  EXPECT_NEAR(made.fHeight, 25.4, 1e-9);
  EXPECT_NEAR(made.fWidth, 12.7, 1e-9);
  EXPECT_EQ(made.fEscapement, -45.0);
  EXPECT_EQ(made.bLogFont, 1);
  EXPECT_EQ(made.lf.lfHeight, 72);
  // A copy of the record, taken before the change, to compare the parts that SetFontSpec must
  // leave alone.
  const _AUXFONT before = dev.CurrentFont();
  dev.SetFontSpec(&lf);
  EXPECT_NEAR(dev.CurrentFont().fHeight, 25.4, 1e-9);
  EXPECT_EQ(std::u16string(dev.CurrentFont().szFace), u"Serif");
  EXPECT_EQ(dev.CurrentFont().bLogFont, before.bLogFont);
  EXPECT_EQ(dev.CurrentFont().lf.lfHeight, before.lf.lfHeight) << "the LOGFONT copy is left";
  // A null spec is accepted and keeps the sizes set by the previous call.
  dev.SetFontSpec(nullptr);
  EXPECT_NEAR(dev.CurrentFont().fHeight, 25.4, 1e-9);
}
