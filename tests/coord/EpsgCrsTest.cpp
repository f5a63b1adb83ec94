/*
 * Checks the translation between EPSG codes, text references to them and the coordinate block that
 * describes a map frame. One direction runs from a code or text into the fields of EpsgCrs and
 * through ApplyTo into a block; BlockFromEpsgCode goes there in one call. The other runs from a
 * block to a code through GetEpsgCode and EpsgCodeFromBlock, which have to agree. The datum number
 * is shared by both directions: 0 for Tokyo, 1 for JGD2000, 2 for JGD2011. The last test asks
 * projinfo what the UTM codes mean, so its answers do not rest on the program's own tables.
 */
#include "coord/EpsgCrs.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "PackedValue.h"
#include "ToolRunner.h"

TEST(EpsgCrs, codeTable) {
  // A code fills either kei (6677 is plane zone 9) or zone (32654 is UTM zone 54), or neither for
  // degree frames. Datum 1 covers JGD2000 as well as the WGS codes, so the wgs84 and wgs72 flags
  // are what separate 3100 from 32654 and 32254. 32654 and 32754 give equal rows: these fields do
  // not tell the hemisphere. An unknown code such as 1234 keeps its Code but has Status 0.
  struct Case { int code, kei, zone, datum, wgs84, wgs72, merc, status; } cases[] = {
      {6677, 9, 0, 2, 0, 0, 0, 1},   {2451, 9, 0, 1, 0, 0, 0, 1},  {30169, 9, 0, 0, 0, 0, 0, 1},
      {32654, 0, 54, 1, 1, 0, 0, 1}, {32754, 0, 54, 1, 1, 0, 0, 1}, {32254, 0, 54, 1, 0, 1, 0, 1},
      {25832, 0, 32, 0, 0, 0, 0, 2}, {3095, 0, 54, 0, 0, 0, 0, 1},  {3100, 0, 54, 1, 0, 0, 0, 1},
      {6691, 0, 54, 2, 0, 0, 0, 1},  {3857, 0, 0, 1, 0, 0, 1, 1},   {900913, 0, 0, 1, 0, 0, 1, 1},
      {4326, 0, 0, 1, 1, 0, 0, 1},   {6668, 0, 0, 2, 0, 0, 0, 1},   {4301, 0, 0, 0, 0, 0, 0, 1},
      {1234, 0, 0, 0, 0, 0, 0, 0},
  };
  for (auto c : cases) {
    EpsgCrs e(c.code);
    EXPECT_EQ(e.Code, c.code);
    EXPECT_EQ(e.Kei, c.kei) << c.code;
    EXPECT_EQ(e.Zone, c.zone) << c.code;
    EXPECT_EQ(e.Datum, c.datum) << c.code;
    EXPECT_EQ(e.Wgs84, c.wgs84) << c.code;
    EXPECT_EQ(e.Wgs72, c.wgs72) << c.code;
    EXPECT_EQ(e.Mercator, c.merc) << c.code;
    EXPECT_EQ(e.Status, c.status) << c.code;
  }
}

TEST(EpsgCrs, namesAndApplying) {
  EXPECT_EQ(EpsgCrs(6677).GetName(), u"世界測地系 9 系 JGD2011");
  EXPECT_EQ(EpsgCrs(32654).GetName(), u"WGS84 UTM Zone:54");
  EXPECT_EQ(EpsgCrs(3857).GetName(), u"世界測地系 経緯度");
  EXPECT_EQ(EpsgCrs(1).GetName(), u"");
  _COORDINFO block = ZeroCoordInfo();
  EXPECT_EQ(EpsgCrs(6677).ApplyTo(block), 1);
  EXPECT_EQ(V(block.CoordType), 1);
  EXPECT_EQ(V(block.RectKei), 9u);
  EXPECT_EQ(V(block.JGD), 2);
  // Applied over the block that 6677 has just filled, so CoordType has to change from plane (1) to
  // degrees (2). Web Mercator counts as a degree frame with a flag, not as a plane in metres.
  EXPECT_EQ(EpsgCrs(900913).ApplyTo(block), 1);
  EXPECT_EQ(V(block.CoordType), 2);
  EXPECT_EQ(V(block.WebMercator), 1);
  _COORDINFO kept = ZeroCoordInfo();
  EXPECT_EQ(EpsgCrs(1234).ApplyTo(kept), 0);
  EXPECT_EQ(V(kept.CoordType), 0);
}

TEST(EpsgCrs, parsingTexts) {
  struct Case { const char16_t* text; int code; } cases[] = {
      {u"EPSG:4326", 4326}, {u"epsg:4326", 4326}, {u"4326", 4326},
      {u"urn:ogc:def:crs:EPSG::6677", 6677}, {u"urn:ogc:def:crs:EPSG::6668", 6668}, {u"none", 0}};
  for (auto c : cases) {
    EpsgCrs e;
    e.Parse(c.text);
    EXPECT_EQ(e.Code, c.code) << c.code;
  }
  // An empty text is refused with 0 and leaves the earlier code in place, whereas "none" above
  // ends with code 0 on a new object.
  EpsgCrs e(6677);
  EXPECT_EQ(e.Parse(u""), 0);
  EXPECT_EQ(e.Code, 6677);
  EXPECT_EQ(e.ParseA("EPSG:6668"), 1);
  EXPECT_EQ(e.Datum, 2);
}

TEST(EpsgCrs, codesOfFrames) {
  _COORDINFO b = ZeroCoordInfo();
  b.CoordType = 2;
  b.JGD = 1;
  EXPECT_EQ(CoordInfo::GetEpsgCode(b), 4612);
  b.CoordType = 1;
  b.RectKei = 9;
  b.JGD = 0;
  EXPECT_EQ(CoordInfo::GetEpsgCode(b), 30169);
  b.JGD = 2;
  EXPECT_EQ(CoordInfo::GetEpsgCode(b), 6677);
  int code = 0;
  // The code reported to pages: JGD2011 plane frames get their own codes.
  EXPECT_EQ(EpsgCodeFromBlock(b, &code), 1);
  EXPECT_EQ(code, 6677);
  // GetEpsgCode goes by the plane zone while RectKei is set, so it is cleared before the UTM zone
  // is tried. The codes run on by zone: JGD2011 has 6688 for zone 51, hence 6688 + 3 = 6691 for
  // zone 54.
  b.RectKei = 0;
  b.UtmZone = 54;
  EXPECT_EQ(CoordInfo::GetEpsgCode(b), 6691);
  EpsgCodeFromBlock(b, &code);
  EXPECT_EQ(code, 6691);
  b.JGD = 1;
  b.RectQP[0] = _FPOINT(400000, 3900000);
  EpsgCodeFromBlock(b, &code);
  EXPECT_EQ(code, 3100);
  b.JGD = 0;
  EpsgCodeFromBlock(b, &code);
  EXPECT_EQ(code, 3095);
  EXPECT_EQ(CoordInfo::GetEpsgCode(b), 3095);
  b.CoordType = 3;
  // A frame type without a code returns 0 and also overwrites the output, which still held 3095.
  EXPECT_EQ(EpsgCodeFromBlock(b, &code), 0);
  EXPECT_EQ(code, 0);
  // The code reported for a project is the frame's code whatever the frame:
  // degree frames (Web Mercator too), plane zones, UTM zones of either
  // hemisphere, and a local plane or a Tokyo frame outside 51..55, which
  // have none.
  struct Frame {
    int type, jgd, kei, zone;
    double northing;
    int mercator;
  };
  const Frame frames[] = {
      {2, 0, 0, 0, 0, 0},   {2, 1, 0, 0, 0, 0},       {2, 2, 0, 0, 0, 0},     {2, 1, 0, 0, 0, 1},
      {1, 0, 9, 0, 0, 0},   {1, 1, 19, 0, 0, 0},      {1, 2, 1, 0, 0, 0},     {1, 1, 0, 54, 3.9e6, 0},
      {1, 2, 0, 51, 3.9e6, 0}, {1, 1, 0, 33, -1.2e6, 0}, {1, 0, 0, 10, 3.9e6, 0}, {1, 1, 0, 0, 0, 0},
  };
  for (const Frame& f : frames) {
    _COORDINFO k = ZeroCoordInfo();
    k.CoordType = static_cast<uint8_t>(f.type);
    k.JGD = static_cast<uint8_t>(f.jgd);
    k.RectKei = static_cast<uint32_t>(f.kei);
    k.UtmZone = static_cast<uint32_t>(f.zone);
    k.RectQP[0].y = f.northing;
    k.WebMercator = f.mercator;
    int reported = -1;
    // A result of 1 does not promise a code: the Tokyo frame in zone 10 returns 1 and reports 0.
    // Starting from -1 shows that the output was really written.
    EXPECT_EQ(EpsgCodeFromBlock(k, &reported), 1);
    EXPECT_EQ(reported, CoordInfo::GetEpsgCode(k))
        << "type " << f.type << " datum " << f.jgd << " kei " << f.kei << " zone " << f.zone;
  }
  _COORDINFO c = ZeroCoordInfo();
  // The result names the kind of frame: 1 for a plane zone, 2 for degrees, 4 for UTM.
  EXPECT_EQ(BlockFromEpsgCode(3095, 0, c), 4);
  EXPECT_EQ(V(c.UtmZone), 54u);
  EXPECT_EQ(BlockFromEpsgCode(2451, 7019, c), 1);
  EXPECT_EQ(V(c.RectKei), 9u);
  EXPECT_EQ(BlockFromEpsgCode(4612, 0, c), 2);
  EXPECT_EQ(BlockFromEpsgCode(6677, 0, c), 1);
  EXPECT_EQ(V(c.RectKei), 9u);
  EXPECT_EQ(V(c.JGD), 2u);
  EXPECT_EQ(BlockFromEpsgCode(6691, 0, c), 4);
  EXPECT_EQ(V(c.UtmZone), 54u);
  EXPECT_EQ(BlockFromEpsgCode(6668, 0, c), 2);
  EXPECT_EQ(V(c.CoordType), 2u);
  EXPECT_EQ(V(c.JGD), 2u);
}

// The code of a UTM frame names that zone in that hemisphere on the frame's
// datum, or on WGS 84 where the datum has no code of its own for the zone;
// projinfo says what each code is.
TEST(EpsgCrs, utmFramesNameTheirZoneAsProjinfoReadsIt) {
  ASSERT_TRUE(ToolAvailable("projinfo")) << "projinfo (proj-bin) is needed: scripts/install-deps.sh";
  struct Case {
    int jgd, zone;
    bool south;
    const char* datum;  // as projinfo names it, or null for no code
  } cases[] = {
      {1, 54, false, "JGD2000"}, {2, 54, false, "JGD2011"}, {0, 54, false, "Tokyo"},
      {1, 51, false, "JGD2000"}, {2, 55, false, "JGD2011"}, {0, 51, false, "Tokyo"},
      {1, 10, false, "WGS 84"},  {2, 1, false, "WGS 84"},   {1, 56, false, "WGS 84"},
      {2, 60, false, "WGS 84"},  {1, 33, true, "WGS 84"},   {2, 20, true, "WGS 84"},
      {0, 10, false, nullptr},   {0, 56, false, nullptr},   {1, 61, false, nullptr},
  };
  for (const Case& c : cases) {
    _COORDINFO b = ZeroCoordInfo();
    b.CoordType = 1;
    b.JGD = static_cast<uint8_t>(c.jgd);
    b.UtmZone = static_cast<uint32_t>(c.zone);
    // The sign of the first corner's northing decides the hemisphere, since the block is given no
    // other sign of it here.
    b.RectQP[0].y = c.south ? -1200000.0 : 3900000.0;
    const int code = CoordInfo::GetEpsgCode(b);
    const std::string where = "datum " + std::to_string(c.jgd) + " zone " + std::to_string(c.zone) +
                              (c.south ? "S" : "N") + ": EPSG:" + std::to_string(code);
    if (!c.datum) {
      EXPECT_EQ(code, 0) << where;
      continue;
    }
    ASSERT_GT(code, 0) << where;
    bool ok = false;
    const std::string json = RunTool({"projinfo", "EPSG:" + std::to_string(code), "-q", "-o", "PROJJSON"}, "", ok);
    ASSERT_TRUE(ok) << where;
    std::smatch name;
    // The search stops at the first "name", which in PROJJSON is that of the whole system, such as
    // "JGD2011 / UTM zone 54N"; names of the base system and datum come later. The match points
    // into json, so that string has to outlive it.
    ASSERT_TRUE(std::regex_search(json, name, std::regex("\"name\": \"([^\"]*)\""))) << where << json;
    EXPECT_EQ(name[1].str(),
              std::string(c.datum) + " / UTM zone " + std::to_string(c.zone) + (c.south ? "S" : "N"))
        << where;
  }
}
