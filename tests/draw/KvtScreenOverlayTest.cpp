/*
 * Exercises a picture laid over the map output: where it lands, how it is sized, turned, keyed and
 * blended, and how it is stored in a binary block and in a settings file. Most cases start from
 * Solid and ReadyOverlay, since an overlay counts as ready only with both its flag set and an
 * accepted image. Placement is checked through GetDrawRect alone, while drawing goes to an
 * HxGdiTestSurface, once through the device context and once through the drawing object. Stored
 * blocks are also damaged on purpose to see that a bad image is dropped without failing the whole
 * read.
 */
#include "draw/KvtScreenOverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "doc/FilePtr.h"
#include "draw/HxGdiTestDib.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "util/HxCompress.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "support/TestDataPath.h"

namespace {

HxGdiTestDib Solid(int w, int h, uint32_t rgb) {
  HxGdiTestDib dib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib.Set(x, y, rgb);
  return dib;
}

// The byte count goes along with the header so that SetImage can check the claimed size against
// it. Transparent colour and alpha are both 0, which draws opaque and without a key.
KvtScreenOverlay ReadyOverlay(HxGdiTestDib& dib) {
  KvtScreenOverlay o;
  o.SetReady(1);
  EXPECT_EQ(o.SetImage(dib.Header(), 0, 0, dib.bytes.size()), 1);
  return o;
}

// Moves the file position: it stands at the end afterwards, so a caller takes the position it
// needs beforehand and seeks again before reading.
std::vector<uint8_t> Bytes(CMemFile& file) {
  std::vector<uint8_t> out(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

}  // namespace

// Anchor and image point on a 200 x 100 output, image 20 x 10.
TEST(KvtScreenOverlay, PlacementTable) {
  // Anchors are measured from the lower left corner, while the resulting rectangle has y growing
  // downwards: 10 pixels up on a height of 100 is y = 90, and the image sits on it from 80 to 90.
  // Inset pixels count from the upper right corner instead: x = 200 - 10 = 190, y = 10. In the
  // last row the image point 5,5 lies on the corner (0, 100), so the picture hangs 5 pixels out at
  // the left and below.
  struct Case {
    double sx, sy;
    int su;
    double ox, oy;
    int ou;
    _FRECT want;
  } cases[] = {
      {0.5, 0.5, kOverlayFraction, 0.5, 0.5, kOverlayFraction, {90, 45, 110, 55}},
      {10, 10, kOverlayPixels, 0, 0, kOverlayFraction, {10, 80, 30, 90}},
      {10, 10, kOverlayInsetPixels, 1, 1, kOverlayFraction, {170, 10, 190, 20}},
      {0, 0, kOverlayFraction, 0, 0, kOverlayFraction, {0, 90, 20, 100}},
      {0, 0, 7, 5, 5, kOverlayPixels, {-5, 95, 15, 105}},  // an unknown unit counts as fraction
  };
  HxGdiTestDib dib = Solid(20, 10, 0xFF0000);
  for (const Case& c : cases) {
    KvtScreenOverlay o = ReadyOverlay(dib);
    o.SetScreenXY(c.sx, c.sy);
    o.SetScreenUnits(c.su, c.su);
    o.SetOverlayXY(c.ox, c.oy);
    o.SetOverlayUnits(c.ou, c.ou);
    _FRECT r{};
    ASSERT_TRUE(o.GetDrawRect(_FRECT{0, 0, 200, 100}, 20, 10, r));
    EXPECT_DOUBLE_EQ(r.x1, c.want.x1) << c.sx << " " << c.su;
    EXPECT_DOUBLE_EQ(r.y1, c.want.y1) << c.sx << " " << c.su;
    EXPECT_DOUBLE_EQ(r.x2, c.want.x2) << c.sx << " " << c.su;
    EXPECT_DOUBLE_EQ(r.y2, c.want.y2) << c.sx << " " << c.su;
  }
}

TEST(KvtScreenOverlay, SizesAndTheRenderersFactor) {
  // The caller passes the natural size already scaled for its resolution: 100 * 300 / 96 = 312.5
  // is cut to 312, and 50 becomes 156.
  HxGdiTestDib dib = Solid(100, 50, 0x00FF00);
  KvtScreenOverlay o = ReadyOverlay(dib);
  _FRECT r{};
  // 300 dpi: only the natural size is scaled.
  ASSERT_TRUE(o.GetDrawRect(_FRECT{0, 0, 1000, 1000}, static_cast<int>(100 * 300.0 / 96), static_cast<int>(50 * 300.0 / 96), r));
  EXPECT_EQ(r.x2 - r.x1, 312);
  EXPECT_EQ(r.y2 - r.y1, 156);
  // A size of -1 resets the axis to unit 0 and factor 1, whatever unit was passed, so both fields
  // are checked before the rectangle.
  o.SetSize(40, -1, 1, 1);
  EXPECT_EQ(o.xsizeunit, 1);
  EXPECT_EQ(o.ysizeunit, 0);
  EXPECT_EQ(o.SizeFactorY, 1.0);
  ASSERT_TRUE(o.GetDrawRect(_FRECT{0, 0, 1000, 1000}, 312, 156, r));
  EXPECT_EQ(r.x2 - r.x1, 40);   // pixels are not multiplied by the factor
  EXPECT_EQ(r.y2 - r.y1, 156);  // natural size on the axis of size -1
  // In unit 0 the size is a factor on the natural one: 2 makes 50 into 100, and 0 leaves the width
  // at 100.
  o.SetSize(0, 2, 0, 0);
  ASSERT_TRUE(o.GetDrawRect(_FRECT{0, 0, 1000, 1000}, 100, 50, r));
  EXPECT_EQ(r.x2 - r.x1, 100);
  EXPECT_EQ(r.y2 - r.y1, 100);
}

TEST(KvtScreenOverlay, NeverReadyWithoutAUsableImage) {
  HxGdiTestDib dib = Solid(4, 4, 0);
  KvtScreenOverlay o = ReadyOverlay(dib);
  EXPECT_TRUE(o.IsReady());
  o.SetReady(0);
  EXPECT_FALSE(o.IsReady());
  KvtScreenOverlay none;
  none.SetReady(1);
  EXPECT_FALSE(none.IsReady());
  _FRECT r{};
  EXPECT_FALSE(none.GetDrawRect(_FRECT{0, 0, 10, 10}, 4, 4, r));
  // Lying headers are not taken.
  struct Lie {
    // One header field is changed while the bytes and their count stay those of a 4 x 4 image.
    // SetImage must answer 0, and the overlay stays unready although its flag was set before.
    const char* what;
    void (*edit)(BITMAPINFOHEADER*);
  } lies[] = {
      {"header 12", [](BITMAPINFOHEADER* h) { h->biSize = 12; }},
      {"wider than its rows", [](BITMAPINFOHEADER* h) { h->biWidth = 4000; }},
      {"taller than 16000", [](BITMAPINFOHEADER* h) { h->biHeight = 16001; }},
      {"7 bits", [](BITMAPINFOHEADER* h) { h->biBitCount = 7; }},
      {"300 colours", [](BITMAPINFOHEADER* h) { h->biClrUsed = 300; }},
  };
  for (const Lie& lie : lies) {
    HxGdiTestDib bad = Solid(4, 4, 0);
    lie.edit(bad.Header());
    KvtScreenOverlay b;
    b.SetReady(1);
    EXPECT_EQ(b.SetImage(bad.Header(), 0, 0, bad.bytes.size()), 0) << lie.what;
    EXPECT_FALSE(b.IsReady()) << lie.what;
  }
  o.ReleaseImage();
  EXPECT_EQ(o.GetImage(), nullptr);
}

// MinDenomi holds the larger denominator, the smallest map scale: with 10000 and 1000, 1:5000 is
// inside the range and 1:50000 outside. Without Ctrl the limits do not count, and a scale of 0 is
// visible even with them.
TEST(KvtScreenOverlay, ScaleRange) {
  KvtScreenOverlay o;
  EXPECT_TRUE(o.IsVisibleAtScale(5000));
  o.GetScaleDispControl()->Ctrl = 1;
  o.GetScaleDispControl()->MinDenomi = 10000;
  o.GetScaleDispControl()->MaxDenomi = 1000;
  EXPECT_TRUE(o.IsVisibleAtScale(5000));
  EXPECT_FALSE(o.IsVisibleAtScale(50000));
  EXPECT_TRUE(o.IsVisibleAtScale(0));
}

TEST(KvtScreenOverlay, BlockRoundTrip) {
  // A palette image is used so that the colour table has to survive as well; the one pixel set to
  // index 3 makes the rows differ.
  HxGdiTestDib dib(5, 3, 8, 4);
  dib.Row(1)[2] = 3;
  KvtScreenOverlay o;
  o.SetReady(1);
  o.SetImage(dib.Header(), static_cast<int>(0x800000FFu), 128, dib.bytes.size());
  o.SetTitle(u"Legend 凡例");
  o.SetUrl(u"http://example.org/legend.png");
  o.SetOverlayXY(0.25, 12);
  o.SetOverlayUnits(0, 1);
  o.SetScreenXY(3, 0.75);
  o.SetScreenUnits(2, 0);
  o.SetSize(64, 0.5, 1, 0);
  o.SetRotation(30.5);
  *o.GetScaleDispControl() = ScaleDispControl{1, 25000.0f, 500.0f};
  CMemFile file;
  // Four foreign bytes put the block at position 4, so that reading and writing are tried on a
  // block that does not begin with the file. The length given to Read leaves them out.
  file.Write("pad!", 4);
  o.WriteBlock(&file);
  const uint64_t end = file.GetPosition();
  std::vector<uint8_t> bytes = Bytes(file);
  int32_t size = 0;
  std::memcpy(&size, bytes.data() + 4, 4);
  EXPECT_EQ(size, kScreenOverlayBlockSize);
  double rot = 0;
  // The bytes are copied out because a double at this offset of the block cannot be relied on to
  // be aligned.
  std::memcpy(&rot, bytes.data() + 4 + 108, 8);
  EXPECT_EQ(rot, 30.5);  // at 108, off the 8-byte grid
  file.Seek(4, CFile::begin);
  KvtScreenOverlay back;
  ASSERT_EQ(back.Read(&file, static_cast<int>(end - 4)), 1);
  EXPECT_EQ(back.Ready, 1);
  EXPECT_EQ(back.OverlayX, 0.25);
  EXPECT_EQ(back.OverlayY, 12);
  EXPECT_EQ(back.xounit, 0);
  EXPECT_EQ(back.younit, 1);
  EXPECT_EQ(back.ScreenX, 3);
  EXPECT_EQ(back.xsunit, 2);
  EXPECT_EQ(back.SizeFactorX, 64);
  EXPECT_EQ(back.xsizeunit, 1);
  EXPECT_EQ(back.SizeFactorY, 0.5);
  EXPECT_EQ(back.Rot, 30.5);
  EXPECT_EQ(back.TransColor, static_cast<int>(0x800000FFu));
  EXPECT_EQ(back.Alpha, 128);
  EXPECT_EQ(back.GetScaleDispControl()->MinDenomi, 25000.0f);
  EXPECT_EQ(back.GetTitle(), u"Legend 凡例");
  EXPECT_EQ(back.GetUrl(), u"http://example.org/legend.png");
  ASSERT_NE(back.GetImage(), nullptr);
  ASSERT_EQ(back.GetImageBytes(), dib.bytes.size());
  EXPECT_EQ(std::memcmp(back.GetImage(), dib.bytes.data(), dib.bytes.size()), 0);

  // Without title, URL or image: no payloads, empty strings back.
  KvtScreenOverlay bare;
  CMemFile f2;
  bare.WriteBlock(&f2);
  EXPECT_EQ(f2.GetLength(), static_cast<uint64_t>(kScreenOverlayBlockSize));
  f2.SeekToBegin();
  KvtScreenOverlay b2;
  // The old title must be replaced by the empty one, so Read may not leave earlier values
  // standing.
  b2.SetTitle(u"old");
  ASSERT_EQ(b2.Read(&f2, kScreenOverlayBlockSize), 1);
  EXPECT_EQ(b2.GetTitle(), u"");
  EXPECT_EQ(b2.GetUrl(), u"");
  EXPECT_EQ(b2.GetImage(), nullptr);
}

// Blocks that lie: short, a wrong size word, a count no image reaches, a
// count past what the compressed bytes give, a header that claims more rows
// than came out.
TEST(KvtScreenOverlay, RefusedBlocksAndImages) {
  HxGdiTestDib dib = Solid(8, 8, 0x123456);
  KvtScreenOverlay o = ReadyOverlay(dib);
  CMemFile file;
  o.WriteBlock(&file);
  const std::vector<uint8_t> good = Bytes(file);
  // Length is passed apart from the bytes, so a case can announce less than the file holds.
  const auto readBack = [](std::vector<uint8_t> bytes, int length, KvtScreenOverlay& out) {
    CMemFile f;
    f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f.SeekToBegin();
    return out.Read(&f, length);
  };
  {
    KvtScreenOverlay r;
    EXPECT_EQ(readBack(good, kScreenOverlayBlockSize - 1, r), 0);
    std::vector<uint8_t> bad = good;
    // Changes the low byte of the size word that opens the block.
    bad[0] = 1;
    EXPECT_EQ(readBack(bad, static_cast<int>(bad.size()), r), 0);
  }
  // Overwrites the unpacked size in the image's entry, which starts at 332 with the packed size.
  // Read still has to return 1, since the block itself is sound; the answer tells whether the
  // image was dropped.
  const auto withCount = [&](int32_t count) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + 332 + 4, &count, 4);
    KvtScreenOverlay r;
    EXPECT_EQ(readBack(bad, static_cast<int>(bad.size()), r), 1);
    return r.GetImage() == nullptr;
  };
  EXPECT_TRUE(withCount(-1));          // 4 GiB as the stored word
  EXPECT_TRUE(withCount(0x7FFFFFFF));  // above 256 MiB
  EXPECT_TRUE(withCount(static_cast<int32_t>(good.size() * 2000)));  // past zlib's ratio
  EXPECT_TRUE(withCount(static_cast<int32_t>(dib.bytes.size() + 100)));  // fewer bytes come out
  {
    // A header that claims 800 rows, compressed whole.
    HxGdiTestDib tall = Solid(8, 8, 0);
    // The packed data and both sizes in the entry are honest here, so the unpacking succeeds and
    // the check of the header has to find the fault: 800 rows of 24 bytes need 19200, but 192 are
    // there.
    tall.Header()->biHeight = 800;
    CMemFile z;
    HxCompressToFile(tall.bytes.data(), tall.bytes.size(), &z);
    std::vector<uint8_t> zb = Bytes(z);
    // Keeps the fixed part and drops the old packed image, so the new one lies directly behind it,
    // at the offset written in the entry.
    std::vector<uint8_t> bad(good.begin(), good.begin() + kScreenOverlayBlockSize);
    const _FILEPTR_S entry{static_cast<int32_t>(zb.size()), static_cast<int32_t>(tall.bytes.size()),
                           kScreenOverlayBlockSize};
    std::memcpy(bad.data() + 332, &entry, sizeof entry);
    bad.insert(bad.end(), zb.begin(), zb.end());
    KvtScreenOverlay r;
    r.SetReady(1);
    EXPECT_EQ(readBack(bad, static_cast<int>(bad.size()), r), 1);
    EXPECT_EQ(r.GetImage(), nullptr);
    EXPECT_FALSE(r.IsReady());
  }
  {
    // The unchanged block must load, otherwise the refusals above would prove nothing.
    KvtScreenOverlay r;
    EXPECT_EQ(readBack(good, static_cast<int>(good.size()), r), 1);
    EXPECT_TRUE(r.IsReady());
  }
}

// Drawn through the device context (no drawing object): red 20 x 10 at
// pixel anchor (10, 10), its key colour left out, and turned by 90 degrees.
TEST(KvtScreenOverlay, DrawsThroughTheDeviceContext) {
  // On a height of 64 the anchor lies at y = 54, so the image covers x 10 to 30 and y 44 to 54.
  // The blue pixels take up the first five columns of its top row, which puts them at x 10 to 15,
  // y 44.
  HxGdiTestDib dib = Solid(20, 10, 0xFF0000);
  for (int x = 0; x < 5; ++x) dib.Set(x, 0, 0x0000FF);  // blue: the key colour
  KvtScreenOverlay o = ReadyOverlay(dib);
  o.SetScreenXY(10, 10);
  o.SetScreenUnits(kOverlayPixels, kOverlayPixels);
  o.SetImage(dib.Header(), static_cast<int>(0x80FF0000u), 0, dib.bytes.size());  // 0x00BBGGRR: blue
  {
    HxGdiTestSurface s(64, 64);
    o.Draw(*MakePaintCanvas(nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
    EXPECT_EQ(s.At(15, 50), 0xFF0000u);  // inside (10..30, 44..54)
    EXPECT_EQ(s.At(29, 53), 0xFF0000u);
    EXPECT_EQ(s.At(9, 50), 0xFFFFFFu);
    EXPECT_EQ(s.At(15, 55), 0xFFFFFFu);
    EXPECT_EQ(s.At(12, 44), 0xFFFFFFu);  // the keyed top row
    EXPECT_EQ(s.At(20, 44), 0xFF0000u);
  }
  {
    o.SetRotation(90);
    HxGdiTestSurface s(64, 64);
    o.Draw(*MakePaintCanvas(nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
    // Centre (20, 49): turned, the image spans x 15..25 and y 39..59.
    EXPECT_EQ(s.At(20, 41), 0xFF0000u);
    EXPECT_EQ(s.At(20, 57), 0xFF0000u);
    // This point and the next lie inside the unturned picture, so they would be red if the
    // rotation were ignored.
    EXPECT_EQ(s.At(12, 49), 0xFFFFFFu);
    EXPECT_EQ(s.At(28, 49), 0xFFFFFFu);
  }
  {
    // Through the drawing object, unturned: the same place.
    o.SetRotation(0);
    HxGdiTestSurface s(64, 64);
    o.Draw(*MakePaintCanvas(s.g, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
    EXPECT_EQ(s.At(15, 50), 0xFF0000u);
    EXPECT_EQ(s.At(9, 50), 0xFFFFFFu);
    EXPECT_EQ(s.At(12, 44), 0xFFFFFFu);  // keyed as on the device context
  }
}

// The transparent colour counts only with bit 31 of TransColor; an Alpha of 0
// (or less) draws opaque, 1 to 255 blends; through the device context and
// through the drawing object alike.
TEST(KvtScreenOverlay, TransparentColourNeedsBit31AndAlphaZeroIsOpaque) {
  // The blue strip shows the key and the red body shows the blending, so one drawing answers for
  // both.
  HxGdiTestDib dib = Solid(20, 10, 0xFF0000);
  for (int x = 0; x < 5; ++x) dib.Set(x, 0, 0x0000FF);  // blue in the top row
  struct Case {
    const char* what;
    uint32_t transColor;
    int alpha;
    uint32_t keyed;  // the top row's blue pixel afterwards
    uint32_t body;   // a red pixel afterwards
  } cases[] = {
      {"key with bit 31", 0x80FF0000u, 0, 0xFFFFFF, 0xFF0000},
      {"the same colour without bit 31", 0x00FF0000u, 0, 0x0000FF, 0xFF0000},
      {"alpha 0 is opaque", 0, 0, 0x0000FF, 0xFF0000},
      {"alpha 255 is opaque", 0, 255, 0x0000FF, 0xFF0000},
  };
  for (bool throughGraphics : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (throughGraphics ? " (drawing object)" : " (device context)"));
      KvtScreenOverlay o = ReadyOverlay(dib);
      o.SetScreenXY(10, 10);
      o.SetScreenUnits(kOverlayPixels, kOverlayPixels);
      o.SetImage(dib.Header(), static_cast<int>(c.transColor), c.alpha, dib.bytes.size());
      HxGdiTestSurface s(64, 64);
      o.Draw(*MakePaintCanvas(throughGraphics ? s.g : nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
      EXPECT_EQ(s.At(12, 44), c.keyed);
      EXPECT_EQ(s.At(15, 50), c.body);
    }
  // Alpha 128 blends the red over the white beneath.
  KvtScreenOverlay half = ReadyOverlay(dib);
  half.SetScreenXY(10, 10);
  half.SetScreenUnits(kOverlayPixels, kOverlayPixels);
  half.SetImage(dib.Header(), 0, 128, dib.bytes.size());
  HxGdiTestSurface s(64, 64);
  half.Draw(*MakePaintCanvas(nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
  // White shines through by 127 of 255, so green comes to about 127, while red is 255 in both
  // layers and stays full.
  const uint32_t p = s.At(15, 50);
  EXPECT_EQ(p >> 16, 0xFFu);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 127, 3);
}

TEST(KvtScreenOverlay, SettingsFileRoundTrip) {
  // The directory is emptied first, so files left by an aborted run cannot pass for the result of
  // this one.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvt-sovr-ini";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::u16string ini = HxU16FromUtf8((dir / "o.ini").string());
  HxGdiTestDib dib = Solid(6, 4, 0x336699);
  KvtScreenOverlay o = ReadyOverlay(dib);
  o.SetTitle(u"Logo");
  o.SetUrl(u"logo.png");
  o.SetScreenXY(0.125, 0.5);
  o.SetOverlayUnits(1, 2);
  o.SetRotation(12.26);
  *o.GetScaleDispControl() = ScaleDispControl{1, 50000.0f, 100.0f};
  ASSERT_EQ(o.WriteIni(ini, u"Overlay1"), 1);
  KvtScreenOverlay back;
  ASSERT_TRUE(back.ReadIni(ini, u"Overlay1"));
  EXPECT_EQ(back.GetTitle(), u"Logo");
  EXPECT_EQ(back.GetUrl(), u"logo.png");
  EXPECT_EQ(back.Ready, 1);
  EXPECT_DOUBLE_EQ(back.ScreenX, 0.125);
  EXPECT_EQ(back.xounit, 1);
  EXPECT_EQ(back.younit, 2);
  EXPECT_DOUBLE_EQ(back.Rot, 12.3);  // one decimal
  EXPECT_EQ(back.GetScaleDispControl()->MinDenomi, 50000.0f);
  ASSERT_NE(back.GetImage(), nullptr);
  EXPECT_EQ(back.GetImage()->biWidth, 6);
  std::filesystem::remove_all(dir);
}

// A stored rotation is any finite number of degrees: it is reduced to one turn
// before it turns the picture, so that near the largest doubles the transform
// stays a number. 90 plus a multiple of a turn draws as 90 itself; the block a
// fuzzer made (a rotation near -1e308) reads, draws and leaves the device sound.
TEST(KvtScreenOverlay, HugeRotationsAreReducedToATurn) {
  HxGdiTestDib dib = Solid(20, 10, 0xFF0000);
  KvtScreenOverlay o = ReadyOverlay(dib);
  o.SetScreenXY(10, 10);
  o.SetScreenUnits(kOverlayPixels, kOverlayPixels);
  o.SetRotation(90);
  HxGdiTestSurface turned(64, 64);
  o.Draw(*MakePaintCanvas(nullptr, turned.dc), _FRECT{0, 0, 64, 64}, 1.0);
  // 360000090 is held exactly by a double, so its remainder after whole turns is exactly 90 and
  // the pixels can be compared for equality. The other values have no angle worth stating, so for
  // them it is enough that drawing returns.
  for (double rotation : {90.0 + 360.0 * 1e6, 1e308, -1e308, 1.7976931348623157e308}) {
    SCOPED_TRACE(rotation);
    o.SetRotation(rotation);
    HxGdiTestSurface s(64, 64);
    o.Draw(*MakePaintCanvas(nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
    // The second drawing goes onto the same surface, so the comparison below also demands that the
    // drawing object covers no pixel beyond those of the device context.
    o.Draw(*MakePaintCanvas(s.g, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
    if (rotation == 90.0 + 360.0 * 1e6) {
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(s.At(x, y), turned.At(x, y)) << x << "," << y;
    }
  }
  std::ifstream in(KvtTestDataPath("draw/screenoverlay-rot-overflow.bin"), std::ios::binary);
  ASSERT_TRUE(in) << "tests/data/draw/screenoverlay-rot-overflow.bin";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stored block begins at the second byte, so there must be more than one for the pointer and
  // the length below to be valid.
  ASSERT_GT(bytes.size(), 1u);
  CMemFile file(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1));
  KvtScreenOverlay stored;
  ASSERT_EQ(stored.Read(&file, static_cast<int>(bytes.size() - 1)), 1);
  ASSERT_TRUE(stored.IsReady());
  HxGdiTestSurface s(64, 64);
  // No pixel is compared here; both ways of drawing have to get through with the rotation as it
  // was read.
  stored.Draw(*MakePaintCanvas(nullptr, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
  stored.Draw(*MakePaintCanvas(s.g, s.dc), _FRECT{0, 0, 64, 64}, 1.0);
}
