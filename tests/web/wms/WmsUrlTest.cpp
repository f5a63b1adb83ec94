// GetMap and capabilities addresses, percent-encoding, the axis order of
// each version and system, cache extensions and cache names (checked
// against Python's hashlib).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"
#include "web/WebTestKit.h"
#include "web/cjbk/TileCache.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsUrl.h"

namespace wms_url_test {
using webtest::N;
using webtest::W;

// The third number has nine decimals on purpose: the addresses below must show it rounded to
// eight, 139.12345679, while 140 is written without a decimal point. The layer "a b" shows that
// each name is escaped on its own and the comma between names stays plain. Styles and format keep
// their defaults, which appear as "STYLES=" and "FORMAT=image%2Fpng".
WmsMapRequest Request(const std::u16string& base, const std::u16string& version, const std::u16string& srs) {
  WmsMapRequest q;
  q.baseUrl = base;
  q.version = version;
  q.srs = srs;
  q.rect = _FRECT(139.123456789, 35.5, 140, 36.25);
  q.width = 256;
  q.height = 128;
  q.layers = {u"roads", u"a b"};
  return q;
}

// Whole addresses are compared, so the order of the parameters and the separator after the base
// are fixed as well as the values. A parameter that is added or moved must be changed in each
// expected string here.
TEST(WmsUrl, GetMapStrings) {
  struct Case {
    const char16_t* base;
    const char16_t* version;
    const char16_t* srs;
    const char16_t* want;
  };
  const Case cases[] = {
      {u"http://h/wms", u"1.1.1", u"EPSG:4326",
       u"http://h/wms?VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG%3A4326&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      // An open query gets "&", one ending in "?" or "&" nothing.
      {u"http://h/cgi?map=x.map", u"1.1.1", u"EPSG:4326",
       u"http://h/cgi?map=x.map&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG%3A4326&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      {u"http://h/wms?", u"1.1.1", u"EPSG:4326",
       u"http://h/wms?VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG%3A4326&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      {u"http://h/wms?map=x&", u"1.1.1", u"EPSG:4326",
       u"http://h/wms?map=x&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG%3A4326&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      // 1.3.0: CRS, latitude first for the geographic EPSG systems.
      {u"http://h/wms", u"1.3.0", u"EPSG:4326",
       u"http://h/wms?VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG%3A4326&BBOX=35.5,139.12345679,36.25,140"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      {u"http://h/wms", u"1.3.0", u"CRS:84",
       u"http://h/wms?VERSION=1.3.0&REQUEST=GetMap&CRS=CRS%3A84&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
      {u"http://h/wms", u"1.3.0", u"",
       u"http://h/wms?VERSION=1.3.0&REQUEST=GetMap&CRS=&BBOX=139.12345679,35.5,140,36.25"
       u"&WIDTH=256&HEIGHT=128&LAYERS=roads,a%20b&STYLES=&FORMAT=image%2Fpng"},
  };
  for (const Case& c : cases) EXPECT_EQ(N(MakeGetMapUrl(Request(c.base, c.version, c.srs))), N(c.want));
  // Without a base there is nothing to ask, so the result is an empty text and not a bare query.
  EXPECT_EQ(MakeGetMapUrl(Request(u"", u"1.1.1", u"EPSG:4326")), u"");
  // A style or system text cannot add parameters.
  WmsMapRequest q = Request(u"http://h/wms", u"1.1.1", u"EPSG:4326&LAYERS=secret");
  // Within a value "&" becomes %26 and "=" becomes %3D, so "default&X=1" stays one value,
  // default%26X%3D1.
  q.styles = u"default&X=1";
  const std::u16string url = MakeGetMapUrl(q);
  // The plain "&" that ends the searched text is the separator before the next parameter. It shows
  // that the value stops there and that nothing of it was left unescaped.
  EXPECT_NE(url.find(u"SRS=EPSG%3A4326%26LAYERS%3Dsecret&"), std::u16string::npos);
  EXPECT_NE(url.find(u"STYLES=default%26X%3D1&"), std::u16string::npos);
}

// The answer decides whether a 1.3.0 box is written y first. Prefixes match in either letter case,
// and the URN form works with an empty version ("EPSG::4326") as well as with a filled one
// ("EPSG:6.3:6668").
TEST(WmsUrl, AxisOrderBySystem) {
  struct Case {
    const char16_t* srs;
    int latFirst;
  };
  // The code must match as a whole: EPSG:43260 begins with 4326 but is another system. A bare
  // "4326" has no authority in front and gives 0, as do the projected systems 3857 and 6677.
  // CRS:84 gives 0 because it is longitude first by definition.
  const Case cases[] = {{u"EPSG:4326", 1}, {u"epsg:4326", 1}, {u"EPSG:4612", 1}, {u"EPSG:6668", 1},
                        {u"urn:ogc:def:crs:EPSG::4326", 1}, {u"URN:OGC:DEF:CRS:EPSG:6.3:6668", 1},
                        {u"CRS:84", 0}, {u"EPSG:3857", 0}, {u"EPSG:6677", 0}, {u"EPSG:43260", 0},
                        {u"urn:ogc:def:crs:OGC:1.3:CRS84", 0}, {u"", 0}, {u"4326", 0}};
  for (const Case& c : cases) EXPECT_EQ(WmsIsLatFirstCrs(c.srs), c.latFirst) << N(c.srs);
  WmsMapRequest q = Request(u"http://h/wms", u"1.3.0", u"EPSG:6668");
  EXPECT_NE(MakeGetMapUrl(q).find(u"BBOX=35.5,139.12345679,36.25,140&"), std::u16string::npos);
  // With axisSwap at 0 the box stays x first even for version 1.3.0 and a latitude-first system,
  // so the swap needs the version, the system and this flag together.
  q.axisSwap = 0;
  EXPECT_NE(MakeGetMapUrl(q).find(u"BBOX=139.12345679,35.5,140,36.25&"), std::u16string::npos);
  // 1.1.1 is x first whatever the system.
  EXPECT_NE(MakeGetMapUrl(Request(u"http://h/wms", u"1.1.1", u"EPSG:6668")).find(u"BBOX=139.12345679,35.5,"),
            std::u16string::npos);
}

// The text is first turned into bytes of the code page and then escaped byte by byte. Letters,
// digits and "*-._" stay as they are. A space becomes %20, not "+", and "~" is escaped too. The
// same two characters take six escapes in UTF-8 and four in Shift_JIS.
TEST(WmsUrl, Escapes) {
  struct Case {
    const char16_t* text;
    int codePage;
    const char* want;
  };
  const Case cases[] = {
      {u"a b~", 65001, "a%20b%7E"},
      {u"*-._AZaz09", 65001, "*-._AZaz09"},
      {u"地図 quad", 65001, "%E5%9C%B0%E5%9B%B3%20quad"},
      // Shift_JIS: each double-byte character as two escapes.
      {u"地図 quad", 932, "%92%6E%90%7D%20quad"},
      {u"", 65001, ""},
      {u"a/b:c,d", 65001, "a%2Fb%3Ac%2Cd"},
  };
  for (const Case& c : cases) EXPECT_EQ(N(UrlEscape(c.text, c.codePage)), c.want) << N(c.text);
  // "n" (0x6E) is a plain letter, but as the trail byte of a Shift_JIS
  // character it is escaped together with its lead byte.
  EXPECT_EQ(UrlEscapeBytes(std::string("\x92\x6E", 2), 932), "%92%6E");
  // In UTF-8 the byte 0x92 does not take the next one with it: it is escaped alone and 0x6E stays
  // the letter "n".
  EXPECT_EQ(UrlEscapeBytes(std::string("\x92\x6E", 2), 65001), "%92n");
}

// Without a code page argument UrlEscape takes the one from the settings: UTF-8 while nothing is
// set, and the new value from the very next call after it is written.
TEST(WmsUrl, TheCodePageSetting) {
  webtest::SettingsScope settings;
  EXPECT_EQ(N(UrlEscape(u"図")), "%E5%9B%B3");
  HxConfWriteInt(u"Wms", u"UrlCodePage", 932);
  EXPECT_EQ(N(UrlEscape(u"図")), "%90%7D");
}

// The format is matched in any letter case, and variants such as "png8" or a "; mode=8bit" suffix
// do not change the extension. An empty format falls back to .png.
TEST(WmsUrl, CacheExtensions) {
  struct Case {
    const char16_t* format;
    const char16_t* ext;
  };
  const Case cases[] = {{u"image/jpeg", u".jpg"}, {u"image/JPG", u".jpg"}, {u"image/png", u".png"},
                        {u"image/png8", u".png"}, {u"image/png; mode=8bit", u".png"}, {u"image/gif", u".gif"},
                        {u"image/tiff", u".tif"}, {u"image/GeoTIFF", u".tif"}, {u"", u".png"}};
  for (const Case& c : cases) EXPECT_EQ(WmsCacheExtension(c.format), c.ext) << N(c.format);
}

// The last argument picks the service, 0 for WMS and 1 for WMTS. The base is joined by the same
// rule as for GetMap: "?" after a plain address, "&" after an open query.
TEST(WmsUrl, CapabilitiesStrings) {
  EXPECT_EQ(MakeCapabilitiesUrl(u"http://h/wms", u"1.3.0", 0),
            u"http://h/wms?VERSION=1.3.0&REQUEST=GetCapabilities&SERVICE=WMS");
  EXPECT_EQ(MakeCapabilitiesUrl(u"http://h/wms?map=a", u"1.0.0", 1),
            u"http://h/wms?map=a&VERSION=1.0.0&REQUEST=GetCapabilities&SERVICE=WMTS");
  EXPECT_EQ(MakeCapabilitiesUrl(u"", u"1.3.0", 0), u"");
}

TEST(WmsUrl, CacheNamesAreTheSha1OfTheUtf16Text) {
  webtest::SettingsScope settings;
  // The folder is set before any name is made, so that the expected path below is known.
  HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
  const std::u16string url = u"http://h/wms?VERSION=1.1.1&LAYERS=%E5%9C%B0&TITLE=地図";
  const std::filesystem::path script = settings.Dir().Path("sha1.py");
  // The stream is a temporary, closed at the end of the statement, so the script is complete on
  // disk before Python starts. The codec 'utf-16-le' writes no byte order mark; with one the
  // digest would differ.
  std::ofstream(script) << "import hashlib,sys\nprint(hashlib.sha1(open(sys.argv[1],'rb').read().decode('utf-8')"
                           ".encode('utf-16-le')).hexdigest())\n";
  const std::filesystem::path text = settings.Dir().Path("url.txt");
  std::ofstream(text, std::ios::binary) << N(url);
  const std::filesystem::path out = settings.Dir().Path("sha1.out");
  ASSERT_EQ(testproc::Run({"/usr/bin/python3", script.string(), text.string()}, out), 0);
  // Python's print ends the digest with a line end, which has to go before the comparison.
  std::string digest = webtest::ReadText(out);
  while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
  ASSERT_EQ(digest.size(), 40u);
  const std::u16string name = WmsCacheFileName(url, u".png");
  // hexdigest() gives lower case, so the cache name must use lower-case digits too.
  EXPECT_EQ(N(name), N(settings.Dir().WPath("cache")) + "/" + digest + ".png");
}

}  // namespace wms_url_test

namespace wms_url_test {

TEST(WmsCache, FilesOlderThanCacheDaysAreRemoved) {
  webtest::SettingsScope settings;
  HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
  // The names below are appended directly, so the returned folder has to end in a separator, and
  // it has to exist by now for the files to be created.
  const std::string folder = N(WmsCacheFolder());
  const auto now = std::filesystem::file_time_type::clock::now();
  for (int days : {0, 6, 8, 30}) {
    const std::string path = folder + "f" + std::to_string(days) + ".png";
    std::ofstream(path) << "x";
    // The extra hour keeps each file clear of a whole-day border. With a limit of 7 days (168
    // hours), f6 is 145 hours old and stays, while f8 is 193 hours old and goes.
    std::filesystem::last_write_time(path, now - std::chrono::hours(24 * days + 1));
  }
  // Zero days means no sweep, although all four files are older than this moment. The call comes
  // first so that the next count shows nothing was taken here.
  EXPECT_EQ(WmsSweepCache(0), 0);
  EXPECT_EQ(WmsSweepCache(7), 2);
  EXPECT_TRUE(std::filesystem::exists(folder + "f0.png"));
  EXPECT_TRUE(std::filesystem::exists(folder + "f6.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "f8.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "f30.png"));
}

}  // namespace wms_url_test
