/*
 * Tests that turn small KML documents into projects and read the result back. KML text is built
 * from string helpers, parsed by a KmlReader from memory or from a temporary folder, and then
 * imported into a KvtMgr, whose layers, styles, pictures, overlays and links are compared with
 * expected values. Reading must come before importing, because the import works from what the
 * reader has stored. Tests whose documents refer to images or other documents write them to disk
 * beside the KML, so that relative references can be resolved. One shared sample document serves
 * several tests, so a change to it alters counts and style numbers in all of them.
 */
#include "project/kml/KmlImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "draw/KvtScreenOverlay.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiDc.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "web/cjbk/KvtCJBK.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "style/ScaleDispControl.h"
#include "style/StyleRecords.h"
#include "tests/project/kml/KmlTestFolder.h"
#include "util/HxWideText.h"

namespace {

// EXPECT rather than ASSERT is used because an ASSERT can only return from a void function. A
// failed read is therefore reported together with its text, and the caller still gets a reader to
// go on with.
std::unique_ptr<KmlReader> ReadText(const std::string& kml) {
  auto r = std::make_unique<KmlReader>();
  EXPECT_EQ(r->ReadMemory(kml.data(), kml.size(), u"/nowhere/doc.kml", nullptr), 1) << kml;
  return r;
}

// The raw pointer from KmlReader::Import is owned from here on. It may be null, as with a reader
// that has read nothing, so callers assert the result before using it.
std::unique_ptr<KvtMgr> Import(KmlReader& r, const char16_t* title = nullptr, int flags = 0, int index = 0) {
  return std::unique_ptr<KvtMgr>(r.Import(title, flags, index));
}

// The body is pasted in as it stands, so it must already be well-formed XML with its special
// characters escaped.
std::string Kml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + body +
         "</kml>\n";
}

// Longitude comes first, as KML demands. std::to_string writes six decimals, so 135.25 becomes
// 135.250000 and anything finer than a millionth of a degree is lost.
std::string Point(const std::string& name, const std::string& style, double x, double y) {
  return "<Placemark><name>" + name + "</name><styleUrl>#" + style + "</styleUrl><Point><coordinates>" +
         std::to_string(x) + "," + std::to_string(y) + "</coordinates></Point></Placemark>";
}

// The ring is not closed here: the caller repeats the first coordinate at the end where a closed
// ring is wanted.
std::string Ring(const std::string& coords) { return "<LinearRing><coordinates>" + coords + "</coordinates></LinearRing>"; }

// KML colours are written alpha, blue, green, red, so 7f0000ff is red at alpha 127. The styles
// stand here in another order than their ids sort in, which lets a test tell numbering by id from
// numbering by position. The style map points at both hollow and red, so the number a polygon gets
// shows which pair was taken.
const std::string kStyles =
    "<Style id=\"red\"><LineStyle><color>7f0000ff</color><width>2</width></LineStyle></Style>"
    "<Style id=\"hollow\"><PolyStyle><color>00ffffff</color></PolyStyle></Style>"
    "<Style id=\"lab\"><LabelStyle><color>ff00ff00</color><scale>1.5</scale></LabelStyle></Style>"
    "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#hollow</styleUrl></Pair>"
    "<Pair><key>highlight</key><styleUrl>#red</styleUrl></Pair></StyleMap>";

// Built from kStyles, which must stay defined above it, since constants of one source file are
// initialised from top to bottom. Folder A holds a line, a polygon with two holes and a point with
// a label style. Folder B holds one point with the label style and one whose style is not defined.
const std::string kTripBody =
    "<Document><name>Trip</name><description>「旅」の記録</description>" + kStyles +
    "<Folder><name>A</name>"
    "<Placemark><name>road</name><styleUrl>#red</styleUrl><LineString><coordinates>135,35 135.5,35.5 136,35"
    "</coordinates></LineString></Placemark>"
    "<Placemark><name>lake</name><styleUrl>#m</styleUrl><Polygon><outerBoundaryIs>" +
    Ring("135,35 136,35 136,36 135,36 135,35") + "</outerBoundaryIs><innerBoundaryIs>" +
    Ring("135.1,35.1 135.2,35.1 135.2,35.2 135.1,35.1") + "</innerBoundaryIs><innerBoundaryIs>" +
    Ring("135.5,35.5 135.6,35.5 135.6,35.6 135.5,35.5") +
    "</innerBoundaryIs></Polygon></Placemark>" + Point("tag", "lab", 135.25, 35.25) +
    "</Folder><Folder><name>B</name>" + Point("hut", "lab", 137, 36) + Point("well", "none", 137.5, 36.5) +
    "</Folder></Document>";

// Titles are collected in layer order, so a comparison checks both the order and the number of
// layers.
std::vector<std::u16string> LayerTitles(KvtMgr& p) {
  std::vector<std::u16string> out;
  for (int i = 0; i < p.GetLayerCount(); ++i) out.push_back(p.GetLayerAt(i)->GetTitle());
  return out;
}

// Ids count from 1. A question mark stands for a layer without a table of this kind, so that it
// can't be confused with an empty text.
std::u16string Text(KvtLayer& layer, int kind, int id, const char16_t* field) {
  KvtDb* t = layer.GetDb(kind);
  return t ? t->GetTextString(t->FindField(field), id) : u"?";
}

// The value -999 marks a layer without the table. Zero would not do, because 0 is the number
// expected for an element with an unknown style.
int Int(KvtLayer& layer, int kind, int id, const char16_t* field) {
  KvtDb* t = layer.GetDb(kind);
  return t ? t->GetInt(t->FindField(field), id) : -999;
}

TEST(KmlImport, DocumentWithTwoFoldersGivesFourLayersTitledByFolders) {
  auto r = ReadText(Kml(kTripBody));
  // The document has a name of its own, and the title passed here must lose to it.
  auto p = Import(*r, u"fallback");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetTitle(), u"Trip");
  EXPECT_EQ(p->GetKeyString(u"Description"), u"旅の記録");
  // Each folder gives a pair of layers with the same title: first the one for ordinary elements,
  // then the one for points with a label style. Other tests rely on this order when they take
  // layer 1 for A's labels and layer 2 for B's plain points.
  EXPECT_EQ(LayerTitles(*p), (std::vector<std::u16string>{u"A", u"A", u"B", u"B"}));
  ASSERT_EQ(p->GetRenderParamsCount(), 1);
  RenderParams* rp = p->GetRenderParamsAt(0);
  EXPECT_EQ(rp->GetTitle(), u"Trip");
  KvtLayer* a = p->GetLayerAt(0);
  // The layer refers to its render parameters by title, so this name has to equal the title
  // checked above or the styles would not be found.
  EXPECT_EQ(*a->GetRenderName(KIND_ARC), u"Trip");
  EXPECT_EQ(a->IsDeg(), 1);
  KvtDb* arcs = a->GetDb(KIND_ARC);
  ASSERT_TRUE(arcs);
  EXPECT_EQ(arcs->GetKeyString(u"FieldDesc"), u"説明");
  KvtDbField* desc = arcs->GetField(arcs->FindField(u"説明"));
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->Html, 1);
  EXPECT_EQ(desc->Qdisp, 1);
  // The number in this field is the key by which an element finds its pen, brush or pattern, hence
  // the main key mark.
  KvtDbField* render = arcs->GetField(arcs->FindField(u"@Render"));
  ASSERT_TRUE(render);
  EXPECT_EQ(render->RenderMainKey, 1);
}

TEST(KmlImport, StylesBecomePensAndBrushesNumberedInIdOrder) {
  auto r = ReadText(Kml(kTripBody));
  auto p = Import(*r);
  ASSERT_TRUE(p);
  RenderParams* rp = p->GetRenderParamsAt(0);
  // hollow 1, lab 2, red 3 (id order).
  EXPECT_EQ(r->m_styles.at(u"hollow").nNumber, 1);
  EXPECT_EQ(r->m_styles.at(u"red").nNumber, 3);
  _ARCPEN* red = RenderParams::FindArcPen(rp, 3, 1);
  ASSERT_TRUE(red);
  // The lower three bytes of 7f0000ff are already in the blue, green, red order of a COLORREF, so
  // they carry over unchanged, and the top byte 7f becomes the alpha of 127.
  EXPECT_EQ(red->Color, 0x0000FFu);
  EXPECT_EQ(red->Alpha, 127);
  // KML widths are in pixels and pen widths in millimetres. Two pixels at 96 to the inch are 2 *
  // 25.4 / 96, about 0.53 mm.
  EXPECT_NEAR(red->Width, 2 * 25.4 / 96, 1e-6);
  EXPECT_EQ(red->Style & kPenStyleMask, static_cast<uint32_t>(kPenSolid));
  EXPECT_TRUE(red->Style & kPenGeometric);
  // The fill colour 00ffffff has an alpha of zero, which gives a hollow brush instead of a solid
  // one with no opacity.
  _POLBRUSH* hollow = RenderParams::FindPolBrush(rp, 1, 1);
  ASSERT_TRUE(hollow);
  EXPECT_EQ(hollow->Pattern, kPatternHollow);
  // This style has no LineStyle, yet a pen still exists under its number. It is a null pen, so the
  // outline stays undrawn.
  _ARCPEN* nullPen = RenderParams::FindArcPen(rp, 1, 1);
  ASSERT_TRUE(nullPen);
  EXPECT_EQ(nullPen->Style & kPenStyleMask, static_cast<uint32_t>(kPenNull));
  EXPECT_EQ(nullPen->Color, 0xFFFFFFu);
  // No icon style: one default pattern over every key.
  _PNTPAT* any = RenderParams::FindPntPat(rp, 12345, 1);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->Range0, INT32_MIN);
}

// A polygon with a PolyStyle fill is filled as a KML viewer shows it: its
// outer ring hangs under the layer's root polygon, from which the fill pass
// walks the rings, and its style's brush is solid in the colour and opacity
// of the style; its holes hang under it.
TEST(KmlImport, FilledPolygonsHangUnderTheRootWithTheirBrush) {
  // The second case has unequal red and blue: 80ff0000 is alpha 128 with blue 255, so a reader
  // that swapped the two would give red and fail. The first case covers full opacity, with a0
  // becoming 160.
  const struct {
    const char* color;
    COLORREF fill;
    int alpha;
  } cases[] = {{"ff00a000", RGB(0, 160, 0), 255}, {"80ff0000", RGB(0, 0, 255), 128}};
  for (const auto& c : cases) {
    auto r = ReadText(Kml(std::string("<Document><Style id=\"f\"><PolyStyle><color>") + c.color +
                          "</color></PolyStyle></Style><Placemark><styleUrl>#f</styleUrl><Polygon><outerBoundaryIs>" +
                          Ring("135,35 136,35 136,36 135,36 135,35") + "</outerBoundaryIs><innerBoundaryIs>" +
                          Ring("135.4,35.4 135.6,35.4 135.6,35.6 135.4,35.4") +
                          "</innerBoundaryIs></Polygon></Placemark></Document>"));
    auto p = Import(*r);
    ASSERT_TRUE(p);
    KvtLayer& layer = *p->GetLayerAt(0);
    ASSERT_EQ(layer.GetTableCount(KIND_POL), 2) << c.color;
    // Id 0 is the root polygon, which the table count of 2 leaves out. PCH and nPCH are its list
    // of children.
    const _POL* root = layer.GetPol(0, 1);
    ASSERT_TRUE(root && root->PCH) << c.color;
    // Only the outer ring is listed under the root. The hole is polygon 2 and has polygon 1 as its
    // parent, as the PAR checks below confirm.
    EXPECT_EQ(std::vector<int32_t>(root->PCH, root->PCH + root->nPCH), std::vector<int32_t>{1}) << c.color;
    EXPECT_EQ(layer.GetPol(1, 1)->PAR, 0);
    EXPECT_EQ(layer.GetPol(2, 1)->PAR, 1);
    // The brush is looked up through the number stored with the polygon, so this also proves that
    // the element and its style agree on that number.
    _POLBRUSH* brush = RenderParams::FindPolBrush(p->GetRenderParamsAt(0), Int(layer, KIND_POL, 1, u"@Render"), 1);
    ASSERT_TRUE(brush) << c.color;
    EXPECT_EQ(brush->Pattern, kPatternSolid) << c.color;
    EXPECT_EQ(brush->Color, c.fill) << c.color;
    EXPECT_EQ(brush->Alpha, c.alpha) << c.color;
  }
}

TEST(KmlImport, ElementsCarryNamesStyleNumbersHolesAndLabels) {
  auto r = ReadText(Kml(kTripBody));
  auto p = Import(*r);
  ASSERT_TRUE(p);
  KvtLayer& a = *p->GetLayerAt(0);
  // road (1), outer ring, two holes.
  EXPECT_EQ(a.GetTableCount(KIND_ARC), 4);
  EXPECT_EQ(Text(a, KIND_ARC, 1, u"名前"), u"road");
  EXPECT_EQ(Int(a, KIND_ARC, 1, u"@Render"), 3);
  EXPECT_EQ(Text(a, KIND_ARC, 1, u"@Style"), u"red");
  ASSERT_EQ(a.GetTableCount(KIND_POL), 3);
  EXPECT_EQ(Text(a, KIND_POL, 1, u"名前"), u"lake");
  EXPECT_EQ(Int(a, KIND_POL, 1, u"@Render"), 3) << "the StyleMap's last pair";
  // Polygons 2 and 3 are the holes. The road is arc 1 and the outer ring arc 2, so the ring of
  // polygon n is arc n + 1, and the holes' rings are arcs 3 and 4. They carry the same style
  // number as the polygon they belong to.
  for (int hole : {2, 3}) {
    _POL* pol = a.GetPol(hole, 1);
    ASSERT_TRUE(pol);
    EXPECT_EQ(pol->PAR, 1);
    // Bit 8 of the flag marks a hole. The outer ring must not have it, which is checked after the
    // loop.
    EXPECT_TRUE(pol->Flag & 8);
    EXPECT_EQ(Int(a, KIND_ARC, hole + 1, u"@Render"), 3);
  }
  EXPECT_FALSE(a.GetPol(1, 1)->Flag & 8);
  KvtLayer& aLabel = *p->GetLayerAt(1);
  ASSERT_EQ(aLabel.GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(Text(aLabel, KIND_PNT, 1, u"名前"), u"tag");
  KvtDb* pts = aLabel.GetDb(KIND_PNT);
  // The mask drops the top byte, so only the colour part of ff00ff00 is compared.
  EXPECT_EQ(pts->GetColor(pts->FindField(u"@Color"), 1) & 0xFFFFFF, 0x00FF00u);
  // The size is stored as text. The label scale of 1.5 shows up in it as 4.5, three times the
  // scale, and the search allows for other characters around the number.
  const std::u16string size = pts->GetTextString(pts->FindField(u"@Size"), 1);
  EXPECT_NE(size.find(u"4.5"), std::u16string::npos) << HxUtf8FromU16(size);
  // Folder B's first layer holds only the point without a label style. The point named hut has
  // one, so it is not counted here.
  KvtLayer& b = *p->GetLayerAt(2);
  EXPECT_EQ(b.GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(Text(b, KIND_PNT, 1, u"名前"), u"well");
  EXPECT_EQ(Int(b, KIND_PNT, 1, u"@Render"), 0) << "an unknown style";
}

// Above 100 folders the import stops making a pair of layers for each and puts everything in one
// pair, keeping the folder names in a field. The test stands on both sides of that limit, with 101
// and with 100 folders.
TEST(KmlImport, ManyFoldersMakeOneFlatPair) {
  std::string body = "<Document><name>Many</name>";
  for (int i = 0; i < 101; ++i)
    body += "<Folder><name>F" + std::to_string(i) + "</name>" + Point("p", "x", 135 + i * 0.01, 35) + "</Folder>";
  body += "</Document>";
  auto r = ReadText(Kml(body));
  // The last argument is an index which, when it is not zero, is added to titles, so Many becomes
  // Many_2 for the layer and for the render parameters it refers to.
  auto p = Import(*r, nullptr, 0, 2);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetLayerCount(), 1) << "the label layer has no point";
  KvtLayer& L = *p->GetLayerAt(0);
  EXPECT_EQ(L.GetTitle(), u"Many_2");
  EXPECT_EQ(p->GetRenderParamsAt(0)->GetTitle(), u"Many_2");
  ASSERT_EQ(L.GetTableCount(KIND_PNT), 101);
  EXPECT_EQ(Text(L, KIND_PNT, 1, u"@Folder"), u"F0");
  EXPECT_EQ(Text(L, KIND_PNT, 101, u"@Folder"), u"F100");
  // 100 folders stay one layer pair each.
  std::string hundred = "<Document><name>H</name>";
  for (int i = 0; i < 100; ++i)
    hundred += "<Folder><name>F" + std::to_string(i) + "</name>" + Point("p", "x", 135 + i * 0.01, 35) + "</Folder>";
  hundred += "</Document>";
  auto r2 = ReadText(Kml(hundred));
  auto p2 = Import(*r2);
  ASSERT_TRUE(p2);
  // No point here has a label style, so the label layer of every pair is empty and dropped, which
  // leaves 100 layers and not 200.
  EXPECT_EQ(p2->GetLayerCount(), 100);
}

TEST(KmlImport, RegionLodGivesScaleControl) {
  ScaleDispControl c{};
  // A maximum of -1 means no upper limit and comes out as a denominator of 0. One degree of
  // longitude at 35 degrees north is about 91 km. Shown on 128 pixels, about 34 mm at 96 to the
  // inch, that is a scale of roughly 1 to 2.69 million.
  EXPECT_EQ(KmlScaleCtrlFromLod(128, -1, _FRECT{135, 34.5, 136, 35.5}, c), 1);
  EXPECT_EQ(c.Ctrl, 1);
  EXPECT_EQ(c.MinDenomi, 2689528.0f);
  EXPECT_EQ(c.MaxDenomi, 0.0f);
  // The same variable is passed again on purpose. A minimum of 0 pixels and a box without width
  // both give no control, and Ctrl must go back to 0 instead of keeping the 1 from the first call.
  EXPECT_EQ(KmlScaleCtrlFromLod(0, -1, _FRECT{135, 34.5, 136, 35.5}, c), 0);
  EXPECT_EQ(KmlScaleCtrlFromLod(128, -1, _FRECT{135, 34.5, 135, 35.5}, c), 0);
  EXPECT_EQ(c.Ctrl, 0);
  // Past 90 degrees the width is taken as 90 and the distance scaled.
  EXPECT_NEAR(KmlLodScaleDenominator(128, 180, 0), 2.0 * KmlLodScaleDenominator(128, 90, 0), 1.0);

  // The region is the same box as in the direct call above, so the layer must end up with the same
  // denominator, this time by way of the folder's Region element.
  const std::string body =
      "<Document><name>R</name><Folder><name>Near</name><Region><LatLonAltBox><north>35.5</north>"
      "<south>34.5</south><east>136</east><west>135</west></LatLonAltBox><Lod><minLodPixels>128</minLodPixels>"
      "</Lod></Region>" +
      Point("p", "x", 135.5, 35) + "</Folder></Document>";
  auto r = ReadText(Kml(body));
  auto p = Import(*r);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetLayerCount(), 1);
  const ScaleDispControl& got = p->GetLayerAt(0)->GetScaleDispControl();
  EXPECT_EQ(got.Ctrl, 1);
  EXPECT_EQ(got.MinDenomi, 2689528.0f);
}

TEST(KmlImport, EmptyReaderGivesNull) {
  KmlReader r;
  EXPECT_EQ(r.Import(u"x", 0, 0), nullptr);
}

// The point lies at 135.01 degrees, which is 0.6 minutes past 135. Rounding outward to whole
// minutes gives 135 on one side and 135 + 1/60 on the other, and a single point thereby still gets
// an extent with an area.
TEST(KmlImport, ExtentRoundsOutToWholeMinutes) {
  auto r = ReadText(Kml("<Document><name>E</name>" + Point("p", "x", 135.01, 35.01) + "</Document>"));
  auto p = Import(*r);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetLayerCount(), 1);
  HxRotRect rr;
  ASSERT_TRUE(p->GetLayerAt(0)->GetRotRect(rr));
  _FRECT box{};
  rr.GetBounds(box);
  EXPECT_NEAR(box.x1, 135.0, 1e-9);
  EXPECT_NEAR(box.x2, 135 + 1.0 / 60, 1e-9);
  EXPECT_NEAR(box.y1, 35.0, 1e-9);
  EXPECT_NEAR(box.y2, 35 + 1.0 / 60, 1e-9);
}

// GDAL reads the same file: the counts of points, lines and polygons and
// every coordinate agree.
TEST(KmlImport, AgreesWithOgrinfo) {
  const std::string kml = Kml(kTripBody);
  // The process id in the name keeps test runs that go on at the same time from overwriting each
  // other's file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("kvt-kmlimp-" + std::to_string(::getpid()) + ".kml");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // ogrinfo opens the file.
  std::ofstream(path, std::ios::binary) << kml;
  const std::string cmd = "ogrinfo -ro -al -q " + path.string() + " 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ASSERT_EQ(::pclose(pipe), 0) << out;
  std::filesystem::remove(path);
  std::vector<double> gdal;
  int gPoints = 0, gLines = 0, gPolys = 0;
  // Matches a whole line that starts with a geometry keyword. The second group runs from the first
  // opening bracket to the last closing one, so for a polygon it holds the outer ring and its
  // holes together.
  const std::regex geom(R"(^\s*(POINT|LINESTRING|POLYGON)[^(]*(\(.*\))\s*$)");
  const std::regex number(R"(-?\d+(\.\d+)?)");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, geom)) continue;
    (m[1] == "POINT" ? gPoints : m[1] == "LINESTRING" ? gLines : gPolys)++;
    const std::string coords = m[2];
    std::vector<double> v;
    for (auto it = std::sregex_iterator(coords.begin(), coords.end(), number); it != std::sregex_iterator(); ++it)
      v.push_back(std::stod(it->str()));
    // GDAL writes x y z triples for KML: keep x and y.
    const size_t stride = line.find(" Z ") != std::string::npos || line.find(" Z(") != std::string::npos ? 3 : 2;
    // With triples the step of 3 passes over the height, so that only x and y are kept.
    for (size_t i = 0; i + 1 < v.size(); i += stride) gdal.push_back(v[i]), gdal.push_back(v[i + 1]);
  }
  auto r = ReadText(kml);
  auto p = Import(*r);
  ASSERT_TRUE(p);
  std::vector<double> ours;
  int points = 0, lines2 = 0, polys = 0;
  for (int i = 0; i < p->GetLayerCount(); ++i) {
    KvtLayer& L = *p->GetLayerAt(i);
    for (int id = 1; id <= L.GetTableCount(KIND_PNT); ++id) {
      const _FPOINT q = L.GetPnt(id, 1)->GetP();
      ours.push_back(q.x), ours.push_back(q.y), ++points;
    }
    // Arcs hold both the lines and the rings of polygons, so this one loop collects the
    // coordinates of both.
    for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
      const _ARC* arc = L.GetArc(id, 1);
      for (int k = 0; k < arc->nAP; ++k) ours.push_back(arc->AP[k].x), ours.push_back(arc->AP[k].y);
    }
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id)
      if (L.GetPol(id, 1)->PAR <= 0) ++polys;
    // Each polygon, hole or not, has one ring among the arcs, so what remains after the
    // subtraction are the real lines. In folder A that is 4 - 3 = 1, the road.
    lines2 += L.GetTableCount(KIND_ARC) - L.GetTableCount(KIND_POL);
  }
  // A fixed number is checked first, since two empty results would also agree with each other.
  ASSERT_EQ(gPoints, 3) << out;
  EXPECT_EQ(points, gPoints);
  EXPECT_EQ(lines2, gLines);
  EXPECT_EQ(polys, gPolys);
  // This has to be fatal, because the loop below indexes both lists by the length of one. The
  // sample has 3 points, 3 line vertices and rings of 5, 4 and 4, so 19 pairs or 38 numbers.
  ASSERT_EQ(ours.size(), gdal.size()) << out;
  // The import groups elements by layer and kind while ogrinfo lists them its own way, so the
  // lists are sorted before they are compared. This checks the set of values, not which x belongs
  // to which y.
  std::sort(ours.begin(), ours.end());
  std::sort(gdal.begin(), gdal.end());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], gdal[i], 1e-9);
}

}  // namespace

namespace {

// Written to disk under the names that the overlays and icons below refer to, so that they have an
// image to load.
const unsigned char kPng1x1[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0xf8, 0xcf, 0x50, 0x0f, 0x00, 0x03, 0x86, 0x01, 0x80,
    0x5a, 0x34, 0x7d, 0x6b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

using TempFolder = KmlTestFolder;

// An empty name leaves out the name element altogether. The box is fixed at 135 to 136 east and 35
// to 36 north, which the bounds check relies on.
std::string Ground(const std::string& name, const std::string& href, const std::string& extra = "") {
  return "<GroundOverlay>" + (name.empty() ? std::string() : "<name>" + name + "</name>") + "<Icon><href>" + href +
         "</href></Icon><LatLonBox><north>36</north><south>35</south><east>136</east><west>135</west></LatLonBox>" +
         extra + "</GroundOverlay>";
}

TEST(KmlImport, GroundOverlaysBecomePictures) {
  TempFolder f;
  f.Write("map.png", kPng1x1, sizeof kPng1x1);
  const std::string kml = Kml("<Document>" + Ground("web", "http://127.0.0.1:9/tile.png") +
                              Ground("lost", "missing.png") + "<Folder>" + Ground("", "map.png", "<drawOrder>3</drawOrder>") + "</Folder>" +
                              "</Document>");
  const std::u16string path = f.Write("doc.kml", kml.data(), kml.size());
  KmlReader r;
  // Read from disk and not from memory, so that map.png is looked for beside the document.
  ASSERT_EQ(r.Read(path, nullptr), 1);
  ASSERT_EQ(r.m_groundOverlays.size(), 3u);
  r.m_groundOverlays[2].strName.clear();  // the reader may lend it a name met before
  auto p = Import(r);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetPictureCount(), 2) << "the unreadable image is skipped";
  KvtPicture* web = p->GetPicture(0, 1);
  EXPECT_EQ(web->GetTitle(), u"web");
  // A picture with a web address is kept although nothing has been loaded for it: it has its
  // address and a status of 1, but no image.
  EXPECT_EQ(web->GetStatus(), 1);
  EXPECT_EQ(web->GetPathName(), u"http://127.0.0.1:9/tile.png");
  EXPECT_EQ(web->GetImage(), nullptr);
  // The overlay with the missing file leaves no gap, so the third overlay in the document becomes
  // picture 1.
  KvtPicture* local = p->GetPicture(1, 1);
  EXPECT_EQ(local->GetTitle(), u"map.png") << "untitled: the image's file name";
  EXPECT_EQ(local->GetDrawOrder(), 3);
  ASSERT_TRUE(local->GetImage());
  _FRECT box{};
  ASSERT_TRUE(local->GetBounds(box));
  EXPECT_NEAR(box.x1, 135, 1e-9);
  EXPECT_NEAR(box.y2, 36, 1e-9);
}

TEST(KmlImport, ScreenOverlaysJoinTheProject) {
  TempFolder f;
  f.Write("logo.png", kPng1x1, sizeof kPng1x1);
  const std::string kml = Kml(
      "<Document><name>S</name><ScreenOverlay><name>logo</name><Icon><href>logo.png</href></Icon>"
      "<overlayXY x=\"0\" y=\"1\" xunits=\"fraction\" yunits=\"fraction\"/>"
      "<screenXY x=\"10\" y=\"20\" xunits=\"pixels\" yunits=\"insetPixels\"/>"
      "<size x=\"0\" y=\"0\" xunits=\"fraction\" yunits=\"fraction\"/></ScreenOverlay>"
      "<ScreenOverlay><name>gone</name><Icon><href>none.png</href></Icon></ScreenOverlay></Document>");
  const std::u16string path = f.Write("doc.kml", kml.data(), kml.size());
  KmlReader r;
  ASSERT_EQ(r.Read(path, nullptr), 1);
  auto p = Import(r);
  ASSERT_TRUE(p);
  std::vector<KvtScreenOverlay*> list;
  // These pointers are not deleted here, unlike those from MakeScreenOverlays in the next test,
  // which the caller takes over.
  p->GetScreenOverlays(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->GetTitle(), u"logo");
  EXPECT_EQ(list[0]->Ready, 1);
  // Positions are stored as written, together with their units. The y of 20 counts from the
  // opposite edge, but it is not converted on import, since that needs the size of the window.
  EXPECT_EQ(list[0]->ScreenX, 10);
  EXPECT_EQ(list[0]->ScreenY, 20);
  EXPECT_EQ(list[0]->xsunit, kOverlayPixels);
  EXPECT_EQ(list[0]->ysunit, kOverlayInsetPixels);
  EXPECT_EQ(list[0]->OverlayY, 1);
  EXPECT_TRUE(list[0]->GetImage());
}

// A KML rotation is taken as written, however large; drawing reduces it to a
// turn, so that the overlay of <rotation>1e308</rotation> draws like any other.
TEST(KmlImport, ScreenOverlayRotationsOfAnySizeDraw) {
  TempFolder f;
  f.Write("logo.png", kPng1x1, sizeof kPng1x1);
  // The first two values are so near the limits of a double that even modest arithmetic on them
  // can overflow to infinity. The third is an ordinary angle for comparison.
  for (const char* rotation : {"1e308", "-1.7976931348623157e308", "45"}) {
    SCOPED_TRACE(rotation);
    const std::string kml = Kml(std::string("<Document><ScreenOverlay><name>logo</name><Icon><href>logo.png</href>"
                                            "</Icon><screenXY x=\"8\" y=\"8\" xunits=\"pixels\" yunits=\"pixels\"/>"
                                            "<size x=\"16\" y=\"16\" xunits=\"pixels\" yunits=\"pixels\"/><rotation>") +
                                rotation + "</rotation></ScreenOverlay></Document>");
    const std::u16string path = f.Write("doc.kml", kml.data(), kml.size());
    KmlReader r;
    ASSERT_EQ(r.Read(path, nullptr), 1);
    std::vector<KvtScreenOverlay*> made;
    ASSERT_EQ(r.MakeScreenOverlays(made), 1);
    ASSERT_EQ(made.size(), 1u);
    std::unique_ptr<KvtScreenOverlay> overlay(made[0]);
    // Exact equality is meant: the value has to arrive unreduced, as the same double that strtod
    // gives for the text.
    EXPECT_EQ(overlay->Rot, std::strtod(rotation, nullptr));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 64);
    SelectObject(dc, bitmap);
    // No pixel is examined. The point is that drawing with such an angle comes to an end without
    // failing.
    overlay->Draw(*MakePaintCanvas(nullptr, dc), _FRECT{0, 0, 64, 64}, 1.0);
    // The bitmap is still selected into the device context, and GDI does not delete a selected
    // bitmap, so the context goes first.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
}

}  // namespace

namespace {

TEST(KmlImport, NetworkLinksBecomeBackgroundEntriesOrSubProjects) {
  TempFolder f;
  const std::string sub = Kml("<Document><name>Sub</name>" + Point("s", "x", 139, 35) + "</Document>");
  f.Write("sub.kml", sub.data(), sub.size());
  // Three kinds of link are covered: a relative one with a region and visibility 0, an absolute
  // path outside the document's folder, and a web address ending in a slash, which is the one
  // treated as a folder link.
  const std::string kml = Kml(
      "<Document><name>Top</name>" + Point("t", "x", 135, 35) +
      "<NetworkLink><name>near</name><visibility>0</visibility><Region><LatLonAltBox><north>36</north>"
      "<south>35</south><east>140</east><west>139</west></LatLonAltBox><Lod><minLodPixels>64</minLodPixels></Lod>"
      "</Region><Link><href>sub.kml</href></Link></NetworkLink>"
      "<NetworkLink><name>far</name><Link><href>/etc/hostname</href></Link></NetworkLink>"
      "<NetworkLink><Link><href>http://127.0.0.1:9/tiles/</href></Link></NetworkLink></Document>");
  const std::u16string path = f.Write("top.kml", kml.data(), kml.size());
  {
    KmlReader r;
    ASSERT_EQ(r.Read(path, nullptr), 1);
    std::vector<KmlLink> links;
    r.GetNetworkLinks(links);
    if (links.empty()) GTEST_FAIL() << "the reader kept no network link";
    // Flag 2 asks for background entries. Without flag 4 the links are only listed and not
    // followed, so no sub-project appears.
    auto p = Import(r, nullptr, 2);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->GetCJBK());
    const std::vector<CJKmlLink>& entries = p->GetCJBK()->m_KmlLinks;
    // The folder link first (kind 1, named after the first container), then
    // one entry of kind 2 for each network link; every entry is shown.
    ASSERT_EQ(entries.size(), links.size() + 1);
    EXPECT_EQ(entries[0].nType, 1);
    EXPECT_EQ(entries[0].strName, u"Top");
    EXPECT_EQ(entries[0].strUrl, u"http://127.0.0.1:9/tiles/");
    EXPECT_EQ(entries[1].nType, 2);
    EXPECT_EQ(entries[1].strName, links[0].strName);
    EXPECT_EQ(entries[1].strUrl, links[0].strHref);
    EXPECT_EQ(entries[1].nMinLodPixels, links[0].nMinLod);
    EXPECT_EQ(entries[1].rcRegion.x1, 139);
    EXPECT_EQ(entries[1].rcRegion.y2, 36);
    // The link named near has visibility 0 in the document, yet its entry has to be visible like
    // the others.
    for (const CJKmlLink& e : entries) EXPECT_GT(e.nVisible, 0) << HxUtf8FromU16(e.strName);
    EXPECT_EQ(p->GetSubProjectCount(), 0);
  }
  {
    KmlReader r;
    ASSERT_EQ(r.Read(path, nullptr), 1);
    // Adding flag 4 makes the import follow the links. A new reader is used, so nothing from the
    // first import carries over.
    auto p = Import(r, nullptr, 2 | 4);
    ASSERT_TRUE(p);
    // Followed links leave no entry; the folder link still does.
    ASSERT_EQ(p->GetCJBK()->m_KmlLinks.size(), 1u);
    EXPECT_EQ(p->GetCJBK()->m_KmlLinks[0].nType, 1);
    // The link inside the document's folder loads; the one outside does not.
    ASSERT_EQ(p->GetSubProjectCount(), 1);
    KvtMgr* s = p->GetSubProject(0, 1);
    // The sub-project takes the name of the link, not that of the document it loads, and
    // visibility 0 hides it here. Its render parameters keep the document's name with an index
    // added, which gives Sub_1.
    EXPECT_EQ(s->GetTitle(), u"near");
    EXPECT_FALSE(s->IsVisible());
    ASSERT_EQ(s->GetRenderParamsCount(), 1);
    EXPECT_EQ(s->GetRenderParamsAt(0)->GetTitle(), u"Sub_1");
  }
}

}  // namespace

namespace {

// Odd records import without harm: what has no usable geometry is skipped.
TEST(KmlImport, UnusableRecordsAreSkipped) {
  // Each case gives the number of layers expected. Only the placemark without geometry leaves
  // none; in the others the unusable part is dropped or ignored and the rest of the element still
  // makes a layer.
  struct Case {
    const char* what;
    std::string body;
    int layers;
  } cases[] = {
      {"no geometry and no position", "<Placemark><name>x</name></Placemark>", 0},
      {"a point at 0,0", "<Placemark><Point><coordinates>0,0</coordinates></Point></Placemark>", 1},
      {"a one-point hole", "<Placemark><Polygon><outerBoundaryIs>" + Ring("135,35 136,35 136,36 135,35") +
                               "</outerBoundaryIs><innerBoundaryIs>" + Ring("135.5,35.5") +
                               "</innerBoundaryIs></Polygon></Placemark>",
       1},
      {"an empty region box", "<Region><LatLonAltBox><north>35</north><south>35</south><east>135</east>"
                              "<west>135</west></LatLonAltBox><Lod><minLodPixels>128</minLodPixels></Lod></Region>" +
                                  Point("p", "x", 135, 35),
       1},
      {"a missing style map target", "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#gone</styleUrl></Pair>"
                                     "</StyleMap>" + Point("p", "m", 135, 35),
       1},
  };
  for (const Case& c : cases) {
    auto r = ReadText(Kml("<Document><name>D</name><Folder><name>F</name>" + c.body + "</Folder></Document>"));
    auto p = Import(*r);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(p->GetLayerCount(), c.layers) << c.what;
    // No case may end with a scale control, not even the one that asks for 128 pixels, because its
    // region box has no area. The test on the layer count keeps the first case from asking for a
    // layer that isn't there.
    if (c.layers) EXPECT_EQ(p->GetLayerAt(0)->GetScaleDispControl().Ctrl, 0) << c.what;
  }
  // A document cut short imports what was read before the cut.
  const std::string whole = Kml(kTripBody);
  auto r = std::make_unique<KmlReader>();
  // The cut falls just before folder B, so the document's closing tags are gone and the read must
  // return 0.
  const std::string cut = whole.substr(0, whole.find("<Folder><name>B"));
  EXPECT_EQ(r->ReadMemory(cut.data(), cut.size(), u"/nowhere/doc.kml", nullptr), 0);
  auto p = Import(*r);
  // Both outcomes are accepted: no project, or one with no more than the two layers of folder A.
  if (p) EXPECT_LE(p->GetLayerCount(), 2);
}

}  // namespace

namespace {

TEST(KmlImport, IconStylesSharePatternsByIconAndScale) {
  TempFolder f;
  f.Write("pin.png", kPng1x1, sizeof kPng1x1);
  const auto icon = [](const std::string& id, const std::string& href, const std::string& scale) {
    return "<Style id=\"" + id + "\"><IconStyle><scale>" + scale + "</scale><Icon><href>" + href +
           "</href></Icon></IconStyle></Style>";
  };
  // Styles a and b are alike, c differs from them only in scale, and d names an image that does
  // not exist. The point uses b, so its number shows whether sharing reaches the elements.
  const std::string kml = Kml("<Document><name>I</name>" + icon("a", "pin.png", "1.0") + icon("b", "pin.png", "1.0") +
                              icon("c", "pin.png", "1.5") + icon("d", "gone.png", "2") +
                              Point("p", "b", 135, 35) + "</Document>");
  const std::u16string path = f.Write("doc.kml", kml.data(), kml.size());
  KmlReader r;
  ASSERT_EQ(r.Read(path, nullptr), 1);
  auto p = Import(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(r.m_styles.at(u"a").nNumber, 1);
  EXPECT_EQ(r.m_styles.at(u"b").nNumber, 1) << "same icon, same scale";
  // The number follows the place in id order, so c is 3 and not 2: the place of b stays unused
  // once b shares pattern 1.
  EXPECT_EQ(r.m_styles.at(u"c").nNumber, 3) << "another scale";
  EXPECT_EQ(r.m_styles.at(u"d").nNumber, 4);
  RenderParams* rp = p->GetRenderParamsAt(0);
  _PNTPAT* one = RenderParams::FindPntPat(rp, 1, 1);
  ASSERT_TRUE(one);
  EXPECT_GT(one->ImageSize, 40);
  EXPECT_EQ(one->tpMode, 1);
  // The key ends in the pattern's number, so the icon's address is stored for pattern 1.
  EXPECT_FALSE(rp->GetKeyString(u"SYMURL1").empty());
  _PNTPAT* fallback = RenderParams::FindPntPat(rp, 4, 1);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->ImageSize, 0) << "the default pattern";
  // The default pattern takes the place of an image that can't be loaded, but the scale of 2 from
  // the style is still applied.
  EXPECT_FLOAT_EQ(fallback->Factor, 2.0f);
  EXPECT_EQ(Int(*p->GetLayerAt(0), KIND_PNT, 1, u"@Render"), 1);
}

}  // namespace

namespace {

TEST(KmlImport, HtmlTableDescriptionsBecomeFields) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  // Both tables are read into one list and the text between them is ignored. A row with a single
  // cell gives a pair with an empty value.
  KmlParseHtmlTable(u"<table><tr><td>a</td><td>1</td></tr><tr><td>b</td></tr></table>x<table><tr><td>c</td><td>3</td>"
                    u"</tr></table>",
                    pairs, 1000);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], (std::pair<std::u16string, std::u16string>{u"a", u"1"}));
  EXPECT_EQ(pairs[1].second, u"");
  EXPECT_EQ(pairs[2].first, u"c");
  pairs.clear();
  KmlParseHtmlTable(u"<table border=1><tr><td>a</td><td>1</td></tr></table>", pairs, 1000);
  EXPECT_TRUE(pairs.empty()) << "tags with attributes are not matched";
  std::u16string many = u"<table>";
  // There are more rows than the limit of 1000 passed as the last argument, so reading has to stop
  // there.
  for (int i = 0; i < 1500; ++i) many += u"<tr><td>k</td><td>v</td></tr>";
  many += u"</table>";
  pairs.clear();
  KmlParseHtmlTable(many, pairs, 1000);
  EXPECT_EQ(pairs.size(), 1000u);

  // CDATA keeps the table as plain text inside the description. Without it the XML parser would
  // see the tags as child elements.
  auto r = ReadText(Kml("<Document><name>H</name><Placemark><name>p</name><description><![CDATA[<table><tr><td>kind"
                        "</td><td>well</td></tr><tr><td>depth</td><td>12</td></tr></table>]]></description><Point>"
                        "<coordinates>135,35</coordinates></Point></Placemark></Document>"));
  auto p = Import(*r);
  ASSERT_TRUE(p);
  KvtDb* desc = p->GetLayerAt(0)->GetDb(KIND_PNT);
  EXPECT_TRUE(desc->GetField(desc->FindField(u"説明"))->Html) << "marked as HTML";
  // The table rows become fields only with this separate call after the import, with the first
  // cell as the field's name and the second as its value.
  EXPECT_EQ(KmlExpandProjectHtmlDescriptions(*p), 1);
  // The table is fetched again after the expansion, since that has added fields to it, instead of
  // going on with the earlier pointer.
  KvtDb* t = p->GetLayerAt(0)->GetDb(KIND_PNT);
  EXPECT_EQ(t->GetTextString(t->FindField(u"kind"), 1), u"well");
  EXPECT_EQ(t->GetTextString(t->FindField(u"depth"), 1), u"12");
}

}  // namespace
