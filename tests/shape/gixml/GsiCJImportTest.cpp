/*
 * Feeds small XML drawings to GsiCJImport and checks the CJShape it builds: axis orders, plane
 * coordinates, styles, holes, circles, texts, encodings, and broken or stopped reads. Layer,
 * Feature and Doc put a document together from the inside out, and Build reads it from memory and
 * returns the shape. Reading fills the importer's layer list; CreateShape then turns those layers
 * into elements.
 */
#include "shape/gixml/GsiCJImport.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/coord/ToolRunner.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

std::string Layer(const std::string& style, const std::string& features, const std::string& name = "L1") {
  return "<layer><name>" + name + "</name><description>D</description><style>" + style + "</style>" + features +
         "</layer>";
}

std::string Doc(const std::string& layers) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GI><dataset>" + layers + "</dataset></GI>";
}

// The element is nested in another of the same name: the outer one carries the name and the extra
// tags, the inner one the CRS and the coordinates.
std::string Feature(const std::string& element, const std::string& crs, const std::vector<std::string>& coords,
                    const std::string& extra = "") {
  std::string s = "<" + element + "><name>f</name>" + extra + "<" + element + "><CRS>" + crs + "</CRS><GM_Curve>";
  for (const std::string& c : coords) s += "<coordinate>" + c + "</coordinate>";
  return s + "</GM_Curve></" + element + "></" + element + ">";
}

// Pass keep to look at the importer's layers afterwards; otherwise the importer ends with this
// call and only the shape lives on. The given path is never opened, but its base name becomes the
// title, here "drawing".
std::unique_ptr<CJShape> Build(const std::string& xml, CJShape::GsiCJImport* keep = nullptr, int expect = 1) {
  CJShape::GsiCJImport local;
  CJShape::GsiCJImport& im = keep ? *keep : local;
  EXPECT_EQ(im.ReadMemory(xml.data(), xml.size(), u"/data/drawing.xml", nullptr), expect) << xml;
  return im.CreateShape();
}

template <class T>
const T* Element(const CJShape& s, int i) {
  return dynamic_cast<const T*>(s.GetElement(i));
}

TEST(GsiCJImport, SymbolPointsInBothAxisOrders) {
  const std::string symbol = "<type>symbol</type><symbol><size>40</size><uri>pin.png</uri></symbol>";
  auto s = Build(Doc(Layer(symbol, Feature("point", "JGD2000 / (L, B)", {"139.745433 35.658581"}) +
                                       Feature("point", "JGD2000 / (B, L)", {"35.658581 139.745433"}) +
                                       Feature("point", "JGD2000 / (L, B)", {"35.658581 139.745433"}))));
  ASSERT_EQ(s->GetElementCount(), 3);
  EXPECT_EQ(HxUtf8FromU16(s->GetTitle()), "drawing");
  for (int i = 1; i <= 3; ++i) {
    const auto* p = Element<CJShape::CJPoint>(*s, i);
    ASSERT_TRUE(p) << i;
    EXPECT_DOUBLE_EQ(p->m_pt.x, 139.745433) << i;  // the third: longitude first said, latitude given
    EXPECT_DOUBLE_EQ(p->m_pt.y, 35.658581) << i;
    // A symbol size of 40 is an icon scale of 2, one unit being 20.
    EXPECT_DOUBLE_EQ(p->m_fIconScale, 2);
    EXPECT_EQ(HxUtf8FromU16(p->m_strIcon), "pin.png");
    // The double comma is the place of the attribute text, which is empty here.
    EXPECT_EQ(HxUtf8FromU16(p->m_strDesc), "layername=L1,description=D,name=f,,desc=");
    EXPECT_EQ(p->m_nCFlag & 1, 1);
  }
}

TEST(GsiCJImport, ZoneCoordinatesBecomeLongitudeAndLatitude) {
  bool ok = false;
  // The plane coordinates come from an outside converter, so the importer's own projection is not
  // checked against itself. EPSG:2451 is zone 9 on JGD2000, the zone named in the CRS text below.
  const auto plane = Cs2csFromLonLat("EPSG:4612", "EPSG:2451", {{139.7, 35.6}, {139.71, 35.61}}, ok);
  ASSERT_TRUE(ok);
  char a[96], b[96];
  // Four decimals of a metre are an error of some 5e-10 degrees, well inside the 1e-8 allowed
  // below.
  std::snprintf(a, sizeof a, "%.4f %.4f", plane[0].first, plane[0].second);  // northing, easting
  std::snprintf(b, sizeof b, "%.4f %.4f", plane[1].first, plane[1].second);
  auto s = Build(Doc(Layer("<type>string</type><rgb>255,0,0</rgb><width>2</width><style>dash</style>",
                           Feature("curve", "JGD2000 / 9 (X, Y)", {a, b}))));
  ASSERT_EQ(s->GetElementCount(), 1);
  const auto* line = Element<CJShape::CJLine>(*s, 1);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->m_pts.size(), 2u);
  EXPECT_NEAR(line->m_pts[0].x, 139.7, 1e-8);
  EXPECT_NEAR(line->m_pts[0].y, 35.6, 1e-8);
  EXPECT_NEAR(line->m_pts[1].x, 139.71, 1e-8);
  // The bytes are alpha, blue, green, red from the top, so the red 255,0,0 ends up in the lowest
  // byte, under an alpha of 0xB2.
  EXPECT_EQ(line->m_crLine, 0xB20000FFu);
  EXPECT_EQ(line->m_nLineStyle, 2);
  EXPECT_DOUBLE_EQ(line->m_fWidth, 2);
}

TEST(GsiCJImport, PolygonsWithHolesAndTheStyleDecides) {
  const std::string surface =
      "<surface><name>s</name><CRS>(L, B)</CRS><GM_Curve><coordinate>139 35</coordinate><coordinate>139 36</coordinate>"
      "<coordinate>140 36</coordinate><coordinate>139 35</coordinate></GM_Curve><GM_Curve>"
      "<coordinate>139.1 35.1</coordinate><coordinate>139.2 35.2</coordinate><coordinate>139.1 35.2</coordinate>"
      "</GM_Curve></surface>";
  auto s = Build(Doc(Layer("<style>dot</style><type>polygon</type><brush>cross</brush><hrgb>0,0,255</hrgb>",
                           surface + Feature("curve", "(L, B)", {"139 35", "139 36", "140 36"}) +
                               Feature("curve", "(L, B)", {"139 35", "139 36"}))));
  ASSERT_EQ(s->GetElementCount(), 2);  // two points make no polygon
  const auto* p = Element<CJShape::CJPolygon>(*s, 1);
  ASSERT_TRUE(p);
  // All rings share one point list. After the hole the path returns to the last outer point, so 4
  // + 3 + 1 = 8, with the hole starting at index 4 and the return at index 7.
  ASSERT_EQ(p->m_pts.size(), 8u);  // outer 4, hole 3, the last outer point again
  EXPECT_DOUBLE_EQ(p->m_pts[4].x, 139.1);
  EXPECT_DOUBLE_EQ(p->m_pts[7].x, 139);
  EXPECT_DOUBLE_EQ(p->m_pts[7].y, 35);
  // Tag order within the style counts: the dash in the zone test follows its type and is taken,
  // while this dot precedes it and is not.
  EXPECT_EQ(p->m_nLineStyle, 0);  // the pen style came before the type
  EXPECT_EQ(p->m_nFillStyle, 4);
  EXPECT_EQ(p->m_crFill, 0x7FFF0000u);
  // The layer's type decides the class, not the tag: three positions of a curve make a polygon
  // here.
  EXPECT_TRUE(Element<CJShape::CJPolygon>(*s, 2));  // a curve in a polygon layer
}

TEST(GsiCJImport, CirclesNeedARadius) {
  const std::string style = "<type>circle</type><rgb></rgb>";
  // Just the first circle is built. The second has no radius and the third a negative one, and
  // both are dropped without failing the read.
  auto s = Build(Doc(Layer(style, Feature("circle", "(L, B)", {"139 35"}, "<radius>100</radius><radius>50</radius>") +
                                      Feature("circle", "(L, B)", {"139 35"}) +
                                      Feature("circle", "(L, B)", {"139 35"}, "<radius>-5</radius>"))));
  ASSERT_EQ(s->GetElementCount(), 1);
  const auto* c = Element<CJShape::CJCircle>(*s, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_crLine, 0xB2800000u);  // an empty rgb leaves the default
  // The circle is held as a ring of points, although the file gives only a centre and a radius.
  EXPECT_GT(c->m_pts.size(), 100u);
}

TEST(GsiCJImport, TextsSizesAndDynamic) {
  int dynamic = 0;
  // A dynamic size is divided by 25, so 500 gives 20; "7 mm" keeps its number and ignores the
  // unit, and empty text gives 0. The flag is written on each call, so an earlier 1 does not
  // linger.
  EXPECT_DOUBLE_EQ(GiParseSize(u"500,dynamic", dynamic), 20);
  EXPECT_EQ(dynamic, 1);
  EXPECT_DOUBLE_EQ(GiParseSize(u"7 mm", dynamic), 7);
  EXPECT_EQ(dynamic, 0);
  EXPECT_DOUBLE_EQ(GiParseSize(u"", dynamic), 0);
  auto s = Build(Doc(Layer("<type>text</type><size>500,dynamic</size><transparent>off</transparent><brgb>#0000ff</brgb>",
                           Feature("annotation", "(L, B)", {"139 35"}, "<attribute>a=1</attribute><description>d</description>"))));
  ASSERT_EQ(s->GetElementCount(), 1);
  const auto* t = Element<CJShape::CJText>(*s, 1);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->m_fTextScale, 20 / 22.67716535433071, 1e-12);
  EXPECT_EQ(t->m_nCFlag & 1, 0);
  EXPECT_EQ(HxUtf8FromU16(t->m_strName), "f");
  // The attribute text a=1 stands between the name and the description, in the place that is empty
  // for the symbols above.
  EXPECT_EQ(HxUtf8FromU16(t->m_strDesc), "layername=L1,description=D,name=f,a=1,desc=d");
}

TEST(GsiCJImport, NestedLayersAndOutsideElements) {
  // The first point lies outside any layer and must add nothing. The layer sits below two unknown
  // elements and must still be found.
  const std::string xml = "<?xml version=\"1.0\"?><GI><point><coordinate>1 2</coordinate></point><a><b>" +
                          Layer("<type>symbol</type>", Feature("point", "(L, B)", {"139 35"})) + "</b></a></GI>";
  CJShape::GsiCJImport im;
  auto s = Build(xml, &im);
  EXPECT_EQ(im.Layers().size(), 1u);
  EXPECT_EQ(s->GetElementCount(), 1);
}

TEST(GsiCJImport, ShiftJisFile) {
  // "東京" in Shift_JIS: 93 8C 8B 9E.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><GI>" +
                          Layer("<type>symbol</type>", Feature("point", "(L, B)", {"139 35"}), "\x93\x8C\x8B\x9E") +
                          "</GI>";
  CJShape::GsiCJImport im;
  auto s = Build(xml, &im);
  ASSERT_EQ(im.Layers().size(), 1u);
  // The bytes are decoded by the encoding named in the XML declaration; read as UTF-8 they would
  // not be valid text.
  EXPECT_EQ(im.Layers()[0]->strName, u"東京");
}

class StopNow : public HxProgress {
public:
  // A value other than 0 asks the reader to stop, so this asks at the first report.
  int SetValue(double) override { return 1; }
};

TEST(GsiCJImport, BrokenInputAndStop) {
  CJShape::GsiCJImport broken;
  // The first 150 characters end inside the feature's name, so the feature, the layer and the root
  // are all left unclosed.
  const std::string bad = Doc(Layer("<type>symbol</type>", Feature("point", "(L, B)", {"139 35"}))).substr(0, 150);
  EXPECT_EQ(broken.ReadMemory(bad.data(), bad.size(), u"x.xml", nullptr), 0);
  CJShape::GsiCJImport missing;
  EXPECT_EQ(missing.Read(u"/no/such/file.xml", nullptr), 0);
  StopNow stop;
  CJShape::GsiCJImport stopped;
  const std::string xml = Doc(Layer("<type>symbol</type>", Feature("point", "(L, B)", {"139 35"})) +
                              Layer("<type>symbol</type>", Feature("point", "(L, B)", {"139 35"})));
  // A stopped read reports 0 just as a broken one does. The second layer is there to show that the
  // stop came before the end.
  EXPECT_EQ(stopped.ReadMemory(xml.data(), xml.size(), u"x.xml", &stop), 0);
  EXPECT_EQ(stopped.Layers().size(), 1u);  // what was read stays
}

}  // namespace
