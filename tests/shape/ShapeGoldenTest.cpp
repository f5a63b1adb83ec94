/*
 * Builds small drawing layers from constants, writes them as KML and compares the text byte for
 * byte with files from the test data folder. KmlOf does the writing for both layer classes, and
 * CheckAgainstFile loads the expected file. The DKShape test goes on to read its own output into a
 * second layer, where it checks the order, kinds and field values of the elements.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "util/HxMemFile.h"

namespace {

// Written KML texts against checked-in files (a differing text is left
// beside the test's other files for review).
void CheckAgainstFile(const std::string& written, const std::string& name) {
  const char* data = std::getenv("KVT_TEST_DATA");
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // with its next check.
  ASSERT_NE(data, nullptr);
  std::ifstream in(std::string(data) + "/shape/" + name + ".kml", std::ios::binary);
  ASSERT_TRUE(in) << name;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (written != golden) {
    const char* tmp = std::getenv("KVT_TEST_TMP");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // mismatch is reported below.
    std::ofstream(std::string(tmp ? tmp : "/tmp") + "/" + name + ".actual.kml", std::ios::binary) << written;
  }
  EXPECT_EQ(written, golden);
}

template <class Layer>
std::string KmlOf(Layer& layer) {
  HxMemFile file;
  layer.WriteKml(&file);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

// One element of each kind and a hidden one, written with a fixed uid source.
std::string Written() {
  CJShape layer;
  layer.SetTitle(u"golden");
  uint64_t next = 1000;
  // Counting up from 1000 gives the same uids on each run, which a fixed expected text needs. The
  // counter is captured by reference and must live until KmlOf has written the layer.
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
  // Outline, centre and radius are set independently: the radius of 1234.5 is not derived from
  // these points.
  circle->m_pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
  circle->m_ptCenter = _FPOINT(1, 1, 0);
  circle->m_fRadius = 1234.5;
  layer.AddElement(std::move(circle));
  auto hidden = std::make_unique<CJShape::CJPoint>();
  hidden->m_pt = _FPOINT(139.5, 35.25, 12.34);
  hidden->m_fIconScale = 1.5;
  hidden->m_nStatus = 0;
  layer.AddElement(std::move(hidden));
  return KmlOf(layer);
}

TEST(CJShapeGolden, WrittenTextIsTheCheckedInFile) { CheckAgainstFile(Written(), "cjshape_golden"); }

std::unique_ptr<DKShape::DKPoint> DkPoint(double x, const char16_t* icon, double labelScale) {
  auto p = std::make_unique<DKShape::DKPoint>();
  p->m_pt = _FPOINT(x, 35.125, 0);
  p->m_strIcon = icon;
  p->m_fLabelScale = labelScale;
  return p;
}

std::unique_ptr<DKShape::DKMLine> DkMLine(double casingWidth, uint32_t casingColour) {
  auto m = std::make_unique<DKShape::DKMLine>();
  m->m_parts = {{{139, 35, 0}, {139.5, 35.5, 0}}, {{140, 36, 0}, {140.25, 36.125, 0}}};
  m->m_fWidthB = casingWidth;
  // The top byte is the opacity, so 0xFF303030 is an opaque casing and 0x00FFFFFF an invisible
  // one.
  m->m_crLineB = casingColour;
  return m;
}

// Points of two looks (TEXT1, TEXT2 by key order) with attribute tables and
// a description before a table, lines of two widths and multi-lines with and
// without an opaque casing (STRING1 to STRING4), a deleted element at
// position 7 and a point at 8 (SYMBOL8), a polygon and a circle.
std::unique_ptr<DKShape> DkGoldenLayer() {
  auto layer = std::make_unique<DKShape>();
  layer->SetTitle(u"dk golden");
  auto a = DkPoint(139.5, u"icons/b.png", 1.0);
  a->m_strName = u"A & B";
  // A closing cell tag and the sequence that ends a CDATA section could break the markup around
  // them if written raw, yet both must come back unchanged.
  a->m_attrs = {{u"name", u"A"}, {u"code", u"</td><script>x</script>"}, {u"cdata", u"a]]>b"}};
  layer->AddElement(std::move(a));                                   // 0
  auto b = DkPoint(139.75, u"icons/a.png", 1.25);
  b->m_strDesc = u"<i>note</i> <table><tr><td>k</td><td>v</td></tr></table>";
  layer->AddElement(std::move(b));                                   // 1
  auto line = std::make_unique<DKShape::DKLine>();
  line->m_pts = {{139.1, 35.1, 0}, {139.2, 35.2, 0}};
  line->m_fWidth = 2.25;
  layer->AddElement(std::move(line));                                // 2
  auto wide = std::make_unique<DKShape::DKLine>();
  wide->m_pts = {{139.3, 35.3, 0}, {139.4, 35.4, 0}};
  layer->AddElement(std::move(wide));                                // 3
  layer->AddElement(DkMLine(7, 0xFF303030));                         // 4: colorB, widthB
  layer->AddElement(DkMLine(3, 0x00FFFFFF));                         // 5: no opacity, none
  auto polygon = std::make_unique<DKShape::DKPolygon>();
  polygon->m_pts = {{139, 35, 0}, {139.5, 35, 0}, {139.5, 35.5, 0}};
  layer->AddElement(std::move(polygon));                             // 6
  auto gone = DkPoint(139.9, u"icons/c.png", 1.0);
  gone->m_nStatus = 0;
  layer->AddElement(std::move(gone));                                // 7: deleted
  // Icon and label scale equal those of element 1, so no third look arises. The deleted element
  // before it still takes up a position, which is why the name is SYMBOL8 and not SYMBOL7.
  layer->AddElement(DkPoint(139.875, u"icons/a.png", 1.25));         // 8
  auto circle = std::make_unique<DKShape::DKPolygon>();
  // The ring is closed by repeating its first point. Only m_bCircle marks it as a circle; its type
  // is 4, like the polygon's.
  circle->m_pts = {{139.5, 35.6, 0}, {139.6, 35.5, 0}, {139.5, 35.4, 0}, {139.4, 35.5, 0}, {139.5, 35.6, 0}};
  circle->m_bCircle = 1;
  layer->AddElement(std::move(circle));                              // 9
  return layer;
}

TEST(DKShapeGolden, WrittenTextIsTheCheckedInFile) {
  std::unique_ptr<DKShape> layer = DkGoldenLayer();
  const std::string written = KmlOf(*layer);
  CheckAgainstFile(written, "dkshape_golden");
  DKShape empty;
  empty.SetTitle(u"empty");
  CheckAgainstFile(KmlOf(empty), "dkshape_empty");

  // Read back: regrouped by kind, the deleted one dropped, the tables and
  // the description as they were.
  DKShape back;
  ASSERT_EQ(back.ReadKmlMemory(written.data(), written.size()), 1);
  ASSERT_EQ(back.GetElementCount(), 9);
  // Ten elements went in and one was deleted, which leaves nine. Points come first, so the one
  // added at position 8 is now element 3; lines, multi-lines and polygons follow, the circle last.
  const int kinds[] = {1, 1, 1, 3, 3, 13, 13, 4, 4};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back.GetElement(i + 1)->m_nType, kinds[i]) << i;
  EXPECT_EQ(back.GetElement(1)->m_strName, u"A & B");
  const DKShape::AttrList want = {{u"name", u"A"}, {u"code", u"</td><script>x</script>"}, {u"cdata", u"a]]>b"}};
  EXPECT_EQ(back.GetElement(1)->m_attrs, want);
  EXPECT_EQ(back.GetElement(2)->m_strDesc, u"<i>note</i> <table><tr><td>k</td><td>v</td></tr></table>");
  EXPECT_EQ(dynamic_cast<DKShape::DKMLine*>(back.GetElement(6))->m_fWidthB, 7);
  // This casing went in with width 3 but a fully transparent colour. Its width is not written, so
  // it reads back as 0.
  EXPECT_EQ(dynamic_cast<DKShape::DKMLine*>(back.GetElement(7))->m_fWidthB, 0);
  EXPECT_EQ(dynamic_cast<DKShape::DKPolygon*>(back.GetElement(9))->m_bCircle, 1);
  // Written again, the text read back is stable.
  EXPECT_EQ(KmlOf(back), KmlOf(back));
}

}  // namespace
