/*
 * Exercises the in-memory elevation mesh with its numeric helpers and its fill buffer, on grids of
 * a few cells. Cells are integers that give metres when multiplied by the height factor, and they
 * are stored row by row from the south, although the literals list the northern row first. Two
 * marker values, absent and no data, stand in for heights, and much of the file pins down how
 * creation, point lookup, scaling and resampling treat them. Markers must never be scaled,
 * averaged or counted as heights.
 */
#include "elev/KvtHMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMeshBuffer.h"
#include "util/HxSysInfo.h"

namespace {

// Cuts at the last dash, so a dash inside the caption would survive; a title without one comes
// back whole.
std::u16string TitleCaption(const std::u16string& title) { return title.substr(0, title.rfind(u'-')); }
int TitleNumber(const std::u16string& title) {
  // Digits are plain ASCII, so narrowing each UTF-16 unit to a char keeps them intact. stoi throws
  // if no number follows the dash.
  return std::stoi(std::string(title.begin() + static_cast<long>(title.rfind(u'-')) + 1, title.end()));
}

// Cells (from the south): 10 20 / 30 40 over (0, 0)-(2, 2).
std::unique_ptr<KvtHMesh> HMeshSquare() { return HMeshFromNorthRows({{30, 40}, {10, 20}}); }

}  // namespace

TEST(KvtHMesh, TitlesCountUpAcrossMeshesInTheUsersLanguage) {
  HxSetJapanese(-1);
  KvtHMesh a, b;
  HxSetJapanese(1);
  // The three meshes share one running number whatever the language, so another mesh constructed
  // between them would shift the differences checked below.
  KvtHMesh c;
  HxSetJapanese(0);
  EXPECT_EQ(TitleCaption(a.GetTitle()), u"HMesh");
  EXPECT_EQ(TitleNumber(b.GetTitle()), TitleNumber(a.GetTitle()) + 1);
  // The language has been switched again by now, so the caption must have been fixed while the
  // mesh was constructed.
  EXPECT_EQ(TitleCaption(c.GetTitle()), u"標高メッシュ");
  EXPECT_EQ(TitleNumber(c.GetTitle()), TitleNumber(a.GetTitle()) + 2);
}

TEST(KvtHMesh, CreateTruncatesTowardZeroAndMapsTheFloatMarkers) {
  KvtHMesh m;
  const float values[4] = {-1.2345f, 2.0009f, -99998.0f, -99999.0f};
  ASSERT_EQ(m.Create(1, _FRECT(0, 0, 2, 2), 0.001, 1.0, values, 2, 2, nullptr), 1);
  // -1.2345 / 0.001 is -1234.5 and loses its fraction towards zero; rounding down would give
  // -1235.
  EXPECT_EQ(m.GetData()[0], -1234);
  EXPECT_EQ(m.GetData()[1], 2000);
  EXPECT_EQ(m.GetData()[2], kHMeshAbsent);
  EXPECT_EQ(m.GetData()[3], kHMeshNoData);
  EXPECT_EQ(m.GetMin(), -1234);
  EXPECT_EQ(m.GetMax(), 2000);
  EXPECT_DOUBLE_EQ(m.GetMaxHeight(), 2.0);

  ASSERT_EQ(m.Create(1, _FRECT(0, 0, 3, 1), 1.0, 1.0, nullptr, 3, 1, nullptr), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetData()[i], kHMeshAbsent);
  EXPECT_EQ(m.GetMin(), -1234) << "Min and Max stay as they were";
  m.UpdateMinMax();
  EXPECT_EQ(m.GetMax(), 2000) << "markers never enter Min and Max";
  // 2^40 cells are refused by the return value instead of being allocated.
  EXPECT_EQ(m.Create(1, _FRECT(0, 0, 1, 1), 1.0, 1.0, nullptr, 1 << 20, 1 << 20, nullptr), 0);
  // Heights beyond the int32 cells have no data.
  const float huge[2] = {3e9f, -3e9f};
  ASSERT_EQ(m.Create(1, _FRECT(0, 0, 2, 1), 1.0, 1.0, huge, 2, 1, nullptr), 1);
  EXPECT_EQ(m.GetData()[0], kHMeshNoData);
  EXPECT_EQ(m.GetData()[1], kHMeshNoData);
}

TEST(KvtHMesh, HeightAtByMode) {
  auto m = HMeshSquare();
  // For a height found, result is the cell's number counted from 1 at the south-west: row * width
  // + column + 1, so (1.5, 1.5) gives 1 * 2 + 1 + 1 = 4. Interpolation at (1, 1) answers with the
  // south-western of its four cells. Outside the mesh the result is 0 and the height keeps its
  // starting -1.
  struct Case { double x, y; int mode; int result; double height; };
  const Case cases[] = {
    {0.5, 0.5, 0, 1, 10},   {1.5, 1.5, 0, 4, 40},  {1.0, 1.0, 2, 1, 25},  {1.0, 1.0, 3, 1, 25},
    {0.5, 1.5, 9, 3, 30},   {2.5, 1.0, 0, 0, -1},  {3.0, 1.0, 2, 0, -1},  {-1.0, 1.0, 2, 0, -1},
    // Less than half a cell east of x1: the two western corners take their
    // eastern neighbours' values, and the answer names the clamped cell (not 0).
    {0.25, 0.75, 2, 1, 15},
  };
  for (const Case& c : cases) {
    double h = -1;
    EXPECT_EQ(m->GetHeightAt(_FPOINT(c.x, c.y), &h, c.mode), c.result) << c.x << "," << c.y << " mode " << c.mode;
    // For (0.25, 0.75) both columns hold 10 and 30 after the clamp, and y lies a quarter of the
    // way between their centres: 10 + 0.25 * 20 = 15.
    EXPECT_DOUBLE_EQ(h, c.height) << c.x << "," << c.y << " mode " << c.mode;
  }
}

TEST(KvtHMesh, HeightAtAroundMarkers) {
  auto m = HMeshFromNorthRows({{30, kHMeshNoData}, {kHMeshAbsent, 20}});
  double h = 7;
  EXPECT_EQ(m->GetHeightAt(_FPOINT(0.5, 0.5), &h, 9), kHMeshAbsent);
  EXPECT_EQ(h, 7) << "mode 9 leaves the height of a marker untouched";
  // Mode 0 reports the same marker cell as 0, so its caller cannot tell a marker from a point
  // outside.
  EXPECT_EQ(m->GetHeightAt(_FPOINT(0.5, 0.5), &h, 0), 0);
  EXPECT_EQ(m->GetHeightAt(_FPOINT(0.9, 0.9), &h, 3), 1);
  EXPECT_EQ(h, -9999.0) << "mode 3 falls back to the nearest cell, itself a marker";
  EXPECT_EQ(m->GetHeightAt(_FPOINT(1.1, 0.9), &h, 3), 2);
  EXPECT_EQ(h, 20.0);
  // Mode 2 fills the two marker corners from their valid neighbours.
  EXPECT_EQ(m->GetHeightAt(_FPOINT(1.0, 1.0), &h, 2), 1);
  // The corners 20 and 30 are real and the two fills add another 50 between them: 100 / 4 = 25.
  EXPECT_DOUBLE_EQ(h, 25.0);
  // One valid corner of four cannot fill them all: the answer is that
  // corner's height and its own cell (4), not a marker cell filled from it.
  auto lone = HMeshFromNorthRows({{kHMeshAbsent, 40}, {kHMeshAbsent, kHMeshNoData}});
  EXPECT_EQ(lone->GetHeightAt(_FPOINT(1.0, 1.0), &h, 2), 4);
  EXPECT_DOUBLE_EQ(h, 40.0);
}

TEST(KvtHMesh, CellQueries) {
  auto m = HMeshFromNorthRows({{30, kHMeshNoData}, {10, 20}}, 0.5);
  double h = 0;
  EXPECT_EQ(m->GetCellHeight(_LPOINT(1, 0), &h), 1);
  // 20 * 0.5: the point is read as column, then row from the south.
  EXPECT_EQ(h, 10.0);
  EXPECT_EQ(m->GetCellHeight(_LPOINT(1, 1), &h), 0);
  EXPECT_EQ(m->GetCellHeight(_LPOINT(2, 0), &h), 0);
  // A peek has no result code, so a marker looks the same as a real height of 0.
  EXPECT_EQ(m->PeekCellHeight(_LPOINT(1, 1)), 0.0);
  int col = -1, row = -1;
  EXPECT_EQ(m->CellOfPoint(_FPOINT(1.9, 0.2), &col, &row), 1);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 0);
  // The east edge itself is outside: a cell owns its western border but not its eastern one.
  EXPECT_EQ(m->CellOfPoint(_FPOINT(2.0, 0.2), &col, &row), 0);
  EXPECT_DOUBLE_EQ(m->GetCellSize(), 1.0);
}

TEST(KvtHMesh, DecimateKeepsEveryStepthCell) {
  auto m = HMeshFromNorthRows({{13, 14, 15, 16}, {9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}});
  ASSERT_EQ(m->Decimate(2, 2), 1);
  EXPECT_EQ(m->GetWidth(), 2);
  EXPECT_EQ(m->GetHeight(), 2);
  // Columns 0 and 2 of rows 0 and 2 stay, counted from the south-west; values are picked, not
  // averaged.
  EXPECT_EQ(std::vector<int32_t>(m->GetData(), m->GetData() + 4), (std::vector<int32_t>{1, 3, 9, 11}));
  EXPECT_EQ(m->GetUPP(), 2.0);
  auto flat = HMeshFromNorthRows({{1, 2, 3, 4}, {5, 6, 7, 8}});
  EXPECT_EQ(flat->Decimate(2, 2), 0) << "a new height of 1 is refused";
  EXPECT_EQ(flat->Decimate(3, 1), 0);
  EXPECT_EQ(flat->Decimate(0, 1), 0);
}

TEST(KvtHMesh, ScaleValuesLeavesMarkers) {
  auto m = HMeshFromNorthRows({{10, kHMeshNoData}, {-7, kHMeshAbsent}});
  m->ScaleValues(3, 2);
  EXPECT_EQ(HMeshNorthCell(*m, 0, 0), 15);
  // The product is formed first: -7 * 3 = -21, and -21 / 2 truncates to -10. Dividing first would
  // give -9.
  EXPECT_EQ(HMeshNorthCell(*m, 0, 1), -10);
  EXPECT_EQ(HMeshNorthCell(*m, 1, 0), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(*m, 1, 1), kHMeshAbsent);
}

TEST(KvtHMesh, ResampleAndCopyToFloatHonourTheMarkers) {
  auto m = HMeshFromNorthRows({{kHMeshNoData, 40}, {10, kHMeshAbsent}});
  std::vector<float> out(4, kHMeshFloatAbsent);
  // A height already in the target, to show that a source height replaces it.
  out[3] = 5.0f;
  ASSERT_EQ(m->Resample(out.data(), nullptr, 2, 2, _FRECT(0, 0, 2, 2), 1), 1);
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(out[1], kHMeshFloatAbsent) << "an absent source leaves the target";
  EXPECT_EQ(out[2], kHMeshFloatNoData) << "no data only over an absent target";
  EXPECT_EQ(out[3], 40.0f);

  std::vector<float> copy(9, kHMeshFloatAbsent);
  copy[4] = 3.0f;
  // The 2 x 2 mesh lands at column 1, row 1 of a 3 x 3 target, so its cells go to indices 4, 5, 7
  // and 8.
  ASSERT_EQ(m->CopyToFloat(copy.data(), nullptr, 3, 3, 1, 1), 1);
  EXPECT_EQ(copy[4], 10.0f);
  EXPECT_EQ(copy[5], kHMeshFloatAbsent);
  EXPECT_EQ(copy[7], kHMeshFloatNoData);
  EXPECT_EQ(copy[8], 40.0f);
  EXPECT_EQ(copy[0], kHMeshFloatAbsent);
}

TEST(KvtHMesh, ResampleInterpolatesBetweenCells) {
  auto m = HMeshFromNorthRows({{20, 20}, {0, 0}});
  std::vector<float> out(4, kHMeshFloatAbsent);
  m->Resample(out.data(), nullptr, 1, 4, _FRECT(0, 0, 1, 4), 0);
  EXPECT_EQ(out[0], 0.0f);
  // Halfway between the rows of 0 and 20. Past the northern row the value holds at 20 instead of
  // running on to 30.
  EXPECT_EQ(out[1], 10.0f);
  EXPECT_EQ(out[2], 20.0f);
  EXPECT_EQ(out[3], 20.0f);
}

TEST(HMeshNumeric, DegreeMinuteSecondTexts) {
  struct Case { double degrees; const char* plain; const char* tenths; };
  const Case cases[] = {
    {135.5, "1353000", "1353000.0"},
    {-35.25, "-0351500", "-0351500.0"},
    {35 + 59 / 60.0 + 59.95 / 3600, "0360000", "0360000.0"},
    {35 + 10 / 60.0 + 59.6 / 3600, "0351100", "0351059.6"},
    {0.0, "0000000", "0000000.0"},
    // Three digits of degrees at most; no number is 0.
    {1500.0, "9990000", "9990000.0"},
    {-1e300, "-9990000", "-9990000.0"},
    {std::nan(""), "0000000", "0000000.0"},
  };
  for (const Case& c : cases) {
    // The longest text, a sign, seven digits, a point and a tenth, takes 11 bytes with its
    // terminator.
    char buffer[16];
    EXPECT_STREQ(DegreesToDmsText(c.degrees, buffer, 0), c.plain) << c.degrees;
    EXPECT_STREQ(DegreesToDmsText(c.degrees, buffer, 1), c.tenths) << c.degrees;
  }
  EXPECT_NEAR(DegreesToDmsNumber(135.5), 1353000.0, 1e-6);
  EXPECT_NEAR(DegreesToDmsNumber(35.25), 351500.0, 1e-6);
  // Seconds that round to 60 must carry into minutes and degrees; without the carry the number
  // would be close to 355960.
  EXPECT_NEAR(DegreesToDmsNumber(35 + 59 / 60.0 + 59.9999999 / 3600), 360000.0, 1e-6);
}

TEST(HMeshNumeric, BilinearFieldsAndSamples) {
  EXPECT_DOUBLE_EQ(Bilinear4(0.5, 0.5, 0, 10, 20, 30), 15.0);
  // The second value belongs to (0, 1) and the fourth to (1, 0): the corners run around the
  // square, not row by row.
  EXPECT_DOUBLE_EQ(Bilinear4(0, 1, 0, 10, 20, 30), 10.0);
  double out = 0;
  Bilinear4(&out, 1, 0, 0, 10, 20, 30);
  EXPECT_DOUBLE_EQ(out, 30.0);

  char field[8];
  // Blanks make untouched bytes visible. The copy writes neither padding nor a terminator, hence
  // the explicit length of 8 when reading back.
  std::memset(field, ' ', sizeof field);
  CopyTextField(field, "abcdefghij", 5);
  EXPECT_EQ(std::string(field, 8), "abcde   ");
  CopyTextField(field, "xy", 5);
  EXPECT_EQ(std::string(field, 8), "xycde   ");

  int sum = 0, count = 0;
  EXPECT_EQ(AddSample24(0xFFFFFF, &sum, &count), 1);
  EXPECT_EQ(AddSample24(0x800000, &sum, &count), 0);
  EXPECT_EQ(AddSample24(0x000010, &sum, &count), 1);
  // 0xFFFFFF is -1 in 24-bit two's complement and 0x000010 is 16; the refused 0x800000 changes
  // neither sum nor count.
  EXPECT_EQ(sum, 15);
  EXPECT_EQ(count, 2);
}

TEST(KvtHMeshBuffer, InitSizesTheSlackAndMarksEveryCellNotSet) {
  KvtHMeshBuffer b;
  EXPECT_EQ(b.m_fHeightFactor, 0.001);
  ASSERT_EQ(b.Init(3, 2, _FRECT(1, 2, 4, 4), 0.01, nullptr), 1);
  const uint64_t n = KvtHMeshBuffer::CellCapacity(3, 2);
  // The capacity exceeds the 6 visible cells, and the slack must be marked too, so the loop runs
  // over all 144.
  EXPECT_EQ(n, 4u * (5 * 4 + 16));
  for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(b.m_pCells[i], kHMeshNotSet);
  EXPECT_EQ(b.m_nWidth, 3);
  EXPECT_EQ(b.m_Area.x2, 4.0);
  EXPECT_EQ(b.m_pDb, nullptr);
  EXPECT_EQ(b.Init(1 << 20, 1 << 20, _FRECT(), 1.0, nullptr), 0);
}
