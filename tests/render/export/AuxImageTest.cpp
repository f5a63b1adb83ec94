// Raster images on the export device: the bit-plane recolouring of the
// palette, the visible part cut out of an image that is not turned, the
// whole image of a turned one, and the caller's DIB left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PlaneLayer.h"
#include "doc/Block180Record.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "util/HxConf.h"

namespace {

// An 8-bit (or 4-bit) DIB whose palette entry i is grey i and whose pixels hold their column.
std::vector<uint8_t> PaletteDib(int w, int h, int bits = 8) {
  const int entries = 1 << bits;
  const int row = ((w * bits + 31) / 32) * 4;
  std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + entries * 4 + row * h, 0);
  auto* head = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
  head->biSize = sizeof(BITMAPINFOHEADER);
  head->biWidth = w, head->biHeight = h, head->biPlanes = 1, head->biBitCount = static_cast<WORD>(bits);
  head->biClrUsed = static_cast<DWORD>(entries);
  auto* pal = reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER));
  for (int i = 0; i < entries; ++i) pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = static_cast<BYTE>(i);
  return bytes;
}
const RGBQUAD* Palette(const BITMAPINFOHEADER* h) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
}

class ImageDev : public RecordingDev {
public:
  int CanOutImage() override { return 1; }
  int OutImage(const BITMAPINFOHEADER* dib, const _FPOINT c[4], const std::u16string&, const std::u16string& path) override {
    Image i;
    i.width = dib->biWidth, i.height = std::abs(static_cast<int>(dib->biHeight));
    for (int k = 0; k < 4; ++k) i.corners[k] = c[k];
    if (dib->biBitCount <= 8) i.entry200 = Palette(dib)[200];
    i.path = path;
    images.push_back(i);
    return 1;
  }
  struct Image {
    int width = 0, height = 0;
    _FPOINT corners[4];
    RGBQUAD entry200{};
    std::u16string path;
  };
  std::vector<Image> images;
};

// A painter on a 100 x 100 mm page of a plane layer, a map unit a millimetre.
struct ImagePage {
  KvtMgr project{1};
  ImageDev dev;
  KvtAuxPaint paint;
  ImagePage() {
    project.AddLayer(TestPlaneLayer(u"Sheet").release());
    project.SetBaseLayer(0, 1);
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    EXPECT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
    std::vector<_KvtPaintDrawOrder> none;
    paint.SetDrawOrder(none);
    EXPECT_EQ(paint.Paint(), 1);  // the view set up, nothing drawn
  }
};

}  // namespace

TEST(AuxImages, BitPlanesRecolourThePalette) {
  {
    SCOPED_TRACE("BitMask 0x80: entries 128 to 255 take the colour 128 below");
    std::vector<uint8_t> d = PaletteDib(4, 4);
    Block180Record r;
    r.BitMask = 0x80;
    ASSERT_EQ(KvtAuxApplyBitPlanes(*reinterpret_cast<BITMAPINFOHEADER*>(d.data()), r), 1);
    const RGBQUAD* pal = Palette(reinterpret_cast<BITMAPINFOHEADER*>(d.data()));
    EXPECT_EQ(pal[200].rgbRed, 72);
    EXPECT_EQ(pal[127].rgbRed, 127);
  }
  {
    SCOPED_TRACE("BitMaskC 0x04 with colour 2 red: entries 4 to 7");
    std::vector<uint8_t> d = PaletteDib(4, 4);
    Block180Record r;
    r.BitMaskC = 0x04;
    r.Colors[2] = RGB(255, 0, 0);
    ASSERT_EQ(KvtAuxApplyBitPlanes(*reinterpret_cast<BITMAPINFOHEADER*>(d.data()), r), 1);
    const RGBQUAD* pal = Palette(reinterpret_cast<BITMAPINFOHEADER*>(d.data()));
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(pal[i].rgbRed == 255 && pal[i].rgbGreen == 0 && pal[i].rgbBlue == 0) << i;
    EXPECT_EQ(pal[3].rgbRed, 3);
    EXPECT_EQ(pal[8].rgbGreen, 8);
  }
  {
    SCOPED_TRACE("a 4-bit image with BitMaskC 0x10 has no entry 16 to 31");
    std::vector<uint8_t> d = PaletteDib(4, 4, 4);
    const std::vector<uint8_t> before = d;
    Block180Record r;
    r.BitMaskC = 0x10;
    r.Colors[4] = RGB(0, 0, 255);
    KvtAuxApplyBitPlanes(*reinterpret_cast<BITMAPINFOHEADER*>(d.data()), r);
    EXPECT_EQ(d, before);
  }
}

TEST(AuxImages, JpegImagesGoOutUnderTheirJpgName) {
  EXPECT_EQ(KvtAuxJpegPath(u"/maps/map.jpeg"), u"/maps/map.jpg");
  EXPECT_EQ(KvtAuxJpegPath(u"C:\\maps.d\\map"), u"C:\\maps.d\\map.jpg");
}

TEST(AuxImages, VisiblePartOrWholeImage) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    HxRotRect at;
    int width, height;  // of the image sent; 0: none
  } cases[] = {
      {"wholly on the page", HxRotRect(50, 50, 80, 80), 100, 100},
      // Placed from x = 60 to 140: the left 50 columns show (the last one cut at the edge).
      {"right half off the page", HxRotRect(100, 50, 80, 80), 51, 100},
      {"turned: the whole image", [] { HxRotRect r(100, 50, 80, 80); r.angle = 0.3; return r; }(), 100, 100},
      {"one column in view", HxRotRect(-39.6, 50, 80, 80), 0, 0},
      {"off the page", HxRotRect(300, 50, 80, 80), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePage page;
    std::vector<uint8_t> d = PaletteDib(100, 100);
    const std::vector<uint8_t> before = d;
    Block180Record planes;
    planes.BitMask = 0x80;
    page.paint.DrawImage(reinterpret_cast<BITMAPINFOHEADER*>(d.data()), c.at, &planes, 0, 0.0, u"t", u"p.bmp");
    EXPECT_EQ(d, before) << "the caller's DIB is not written";
    if (c.width == 0) {
      EXPECT_TRUE(page.dev.images.empty());
      continue;
    }
    ASSERT_EQ(page.dev.images.size(), 1u);
    const ImageDev::Image& img = page.dev.images[0];
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.entry200.rgbRed, 72) << "recoloured on the way out";
    EXPECT_EQ(img.path, u"p.bmp");
    if (c.at.angle == 0) {
      // Bottom-left and top-right corners: the image's share of the placement.
      EXPECT_NEAR(img.corners[0].x, c.at.cx - 40, 1e-6);
      EXPECT_NEAR(img.corners[0].y, 10, 1e-6);
      EXPECT_NEAR(img.corners[2].x, c.at.cx - 40 + 0.8 * c.width, 1e-6);
      EXPECT_NEAR(img.corners[2].y, 90, 1e-6);
    }
  }
}
