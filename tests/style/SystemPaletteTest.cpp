// The built-in system palette: the compiled resource is what its source
// builds, it loads with the entries the renderer relies on, and completing a
// table with it keeps what the table had.
#include "style/SystemPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"
#include "util/HxCompress.h"
#include "util/HxMemFile.h"
#include "util/EngineServices.h"

namespace {

// Writes rp out whole and returns the bytes, so that two tables can be compared byte for byte. The
// write time goes into the block, so it is pinned to one constant for the call; otherwise equal
// tables written at different moments would differ. The pin lies outside rp and is taken off again
// before returning, so that other writes are not affected. Writing also has an effect on rp: its
// modified flag is cleared, so a test that needs the flag must read it first.
std::vector<uint8_t> Block(RenderParams& rp) {
  RenderParamsPinWriteTime(kSystemPaletteWriteTime);
  HxMemFile file;
  EXPECT_TRUE(rp.WriteBlock(&file, nullptr, nullptr, kRenderParamsAll));
  RenderParamsPinWriteTime(std::nullopt);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

TEST(SystemPaletteTest, CompiledResourceIsWhatTheSourceBuilds) {
  std::unique_ptr<RenderParams> built(BuildSystemPalette());
  // The memory file wants a mutable pointer, but the resource is constant. The cast holds only as
  // long as packed serves purely as the source of the decompression.
  HxMemFile packed(const_cast<BYTE*>(kSystemPaletteCpz), static_cast<unsigned>(kSystemPaletteCpzSize), 0, FALSE);
  HxMemFile inflated;
  ASSERT_GT(HxDecompressFile(&inflated, &packed), 0u);
  const std::vector<uint8_t> compiled(inflated.GetBufferPtr(), inflated.GetBufferPtr() + inflated.GetLength());
  EXPECT_EQ(compiled, Block(*built)) << "run tools/make_system_palette after changing SystemPaletteSource.cpp";
}

TEST(SystemPaletteTest, LoadsTheTablesOfTheRenderersMarks) {
  std::unique_ptr<RenderParams> rp(LoadSystemPalette());
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(rp->GetArcPenCount(), 22);
  EXPECT_EQ(rp->GetPolBrushCount(), 5);
  EXPECT_EQ(rp->GetPntPatCount(), 5);
  EXPECT_EQ(rp->GetArcArrowCount(), 0);
  EXPECT_EQ(rp->GetPaletteIdCount(), 0);  // the legend is not loaded
  EXPECT_EQ(rp->GetTitle(), u"描画パラメータ-1");
  // These are 22 different keys, as many as the pen count above, and the row test below shows that
  // no pen spans more than its own key. Together that leaves no room for an extra pen.
  const int penKeys[] = {100, 101, 102, 103, 111, 112, 113, 114, 115, 121, 122,
                         123, 124, 131, 132, 141, 142, 143, 144, 145, 146, 151};
  for (int key : penKeys) EXPECT_NE(RenderParams::FindArcPen(rp.get(), key, 1), nullptr) << key;
  EXPECT_EQ(RenderParams::FindArcPen(rp.get(), 101, 1)->Color, 0x00FF00FFu);
  EXPECT_EQ(RenderParams::FindArcPen(rp.get(), 141, 1)->Style, static_cast<uint32_t>(kPenDashDot));
  EXPECT_EQ(RenderParams::FindPolBrush(rp.get(), 204, 1)->Alpha, 128);
  EXPECT_EQ(RenderParams::FindPolBrush(rp.get(), 201, 1)->Pattern, kPatternDiagCross);

  struct Pic {
    int key;
    uint64_t width, height;
    double spotX, spotY;
  } pics[] = {{301, 16, 16, 6, 13}, {302, 16, 16, 5, 12}, {311, 24, 24, 11, 22}};
  for (const Pic& p : pics) {
    // A missing entry comes back as null, so the assertion that follows ends the test before the
    // fields are read through the pointer.
    const _PNTPAT* pat = RenderParams::FindPntPat(rp.get(), p.key, 1);
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(PntPatImageKind(pat), kStyleImageDib);
    // Both sizes are packed into one 64-bit value, the height in the upper half and the width in
    // the lower; the shift binds tighter than the bitwise or. For 24 by 24 pixels that gives
    // 0x0000001800000018.
    EXPECT_EQ(PntPatPixelSize(pat, 96.0), p.height << 32 | p.width) << p.key;
    // Colours are laid out as 0x00BBGGRR, so this is red 198, green 195, blue 198.
    EXPECT_EQ(pat->ColorTP, 0x00C6C3C6u);
    EXPECT_EQ(pat->Spot[0], p.spotX);
    EXPECT_EQ(pat->Spot[1], p.spotY);
  }
  const _PNTPAT* compass = RenderParams::FindPntPat(rp.get(), 321, 1);
  EXPECT_EQ(PntPatImageKind(compass), kStyleImageSymbol);
  // The check returns the length that the symbol itself states, or 0 for a malformed one. Equality
  // with ImageSize therefore shows both that the symbol is well formed and that the entry records
  // its length correctly.
  EXPECT_EQ(VSymbolCheck(compass->Image.Data(), compass->Image.Size()), static_cast<uint32_t>(compass->ImageSize));
  // The comparison is exact on purpose: -0.66 has no exact binary form, so a spot that had passed
  // through a float would no longer equal this double.
  EXPECT_EQ(RenderParams::FindPntPat(rp.get(), 331, 1)->Spot[0], -0.66);
}

// Every entry of the loaded palette against its row of the table the
// renderer's marks are drawn from: line style, colour and width of the 22
// pens (each its own key alone, no dashes, images or scale range), pattern,
// mode, colours and the other fields of the 5 brushes, and the transparency
// and factor of the 5 point patterns.
TEST(SystemPaletteTest, EveryEntryIsItsRowOfTheTable) {
  std::unique_ptr<RenderParams> rp(LoadSystemPalette());
  ASSERT_NE(rp, nullptr);
  struct PenRow {
    int key, style, r, g, b;
    float width;
  };
  const PenRow pens[] = {
      {100, 0, 0, 0, 0, 0.15f},     {101, 0, 255, 0, 255, 1.0f},   {102, 0, 255, 128, 128, 1.0f},
      {103, 0, 255, 128, 255, 1.0f}, {111, 0, 255, 0, 255, 0},      {112, 0, 255, 0, 0, 0},
      {113, 0, 0, 192, 0, 0.15f},    {114, 0, 0, 192, 0, 0.15f},    {115, 0, 0, 192, 0, 0},
      {121, 0, 255, 0, 0, 0},        {122, 0, 0, 0, 255, 0},        {123, 0, 0, 192, 0, 0},
      {124, 0, 0, 192, 0, 0},        {131, 0, 0, 0, 0, 0},          {132, 0, 0, 192, 0, 0},
      {141, 3, 0, 0, 192, 0},        {142, 3, 0, 192, 128, 0},      {143, 2, 0, 128, 0, 0},
      {144, 0, 255, 0, 128, 0},      {145, 5, 255, 150, 0, 0},      {146, 2, 0, 255, 0, 0},
      {151, 0, 128, 128, 128, 0},
  };
  ASSERT_EQ(rp->GetArcPenCount(), 22);
  for (const PenRow& row : pens) {
    const _ARCPEN* pen = RenderParams::FindArcPen(rp.get(), row.key, 1);
    ASSERT_NE(pen, nullptr) << row.key;
    // Finding the pen by its key shows only that its range covers the key. Both ends are compared
    // so that a wider range, which would also answer for neighbouring keys, fails.
    EXPECT_EQ(pen->Range0, row.key);
    EXPECT_EQ(pen->Range1, row.key);
    // Only the low four bits hold the line style compared here; the load test above compares the
    // whole word, but just for key 141.
    EXPECT_EQ(static_cast<int>(pen->Style & 0xF), row.style) << row.key;
    // RGB puts red in the lowest byte, so row 141 with (0, 0, 192) must read 0x00C00000.
    EXPECT_EQ(pen->Color, static_cast<uint32_t>(RGB(row.r, row.g, row.b))) << row.key;
    EXPECT_FLOAT_EQ(pen->Width, row.width) << row.key;
    EXPECT_EQ(pen->DashCount, 0) << row.key;
    EXPECT_FALSE(pen->PatternDib) << row.key;
    EXPECT_FALSE(pen->VSymbol) << row.key;
    EXPECT_EQ(pen->ScaleDispControl.Ctrl, 0) << row.key;
  }
  struct BrushRow {
    int key, pattern, mode, r, g, b;
    float factor;
    int alpha;
  };
  const BrushRow brushes[] = {
      {200, 0, 0, 255, 255, 255, 0, 0},     {201, 4, 1, 0, 255, 255, 1.0f, 0}, {202, 0, 0, 255, 0, 255, 0, 0},
      {203, 0, 0, 255, 128, 255, 0, 0},     {204, 0, 0, 192, 192, 192, 1.0f, 128},
  };
  ASSERT_EQ(rp->GetPolBrushCount(), 5);
  for (const BrushRow& row : brushes) {
    const _POLBRUSH* brush = RenderParams::FindPolBrush(rp.get(), row.key, 1);
    ASSERT_NE(brush, nullptr) << row.key;
    EXPECT_EQ(brush->Range0, row.key);
    EXPECT_EQ(brush->Range1, row.key);
    EXPECT_EQ(brush->Pattern, row.pattern) << row.key;
    EXPECT_EQ(brush->Mode, row.mode) << row.key;
    EXPECT_EQ(brush->Color, static_cast<uint32_t>(RGB(row.r, row.g, row.b))) << row.key;
    EXPECT_EQ(brush->ColorTP, 0x00FFFFFFu) << row.key;
    // A factor of 0 in a row means that it is not compared, which is so for 200, 202 and 203.
    if (row.factor != 0) EXPECT_FLOAT_EQ(brush->Factor, row.factor) << row.key;
    EXPECT_EQ(brush->Alpha, row.alpha) << row.key;
  }
  struct PatRow {
    int key, tpMode;
    uint32_t colorTP;
  };
  const PatRow pats[] = {{301, 1, 0x00C6C3C6u}, {302, 1, 0x00C6C3C6u}, {311, 1, 0x00C6C3C6u}, {321, 0, 0}, {331, 0, 0}};
  ASSERT_EQ(rp->GetPntPatCount(), 5);
  for (const PatRow& row : pats) {
    const _PNTPAT* pat = RenderParams::FindPntPat(rp.get(), row.key, 1);
    ASSERT_NE(pat, nullptr) << row.key;
    EXPECT_EQ(pat->Range0, row.key);
    EXPECT_EQ(pat->Range1, row.key);
    EXPECT_EQ(pat->tpMode, row.tpMode) << row.key;
    // The transparent colour is compared only where the row has a transparency mode; the zeros of
    // 321 and 331 are placeholders, not expected values.
    if (row.tpMode) EXPECT_EQ(pat->ColorTP, row.colorTP) << row.key;
    EXPECT_FLOAT_EQ(pat->Factor, 1.0f) << row.key;
  }
  EXPECT_EQ(PntPatImageKind(RenderParams::FindPntPat(rp.get(), 331, 1)), 0);

  // The legend the resource carries (not loaded with the tables): pens 0 to
  // 18, then 21, 20 and 19, the brushes, the point patterns; the default
  // window block but for Retsu 0 and its font.
  std::unique_ptr<RenderParams> source(BuildSystemPalette());
  // Each id joins a kind constant with the entry's index in its table, not with its key. The
  // counts are 19 + 3 + 5 + 5 = 32, and positions 19 to 21 hold the pens 21, 20 and 19 in that
  // falling order.
  std::vector<int32_t> ids;
  for (int i = 0; i <= 18; ++i) ids.push_back(kPaletteIdPen | i);
  for (int i : {21, 20, 19}) ids.push_back(kPaletteIdPen | i);
  for (int i = 0; i < 5; ++i) ids.push_back(kPaletteIdBrush | i);
  for (int i = 0; i < 5; ++i) ids.push_back(kPaletteIdPntPat | i);
  ASSERT_EQ(source->GetPaletteIdCount(), 32);
  for (int pos = 0; pos < 32; ++pos) EXPECT_EQ(source->GetDefaultPaletteId(pos), ids[static_cast<size_t>(pos)]) << pos;
  const PaletteWindow& w = source->GetPaletteWindowBlock();
  EXPECT_EQ(w.Retsu, 0);
  EXPECT_EQ(w.Dan, 1);
  EXPECT_EQ(w.Font.lfHeight, -12);
  EXPECT_EQ(w.Font.lfWeight, 400);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w.Font.lfFaceName)), u"MS UI Gothic");
}

TEST(SystemPaletteTest, LegendOfTheSourceLaysOutInThreeColumns) {
  std::unique_ptr<RenderParams> rp(BuildSystemPalette());
  std::vector<int> items, heights;
  int cols = 0, rows = 0;
  ASSERT_EQ(rp->LayoutPalette(items, cols, rows, heights, 0), 1);
  EXPECT_EQ(cols, 3);
  // As many rows as the legend has ids.
  EXPECT_EQ(rows, 32);
  std::vector<int32_t> widths;
  rp->GetColumnWidths(widths);
  EXPECT_EQ(widths, (std::vector<int32_t>{72, 144, 144}));
  EXPECT_EQ(heights.front(), 24);
  EXPECT_EQ(heights.back(), 36);
}

TEST(SystemPaletteTest, CatchAllPenKeepsSystemPensOutButNotTheRest) {
  RenderParams rp;
  // One pen spans the whole key range, so every system pen's key is already taken and none is
  // copied. The brush takes only key 200, so the other four are added to it: 1 + 4 = 5.
  _ARCPEN all;
  all.Range0 = kRenderKeyFirst;
  all.Range1 = kRenderKeyLast;
  _POLBRUSH paper;
  paper.Range0 = paper.Range1 = 200;
  paper.Color = 0x123456;
  rp.AddArcPens(&all, 1, 0);
  rp.AddPolBrushes(&paper, 1, 0);
  // Cleared after the setup, so that the last expectation sees only what the completion does to
  // the flag.
  rp.SetModified(FALSE);
  RenderParams::CopyDefaultEntries(&rp, 1);
  EXPECT_EQ(rp.GetArcPenCount(), 1);
  EXPECT_EQ(rp.GetPolBrushCount(), 5);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, 200, 1)->Color, 0x123456u);
  EXPECT_EQ(rp.GetPntPatCount(), 5);
  EXPECT_FALSE(rp.IsModified());
}

TEST(SystemPaletteTest, SecondCompletionChangesNothingAndOverlayPairsStay) {
  RenderParams rp;
  _ARCPEN pair[2];
  pair[0].Range0 = pair[0].Range1 = pair[1].Range0 = pair[1].Range1 = 101;
  pair[0].Width = 3.0f;
  pair[1].Width = 1.0f;
  pair[1].OverlayOrder = 1;
  rp.AddArcPens(pair, 2, 1);
  RenderParams::CopyDefaultEntries(&rp, 1);
  // The two pens on key 101 stay and displace the one system pen of that key: 2 + 21 = 23.
  EXPECT_EQ(rp.GetArcPenCount(), 23);
  _ARCPEN* found[4];
  EXPECT_EQ(RenderParams::FindArcPens(&rp, 101, found, 4), 2);
  const std::vector<uint8_t> before = Block(rp);  // writing clears the modified flag
  RenderParams::CopyDefaultEntries(&rp, 1);
  // Must come before the next Block call, whose write would clear the flag and hide a change.
  EXPECT_FALSE(rp.IsModified());
  EXPECT_EQ(Block(rp), before);
}

TEST(SystemPaletteTest, DefaultsComeFromTheSystemProjectWhenThereIsOne) {
  // Static storage lets the lambda below read the pointer without capturing it.
  static RenderParams* systemDefaults = nullptr;
  RenderParams project;
  _PNTPAT own;
  // No built-in entry has key 999, and the built-in table has five point patterns, so a count of 1
  // shows that the entries came from the project alone.
  own.Range0 = own.Range1 = 999;
  project.AddPntPats(&own, 1, 0);
  systemDefaults = &project;
  EngineServicesScope scope;
  scope.Set(&EngineServices::SystemDefaults, [] { return systemDefaults; });
  RenderParams rp;
  RenderParams::CopyDefaultEntries(&rp, 0);
  EXPECT_EQ(rp.GetPntPatCount(), 1);
  EXPECT_EQ(rp.GetArcPenCount(), 0);
  RenderParams::CopyDefaultEntries(&project, 0);  // the system project's own table: the built-in palette
  // Copying the project onto itself could not have produced a pen, so the 22 pens must come from
  // the built-in table.
  EXPECT_EQ(project.GetArcPenCount(), 22);
}

}  // namespace
