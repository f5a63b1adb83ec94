/*
 * Writes CJShape layers as a Shift_JIS XML dataset and checks the text, its well-formedness and,
 * through GsiCJImport, what comes back. Write has to run first in a test, because it sets the path
 * that ExpectWellFormed and the import read. Each test process has its own folder, removed after
 * every test.
 */
#include "shape/gixml/GsiCJExport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shape/gixml/GsiCJImport.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

class GiExport : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    m_dir = fs::temp_directory_path() / ("gixml_export_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Write(const CJShape& s) {
    m_path = (m_dir / "out.xml").string();
    EXPECT_EQ(s.WriteGiXml(HxU16FromUtf8(m_path)), 1);
    std::ifstream in(m_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file's bytes are decoded from code page 932 and handed back as UTF-8, so the tests can
    // search with ordinary string literals.
    return HxUtf8FromU16(HxToWString(bytes, 932u));
  }
  void ExpectWellFormed() {
    bool ok = false;
    const std::string out = RunTool({"xmllint", "--noout", m_path}, "", ok, true);
    EXPECT_TRUE(ok) << out;
  }
  static size_t Count(const std::string& t, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping occurrences count too.
    for (size_t at = t.find(part); at != std::string::npos; at = t.find(part, at + 1)) ++n;
    return n;
  }
  fs::path m_dir;
  std::string m_path;
};

CJShape::CJPoint Pin(double x, double y, double scale) {
  CJShape::CJPoint p;
  p.m_pt = _FPOINT(x, y, 0);
  p.m_fIconScale = scale;
  p.m_strIcon = u"pin.png";
  return p;
}

TEST_F(GiExport, EmptyLayerGivesAnEmptyDataset) {
  CJShape s;
  const std::string text = Write(s);
  EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>"), std::string::npos);
  EXPECT_NE(text.find("<dataset>"), std::string::npos);
  EXPECT_EQ(text.find("<layer"), std::string::npos);
  ExpectWellFormed();
}

TEST_F(GiExport, GroupsByStyleAndWritesNumbers) {
  CJShape s;
  s.AddPoint(Pin(139.7, 35.6, 1));
  // Shares icon and scale with the pin before it, so both fall under one style. The third pin has
  // scale 2 and needs a second, which is why Symbol.3 must not appear.
  s.AddPoint(Pin(139.8, 35.7, 1));
  s.AddPoint(Pin(139.9, 35.8, 2));
  CJShape::CJLine a, b;
  a.m_pts = {{139, 35, 0}, {140, 36, 0}};
  a.m_fWidth = 1.5;
  b = a;
  b.m_fWidth = 2;
  s.AddLine(a);
  s.AddLine(b);
  CJShape::CJCircle c;
  c.m_strDesc = u"a < b & c";
  c.SetCircle(_FPOINT(139, 35, 0), 250.04);
  s.AddCircle(c);
  s.GetElement(2)->SetStatus(0);  // not live: grouped, not written
  const std::string text = Write(s);
  EXPECT_NE(text.find("<name>Symbol.1</name>"), std::string::npos);
  EXPECT_NE(text.find("<name>Symbol.2</name>"), std::string::npos);
  EXPECT_EQ(text.find("<name>Symbol.3</name>"), std::string::npos);
  EXPECT_EQ(Count(text, "<point>\r\n"), 4u) << text;  // two live points, each a point inside a point
  EXPECT_NE(text.find("139.700000000 35.600000000"), std::string::npos);
  EXPECT_EQ(text.find("139.800000000 35.700000000"), std::string::npos);  // deleted
  EXPECT_NE(text.find("<name>Line.2</name>"), std::string::npos);
  EXPECT_NE(text.find("<width>1.5,static</width>"), std::string::npos);
  EXPECT_NE(text.find("<width>2,static</width>"), std::string::npos);
  // The radius of 250.04 is written as a plain 250, without decimals.
  EXPECT_NE(text.find(">250</radius>"), std::string::npos) << text;
  EXPECT_NE(text.find("a &lt; b &amp; c"), std::string::npos);
  // This is the pin of scale 2: one unit of icon scale stands for a size of 20, and the import
  // turns 40 back into 2.
  EXPECT_NE(text.find("<size>40,static</size>"), std::string::npos);
  ExpectWellFormed();
}

TEST_F(GiExport, RoundTripKeepsHatchesAndCharacters) {
  CJShape s;
  // The two polygons differ only in their hatch, so each needs a style of its own for both values
  // to survive.
  for (int fill : {2, 3}) {
    CJShape::CJPolygon p;
    p.m_pts = {{139, 35, 0}, {139, 36, 0}, {140, 36, 0}, {139, 35, 0}};
    p.m_nFillStyle = fill;
    p.m_nLineStyle = 2;
    p.m_crFill = 0x7F00FF00;
    s.AddPolygon(p);
  }
  CJShape::CJText t;
  t.m_pt = _FPOINT(139.5, 35.5, 0);
  t.m_strName = u"東京 \U0001F600 한";  // an emoji and a Hangul letter are outside code page 932
  t.m_fTextScale = 1;
  s.AddText(t);
  const std::string text = Write(s);
  // What code page 932 cannot hold goes out as a numeric reference. The emoji is two UTF-16 units
  // but must become one reference to U+1F600, since a reference to half a pair is not well-formed
  // XML.
  EXPECT_NE(text.find("&#x1F600;"), std::string::npos) << text;
  ExpectWellFormed();
  CJShape::GsiCJImport im;
  ASSERT_EQ(im.Read(HxU16FromUtf8(m_path), nullptr), 1);
  auto back = im.CreateShape();
  ASSERT_EQ(back->GetElementCount(), 3);
  // The text was added last but comes back as element 1, so the polygons are found at 2 and 3.
  const auto* p2 = dynamic_cast<const CJShape::CJPolygon*>(back->GetElement(2));
  const auto* p3 = dynamic_cast<const CJShape::CJPolygon*>(back->GetElement(3));
  ASSERT_TRUE(p2 && p3);
  EXPECT_EQ(p2->m_nFillStyle, 2);
  EXPECT_EQ(p3->m_nFillStyle, 3);
  EXPECT_EQ(p2->m_nLineStyle, 2);
  EXPECT_EQ(p2->m_crFill, 0x7F00FF00u);
  const auto* t1 = dynamic_cast<const CJShape::CJText*>(back->GetElement(1));
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1->m_strName, t.m_strName);
  // The scale travels as a text size and is divided out again on reading, so it returns only
  // approximately.
  EXPECT_NEAR(t1->m_fTextScale, 1, 0.01);
  EXPECT_DOUBLE_EQ(t1->m_pt.x, 139.5);
}

}  // namespace
