/*
 * Checks a CJShape layer through its byte form, its KML text and its stream storage, together with
 * the layer registry, element boxes and geodesic circles. Filled makes a sample element of each
 * kind 1 to 5; BytesOf and TextOf turn elements and layers into data that can be compared whole.
 * The KML tests write a layer and read it back, then feed hand-written text to the reader to pin
 * its rules. GeodesicCircle also runs the external GeodSolve tool and fails without it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <memory>
#include <string>

#include "coord/Geodesic.h"
#include "coord/ToolRunner.h"
#include "doc/KvtKeyList.h"
#include "shape/CJShape.h"
#include "shape/ShapeKml.h"
#include "util/HxMemFile.h"

namespace {

// A coordinate with every digit a double carries.
std::string Digits17(double v) {
  // The longest such text, for example -1.7976931348623157e+308, has 24 characters and a
  // terminator, so 40 is enough.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::vector<uint8_t> BytesOf(const CJShape::CJElm& e) {
  std::vector<uint8_t> b;
  e.Serialize(b);
  return b;
}

std::string TextOf(CJShape& layer) {
  HxMemFile file;
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function must return
  // one.
  EXPECT_EQ(layer.WriteKml(&file), 1);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

std::unique_ptr<CJShape::CJElm> Filled(int kind) {
  // Long and outside ASCII, so a mix-up of character and byte counts would break the round trip.
  const std::u16string longName(2000, u'名');
  switch (kind) {
    case 1: {
      auto p = std::make_unique<CJShape::CJPoint>();
      p->m_strIcon = u"icons/a.png";
      p->m_fIconScale = 1.5;
      p->m_pt = _FPOINT(139.5, 35.25, 12.34);
      p->m_strName = longName;
      return p;
    }
    case 2: {
      auto t = std::make_unique<CJShape::CJText>();
      t->m_crText = 0x11223344;
      t->m_crTextBack = 0x80FFFFFF;
      t->m_fTextScale = 2.5;
      t->m_nTextFlags = 1;
      t->m_pt = _FPOINT(1, 2, 3);
      t->m_strDesc = u"desc";
      return t;
    }
    case 3: {
      auto l = std::make_unique<CJShape::CJLine>();
      l->m_nLineStyle = 2;
      l->m_fWidth = 3.25;
      l->m_pts = {{1, 2, 0}, {3, 4, 0}};
      l->m_nCFlag = 7;
      l->m_nCFlag2 = -8;
      return l;
    }
    case 4: {
      auto g = std::make_unique<CJShape::CJPolygon>();
      g->m_nFillStyle = 5;
      // The ring is open with three vertices; adding it to a layer makes it four.
      g->m_pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
      g->m_strAttrs = u"k=v";
      return g;
    }
    default: {
      auto c = std::make_unique<CJShape::CJCircle>();
      c->SetCircle(_FPOINT(139, 35, 0), 1000);
      c->m_nStatus = 0;
      return c;
    }
  }
}

TEST(CJShapeBytes, EveryKindComesBackAlikeAndBadFormsGiveNull) {
  for (int kind = 1; kind <= 5; ++kind) {
    auto e = Filled(kind);
    const std::vector<uint8_t> bytes = BytesOf(*e);
    auto back = CJShape::ElementFromBytes(bytes);
    ASSERT_NE(back, nullptr) << kind;
    EXPECT_EQ(back->m_nType, kind);
    EXPECT_EQ(BytesOf(*back), bytes) << kind;
    EXPECT_EQ(back->m_strName, e->m_strName);
    // Every shorter form is refused, never read past.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{20}, size_t{3}}) {
      // The cuts drop the last byte, drop half the form, stop at byte 20, right after the string
      // count that starts at byte 16, and leave 3 bytes, too few even for the 4-byte kind.
      std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      EXPECT_EQ(CJShape::ElementFromBytes(shorter), nullptr) << kind << " " << cut;
    }
  }
  for (int32_t kind : {0, 6}) {
    std::vector<uint8_t> bytes = BytesOf(*Filled(1));
    // The kind is the first four bytes; 0 and 6 lie just outside the range 1 to 5.
    std::memcpy(bytes.data(), &kind, 4);
    EXPECT_EQ(CJShape::ElementFromBytes(bytes), nullptr);
  }
  // A string count beyond the bytes left.
  std::vector<uint8_t> bytes = BytesOf(*Filled(3));
  // The largest signed 32-bit count: a bounds check that multiplied it by a character size in 32
  // bits would overflow.
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(bytes.data() + 16, &huge, 4);
  EXPECT_EQ(CJShape::ElementFromBytes(bytes), nullptr);
}

TEST(CJShapeLayer, RegistryTitlesAndLookups) {
  int firstId = 0;
  {
    // The inner block destroys this layer, so the lookup after it must find nothing.
    CJShape first;
    firstId = first.GetId();
    const std::string digits = std::to_string(firstId);
    EXPECT_EQ(first.GetTitle(), u"CJShape-" + std::u16string(digits.begin(), digits.end()));
    EXPECT_EQ(CJShape::FindById(firstId), &first);
  }
  CJShape second;
  // Ids go up by one and are not reused at once, even with the first layer gone. The check holds
  // only while no other layer is made in between.
  EXPECT_EQ(second.GetId(), firstId + 1);
  EXPECT_EQ(CJShape::FindById(firstId), nullptr);
  second.AddElement(Filled(1));
  second.AddElement(Filled(5));  // status 0
  EXPECT_EQ(second.GetElementCount(), 2);
  EXPECT_EQ(second.CountLiveElements(), 1);
  // Index 0 lies before the first element, 3 past the last, and 2 is hidden: each gives null,
  // though the hidden one still counts in GetElementCount.
  EXPECT_EQ(second.GetLiveElement(0), nullptr);
  EXPECT_EQ(second.GetLiveElement(3), nullptr);
  EXPECT_EQ(second.GetLiveElement(2), nullptr);
  EXPECT_NE(second.GetLiveElement(1), nullptr);
  // A polygon's ring is closed when added.
  EXPECT_EQ(second.AddElement(Filled(4)), 3);
  auto* g = dynamic_cast<CJShape::CJPolygon*>(second.GetElement(3));
  ASSERT_EQ(g->m_pts.size(), 4u);
  EXPECT_TRUE(g->m_pts.back() == g->m_pts.front());
}

TEST(CJShapeElements, BoxesAndSizeClasses) {
  CJShape::CJLine empty;
  _FRECT box(9, 9, 9, 9);
  // With no vertices there is no box: the answer is 0 and the caller's box keeps its 9s.
  EXPECT_EQ(empty.GetBox(box), 0);
  EXPECT_EQ(box.x1, 9);
  CJShape::CJText text;
  text.m_pt = _FPOINT(3, 4, 0);
  EXPECT_EQ(text.GetBox(box), 1);
  EXPECT_EQ(box.x1, 3);
  EXPECT_EQ(box.x2, 3);
  EXPECT_EQ(box.y1, 4);
  EXPECT_DOUBLE_EQ(ScaleBySizeClass(10, 1), 15);
  EXPECT_EQ(SizeClassOf(3, 4), 3);
  EXPECT_EQ(SizeClassOf(2, 1), 1);
}

TEST(CJShapeElements, GeodesicCircle) {
  CJShape::CJCircle c;
  // 181 counts the closing vertex, so the ring has 180 sides.
  EXPECT_EQ(c.SetCircle(_FPOINT(139, 35, 0), 1000), 181);
  EXPECT_TRUE(c.m_pts.front() == c.m_pts.back());
  EXPECT_EQ(c.m_pts[0].x, 139.0);  // due north
  EXPECT_GT(c.m_pts[0].y, 35.0);
  // Points hold longitude in x and latitude in y, while GeodesicDistance takes latitude first,
  // hence the swapped arguments.
  for (const _FPOINT& p : c.m_pts) EXPECT_NEAR(GeodesicDistance(35, 139, p.y, p.x, 1), 1000, 0.001);
  // GeographicLib on GRS80 judges the ring: every vertex 1000 m from the
  // centre, the first due north.
  ASSERT_TRUE(ToolAvailable("GeodSolve")) << "GeographicLib's GeodSolve is missing: run scripts/install-deps.sh";
  std::string input;
  for (const _FPOINT& p : c.m_pts) input += "35 139 " + Digits17(p.y) + " " + Digits17(p.x) + "\n";
  bool ok = false;
  // The -i option solves the inverse problem and -e sets the GRS80 radius and flattening; each
  // answer line holds the two azimuths and the distance in metres.
  const std::string out =
      RunTool({"GeodSolve", "-i", "-e", "6378137", "1/298.257222101", "-p", "6"}, input, ok);
  ASSERT_TRUE(ok);
  std::istringstream lines(out);
  double azi1 = 0, azi2 = 0, s12 = 0;
  int n = 0;
  while (lines >> azi1 >> azi2 >> s12) {
    if (n == 0) EXPECT_NEAR(azi1, 0.0, 1e-6);
    EXPECT_NEAR(s12, 1000, 0.001) << n;
    ++n;
  }
  // Without this count, output that is empty or breaks off would pass the loop unnoticed.
  EXPECT_EQ(n, 181);
  c.Offset(0.01, 0);
  EXPECT_EQ(c.m_ptCenter.x, 139.01);
  EXPECT_EQ(c.m_ptCenter.y, 35.0);
  EXPECT_EQ(c.m_pts.size(), 181u);
  // Vertex 90 is halfway round the ring; its distance from the new centre shows that the ring
  // moved along with the centre.
  EXPECT_NEAR(GeodesicDistance(35, 139.01, c.m_pts[90].y, c.m_pts[90].x, 1), 1000, 0.001);
}

TEST(CJShapeKml, WriterTextsAndRoundTrip) {
  CJShape layer;
  uint64_t next = 100;
  layer.SetUidSource([&] { return next++; });
  auto a = std::make_unique<CJShape::CJPoint>();
  a->m_pt = _FPOINT(139.5, 35.25, 0);
  a->m_strName = u"a<b&c";
  auto b = std::make_unique<CJShape::CJPoint>();
  b->m_pt = _FPOINT(139.5, 35.25, 12.34);
  auto c = std::make_unique<CJShape::CJPoint>();
  c->m_fIconScale = 1.5;
  layer.AddElement(std::move(a));
  layer.AddElement(std::move(b));
  layer.AddElement(std::move(c));
  layer.AddElement(std::make_unique<CJShape::CJText>());
  layer.AddElement(Filled(3));
  auto polygon = std::make_unique<CJShape::CJPolygon>();
  // A polygon's default width is 0 and a circle's is 1, so without this line the hidden circle
  // below would need a polygon style of its own.
  polygon->m_fWidth = 1.0;
  polygon->m_pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  layer.AddElement(std::move(polygon));
  layer.AddElement(Filled(5));  // a hidden circle sharing the polygon style
  const std::string text = TextOf(layer);
  // Equal looks share one style: the first two points use ICON1, and the scale of 1.5 gives the
  // third ICON2. The number after the underscore is the uid, drawn once a style, so five styles
  // take 100 to 104.
  EXPECT_NE(text.find("<Style id=\"ICON1_100\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<Style id=\"ICON2_101\">"), std::string::npos);
  EXPECT_NE(text.find("<Style id=\"LABEL1_102\">"), std::string::npos);
  EXPECT_NE(text.find("<Style id=\"LINE1_103\">"), std::string::npos);
  EXPECT_NE(text.find("<Style id=\"POLY1_104\">"), std::string::npos);
  EXPECT_EQ(text.find("POLY2_"), std::string::npos);
  // Longitude and latitude get ten decimals. A height of 0 is left out, and another is written
  // with one decimal, so 12.34 becomes 12.3.
  EXPECT_NE(text.find("<coordinates>139.5000000000,35.2500000000</coordinates>"), std::string::npos);
  EXPECT_NE(text.find("<coordinates>139.5000000000,35.2500000000,12.3</coordinates>"), std::string::npos);
  EXPECT_NE(text.find("<coordinates>1.0000000000,2.0000000000 3.0000000000,4.0000000000</coordinates>"), std::string::npos);
  EXPECT_NE(text.find("&quot;rgb&quot;:&quot;255,255,0&quot;"), std::string::npos);
  EXPECT_NE(text.find("&quot;size&quot;:&quot;23,static&quot;"), std::string::npos);
  EXPECT_NE(text.find("<scale>1.5</scale>"), std::string::npos);
  EXPECT_NE(text.find("&quot;size&quot;:&quot;30,static&quot;"), std::string::npos);
  EXPECT_NE(text.find("<name>a&lt;b&amp;c</name>"), std::string::npos);

  CJShape back;
  ASSERT_EQ(back.ReadKmlMemory(text.data(), text.size()), 1);
  ASSERT_EQ(back.GetElementCount(), layer.GetElementCount());
  for (int i = 1; i <= layer.GetElementCount(); ++i) {
    std::vector<uint8_t> want = BytesOf(*layer.GetElement(i));
    std::vector<uint8_t> got = BytesOf(*back.GetElement(i));
    // Only the text and the polygon are compared byte for byte. Other elements can lose digits in
    // the text: element 2 goes out with height 12.34 and comes back with 12.3.
    if (i == 4 || i == 6) {
      EXPECT_EQ(got, want) << i;  // heights of texts and rings are not stored; these have none
    }
    EXPECT_EQ(back.GetElement(i)->m_nType, layer.GetElement(i)->m_nType) << i;
  }
  EXPECT_EQ(back.GetElement(1)->m_strName, u"a<b&c");
  EXPECT_EQ(dynamic_cast<CJShape::CJPoint*>(back.GetElement(2))->m_pt.z, 12.3);
  EXPECT_EQ(back.GetElement(7)->m_nStatus, 0);
  auto* circle = dynamic_cast<CJShape::CJCircle*>(back.GetElement(7));
  ASSERT_NE(circle, nullptr);
  ASSERT_EQ(circle->m_pts.size(), 181u);
  // The ring went through text with ten decimals, so it is compared with a tolerance.
  EXPECT_NEAR(circle->m_pts[45].x, dynamic_cast<CJShape::CJCircle*>(layer.GetElement(7))->m_pts[45].x, 1e-9);
  EXPECT_EQ(circle->m_fRadius, 1000);
  EXPECT_EQ(back.GetTitle(), layer.GetTitle());
  // The read added elements, yet the layer does not count as modified.
  EXPECT_EQ(back.IsModified(), 0);
}

TEST(CJShapeKml, ReaderCases) {
  const char* head =
      "<kml><Document><Style id=\"S\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle></Style>"
      "<Folder><name>n</name>";
  // The numbers are the element count, the point count and the first point's height. A space parts
  // two points but a tab does not, so the second row gives one point. A style reference without
  // its # drops the element, as empty coordinates do. Coordinates directly under the placemark are
  // read as well.
  struct Case {
    const char* placemark;
    int elements;
    int points;
    double z;
  } cases[] = {
      {"<Placemark><styleUrl>#S</styleUrl><LineString><coordinates>1,2,3 4,5</coordinates></LineString></Placemark>", 1, 2, 3},
      {"<Placemark><styleUrl>#S</styleUrl><LineString><coordinates>1,2,3\t4,5</coordinates></LineString></Placemark>", 1, 1, 3},
      {"<Placemark><styleUrl>S</styleUrl><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>", 0, 0, 0},
      {"<Placemark><name/><description/><styleUrl>#S</styleUrl><coordinates>1,2 3,4</coordinates></Placemark>", 1, 2, 0},
      {"<Placemark><styleUrl>#S</styleUrl><coordinates></coordinates></Placemark>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(head) + c.placemark + "</Folder></Document></kml>";
    CJShape layer;
    ASSERT_EQ(layer.ReadKmlMemory(text.data(), text.size()), 1);
    ASSERT_EQ(layer.GetElementCount(), c.elements) << c.placemark;
    if (!c.elements) continue;
    auto* line = dynamic_cast<CJShape::CJLine*>(layer.GetElement(1));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(static_cast<int>(line->m_pts.size()), c.points);
    EXPECT_EQ(line->m_pts[0].z, c.z);
    EXPECT_EQ(line->m_fWidth, 2.0);
    // The eight hex digits are taken as one number, in the order KML writes them.
    EXPECT_EQ(line->m_crLine, 0xff0000ffu);
  }
  // Truncated input keeps what was read and still answers 1.
  const std::string cut = std::string(head) + std::string(cases[0].placemark) + "<Placemark><styleUrl>#S";
  CJShape layer;
  EXPECT_EQ(layer.ReadKmlMemory(cut.data(), cut.size()), 1);
  EXPECT_EQ(layer.GetElementCount(), 1);
}

// The reader's rules beyond the writer's own form: which style and folder
// count, where the status comes from, what a polygon style alone gives.
TEST(CJShapeKml, ReaderRules) {
  const std::string line = "<Style id=\"L\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle></Style>";
  const auto placemark = [](const std::string& inside) {
    return "<Placemark><styleUrl>#L</styleUrl>" + inside + "<coordinates>1,2 3,4</coordinates></Placemark>";
  };
  const auto valid = [](const char* v) {
    return std::string("<ExtendedData><Data name=\"valid\"><value>") + v + "</value></Data></ExtendedData>";
  };
  // In the nested case the second placemark comes after the inner folder's end and so counts as
  // outside, which leaves one element. In the valid case visibility says 1 and the Data says 0,
  // and the status is 0.
  struct Case {
    const char* what;
    std::string body;
    int elements;
    int status;           // of the first element
    double width;         // of the first element's line
    const char16_t* title;  // nullptr: the constructor's
  } cases[] = {
      {"the first style of an id wins",
       line + "<Style id=\"L\"><LineStyle><width>9</width></LineStyle></Style><Folder>" + placemark("") + "</Folder>",
       1, 1, 2, nullptr},
      {"a nested folder's end ends the outer folder, its name the title",
       line + "<Folder><name>outer</name><Folder><name>inner</name>" + placemark("") + "</Folder>" + placemark("") +
           "</Folder>",
       1, 1, 2, u"inner"},
      {"a placemark outside any folder is not read", line + placemark(""), 0, 0, 0, nullptr},
      {"Data valid overrides visibility", line + "<Folder>" + placemark("<visibility>1</visibility>" + valid("0")) +
                                              "</Folder>",
       1, 0, 2, nullptr},
      {"visibility alone carries the status", line + "<Folder>" + placemark("<visibility>0</visibility>") + "</Folder>",
       1, 0, 2, nullptr},
      {"names in any case", line + "<FOLDER><placemark><STYLEURL>#L</STYLEURL><Coordinates>1,2 3,4</Coordinates>"
                                   "</placemark></FOLDER>",
       1, 1, 2, nullptr},
      {"a prefixed name matches nothing",
       "<k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\"><k:Style id=\"L\"><k:LineStyle><k:width>2</k:width>"
       "</k:LineStyle></k:Style><k:Folder><k:name>x</k:name>" + placemark("") + "</k:Folder></k:kml>",
       0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prefixed case brings its own root element and the others are wrapped here. Searching
    // backwards from position 0 tests only whether the body starts with that prefix.
    const std::string text = c.body.rfind("<k:", 0) == 0 ? c.body : "<kml><Document>" + c.body + "</Document></kml>";
    CJShape layer;
    // The constructor's title carries the layer's id, so it differs from layer to layer and has to
    // be taken before the read.
    const std::u16string before = layer.GetTitle();
    ASSERT_EQ(layer.ReadKmlMemory(text.data(), text.size()), 1);
    ASSERT_EQ(layer.GetElementCount(), c.elements);
    EXPECT_EQ(layer.GetTitle(), c.title ? std::u16string(c.title) : before);
    if (!c.elements) continue;
    auto* l = dynamic_cast<CJShape::CJLine*>(layer.GetElement(1));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_nStatus, c.status);
    EXPECT_EQ(l->m_fWidth, c.width);
  }

  // Folder descriptions add to the key text, a line each; elements read are
  // appended to those there.
  const std::string keys = "<kml><Document>" + line + "<Folder><description>a=1</description><description>b=2</description>" +
                           placemark("") + "</Folder></Document></kml>";
  CJShape layer;
  ASSERT_EQ(layer.ReadKmlMemory(keys.data(), keys.size()), 1);
  // A second read of the same text shows that elements and key lines are added, not replaced.
  ASSERT_EQ(layer.ReadKmlMemory(keys.data(), keys.size()), 1);
  EXPECT_EQ(layer.GetElementCount(), 2);
  EXPECT_EQ(layer.KeyList().GetKeyTextAll(), u"a=1\r\nb=2\r\na=1\r\nb=2");
  // The key is passed with its equals sign, and the answer is the rest of that line.
  EXPECT_EQ(layer.KeyList().GetKeyText(u"b="), u"2");

  // A polygon style without a line style keeps the outline defaults; a
  // "radius" makes a circle that keeps the ring as read.
  const std::string areas =
      "<kml><Document><Style id=\"P\"><PolyStyle><color>80112233</color><fill>3</fill></PolyStyle></Style><Folder>"
      "<Placemark><styleUrl>#P</styleUrl><ExtendedData><Data name=\"linestyle\"><value>4</value></Data>"
      "<Data name=\"fillstyle\"><value>6</value></Data></ExtendedData>"
      "<coordinates>0,0 1,0 1,1</coordinates></Placemark>"
      "<Placemark><styleUrl>#P</styleUrl><ExtendedData><Data name=\"radius\"><value>250.5</value></Data>"
      "<Data name=\"center\"><value>139.5,35.25</value></Data></ExtendedData>"
      "<coordinates>0,0 1,0 1,1 0,0</coordinates></Placemark></Folder></Document></kml>";
  CJShape shapes;
  ASSERT_EQ(shapes.ReadKmlMemory(areas.data(), areas.size()), 1);
  ASSERT_EQ(shapes.GetElementCount(), 2);
  auto* g = dynamic_cast<CJShape::CJPolygon*>(shapes.GetElement(1));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_crFill, 0x80112233u);
  EXPECT_EQ(g->m_nFillStyle, 6);  // from the Data, not from the PolyStyle's fill
  EXPECT_EQ(g->m_nLineStyle, 0);  // no line style: the Data "linestyle" is not taken
  EXPECT_EQ(g->m_fWidth, 0.0);
  EXPECT_EQ(g->m_crLine, 0xB200FFFFu);
  EXPECT_EQ(g->m_pts.size(), 4u);  // closed when added
  auto* circle = dynamic_cast<CJShape::CJCircle*>(shapes.GetElement(2));
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->m_fRadius, 250.5);
  EXPECT_EQ(circle->m_ptCenter.x, 139.5);
  EXPECT_EQ(circle->m_ptCenter.y, 35.25);
  EXPECT_EQ(circle->m_pts.size(), 4u);  // the ring as read, not rebuilt from centre and radius
  // The style has no line style either, so this is the circle's own default, where the polygon
  // above has 0.
  EXPECT_EQ(circle->m_fWidth, 1.0);
}

TEST(CJShapeStorage, WriteAtOffsetAndReadBackInChunks) {
  CJShape layer;
  layer.AddElement(Filled(3));
  layer.AddElement(Filled(5));
  HxMemFile file;
  // The 100 bytes in front put the layer at an offset, so code that seeks to the stream's start
  // instead of its current position would fail.
  std::vector<uint8_t> pad(100, 0x55);
  file.Write(pad.data(), 100);
  ASSERT_EQ(layer.WriteToStream(&file, nullptr, nullptr), 1);
  const uint64_t n = file.GetLength() - 100;
  file.Seek(100, CFile::begin);
  CJShape back;
  ASSERT_EQ(back.ReadEmbedded(&file, n, nullptr, nullptr), 1);
  EXPECT_EQ(back.GetElementCount(), 2);
  // The read must stop exactly at the end of the layer's bytes, since other data may follow in a
  // stream.
  EXPECT_EQ(file.GetPosition(), 100 + n);
  // A count past the stream's end reads nothing.
  file.Seek(100, CFile::begin);
  CJShape none;
  // The count is one more than the bytes left, so the call is refused and the position stays at
  // 100.
  EXPECT_EQ(none.ReadEmbedded(&file, n + 1, nullptr, nullptr), 0);
  EXPECT_EQ(file.GetPosition(), 100u);
  // A member of no bytes is an empty layer, not a failure that drops it.
  CJShape empty;
  EXPECT_EQ(empty.ReadEmbedded(&file, 0, nullptr, nullptr), 1);
  EXPECT_EQ(empty.GetElementCount(), 0);
  EXPECT_EQ(file.GetPosition(), 100u);

  std::vector<uint8_t> big(200000, 'x');
  HxMemFile source;
  source.Write(big.data(), static_cast<unsigned>(big.size()));
  source.Seek(0, CFile::begin);
  std::vector<uint8_t> out;
  std::vector<size_t> chunks;
  // Blocks are at most 65536 bytes: three of them make 196608, and the last one takes the 3392
  // left of 200000.
  ASSERT_TRUE(ShapeReadMemberBytes(&source, 200000, out, &chunks));
  EXPECT_EQ(chunks, (std::vector<size_t>{65536, 65536, 65536, 3392}));
}

}  // namespace
