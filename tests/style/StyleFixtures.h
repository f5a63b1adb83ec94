// The entries that tests/fixtures/make_style_fixtures.py writes into
// tests/data/doc/, built here in code with the same values.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"

// Reads a file below the directory in KVT_TEST_DATA, or below the current one if that is unset. A
// file that cannot be opened gives an empty vector, so the comparison in the test fails instead of
// the read.
inline std::vector<uint8_t> ReadStyleFixture(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/doc/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const char16_t* kFixturePenCaption = u"道路ABCDEFGHIJKLMNOPQR";  // 20 units

// The values have to agree with those in the script that writes the fixture files; a change on one
// side alone breaks the byte comparisons.
inline _ARCPEN FixturePen() {
  _ARCPEN pen;
  SetStyleCaption(pen.Caption, kFixturePenCaption);
  pen.Range0 = 10;
  pen.Range1 = 20;
  pen.Style = kPenUserStyle | kPenCapFlat | kPenJoinBevel | kPenGeometric;
  pen.Pattern = kPatternBitmap;
  pen.Color = 0x00336699;
  pen.Width = 0.35f;
  // Has to match the number of values in dashes below, since only that many entries of DashStyle
  // count as used.
  pen.DashCount = 4;
  pen.GdiplusFlag = 1;
  pen.AuroraFlag = 2;
  pen.Alpha = 200;
  const float dashes[] = {1.5f, 0.5f, 0.25f, 0.5f};
  std::copy(std::begin(dashes), std::end(dashes), pen.DashStyle);
  pen.Line2D = 7;
  // Four bytes are enough to give a block its kind: the first word 40 marks a DIB, and 56 further
  // down marks a symbol. The length is passed because the literal contains NUL bytes.
  pen.PatternDib = StyleBlock::FromBytes("\x28\0\0\0", 4);
  pen.ScaleDispControl = {1, 25000.0f, 1000.0f};
  pen.VSymbol = StyleBlock::FromBytes("\x38\0\0\0", 4);
  // Not the size of the 4-byte block above but that of the full FixtureSymbol: 56 + 164 + 236 +
  // 188.
  pen.VSymbolSize = 644;
  pen.Factor = 1.25f;
  pen.VpatFlags = kVpatAttached | kVpatFitPolyline | kVpatJoinBevel | kVpatCapSquare;
  pen.FixSize = 1;
  pen.WidthCtrl = 2;
  pen.Gamma = 3;
  pen.Alpha2 = 128;
  pen.Color2 = 0x00ABCDEF;
  pen.DashByWidth = 3;
  pen.OverlayOrder = 2;
  pen.LineOffsetMode = 5;
  pen.AuxValue = 0.75f;
  return pen;
}

// The negative Range0 shows whether the sign survives storing. As with the pen, ImageSize is the
// full 644 bytes although Image holds only the first word.
inline _POLBRUSH FixtureBrush() {
  _POLBRUSH brush;
  SetStyleCaption(brush.Caption, u"水田");
  brush.Range0 = -5;
  brush.Range1 = 5;
  brush.Color = 0x0000FF00;
  brush.ColorTP = 0x00FFFFFF;
  brush.Pattern = kPatternSymbol;
  brush.Mode = 12;
  brush.Alpha2 = 64;
  brush.Gamma = 2;
  brush.GdiplusFlag = 1;
  brush.ExBrush = 3;
  brush.ImageSize = 644;
  brush.Factor = 2.0f;
  brush.SizeFix = 1;
  brush.Alpha = 100;
  brush.AuroraFlag = 1;
  brush.Reserved = 0x5A;
  brush.AuroraWidth = 1.5f;
  brush.Image = StyleBlock::FromBytes("\x38\0\0\0", 4);
  brush.ScaleDispControl = {2, 50000.0f, 0.0f};
  return brush;
}

inline _PNTPAT FixturePntPat() {
  _PNTPAT pat;
  SetStyleCaption(pat.Caption, u"三角点");
  // The two ends of the 32-bit range, where any arithmetic on the limits would overflow.
  pat.Range0 = INT32_MIN;
  pat.Range1 = INT32_MAX;
  pat.tpMode = 1;
  pat.ColorTP = 0x00C0C0C0;
  // Neither value is exact in binary and the second needs all the digits of a double, so a pass
  // through float would change both.
  pat.Spot[0] = 0.1;
  pat.Spot[1] = -12.345678901234567;
  pat.Factor2 = 0.5f;
  pat.OverlayOrder = 1;
  pat.Reserved1 = 0x11;
  // Has no place in the file record; it is set so that a test can show it getting lost.
  pat.Unstored16 = 0xBEEF;
  pat.Factor = 3.0f;
  pat.ImageSize = 1078;
  pat.ExPat = 0x10000001;
  pat.Alpha = 255;
  pat.GdiplusFlag = 2;
  pat.RecolorFlags = 1;
  pat.Reserved2 = 0x22;
  pat.Image = StyleBlock::FromBytes("\x28\0\0\0", 4);
  return pat;
}

// Segments of 2, 5 and 3 points: a line, a polygon and a circle line.
inline std::vector<uint8_t> FixtureSymbol() {
  // The styles are the fixture pen and brush in the form that segments carry. A segment takes 116
  // bytes plus 24 for each point, so the three parts are 164, 236 and 188 bytes, and with the
  // 56-byte header the symbol has 644. Tests that cut or extend the symbol count on these sizes.
  _VPATPEN pen;
  ArcPenToVPatPen(FixturePen(), pen);
  _VPATBRUSH brush;
  PolBrushToVPatBrush(FixtureBrush(), brush);
  const _FPOINT line[] = {{0, 0, 0}, {1, 1, 0}};
  const _FPOINT square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  const _FPOINT circle[] = {{0, 0, 0}, {0.5, 0, 0}, {9, 9, 9}};
  // The frame is 3 - (-1) = 4 wide and 4 - (-2) = 6 high, unequal so that swapped sides would
  // show.
  VSymbolBuilder builder(_FRECT(-1, -2, 3, 4), 30.0f);
  builder.AddLine(pen, line, 2);
  builder.AddPolygon(brush, square, 5);
  builder.AddLine(pen, circle, 3, true);
  return builder.Take();
}
