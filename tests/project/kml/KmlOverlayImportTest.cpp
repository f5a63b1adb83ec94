// Ground overlays turned through UTM (GDAL's gdaltransform judges the
// conversions), the overlay loop's progress, overlay and icon images (GIF,
// PNG transparent colours), the title from the image, and the import with
// one layer per style.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbValueRecords.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/coord/ToolRunner.h"
#include "tests/project/kml/KmlTestFolder.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// Wraps a fragment in the XML declaration and a kml root. The body goes in as it is, so markup
// meant as text has to arrive as entities, as the table in the "tag" placemark's description does.
std::string KmlDoc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + body +
         "</kml>\n";
}

using OverlayFolder = KmlTestFolder;

// A PNG of the given IHDR colour type and 8-bit samples, with optional PLTE
// and tRNS chunks; rows without their filter byte.
std::string MakePng(int width, int height, int colourType, const std::string& pixels, const std::string& plte,
                    const std::string& trns) {
  // PNG stores lengths, sizes and checksums with the highest byte first. Shifting the value makes
  // this independent of the host's byte order: 1 becomes 00 00 00 01.
  const auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The length counts the data alone, while the CRC covers the type and the data; that is why the
  // two are joined before crc32 runs. An IEND chunk therefore has length 0 but still a checksum
  // over its four letters.
  const auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
  };
  // Colour type 2 has three samples a pixel (red, green, blue); the palette type 3 used below has
  // one index.
  const int samples = colourType == 2 ? 3 : 1;
  std::string raw;
  // Each row starts with filter byte 0, meaning unfiltered. The 2 x 1 palette image with indices 0
  // and 1 becomes the bytes 00 00 01. The pixels must cover height rows, since substr throws for a
  // row that starts past their end.
  for (int y = 0; y < height; ++y) raw += '\0' + pixels.substr(static_cast<size_t>(y * width * samples), width * samples);
  // compressBound gives the worst-case size; compress then puts the real length into n, and the
  // resize cuts off the unused tail, which would otherwise end up in IDAT.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(n);
  std::string out = "\x89PNG\r\n\x1a\n";
  // The braces make a string of five bytes: bit depth 8, the colour type, then 0 for compression,
  // filter and interlace.
  out += chunk("IHDR", be32(width) + be32(height) + std::string{8, char(colourType), 0, 0, 0});
  // PNG requires PLTE before tRNS and both before IDAT, so this order must stay.
  if (!plte.empty()) out += chunk("PLTE", plte);
  if (!trns.empty()) out += chunk("tRNS", trns);
  out += chunk("IDAT", z) + chunk("IEND", "");
  return out;
}

// The 1 x 1 GIF89a whose only pixel is palette entry 0, (0x11, 0x22, 0x33),
// named transparent by its graphic control extension.
const std::string kGif1x1("GIF89a\x01\x00\x01\x00\x80\x00\x00\x11\x22\x33\x00\x00\x00"
                          "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43);

// Leaves the LatLonBox element open: the caller appends an optional rotation and has to add the
// closing tag itself.
std::string Box(double west, double south, double east, double north) {
  std::ostringstream s;
  // With 17 significant digits a double survives the trip through text unchanged, which the 1e-12
  // check of the unturned overlay needs.
  s.precision(17);
  s << "<LatLonBox><north>" << north << "</north><south>" << south << "</south><east>" << east << "</east><west>"
    << west << "</west>";
  return s.str();
}

// An empty name leaves the name element out altogether, which is how a test gets an overlay with
// no title of its own. The inner text is placed unchecked and holds the box or quad.
std::string Overlay(const std::string& name, const std::string& href, const std::string& inner) {
  return "<GroundOverlay>" + (name.empty() ? std::string() : "<name>" + name + "</name>") + "<Icon><href>" + href +
         "</href></Icon>" + inner + "</GroundOverlay>";
}

// Points through gdaltransform between longitude/latitude and UTM on GRS80.
std::vector<_FPOINT> Gdaltransform(const std::vector<_FPOINT>& in, const std::string& utm, bool inverse) {
  // With this definition the tool takes and gives longitude first, in degrees, matching x and y of
  // a point.
  const std::string geo = "+proj=longlat +ellps=GRS80 +no_defs";
  std::ostringstream text;
  text.precision(17);
  for (const _FPOINT& p : in) text << p.x << " " << p.y << "\n";
  bool ok = false;
  // The inverse direction only swaps source and target. The -output_xy option drops the height, so
  // every output line has two numbers; a third would throw the pairwise reading below out of step.
  const std::string out = RunTool({"gdaltransform", "-s_srs", inverse ? utm : geo, "-t_srs", inverse ? geo : utm,
                                   "-output_xy"},
                                  text.str(), ok);
  // An ASSERT cannot be used in a function that returns a value, so failures are only recorded
  // here. Callers check the number of points before they index the result.
  EXPECT_TRUE(ok) << out;
  std::vector<_FPOINT> result;
  std::istringstream lines(out);
  double x = 0, y = 0;
  while (lines >> x >> y) result.push_back(_FPOINT(x, y, 0));
  EXPECT_EQ(result.size(), in.size()) << out;
  return result;
}

// Writes the KML as doc.kml into the folder that already holds the images, so relative hrefs such
// as map.png are found beside it. The caller keeps the reader and can question it after the
// import; the returned pointer owns the project and may be null, so tests assert it first.
std::unique_ptr<KvtMgr> ImportFile(KmlReader& r, const OverlayFolder& f, const std::string& kml,
                                   HxProgress* progress = nullptr) {
  const std::u16string path = f.Write("doc.kml", kml);
  EXPECT_EQ(r.Read(path, progress), 1);
  return std::unique_ptr<KvtMgr>(r.Import(nullptr, 0, 0));
}

// For colour type 2, tRNS holds three 16-bit samples, here 0x0010, 0x0020 and 0x0030, which is the
// colour of the image's only pixel. The explicit length 6 is needed because the literal contains
// zero bytes.
const std::string kPngRgb = MakePng(1, 1, 2, "\x10\x20\x30", "", std::string("\0\x10\0\x20\0\x30", 6));

TEST(KmlOverlayImport, RotatedOverlaysTurnAboutTheirCentroidInUtm) {
  ASSERT_TRUE(ToolAvailable("gdaltransform")) << "GDAL's gdaltransform judges the UTM steps";
  // Each utm string has to name the zone that holds its box: 135 to 135.1 lies in zone 53 (132 to
  // 138), 151.1 to 151.3 in zone 56 (150 to 156), south of the equator. The rotations cover both
  // signs and nearly half a turn.
  struct Case {
    double west, south, east, north, rotation;
    const char* utm;
  } cases[] = {
      {135.0, 35.0, 135.1, 35.08, 30, "+proj=utm +zone=53 +ellps=GRS80 +units=m +no_defs"},
      {151.1, -33.95, 151.3, -33.85, -45, "+proj=utm +zone=56 +south +ellps=GRS80 +units=m +no_defs"},
      {139.99, 36.0, 140.2, 36.3, 170, "+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs"},
  };
  for (const Case& c : cases) {
    OverlayFolder f;
    f.Write("map.png", kPngRgb);
    std::ostringstream rot;
    rot << "<rotation>" << c.rotation << "</rotation>";
    // Picture 0 has a local image, picture 1 a web address and picture 2 no rotation. The first
    // two must get the same corners, so the turn may not depend on where the image comes from.
    const std::string kml = KmlDoc("<Document>" + Overlay("turned", "map.png", Box(c.west, c.south, c.east, c.north) +
                                                                                     rot.str() + "</LatLonBox>") +
                                   Overlay("web", "http://127.0.0.1:9/a.png",
                                           Box(c.west, c.south, c.east, c.north) + rot.str() + "</LatLonBox>") +
                                   Overlay("flat", "map.png", Box(c.west, c.south, c.east, c.north) + "</LatLonBox>") +
                                   "</Document>");
    KmlReader r;
    auto p = ImportFile(r, f, kml);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->GetPictureCount(), 3);
    // The expected corners: the box's corners in the frame's order through
    // gdaltransform, turned counter-clockwise about their centroid, back.
    const std::vector<_FPOINT> box{_FPOINT(c.west, c.south, 0), _FPOINT(c.west, c.north, 0),
                                   _FPOINT(c.east, c.north, 0), _FPOINT(c.east, c.south, 0)};
    // The turn is done in metres because a degree of longitude is shorter than one of latitude, by
    // about 0.82 at 35 degrees north. Turning the degree values directly would skew the box.
    std::vector<_FPOINT> plane = Gdaltransform(box, c.utm, false);
    ASSERT_EQ(plane.size(), 4u);
    double cx = 0, cy = 0;
    // The centre is the mean of the four projected corners, not the projected middle of the degree
    // box; the two differ slightly because the projected box is no exact rectangle.
    for (const _FPOINT& q : plane) cx += q.x / 4, cy += q.y / 4;
    const double a = c.rotation * std::numbers::pi / 180;
    for (_FPOINT& q : plane) {
      // Both offsets are taken before q is overwritten, since each new coordinate needs both old
      // ones. With a quarter turn the offset (1, 0) becomes (0, 1), that is counter-clockwise.
      const double dx = q.x - cx, dy = q.y - cy;
      q = _FPOINT(cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a), 0);
    }
    const std::vector<_FPOINT> expected = Gdaltransform(plane, c.utm, true);
    ASSERT_EQ(expected.size(), 4u);
    // Covers pictures 0 and 1, the two with a rotation; picture 2 is checked separately below.
    for (int k = 0; k < 2; ++k) {
      KvtPicture* turned = p->GetPicture(k, 1);
      SCOPED_TRACE(HxUtf8FromU16(turned->GetTitle()) + " at " + std::to_string(c.rotation));
      _FPOINT got[4];
      ASSERT_TRUE(turned->GetCorners(got));
      for (int i = 0; i < 4; ++i) {
        // 1e-8 degrees is about a millimetre on the ground, which leaves room for rounding in the
        // two projections but not for a wrong centre or zone.
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-8) << "corner " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-8) << "corner " << i;
      }
      EXPECT_EQ(turned->Info().DegRotated, 1) << "the frame is marked rotated";
      EXPECT_EQ(turned->GetSuspendRotation(), 0) << "the picture turns with the map";
      EXPECT_EQ(turned->GetAngle(), 0.0) << "the corners carry the rotation";
    }
    ASSERT_TRUE(p->GetPicture(0, 1)->GetImage());
    _FPOINT imageCorners[4];
    ASSERT_TRUE(p->GetPicture(0, 1)->GetImage()->GetCorners(imageCorners));
    EXPECT_NEAR(imageCorners[1].y, expected[1].y, 1e-8) << "the image has the turned frame too";
    KvtPicture* flat = p->GetPicture(2, 1);
    _FPOINT got[4];
    ASSERT_TRUE(flat->GetCorners(got));
    for (int i = 0; i < 4; ++i) {
      // The unturned box takes no detour through UTM, so its corners have to match far more
      // closely than the turned ones.
      EXPECT_NEAR(got[i].x, box[i].x, 1e-12);
      EXPECT_NEAR(got[i].y, box[i].y, 1e-12);
    }
    EXPECT_EQ(flat->Info().DegRotated, 0);
    EXPECT_EQ(flat->GetSuspendRotation(), 0) << "an unturned overlay still turns with a rotated map";
    // KML degrees are WGS84: on JGD2000 like the import's layers, never on the Tokyo datum.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p->GetPicture(k, 1)->GetDatum(), 1) << "picture " << k;
    EXPECT_EQ(p->GetPicture(0, 1)->GetImage()->GetDatum(), 1);
  }
}

TEST(KmlOverlayImport, RotationZeroAndQuadsAreNotTurned) {
  KvtPicture picture;
  picture.SetCoordType(2);
  picture.SetRotRect(HxRotRect(_FRECT{135, 35, 136, 36}));
  // Rotation 0 reports 0, nothing turned, and leaves the corners untouched, hence the exact
  // comparisons that follow. A turn of 360 reports 1 and is compared with a tolerance, as it goes
  // through the calculation.
  EXPECT_EQ(KmlRotatePicture(picture, 0), 0);
  _FPOINT q[4];
  ASSERT_TRUE(picture.GetCorners(q));
  EXPECT_EQ(q[0].x, 135);
  EXPECT_EQ(q[2].y, 36);
  // A full turn gives the corners back.
  EXPECT_EQ(KmlRotatePicture(picture, 360), 1);
  ASSERT_TRUE(picture.GetCorners(q));
  EXPECT_NEAR(q[0].x, 135, 1e-9);
  EXPECT_NEAR(q[2].y, 36, 1e-9);

  OverlayFolder f;
  f.Write("map.png", kPngRgb);
  // The rotation of 40 is there to be ignored. The quad's own points must come out exactly, so
  // (135, 35.9), the fourth one given, is corner 1 and (136, 35.1), the second, is corner 3.
  const std::string quad =
      "<gx:LatLonQuad><coordinates>135,35 136,35.1 136,36 135,35.9</coordinates></gx:LatLonQuad>"
      "<LatLonBox><rotation>40</rotation></LatLonBox>";
  KmlReader r;
  auto p = ImportFile(r, f, KmlDoc("<Document>" + Overlay("quad", "map.png", quad) + "</Document>"));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetPictureCount(), 1);
  KvtPicture* pic = p->GetPicture(0, 1);
  ASSERT_TRUE(pic->GetCorners(q));
  // The quad's ring reversed: first, fourth, third, second.
  EXPECT_EQ(q[1].x, 135);
  EXPECT_EQ(q[1].y, 35.9);
  EXPECT_EQ(q[3].y, 35.1);
  // The mark is set although no rotation was applied, because the quad's sides do not run along
  // the axes.
  EXPECT_EQ(pic->Info().DegRotated, 1);
  EXPECT_EQ(pic->GetSuspendRotation(), 0) << "a quad is drawn by its corners";
}

// Answers the overlay loop's steps through a child; stops at `stopAt`.
class StepCounter : public HxProgress {
public:
  // Writes what it is told into the owner through a plain pointer, so the StepCounter must outlive
  // the child. The owner does not delete it; the destructor's count shows whether the import did.
  struct Child : HxProgress {
    StepCounter* owner;
    explicit Child(StepCounter* o) : owner(o) {}
    int Setup(int kind, int mode, int a, int b, int c) override {
      owner->setup = {kind, mode, a, b, c};
      return 0;
    }
    // The step is recorded before the answer is chosen, so the step that stops the loop is counted
    // as well. A result other than 0 asks for the stop.
    int Step(int done, int total) override {
      owner->steps.push_back({done, total});
      return done == owner->stopAt ? 1 : 0;
    }
    ~Child() override { ++owner->childrenGone; }
  };
  // Counts the request even when it is answered with null, so a test can tell a refused child from
  // one never asked for.
  HxProgress* CreateChild() override {
    ++children;
    return withChild ? new Child(this) : nullptr;
  }
  bool withChild = true;
  // Steps count from 0, so -1 matches none of them and the loop runs to its end.
  int stopAt = -1;
  int children = 0, childrenGone = 0;
  std::vector<int> setup;
  std::vector<std::pair<int, int>> steps;
};

TEST(KmlOverlayImport, OverlayLoopStepsAndStops) {
  OverlayFolder f;
  f.Write("map.png", kPngRgb);
  std::string body;
  for (int i = 0; i < 4; ++i)
    body += Overlay("o" + std::to_string(i), "map.png", Box(135, 35, 136, 36) + "</LatLonBox>");
  const std::string kml = KmlDoc("<Document>" + body + "</Document>");
  // A step comes before its overlay is made. Stopping at 2 thus gives steps 0, 1 and 2 but only
  // pictures 0 and 1; stopping at 0 gives one step and no picture. Without a child nobody can ask
  // for a stop, so stopAt 0 has no effect and all four overlays arrive.
  struct Case {
    bool child;
    int stopAt;
    int pictures;
    size_t steps;
  } cases[] = {{true, -1, 4, 4}, {true, 2, 2, 3}, {true, 0, 0, 1}, {false, 0, 4, 0}};
  for (const Case& c : cases) {
    StepCounter progress;
    progress.withChild = c.child;
    progress.stopAt = c.stopAt;
    KmlReader r;
    auto p = ImportFile(r, f, kml, &progress);
    ASSERT_TRUE(p) << "a stop still returns the project";
    EXPECT_EQ(p->GetPictureCount(), c.pictures) << c.stopAt;
    ASSERT_EQ(progress.steps.size(), c.steps);
    // Step i reports i overlays done out of 4; the total stays 4 even when the loop is stopped
    // early.
    for (size_t i = 0; i < c.steps; ++i) EXPECT_EQ(progress.steps[i], std::make_pair(static_cast<int>(i), 4));
    EXPECT_EQ(progress.children, 1);
    if (c.child) {
      // Only looked at when a child was handed out, as setup stays empty otherwise.
      EXPECT_EQ(progress.setup, (std::vector<int>{17, 1, -1, -1, -1}));
      EXPECT_EQ(progress.childrenGone, 1) << "the child is deleted";
    }
  }
}

// The "kml*.gif" files of the temporary folder.
std::set<std::string> TempGifs() {
  // Names are collected rather than counted, so a comparison before and after shows which file was
  // left over.
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (e.path().filename().string().rfind("kml", 0) == 0 && e.path().extension() == ".gif")
      out.insert(e.path().filename().string());
  return out;
}

TEST(KmlOverlayImport, OverlayImagesAndTheirTransparentColours) {
  ASSERT_TRUE(ToolAvailable("gdalinfo"));
  OverlayFolder f;
  const std::u16string gif = f.Write("a.gif", kGif1x1);
  {
    // GDAL reads the fixture: one band, palette entry 0 the transparent one.
    bool ok = false;
    const std::string info = RunTool({"gdalinfo", HxUtf8FromU16(gif)}, "", ok);
    ASSERT_TRUE(ok) << info;
    EXPECT_NE(info.find("Driver: GIF"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=0"), std::string::npos) << info;
  }
  // The palette's tRNS gives one alpha for each entry: 0xff keeps entry 0 opaque, 0 makes entry 1
  // transparent. Both short strings need their explicit length because they contain a zero byte.
  const std::string pngPal = MakePng(2, 1, 3, std::string("\0\x01", 2), "\x01\x02\x03\x40\x50\x60",
                                     std::string("\xff\x00", 2));
  const std::string pngPlain = MakePng(1, 1, 2, "\x10\x20\x30", "", "");
  // In word the top byte 0x80 says that a transparent colour exists, and the lower three bytes
  // hold it with red lowest: (0x11, 0x22, 0x33) gives 0x80332211. 0 means an image without one.
  // 0xFFFFFFFF is this table's own mark for an image that must fail to load.
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t word;
  } cases[] = {
      {"a.gif", kGif1x1, 0x80332211u},   // entry 0 (0x11, 0x22, 0x33), red low
      {"rgb.png", kPngRgb, 0x80302010u},  // tRNS (0x10, 0x20, 0x30)
      {"pal.png", pngPal, 0x80605040u},   // tRNS names entry 1 (0x40, 0x50, 0x60)
      {"plain.png", pngPlain, 0},
      {"text.gif", "GIF89a but not really", 0xFFFFFFFFu},  // fails: no image
  };
  // The reader first reads an empty document from the folder, because the images are then asked
  // for by bare file name and need that place to be found.
  KmlReader r;
  const std::string doc = KmlDoc("<Document></Document>");
  ASSERT_EQ(r.Read(f.Write("doc.kml", doc), nullptr), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Write(c.name, c.bytes);
    // 7 is no expected result, so the plain PNG's 0 proves that the call sets the word itself.
    uint32_t word = 7;
    BITMAPINFOHEADER* dib = r.LoadOverlayImage(HxU16FromUtf8(c.name), word);
    if (c.word == 0xFFFFFFFFu) {
      EXPECT_EQ(dib, nullptr);
      continue;
    }
    ASSERT_TRUE(dib);
    // The sign of a bitmap's height only tells the order of its rows, so both are accepted.
    EXPECT_EQ(dib->biHeight == 1 || dib->biHeight == -1, true);
    EXPECT_EQ(word, c.word);
    // The loaded bitmap belongs to the caller and is released with free, not delete.
    std::free(dib);
  }
  // The overlay's picture takes the colour through its image.
  const std::set<std::string> gifsBefore = TempGifs();
  const std::string kml = KmlDoc("<Document><name>D</name>" +
                                 Overlay("", "a.gif", Box(135, 35, 136, 36) + "</LatLonBox>") + "</Document>");
  KmlReader r2;
  auto p = ImportFile(r2, f, kml);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetPictureCount(), 1);
  KvtPicture* pic = p->GetPicture(0, 1);
  ASSERT_TRUE(pic->GetImage());
  // The picture and its image hold the bare colour: the 0x80 flag of the loader's word is gone.
  EXPECT_EQ(pic->GetImage()->GetTransparentColor(), 0x332211u);
  EXPECT_EQ(pic->GetTpColor(), 0x332211u);
  EXPECT_EQ(pic->GetTitle(), u"a.gif") << "no name of its own: the image's file name, not the document's";
  EXPECT_EQ(r2.GetGroundOverlayName(0), u"D") << "the reader still lends the container's name";
  EXPECT_EQ(TempGifs(), gifsBefore) << "the GIF decoding leaves no file behind";
}

TEST(KmlOverlayImport, IconPatternsTakeThePngColourElseWhite) {
  OverlayFolder f;
  f.Write("rgb.png", kPngRgb);
  f.Write("plain.png", MakePng(1, 1, 2, "\x10\x20\x30", "", ""));
  const auto icon = [](const std::string& id, const std::string& href) {
    return "<Style id=\"" + id + "\"><IconStyle><Icon><href>" + href + "</href></Icon></IconStyle></Style>";
  };
  // Only style a is used by a placemark, yet b must get its point pattern too.
  const std::string kml =
      KmlDoc("<Document><name>I</name>" + icon("a", "rgb.png") + icon("b", "plain.png") +
             "<Placemark><styleUrl>#a</styleUrl><Point><coordinates>135,35</coordinates></Point></Placemark>"
             "</Document>");
  KmlReader r;
  auto p = ImportFile(r, f, kml);
  ASSERT_TRUE(p);
  RenderParams* rp = p->GetRenderParamsAt(0);
  // Pattern 1 comes from style a and pattern 2 from b, which the two colours below confirm.
  _PNTPAT* a = RenderParams::FindPntPat(rp, 1, 1);
  _PNTPAT* b = RenderParams::FindPntPat(rp, 2, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->tpMode, 1);
  // The bytes (0x10, 0x20, 0x30) with red lowest give 0x302010. Here tpMode says that the colour
  // applies, so the value has no flag byte.
  EXPECT_EQ(a->ColorTP, 0x302010u);
  EXPECT_EQ(b->tpMode, 1);
  EXPECT_EQ(b->ColorTP, 0xFFFFFFu) << "no tRNS: white";
  EXPECT_FLOAT_EQ(a->Factor2, 1.0f) << "the size factor";
  EXPECT_FLOAT_EQ(a->Factor, 1.0f);
}

// Gives null both when the layer has no table of this kind and when the table lacks the field. The
// checks below use the result without testing it, so a missing field crashes the test rather than
// failing it.
KvtDbField* Field(KvtLayer& layer, int kind, const char16_t* name) {
  KvtDb* t = layer.GetDb(kind);
  const int i = t ? t->FindField(name) : -1;
  return i >= 0 ? t->GetField(i) : nullptr;
}

// A layer without a table of this kind gives an empty list, which then fails the comparison with
// the expected names.
std::vector<std::u16string> FieldNames(KvtLayer& layer, int kind) {
  std::vector<std::u16string> out;
  KvtDb* t = layer.GetDb(kind);
  for (int i = 0; t && i < t->GetFieldCount(); ++i) out.push_back(t->GetField(i)->Name);
  return out;
}

TEST(KmlOverlayImport, ImportByStyleMakesOneLayerPerStyle) {
  // The style map m leads to hollow, so lake must land in the hollow layer and m gets none of its
  // own. The style named unused has no placemark and must not make a layer either. KML colours run
  // alpha, blue, green, red.
  const std::string styles =
      "<Style id=\"red\"><LineStyle><color>7f0000ff</color><width>2</width></LineStyle></Style>"
      "<Style id=\"hollow\"><PolyStyle><color>00ffffff</color></PolyStyle></Style>"
      "<Style id=\"lab\"><LabelStyle><color>ff00ff00</color><scale>1.5</scale></LabelStyle></Style>"
      "<Style id=\"unused\"><LineStyle><width>3</width></LineStyle></Style>"
      "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#hollow</styleUrl></Pair></StyleMap>";
  const auto point = [](const std::string& name, const std::string& style, const std::string& xy,
                        const std::string& desc = "") {
    return "<Placemark><name>" + name + "</name>" + (desc.empty() ? "" : "<description>" + desc + "</description>") +
           "<styleUrl>#" + style + "</styleUrl><Point><coordinates>" + xy + "</coordinates></Point></Placemark>";
  };
  // Six placemarks in two folders. road has two lines under one name, far uses the line style red
  // for a point, and well names a style that does not exist, so it goes into the layer titled
  // after the document.
  const std::string kml = KmlDoc(
      "<Document><name>Trip</name>" + styles +
      "<Folder><name>A</name><Region><LatLonAltBox><north>36</north><south>35</south><east>136</east><west>135</west>"
      "</LatLonAltBox><Lod><minLodPixels>128</minLodPixels></Lod></Region>"
      "<Placemark><name>road</name><styleUrl>#red</styleUrl><MultiGeometry><LineString><coordinates>135,35 135.5,35.5"
      "</coordinates></LineString><LineString><coordinates>135.5,35.5 136,35</coordinates></LineString>"
      "</MultiGeometry></Placemark>"
      "<Placemark><name>lake</name><styleUrl>#m</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>"
      "135,35 136,35 136,36 135,35</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>" +
      point("tag", "lab", "135.25,35.25", "&lt;table&gt;&lt;tr&gt;&lt;td&gt;a&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;") +
      "</Folder><Folder><name>B</name>" + point("hut", "lab", "137,36") + point("well", "none", "137.5,36.5") +
      point("far", "red", "138,37") + "</Folder></Document>");
  KmlReader r;
  // Read from memory under a path that does not exist: the text must come from the buffer alone.
  ASSERT_EQ(r.ReadMemory(kml.data(), kml.size(), u"/nowhere/doc.kml", nullptr), 1);
  std::unique_ptr<KvtMgr> p(r.ImportByStyle(nullptr, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetTitle(), u"Trip");
  ASSERT_EQ(p->GetLayerCount(), 4);
  std::vector<std::u16string> titles;
  for (int i = 0; i < 4; ++i) titles.push_back(p->GetLayerAt(i)->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"hollow", u"lab", u"red", u"Trip"}))
      << "style-id order; the unstyled placemark last";
  KvtLayer& hollow = *p->GetLayerAt(0);
  KvtLayer& lab = *p->GetLayerAt(1);
  KvtLayer& red = *p->GetLayerAt(2);
  KvtLayer& rest = *p->GetLayerAt(3);
  EXPECT_EQ(hollow.GetTableCount(KIND_POL), 1);
  // tag comes from folder A and hut from folder B; sharing the style lab puts them into one table,
  // in document order.
  EXPECT_EQ(lab.GetTableCount(KIND_PNT), 2) << "label points in the style's own point table";
  EXPECT_EQ(red.GetTableCount(KIND_ARC), 2);
  EXPECT_EQ(red.GetTableCount(KIND_PNT), 1) << "placemarks of every container";
  EXPECT_EQ(rest.GetTableCount(KIND_PNT), 1);
  // Points have two fields more than lines and areas, @Color and @Size, for their labels.
  const std::vector<std::u16string> pointFields{u"名前", u"説明", u"@Style", u"@Render", u"@Color", u"@Size", u"@Folder"};
  const std::vector<std::u16string> lineFields{u"名前", u"説明", u"@Style", u"@Render", u"@Folder"};
  EXPECT_EQ(FieldNames(red, KIND_PNT), pointFields);
  EXPECT_EQ(FieldNames(red, KIND_ARC), lineFields) << "no @MultiGeometry field";
  EXPECT_EQ(FieldNames(hollow, KIND_POL), lineFields);
  EXPECT_EQ(red.CountUnions(KIND_ARC), 0) << "no unions";
  KvtDb* labels = lab.GetDb(KIND_PNT);
  EXPECT_EQ(labels->GetTextString(labels->FindField(u"@Folder"), 1), u"A");
  EXPECT_EQ(labels->GetTextString(labels->FindField(u"@Folder"), 2), u"B");
  // ff00ff00 is opaque green. The mask drops the top byte so that only the colour is compared.
  EXPECT_EQ(labels->GetColor(labels->FindField(u"@Color"), 1) & 0xFFFFFF, 0x00FF00u);
  // The label scale 1.5 has to appear as 4.5 in the size text, which is searched rather than
  // compared whole.
  const std::u16string size = labels->GetTextString(labels->FindField(u"@Size"), 1);
  EXPECT_NE(size.find(u"4.5"), std::u16string::npos) << HxUtf8FromU16(size);
  // tag's folder has a Region with a minimum of 128 pixels, which must not carry over to the
  // style's layer.
  EXPECT_EQ(lab.GetScaleDispControl().Ctrl, 0) << "no region control on layers";
  EXPECT_EQ(Field(red, KIND_PNT, u"名前")->DispKeyF, 1) << "NameDisp defaults to 1";
  EXPECT_EQ(Field(lab, KIND_PNT, u"説明")->Html, 1) << "a description holds <table";
  EXPECT_EQ(Field(red, KIND_ARC, u"説明")->Html, 0);
  EXPECT_EQ(Field(red, KIND_PNT, u"説明")->Qdisp, 1);
  // GDAL reads the same placemarks: every name it finds is in one of the layers.
  OverlayFolder f;
  const std::u16string path = f.Write("bystyle.kml", kml);
  bool ok = false;
  const std::string info = RunTool({"ogrinfo", "-ro", "-al", "-q", HxUtf8FromU16(path)}, "", ok);
  ASSERT_TRUE(ok) << info;
  // Sets, because road is one placemark for GDAL but two arcs here, and a repeated name must count
  // once.
  std::set<std::string> gdalNames, ours;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);)
    if (const size_t at = line.find("Name (String) = "); at != std::string::npos) gdalNames.insert(line.substr(at + 16));
  for (int i = 0; i < p->GetLayerCount(); ++i)
    for (int kind : {KIND_PNT, KIND_ARC, KIND_POL}) {
      KvtDb* t = p->GetLayerAt(i)->GetDb(kind);
      // Record ids start at 1 and run up to the count itself.
      for (int id = 1; t && id <= t->GetRecordCount(); ++id)
        if (const std::u16string name = t->GetTextString(t->FindField(u"名前"), id); !name.empty())
          ours.insert(HxUtf8FromU16(name));
    }
  EXPECT_EQ(ours, gdalNames);
  // Guards against both sets being empty, which the comparison above would accept.
  EXPECT_EQ(gdalNames.size(), 6u);
  ASSERT_TRUE(red.GetRenderName(KIND_ARC));
  // The layers share one set of render parameters, named after the document and not after each
  // style.
  EXPECT_EQ(*red.GetRenderName(KIND_ARC), u"Trip");
  ASSERT_EQ(p->GetRenderParamsCount(), 1);
}

}  // namespace
