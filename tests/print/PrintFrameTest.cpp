// Print frames drawn on a page: the outer rectangle and the anchors of the
// frame texts, the corner labels of plane and degree frames, the widths of
// pitched texts, multi-line and vertical texts; the older fixed records
// converted directly and through their wider form, and files of each kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "coord/CoordInfo.h"
#include "platform/gdi/Gdi.h"
#include "print/PrintFrame.h"
#include "print/PrintFrameLegacy.h"
#include "tests/platform/gdi/GdiTestCanvas.h"
#include "tests/print/PictureTestUtil.h"
#include "util/HxWideText.h"

namespace {

using namespace picture_test;

// At 600 dpi a millimetre is about 23.62 pixels. The default outer frame lies 10 mm outside the
// inner one, which is 236 pixels: 1000 becomes 764 and 5000 becomes 5236.
TEST(PrintFrame, OuterRectAndAnchorsAt600Dpi) {
  PrintFrame frame;
  const RECT inner{1000, 1000, 5000, 4000};
  const RECT o = PrintFrameOuterRect(inner, frame.Info, 600);
  EXPECT_EQ(o.left, 764);
  EXPECT_EQ(o.top, 764);
  EXPECT_EQ(o.right, 5236);
  EXPECT_EQ(o.bottom, 4236);
  const double mm = 600 / 25.4;
  // Texts stand one millimetre outside the outer rectangle, with the fraction dropped: 764 - 23.62
  // gives 740 and 4236 + 23.62 gives 4259. Side texts are turned by 90 degrees. Texts above or to
  // the left have an align value 8 higher than those at the opposite edge, such as 10 for text 3
  // and 2 for text 6.
  struct Case {
    int text, x, y, angle, align;
  } cases[] = {{1, 764, 740, 0, 8},   {2, 3000, 740, 0, 9},  {3, 5236, 740, 0, 10},  {4, 764, 4259, 0, 0},
               {6, 5236, 4259, 0, 2}, {7, 740, 764, 90, 10}, {8, 740, 2500, 90, 9}, {9, 740, 4236, 90, 8},
               {10, 5259, 764, 90, 2}, {12, 5259, 4236, 90, 0}};
  for (const Case& c : cases) {
    // The anchor function counts texts from 1, while the FrameText array counts from 0.
    const PrintFrameAnchor a = PrintFrameTextAnchor(c.text, o, mm);
    EXPECT_EQ(a.x, c.x) << c.text;
    EXPECT_EQ(a.y, c.y) << c.text;
    EXPECT_EQ(a.angle, c.angle) << c.text;
    EXPECT_EQ(a.align, c.align) << c.text;
  }
}

TEST(PrintFrame, MarginSums) {
  PrintFrame frame;
  // Switching the outer frame off takes its 20 out of the sum, and the inner frame's share
  // remains.
  frame.Info.FrameOut.Flag = 0;
  EXPECT_DOUBLE_EQ(frame.GetMarginSum(true), 40);
  frame.Info.FrameOut.Flag = 1;
  EXPECT_DOUBLE_EQ(frame.GetMarginSum(true), 60);
  EXPECT_DOUBLE_EQ(frame.GetMarginSum(false), 60);
}

TEST(PrintFrame, PitchedWidths) {
  // 2 mm wide, 0.5 mm pitch, fixed, at 254 dpi: an advance of 25 pixels.
  const double e = (0.5 + 2.0) / 25.4 * 254, p = 0.5 / 25.4 * 254;
  // Three full-width characters advance 25 each, and the pitch after the last one is taken off: 75
  // - 5 = 70.
  EXPECT_DOUBLE_EQ(FixedPitchWidth(u"\u5730\u56F3\u7DDA", e, p), 70);
  // Half-width characters take half the advance and half the pitch: 10 + 10 - 2 = 18.
  EXPECT_DOUBLE_EQ(FixedPitchWidth(u"ab", 20, 4), 20 - 2);
  // With no character there is no last pitch to take off, so the width is 0 and not negative.
  EXPECT_DOUBLE_EQ(FixedPitchWidth(u"", 20, 4), 0);
  // The spacing of the last character is taken off. Here that is a half-width one, so 5 goes and
  // not 10.
  EXPECT_DOUBLE_EQ(SpacingWidth(u"\u5730a", 10), 15 - 5);
}

TEST(PrintFrame, CornerLabels) {
  PrintFrameInfo info;
  CoordInfo plane;
  plane.SetCoordType(1);
  std::u16string a, b;
  // With no decimals the values are rounded to whole numbers, and F3 set to 1 adds the commas.
  info.Mantissa = 0;
  info.F3 = 1;
  ASSERT_EQ(PrintFrameCornerTexts(plane, _FPOINT(123456.7, -98765.4), info, a, b), 1);
  EXPECT_EQ(a, u"123,457");
  EXPECT_EQ(b, u"-98,765");
  info.Mantissa = 2;
  info.F3 = 0;
  ASSERT_EQ(PrintFrameCornerTexts(plane, _FPOINT(35.0, 12.0), info, a, b), 1);  // Km: already in km
  EXPECT_EQ(a, u"35.00");
  EXPECT_EQ(b, u"12.00");
  CoordInfo degrees;
  degrees.SetCoordType(2);
  info.F3 = 1;  // not applied to degrees
  // Built from degrees, minutes and seconds, so the expected labels can be read off the sums. The
  // seconds show one decimal although Mantissa is still 2.
  const _FPOINT tokyo(139 + 45 / 60.0 + 12.3 / 3600, 35 + 40 / 60.0 + 11.2 / 3600);
  ASSERT_EQ(PrintFrameCornerTexts(degrees, tokyo, info, a, b), 1);
  EXPECT_EQ(a, u"E139:45:12.3");
  EXPECT_EQ(b, u"N35:40:11.2");
  CoordInfo none;
  none.SetCoordType(0);
  // A coordinate type of 0 has no corner labels, and the answer 0 says so.
  EXPECT_EQ(PrintFrameCornerTexts(none, tokyo, info, a, b), 0);
}

// A white page for the drawing, with the box of the pixels of one colour
// (red: any pixel clearly more red than green, as text is smoothed).
struct Page : GdiTestCanvas {
  Page(int w, int h) : GdiTestCanvas(w, h), w(w), h(h) {}
  // Returns the smallest box around the matching pixels, with all four edges included. If nothing
  // matches, the box stays inside out with right at -1, so callers check right against left, or
  // bottom against top, before they trust it.
  RECT Ink(COLORREF c) const {
    RECT r{w, h, -1, -1};
    auto match = [&](COLORREF p) {
      // Smoothing blends the red with the white page. Half covered, a pixel is near (227, 127,
      // 127), a difference of 100, which still counts; white has a difference of 0.
      return c == RGB(200, 0, 0) ? int(GetRValue(p)) - int(GetGValue(p)) > 60 : p == c;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (match(At(x, y))) r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x),
                                  std::max<LONG>(r.bottom, y)};
    return r;
  }
  int w, h;
};

void SetFace(LOGFONTW& lf, const char16_t* face) {
  // The copy below brings no terminator, so the zeros written here close the name and remove the
  // rest of a longer earlier one. The face must be shorter than the array.
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
}

TEST(PrintFrame, FramesTextsAndKeywords) {
  Page page(400, 300);
  PrintFrame frame;
  // Each part gets its own colour, so Ink can measure it apart from the others on the same page.
  frame.Info.FrameIn.ArcPen.Color = RGB(0, 0, 200);
  frame.Info.FrameOut.ArcPen.Color = RGB(0, 150, 0);
  frame.Info.CoordFlag = 0;
  PrintFrameText& top = frame.Info.FrameText[1];  // text 2: above, centred
  top.Disp = 1;
  top.Text = u"%TITLE%";
  top.Color = RGB(200, 0, 0);
  PrintFramePage keywords;
  keywords.keywords.hasProject = true;
  keywords.keywords.projectTitle = u"MAP";
  ASSERT_EQ(frame.DrawFrame(page.dc, _FRECT(100, 100, 300, 200), 96, keywords), 1);
  const RECT in = page.Ink(RGB(0, 0, 200)), out = page.Ink(RGB(0, 150, 0));
  EXPECT_NEAR(in.left, 100, 1);
  EXPECT_NEAR(in.bottom, 200, 1);
  // 10 and 20 mm at 96 dpi: 38 pixels outside the map.
  EXPECT_NEAR(out.left, 62, 1);
  // 10 mm at 96 dpi is 37.8 pixels, so the right edge moves from 300 to about 338.
  EXPECT_NEAR(out.right, 338, 1);
  const RECT text = page.Ink(RGB(200, 0, 0));
  // Stops the test if no text was drawn, since the box would then be inside out and could meet the
  // next check by chance.
  ASSERT_GE(text.right, text.left);
  EXPECT_LT(text.bottom, 62 - 3);  // above the outer frame, less a millimetre
  EXPECT_NEAR((text.left + text.right) / 2, 200, 4);  // centred
}

TEST(PrintFrame, TwoLinesAndVerticalSideTexts) {
  // Draws one text on a fresh page and returns the box of its ink. The index counts from 1, as in
  // the anchor function.
  auto inkOf = [](int index, const std::u16string& text, const char16_t* face) {
    Page page(500, 400);
    PrintFrame frame;
    // The text keeps its place outside the outer rectangle even with both frames switched off,
    // which the last check of this test relies on.
    frame.Info.FrameIn.Flag = frame.Info.FrameOut.Flag = frame.Info.CoordFlag = 0;
    PrintFrameText& t = frame.Info.FrameText[index - 1];
    t.Disp = 1;
    t.Text = text;
    t.Color = RGB(200, 0, 0);
    SetFace(t.Font, face);
    frame.DrawFrame(page.dc, _FRECT(150, 150, 350, 250), 96, PrintFramePage{});
    // Drawing changes the stored settings: a face set with an at sign has lost it after DrawFrame.
    // Code that draws the same frame again starts from the plain name.
    EXPECT_EQ(t.Font.lfFaceName[0], u'I') << "the frame keeps the face without its at sign";
    return page.Ink(RGB(200, 0, 0));
  };
  const RECT one = inkOf(4, u"\u5730\u56F3", u"IPAGothic");
  // The line break is a backslash and an n as two characters in the text, not a newline character.
  const RECT two = inkOf(4, u"\u5730\u56F3\\n\u5730\u56F3", u"IPAGothic");
  ASSERT_GE(one.bottom, one.top);
  EXPECT_GT(two.bottom - two.top, 2 * (one.bottom - one.top) - 4);  // two lines, the block as a whole
  // Text 8 with an "@" face runs down the left side; text 2 with it stays level.
  const RECT side = inkOf(8, u"\u5730\u56F3\u5730\u56F3", u"@IPAGothic");
  const RECT level = inkOf(2, u"\u5730\u56F3\u5730\u56F3", u"@IPAGothic");
  ASSERT_GE(side.bottom, side.top);
  ASSERT_GE(level.right, level.left);
  // Four characters in a column are much taller than wide. The level text must show the opposite.
  EXPECT_GT(side.bottom - side.top, 2 * (side.right - side.left));
  EXPECT_GT(level.right - level.left, 2 * (level.bottom - level.top));
  EXPECT_LT(side.right, 150 - 38);  // left of the outer frame
}

// ---- the older records ----

void PutNarrow(uint8_t* at, const char* s) { std::memcpy(at, s, std::strlen(s)); }
// Copies the bytes, so the target in the record needs no alignment.
void PutDouble(uint8_t* at, double v) { std::memcpy(at, &v, 8); }
void PutI32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }

// Fills a narrow record at its fixed byte offsets. Strings are put in without a terminator and
// rely on the zeros of the new record to end them.
LegacyFrameV1 SampleV1() {
  LegacyFrameV1 r = NewLegacyFrameV1();
  uint8_t* p = r.data();
  PutNarrow(p + 4, "Old frame");
  PutI32(p + 264, 1), PutI32(p + 268, 0), PutI32(p + 272, 1);
  PutNarrow(p + 276, "in pen");
  PutI32(p + 276 + 64, 3), PutI32(p + 276 + 64 + 4, 3);  // the ranges
  PutNarrow(p + 440, "out pen");
  // The inner spaces become 5, 6, 7, 8 and the outer ones 15, 16, 17, 18. All differ, so a swapped
  // side would be noticed.
  for (int i = 0; i < 4; ++i) PutDouble(p + 608 + 8 * i, 5 + i), PutDouble(p + 640 + 8 * i, 15 + i);
  PutDouble(p + 672, 4.5);
  PutI32(p + 680, -13);
  PutNarrow(p + 680 + 28, "MS Gothic");
  PutI32(p + 740, 3), PutI32(p + 744, 0x123456);
  for (int i = 0; i < 12; ++i) {
    // The twelve texts are 360 bytes each: 752 + 12 * 360 = 5072, where the next field begins.
    uint8_t* t = p + 752 + 360 * i;
    PutI32(t, i % 2);
    PutNarrow(t + 8, i == 0 ? "%TITLE% \x93\x8c\x8b\x9e" : "text");  // with a Shift_JIS place name
    PutI32(t + 324, 0x0000FF);
    // The second text has a size of 0 here to cover the unset case; the others have 32.
    PutI32(t + 328, i == 1 ? 0 : 32);
    PutI32(t + 332, 1);
    PutDouble(t + 336, 4.0), PutDouble(t + 344, 2.0), PutDouble(t + 352, 0.5);
  }
  PutI32(p + 5072, 1);
  // F3 is a single byte, unlike the four-byte value before it.
  p[5076] = 1;
  p[5077] = 0x7F;  // the bytes after F3 are not read
  return r;
}

TEST(PrintFrameLegacy, DirectAndThroughTheWiderFormAgree) {
  const LegacyFrameV1 v1 = SampleV1();
  // The same record is converted in two ways, and every check in the loop must hold for both
  // results.
  PrintFrameInfo direct, wide;
  LegacyFrameV1ToInfo(v1, direct);
  LegacyFrameV2 v2 = NewLegacyFrameV2();
  LegacyFrameV1ToV2(v1, v2);
  LegacyFrameV2ToInfo(v2, wide);
  for (const PrintFrameInfo* f : {&direct, &wide}) {
    EXPECT_EQ(f->Title, u"Old frame");
    EXPECT_EQ(f->FrameIn.Flag, 1);
    EXPECT_EQ(f->FrameOut.Flag, 0);
    EXPECT_DOUBLE_EQ(f->FrameIn.Space.y2, 8);
    EXPECT_DOUBLE_EQ(f->FrameOut.Space.x1, 15);
    EXPECT_DOUBLE_EQ(f->CoordSpace, 4.5);
    EXPECT_EQ(f->CoordFont.lfHeight, -13);
    EXPECT_EQ(std::u16string(f->CoordFont.lfFaceName), u"MS Gothic");
    EXPECT_EQ(f->Mantissa, 3);
    EXPECT_EQ(f->CoordColor, 0x123456u);
    EXPECT_EQ(f->Km, 1);
    EXPECT_EQ(f->F3, 1);
    EXPECT_EQ(f->FrameText[0].Text, u"%TITLE% \u6771\u4EAC");
    EXPECT_EQ(f->FrameText[1].Disp, 1);
    // The stored size of 32 comes out as a SizeMark of 40.
    EXPECT_EQ(f->FrameText[0].FontEx.SizeMark, 40);
    EXPECT_EQ(f->FrameText[1].FontEx.SizeMark, 0);  // an unset size: heights still copied
    EXPECT_DOUBLE_EQ(f->FrameText[1].FontEx.FontHeight, 4.0);
    EXPECT_DOUBLE_EQ(f->FrameText[1].FontEx.FontPitch, 0.5);
    EXPECT_EQ(f->FrameText[1].FontEx.FontFlag, 1);
  }
  // The pens are compared with each other, so a value lost on only one of the two ways shows up.
  EXPECT_EQ(std::u16string(direct.FrameIn.ArcPen.Caption), std::u16string(wide.FrameIn.ArcPen.Caption));
  EXPECT_EQ(direct.FrameIn.ArcPen.Range0, wide.FrameIn.ArcPen.Range0);
  EXPECT_EQ(direct.FrameOut.ArcPen.Width, wide.FrameOut.ArcPen.Width);
  EXPECT_EQ(direct.FrameOut.ArcPen.Color, wide.FrameOut.ArcPen.Color);
  EXPECT_EQ(std::u16string(direct.FrameOut.ArcPen.Caption), u"out pen");
}

TEST(PrintFrameLegacy, StaleReferencesInWidePensAreNotUsed) {
  LegacyFrameV2 v2 = NewLegacyFrameV2();
  // The two wide pens start at 276 and 468, 192 bytes apart. Each has 8-byte references at 144 and
  // 164, which mean nothing once read from a file. Following the filled-in bytes as an address
  // would crash.
  for (size_t at : {276 + 144, 276 + 164, 468 + 144, 468 + 164}) std::memset(v2.data() + at, 0xCD, 8);
  PrintFrameInfo info;
  LegacyFrameV2ToInfo(v2, info);
  EXPECT_FALSE(info.FrameIn.ArcPen.PatternDib);
  EXPECT_FALSE(info.FrameIn.ArcPen.VSymbol);
}

// The 192-byte pens of the wider record bring their line symbol, scale
// control and vector-pattern values (bytes 140, 152 and 176 to 185); the
// 164-byte pens of the narrower one stop at their dashes.
TEST(PrintFrameLegacy, WidePensBringTheirFurtherValues) {
  LegacyFrameV2 v2 = NewLegacyFrameV2();
  for (const size_t pen : {size_t(276), size_t(468)}) {
    uint8_t* p = v2.data() + pen;
    PutI32(p + 140, 17);
    PutI32(p + 152, 2);
    const float scale[2] = {500.0f, 25000.0f}, factor = 1.5f;
    std::memcpy(p + 156, scale, sizeof scale);
    std::memcpy(p + 176, &factor, sizeof factor);
    // The highest set bit marks an attached pattern. It must be dropped because no pattern comes
    // with the record, so 0x10000121 is read as 0x121.
    PutI32(p + 180, 0x10000121);  // attached (the writer's), miter join, segment fit, square cap
    p[184] = 1, p[185] = 2;
  }
  PrintFrameInfo info;
  LegacyFrameV2ToInfo(v2, info);
  for (const _ARCPEN* pen : {&info.FrameIn.ArcPen, &info.FrameOut.ArcPen}) {
    EXPECT_EQ(pen->Line2D, 17);
    EXPECT_EQ(pen->ScaleDispControl.Ctrl, 2);
    EXPECT_EQ(pen->ScaleDispControl.MinDenomi, 500.0f);
    EXPECT_EQ(pen->ScaleDispControl.MaxDenomi, 25000.0f);
    EXPECT_EQ(pen->Factor, 1.5f);
    EXPECT_EQ(pen->VpatFlags, 0x121) << "no pattern is attached";
    EXPECT_EQ(pen->FixSize, 1);
    EXPECT_EQ(pen->WidthCtrl, 2);
    EXPECT_FALSE(pen->VSymbol);
  }
  LegacyFrameV1 v1 = NewLegacyFrameV1();
  // Byte 140 is still inside the narrow pen's 164 bytes, but it is not taken as a line symbol: 17
  // goes in and 0 comes out.
  PutI32(v1.data() + 276 + 140, 17);
  PrintFrameInfo narrow;
  LegacyFrameV1ToInfo(v1, narrow);
  EXPECT_EQ(narrow.FrameIn.ArcPen.Line2D, 0);
}

// A length below the record's own size gives a cut record, as the refused files further down need.
std::vector<uint8_t> BytesOf(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(PrintFrameLegacy, FilesOfEachKind) {
  // The process number in the name keeps test runs at the same time apart.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kvt-frame-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto load = [&](const std::vector<uint8_t>& bytes, PrintFrame& frame) {
    const std::filesystem::path path = dir / "f.bin";
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are on
    // file before LoadFile opens it. Each call replaces the file of the one before.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return frame.LoadFile(HxU16FromUtf8(path.string()));
  };
  const LegacyFrameV1 v1 = SampleV1();
  PrintFrame a;
  ASSERT_EQ(load(BytesOf(v1.data(), v1.size()), a), 1);
  EXPECT_EQ(a.Info.Title, u"Old frame");
  LegacyFrameV2 v2 = NewLegacyFrameV2();
  LegacyFrameV1ToV2(v1, v2);
  PrintFrame b;
  ASSERT_EQ(load(BytesOf(v2.data(), v2.size()), b), 1);
  EXPECT_EQ(b.Info.Mantissa, 3);
  // The current record.
  PrintFrame current;
  current.Info.Title = u"Current";
  PrintFrame c;
  // LoadFile is given only the path and has to find out by itself which of the three kinds the
  // file holds.
  ASSERT_EQ(load(RecordOf(current), c), 1);
  EXPECT_EQ(c.Info.Title, u"Current");
  // Short records and unknown sizes are refused and change nothing.
  for (std::vector<uint8_t> bad : {BytesOf(v1.data(), 5000), BytesOf(v2.data(), 5191), std::vector<uint8_t>(6000, 0)}) {
    // A new frame for each refused file, so a change made by one can't hide behind another.
    PrintFrame d;
    d.Info.Title = u"kept";
    EXPECT_EQ(load(bad, d), 0);
    EXPECT_EQ(d.Info.Title, u"kept");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
