// The graphics' own road against cairo's on the world: the countries of
// world-atlas at three levels of detail (1:110m and 1:50m whole, 1:10m
// Japan and the Balkans), filled and outlined as a map draws them, painted
// by the own road and by cairo's road on white. A pixel may differ by one
// level a channel, and only on an edge: where cairo paints neither white
// nor one of the drawing's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/gdiplus/GdipPolygonRoad.h"
#include "platform/gdiplus/GdipRandomDrawing.h"
#include "support/JsonOf.h"

using namespace Gdiplus;

namespace {

using Ring = std::vector<PointF>;  // longitude, latitude
using Country = std::vector<Ring>;

using JsonElement = simdjson::dom::element;

// The folder comes from KVT_TEST_DATA, or the working directory when that is unset. A failed parse
// is recorded as a test failure but the document is still returned, so callers test *doc before
// touching root. They also keep the pointer alive while they use elements, since simdjson elements
// only refer into the parsed document.
std::unique_ptr<testjson::Parsed> ReadJson(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(dir ? dir : ".") + "/world/" + name;
  auto doc = testjson::ParseFile(path);
  if (!*doc) ADD_FAILURE() << doc->error;
  return doc;
}

// The rings of a Polygon's or MultiPolygon's coordinates (GeoJSON) or arcs
// (TopoJSON, its arcs decoded already), each polygon's rings in turn.
template <class RingOf>
Country CountryOf(JsonElement geometry, JsonElement parts, RingOf ringOf) {
  // ringOf turns one ring element into points, which lets both formats share this walk. A geometry
  // of another type yields an empty Country, which still takes an index and therefore a fill
  // colour.
  Country c;
  auto rings = [&](JsonElement polygon) {
    for (JsonElement ring : testjson::Items(polygon)) c.push_back(ringOf(ring));
  };
  const std::string type = testjson::Text(geometry["type"]);
  if (type == "MultiPolygon") {
    for (JsonElement polygon : testjson::Items(parts)) rings(polygon);
  } else if (type == "Polygon") {
    rings(parts);
  }
  return c;
}

std::vector<Country> GeoJsonCountries(const std::string& name) {
  const auto doc = ReadJson(name);
  std::vector<Country> out;
  if (!*doc) return out;
  for (JsonElement f : testjson::Items(doc->root["features"])) {
    JsonElement g;
    // get returns an error code, so a nonzero result means the field is absent and the feature is
    // skipped. A null geometry falls out at the coordinates lookup below.
    if (f["geometry"].get(g)) continue;
    JsonElement coordinates;
    if (g["coordinates"].get(coordinates)) continue;
    out.push_back(CountryOf(g, coordinates, [](JsonElement ring) {
      Ring r;
      for (JsonElement p : testjson::Items(ring)) r.emplace_back(REAL(testjson::Number(p.at(0))), REAL(testjson::Number(p.at(1))));
      return r;
    }));
  }
  return out;
}

std::vector<Country> TopoJsonCountries(const std::string& name) {
  const auto doc = ReadJson(name);
  std::vector<Country> out;
  if (!*doc) return out;
  const JsonElement root = doc->root;
  const double sx = testjson::Number(root["transform"]["scale"].at(0)), sy = testjson::Number(root["transform"]["scale"].at(1));
  const double tx = testjson::Number(root["transform"]["translate"].at(0)), ty = testjson::Number(root["transform"]["translate"].at(1));
  std::vector<Ring> arcs;
  for (JsonElement a : testjson::Items(root["arcs"])) {
    Ring r;
    // Arc points are stored as integer steps from the previous point: (10, 20) then (3, -1) stands
    // for (10, 20) and (13, 19). Summing in integers and scaling afterwards keeps rounding errors
    // from building up along the arc.
    long x = 0, y = 0;
    for (JsonElement p : testjson::Items(a)) {
      x += long(testjson::Number(p.at(0))), y += long(testjson::Number(p.at(1)));
      r.emplace_back(REAL(tx + double(x) * sx), REAL(ty + double(y) * sy));
    }
    arcs.push_back(std::move(r));
  }
  for (JsonElement g : testjson::Items(root["objects"]["countries"]["geometries"])) {
    JsonElement parts;
    if (g["arcs"].get(parts)) continue;
    out.push_back(CountryOf(g, parts, [&](JsonElement ring) {
      Ring r;
      for (JsonElement i : testjson::Items(ring)) {
        const int k = int(testjson::Number(i));
        // A negative index means the arc is walked backwards, and ~k gives its position: -1 is arc
        // 0, -3 is arc 2. The arc is copied because reversing it in place would spoil it for other
        // rings that use it.
        Ring a = arcs[size_t(k >= 0 ? k : ~k)];
        if (k < 0) std::reverse(a.begin(), a.end());
        // Each arc begins at the point where the one before it ended, so that point is dropped
        // except on the first arc: A B C and C D A join to A B C D A.
        r.insert(r.end(), a.begin() + (r.empty() ? 0 : 1), a.end());
      }
      return r;
    }));
  }
  return out;
}

// The name serves as the data file's name under world/ and, without its extension, as the test's
// name. bTopo picks the reader.
struct Level {
  const char* name;
  bool bTopo;
  int w, h;
  double lon0, lat1, lon1, lat0;  // the view: west, north, east, south
  FillMode rule;
  float penWidth;
};

void PrintTo(const Level& lv, std::ostream* os) { *os << lv.name << " " << lv.w << " x " << lv.h; }

const Color kOutline(255, 40, 40, 48);
// The remainders keep red in 90..239, green in 110..249 and blue in 70..229, so no fill can equal
// white or the darker outline. Index 5 gives (125, 235, 105).
Color FillColour(size_t i) {
  const uint8_t r = uint8_t(90 + i * 37 % 150), g = uint8_t(110 + i * 53 % 140), b = uint8_t(70 + i * 71 % 160);
  return Color(255, r, g, b);
}

// The countries filled (each its own colour) and outlined on white, by the
// own road or by cairo's.
std::unique_ptr<Bitmap> Draw(const Level& lv, const std::vector<Country>& countries, bool bOwn) {
  // The choice of road outlives this call, so the earlier setting is kept and put back at the end.
  // The inner block ends the Graphics before that happens.
  const bool bWasOn = GdipOwnRoadIsOn();
  GdipOwnRoadForTest(bOwn);
  auto bm = std::make_unique<Bitmap>(lv.w, lv.h, PixelFormat32bppRGB);
  {
    Graphics g(bm.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.Clear(Color(255, 255, 255, 255));
    // Pixels per degree, separately for each axis; y is flipped because latitude grows northwards.
    // In the 1024 x 512 world view, longitude 0 and latitude 0 land on (512, 256).
    const double kx = lv.w / (lv.lon1 - lv.lon0), ky = lv.h / (lv.lat1 - lv.lat0);
    auto device = [&](const Ring& r) {
      std::vector<PointF> pts;
      for (const PointF& p : r) pts.emplace_back(REAL((p.X - lv.lon0) * kx), REAL((lv.lat1 - p.Y) * ky));
      return pts;
    };
    Pen pen(kOutline, lv.penWidth);
    pen.SetLineJoin(LineJoinRound);
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    for (size_t i = 0; i < countries.size(); ++i) {
      // All rings of a country go into one path, so the fill rule is applied across them together
      // and can leave holes open.
      GraphicsPath path(lv.rule);
      for (const Ring& r : countries[i]) {
        if (r.size() < 3) continue;
        const std::vector<PointF> pts = device(r);
        path.AddPolygon(pts.data(), INT(pts.size()));
      }
      SolidBrush brush(FillColour(i));
      g.FillPath(&brush, &path);
    }
    // Outlines come after every fill; otherwise a neighbour filled later would cover part of a
    // border already drawn. DrawLines does not close a figure, so a ring closes only because its
    // data repeats the first point at the end.
    for (const Country& c : countries)
      for (const Ring& r : c) {
        if (r.size() < 2) continue;
        const std::vector<PointF> pts = device(r);
        g.DrawLines(&pen, pts.data(), INT(pts.size()));
      }
  }
  GdipOwnRoadForTest(bWasOn);
  return bm;
}

class PolygonRoadWorld : public ::testing::TestWithParam<Level> {};

TEST_P(PolygonRoadWorld, WithinALevelOfCairoOnEdgesOnly) {
  const Level lv = GetParam();
  const std::vector<Country> countries = lv.bTopo ? TopoJsonCountries(lv.name) : GeoJsonCountries(lv.name);
  // An unreadable file gives an empty list and stops here, before two blank maps could be
  // compared.
  ASSERT_FALSE(countries.empty());
  // The colours cairo can leave on a pixel that no edge touches, sorted for the binary search
  // below.
  std::vector<uint32_t> plain{0xFFFFFFFFu, kOutline.GetValue()};
  for (size_t i = 0; i < countries.size(); ++i) plain.push_back(FillColour(i).GetValue());
  std::sort(plain.begin(), plain.end());
  const long before = GdipOwnRoadPaints();
  std::unique_ptr<Bitmap> own = Draw(lv, countries, true), cairo = Draw(lv, countries, false);
  const std::vector<unsigned char> a = gdip_random::Bytes(*own), b = gdip_random::Bytes(*cairo);
  ASSERT_EQ(a.size(), b.size());
  // Guards against comparing cairo with itself. There is one FillPath per country, so one paint
  // for each fill would not be enough to pass.
  if (KVT_TEST_CAIRO_ARCHIVE) EXPECT_GT(GdipOwnRoadPaints() - before, long(countries.size()));
  long edge = 0, differ = 0, inside = 0;
  int worst = 0;
  for (size_t i = 0; i + 4 <= a.size(); i += 4) {
    uint32_t pa, pb;
    std::memcpy(&pa, &a[i], 4);
    std::memcpy(&pb, &b[i], 4);
    // The top byte of a 32bppRGB pixel is not alpha, so it is forced to opaque to match the
    // colours in plain. Edges are counted before the equality test, so matching edge pixels count
    // too.
    const bool bEdge = !std::binary_search(plain.begin(), plain.end(), pb | 0xFF000000u);
    edge += bEdge;
    if (pa == pb) continue;
    ++differ;
    inside += !bEdge;
    // Shifts 0, 8 and 16 cover the three colour channels and leave out the top byte.
    for (int k = 0; k < 24; k += 8) worst = std::max(worst, std::abs(int(pa >> k & 255) - int(pb >> k & 255)));
  }
  EXPECT_LE(worst, 1) << lv.name << ": " << differ << " of " << a.size() / 4 << " pixels differ";
  EXPECT_EQ(inside, 0) << lv.name << ": pixels cairo paints plainly differ";
  // A nearly blank picture would pass the checks above, so a minimum of edge pixels is required:
  // more than 1536 for the 1024 x 512 map.
  EXPECT_GT(edge, long(lv.w + lv.h)) << lv.name << ": the drawing has edges";
  RecordProperty("pixels_differing", std::to_string(differ));
}

INSTANTIATE_TEST_SUITE_P(
    ThreeLevels, PolygonRoadWorld,
    ::testing::Values(Level{"countries-110m.json", true, 1024, 512, -180, 90, 180, -90, FillModeAlternate, 1.0f},
                      Level{"countries-50m.json", true, 2048, 1024, -180, 90, 180, -90, FillModeWinding, 1.0f},
                      Level{"japan-10m.json", false, 1024, 1024, 128, 46, 146, 30, FillModeAlternate, 2.5f},
                      Level{"balkans-10m.json", false, 1024, 848, 12, 49, 24, 39, FillModeWinding, 1.0f}),
    [](const ::testing::TestParamInfo<Level>& i) {
      // googletest accepts only letters, digits and underscores here, so countries-110m.json
      // becomes countries_110m.
      std::string n = i.param.name;
      n = n.substr(0, n.find('.'));
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

}  // namespace
