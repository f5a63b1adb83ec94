/*
 * Builds small pictures in memory, has KvtPdfWriter save them, and checks the result from outside
 * the writer. Pattern() or a hand-made DIB supplies the pixels, a CoordInfo frame the
 * georeference, and Save() or WriteOne() puts the file into the test's own directory. It is then
 * read back along three routes: the raw bytes, qpdf and poppler through the pdftest helpers, and
 * gdalinfo's JSON. The raw checks match exact text, line ends and number formats included, so a
 * change to the writer's layout has to be made here too. Tests that need outside tools return
 * early when those are absent; the failure and progress tests need none.
 */
#include "pdf/KvtPdfWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>


#include "../util/HxTestDir.h"
#include "PdfTools.h"
#include "pdf/PdfDib.h"
#include "util/HxProgress.h"
#include "support/JsonOf.h"

using pdftest::Pixels;

namespace {

// Takes y counted from the top of the picture, while the bits are stored bottom row first. In a
// 30-row image y = 0 is stored row 29 and y = 29 is stored row 0.
BYTE* Row(const KvtImage& img, int y) {
  return KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
}

// A picture of hard-edged colour blocks and gradients, at one of the depths.
std::unique_ptr<KvtImage> Pattern(int w, int h, int bits) {
  auto img = std::make_unique<KvtImage>();
  // RGBQUAD holds blue, green, red in that order, so entry 2 has blue 6, green 253 and red 74. The
  // narrowing casts let blue wrap past 255.
  RGBQUAD table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = RGBQUAD{static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), static_cast<BYTE>((i * 37) & 0xFF), 0};
  // A 1-bit picture gets plain black and white in place of the first two table colours;
  // BilevelPaletteOrderKeepsColours relies on entry 0 being black before it swaps the two.
  if (bits == 1) table[0] = RGBQUAD{0, 0, 0, 0}, table[1] = RGBQUAD{255, 255, 255, 0};
  // Gives 2, 16 or 256 palette entries for 1, 4 and 8 bits, and none for 24 and 32 bits, where the
  // pixels hold the colours themselves.
  const int colours = bits <= 8 ? 1 << bits : 0;
  EXPECT_EQ(KvtImage::Create(img.get(), w, h, bits, colours, table, 0), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* row = Row(*img, y);
      // A slope with a jump of 100 between cells 7 pixels wide and 5 high. At x = 6, y = 0 it is
      // 30, at x = 7 it is 35 + 100 = 135. Each depth keeps the low bits it has room for: 8 bits
      // store 135, 4 bits store 7.
      const int v = (x * 5 + y * 3 + ((x / 7 + y / 5) % 2) * 100);
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under mask
          // 0x20. Both branches write the bit, so the result does not depend on what the buffer
          // held before.
          if (((x / 3) + (y / 2)) % 2) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
          else row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
          break;
        // Two pixels share a byte, the even x in the high half and the odd x in the low half. Each
        // write keeps the other half, otherwise every second pixel would be lost.
        case 4: row[x / 2] = static_cast<BYTE>((x & 1) ? ((row[x / 2] & 0xF0) | (v & 15)) : ((row[x / 2] & 0x0F) | ((v & 15) << 4))); break;
        case 8: row[x] = static_cast<BYTE>(v); break;
        case 24:
        case 32: {
          BYTE* p = row + (bits / 8) * x;
          // The order is blue, green, red. The casts wrap, so blue is 252 at x = 36 and 3 at x =
          // 37, which gives the 24- and 32-bit pictures hard edges as well.
          p[0] = static_cast<BYTE>(x * 7), p[1] = static_cast<BYTE>(y * 11), p[2] = static_cast<BYTE>(v);
          // The fourth byte is no part of the colour. A value other than 0 makes it show in the
          // pixel comparison if it is ever taken for a channel.
          if (bits == 32) p[3] = 0x55;
          break;
        }
        default: break;
      }
    }
  // At 72 dots per inch one pixel is one PDF point, so rendering the page at 72 gives one output
  // pixel per source pixel and the two can be compared directly.
  KvtImage::SetResolution(img.get(), 72);
  return img;
}

int Save(KvtPdfWriter& writer, const std::string& path) { return writer.Save(HxU16FromUtf8(path), nullptr); }

// Binary mode keeps the CR LF pairs and the bytes above 127 that the tests search for. A file that
// cannot be opened gives an empty string, so a search for text in it fails.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A JGD2011 degree frame over a small area near Tokyo.
CoordInfo DegreeFrame() {
  CoordInfo f;
  f.SetCoordType(2);
  f.SetJgd(2);
  // The corners run lower left, upper left, upper right, lower right, with the longitude in x and
  // the latitude in y. The GDAL test puts its corners in the same order before it compares them.
  const _FPOINT q[4] = {_FPOINT(139.70, 35.60), _FPOINT(139.70, 35.64), _FPOINT(139.76, 35.64), _FPOINT(139.76, 35.60)};
  f.SetCorners(q);
  f.Update();
  return f;
}

// In the calls below zone 9 yields the Japan zone 9 texts whatever utm says, while zone 0 yields
// the UTM zone given by utm.
CoordInfo PlaneFrame(int datum, int zone, int utm) { return pdftest::PlaneFrame(datum, zone, utm); }

// The default form 1 writes a viewport with a measure and WKT; form 0 writes the LGIDict instead.
std::string WriteOne(const HxTestDir& dir, const std::string& name, KvtImage& image, int geospatial = 1) {
  KvtPdfWriter writer;
  writer.SetGeospatial(geospatial);
  writer.AddImage(&image);
  EXPECT_EQ(Save(writer, dir.Path(name)), 1);
  // Setting this variable keeps a copy of each file after the test. The directory must exist, as
  // copy_file throws otherwise. Later files of the same name replace earlier ones, so of the
  // px.pdf files only the last, 1-bit one remains.
  if (const char* keep = std::getenv("KVT_PDF_TEST_KEEP_DIR"))
    std::filesystem::copy_file(dir.Path(name), std::string(keep) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  return dir.Path(name);
}

bool Tools() {
  return pdftest::Need("qpdf") && pdftest::Need("pdfinfo") && pdftest::Need("pdftoppm") && pdftest::Need("pdfimages");
}

}  // namespace

// Object numbers, the table and the trailer, read back by qpdf.
TEST(KvtPdfWriter, ObjectNumbersFollowThePages) {
  if (!Tools()) return;
  HxTestDir dir;
  auto plain = Pattern(40, 30, 24);
  auto geo = Pattern(40, 30, 24);
  // Assigning through the base class replaces only the georeference; the pixels and palette stay
  // as Pattern() made them.
  static_cast<CoordInfo&>(*geo) = DegreeFrame();
  // The catalog and the page tree take objects 1 and 2, a plain page five more, and the Info
  // dictionary the last number: 2 + 5 + 1 = 8. Form 1 adds two objects to a page and form 0 adds
  // one. The two-page case is 2 + 7 + 5 + 1 = 15, so its second page starts at object 10.
  struct Case {
    std::vector<KvtImage*> pages;
    int geospatial;
    int objects;
    std::vector<std::pair<int, std::string>> expect;  // object, text its qpdf form holds
  } cases[] = {
      {{plain.get()}, 1, 8, {{1, "/Catalog"}, {2, "/Pages"}, {3, "/Page"}, {4, "/ProcSet"}, {5, "/XObject"}, {8, "/Producer"}}},
      {{geo.get()}, 1, 10, {{3, "/Viewport"}, {8, "/Measure"}, {9, "/WKT"}, {10, "/Producer"}}},
      {{geo.get()}, 0, 9, {{3, "/LGIDict 8 0 R"}, {8, "/LGIDict"}, {9, "/Producer"}}},
      {{geo.get(), plain.get()}, 1, 15, {{2, "10 0 R"}, {10, "/Page"}, {15, "/Producer"}}},
  };
  for (const Case& c : cases) {
    KvtPdfWriter writer;
    writer.SetGeospatial(c.geospatial);
    for (KvtImage* page : c.pages) writer.AddImage(page);
    // Each case saves under the same name, so from the second on the writer has to replace an
    // existing file.
    const std::string path = dir.Path("numbers.pdf");
    ASSERT_EQ(Save(writer, path), 1);
    EXPECT_EQ(pdftest::StructureProblems(path), "");
    const std::string bytes = Bytes(path);
    // The table counts one entry more than there are objects, because entry 0 heads the list of
    // free ones. /Size follows the same rule, while /Info names the last object itself.
    EXPECT_NE(bytes.find("xref\r\n0 " + std::to_string(c.objects + 1) + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(" /Size " + std::to_string(c.objects + 1) + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(" /Info " + std::to_string(c.objects) + " 0 R\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/PageMode /UseThumbs") != std::string::npos, c.pages.size() > 1);
    for (const auto& [object, text] : c.expect)
      EXPECT_NE(pdftest::ShowObject(path, object).find(text), std::string::npos) << object << " " << text;
  }
}

// The Info texts, the header's version and the colour key.
TEST(KvtPdfWriter, InfoTextsVersionAndMask) {
  if (!Tools()) return;
  HxTestDir dir;
  auto img = Pattern(20, 10, 24);
  // The colour key is written as a lowest and highest value for each channel, so the single colour
  // 255, 0, 128 becomes the three equal pairs looked for below.
  img->SetTransparentColor(RGB(255, 0, 128));
  KvtPdfWriter writer;
  writer.SetVersion(17);
  writer.AddImage(img.get());
  writer.SetCreator(u"ONDRIVELIA TLX-I");  // the author stays empty, as printPDF leaves it
  const std::string path = dir.Path("info.pdf");
  ASSERT_EQ(Save(writer, path), 1);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  const std::string bytes = Bytes(path);
  // Searching backwards from position 0 can match only at the very start, so this demands that the
  // file begins with the header.
  EXPECT_EQ(bytes.rfind("%PDF-1.7\r\n%\xFE\xEF\r\n", 0), 0u);
  EXPECT_NE(bytes.find("/Mask[255 255 0 0 128 128]\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("/Author ()\r\n"), std::string::npos);
  std::string info;
  pdftest::Run({"pdfinfo", path}, &info);
  EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+ONDRIVELIA PDF\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+ONDRIVELIA TLX-I\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Producer:\\s+ONDRIVELIA PDF Writer\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("PDF version:\\s+1\\.7\n"))) << info;

  // Without SetVersion() the header says 1.6. The title is written as hexadecimal UTF-16, high
  // byte first, after the mark FEFF, so "A" is 0041.
  KvtPdfWriter titled;
  titled.SetTitle(u"A");
  titled.AddImage(img.get());
  ASSERT_EQ(Save(titled, path), 1);
  EXPECT_NE(Bytes(path).find("/Title <FEFF0041>\r\n"), std::string::npos);
  EXPECT_NE(Bytes(path).find("%PDF-1.6\r\n"), std::string::npos);
}

// Each depth rendered back by poppler equals the source pixels; the
// image list shows the encoding and the page resolution.
TEST(KvtPdfWriter, PixelsComeBackExactly) {
  if (!Tools()) return;
  HxTestDir dir;
  struct Case {
    int bits;
    const char* encoding;
    const char* colour;
    int bpc;
  } cases[] = {{24, "image", "rgb", 8}, {8, "image", "rgb", 8}, {4, "image", "rgb", 8},
               {32, "image", "rgb", 8}, {1, "ccitt", "gray", 1}};
  for (const Case& c : cases) {
    // The odd width makes the row ends count: at 24 bits 183 bytes are padded to 184, and at 1 bit
    // 61 pixels leave 3 unused bits in the last byte.
    auto img = Pattern(61, 37, c.bits);
    const std::string path = WriteOne(dir, "px.pdf", *img);
    EXPECT_EQ(pdftest::StructureProblems(path), "") << c.bits;
    const Pixels got = pdftest::Render(path, 72);
    EXPECT_EQ(pdftest::MaxDifference(got, pdftest::FromImage(*img)), 0) << c.bits;
    std::string list;
    pdftest::Run({"pdfimages", "-list", path}, &list);
    // The columns are width, height, colour, components, bits, encoding, interpolation, object
    // number and generation, then the two resolutions. The 4- and 8-bit pages must be listed as
    // rgb, so their palettes have to be resolved into colours.
    const std::regex row(std::string("\\s+61\\s+37\\s+") + c.colour + "\\s+\\d+\\s+" + std::to_string(c.bpc) + "\\s+" +
                         c.encoding + "\\s+\\w+\\s+\\d+\\s+\\d+\\s+72\\s+72");
    EXPECT_TRUE(std::regex_search(list, row)) << c.bits << "\n" << list;
  }
}

// A 1-bit page whose first palette entry is white is not printed inverted.
TEST(KvtPdfWriter, BilevelPaletteOrderKeepsColours) {
  if (!Tools()) return;
  HxTestDir dir;
  auto img = Pattern(50, 20, 1);
  // Only the palette is swapped, not the bits, so bit 0 now means white. /Decode [1 0] tells the
  // reader just that; without it bit 0 would be shown as black.
  std::swap(img->GetPalette()[0], img->GetPalette()[1]);
  const std::string path = WriteOne(dir, "white0.pdf", *img);
  EXPECT_NE(Bytes(path).find("/Decode [1 0]"), std::string::npos);
  EXPECT_EQ(pdftest::MaxDifference(pdftest::Render(path, 72), pdftest::FromImage(*img)), 0);
  img->SetTransparentColor(RGB(255, 255, 255));
  const std::string masked = WriteOne(dir, "mask1.pdf", *img);
  // A mask compares the stored samples, before /Decode is applied. White is sample 0 here, hence
  // [0 0] and not [1 1].
  EXPECT_NE(Bytes(masked).find("/Mask[0 0]\r\n"), std::string::npos);
  EXPECT_EQ(pdftest::StructureProblems(masked), "");
}

// Top-down and 16-bit DIBs are turned into 24-bit bottom-up rows first.
TEST(KvtPdfWriter, TopDownAndSixteenBitDibs) {
  if (!Tools()) return;
  HxTestDir dir;
  auto ref = Pattern(33, 21, 24);
  const int w = 33, h = 21;
  // Top-down 24 bits: the same rows in the other order.
  std::vector<BYTE> down(40 + PdfDibStride(w, 24) * h);
  BITMAPINFOHEADER head = *KvtImage::GetDib(ref.get());
  // A negative height marks the rows as stored top first. With no colours declared the pixels
  // follow the 40-byte header directly, which is where the copies below put them.
  head.biHeight = -h;
  head.biClrUsed = 0;
  std::memcpy(down.data(), &head, 40);
  for (int y = 0; y < h; ++y) std::memcpy(down.data() + 40 + PdfDibStride(w, 24) * y, Row(*ref, y), PdfDibStride(w, 24));
  // 16 bits 5-5-5 of colours that 5 bits hold exactly.
  auto ref16 = Pattern(w, h, 24);
  std::vector<BYTE> dib16(40 + PdfDibStride(w, 16) * h);
  head.biHeight = h;
  head.biBitCount = 16;
  std::memcpy(dib16.data(), &head, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = Row(*ref16, y) + 3 * x;
      // Cutting to 5 bits loses detail, so the reference is rewritten with what is left: 200
      // becomes 25, and 25 * 255 / 31 is 205 after truncation. A conversion that rounds gives 206,
      // which the tolerance of 1 at the end allows.
      const int r = p[2] >> 3, g = p[1] >> 3, b = p[0] >> 3;
      p[2] = static_cast<BYTE>(r * 255 / 31 + 0), p[1] = static_cast<BYTE>(g * 255 / 31), p[0] = static_cast<BYTE>(b * 255 / 31);
      const uint16_t v = static_cast<uint16_t>((r << 10) | (g << 5) | b);
      // This DIB has a positive height, so the rows go in from the bottom up; each pixel is stored
      // low byte first.
      BYTE* q = dib16.data() + 40 + PdfDibStride(w, 16) * (h - 1 - y) + 2 * x;
      q[0] = static_cast<BYTE>(v), q[1] = static_cast<BYTE>(v >> 8);
    }
  struct Case {
    const std::vector<BYTE>* dib;
    const KvtImage* expect;
  } cases[] = {{&down, ref.get()}, {&dib16, ref16.get()}};
  for (const Case& c : cases) {
    KvtPdfWriter writer;
    writer.AddDib(reinterpret_cast<const BITMAPINFOHEADER*>(c.dib->data()), nullptr, 72, nullptr, u"", 0, 0, {});
    const std::string path = dir.Path("dib.pdf");
    ASSERT_EQ(Save(writer, path), 1);
    EXPECT_EQ(pdftest::StructureProblems(path), "");
    EXPECT_LE(pdftest::MaxDifference(pdftest::Render(path, 72), pdftest::FromImage(*c.expect)), 1);
  }
}

// JPEG pages come back within the loss of the codec.
TEST(KvtPdfWriter, JpegPagesWithinTolerance) {
  if (!Tools()) return;
  HxTestDir dir;
  auto img = std::make_unique<KvtImage>();
  ASSERT_EQ(KvtImage::Create(img.get(), 64, 48, 24, 0, nullptr, 0), 1);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      BYTE* p = Row(*img, y) + 3 * x;
      // With x up to 63 and y up to 47 the values reach 252 and 235 and never wrap. The picture
      // stays free of hard edges, which JPEG would reproduce with larger errors than the limit
      // below.
      p[0] = static_cast<BYTE>(x * 4), p[1] = static_cast<BYTE>(y * 5), p[2] = 128;
    }
  KvtImage::SetResolution(img.get(), 72);
  KvtPdfWriter writer;
  // The 90 stands where the lossless calls pass 0 and is what turns this page into a JPEG.
  writer.AddDib(KvtImage::GetDib(img.get()), nullptr, 72, nullptr, u"", 0, 90, {});
  const std::string path = dir.Path("jpeg.pdf");
  ASSERT_EQ(Save(writer, path), 1);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  std::string list;
  pdftest::Run({"pdfimages", "-list", path}, &list);
  EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
  const int diff = pdftest::MaxDifference(pdftest::Render(path, 72), pdftest::FromImage(*img));
  // Keeps a negative result from passing as a small difference, since the upper limit alone would
  // accept it.
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, 12);
}

// A page that cannot be written leaves the old target and no working file;
// pages without bits or size are not added.
TEST(KvtPdfWriter, FailuresLeaveTheTarget) {
  HxTestDir dir;
  dir.Write("old.pdf", "old bytes");
  // Room for the header, four palette entries of 4 bytes and the pixels. Eight rows of 4 bytes
  // need 32, so the buffer is large enough and the page fails for its 2-bit depth, not for missing
  // data.
  std::vector<BYTE> dib2(40 + 16 + 64);
  BITMAPINFOHEADER head{};
  head.biSize = 40, head.biWidth = 8, head.biHeight = 8, head.biPlanes = 1, head.biBitCount = 2;
  std::memcpy(dib2.data(), &head, 40);
  KvtPdfWriter writer;
  writer.AddDib(reinterpret_cast<const BITMAPINFOHEADER*>(dib2.data()), nullptr, 72, nullptr, u"", 0, 0, {});
  // The page is accepted when it is added; the unsupported depth comes out only in Save(). That is
  // why the old target must survive a save already under way.
  ASSERT_EQ(writer.GetPageCount(), 1);
  EXPECT_EQ(Save(writer, dir.Path("old.pdf")), 0);
  EXPECT_EQ(dir.Read("old.pdf"), "old bytes");
  // One directory entry means that old.pdf is alone, with no working file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);

  KvtPdfWriter empty;
  EXPECT_EQ(Save(empty, dir.Path("none.pdf")), 0);
  EXPECT_FALSE(dir.Exists("none.pdf"));
  auto img = Pattern(4, 4, 24);
  // A resolution of 0 leaves the page without a size, and the next call has no DIB at all. Both
  // are dropped without an error, so the page count is the only sign of it.
  empty.AddDib(KvtImage::GetDib(img.get()), nullptr, 0, nullptr, u"", 0, 0, {});
  empty.AddDib(nullptr, nullptr, 72, nullptr, u"", 0, 0, {});
  EXPECT_EQ(empty.GetPageCount(), 0);
  empty.AddFile(dir.WPath("missing.png"), u"");
  EXPECT_EQ(empty.GetPageCount(), 0);
  EXPECT_EQ(empty.Save(u"", nullptr), 0);
}

// Stopping through the progress object fails the document.
TEST(KvtPdfWriter, ProgressStops) {
  HxTestDir dir;
  struct Stop : HxProgress {
    // Any step answers with a nonzero value, so the save is stopped at its first report.
    int Step(int, int) override { return 1; }
  } stop;
  auto img = Pattern(4, 4, 24);
  KvtPdfWriter writer;
  writer.AddImage(img.get());
  EXPECT_EQ(writer.Save(dir.WPath("stop.pdf"), &stop), 0);
  EXPECT_FALSE(dir.Exists("stop.pdf"));
}

namespace {

// gdalinfo's JSON of a file; a document whose members read as missing when
// it cannot read it.
std::unique_ptr<testjson::Parsed> GdalInfo(const std::string& path) {
  std::string said;
  if (pdftest::Run({"gdalinfo", "-json", path}, &said) != 0) {
    ADD_FAILURE() << said;
    // The text is now an error message and not JSON. Clearing it lets the caller go on with an
    // empty document after the failure has been recorded.
    said.clear();
  }
  auto doc = testjson::Parse(said, true);
  EXPECT_TRUE(*doc) << doc->error;
  return doc;
}

_FPOINT Corner(const testjson::Parsed& info, const char* name) {
  const auto c = info.root["cornerCoordinates"][name];
  return _FPOINT(testjson::Number(c.at(0)), testjson::Number(c.at(1)));
}

}  // namespace

// GDAL's PDF driver reads the measure, the point lists and the WKT back: the
// CRS and the page corners of each kind of frame.
TEST(KvtPdfWriter, GdalReadsTheGeospatialEntries) {
  if (!pdftest::Need("gdalinfo")) return;
  HxTestDir dir;
  // The tolerance is in the units of the frame: 1e-6 degrees for the first case, 1e-3 metres, a
  // millimetre, for the projected ones.
  struct Case {
    CoordInfo frame;
    const char* wktHas;
    double tolerance;
  } cases[] = {
      {DegreeFrame(), "GCS_JGD_2011", 1e-6},
      {PlaneFrame(1, 9, 54), "JGD2000_Japan_Zone_9", 1e-3},
      {PlaneFrame(2, 0, 54), "JGD_2000_UTM_Zone_54N", 1e-3},
      {PlaneFrame(0, 9, 54), "Japan_Zone_9", 1e-3},
  };
  for (const Case& c : cases) {
    auto img = Pattern(80, 60, 24);
    static_cast<CoordInfo&>(*img) = c.frame;
    const std::string path = WriteOne(dir, "geo.pdf", *img);
    EXPECT_EQ(pdftest::StructureProblems(path), "");
    EXPECT_NE(Bytes(path).find(c.wktHas), std::string::npos) << c.wktHas;
    const auto info = GdalInfo(path);
    EXPECT_FALSE(testjson::Text(info->root["coordinateSystem"]["wkt"]).empty()) << c.wktHas;
    _FPOINT q[4];
    c.frame.GetCorners(q);
    const _FPOINT ll = Corner(*info, "lowerLeft"), ul = Corner(*info, "upperLeft"), ur = Corner(*info, "upperRight"),
                  lr = Corner(*info, "lowerRight");
    const _FPOINT got[4] = {ll, ul, ur, lr};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i].x, q[i].x, c.tolerance) << c.wktHas << " corner " << i;
      EXPECT_NEAR(got[i].y, q[i].y, c.tolerance) << c.wktHas << " corner " << i;
    }
  }
}

// The WKT texts of the frames, the type line, user texts that need escapes,
// and control points as the point lists.
TEST(KvtPdfWriter, CoordinateSystemTexts) {
  EXPECT_EQ(KvtPdfWriter::MakeWkt(DegreeFrame()),
            "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
            "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
  const std::string utm = KvtPdfWriter::MakeWkt(PlaneFrame(2, 0, 54));
  EXPECT_NE(utm.find("PROJCS[\"JGD_2000_UTM_Zone_54N\",GEOGCS[\"GCS_JGD_2000\""), std::string::npos) << utm;
  // The middle of UTM zone 54 is 54 * 6 - 183 = 141 degrees.
  EXPECT_NE(utm.find("PARAMETER[\"Central_Meridian\",141.0]"), std::string::npos) << utm;
  const std::string tokyo = KvtPdfWriter::MakeWkt(PlaneFrame(0, 9, 54));
  EXPECT_NE(tokyo.find("PROJCS[\"Japan_Zone_9\",GEOGCS[\"GCS_Tokyo\",DATUM[\"D_Tokyo\",SPHEROID[\"Bessel_1841\","
                       "6377397.155,299.1528128]]"),
            std::string::npos)
      << tokyo;
  EXPECT_NE(tokyo.find("PARAMETER[\"Central_Meridian\",139.8333333333333]"), std::string::npos) << tokyo;
  EXPECT_NE(tokyo.find("PARAMETER[\"Latitude_Of_Origin\",36]"), std::string::npos) << tokyo;

  // The texts above come straight from MakeWkt() and are checked even where no tools are
  // installed; what follows needs written files.
  if (!pdftest::Need("gdalinfo") || !Tools()) return;
  HxTestDir dir;
  // A user text with a parenthesis and a backslash in a name still parses.
  auto img = Pattern(40, 30, 24);
  static_cast<CoordInfo&>(*img) = DegreeFrame();
  img->SetKey(u"WKT", u"GEOGCS[\"JGD2011 (a\\b)\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,"
                            u"298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
  const std::string path = WriteOne(dir, "escaped.pdf", *img);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  // Parentheses and backslashes have to be escaped in a PDF string, so the name (a\b) is stored as
  // \(a\\b\). GDAL undoes this, and the check after it finds the name as it was given.
  EXPECT_NE(Bytes(path).find("/Type /GEOGCS\r\n/WKT (GEOGCS[\"JGD2011 \\(a\\\\b\\)\""), std::string::npos);
  const auto info = GdalInfo(path);
  EXPECT_NE(testjson::Text(info->root["coordinateSystem"]["wkt"]).find("JGD2011 (a\\b)"), std::string::npos)
      << testjson::Text(info->root["coordinateSystem"]["wkt"]);
  EXPECT_NEAR(Corner(*info, "upperLeft").x, 139.70, 1e-6);
  // A user text of a projected system on a degree frame is typed by its text.
  auto projected = Pattern(40, 30, 24);
  static_cast<CoordInfo&>(*projected) = DegreeFrame();
  projected->SetKey(u"WKT", HxU16FromUtf8(KvtPdfWriter::MakeWkt(PlaneFrame(2, 0, 54))).c_str());
  EXPECT_NE(Bytes(WriteOne(dir, "projected.pdf", *projected)).find("/Type /PROJCS\r\n/WKT (PROJCS[\"JGD_2000_UTM_Zone_54N\""),
            std::string::npos);

  // Four control points give both lists; fewer give the corners and the unit square.
  auto pts = Pattern(40, 30, 24);
  static_cast<CoordInfo&>(*pts) = DegreeFrame();
  // Each row is pixel x, pixel y from the top, longitude, latitude. /LPTS holds the pixel position
  // divided by the size of 40 by 30, so (0, 30) becomes 0 1 and (40, 0) becomes 1 0. /GPTS puts
  // the latitude first.
  const double cp[4][4] = {{0, 30, 139.70, 35.60}, {0, 0, 139.70, 35.64}, {40, 0, 139.76, 35.64}, {40, 30, 139.76, 35.60}};
  for (int i = 0; i < 4; ++i) {
    _BPOS b{};
    b.Used = 1;
    b.P.x = cp[i][0], b.P.y = cp[i][1], b.R.x = cp[i][2], b.R.y = cp[i][3];
    pts->AppendControlPoint(b);
  }
  const std::string four = WriteOne(dir, "four.pdf", *pts);
  EXPECT_NE(Bytes(four).find("/LPTS [ 0.0000000000 1.0000000000 0.0000000000 0.0000000000 1.0000000000 0.0000000000 "
                             "1.0000000000 1.0000000000 ]"),
            std::string::npos);
  EXPECT_NE(Bytes(four).find("/GPTS [ 35.600000000000 139.700000000000"), std::string::npos);
  EXPECT_NEAR(Corner(*GdalInfo(four), "lowerRight").y, 35.60, 1e-6);
  // This is escaped.pdf from above, which has no control points, so its list is the fixed unit
  // square in the short number form.
  EXPECT_NE(Bytes(path).find("/LPTS [ 0 1 0 0 1 0 1 1  ]\r\n"), std::string::npos);

  // Form 0 of a zone-9 frame.
  auto lgi = Pattern(40, 30, 24);
  static_cast<CoordInfo&>(*lgi) = PlaneFrame(1, 9, 54);
  const std::string old = WriteOne(dir, "lgi.pdf", *lgi, 0);
  EXPECT_EQ(pdftest::StructureProblems(old), "");
  EXPECT_NE(Bytes(old).find(" /OriginLatitude (36.000000000)\r\n /CentralMeridian (139.833333333)\r\n"),
            std::string::npos);
}

// The layered form: one page, an optional content group per image, the
// georeference of the first.
TEST(KvtPdfWriter, LayeredFormPutsImagesInGroups) {
  if (!Tools()) return;
  HxTestDir dir;
  auto below = Pattern(40, 30, 24);
  static_cast<CoordInfo&>(*below) = DegreeFrame();
  below->SetTitle(u"roads");
  auto above = Pattern(40, 30, 8);
  above->SetTitle(u"names");
  KvtPdfWriter writer;
  // Both images go onto one page, in the order they are added. The object numbers below depend on
  // there being two groups and one georeferenced image.
  writer.SetLayered(1);
  writer.AddImage(below.get());
  writer.AddImage(above.get());
  const std::string path = dir.Path("layers.pdf");
  ASSERT_EQ(Save(writer, path), 1);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  std::string info;
  pdftest::Run({"pdfinfo", path}, &info);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
  EXPECT_NE(pdftest::ShowObject(path, 1).find("/OCProperties"), std::string::npos);
  EXPECT_NE(pdftest::ShowObject(path, 3).find("/OCG"), std::string::npos);
  EXPECT_NE(pdftest::ShowObject(path, 5).find("/Properties"), std::string::npos);
  EXPECT_NE(pdftest::ShowObject(path, 11).find("/Measure"), std::string::npos);
  EXPECT_NE(pdftest::ShowObject(path, 13).find("/Producer"), std::string::npos);
  EXPECT_NE(Bytes(path).find("/OC /oc2 BDC"), std::string::npos);
  // The second image covers the first.
  EXPECT_EQ(pdftest::MaxDifference(pdftest::Render(path, 72), pdftest::FromImage(*above)), 0);
}
