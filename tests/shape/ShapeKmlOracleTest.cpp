/*
 * Writes a CJShape and a DKShape as KML and lets two outside programs judge the result: xmllint
 * must accept the file, and ogrinfo must list the geometry and names put in. WriteFile turns a
 * layer into a file through an HxMemFile and returns the path that both checks take. The tools are
 * asserted first, so a machine without them fails at once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "coord/ToolRunner.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "util/HxMemFile.h"

namespace {

template <class Layer>
std::string WriteFile(Layer& layer, const std::string& name) {
  HxMemFile memory;
  layer.WriteKml(&memory);
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The tools
  // therefore find the whole file when the path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(memory.GetBufferPtr()), static_cast<std::streamsize>(memory.GetLength()));
  return path;
}

std::string Ogr(const std::string& path) {
  bool ok = false;
  const std::string out = RunTool({"ogrinfo", "-al", "-ro", "-q", path}, "", ok);
  EXPECT_TRUE(ok) << out;
  return out;
}

void ExpectWellFormed(const std::string& path) {
  bool ok = false;
  const std::string out = RunTool({"xmllint", "--noout", path}, "", ok);
  EXPECT_TRUE(ok) << out;
  // With --noout xmllint prints nothing for a clean file, so even a warning that leaves the exit
  // status alone fails here.
  EXPECT_TRUE(out.empty()) << out;
}

TEST(ShapeKmlOracle, OutsideReadersSeeTheWrittenGeometry) {
  ASSERT_TRUE(ToolAvailable("xmllint"));
  ASSERT_TRUE(ToolAvailable("ogrinfo"));
  CJShape cj;
  auto point = std::make_unique<CJShape::CJPoint>();
  point->m_pt = _FPOINT(139.123456789, 35.5, 0);
  point->m_strName = u"a<b&c";
  cj.AddElement(std::move(point));
  auto line = std::make_unique<CJShape::CJLine>();
  line->m_pts = {{1, 2, 0}, {3, 4, 0}};
  cj.AddElement(std::move(line));
  auto circle = std::make_unique<CJShape::CJCircle>();
  circle->SetCircle(_FPOINT(139, 35, 0), 1000);
  cj.AddElement(std::move(circle));
  const std::string cjPath = WriteFile(cj, "oracle_cj.kml");
  ExpectWellFormed(cjPath);
  const std::string cjOut = Ogr(cjPath);
  // The searched text stops before the closing parenthesis, so a third ordinate after y would not
  // matter.
  EXPECT_NE(cjOut.find("POINT (139.123456789 35.5"), std::string::npos) << cjOut;
  EXPECT_NE(cjOut.find("LINESTRING (1 2"), std::string::npos) << cjOut;
  EXPECT_NE(cjOut.find("POLYGON (("), std::string::npos) << cjOut;
  EXPECT_NE(cjOut.find("a<b&c"), std::string::npos) << cjOut;

  DKShape dk;
  auto label = std::make_unique<DKShape::DKPoint>();
  label->m_pt = _FPOINT(140.25, 36.125, 0);
  // The value would close a table cell and open an element if it were written raw. Only the
  // well-formedness check covers it.
  label->m_attrs = {{u"k", u"</td><script>"}};
  dk.AddElement(std::move(label));
  auto ml = std::make_unique<DKShape::DKMLine>();
  ml->m_parts = {{{0, 0, 0}, {1, 1, 0}}, {{2, 2, 0}, {3, 3, 0}}};
  dk.AddElement(std::move(ml));
  const std::string dkPath = WriteFile(dk, "oracle_dk.kml");
  ExpectWellFormed(dkPath);
  const std::string dkOut = Ogr(dkPath);
  EXPECT_NE(dkOut.find("POINT (140.25 36.125"), std::string::npos) << dkOut;
  EXPECT_NE(dkOut.find("MULTILINESTRING"), std::string::npos) << dkOut;
}

}  // namespace
