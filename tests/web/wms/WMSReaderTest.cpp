// The capabilities reader on small documents: code lists, the box order of
// each system, grouping and nested layers, the first name, the overall box
// and its fallbacks, and the caps on size and layer count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "util/HxTestDir.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WMSReader.h"

namespace wms_reader_test {
using webtest::N;
using webtest::W;

struct Result {
  int ok = 0;
  std::vector<WmsLayerInfo> layers;
  std::vector<std::u16string> srs;
  std::u16string title;
  _FRECT box{};
  std::vector<std::u16string> formats;
};

Result Parse(const std::string& xml) {
  Result r;
  KvtWMSclient client;
  r.ok = KvtWMSclient::ParseCapabilitiesBytes(&client, xml.data(), xml.size(), r.layers, r.srs, r.title, r.box);
  r.formats = client.m_aServerFormats;
  return r;
}

void ExpectBox(const _FRECT& b, double x1, double y1, double x2, double y2) {
  EXPECT_DOUBLE_EQ(b.x1, x1);
  EXPECT_DOUBLE_EQ(b.y1, y1);
  EXPECT_DOUBLE_EQ(b.x2, x2);
  EXPECT_DOUBLE_EQ(b.y2, y2);
}

const char* kDoc130 = R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms">
 <Service><Name>WMS</Name><Title>The service</Title></Service>
 <Capability>
  <Request>
   <GetCapabilities><Format>text/xml</Format></GetCapabilities>
   <GetMap><Format>image/png</Format><Format>image/jpeg</Format></GetMap>
  </Request>
  <Layer>
   <Title>Root</Title>
   <CRS>EPSG:4326 EPSG:3857</CRS>
   <CRS>CRS:84</CRS>
   <EX_GeographicBoundingBox><westBoundLongitude>120</westBoundLongitude><eastBoundLongitude>150</eastBoundLongitude>
     <southBoundLatitude>20</southBoundLatitude><northBoundLatitude>50</northBoundLatitude></EX_GeographicBoundingBox>
   <Layer>
    <Name>epsg</Name><Title>EPSG box</Title><CRS>EPSG:4326</CRS>
    <BoundingBox CRS="EPSG:4326" minx="30" miny="130" maxx="40" maxy="140"/>
    <Style><Name>default</Name><Title>Style</Title></Style>
   </Layer>
   <Layer>
    <Title>Group without a name</Title>
    <Layer><Name>crs84</Name><BoundingBox CRS="CRS:84" minx="130" miny="30" maxx="140" maxy="40"/></Layer>
    <Layer><Name>geo</Name><EX_GeographicBoundingBox><westBoundLongitude>131</westBoundLongitude>
      <eastBoundLongitude>141</eastBoundLongitude><southBoundLatitude>31</southBoundLatitude>
      <northBoundLatitude>41</northBoundLatitude><Name>not a layer name</Name></EX_GeographicBoundingBox></Layer>
   </Layer>
   <Layer>
    <Name>parent</Name>
    <Layer><Name>child</Name><BoundingBox CRS="EPSG:3857" minx="100" miny="200" maxx="300" maxy="400"/></Layer>
   </Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)";

TEST(WMSReader, Version130) {
  const Result r = Parse(kDoc130);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.title, u"The service");
  EXPECT_EQ(r.srs, (std::vector<std::u16string>{u"EPSG:4326", u"EPSG:3857", u"CRS:84"}));
  EXPECT_EQ(r.formats, (std::vector<std::u16string>{u"image/png", u"image/jpeg"}));
  ASSERT_EQ(r.layers.size(), 5u);
  // Nested layers join before their parents; the grouping layer is not listed.
  EXPECT_EQ(r.layers[0].Name, u"epsg");
  EXPECT_EQ(r.layers[1].Name, u"crs84");
  EXPECT_EQ(r.layers[2].Name, u"geo");
  EXPECT_EQ(r.layers[3].Name, u"child");
  EXPECT_EQ(r.layers[4].Name, u"parent");
  // The first Name and Title stay (not the style's).
  EXPECT_EQ(r.layers[0].Title, u"EPSG box");
  // The geographic box is the layer's own EX_GeographicBoundingBox or its
  // parent's; a BoundingBox never takes its place but is kept by system.
  ExpectBox(r.layers[0].Box, 120, 20, 150, 50);
  ExpectBox(r.layers[2].Box, 131, 31, 141, 41);
  ExpectBox(r.layers[3].Box, 120, 20, 150, 50);
  // Latitude-first box of EPSG:4326; CRS:84 as written; a projected system's box x first.
  ASSERT_EQ(r.layers[0].boxes.size(), 1u);
  EXPECT_EQ(r.layers[0].boxes[0].crs, u"EPSG:4326");
  ExpectBox(r.layers[0].boxes[0].box, 130, 30, 140, 40);
  ASSERT_EQ(r.layers[1].boxes.size(), 1u);
  EXPECT_EQ(r.layers[1].boxes[0].crs, u"CRS:84");
  ExpectBox(r.layers[1].boxes[0].box, 130, 30, 140, 40);
  ASSERT_EQ(r.layers[3].boxes.size(), 1u);
  ExpectBox(r.layers[3].boxes[0].box, 100, 200, 300, 400);
  // The codes are the root's, handed on through the group, and their own.
  const std::vector<std::u16string> rootCodes{u"EPSG:4326", u"EPSG:3857", u"CRS:84"};
  for (const WmsLayerInfo& l : r.layers) {
    EXPECT_EQ(l.crsList, rootCodes) << N(l.Name);
    EXPECT_EQ(l.CRS, u"EPSG:4326");
  }
  // The overall box is the root's EX_GeographicBoundingBox.
  ExpectBox(r.box, 120, 20, 150, 50);
}

TEST(WMSReader, Version111) {
  const char* doc = R"(<?xml version="1.0"?>
<WMT_MS_Capabilities version="1.1.1">
 <Service><Title>Old</Title><Title>Last title wins</Title></Service>
 <Capability><Request><GetMap><Format>image/gif</Format><DCPType/></GetMap></Request>
  <Layer>
   <SRS>EPSG:4326,EPSG:6668
     EPSG:3857</SRS>
   <LatLonBoundingBox minx="125.5" miny="25" maxx="146" maxy="46"/>
   <Layer><Name>a</Name><BoundingBox SRS="EPSG:4326" minx="130" miny="30" maxx="140" maxy="40"/></Layer>
  </Layer>
 </Capability>
</WMT_MS_Capabilities>)";
  const Result r = Parse(doc);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.title, u"Last title wins");
  EXPECT_EQ(r.srs, (std::vector<std::u16string>{u"EPSG:4326", u"EPSG:6668", u"EPSG:3857"}));
  EXPECT_EQ(r.formats, (std::vector<std::u16string>{u"image/gif"}));
  ASSERT_EQ(r.layers.size(), 1u);
  // An SRS attribute (no CRS): x first, kept under its system; the layer's
  // geographic box is its parent's LatLonBoundingBox and its codes the root's.
  ASSERT_EQ(r.layers[0].boxes.size(), 1u);
  EXPECT_EQ(r.layers[0].boxes[0].crs, u"EPSG:4326");
  ExpectBox(r.layers[0].boxes[0].box, 130, 30, 140, 40);
  ExpectBox(r.layers[0].Box, 125.5, 25, 146, 46);
  EXPECT_EQ(r.layers[0].crsList, r.srs);
  EXPECT_EQ(r.layers[0].CRS, u"EPSG:4326");
  ExpectBox(r.box, 125.5, 25, 146, 46);
}

// Codes are handed down and added to: a 1.1.1 child lists its parent's SRS
// and its own; without a geographic box anywhere a layer takes the box of a
// geographic BoundingBox before any other.
TEST(WMSReader, CodesAreInheritedAndABoundingBoxStandsInForAMissingGeographicBox) {
  const Result r = Parse(R"(<WMT_MS_Capabilities version="1.1.1"><Capability><Layer>
    <SRS>EPSG:4326</SRS>
    <Layer><Name>parent</Name><SRS>EPSG:3857</SRS>
      <BoundingBox SRS="EPSG:3857" minx="-100" miny="-200" maxx="100" maxy="200"/>
      <BoundingBox SRS="EPSG:4326" minx="1" miny="2" maxx="3" maxy="4"/>
      <Layer><Name>child</Name><SRS>EPSG:6668 EPSG:3857</SRS>
        <BoundingBox SRS="EPSG:3857" minx="-10" miny="-20" maxx="10" maxy="20"/></Layer>
    </Layer></Layer></Capability></WMT_MS_Capabilities>)");
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(r.layers.size(), 2u);
  const WmsLayerInfo& child = r.layers[0];
  const WmsLayerInfo& parent = r.layers[1];
  EXPECT_EQ(parent.crsList, (std::vector<std::u16string>{u"EPSG:4326", u"EPSG:3857"}));
  EXPECT_EQ(child.crsList, (std::vector<std::u16string>{u"EPSG:4326", u"EPSG:3857", u"EPSG:6668"}));
  ExpectBox(parent.Box, 1, 2, 3, 4);
  ExpectBox(child.Box, 1, 2, 3, 4);
  // The child's own EPSG:3857 box replaces its parent's.
  ASSERT_EQ(child.boxes.size(), 2u);
  EXPECT_EQ(child.boxes[0].crs, u"EPSG:3857");
  ExpectBox(child.boxes[0].box, -10, -20, 10, 20);
}

TEST(WMSReader, WithoutACodeListTheFirstLayerGivesCodeAndBox) {
  const Result r = Parse(R"(<WMS_Capabilities><Capability><Layer>
    <Layer><Name>first</Name><CRS>EPSG:6668</CRS><EX_GeographicBoundingBox><westBoundLongitude>1</westBoundLongitude>
     <eastBoundLongitude>2</eastBoundLongitude><southBoundLatitude>3</southBoundLatitude>
     <northBoundLatitude>4</northBoundLatitude></EX_GeographicBoundingBox></Layer>
    <Layer><Name>second</Name><CRS>EPSG:4326</CRS></Layer></Layer></Capability></WMS_Capabilities>)");
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.srs, (std::vector<std::u16string>{u"EPSG:6668"}));
  ExpectBox(r.box, 1, 3, 2, 4);
}

// With a code list but no overall box, or an empty one, the overall box is
// the first listed layer's.
TEST(WMSReader, AnEmptyOverallBoxIsTheFirstLayersBox) {
  const std::string child =
      "<Layer><Name>a</Name><LatLonBoundingBox minx=\"130\" miny=\"30\" maxx=\"140\" maxy=\"40\"/></Layer>"
      "<Layer><Name>b</Name><LatLonBoundingBox minx=\"1\" miny=\"2\" maxx=\"3\" maxy=\"4\"/></Layer>";
  const struct {
    const char* name;
    std::string rootBox;
  } cases[] = {
      {"no box", ""},
      {"no width", "<LatLonBoundingBox minx=\"125\" miny=\"25\" maxx=\"125\" maxy=\"46\"/>"},
      {"no height", "<LatLonBoundingBox minx=\"125\" miny=\"25\" maxx=\"146\" maxy=\"25\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Parse("<WMT_MS_Capabilities version=\"1.1.1\"><Capability><Layer><SRS>EPSG:4326</SRS>" +
                           c.rootBox + child + "</Layer></Capability></WMT_MS_Capabilities>");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.srs, (std::vector<std::u16string>{u"EPSG:4326"}));
    ASSERT_EQ(r.layers.size(), 2u);
    ExpectBox(r.box, 130, 30, 140, 40);
  }
}

TEST(WMSReader, EdgesOfTheWalk) {
  struct Case {
    const char* name;
    std::string xml;
    int ok;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {"an empty Name does not take its sibling", "<C><Layer><Layer><Name/><Title>t</Title></Layer>"
                                                  "<Layer><Title/><Name>x</Name></Layer></Layer></C>", 1, {u"x"}},
      {"an element inside Name is still walked", "<C><Layer><Layer><Name><Layer><Name>inner</Name></Layer></Name>"
                                                 "</Layer></Layer></C>", 1, {u"inner"}},
      {"no layer", "<C><Service><Title>t</Title></Service></C>", 0, {}},
      {"a truncated document keeps the closed layers",
       "<C><Layer><Layer><Name>done</Name></Layer><Layer><Name>open</Name>", 1, {u"done"}},
      {"not XML", "\x01\x02garbage", 0, {}},
      {"an entity is not expanded", "<!DOCTYPE C [<!ENTITY e \"boom\">]><C><Layer><Layer><Name>&e;</Name></Layer></Layer></C>",
       0, {}},
      {"empty layers", "<C><Layer/><Layer><Layer/><Layer><Name>n</Name></Layer></Layer></C>", 1, {u"n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Parse(c.xml);
    EXPECT_EQ(r.ok, c.ok);
    std::vector<std::u16string> names;
    for (const WmsLayerInfo& l : r.layers) names.push_back(l.Name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(WMSReader, DeepNestingNeitherCrashesNorRecurses) {
  std::string xml = "<C><Layer>";
  for (int i = 0; i < 5000; ++i) xml += "<Layer><Name>n</Name>";
  for (int i = 0; i < 5000; ++i) xml += "</Layer>";
  xml += "</Layer></C>";
  const Result r = Parse(xml);  // the XML parser's depth limit may stop it; no crash either way
  EXPECT_LE(r.layers.size(), 5000u);
}

TEST(WMSReader, AtMost100000Layers) {
  std::string xml = "<C><Layer>";
  for (int i = 0; i <= 100000; ++i) xml += "<Layer><Name>" + std::to_string(i) + "</Name></Layer>";
  xml += "</Layer></C>";
  WMSReader reader;
  reader.ReadBytes(xml.data(), xml.size());
  EXPECT_EQ(reader.layers.size(), WMSReader::kMaxLayers);
  EXPECT_EQ(reader.truncated, 1);
  EXPECT_EQ(reader.layers.back().Name, u"99999");
}

TEST(WMSReader, ADocumentAbove16MiBIsRefused) {
  HxTestDir dir;
  const std::string head = "<C><Layer><Layer><Name>n</Name></Layer></Layer><!--";
  const std::string tail = "--></C>";
  for (uint64_t size : {WMSReader::kMaxDocumentBytes, WMSReader::kMaxDocumentBytes + 1}) {
    SCOPED_TRACE(size);
    const std::string path = dir.Path("caps.xml");
    {
      std::ofstream out(path, std::ios::binary);
      out << head << std::string(size - head.size() - tail.size(), 'x') << tail;
    }
    ASSERT_EQ(std::filesystem::file_size(path), size);
    KvtWMSclient client;
    std::vector<WmsLayerInfo> layers;
    std::vector<std::u16string> srs;
    std::u16string title;
    _FRECT box{};
    EXPECT_EQ(KvtWMSclient::ParseCapabilities(&client, W(path), layers, srs, title, box),
              size <= WMSReader::kMaxDocumentBytes ? 1 : 0);
  }
}

}  // namespace wms_reader_test

namespace wms_reader_test {

// MapProxy and MapServer write 1.1.1 documents with a DOCTYPE naming the
// DTD and an internal subset; the DTD is never fetched, the document is read.
TEST(WMSReader, ADoctypeWithAnInternalSubsetIsRead) {
  const Result r = Parse(R"(<?xml version="1.0"?>
<!DOCTYPE WMT_MS_Capabilities SYSTEM "http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd"
 [
 <!ELEMENT VendorSpecificCapabilities EMPTY>
 ]>  <!-- end of DOCTYPE declaration -->
<WMT_MS_Capabilities version="1.1.1"><Service><Title>Proxy</Title></Service>
<Capability><Layer><SRS>EPSG:4326</SRS><Layer><Name>quads</Name>
<LatLonBoundingBox minx="130" miny="30" maxx="140" maxy="40"/></Layer></Layer></Capability></WMT_MS_Capabilities>)");
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.title, u"Proxy");
  ASSERT_EQ(r.layers.size(), 1u);
  ExpectBox(r.layers[0].Box, 130, 30, 140, 40);
}

}  // namespace wms_reader_test
