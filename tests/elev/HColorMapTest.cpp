// The colour map: colours by mode, the binary record, the XML form and the
// legend bars; and the bird's-eye parameter record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "elev/H3DParams.h"
#include "elev/HColorMap.h"
#include "image/DibColour.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Lives in the same namespace as Rgb so that argument-dependent lookup finds it when gtest prints
// a failed comparison.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb ColourOf(const HColorMap& map, double height) {
  // The start values 1, 2, 3 make a GetColor that writes nothing show up as a wrong colour rather
  // than pass for black.
  BYTE r = 1, g = 2, b = 3;
  map.GetColor(height, &r, &g, &b);
  return {r, g, b};
}

// Red is the low byte of a COLORREF, blue the third; the top byte is dropped.
Rgb Split(COLORREF c) { return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)}; }

TEST(HColorMap, DefaultRampRunsFromBlueThroughGreenToRed) {
  HColorMap map;
  EXPECT_EQ(map.GetExMode(), 3);
  EXPECT_TRUE(map.IsReady());
  ASSERT_EQ(map.GetEntryCount(), 2);
  EXPECT_EQ(map.GetColorTable().size(), 1000u);
  struct Case {
    double height;
    Rgb colour;
  };
  // Between the stops at 0 and 1000 the mix runs in hue, saturation and value. The end hues are
  // about 0.583 and 0.024, so 500 gets 0.304, a green. Its saturation is (0.498 + 0.749) / 2 =
  // 0.624, which leaves a smallest channel of 255 * 0.376 = 96. Heights outside the stops take the
  // end colours.
  const Case cases[] = {{-5, {128, 192, 255}}, {250, {112, 255, 206}}, {500, {124, 255, 96}},
                        {750, {255, 252, 80}}, {1500, {255, 92, 64}}};
  for (const Case& c : cases) EXPECT_EQ(ColourOf(map, c.height), c.colour) << c.height;
  EXPECT_EQ(map.GetEntry(2), nullptr);
  EXPECT_EQ(map.GetEntry(-1), nullptr);
}

TEST(HColorMap, BandsOfTenUnits) {
  HColorMap map;
  map.SetExMode(1);
  struct Case {
    double height;
    int band;
  };
  // The band is the height divided by 10, cut to a whole number and wrapped after ten bands: 95
  // gives 9, 105 gives 10 and so band 0 again. Negative heights do not wrap backwards but stay in
  // band 0, and so does a height far too large for an int.
  const Case cases[] = {{0, 0}, {9.9, 0}, {10, 1}, {95, 9}, {105, 0}, {-5, 0}, {-10, 0}, {-95, 0}, {1e300, 0}};
  for (const Case& c : cases) EXPECT_EQ(ColourOf(map, c.height), Split(map.GetBandColor(c.band))) << c.height;
}

TEST(HColorMap, StepModePaintsOrInterpolatesTheBand) {
  HColorMap map;
  __HCOLORMAP stops[2] = {HColorMapEntry(0x0000FF, 0), HColorMapEntry(0xFF0000, 100)};
  map.SetColorMap(stops, 2);
  map.SetExMode(2);
  // The lower stop's colour fills the whole band while its Mode is 0, and above the last stop that
  // stop's colour goes on. The parentheses round Rgb keep the macro from splitting its arguments
  // at the commas.
  EXPECT_EQ(ColourOf(map, 50), (Rgb{255, 0, 0}));
  EXPECT_EQ(ColourOf(map, 150), (Rgb{0, 0, 255}));
  stops[0].Mode = 1;
  map.SetColorMap(stops, 2);
  map.SetExMode(2);
  const Rgb mid = ColourOf(map, 50);
  EXPECT_NE(mid, (Rgb{255, 0, 0}));
  // With Mode 1 on the lower stop, the step mode must give the same mix as mode 3 does.
  map.SetExMode(3);
  EXPECT_EQ(ColourOf(map, 50), mid);
}

TEST(HColorMap, GreyTakesTheOtherStopsHue) {
  HColorMap map;
  // A grey has no hue of its own, so the mix keeps red's hue 0 all the way. The saturation halfway
  // from 0 to 1 is about 0.5, hence the bound of 0.4.
  const __HCOLORMAP stops[2] = {HColorMapEntry(0x808080, 0), HColorMapEntry(0x0000FF, 100)};
  map.SetColorMap(stops, 2);
  BYTE r, g, b;
  map.CalcColor(50, &r, &g, &b);
  double h, s, v;
  RgbToHsv(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
  EXPECT_NEAR(h, 0.0, 1e-9);
  EXPECT_GT(s, 0.4);
}

TEST(HColorMap, ReversedHueRunsDownThroughZero) {
  // Hues 0.1 and 0.4, full saturation and value.
  double r1, g1, b1, r2, g2, b2;
  HsvToRgb(0.1, 1, 1, &r1, &g1, &b1);
  HsvToRgb(0.4, 1, 1, &r2, &g2, &b2);
  auto ref = [](double r, double g, double b) {
    return static_cast<COLORREF>(std::lround(r * 255) | (std::lround(g * 255) << 8) | (std::lround(b * 255) << 16));
  };
  __HCOLORMAP stops[2] = {HColorMapEntry(ref(r1, g1, b1), 0), HColorMapEntry(ref(r2, g2, b2), 10)};
  // The flag on the lower stop sends the hue the other way round the circle. From 0.1 down through
  // 0 to 0.4 is a way of 0.7; half of it gives 0.1 - 0.35 = -0.25, which is 0.75. The direct way
  // would give 0.25. The tolerance below covers the rounding of colours to bytes.
  stops[0].Revers = 1;
  HColorMap map;
  map.SetColorMap(stops, 2);
  BYTE r, g, b;
  map.CalcColor(5, &r, &g, &b);
  double h, s, v;
  RgbToHsv(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
  EXPECT_NEAR(h, 0.75, 0.01);
}

TEST(HColorMap, OpenPoints) {
  HColorMap map;
  // A null pointer with a count of 0 empties the list, replacing the two default stops.
  map.SetColorMap(nullptr, 0);
  EXPECT_EQ(ColourOf(map, 5), Split(map.ColorNone));  // no stops
  const __HCOLORMAP same[3] = {HColorMapEntry(0x0000FF, 0), HColorMapEntry(0x00FF00, 10),
                               HColorMapEntry(0xFF0000, 10)};
  map.SetColorMap(same, 3);
  EXPECT_EQ(ColourOf(map, 10), (Rgb{0, 255, 0}));  // two stops at one height: the lower stop's
  const __HCOLORMAP one[1] = {HColorMapEntry(0x123456, 7)};
  map.SetColorMap(one, 1);
  EXPECT_EQ(ColourOf(map, 7), Split(0x123456));
}

TEST(HColorMap, TableModeAnswersFromTheSamples) {
  HColorMap map;
  map.SetExMode(0);
  EXPECT_EQ(ColourOf(map, -5), (Rgb{128, 192, 255}));
  EXPECT_EQ(ColourOf(map, 2000), (Rgb{255, 92, 64}));
  const auto& table = map.GetColorTable();
  const Rgb at500 = ColourOf(map, 500);
  // The sample index is the share of the height range times the last index, cut down: 500 / 1000 *
  // 999 = 499.5 gives 499.
  const auto& s = table[static_cast<size_t>(500.0 / 1000 * 999)];
  EXPECT_EQ(at500, (Rgb{s.Red, s.Green, s.Blue}));
}

// A stored map whose stops lie at infinite or undefined heights (a file
// can hold them) still answers a colour from its table: the first sample
// where the position along the table cannot be told.
TEST(HColorMap, TableModeWithStopsAtNoFiniteHeight) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With these pairs the share (h - low) / (high - low) is not a number; for the first it is
  // infinity over infinity. Converting that to an index is undefined in C++, so it has to be
  // caught beforehand.
  for (auto [low, high] : {std::pair{-inf, inf}, std::pair{0.0, nan}, std::pair{nan, nan}}) {
    __HCOLORMAP stops[2] = {HColorMapEntry(0xFF0000, low), HColorMapEntry(0x0000FF, high)};
    HColorMap map;
    map.SetColorMap(stops, 2);
    map.SetExMode(0);
    ASSERT_GT(map.GetColorTable().size(), 1u);
    const auto& first = map.GetColorTable().front();
    for (double h : {-1e9, 0.0, 12.5, 1e12}) {
      EXPECT_EQ(ColourOf(map, h), (Rgb{first.Red, first.Green, first.Blue})) << low << " " << high << " at " << h;
    }
  }
}

TEST(HColorMap, AddEntryKeepsHeightOrder) {
  HColorMap map;
  // The default stops lie at 0 and 1000, so this one lands between them. After the next insertion
  // the heights run 0, 0, 500, 1000.
  EXPECT_EQ(map.AddEntry(HColorMapEntry(0x00FF00, 500)), 1);
  EXPECT_EQ(map.AddEntry(HColorMapEntry(0x00FFFF, 0)), 1);
  ASSERT_EQ(map.GetEntryCount(), 4);
  EXPECT_EQ(map.GetEntry(0)->Color, 0x00FFFFu);  // before the stop of equal height
  EXPECT_EQ(map.GetEntry(2)->Height, 500);
  // Index 4 is one past the last of the four stops: it is refused with 0 and the list stays as it
  // is.
  EXPECT_EQ(map.DeleteEntry(4), 0);
  EXPECT_EQ(map.DeleteEntry(0), 1);
  EXPECT_EQ(map.GetEntryCount(), 3);
}

std::string Image(const HColorMap& map) {
  HxMemFile file;
  map.Write(&file);
  std::string bytes(file.GetLength(), '\0');
  // Writing leaves the position at the end, so without this the read would find nothing.
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The bytes come by value because the file works on a writable buffer that has to outlive it; the
// caller's string stays unchanged.
int ReadImage(HColorMap& map, std::string bytes) {
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return map.Read(&file);
}

TEST(HColorMap, RecordRoundTrip) {
  HColorMap map;
  map.SetExMode(2);
  map.SetUserData(77);
  map.ColorSea = 0x010203;
  map.SetColorNone(0x04050607);
  map.SetColorBottom(0x0A0B0C);
  map.SetColorLight(0x0D0E0F);
  map.SetColorShadow(0x101112);
  map.LightAzimuth = 10;
  map.ShadowCutHeight = 12.5;
  map.HeightFactor = 3;
  map.ViewAzimuth = 90;
  map.ColorStep1 = 0xABCDEF;
  const __HCOLORMAP stops[3] = {HColorMapEntry(0x0000FF, -3), HColorMapEntry(0x00FF00, 4), HColorMapEntry(0xFF, 9)};
  map.SetColorMap(stops, 3);
  const std::string bytes = Image(map);
  // The record has a fixed part of 320 bytes, beginning with its own size and the stop count,
  // followed by 40 bytes for each stop.
  ASSERT_EQ(bytes.size(), 320u + 3 * 40);
  int32_t size, count;
  std::memcpy(&size, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + 4, 4);
  EXPECT_EQ(size, 320);
  EXPECT_EQ(count, 3);
  double cut;
  std::memcpy(&cut, bytes.data() + 72, 8);
  // The cut height is stored with 9999 added, so a stored 0 stands for -9999.
  EXPECT_EQ(cut, 12.5 + 9999.0);
  HColorMap back;
  // Band colours are not part of the record: this one survives the read, and the image still
  // matches byte for byte.
  back.SetBandColor(3, 0x111111);
  ASSERT_EQ(ReadImage(back, bytes), 1);
  EXPECT_EQ(Image(back), bytes);
  EXPECT_EQ(back.GetUserData(), 77);
  EXPECT_EQ(back.ColorNone, 0x04050607u);
  EXPECT_EQ(back.ColorShadow, 0x101112u);
  EXPECT_EQ(back.GetLightAzimuth(), 10);
  EXPECT_EQ(back.GetShadowCutHeight(), 12.5);
  EXPECT_EQ(back.GetHeightFactor(), 3);
  EXPECT_EQ(back.GetViewAzimuth(), 90);
  EXPECT_EQ(back.GetBandColor(3), 0x111111u);
  EXPECT_EQ(back.GetEntry(1)->Height, 4);
}

TEST(HColorMap, ReadDefaultsAndRefusals) {
  std::string bytes = Image(HColorMap());
  // Zeroes the four doubles for the cut height and the view settings. A zero view azimuth,
  // elevation or height factor is replaced by 180, 45 or 2 on reading, while the cut height
  // follows from its offset: 0 - 9999.
  for (int at : {72, 80, 88, 96}) std::memset(bytes.data() + at, 0, 8);
  HColorMap map;
  ASSERT_EQ(ReadImage(map, bytes), 1);
  EXPECT_EQ(map.GetViewAzimuth(), 180);
  EXPECT_EQ(map.GetViewElevation(), 45);
  EXPECT_EQ(map.GetHeightFactor(), 2.0);
  EXPECT_EQ(map.GetShadowCutHeight(), -9999);
  // Short, wrong size, more stops than the file holds, and a count beyond the cap.
  struct Case {
    std::string bytes;
  };
  std::string wrong = bytes;
  // The size 320 is 0x0140; on a little-endian machine changing its low byte turns it into 0x0101,
  // or 257.
  wrong[0] = 1;
  std::string many = bytes;
  // A thousand stops would need 40000 bytes, but only the 80 bytes of the two default stops follow
  // the fixed part.
  const int32_t n = 1000;
  std::memcpy(many.data() + 4, &n, 4);
  std::string huge = bytes;
  const int32_t big = 0x7FFFFFFF;
  std::memcpy(huge.data() + 4, &big, 4);
  for (const std::string& b : {bytes.substr(0, 319), wrong, many, huge}) {
    HColorMap other;
    // A marker that differs from the record: it must still be there after a refusal, so a failed
    // read leaves the map untouched.
    other.LightAzimuth = 1;
    EXPECT_EQ(ReadImage(other, b), 0);
    EXPECT_EQ(other.LightAzimuth, 1);
  }
  // No stops empties the list.
  std::string none = bytes.substr(0, 320);
  const int32_t zero = 0;
  std::memcpy(none.data() + 4, &zero, 4);
  HColorMap empty;
  ASSERT_EQ(ReadImage(empty, none), 1);
  EXPECT_EQ(empty.GetEntryCount(), 0);
  // Dup gives the same record.
  auto copy = map.Dup();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Image(*copy), Image(map));
}

std::string XmlOf(const HColorMap& map) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  writer.SetEncoding(2);
  map.WriteXml(&writer, 0);
  std::string text(file.GetLength(), '\0');
  file.SeekToBegin();
  file.Read(text.data(), static_cast<unsigned>(text.size()));
  return text;
}

// As with ReadImage, the text is copied to give the file a writable buffer; the length is passed
// separately.
int LoadXml(HColorMap& map, std::string text) {
  HxMemFile file(reinterpret_cast<BYTE*>(text.data()), static_cast<unsigned>(text.size()), 0, FALSE);
  return map.LoadXml(&file, static_cast<int>(text.size()));
}

TEST(HColorMap, XmlRoundTrip) {
  HColorMap map;
  map.SetExMode(2);
  map.LightAzimuth = 33.5;
  map.ShadowLevel = 0.25;
  map.ColorTop = 0x7F102030;
  __HCOLORMAP stops[3] = {HColorMapEntry(0x0000FF, -3.5), HColorMapEntry(0x00FF00, 4), HColorMapEntry(0xFF, 9)};
  stops[1].Mode = 1;
  stops[2].Revers = 1;
  map.SetColorMap(stops, 3);
  const std::string text = XmlOf(map);
  // The text carries red, green and blue, so the top byte of the colour travels in Attr. Without
  // it a value such as ColorTop's 0x7F would be lost.
  EXPECT_NE(text.find("<ColorNone Attr=\"128\">128,255,255</ColorNone>"), std::string::npos) << text;
  HColorMap back;
  back.SetUserData(5);
  ASSERT_EQ(LoadXml(back, text), 1);
  // The 16 bytes left out also hold the size and the stop count, yet a lost stop would still show,
  // as it shortens the image by 40 bytes.
  EXPECT_EQ(Image(back).substr(16), Image(map).substr(16));  // all but the mode and user value
  EXPECT_EQ(back.GetExMode(), 2);
  // The XML form does not carry the user value, so the one set before loading stays.
  EXPECT_EQ(back.GetUserData(), 5);
  EXPECT_EQ(back.GetLightAzimuth(), 33.5);
  EXPECT_EQ(back.GetShadowLevel(), 0.25);
  EXPECT_EQ(back.GetLightElevation(), 45);
  EXPECT_EQ(back.GetScatterLevel(), 0.5);
  EXPECT_EQ(back.ColorTop, 0x7F102030u);
  EXPECT_EQ(back.GetEntry(1)->Mode, 1);
  EXPECT_EQ(back.GetEntry(2)->Revers, 1);
}

TEST(HColorMap, XmlNamesAndStops) {
  HColorMap map;
  // Element names match whatever their case, and "azimuth" sets the light's azimuth, not the
  // view's.
  ASSERT_EQ(LoadXml(map, "<hcolormap><azimuth>30</azimuth><ColorSea>1,2,3</ColorSea></hcolormap>"), 1);
  EXPECT_EQ(map.LightAzimuth, 30);
  EXPECT_EQ(map.ColorSea, 0x030201u);  // no Attr: the top byte from the text
  EXPECT_EQ(map.GetEntryCount(), 2);   // no stops given: the stops stay
  // Stops in the document replace the whole list. Unlike AddEntry, loading does not sort them: the
  // heights stay 5, 7, 6.
  ASSERT_EQ(LoadXml(map, "<HColorMap><colormap color=\"255,0,0\" Height=\"5\"/>"
                         "<ColorMap Color=\"0,0,255\" Height=\"7\"/><ColorMap Color=\"0,255,0\" Height=\"6\"/>"
                         "</HColorMap>"),
            1);
  ASSERT_EQ(map.GetEntryCount(), 3);
  EXPECT_EQ(map.GetEntry(0)->Color, 0u);  // the lower-case attribute is not read
  EXPECT_EQ(map.GetEntry(0)->Height, 5);
  EXPECT_EQ(map.GetEntry(1)->Color, 0xFF0000u);
  EXPECT_EQ(map.GetEntry(2)->Height, 6);  // in document order
  HColorMap bad;
  // The elements are never closed, so the load fails and the two default stops remain.
  EXPECT_EQ(LoadXml(bad, "<HColorMap><ExMode>"), 0);
  EXPECT_EQ(bad.GetEntryCount(), 2);
}

TEST(HColorMap, LegendBars) {
  HColorMap map;
  BITMAPINFOHEADER* dib = map.MakeLegendH(100, 10, nullptr, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 100);
  EXPECT_EQ(dib->biHeight, 10);
  EXPECT_EQ(dib->biBitCount, 24);
  // The pixels follow the header directly, as 24-bit pictures here have no palette. A row of 100
  // pixels takes 300 bytes, already a multiple of 4, so no padding is added.
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
  const int stride = 300;
  // Column 0 the first stop, column 99 the last; the first row in memory x 0.7.
  const uint8_t* last = bits + stride * 9;
  // Pixels are stored blue first, so the first stop (128, 192, 255) reads backwards here. A
  // positive height means that rows run from the bottom up, which makes row 9 the top one.
  EXPECT_EQ(last[0], 255);
  EXPECT_EQ(last[1], 192);
  EXPECT_EQ(last[2], 128);
  EXPECT_EQ(last[99 * 3 + 0], 64);
  EXPECT_EQ(last[99 * 3 + 1], 92);
  EXPECT_EQ(last[99 * 3 + 2], 255);
  // The darkened row is cut, not rounded: 255 * 0.7 = 178.5 becomes 178.
  EXPECT_EQ(bits[0], static_cast<int>(255 * 0.7));
  EXPECT_EQ(bits[1], static_cast<int>(192 * 0.7));
  // The caller owns the picture and gives it back with std::free.
  std::free(dib);
  BITMAPINFOHEADER* v = map.MakeLegendV(10, 50, nullptr, nullptr);
  ASSERT_NE(v, nullptr);
  std::free(v);
  // A shade level from a document may be far out of range: the bytes stay 0..255.
  HColorMap bright;
  bright.ShadowLevel = 8.75e17;
  BITMAPINFOHEADER* b = bright.MakeLegendH(4, 3, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b)[b->biSize], 255);
  std::free(b);
  HColorMap empty;
  empty.SetColorMap(nullptr, 0);
  struct Case {
    const HColorMap* map;
    int w, h;
    bool horizontal;
  };
  // No picture comes back for an empty side, for a bar only one pixel long in the direction of the
  // ramp, or for a map without stops.
  const Case none[] = {{&map, 0, 10, true}, {&map, 10, 0, false}, {&map, 1, 10, true}, {&map, 10, 1, false},
                       {&empty, 10, 10, true}, {&empty, 10, 10, false}};
  for (const Case& c : none) {
    BITMAPINFOHEADER* d = c.horizontal ? c.map->MakeLegendH(c.w, c.h, nullptr, nullptr)
                                       : c.map->MakeLegendV(c.w, c.h, nullptr, nullptr);
    EXPECT_EQ(d, nullptr) << c.w << "x" << c.h;
    // Freeing the expected null does nothing; the call matters only if a picture came back after
    // all.
    std::free(d);
  }
}

// ---- bird's-eye parameters -------------------------------------------------------------------

std::string ParamsImage(H3DParams& p) {
  HxMemFile file;
  p.Write(&file);
  std::string bytes(file.GetLength(), '\0');
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

TEST(H3DParams, RecordRoundTrip) {
  H3DParams p;
  EXPECT_EQ(p.Size2, 800);
  EXPECT_EQ(p.Target.z, 100);
  std::string empty = ParamsImage(p);
  ASSERT_EQ(empty.size(), 348u);  // empty strings write nothing behind the record
  EXPECT_EQ(empty.substr(204, 32), std::string(32, '\0'));
  p.Option2 = 7;
  p.Value5 = 1.25;
  p.Target = _FPOINT(1, 2, 3);
  p.Text1 = u"east";
  p.Text2 = u"標高";
  const std::string bytes = ParamsImage(p);
  // A text follows the record as a 4-byte character count and two bytes per character: "east"
  // takes 4 + 8, the two characters of Text2 take 4 + 4.
  EXPECT_EQ(bytes.size(), 348u + 4 + 8 + 4 + 4);
  double v5;
  std::memcpy(&v5, bytes.data() + 132, 8);
  EXPECT_EQ(v5, 1.25);
  std::string copy = bytes;
  HxMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<unsigned>(copy.size()), 0, FALSE);
  H3DParams back;
  ASSERT_EQ(back.Read(&file, 0), 1);
  // The read must consume the texts as well, so that whatever follows in the file starts at the
  // right place.
  EXPECT_EQ(file.GetPosition(), bytes.size());
  EXPECT_EQ(ParamsImage(back), bytes);
  auto dup = p.Dup();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->Text2, u"標高");
  H3DParams other;
  other.CopyFrom(p);
  EXPECT_EQ(other.Option2, 7);
}

TEST(H3DParams, RefusesAWrongSizeAndAnOversizedString) {
  H3DParams p;
  p.Text1 = u"abc";
  std::string bytes = ParamsImage(p);
  std::string wrong = bytes;
  // One less than the true record size of 348. The read refuses it before changing anything, as
  // the kept Option1 shows.
  const int32_t size = 347;
  std::memcpy(wrong.data(), &size, 4);
  HxMemFile file(reinterpret_cast<BYTE*>(wrong.data()), static_cast<unsigned>(wrong.size()), 0, FALSE);
  H3DParams back;
  back.Option1 = 9;
  EXPECT_EQ(back.Read(&file, 0), 0);
  EXPECT_EQ(back.Option1, 9);
  // A string claiming more characters than its entry's bytes reads as empty.
  const int32_t chars = 1000;
  // Offset 348 is the character count of Text1, right behind the record. An impossible count costs
  // that text alone: the read itself still succeeds.
  std::memcpy(bytes.data() + 348, &chars, 4);
  HxMemFile file2(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ASSERT_EQ(back.Read(&file2, 0), 1);
  EXPECT_EQ(back.Text1, u"");
}

}  // namespace
