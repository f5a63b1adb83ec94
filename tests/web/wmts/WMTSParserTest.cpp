// The capabilities parser.
#include <gtest/gtest.h>

#include "web/wmts/WMTSParser.h"

namespace {

// One document holds the regular case next to the irregular ones: repeated titles, corners split
// by a blank or a comma, a corner with one number, two limits for the same matrix, layers without
// a format or a set link, a matrix without sizes and a set without a CRS. The checks below depend
// on the order of the repeated elements, so keep it when editing.
const char kCaps[] = R"(<?xml version="1.0"?>
<Capabilities xmlns="http://www.opengis.net/wmts/1.0" xmlns:ows="http://www.opengis.net/ows/1.1"
    xmlns:xlink="http://www.w3.org/1999/xlink" version="1.0.0">
  <ows:ServiceIdentification><ows:Title>First</ows:Title><ows:Title>Tiles</ows:Title></ows:ServiceIdentification>
  <ows:OperationsMetadata>
    <ows:Operation name="GetCapabilities"><ows:DCP><ows:HTTP><ows:Get xlink:href="http://caps/"/></ows:HTTP></ows:DCP></ows:Operation>
    <ows:Operation name="GetTile"><ows:DCP><ows:HTTP><ows:Get xlink:href="http://tiles/wmts?a=1&amp;"/></ows:HTTP></ows:DCP></ows:Operation>
  </ows:OperationsMetadata>
  <Contents>
    <Layer>
      <ows:Title>Base</ows:Title><ows:Title>Second title</ows:Title>
      <ows:WGS84BoundingBox><ows:LowerCorner>120 20</ows:LowerCorner><ows:UpperCorner>150,46</ows:UpperCorner></ows:WGS84BoundingBox>
      <ows:BoundingBox><ows:LowerCorner>1 2</ows:LowerCorner><ows:UpperCorner>3</ows:UpperCorner></ows:BoundingBox>
      <ows:Identifier>base</ows:Identifier>
      <Style isDefault="true"><ows:Identifier>default</ows:Identifier></Style>
      <Format>image/png</Format><Format>image/jpeg</Format>
      <TileMatrixSetLink><TileMatrixSet>GLOBAL_WEBMERCATOR</TileMatrixSet>
        <TileMatrixSetLimits>
          <TileMatrixLimits><TileMatrix>05</TileMatrix><MinTileRow>10</MinTileRow><MaxTileRow>14</MaxTileRow><MinTileCol>26</MinTileCol><MaxTileCol>29</MaxTileCol></TileMatrixLimits>
          <TileMatrixLimits><TileMatrix>05</TileMatrix><MinTileRow>0</MinTileRow><MaxTileRow>0</MaxTileRow><MinTileCol>0</MinTileCol><MaxTileCol>0</MaxTileCol></TileMatrixLimits>
        </TileMatrixSetLimits>
      </TileMatrixSetLink>
      <ResourceURL format="image/png" resourceType="tile" template="http://t/{TileMatrix}/{TileCol}/{TileRow}.png"/>
      <ResourceURL format="text/xml" resourceType="FeatureInfo" template="http://t/info/{TileMatrix}"/>
    </Layer>
    <Layer><ows:Identifier>noformat</ows:Identifier><TileMatrixSetLink><TileMatrixSet>x</TileMatrixSet></TileMatrixSetLink></Layer>
    <Layer><ows:Identifier>noset</ows:Identifier><Format>image/png</Format></Layer>
    <TileMatrixSet>
      <ows:Identifier>GLOBAL_WEBMERCATOR</ows:Identifier>
      <ows:SupportedCRS>urn:ogc:def:crs:EPSG::3857</ows:SupportedCRS>
      <WellKnownScaleSet>urn:ogc:def:wkss:OGC:1.0:GoogleMapsCompatible</WellKnownScaleSet>
      <TileMatrix><ows:Identifier>00</ows:Identifier><ScaleDenominator>559082264.0287178</ScaleDenominator>
        <TopLeftCorner>-20037508.3428 20037508.3428</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight>
        <MatrixWidth>1</MatrixWidth><MatrixHeight>1</MatrixHeight></TileMatrix>
      <TileMatrix><ows:Identifier>01</ows:Identifier><TopLeftCorner>20037508.3428 -20037508.3428</TopLeftCorner>
        <MatrixWidth>2</MatrixWidth><MatrixHeight>2</MatrixHeight></TileMatrix>
    </TileMatrixSet>
    <TileMatrixSet><ows:Identifier>nocrs</ows:Identifier><TileMatrix><ows:Identifier>0</ows:Identifier></TileMatrix></TileMatrixSet>
  </Contents>
</Capabilities>)";

}  // namespace

TEST(WMTSParser, LayersSetsTitleAndAddress) {
  WMTSParser parser;
  // The size leaves out the terminating zero of the literal, which is not part of the XML.
  ASSERT_EQ(parser.ParseBytes(kCaps, sizeof kCaps - 1), 1);
  // The service has two titles and the last one counts, whereas a layer keeps its first, "Base".
  EXPECT_EQ(parser.m_strTitle, u"Tiles");
  // The address comes from the operation named GetTile, not from GetCapabilities listed before it,
  // and its "&amp;" arrives decoded.
  EXPECT_EQ(parser.m_strGetTileUrl, u"http://tiles/wmts?a=1&");
  // A layer is kept only if it has both a format and a link to a tile matrix set, so "noformat"
  // and "noset" are dropped.
  ASSERT_EQ(parser.m_layers.size(), 1u);
  const WmtsLayer& l = parser.m_layers[0];
  EXPECT_EQ(l.id, u"base");
  // The style has an Identifier element of its own, which must not replace the layer's id.
  EXPECT_EQ(l.style, u"default");
  EXPECT_EQ(l.title, u"Base");
  EXPECT_EQ(l.formats, (std::vector<std::u16string>{u"image/png", u"image/jpeg"}));
  EXPECT_EQ(l.tileSetIds, (std::vector<std::u16string>{u"GLOBAL_WEBMERCATOR"}));
  EXPECT_EQ(l.tmpl, u"http://t/info/{TileMatrix}");  // the last ResourceURL
  // The upper corner is written "150,46" and the lower one "120 20": a comma and a blank both
  // separate the numbers.
  EXPECT_DOUBLE_EQ(l.rectWgs84.x2, 150);
  EXPECT_DOUBLE_EQ(l.rectWgs84.y2, 46);
  EXPECT_DOUBLE_EQ(l.rect.x2, 3);
  EXPECT_DOUBLE_EQ(l.rect.y2, 0);  // a missing number reads 0
  ASSERT_EQ(l.limits.count(u"05"), 1u);
  // The order here is first column, first row, last column, last row, while the document lists
  // rows before columns.
  EXPECT_EQ(l.limits.at(u"05"), (WmtsLimits{26, 10, 29, 14}));  // the first of the two
  // The set "nocrs" has a matrix but no SupportedCRS and is left out.
  ASSERT_EQ(parser.m_tileSets.size(), 1u);
  const WmtsTileMatrixSet& s = parser.m_tileSets[0];
  EXPECT_EQ(s.crs, u"urn:ogc:def:crs:EPSG::3857");
  ASSERT_EQ(s.matrices.size(), 2u);
  EXPECT_EQ(s.matrices[1].tileWidth, 256);  // no TileWidth
  EXPECT_DOUBLE_EQ(s.matrices[1].scaleDenominator, 1.0);  // no ScaleDenominator
  // This corner already has x first and stays as written; the next matrix gives the same point the
  // other way round.
  EXPECT_DOUBLE_EQ(s.matrices[0].topLeft.x, -20037508.3428);
  EXPECT_DOUBLE_EQ(s.matrices[1].topLeft.x, -20037508.3428);  // swapped
  EXPECT_DOUBLE_EQ(s.matrices[1].topLeft.y, 20037508.3428);
}

// Servers write the corner in either order, so the values decide. In (90, -180) the first fits a
// latitude and the second a longitude, so they are swapped. In (-180, 90) the first is beyond any
// latitude, so they stay. For metres the signs tell: a top left corner has a negative x and a
// positive y, so (20037508.3428, -20037508.3428) is turned round.
TEST(WMTSParser, TopLeftCornerAxisGuess) {
  struct {
    double a, b, x, y;
  } cases[] = {
      {90, -180, -180, 90},
      {-180, 90, -180, 90},
      {20037508.3428, -20037508.3428, -20037508.3428, 20037508.3428},
      {-20037508.3428, 20037508.3428, -20037508.3428, 20037508.3428},
      // The guess reads the numbers, not the CRS: a corner of easting 30,
      // northing 100 is taken as latitude, longitude, and a geographic corner
      // written longitude first that fits both ranges is swapped.
      {30, 100, 100, 30},
      {10, 50, 50, 10},
  };
  for (auto c : cases) {
    _FPOINT p;
    WmtsTopLeftCorner(c.a, c.b, p);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.a << " " << c.b;
  }
}

// A Post element ahead of the Get leaves the address empty, even though a Get follows. The parse
// itself still returns 1, so a caller has to test the address separately. The document also has no
// Contents and no namespace declarations, and neither makes the parse fail.
TEST(WMTSParser, PostBeforeGetGivesNoAddress) {
  const char caps[] = R"(<Capabilities><OperationsMetadata><Operation name="GetTile"><DCP><HTTP>
    <Post xlink:href="http://post/"/><Get xlink:href="http://get/"/></HTTP></DCP></Operation></OperationsMetadata></Capabilities>)";
  WMTSParser parser;
  ASSERT_EQ(parser.ParseBytes(caps, sizeof caps - 1), 1);
  EXPECT_EQ(parser.m_strGetTileUrl, u"");
}

TEST(WMTSParser, HostileDocuments) {
  // A document with a DOCTYPE is refused as a whole, so its entity never reaches a value.
  const char doctype[] = "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><Capabilities>&a;</Capabilities>";
  WMTSParser parser;
  EXPECT_EQ(parser.ParseBytes(doctype, sizeof doctype - 1), 0);
  std::string many = "<Capabilities>";
  // The loop writes kMaxElements + 1 children, so the limit is passed whether or not the root is
  // counted.
  for (int i = 0; i <= WMTSParser::kMaxElements; ++i) many += "<a/>";
  many += "</Capabilities>";
  EXPECT_EQ(parser.ParseBytes(many.data(), many.size()), 0);
  // The same parser is used for each document, and a refused one must leave no layers behind.
  EXPECT_TRUE(parser.m_layers.empty());
  // Input that ends inside a tag is a failure, not an empty document.
  EXPECT_EQ(parser.ParseBytes("<Capab", 6), 0);
}
