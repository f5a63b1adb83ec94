#include "shape/kml/KmlReader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <minizip/zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

std::unique_ptr<KmlReader> ReadText(const std::string& kml, int expect = 1) {
  auto r = std::make_unique<KmlReader>();
  EXPECT_EQ(r->ReadMemory(kml.data(), kml.size(), u"/nowhere/doc.kml", nullptr), expect) << kml;
  return r;
}

size_t Placemarks(const KmlReader& r) {
  size_t n = 0;
  for (const KmlContainer& c : r.m_containers) n += c.placemarks.size();
  return n;
}

const KmlPlacemark& Only(const KmlReader& r) {
  static const KmlPlacemark none;
  for (const KmlContainer& c : r.m_containers)
    if (!c.placemarks.empty()) return c.placemarks.front();
  ADD_FAILURE() << "no placemark";
  return none;
}

class StopAtOnce : public HxProgress {
public:
  int SetValue(double) override { return 1; }
};

struct Folder {
  std::filesystem::path dir;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "kvt-kml-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Folder() { std::filesystem::remove_all(dir); }
  std::u16string Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
    return HxU16FromUtf8((dir / name).string());
  }
};

std::string LinkTo(const std::string& href, const std::string& name = "L") {
  return "<NetworkLink><name>" + name + "</name><Link><href>" + href + "</href></Link></NetworkLink>";
}

std::string Doc(const std::string& body) {
  return "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>D</name>" + body + "</Document></kml>";
}

std::string Point(const std::string& name) {
  return "<Placemark><name>" + name + "</name><Point><coordinates>1,2</coordinates></Point></Placemark>";
}

}  // namespace

TEST(KmlReader, PlacementOfPlacemarks) {
  // Outside any container: not read.
  EXPECT_EQ(Placemarks(*ReadText("<kml>" + Point("p") + "</kml>")), 0u);
  // A name but no geometry: a container without placemarks.
  auto r = ReadText(Doc("<Placemark><name>x</name></Placemark>"));
  ASSERT_EQ(r->m_containers.size(), 1u);
  EXPECT_EQ(r->m_containers[0].placemarks.size(), 0u);
  EXPECT_EQ(r->m_containers[0].nKind, 2);
  // LookAt only: a point there.
  r = ReadText(Doc("<Placemark><LookAt><longitude>135</longitude><latitude>35</latitude></LookAt></Placemark>"));
  ASSERT_EQ(Placemarks(*r), 1u);
  EXPECT_EQ(Only(*r).position.x, 135);
  EXPECT_EQ(Only(*r).position.y, 35);
  // Lower case names read like the canonical ones.
  r = ReadText("<kml><document><placemark><POINT><Coordinates>3,4</Coordinates></POINT></placemark></document></kml>");
  ASSERT_EQ(Placemarks(*r), 1u);
  EXPECT_EQ(Only(*r).coords[0].x, 3);
}

TEST(KmlReader, Styles) {
  auto r = ReadText(Doc(
      "<Style id=\"s1\"><LineStyle><color>7f0000ff</color><width>2</width></LineStyle><PolyStyle/></Style>"
      "<Style id=\"s1\"><LineStyle><color>ffffffff</color></LineStyle></Style>"
      "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#n</styleUrl></Pair>"
      "<Pair><key>highlight</key><styleUrl>#h</styleUrl></Pair></StyleMap>"
      "<Placemark><styleUrl>#s1</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>"
      "<Placemark><styleUrl>other.kml#s1</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>"
      "<Placemark><Style><IconStyle><scale>2</scale><hotSpot x=\"16\" y=\"32\" xunits=\"pixels\"/>"
      "<Icon><href>http://h/i.png</href></Icon></IconStyle><LabelStyle><scale>1.5</scale></LabelStyle></Style>"
      "<Point><coordinates>1,2</coordinates></Point></Placemark>"
      "<Placemark><Style><LineStyle><width>3</width></LineStyle></Style>"
      "<Point><coordinates>1,2</coordinates></Point></Placemark>"));
  ASSERT_EQ(r->m_styles.count(u"s1"), 1u);
  const KmlStyle& s1 = r->m_styles.at(u"s1");
  EXPECT_EQ(s1.lineColor, 0x7f0000ffu);  // the first of two with one id
  EXPECT_EQ(s1.lineWidth, 2.0f);
  EXPECT_EQ(s1.fillColor, 0xFFFFFFu);  // a PolyStyle without a colour
  EXPECT_EQ(r->m_styleMaps.at(u"m"), u"h");
  const std::vector<KmlPlacemark>& pms = r->m_containers.at(0).placemarks;
  ASSERT_EQ(pms.size(), 4u);
  EXPECT_EQ(pms[0].strStyle, u"s1");
  EXPECT_EQ(pms[1].strStyle, u"ther.kml#s1");
  EXPECT_EQ(r->m_styles.count(u"ther.kml#s1"), 0u);
  EXPECT_EQ(pms[2].strStyle, u"PM1");
  EXPECT_EQ(pms[3].strStyle, u"PM2");
  const KmlStyle& pm1 = r->m_styles.at(u"PM1");
  EXPECT_EQ(pm1.strIcon, u"http://h/i.png");
  EXPECT_EQ(pm1.nHotX, 16);
  EXPECT_EQ(pm1.nHotY, 32);
  EXPECT_EQ(pm1.iconScale, 2.0);
  EXPECT_EQ(pm1.labelScale, 1.5);
  EXPECT_EQ(pm1.bLabel, 1);
  EXPECT_EQ(r->m_styles.at(u"PM2").fillColor, 0u);  // no PolyStyle at all
  EXPECT_EQ(r->m_styles.at(u"PM2").lineWidth, 3.0f);
  EXPECT_EQ(r->m_styles.at(u"PM2").iconScale, 1.0);
}

TEST(KmlReader, CoordinateTexts) {
  struct Case {
    const char16_t* text;
    std::vector<_FPOINT> want;
  } cases[] = {
      {u"135,35 136,36,10", {{135, 35}, {136, 36}}},
      {u"135,35\t136,36,10", {{135, 35}}},
      {u"\n  1,2\r\n3,4,5\n", {{1, 2}, {3, 4}}},
      {u"7 8,9", {{8, 9}}},
      {u"", {}},
      // A longitude or latitude that is no number leaves its tuple out.
      {u"*135.5,35.5 1,2", {{1, 2}}},
      {u"x,1 2,y 3,4 ,5 6,", {{3, 4}}},
      {u"1,2,z", {{1, 2}}},
  };
  cases[0].want[1].z = 10;
  cases[1].want[0].z = 36;
  cases[2].want[1].z = 5;
  for (const Case& c : cases) {
    std::vector<_FPOINT> pts;
    EXPECT_EQ(KmlParseCoordinates(c.text, pts), static_cast<int>(c.want.size()));
    for (size_t i = 0; i < std::min(pts.size(), c.want.size()); ++i) {
      EXPECT_EQ(pts[i].x, c.want[i].x);
      EXPECT_EQ(pts[i].y, c.want[i].y);
      EXPECT_EQ(pts[i].z, c.want[i].z);
    }
  }
  _FPOINT p;
  EXPECT_EQ(KmlParseCoord(u"139.5 35.25 12", p), 1);
  EXPECT_EQ(p.z, 12);
  EXPECT_EQ(KmlParseCoord(u"139.5", p), 0);
}

TEST(KmlReader, MultiGeometryAndTracks) {
  auto r = ReadText(Doc(
      "<Placemark><name>two</name><MultiGeometry><Point><coordinates>1,1</coordinates></Point>"
      "<Point><coordinates>2,2</coordinates></Point></MultiGeometry></Placemark>"
      "<Placemark><name>pl</name><MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0"
      "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>0.1,0.1 0.2,0.1 0.2,0.2"
      "</coordinates></LinearRing></innerBoundaryIs></Polygon><LineString><coordinates>5,5 6,6</coordinates>"
      "</LineString></MultiGeometry></Placemark>"
      "<Placemark><name>t</name><gx:MultiTrack><gx:Track><when>T1</when><when>T2</when><when>T3</when>"
      "<gx:coord>1 1 0</gx:coord><gx:coord>2 2 0</gx:coord><gx:coord>3 3 0</gx:coord></gx:Track></gx:MultiTrack>"
      "</Placemark>"));
  const std::vector<KmlPlacemark>& pms = r->m_containers.at(0).placemarks;
  ASSERT_EQ(pms.size(), 2u + 2u + 4u);
  EXPECT_EQ(pms[0].coords.size(), 1u);
  EXPECT_EQ(pms[1].coords[0].x, 2);
  EXPECT_EQ(pms[0].nGroup, pms[1].nGroup);
  EXPECT_NE(pms[0].nGroup, 0);
  EXPECT_EQ(pms[2].bPolygon, 1);
  EXPECT_EQ(pms[2].coords.size(), 4u);
  EXPECT_EQ(pms[2].inner.size(), 1u);
  EXPECT_EQ(pms[3].bPolygon, 0);
  EXPECT_EQ(pms[3].coords.size(), 2u);
  for (int i = 4; i < 7; ++i) {
    EXPECT_EQ(pms[i].attrNames.back(), u"TIME");
    EXPECT_EQ(pms[i].attrValues.back(), u"T3");
    EXPECT_EQ(pms[i].position.x, i - 3);
  }
  EXPECT_EQ(pms[7].coords.size(), 3u);
}

TEST(KmlReader, OverlaysAndContainers) {
  auto r = ReadText(
      "<kml><Document><name>D</name>"
      "<ScreenOverlay id=\"logo\"><name>Logo</name><Icon><href>http://h/logo.png</href></Icon>"
      "<screenXY x=\"0.5\" y=\"1\" xunits=\"fraction\" yunits=\"fraction\"/><rotation>30</rotation></ScreenOverlay>"
      "<GroundOverlay><name> G1 </name><Icon><href>http://h/g.png</href></Icon><gx:LatLonQuad><coordinates>"
      "0,0 1,0 1,1 0,1 0,0</coordinates></gx:LatLonQuad></GroundOverlay>"
      "<GroundOverlay><name>G2</name><LatLonBox><north>2</north><south>1</south><east>4</east><west>3</west>"
      "</LatLonBox><gx:LatLonQuad><coordinates>0,0 1,0 1,1 0,1</coordinates></gx:LatLonQuad></GroundOverlay>"
      "<GroundOverlay><name>G3</name><gx:LatLonQuad><coordinates>0,0 1,0 1,1</coordinates></gx:LatLonQuad>"
      "</GroundOverlay></Document><Folder><name>F</name></Folder></kml>");
  ASSERT_EQ(r->m_screenOverlays.size(), 1u);
  const KmlScreenOverlay& so = r->m_screenOverlays[0];
  EXPECT_EQ(so.strId, u"logo");
  EXPECT_EQ(so.screenX, u"0.5");
  EXPECT_EQ(so.screenY, u"1");
  EXPECT_EQ(so.screenXUnits, u"fraction");
  EXPECT_EQ(so.screenYUnits, u"fraction");
  EXPECT_EQ(so.rotation, 30);
  ASSERT_EQ(r->GetGroundOverlayCount(), 3);
  EXPECT_EQ(r->GetGroundOverlayName(0), u"G1");
  EXPECT_EQ(r->m_groundOverlays[0].bCorners, 0);  // five points
  EXPECT_EQ(r->m_groundOverlays[1].bCorners, 1);
  EXPECT_EQ(r->m_groundOverlays[1].corners[1].y, 1);  // the fourth point second
  EXPECT_EQ(r->m_groundOverlays[1].corners[2].x, 1);  // then the third
  EXPECT_EQ(r->m_groundOverlays[1].corners[3].x, 1);  // then the second
  EXPECT_EQ(r->m_groundOverlays[1].corners[3].y, 0);
  EXPECT_EQ(r->m_groundOverlays[2].bCorners, 0);  // three points
  for (const _FPOINT& c : r->m_groundOverlays[2].corners) EXPECT_TRUE(c.x == 0 && c.y == 0);
  _FRECT box;
  EXPECT_EQ(r->GetGroundOverlayBox(1, box), u"");
  EXPECT_EQ(box.x1, 3);
  EXPECT_EQ(r->GetGroundOverlayBox(5, box), u"");
  // A Document and a following top-level Folder get ids of their own.
  ASSERT_EQ(r->m_containers.size(), 2u);
  EXPECT_NE(r->m_containers[0].nId, r->m_containers[1].nId);
  EXPECT_EQ(r->m_containers[1].strName, u"F");
}

TEST(KmlReader, SchemasAndFields) {
  auto r = ReadText(Doc(
      "<Schema name=\"Shop\"><SimpleField name=\"kind\" type=\"string\"/><SimpleField name=\"bad\"/></Schema>"
      "<Shop><name>A</name><kind>bakery</kind><address>1 Main St</address><Point><coordinates>1,2</coordinates>"
      "</Point></Shop>"
      "<Placemark><address>2 Main St</address><kind>x</kind><Point><coordinates>1,2</coordinates></Point></Placemark>"));
  ASSERT_EQ(r->m_schemas.at(u"Shop").size(), 1u);
  const std::vector<KmlPlacemark>& pms = r->m_containers.at(0).placemarks;
  ASSERT_EQ(pms.size(), 2u);
  EXPECT_EQ(pms[0].strType, u"Shop");
  ASSERT_EQ(pms[0].attrNames.size(), 1u);
  EXPECT_EQ(pms[0].attrValues[0], u"bakery");
  ASSERT_EQ(pms[1].attrNames.size(), 1u);
  EXPECT_EQ(pms[1].attrNames[0], u"address");
}

TEST(KmlReader, BadInputAndStops) {
  // Cut short: what was complete stays (the parser reads a few kilobytes
  // ahead, so the complete part is made longer than that).
  auto r = ReadText("<kml><Folder><name>A</name><description>" + std::string(20000, 'd') +
                        "</description></Folder><Document><name>B</name>" + Point("p") + std::string(20000, ' '),
                    0);
  ASSERT_EQ(r->m_containers.size(), 1u);
  EXPECT_EQ(r->m_containers[0].strName, u"A");
  ReadText("<kml><Document><name>x</name></Documentt></kml>", 0);
  // A progress object that stops at once: nothing read.
  StopAtOnce stop;
  KmlReader s;
  const std::string doc = Doc(Point("p"));
  EXPECT_EQ(s.ReadMemory(doc.data(), doc.size(), u"/x/doc.kml", &stop), 0);
  EXPECT_TRUE(s.m_containers.empty());
  KmlReader missing;
  EXPECT_EQ(missing.Read(u"/no/such/file.kml", nullptr), 0);
}

TEST(KmlReader, CollapseDotDot) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"http://h/a/b/../c.kml", u"http://h/a/c.kml"},
      {u"x/a/b/../../c", u"x/c"},
      {u"/../a", u"/../a"},
      {u"a/b/c/../d.kml", u"a/b/d.kml"},
      {u"a/../../b", u"/../b"},  // the head "a" has no "/": nothing of it is kept
      {u"a/../b", u"/b"},
      {u"ab/..", u""},
      {u"plain", u"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(KmlCollapseDotDot(c.in), c.out) << HxUtf8FromU16(c.in);
}

TEST(KmlReader, LinksLoadedNowKeptOrFoldersOnly) {
  Folder f;
  f.Write("sub/b.kml", Doc(Point("inB")));
  const std::u16string a = f.Write(
      "a.kml", "<kml><Folder><name>Top</name>" + LinkTo("sub/b.kml", "Bee") + LinkTo("http://h/folder/") +
                   "<NetworkLink><Region><LatLonAltBox><north>2</north><south>1</south><east>4</east><west>3</west>"
                   "</LatLonAltBox><Lod><minLodPixels>128</minLodPixels></Lod></Region><Link><href>"
                   "tiles/../t.kml</href></Link></NetworkLink></Folder></kml>");
  KmlReader r;
  ASSERT_EQ(r.Read(a, nullptr), 1);
  ASSERT_EQ(r.m_folderLinks.size(), 1u);
  EXPECT_EQ(r.m_folderLinks[0], u"http://h/folder/");
  ASSERT_EQ(r.m_networkLinks.size(), 1u);
  EXPECT_EQ(r.m_networkLinks[0].nMinLod, 128);
  EXPECT_EQ(r.m_networkLinks[0].box.x1, 3);
  EXPECT_EQ(r.m_networkLinks[0].strHref, u"/t.kml");
  // The linked document appears under the link's name, one level down.
  ASSERT_EQ(r.m_containers.size(), 2u);
  EXPECT_EQ(r.m_containers[0].strName, u"Bee");
  EXPECT_EQ(r.m_containers[0].nLevel, 1);
  EXPECT_EQ(r.m_containers[0].nParent, r.m_containers[1].nId);
  EXPECT_EQ(r.m_containers[0].placemarks.size(), 1u);
}

TEST(KmlReader, LinksLoadOnceAndNotTooDeep) {
  Folder f;
  // A self-link and an A -> B -> A loop: each document once.
  const std::u16string self = f.Write("self.kml", Doc(Point("s") + LinkTo("self.kml")));
  KmlReader r1;
  ASSERT_EQ(r1.Read(self, nullptr), 1);
  EXPECT_EQ(Placemarks(r1), 1u);
  f.Write("B.kml", Doc(Point("b") + LinkTo("A.kml")));
  const std::u16string loopA = f.Write("A.kml", Doc(Point("a") + LinkTo("B.kml")));
  KmlReader r2;
  ASSERT_EQ(r2.Read(loopA, nullptr), 1);
  EXPECT_EQ(Placemarks(r2), 2u);
  // A chain of 7 stops at depth 5: the first document and five links.
  for (int i = 0; i < 7; ++i)
    f.Write("c" + std::to_string(i) + ".kml", Doc(Point("c") + (i < 6 ? LinkTo("c" + std::to_string(i + 1) + ".kml") : "")));
  KmlReader r3;
  ASSERT_EQ(r3.Read(HxU16FromUtf8((f.dir / "c0.kml").string()), nullptr), 1);
  EXPECT_EQ(Placemarks(r3), 6u);
  EXPECT_FALSE(r3.m_strNote.empty());
}

TEST(KmlReader, LinksThatAreNotFollowed) {
  Folder f;
  Folder outside;
  outside.Write("secret.kml", Doc(Point("secret")));
  const std::string out = (outside.dir / "secret.kml").string();
  const std::u16string doc = f.Write(
      "doc.kml", Doc(Point("mine") + LinkTo("ftp://127.0.0.1/x.kml") + LinkTo("file://" + out) + LinkTo(out) +
                     LinkTo("../" + outside.dir.filename().string() + "/secret.kml")));
  KmlReader r;
  ASSERT_EQ(r.Read(doc, nullptr), 1);
  EXPECT_EQ(Placemarks(r), 1u);
  EXPECT_FALSE(r.m_strNote.empty());
}

TEST(KmlReader, KmzDocumentsAndTheirFiles) {
  Folder f;
  const std::string kmz = (f.dir / "pack.kmz").string();
  zipFile zip = zipOpen64(kmz.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  const auto add = [&](const char* name, const std::string& data) {
    zip_fileinfo fi{};
    zipOpenNewFileInZip(zip, name, &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  };
  add("doc.kml", Doc("<Style id=\"i\"><IconStyle><Icon><href>files/icon.png</href></Icon></IconStyle></Style>" +
                     Point("k")));
  add("files/icon.png", "\x89PNG\r\n\x1a\n");
  zipClose(zip, nullptr);
  std::u16string folder;
  {
    KmlReader r;
    ASSERT_EQ(r.Open(HxU16FromUtf8(kmz), nullptr), 1);
    EXPECT_EQ(Placemarks(r), 1u);
    const std::u16string icon = r.m_styles.at(u"i").strIcon;
    ASSERT_GT(icon.size(), 14u);
    EXPECT_EQ(icon.substr(icon.size() - 14), u"files/icon.png");
    EXPECT_TRUE(std::filesystem::exists(HxUtf8FromU16(icon)));
    EXPECT_EQ(r.m_extracted.size(), 2u);
    folder = *r.m_extracted.begin();
  }
  // The unpacked files go with the reader.
  EXPECT_FALSE(std::filesystem::exists(HxUtf8FromU16(folder)));
  // A link to an archive named in capitals is unpacked the same way.
  std::filesystem::copy_file(kmz, f.dir / "PACK2.KMZ");
  KmlReader linked;
  ASSERT_EQ(linked.Read(f.Write("top.kml", Doc(Point("top") + LinkTo("PACK2.KMZ"))), nullptr), 1);
  EXPECT_EQ(Placemarks(linked), 2u);
  EXPECT_EQ(linked.m_extracted.size(), 2u);
}

// SimpleData values take their types from the schema their SchemaData names:
// by its id or its name, after a "#" or bare, behind a file name or an
// address; a link to no schema of the document types nothing.
TEST(KmlReader, SchemaDataFindsItsSchemaByEveryFormOfLink) {
  const struct {
    const char* url;
    const char16_t* schema;  // the schema linked (empty: none)
  } cases[] = {
      {"#sid", u"sid"},   {"sid", u"sid"},       {"doc.kml#sid", u"sid"}, {"http://h/a/b.kml#sid", u"sid"},
      {"#Shop", u"Shop"}, {"Shop", u"Shop"},     {"x.kml#Shop", u"Shop"}, {"#nope", u""},
      {"", u""},          {"#", u""},            {"sid#", u""},           {"#sid#Shop", u"Shop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = ReadText(Doc(std::string("<Schema name=\"Shop\" id=\"sid\"><SimpleField name=\"count\" type=\"int\"/>"
                                      "<SimpleField name=\"share\" type=\"double\"/></Schema>"
                                      "<Placemark><name>a</name><ExtendedData><SchemaData schemaUrl=\"") +
                          c.url +
                          "\"><SimpleData name=\"count\">7</SimpleData><SimpleData name=\"share\">0.5</SimpleData>"
                          "<SimpleData name=\"note\">n</SimpleData></SchemaData></ExtendedData>"
                          "<Point><coordinates>139,35</coordinates></Point></Placemark>"));
    const KmlPlacemark& pm = Only(*r);
    EXPECT_EQ(pm.strSchema, c.schema);
    ASSERT_EQ(pm.attrNames, (std::vector<std::u16string>{u"count", u"share", u"note"}));
    EXPECT_EQ(pm.attrValues, (std::vector<std::u16string>{u"7", u"0.5", u"n"}));
    std::vector<std::u16string> types = pm.attrTypes;
    types.resize(3);
    const bool linked = *c.schema != 0;
    EXPECT_EQ(types, linked ? (std::vector<std::u16string>{u"int", u"double", u""}) : std::vector<std::u16string>(3));
  }
}

// A linked document is read beneath the folder that allowed it: a hard link
// to a file outside (another name of an outside file) is not read.
TEST(KmlReader, ALinkedHardLinkToAnOutsideFileIsNotRead) {
  Folder f;
  Folder outside;
  outside.Write("secret.kml", Doc(Point("secret")));
  ASSERT_EQ(::link((outside.dir / "secret.kml").c_str(), (f.dir / "hard.kml").c_str()), 0);
  f.Write("plain.kml", Doc(Point("plain")));
  const std::u16string doc = f.Write("doc.kml", Doc(Point("mine") + LinkTo("hard.kml") + LinkTo("plain.kml")));
  KmlReader r;
  ASSERT_EQ(r.Read(doc, nullptr), 1);
  EXPECT_EQ(Placemarks(r), 2u);  // its own and the plain link's, never the secret
}
