/*
 * Checks the frame's block itself: its defaults, the values Update derives for paper, plane and
 * degree modes, its binary and XML forms, comparison, and sharing between copies and threads.
 * Tests write fields through InfoForEdit and let Update, SetCoordType or RoundExtent renew what
 * depends on them. Both readers must refuse an unusable block and leave the target as it was. The
 * default frame is state of the whole process, so the test that replaces it ends by setting a
 * block without a mode.
 */
#include "coord/CoordInfo.h"
#include "coord/TmParams.h"
#include "coord/UtmZones.h"

#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

#include <gtest/gtest.h>

#include "PackedValue.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The writer puts its text into a memory file at indent 0, so the result can be compared byte for
// byte, line ends and tabs included.
std::string Xml(const CoordInfo& frame) {
  HxMemFile file;
  HxXmlWriter w;
  w.SetFile(&file);
  frame.WriteXml(w, 0);
  return std::string(HxXmlMemBytes(file));
}

// Parses text and reads its <CoordInfo> element into frame.
int ReadXmlText(CoordInfo& frame, const std::u16string& text) {
  // -1 marks text that does not parse, apart from the 0 with which ReadXml refuses a frame; the
  // tests that expect 0 thus cannot pass on a typing error in their XML.
  HxXmlParser parser;
  if (parser.ParseText(text.c_str()) != 1) return -1;
  COXParserElement* root = parser.GetRoot();
  // The name must match in case: <coordinfo/> contains no such element, and ReadXml has to answer
  // 0 for what the search hands back.
  COXParserElement* e = root->FindElement(u"CoordInfo");
  return frame.ReadXml(e);
}

}  // namespace

TEST(CoordInfo, defaultIsPaperAtOneIn2500) {
  CoordInfo f;
  const _COORDINFO& c = f.Info();
  EXPECT_EQ(V(c.CoordType), 3);
  EXPECT_EQ(V(c.PaperSize.x), 800.0);
  EXPECT_EQ(V(c.PaperSize.y), 600.0);
  EXPECT_EQ(V(c.PaperScaleDenomi), 2500.0);
  EXPECT_DOUBLE_EQ(V(c.Epsilon), 2e-7);
  double ux, uy;
  EXPECT_EQ(f.GetUnitMeters(&ux, &uy), 1);
  EXPECT_EQ(ux, 1.0);
  // The sheet has 250 steps per millimetre and a millimetre stands for 2.5 m at 1:2500, so (250,
  // 500) steps are 1 and 2 mm, or 2.5 and 5 m. WorldToSteps must undo this.
  _LPOINT steps(250, 500, 0);
  _FPOINT w;
  f.LPointToFPoint(steps, w);
  EXPECT_DOUBLE_EQ(w.x, 2.5);
  EXPECT_DOUBLE_EQ(w.y, 5.0);
  double sx, sy;
  f.WorldToSteps(w, &sx, &sy, nullptr);
  EXPECT_NEAR(sx, 250.0, 1e-9);
  EXPECT_NEAR(sy, 500.0, 1e-9);
}

TEST(CoordInfo, setCoordTypeDerivesPlaneAndDegreeValues) {
  CoordInfo f;
  f.SetCoordType(1);
  _FPOINT q[4];
  f.GetCorners(q);
  // Corner 1 is upper left and corner 3 lower right; code that indexes the corners relies on this
  // order.
  EXPECT_EQ(q[1].x, 0.0);
  EXPECT_EQ(q[1].y, 1500.0);
  EXPECT_EQ(q[3].x, 2000.0);
  EXPECT_EQ(q[3].y, 0.0);
  EXPECT_DOUBLE_EQ(f.GetEpsilon(), 2e-7);
  _FPOINT mm(10, 20), world;
  f.MmToWorld(mm, world);
  // 10 mm x 2500 / 1000 = 25 m.
  EXPECT_DOUBLE_EQ(world.x, 25.0);
  EXPECT_DOUBLE_EQ(world.y, 50.0);
  double len;
  f.MmToWorldLength(1.0, 1, len);
  EXPECT_DOUBLE_EQ(len, 2.5);

  f.SetCoordType(2);
  const _COORDINFO& c = f.Info();
  // 10000 pixels cover 0:07:30 = 0.125 degrees across, which gives 80000 per degree, and 0:05:00
  // upwards, which gives 120000.
  EXPECT_DOUBLE_EQ(V(c.DegPixelsPerDegree.x), 80000.0);
  EXPECT_DOUBLE_EQ(V(c.DegPixelsPerDegree.y), 120000.0);
  // The box runs from 139 to 139.125 and from 35:20 to 35:25, so its centre is (139.0625, 35.375).
  EXPECT_DOUBLE_EQ(V(c.Center.x), 139.0625);
  EXPECT_DOUBLE_EQ(V(c.Center.y), 35.375);
  EXPECT_NEAR(f.GetEpsilon(), 1.25e-11, 1e-24);
  EXPECT_NEAR(V(c.MetersPerDegree.x), 90800, 300);
  EXPECT_NEAR(V(c.MetersPerDegree.y), 110940, 300);
}

// The frame's own projection record takes the zone of a UTM plane frame's
// meridian and of a degree frame's centre on every Update.
TEST(CoordInfo, ownProjectionRecordFollowsTheZone) {
  CoordInfo degrees;
  degrees.SetCoordType(2);  // centre 139.0625 E
  // (139.0625 + 180) / 6 = 53.2, so the centre falls in the 54th zone.
  EXPECT_EQ(degrees.GetTmParams().zoneOverride, UtmZoneFromLon(139.0625));
  CoordInfo plane;
  // The zone is set before SetCoordType because that call derives the centre; no Update follows
  // here. Zone 53 has its meridian at 53 x 6 - 183 = 135.
  plane.InfoForEdit().RectKei = 0;
  plane.InfoForEdit().UtmZone = 53;
  plane.SetCoordType(1);
  EXPECT_EQ(V(plane.Info().Center.x), 135.0);
  EXPECT_EQ(plane.GetTmParams().zoneOverride, 53);
}

// Below 30 degrees in both directions the corner refinement replaces the
// metres per degree of the centre step; from 30 degrees on the centre step stays.
TEST(CoordInfo, metresPerDegreeRefinedOnlyBelowThirtyDegrees) {
  struct Case { double width; bool refined; };
  // The height stays at 10 degrees, so the width alone decides. The case of exactly 30 shows that
  // the limit itself is no longer refined.
  for (const Case k : {Case{0.125, true}, Case{5.0, true}, Case{30.0, false}, Case{40.0, false}}) {
    SCOPED_TRACE(k.width);
    CoordInfo f;
    _COORDINFO& c = f.InfoForEdit();
    c.DegQP[0].x = 120.0, c.DegQP[0].y = 30.0;
    c.DegQP[2].x = 120.0 + k.width, c.DegQP[2].y = 30.0 + 10.0;
    f.SetCoordType(2);
    const double cx = 120.0 + k.width / 2, cy = 35.0;
    TmParams tm;
    tm.SetZoneFromLon(cx);
    double de = 0, dn = 0;
    // This repeats the centre step outside the frame: the metres for one second of arc, times
    // 3600. With the same arithmetic on the same inputs the unrefined values must match exactly,
    // so no tolerance is given.
    UtmDeltaAt(tm, cx, cy, 1.0 / 3600.0, &de, &dn, nullptr);
    const _COORDINFO& r = f.Info();
    if (k.refined) {
      EXPECT_NE(V(r.MetersPerDegree.x), 3600.0 * de);
    } else {
      EXPECT_EQ(V(r.MetersPerDegree.x), 3600.0 * de);
      EXPECT_EQ(V(r.MetersPerDegree.y), 3600.0 * dn);
    }
  }
}

// RoundExtent: plane corners and the sheet size to decimals, degree corners
// through their degrees-minutes-seconds text, then Update.
TEST(CoordInfo, roundExtentByMode) {
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.InfoForEdit().RectQP[0].x = 100.12345;
  plane.InfoForEdit().RectQP[2].y = 1500.98765;
  // No Update follows the edits, since RoundExtent runs it. Rounding corner 2 to 1500.99 must
  // therefore show in corner 1 as well.
  plane.RoundExtent(2);
  EXPECT_DOUBLE_EQ(V(plane.Info().RectQP[0].x), 100.12);
  EXPECT_DOUBLE_EQ(V(plane.Info().RectQP[2].y), 1500.99);
  EXPECT_DOUBLE_EQ(V(plane.Info().RectQP[1].y), 1500.99);  // Update rebuilt corner 1

  CoordInfo paper;
  paper.InfoForEdit().PaperSize.x = 800.5567;
  paper.InfoForEdit().PaperSize.y = 600.4432;
  paper.RoundExtent(1);
  EXPECT_DOUBLE_EQ(V(paper.Info().PaperSize.x), 800.6);
  EXPECT_DOUBLE_EQ(V(paper.Info().PaperSize.y), 600.4);

  CoordInfo degrees;
  degrees.SetCoordType(2);
  degrees.InfoForEdit().DegQP[0].x = 139.0 + 44.4444 / 3600.0;  // 139:00:44.4444
  // For degrees the decimals count in seconds of arc, so 44.4444 becomes 44.4. The centre, halfway
  // to the east side at 139.125, shows that Update ran afterwards.
  degrees.RoundExtent(1);
  EXPECT_NEAR(V(degrees.Info().DegQP[0].x), 139.0 + 44.4 / 3600.0, 1e-12);
  EXPECT_NEAR(V(degrees.Info().Center.x), (139.0 + 44.4 / 3600.0 + 139.125) / 2, 1e-12);
}

TEST(CoordInfo, typeZeroAndFixedEpsilon) {
  _COORDINFO block = ZeroCoordInfo();
  CoordInfo f;
  f.SetData(block);
  // The zeroed block has a Factor of 0, and SetData turns it into 1. Without a mode there is no
  // resolution to derive from, so epsilon takes a tiny fixed value.
  EXPECT_EQ(V(f.Info().Factor), 1.0);
  EXPECT_EQ(f.GetEpsilon(), 1e-15);
  EXPECT_EQ(f.GetScaleDenomi(), 1.0);
  f.SetCoordType(1);
  // A fixed epsilon outlives Update. Setting 0 gives it up and brings the derived value back at
  // once, without another Update.
  f.SetEpsilon(0.5);
  f.Update();
  EXPECT_EQ(f.GetEpsilon(), 0.5);
  f.SetEpsilon(0.0);
  EXPECT_NE(f.GetEpsilon(), 0.5);
}

TEST(CoordInfo, rotatedCornersKept) {
  CoordInfo f;
  f.SetCoordType(1);
  _COORDINFO& c = f.InfoForEdit();
  // Without this flag Update would rebuild corners 1 and 3 from 0 and 2, and corner 1 would move
  // from (-1, 1) to (0, 2). The corners form a square on its tip with sides of root 2.
  c.RectRotated = 1;
  c.RectQP[0] = _FPOINT(0, 0);
  c.RectQP[1] = _FPOINT(-1, 1);
  c.RectQP[2] = _FPOINT(0, 2);
  c.RectQP[3] = _FPOINT(1, 1);
  f.Update();
  EXPECT_EQ(V(f.Info().RectQP[1].x), -1.0);
  HxRotRect rr;
  f.GetRotRect(rr);
  EXPECT_NEAR(rr.width, std::sqrt(2.0), 1e-12);
}

TEST(CoordInfo, binaryRoundTripAndRefusals) {
  CoordInfo f;
  f.SetCoordType(2);
  HxMemFile file;
  ASSERT_EQ(f.Write(&file), 1);
  EXPECT_EQ(file.GetLength(), 788u);
  file.SeekToBegin();
  CoordInfo g;
  ASSERT_EQ(g.Read(&file), 1);
  // The whole block is compared, derived values included, so reading must reproduce them bit for
  // bit.
  EXPECT_EQ(std::memcmp(&f.Info(), &g.Info(), sizeof(_COORDINFO)), 0);

  // The offsets are byte positions in the packed block. A change to its layout moves the damage to
  // other fields, so they must be changed together with it.
  struct Case { const char* what; int offset; double value; int code; } cases[] = {
      {"NaN corner", 140, std::numeric_limits<double>::quiet_NaN(), 1003},
      {"zero horizontal unit", 252, 0.0, 1003},
      {"infinite scale", 284, std::numeric_limits<double>::infinity(), 1003},
  };
  for (auto k : cases) {
    _COORDINFO bad = f.Info();
    std::memcpy(reinterpret_cast<char*>(&bad) + k.offset, &k.value, sizeof(double));
    CoordInfo src;
    // The bytes go in through InfoForEdit because SetData may adjust a block, as it does with a
    // Factor of 0, and the damage has to reach the file unaltered.
    std::memcpy(&src.InfoForEdit(), &bad, sizeof(bad));
    HxMemFile badFile;
    src.Write(&badFile);
    badFile.SeekToBegin();
    CoordInfo target;
    int error = 0;
    EXPECT_EQ(target.Read(&badFile, &error), 0) << k.what;
    EXPECT_EQ(error, k.code) << k.what;
    // The target still has the default paper mode, so Read must check the block before storing any
    // of it.
    EXPECT_EQ(target.GetType(), 3) << "frame unchanged: " << k.what;
  }
  // A degree frame of zero width is refused too.
  _COORDINFO flat = f.Info();
  flat.DegQP[2].x = flat.DegQP[0].x;
  EXPECT_EQ(CoordInfo::IsSaneBlock(flat), 0);

  HxMemFile shortFile;
  // The file ends after four bytes. Code 102 reports data that is missing, while 1003 reports data
  // that is present but unusable.
  shortFile.Write("\x60\0\0\0", 4);
  shortFile.SeekToBegin();
  int error = 0;
  EXPECT_EQ(g.Read(&shortFile, &error), 0);
  EXPECT_EQ(error, 102);
  HxMemFile wrongHeader;
  // The first byte is 95 where the short file above starts with 0x60, which is 96; the other bytes
  // are zero.
  uint8_t header[96] = {95};
  wrongHeader.Write(header, 96);
  wrongHeader.SeekToBegin();
  EXPECT_EQ(g.Read(&wrongHeader, &error), 0);
  EXPECT_EQ(error, 1003);
}

TEST(CoordInfo, xmlGoldenForEachMode) {
  CoordInfo f;
  // The expected text is exact, so a change in spacing, digits or element order breaks it. Plane
  // corners are written northing first, 0,0,1500,2000 for 2000 m east and 1500 m north, while
  // degree corners start with the longitude.
  EXPECT_EQ(Xml(f),
            "<CoordInfo>\r\n\t<CoordType Type=\"3\" JGD=\"0\"/>\r\n\t<PaperSize>800,600</PaperSize>\r\n"
            "\t<PaperResolution>250</PaperResolution>\r\n\t<PaperScaleDenomi>2500</PaperScaleDenomi>\r\n"
            "\t<PaperOrigin>0,0</PaperOrigin>\r\n\t<CoordZ Offset=\"0\" Factor=\"1.00000000000000e-03\"/>\r\n</CoordInfo>\r\n");
  f.SetCoordType(1);
  f.SetJgd(1);
  EXPECT_EQ(Xml(f),
            "<CoordInfo>\r\n\t<CoordType Type=\"1\" JGD=\"1\"/>\r\n\t<RectQP>0,0,1500,2000</RectQP>\r\n"
            "\t<RectResolution>1000</RectResolution>\r\n\t<RectKei>9</RectKei>\r\n"
            "\t<RectScaleDenomi>2500</RectScaleDenomi>\r\n\t<CoordZ Offset=\"0\" Factor=\"1.00000000000000e-03\"/>\r\n</CoordInfo>\r\n");
  f.SetCoordType(2);
  EXPECT_EQ(Xml(f),
            "<CoordInfo>\r\n\t<CoordType Type=\"2\" JGD=\"1\"/>\r\n"
            "\t<DegQP>E139:00:00.00000 N35:20:00.00000,E139:07:30.00000 N35:25:00.00000</DegQP>\r\n"
            "\t<DegResolution HorizontalPixel=\"10000\"  VerticalPixel=\"10000\" HorizontalUnit=\"0:07:30.00000\" "
            "VerticalUnit=\"0:05:00.00000\"/>\r\n\t<DegScaleDenomi>25000</DegScaleDenomi>\r\n"
            "\t<CoordZ Offset=\"0\" Factor=\"1.00000000000000e-03\"/>\r\n</CoordInfo>\r\n");
}

TEST(CoordInfo, xmlRoundTripAndTolerantReading) {
  CoordInfo f;
  f.SetCoordType(2);
  const std::string xml = Xml(f);
  CoordInfo g;
  // 65001 is the code page number of UTF-8, the encoding of the written bytes.
  ASSERT_EQ(ReadXmlText(g, HxToWString(xml, 65001)), 1);
  EXPECT_EQ(CoordInfo::IsSameData(f.Info(), g.Info(), 3), 1);

  CoordInfo h;
  h.SetCoordType(1);
  // Reading is more lenient than writing: a blank may separate the values, and the unknown element
  // is passed over. The northing still comes first, so 10 goes to y and 20 to x.
  ASSERT_EQ(ReadXmlText(h, u"<CoordInfo><CoordType Type='1' JGD='2'/><RectQP>10 20</RectQP><Other/></CoordInfo>"), 1);
  EXPECT_EQ(V(h.Info().RectQP[0].y), 10.0);
  EXPECT_EQ(V(h.Info().RectQP[0].x), 20.0);
  EXPECT_EQ(V(h.Info().RectQP[2].x), 2000.0);  // missing tokens keep their values
  EXPECT_EQ(h.GetDatum(), 2);
  ASSERT_EQ(ReadXmlText(h, u"<CoordInfo><CoordType Type='2'/><DegQP>E139:00:00 N35:00:00</DegQP></CoordInfo>"), 1);
  EXPECT_EQ(V(h.Info().DegQP[0].x), 139.0);  // one token: nothing stored
  // A single value fills y, the first in the written order.
  ASSERT_EQ(ReadXmlText(h, u"<CoordInfo><CoordType Type='3'/><PaperOrigin>5</PaperOrigin></CoordInfo>"), 1);
  EXPECT_EQ(V(h.Info().PaperOrigin.y), 5.0);
  EXPECT_EQ(ReadXmlText(h, u"<coordinfo/>"), 0);
  // A frame that could not be used (zero resolution) is refused and the old one kept.
  EXPECT_EQ(ReadXmlText(h, u"<CoordInfo><CoordType Type='3'/><PaperResolution>0</PaperResolution></CoordInfo>"), 0);
  EXPECT_EQ(V(h.Info().PaperOrigin.y), 5.0);
}

TEST(CoordInfo, sameDataRules) {
  CoordInfo a;
  for (int flags : {0, 1, 2, 3, 4}) EXPECT_EQ(CoordInfo::IsSameData(a.Info(), a.Info(), flags), 1);
  _COORDINFO b = a.Info();
  // The origin starts at 0, so the difference is exactly epsilon, and the limit itself still
  // counts as the same.
  b.PaperOrigin.x += a.Info().Epsilon;
  EXPECT_EQ(CoordInfo::IsSameData(a.Info(), b, 0), 1);
  b.PaperOrigin.x += 1.0;
  EXPECT_EQ(CoordInfo::IsSameData(a.Info(), b, 0), 0);
  b = a.Info();
  // The datum is compared only when asked for: flags 0 pass over it, and 1 includes it.
  b.JGD = 1;
  EXPECT_EQ(CoordInfo::IsSameData(a.Info(), b, 0), 1);
  EXPECT_EQ(CoordInfo::IsSameData(a.Info(), b, 1), 0);
}

TEST(CoordInfo, kindsAndCopies) {
  CoordInfo f;
  f.SetCoordType(1);
  f.InfoForEdit().UtmZone = 54;
  // While RectKei is set it decides the kind, and the XML leaves the UTM zone out. Once it is 0
  // the zone takes over, with its meridian at 54 x 6 - 183 = 141.
  EXPECT_EQ(f.GetCoordKind(), 1);
  EXPECT_NE(Xml(f).find("<RectKei>9</RectKei>"), std::string::npos);
  EXPECT_EQ(Xml(f).find("UtmZone"), std::string::npos);
  f.InfoForEdit().RectKei = 0;
  f.Update();
  EXPECT_EQ(f.GetCoordKind(), 4);
  EXPECT_EQ(V(f.Info().Center.x), 141.0);
  CoordInfo copy(f);
  EXPECT_EQ(copy.GetCoordKind(), 4);
  // NewCoordInfo hands over a heap copy that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<CoordInfo> heap(NewCoordInfo(f));
  EXPECT_EQ(heap->GetUtmZone(), 54);
}

// Frames copied from one another share their block until one of them writes:
// a write through any writer changes only the frame written.
TEST(CoordInfo, aWriteChangesOnlyTheFrameWritten) {
  struct Case {
    const char* name;
    void (*write)(CoordInfo&);
  } cases[] = {
      {"block edit", [](CoordInfo& f) { f.InfoForEdit().RectKei = 3; }},
      {"block replaced",
       [](CoordInfo& f) {
         _COORDINFO b = f.GetCoordInfo();
         b.RectScaleDenomi = 10000;
         f.SetData(b);
       }},
      {"scale", [](CoordInfo& f) { f.SetScaleDenomi(5000); }},
      {"fixed epsilon", [](CoordInfo& f) { f.SetEpsilon(0.5); }},
      {"to degrees", [](CoordInfo& f) { f.ConvertToDeg(); }},
      {"datum", [](CoordInfo& f) { f.SetJgd(2); }},
  };
  CoordInfo plane;
  plane.SetCoordType(1);
  const _COORDINFO before = plane.GetCoordInfo();
  // The whole block is compared, so a write that leaks into a derived value of another frame shows
  // as well.
  auto same = [](const CoordInfo& f, const _COORDINFO& b) {
    const _COORDINFO now = f.GetCoordInfo();
    return std::memcmp(&now, &b, sizeof b) == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copies come about by construction and by assignment, as both have to share the block
    // correctly. Writing to copy first and then to source leaves assigned as the last holder,
    // which must still see the old values.
    CoordInfo source(plane), copy(source), assigned;
    assigned = source;
    c.write(copy);
    EXPECT_FALSE(same(copy, before));
    EXPECT_TRUE(same(source, before));
    EXPECT_TRUE(same(assigned, before));
    c.write(source);
    EXPECT_TRUE(same(assigned, before));
  }
  // The cases start from this one frame, so a write leaking into it would also spoil the cases
  // after it.
  EXPECT_TRUE(same(plane, before));
  // New frames share the default frame's block: a write into one is not the next one's.
  CoordInfo first;
  const int kei = first.GetRectKei();
  first.InfoForEdit().RectKei = static_cast<uint32_t>(kei + 1);
  EXPECT_EQ(CoordInfo().GetRectKei(), kei);
}

// One thread keeps replacing the default frame while others read it and build
// frames from it: every reader sees one of the two blocks whole, never a mix.
TEST(CoordInfo, defaultFrameIsSharedWholeBetweenThreads) {
  // The two blocks differ in mode, plane zone and UTM zone, so a block put together from both
  // matches neither.
  _COORDINFO plane = ZeroCoordInfo();
  plane.CoordType = 1;
  plane.RectKei = 9;
  plane.UtmZone = 54;
  _COORDINFO degrees = ZeroCoordInfo();
  degrees.CoordType = 2;
  degrees.RectKei = 0;
  degrees.UtmZone = 53;
  // The default is set before a reader starts; otherwise the first reads would find some other
  // block and count it as mixed.
  SetDefaultCoordInfo(plane);

  std::atomic<bool> done{false};
  std::atomic<int> mixed{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // The threads count into atomics, and the main thread judges the count after the join.
    readers.emplace_back([&] {
      while (!done.load()) {
        _COORDINFO seen;
        GetDefaultCoordInfo(seen);
        if (std::memcmp(&seen, &plane, sizeof seen) != 0 && std::memcmp(&seen, &degrees, sizeof seen) != 0) ++mixed;
        const CoordInfo frame;
        const _COORDINFO built = frame.GetCoordInfo();
        // A constructed frame also has derived values, so it cannot be compared with the raw
        // block. Mode and zone are enough to tell which of the two it came from.
        const bool planeZone = built.CoordType == 1 && built.UtmZone == 54;
        const bool degreeZone = built.CoordType == 2 && built.UtmZone == 53;
        if (!planeZone && !degreeZone) ++mixed;
        ++reads;
      }
    });
  }
  // The loop runs until the readers have done 20000 rounds, not for a set number of writes, so
  // replacing and reading overlap however the threads are scheduled.
  for (int i = 0; reads.load() < 20000; ++i) SetDefaultCoordInfo(i % 2 ? plane : degrees);
  done = true;
  // The join has to come before the default is reset: a reader still running would see the zeroed
  // block and count it as mixed.
  for (auto& r : readers) r.join();
  SetDefaultCoordInfo(ZeroCoordInfo());
  EXPECT_EQ(mixed.load(), 0);

  // A default without a mode leaves new frames at their own defaults.
  EXPECT_EQ(CoordInfo().GetCoordInfo().CoordType, 3);
}
