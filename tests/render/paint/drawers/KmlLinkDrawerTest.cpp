// The background map's KML link layers, fetched from nginx on loopback: the
// BBOX request of the view, the order of the links and the series title,
// hidden links and links whose region lies off the view, nested links that
// take the place of their document's own overlays, and the KML sub-image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ShiftOracle.h"
#include "WebPaintFixture.h"
#include "image/KvtImage.h"
#include "support/ChildProcess.h"
#include "render/paint/drawers/KmlLinkDrawer.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"

namespace kml_link_drawer_test {
namespace fs = std::filesystem;
using webtest::W;

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255),
                   kGreen = RGB(0, 160, 0);

// A ground overlay over the box of the view (or `box`), image `href`.
std::string Overlay(const std::string& name, const std::string& href,
                    const std::string& box = "<north>36</north><south>35.5</south><east>140</east><west>139.5</west>",
                    const std::string& extra = "") {
  return "<GroundOverlay><name>" + name + "</name><Icon><href>" + href + "</href>" + extra + "</Icon><LatLonBox>" +
         box + "</LatLonBox></GroundOverlay>";
}

std::string Kml(const std::string& body) { return "<kml><Document>" + body + "</Document></kml>"; }

namespace redbox {
// The box of the red pixels of a w x h picture.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
template <class Pixel>
Box RedBox(int w, int h, const Pixel& pixel) {
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = pixel(x, y);
      if (GetRValue(c) < 200 || GetGValue(c) > 60 || GetBValue(c) > 60) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  return b;
}
}  // namespace redbox

class KmlLinks : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    fs::create_directories(root + "/dir/sub");
    Png("red.png", 64, 64, [](int, int) { return kRed; });
    Png("blue.png", 64, 64, [](int, int) { return kBlue; });
    Png("green.png", 64, 64, [](int, int) { return kGreen; });
    // 256 x 512: red above, blue in the bottom quarter (rows 384..511).
    Png("tall.png", 256, 512, [](int, int y) { return y >= 384 ? kBlue : kRed; });
    StartUp();
  }

  template <class Colour>
  void Png(const std::string& name, int w, int h, Colour colour) {
    BITMAPINFOHEADER* dib = webtest::MakeDib(w, h, 24, 0, [&](int x, int y, BYTE* p, RGBQUAD*) {
      const COLORREF c = colour(x, y);
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    });
    ASSERT_TRUE(webtest::WritePng(root + "/" + name, dib));
    std::free(dib);
  }
  void Put(const std::string& name, const std::string& text) const { std::ofstream(root + "/" + name) << text; }
  std::string Url(const std::string& path) const { return webtest::N(nginx->Url(path)); }
  CJKmlLink& Add(int type, const std::string& path, const char16_t* name, int visible = 1) {
    CJKmlLink link;
    link.nType = type;
    link.nVisible = visible;
    link.strUrl = nginx->Url(path);
    link.strName = name;
    project.GetCJBK()->m_KmlLinks.push_back(link);
    return project.GetCJBK()->m_KmlLinks.back();
  }
  // The view 139.25..139.75 by 35.75..36.25 (centred on 139.5, 36) on 256 x 256 pixels.
  int Paint(bool graphics = false) {
    Attach(HxRotRect(139.5, 36.0, 0.5, 0.5), 256, 256, 100000, graphics);
    return painter.Drawers().Run(PaintOp::kCjbkLinkLayers, painter.MakeDrawArgs());
  }
  // Requests for `what` in nginx's log, waiting for up to `expected` of them
  // (nginx writes a request's line after its answer has gone).
  int Asked(const std::string& what, int expected) const {
    return webtest::CountOf(nginx->LogWith(what, expected), what);
  }
};

TEST(KmlLinkRequest, BboxText) {
  EXPECT_EQ(KmlBboxRequest(u"http://h/q", _FRECT(139.5, 35.5, 140.0, 36.0)),
            u"http://h/q?BBOX=139.500000000,35.500000000,140.000000000,36.000000000");
}

TEST_F(KmlLinks, OrderTitlesHiddenAndOffTheView) {
  Put("bbox.kml", Kml(Overlay("b1", Url("green.png")) + Overlay("b2", Url("blue.png"))));
  Put("file.kml", Kml(Overlay("Reported", Url("red.png"))));
  Put("east.kml", Kml(Overlay("e", Url("green.png"))));
  Add(1, "bbox.kml", u"Bbox");
  Add(2, "file.kml", u"File");
  Add(2, "hidden.kml", u"Hidden", 0);
  CJKmlLink& east = Add(2, "east.kml", u"East");
  east.rcRegion = _FRECT(150, 35, 151, 36);
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(Asked("/bbox.kml?BBOX=", 1), 1) << nginx->Log();
  EXPECT_EQ(Asked("/file.kml", 1), 1);
  EXPECT_EQ(Asked("/hidden.kml", 0), 0);
  EXPECT_EQ(Asked("/east.kml", 0), 0);
  // The last link first: the file link's red under the BBOX link's
  // overlays, of which the first (green) is drawn last.
  EXPECT_EQ(picture->Pixel(128, 128), kGreen);
  EXPECT_EQ(painter.Session().TileCredit().title, u"Reported  Bbox");
  // Images come from the caches the second time.
  Paint();
  EXPECT_EQ(Asked("/green.png", 1), 1);
  EXPECT_EQ(Asked("/bbox.kml?BBOX=", 2), 2);
}

TEST_F(KmlLinks, NestedLinksTakeThePlaceOfTheirDocument) {
  Put("dir/top.kml",
      Kml(Overlay("own", Url("red.png")) +
          "<NetworkLink><name>next</name><Region><LatLonAltBox><north>37</north><south>35</south><east>141</east>"
          "<west>139</west></LatLonAltBox><Lod><minLodPixels>16</minLodPixels></Lod></Region><Link><href>"
          "sub/next.kml</href></Link></NetworkLink>"));
  Put("dir/sub/next.kml", Kml(Overlay("Next", Url("blue.png"))));
  Add(2, "dir/top.kml", u"Top");
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(Asked("/dir/sub/next.kml", 1), 1) << nginx->Log();
  EXPECT_EQ(Asked("/red.png", 0), 0);
  EXPECT_EQ(picture->Pixel(128, 128), kBlue);
  EXPECT_EQ(painter.Session().TileCredit().title, u"Next");
}

TEST_F(KmlLinks, SubImageAndFailures) {
  Put("tall.kml", Kml(Overlay("t", Url("tall.png"),
                              "<north>36</north><south>35.5</south><east>140</east><west>139.5</west>",
                              "<gx:x>0</gx:x><gx:y>0</gx:y><gx:w>256</gx:w><gx:h>128</gx:h>")));
  Add(2, "tall.kml", u"Tall");
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(Asked("/tall.png", 1), 1) << nginx->Log();
  // Only the bottom quarter (blue) is drawn: no red anywhere.
  int blue = 0, red = 0;
  for (int y = 0; y < 256; y += 4)
    for (int x = 0; x < 256; x += 4) {
      blue += picture->Pixel(x, y) == kBlue;
      red += picture->Pixel(x, y) == kRed;
    }
  EXPECT_GT(blue, 1000);
  EXPECT_EQ(red, 0);
  // A link that is missing or not KML draws nothing; the others still draw.
  project.GetCJBK()->m_KmlLinks.clear();
  Put("broken.kml", "<kml><Document>");
  Add(2, "missing.kml", u"Missing");
  Add(1, "broken.kml", u"Broken");
  EXPECT_EQ(Paint(), 1);  // the drawer ran
  EXPECT_EQ(picture->Pixel(128, 128), kWhite);
}

// A file link without nested links draws its own placemarks, lines and
// polygons: a square's outline and fill, a translucent square, a red line in
// its style and a point; the rest of the view stays white.
TEST_F(KmlLinks, AFileLinksOwnFeaturesAreDrawn) {
  Put("features.kml",
      Kml("<Style id=\"s\"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle>"
          "<PolyStyle><color>ff00a000</color></PolyStyle></Style>"
          "<Style id=\"glass\"><PolyStyle><color>80ff0000</color><fill>1</fill></PolyStyle></Style>"
          "<Placemark><styleUrl>#s</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>"
          "139.30,35.80 139.40,35.80 139.40,35.90 139.30,35.90 139.30,35.80</coordinates></LinearRing>"
          "</outerBoundaryIs></Polygon></Placemark>"
          "<Placemark><styleUrl>#glass</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>"
          "139.60,35.95 139.70,35.95 139.70,36.05 139.60,36.05 139.60,35.95</coordinates></LinearRing>"
          "</outerBoundaryIs></Polygon></Placemark>"
          "<Placemark><styleUrl>#s</styleUrl><LineString><coordinates>139.45,36.15 139.70,36.15</coordinates>"
          "</LineString></Placemark>"
          "<Placemark><name>P</name><Point><coordinates>139.55,35.95</coordinates></Point></Placemark>"));
  Add(2, "features.kml", u"Features");
  KvtPaint::SetDefaultDrawOrder(mode.DrawOrder);  // the map's codes, which the link's project is drawn by
  Paint(true);  // with a drawing object, as the server paints
  EXPECT_EQ(Asked("/features.kml", 1), 1) << nginx->Log();
  // Pixels of (lon, lat) on the 256 x 256 view centred on (139.5, 36), half a degree across.
  const auto px = [](double lon) { return static_cast<int>((lon - 139.25) / 0.5 * 256); };
  const auto py = [](double lat) { return static_cast<int>((36.25 - lat) / 0.5 * 256); };
  // The polygon's west edge: ink down its whole height.
  int edge = 0;
  for (int y = py(35.89); y <= py(35.81); ++y)
    for (int dx = -1; dx <= 1; ++dx) edge += picture->Pixel(px(139.30) + dx, y) != kWhite ? 1 : 0;
  EXPECT_GT(edge, py(35.81) - py(35.89)) << "the polygon";
  // Inside, the polygons are filled in their PolyStyle colour laid over the
  // white beneath by its opacity: green at ff, blue at 80 (128 of 255).
  const auto over = [](COLORREF c, int alpha) {
    const auto mix = [&](int v) { return (v * alpha + 255 * (255 - alpha) + 127) / 255; };
    return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
  };
  const auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 3;
  };
  const struct {
    double lon1, lat1, lon2, lat2;
    COLORREF fill;
  } fills[] = {{139.30, 35.80, 139.40, 35.90, over(kGreen, 255)}, {139.60, 35.95, 139.70, 36.05, over(kBlue, 128)}};
  for (const auto& f : fills)
    for (double u : {0.2, 0.5, 0.8})
      for (double v : {0.2, 0.5, 0.8}) {
        const int x = px(f.lon1 + (f.lon2 - f.lon1) * u), y = py(f.lat1 + (f.lat2 - f.lat1) * v);
        EXPECT_PRED2(near, picture->Pixel(x, y), f.fill) << std::hex << f.fill << " at " << std::dec << x << ", " << y;
      }
  const COLORREF line = picture->Pixel(px(139.55), py(36.15));
  EXPECT_TRUE(GetRValue(line) > 200 && GetGValue(line) < 60 && GetBValue(line) < 60) << std::hex << line;
  int inked = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) inked += picture->Pixel(px(139.55) + dx, py(35.95) + dy) != kWhite;
  EXPECT_GT(inked, 0) << "the point";
  EXPECT_EQ(picture->Pixel(px(139.65), py(35.85)), kWhite);
  EXPECT_EQ(picture->Pixel(px(139.27), py(36.2)), kWhite);
}

// The links' title is drawn as it stands in the credit place (bottom left):
// text in the credit colour on a white halo over the overlay; nothing when no link drew.
TEST_F(KmlLinks, SeriesTitleDrawnBottomLeft) {
  Put("green.kml", Kml(Overlay("Greenland", Url("green.png"))));
  Add(2, "green.kml", u"Green");
  ASSERT_EQ(Paint(), 1);
  ASSERT_EQ(painter.Session().TileCredit().title, u"Greenland");
  const auto count = [&](int x1, int y1, int x2, int y2, auto test) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += test(picture->Pixel(x, y)) ? 1 : 0;
    return n;
  };
  // The credit colour (navy) and what anti-aliasing mixes of it.
  const auto ink = [](COLORREF c) { return c != kWhite && c != kGreen; };
  const auto navy = [](COLORREF c) { return GetBValue(c) >= 0x80 && GetRValue(c) < 0x60 && GetGValue(c) < 0x60; };
  const auto white = [](COLORREF c) { return c == kWhite; };
  EXPECT_GT(count(0, 230, 128, 256, navy), 10) << "the title's text";
  EXPECT_GT(count(0, 230, 128, 256, white), 10) << "its halo";
  EXPECT_EQ(count(0, 0, 256, 200, ink), 0) << "nothing above the credit place";
  EXPECT_EQ(count(160, 230, 256, 256, ink), 0) << "a short title stays on the left";
  // A paint in which no link draws keeps the title and draws no text.
  project.GetCJBK()->m_KmlLinks.clear();
  Add(2, "green.kml", u"Green", 0);
  Paint();
  EXPECT_EQ(painter.Session().TileCredit().title, u"Greenland");
  EXPECT_EQ(count(0, 0, 256, 256, [](COLORREF c) { return c != kWhite; }), 0);
}

// A real ground overlay, a PNG that GDAL made from a GeoTIFF, lands where
// gdalwarp puts the GeoTIFF on the same grid: each edge of the overlay's box
// within a pixel.
TEST_F(KmlLinks, GroundOverlayWhereGdalwarpPutsIt) {
  const std::string tif = settings.Dir().Path("overlay.tif"), out = settings.Dir().Path("gdal.out");
  ASSERT_EQ(testproc::Run({"/usr/bin/gdal_create", "-q", "-of", "GTiff", "-outsize", "40", "30", "-bands", "3", "-ot",
                           "Byte", "-burn", "255", "-burn", "0", "-burn", "0", "-a_srs", "EPSG:4326", "-a_ullr",
                           "139.31", "36.17", "139.53", "35.93", tif},
                          out),
            0)
      << webtest::ReadText(out);
  ASSERT_EQ(testproc::Run({"/usr/bin/gdal_translate", "-q", "-of", "PNG", tif, root + "/overlay.png"}, out), 0)
      << webtest::ReadText(out);
  Put("overlay.kml",
      Kml(Overlay("o", Url("overlay.png"),
                  "<north>36.17</north><south>35.93</south><east>139.53</east><west>139.31</west>")));
  Add(2, "overlay.kml", u"Overlay");
  painter.SetNested(1);  // no title line over the overlay
  ASSERT_EQ(Paint(), 1);
  ASSERT_EQ(Asked("/overlay.png", 1), 1) << nginx->Log();
  const std::string bmp = settings.Dir().Path("gdal.bmp");
  ASSERT_EQ(testproc::Run({"/usr/bin/gdalwarp", "-q", "-r", "near", "-te", "139.25", "35.75", "139.75", "36.25", "-ts", "256",
                           "256", "-wo", "INIT_DEST=255", "-of", "BMP", tif, bmp},
                          out),
            0)
      << webtest::ReadText(out);
  KvtImage gdal;
  ASSERT_TRUE(gdal.LoadFile(W(bmp)));
  const redbox::Box ours = redbox::RedBox(256, 256, [&](int x, int y) { return picture->Pixel(x, y); });
  ASSERT_EQ(KvtImage::GetDib(&gdal)->biWidth, 256);
  const redbox::Box theirs = redbox::RedBox(256, 256, [&](int x, int y) { return shiftoracle::ImagePixel(gdal, x, y); });
  ASSERT_GT(theirs.right - theirs.left, 50);
  EXPECT_NEAR(ours.left, theirs.left, 1);
  EXPECT_NEAR(ours.right, theirs.right, 1);
  EXPECT_NEAR(ours.top, theirs.top, 1);
  EXPECT_NEAR(ours.bottom, theirs.bottom, 1);
}

}  // namespace kml_link_drawer_test
