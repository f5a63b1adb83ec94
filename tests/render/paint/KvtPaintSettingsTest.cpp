#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {
// A painter built over an INI file holding the given SystemEnvMgr lines.
class PaintSettings : public ::testing::Test {
protected:
  // Each call writes a file of its own: a rewritten file may keep its time stamp.
  void Use(const std::string& lines) {
    const std::string name = "s" + std::to_string(++m_files) + ".ini";
    m_dir.Write(name, "[SystemEnvMgr]\n" + lines);
    HxConfSetTarget(m_dir.WPath(name).c_str());
  }
  int m_files = 0;
  void TearDown() override { HxConfSetTarget(u"@None"); }
  HxTestDir m_dir;
};
}  // namespace

TEST_F(PaintSettings, MaxImageSizeHasAFloorOfFour) {
  const struct { const char* value; int expected; } cases[] = {{"0", 4}, {"3", 4}, {"-5", 4}, {"4", 4}, {"100", 100}};
  for (const auto& c : cases) {
    Use(std::string("MaxImageSize=") + c.value + "\n");
    KvtPaint painter;
    EXPECT_EQ(painter.m_nMaxImageSize, c.expected) << c.value;
  }
}

TEST_F(PaintSettings, SecondAndThirdImageSizesStayUnderTheOneAbove) {
  Use("MaxImageSize=8\nMaxImageSize2=50\nMaxImageSize3=0\n");
  KvtPaint painter;
  EXPECT_EQ(painter.m_nMaxImageSize2, 8);
  EXPECT_EQ(painter.m_nMaxImageSize3, 1);
}

TEST_F(PaintSettings, SwitchesThatAreReadAsTheirOwnValues) {
  Use("ImageUltraFine=0\nHatchMag=0\n");
  KvtPaint a;
  EXPECT_EQ(a.m_nImageUltraFine, 0);
  EXPECT_EQ(a.m_bHatchMagOff, 1);
  Use("ImageUltraFine=7\nHatchMag=2\nDefautlTextAlign=5\nWvecFontColor=RGB(0,0,255)\n[ScaleBar]\nMode=3\n");
  KvtPaint b;
  EXPECT_EQ(b.m_nImageUltraFine, 3);
  EXPECT_EQ(b.m_bHatchMagOff, 0);
  EXPECT_EQ(b.m_nDefaultTextAlign, 5);  // the key is spelt so in the settings file
  EXPECT_EQ(b.m_clrWvecFont, 0xFF0000u);
  EXPECT_EQ(b.m_nScaleBarMode, 3);
}

TEST_F(PaintSettings, AnUnchangedFileGivesTheSameSettingsAndAChangedOneNewOnes) {
  Use("MaxImageSize=10\n");
  KvtPaint first, second;
  EXPECT_EQ(second.m_nMaxImageSize, 10);
  m_dir.Write("s1.ini", "[SystemEnvMgr]\nMaxImageSize=200\nCheckKill=0\n");  // another size
  KvtPaint third;
  EXPECT_EQ(third.m_nMaxImageSize, 200);
  EXPECT_EQ(third.m_bCheckKill, 0);
}

TEST_F(PaintSettings, DefaultsWithoutASettingsFile) {
  HxConfSetTarget(u"@None");
  KvtPaint painter;
  EXPECT_EQ(painter.m_nMaxImageSize, 64);
  EXPECT_EQ(painter.m_nImageUltraFine, 3);
  EXPECT_EQ(painter.m_clrWvecFont, 0x80000000u);
  EXPECT_EQ(painter.m_clrSym, 0xFFFFFFFFu);
  EXPECT_EQ(painter.Session().SystemRenderParams(), nullptr);  // no system project in this process
  EXPECT_EQ(painter.m_ptLastPen.x, -999999999.0);
}

TEST(KvtPaintLife, APainterNeverAttachedDeletesOnlyItsOwnObjects) {
  auto* painter = new RecordingPainter;
  EXPECT_EQ(painter->GetMgr(), nullptr);
  delete painter;  // the sanitizer build reports a leak or a bad free
}

// The draw order of a display mode that brings none, code by code.
TEST(KvtPaintLife, DefaultDrawOrderIsTheEightyFourCodes) {
  const std::vector<int> expected = {
      41,   31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,
      211,  411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401, 32,
      302,  1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,  321,
      121,  221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
      8001, 8201, 702,  701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};
  std::vector<_KvtPaintDrawOrder> order;
  KvtPaint::SetDefaultDrawOrder(order);
  std::vector<int> codes;
  for (const _KvtPaintDrawOrder& entry : order) codes.push_back(entry.ID);
  EXPECT_EQ(codes, expected);
}
