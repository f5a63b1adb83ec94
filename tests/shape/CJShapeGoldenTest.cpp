/*
 * Compares the KML written for one fixed layer, byte for byte, with a stored text, so that a
 * change in the writer's output shows up at once. Written builds the layer and writes it to
 * memory; the test reads the stored text from the directory named in KVT_TEST_DATA and, on a
 * difference, saves what was written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shape/CJShape.h"
#include "util/HxMemFile.h"

namespace {

// One element of each kind and a hidden one, written with a fixed uid source.
std::string Written() {
  CJShape layer;
  layer.SetTitle(u"golden");
  uint64_t next = 1000;
  // The uids end up in the style ids, so a fixed counter makes the text the same at each run.
  layer.SetUidSource([&] { return next++; });
  auto icon = std::make_unique<CJShape::CJPoint>();
  icon->m_pt = _FPOINT(139.5, 35.25, 0);
  icon->m_strIcon = u"http://127.0.0.1/icon.png";
  icon->m_strName = u"a<b&c";
  layer.AddElement(std::move(icon));
  auto text = std::make_unique<CJShape::CJText>();
  text->m_pt = _FPOINT(139.5, 35.25, 12.3);
  text->m_strName = u"label";
  layer.AddElement(std::move(text));
  auto line = std::make_unique<CJShape::CJLine>();
  line->m_pts = {{1, 2, 0}, {3, 4, 0}};
  line->m_nLineStyle = 2;
  layer.AddElement(std::move(line));
  auto polygon = std::make_unique<CJShape::CJPolygon>();
  polygon->m_fWidth = 1.0;
  polygon->m_pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  layer.AddElement(std::move(polygon));
  auto circle = std::make_unique<CJShape::CJCircle>();
  circle->m_pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
  circle->m_ptCenter = _FPOINT(1, 1, 0);
  circle->m_fRadius = 1234.5;
  layer.AddElement(std::move(circle));
  auto hidden = std::make_unique<CJShape::CJPoint>();
  hidden->m_pt = _FPOINT(139.5, 35.25, 12.34);
  hidden->m_fIconScale = 1.5;
  hidden->m_nStatus = 0;
  layer.AddElement(std::move(hidden));
  HxMemFile file;
  layer.WriteKml(&file);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

TEST(CJShapeGolden, WrittenTextIsTheCheckedInFile) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string written = Written();
  std::ifstream in(std::string(data) + "/shape/cjshape_golden.kml", std::ios::binary);
  // A file that does not open reads as empty text, so the comparison fails and the output is
  // saved. The extra parentheses keep this line from being parsed as a function declaration.
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (written != golden) {
    // What was written, beside the test's other files, for review.
    const char* tmp = std::getenv("KVT_TEST_TMP");
    std::ofstream(std::string(tmp ? tmp : "/tmp") + "/cjshape_golden.actual.kml", std::ios::binary) << written;
  }
  EXPECT_EQ(written, golden);
}

}  // namespace
