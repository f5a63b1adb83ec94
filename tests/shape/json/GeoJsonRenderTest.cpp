/*
 * Imports small GeoJSON texts, builds drawing styles from their Leaflet-like properties and checks
 * the resulting pens, brushes and point patterns. Import yields a reader and its layer;
 * BuildRender on that pair returns the style tables and leaves a key in each row's @Render field,
 * which RenderKey reads to look the style up. Icon tests fetch pictures from a local nginx that
 * the fixture starts, with the configuration redirected to a temporary file. The last test runs
 * the other way and writes styles back into the layer's fields.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "net/NetServers.h"
#include "shape/json/GeoJsonReader.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

// Keeps the reader alive next to the layer taken from it, because BuildRender is later called on
// that same reader. Members are destroyed in reverse order, so the layer goes before the reader.
struct Imported {
  std::unique_ptr<GeoJsonReader> reader = std::make_unique<GeoJsonReader>();
  std::unique_ptr<KvtLayer> layer;
};

// Takes the features as comma-joined JSON objects and wraps them in a collection. The path need
// not exist, since the text is passed in directly, but its stem "style" reappears as render name
// and title. The check is EXPECT because ASSERT returns without a value and cannot be used in a
// non-void function.
Imported Import(const std::string& features) {
  Imported out;
  EXPECT_EQ(out.reader->ImportText(R"({"type":"FeatureCollection","features":[)" + features + "]}",
                                   u"/nowhere/style.geojson", nullptr),
            1);
  out.layer = out.reader->TakeLayer();
  return out;
}

// The properties must be a complete JSON object, braces included, as they are pasted in unescaped.
std::string Line(const std::string& props) {
  return R"({"type":"Feature","properties":)" + props +
         R"(,"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}})";
}

// Reads the style key that BuildRender stored for a row. Rows count from 1, in feature order
// within their kind, and 0 means that no style was assigned.
int RenderKey(KvtLayer& L, int kind, int row) {
  KvtDb* t = L.GetDb(kind);
  return t->GetInt(t->FindField(u"@Render"), row);
}

TEST(GeoJsonRender, PensFromLineProperties) {
  Imported im = Import(Line(R"({"_color":"#ff0000","_weight":"3","_opacity":"0.5"})") + "," +
                       Line(R"({"_color":"#ff0000","_weight":"3","_opacity":"0.5"})") + "," +
                       Line(R"({"_color":"#00ff00","_weight":3,"_stroke":"true","_dashArray":"5, 10","_lineCap":"BUTT","_lineJoin":"bevel"})") + "," +
                       Line(R"({"_color":"#00ff00","_stroke":"","_dashArray":"5, 10","_lineCap":"flat"})"));
  // Must run before RenderKey is used: the keys checked below are those this call puts into the
  // layer.
  std::unique_ptr<RenderParams> rp = im.reader->BuildRender(im.layer.get(), nullptr);
  ASSERT_TRUE(rp);
  KvtLayer& L = *im.layer;
  EXPECT_EQ(RenderKey(L, KIND_ARC, 1), 1);
  EXPECT_EQ(RenderKey(L, KIND_ARC, 2), 1);  // the same seven texts share the pen
  // Four lines give three pens: rows 1 and 2 share one, while rows 3 and 4 have the same green but
  // differ in dashes, cap and join.
  EXPECT_EQ(rp->GetArcPenCount(), 3);
  const _ARCPEN* red = RenderParams::FindArcPen(rp.get(), 1, 1);
  ASSERT_TRUE(red);
  // The colour is held with red in the low byte, so "#ff0000" becomes 0x0000FF.
  EXPECT_EQ(red->Color, 0x0000FFu);
  // A weight is in pixels at 96 per inch and the width in millimetres: 3 * 25.4 / 96 = 0.79375.
  EXPECT_NEAR(red->Width, 0.79375, 1e-6);
  // The opacity is scaled to 255 and truncated: 0.5 * 255 = 127.5 gives 127.
  EXPECT_EQ(red->Alpha, 127);
  EXPECT_EQ(red->Style, 0x10000u);
  EXPECT_EQ(HxUtf8FromU16(std::u16string(StyleCaptionText(red->Caption))), "#ff0000_3_127");
  const _ARCPEN* dashed = RenderParams::FindArcPen(rp.get(), RenderKey(L, KIND_ARC, 3), 1);
  ASSERT_TRUE(dashed);
  // The plain pens have just 0x10000; the dash list, cap and join add the other bits. "BUTT" in
  // capitals still counts, so cap texts match without regard to case.
  EXPECT_EQ(dashed->Style, 0x10007u | 0x200u | 0x1000u);
  ASSERT_EQ(dashed->DashCount, 2);
  // Dash lengths are scaled like widths: 5 * 25.4 / 96 = 1.3229 and 10 * 25.4 / 96 = 2.6458.
  EXPECT_NEAR(dashed->DashStyle[0], 1.3229, 1e-4);
  EXPECT_NEAR(dashed->DashStyle[1], 2.6458, 1e-4);
  const _ARCPEN* plain = RenderParams::FindArcPen(rp.get(), RenderKey(L, KIND_ARC, 4), 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Style, 0x10000u);  // no stroke: no dashes; "flat" is no cap text
  EXPECT_EQ(plain->DashCount, 0);
  EXPECT_EQ(HxUtf8FromU16(*L.GetRenderName(KIND_ARC)), "style");
  EXPECT_EQ(HxUtf8FromU16(rp->GetTitle()), "style");
  KvtDb* t = L.GetDb(KIND_ARC);
  EXPECT_EQ(t->GetField(t->FindField(u"@Render"))->RenderMainKey, 1);

  // A non-ASCII colour text: the caption is the whole "%s_%s_%d" (pen) or
  // "%s_%d" (brush) text cut to the caption's units, never inside a character.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\u00e9";
  // The same text in UTF-16, where each accented letter is one unit but two bytes in UTF-8. The
  // colour has 7 + 60 = 67 units, and the pen's "_3_127" brings the caption to 73 before the cut.
  const std::u16string color16 = u"#ff0000" + std::u16string(60, u'\u00e9');
  Imported one = Import(Line(R"({"_color":"#ff0000)" + accents + R"(","_weight":"3","_opacity":"0.5"})") + "," +
                        R"({"type":"Feature","properties":{"_fillColor":"#ff0000)" + accents +
                        R"(","_fillOpacity":"0.2"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[0,1],[1,1],[0,0]]]}})");
  std::unique_ptr<RenderParams> params = one.reader->BuildRender(one.layer.get(), nullptr);
  ASSERT_TRUE(params);
  const _ARCPEN* pen = RenderParams::FindArcPen(params.get(), 1, 1);
  ASSERT_TRUE(pen);
  EXPECT_EQ(std::u16string(StyleCaptionText(pen->Caption)), (color16 + u"_3_127").substr(0, kStyleCaptionUnits - 1));
  const _POLBRUSH* brush = RenderParams::FindPolBrush(params.get(), 1, 1);
  ASSERT_TRUE(brush);
  EXPECT_EQ(std::u16string(StyleCaptionText(brush->Caption)), (color16 + u"_51").substr(0, kStyleCaptionUnits - 1));
}

TEST(GeoJsonRender, BrushesAndPolygonOutlines) {
  // One polygon feature yields two styles: the fill properties make a brush for the polygon row,
  // the line properties a pen for its boundary arc.
  Imported im = Import(R"({"type":"Feature","properties":{"_fillColor":"#0000ff","_fillOpacity":"0.2","_color":"#ff0000","_weight":"2"},
      "geometry":{"type":"Polygon","coordinates":[[[0,0],[0,1],[1,1],[0,0]]]}})");
  std::unique_ptr<RenderParams> rp = im.reader->BuildRender(im.layer.get(), nullptr);
  ASSERT_TRUE(rp);
  const _POLBRUSH* b = RenderParams::FindPolBrush(rp.get(), RenderKey(*im.layer, KIND_POL, 1), 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Color, 0xFF0000u);
  EXPECT_EQ(b->Alpha, 51);
  EXPECT_EQ(HxUtf8FromU16(std::u16string(StyleCaptionText(b->Caption))), "#0000ff_51");
  // The outline pen is keyed on the boundary arc.
  const _ARCPEN* pen = RenderParams::FindArcPen(rp.get(), RenderKey(*im.layer, KIND_ARC, 1), 1);
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->Color, 0x0000FFu);
}

// ParseIntPair returns 1 only for the plain "16,32" form here. For colours, "ff" gives 0xFF, so a
// short text is not padded to 0000ff and swapped, which would give 0xFF0000.
TEST(GeoJsonRender, IntPairsAndColours) {
  int p[2];
  EXPECT_EQ(ParseIntPair(u"[16, 32]", p), 0);  // "[16" is no number: 0 and 32
  EXPECT_EQ(ParseIntPair(u"16,32", p), 1);
  EXPECT_EQ(p[0], 16);
  EXPECT_EQ(p[1], 32);
  EXPECT_EQ(ParseIntPair(u"16", p), 0);
  EXPECT_EQ(ParseIntPair(u"0 5", p), 0);
  EXPECT_EQ(ParseLeafletColor(u"#123456"), 0x563412u);
  EXPECT_EQ(ParseLeafletColor(u"ff"), 0xFFu);
  EXPECT_EQ(ParseLeafletColor(u"#12"), 0u);
}

// Serves a temporary www directory through nginx, so that icons are fetched over real HTTP without
// leaving the machine.
class GeoJsonIcons : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("KVT_TEST_TMP");
    // The process id keeps parallel test processes apart; leftovers under the same name are
    // cleared first.
    m_dir = fs::path(tmp ? tmp : "/tmp") / ("geojson_icons_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "www" / "symbols");
    ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
    // A 32 x 32 PNG written by python3's zlib, not by our encoder.
    bool ok = false;
    // Each of the 32 rows is a zero filter byte followed by 32 red RGB pixels, so the raw data is
    // 32 * 97 = 3104 bytes before compression.
    const std::string out = RunTool(
        {"python3", "-c",
         "import zlib,struct,sys\nw=h=32\nraw=b''.join(b'\\x00'+b'\\xff\\x00\\x00'*w for _ in range(h))\n"
         "c=lambda t,d: struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
         "png=b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b'')\n"
         "open(sys.argv[1],'wb').write(png)\nopen(sys.argv[2],'wb').write(png)",
         (m_dir / "www" / "pin.png").string(), (m_dir / "www" / "symbols" / "097.png").string()},
        "", ok, true);
    ASSERT_TRUE(ok) << out;
    m_ini = m_dir / "test.ini";
    m_nginx = std::make_unique<nettest::Nginx>(m_dir / "nginx", m_dir / "www", nullptr, 0);
    ASSERT_TRUE(m_nginx->Up()) << nettest::ReadText(m_dir / "nginx" / "nginx.out");
    m_base = "http://127.0.0.1:" + std::to_string(m_nginx->StaticPort());
    // The target has to be switched before the write, so that SymbolBase lands in the temporary
    // ini file.
    HxConfSetTarget(HxU16FromUtf8(m_ini.string()).c_str());
    HxConfWriteString(u"GeoJSON", u"SymbolBase", HxU16FromUtf8(m_base).c_str());
  }
  // Also runs when an ASSERT in SetUp fails, so m_nginx may still be null; reset accepts that. The
  // configuration is moved off the ini file before its directory is deleted.
  void TearDown() override {
    HxConfSetTarget(u"@None");
    m_nginx.reset();
    fs::remove_all(m_dir);
  }
  fs::path m_dir, m_ini;
  std::unique_ptr<nettest::Nginx> m_nginx;
  std::string m_base;
};

std::string Point(const std::string& props) {
  return R"({"type":"Feature","properties":)" + props + R"(,"geometry":{"type":"Point","coordinates":[1,2]}})";
}

TEST_F(GeoJsonIcons, IconPatternsFromTheWeb) {
  const std::string pin = m_base + "/pin.png";
  // Rows 1 and 2 differ only in the case of the marker type and must share a pattern. Rows 3 and 4
  // cannot be fetched, row 5 needs no picture, and row 6 has an unknown type.
  Imported im = Import(
      Point(R"({"_markerType":"Icon","_iconUrl":")" + pin + R"(","_iconSize":"16,16","_iconAnchor":"8,16"})") + "," +
      Point(R"({"_markerType":"icon","_iconUrl":")" + pin + R"(","_iconSize":"16,16","_iconAnchor":"8,16"})") + "," +
      Point(R"({"_markerType":"Icon","_iconUrl":")" + m_base + R"(/missing.png"})") + "," +
      Point(R"({"_markerType":"Icon","_iconUrl":"ftp://127.0.0.1/pin.png"})") + "," +
      Point(R"({"_markerType":"CircleMarker","_radius":"8"})") + "," + Point(R"({"_markerType":"Other"})"));
  std::unique_ptr<RenderParams> rp = im.reader->BuildRender(im.layer.get(), nullptr);
  ASSERT_TRUE(rp);
  KvtLayer& L = *im.layer;
  EXPECT_EQ(RenderKey(L, KIND_PNT, 1), 1);
  EXPECT_EQ(RenderKey(L, KIND_PNT, 2), 1);  // the same icon once
  EXPECT_EQ(RenderKey(L, KIND_PNT, 3), 0);  // not fetched: no key
  EXPECT_EQ(RenderKey(L, KIND_PNT, 4), 0);  // another scheme is never asked
  // Rows without a pattern use up no key, so the circle gets 2, right after the icon.
  EXPECT_EQ(RenderKey(L, KIND_PNT, 5), 2);
  EXPECT_EQ(RenderKey(L, KIND_PNT, 6), 0);
  const _PNTPAT* icon = RenderParams::FindPntPat(rp.get(), 1, 1);
  ASSERT_TRUE(icon);
  // The anchor is scaled from the displayed size to the picture's own: 8 * 32 / 16 = 16 across and
  // 16 * 32 / 16 = 32 down.
  EXPECT_DOUBLE_EQ(icon->Spot[0], 16);
  EXPECT_DOUBLE_EQ(icon->Spot[1], 32);
  EXPECT_EQ(icon->tpMode, 1);
  EXPECT_EQ(icon->ColorTP, 0xFFFFFFu);
  EXPECT_TRUE(icon->Image.IsDib());
  EXPECT_EQ(HxUtf8FromU16(std::u16string(StyleCaptionText(icon->Caption))), pin);
  const _PNTPAT* circle = RenderParams::FindPntPat(rp.get(), 2, 1);
  ASSERT_TRUE(circle);
  EXPECT_DOUBLE_EQ(circle->Spot[0], 0);  // a radius is no pair
  EXPECT_DOUBLE_EQ(circle->Spot[1], 0);
  KvtDb* t = L.GetDb(KIND_PNT);
  EXPECT_EQ(t->GetField(t->FindField(u"@Render"))->Hide[0], 1);
  EXPECT_EQ(L.GetLayerDisp(KIND_PNT, 1)->LDShape[0], 0);
  // The server is stopped before its log is read, so nothing can still be written to it.
  // TearDown's later reset then finds a null pointer.
  m_nginx.reset();
  const std::string log = nettest::ReadText(m_dir / "nginx" / "logs" / "access.log");
  size_t asks = 0;
  for (size_t at = log.find("GET /pin.png"); at != std::string::npos; at = log.find("GET /pin.png", at + 1)) ++asks;
  EXPECT_EQ(asks, 1u) << log;
}

}  // namespace

namespace {

// Round trip: texts become pens, and WriteLeafletStyle turns the pens back into texts. Widths and
// dashes return to pixels, so "3" and "5,10" survive, while the stroke "true" comes back as "1".
TEST(GeoJsonRender, StylesWrittenBack) {
  Imported im = Import(Line(R"({"_color":"#ff0000","_weight":"3","_opacity":"1","_stroke":"true","_dashArray":"5,10","_lineCap":"square","_lineJoin":"miter"})") + "," +
                       Line(R"({"_color":"#00ff00","_weight":"2","_opacity":"0"})") + "," +
                       R"({"type":"Feature","properties":{"_markerType":"Mine"},"geometry":{"type":"Point","coordinates":[1,2]}})");
  std::unique_ptr<RenderParams> rp = im.reader->BuildRender(im.layer.get(), nullptr);
  ASSERT_TRUE(rp);
  KvtLayer& L = *im.layer;
  KvtDb* t = L.GetDb(KIND_ARC);
  // Values that differ from the pens are overwritten.
  t->SetText(t->FindField(u"_color"), 1, u"#000000");
  t->SetText(t->FindField(u"_weight"), 1, u"99");
  EXPECT_EQ(WriteLeafletStyle(L, rp.get()), 3);
  const auto text = [&](int kind, const char16_t* name, int row) {
    KvtDb* table = L.GetDb(kind);
    return HxUtf8FromU16(table->GetTextString(table->FindField(name), row));
  };
  EXPECT_EQ(text(KIND_ARC, u"_color", 1), "#ff0000");
  EXPECT_EQ(text(KIND_ARC, u"_weight", 1), "3");
  EXPECT_EQ(text(KIND_ARC, u"_opacity", 1), "1");
  EXPECT_EQ(text(KIND_ARC, u"_dashArray", 1), "5,10");
  EXPECT_EQ(text(KIND_ARC, u"_stroke", 1), "1");
  EXPECT_EQ(text(KIND_ARC, u"_lineCap", 1), "square");
  EXPECT_EQ(text(KIND_ARC, u"_lineJoin", 1), "miter");
  EXPECT_EQ(text(KIND_ARC, u"_opacity", 2), "1");  // alpha 0 writes 1
  EXPECT_EQ(text(KIND_PNT, u"_markerType", 1), "Mine");  // a value there stays
  // This marker type produced no pattern, so there is no anchor to write and the text stays empty.
  EXPECT_EQ(text(KIND_PNT, u"_iconAnchor", 1), "");
}

}  // namespace
