// The road from a view to a picture: the object's hold of the project around
// the paint, its marks drawn through the painter's canvas over the finished
// map, the background alone without a display mode, the encodings as libpng
// and libjpeg read them, and the pictures held to the byte on both roads.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "draw/HxGdiContext.h"
#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "server/PictureRoad.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/PictureDigest.h"
#include "util/DibPixel.h"
#include "support/TestDataPath.h"

namespace {

// 0xRRGGBB of a 24-bit picture, (0, 0) at the top left.
uint32_t PixelAt(const KvtImage& image, int x, int y) { return DibPixelRgb(KvtImage::GetDib(&image), x, y); }

// The painter's defaults without the map furniture, for the time of a test.
// The server module's start-up adds the furniture drawers (the layer frame,
// the graticule and the scale bar among them) and a test of this program
// that started the module leaves them in place; these pictures are the map
// as this program's own start-up draws it, whatever ran before. The defaults
// found before come back afterwards, each as it was.
class WithoutFurniture {
public:
  WithoutFurniture() {
    PaintDrawers furniture;
    for (size_t i = 0; i < kPaintOpCount; ++i) furniture.Register(static_cast<PaintOp>(i), nullptr);
    RegisterFurnitureDrawers(furniture);
    for (size_t i = 0; i < kPaintOpCount; ++i) {
      const auto op = static_cast<PaintOp>(i);
      if (furniture.Has(op)) PaintDrawers::RegisterDefault(op, nullptr);
    }
  }
  ~WithoutFurniture() {
    for (size_t i = 0; i < kPaintOpCount; ++i) {
      const auto op = static_cast<PaintOp>(i);
      PaintDrawers::RegisterDefault(op, m_before.Entry(op));
    }
  }
  WithoutFurniture(const WithoutFurniture&) = delete;
  WithoutFurniture& operator=(const WithoutFurniture&) = delete;

private:
  const PaintDrawers m_before;  // a copy of the defaults in place before
};

class PictureRoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    const char* data = std::getenv("KVT_TEST_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(project.LoadFile(HxU16FromUtf8(std::string(data) + "/project/world-110m-plain/world.kvt")), 0);
    mode = project.GetDispModeItem(-1, 0);
    ASSERT_NE(mode, nullptr);
  }
  // The whole world on 360 x 180 pixels, a degree a pixel.
  PictureRequest WorldRequest() {
    PictureRequest request;
    request.project = &project;
    request.view = HxRotRect(0, 0, 360, 180);
    request.device = _FRECT(0, 0, 360, 180);
    request.scaleDenomi = 360.0 * 111000.0 / (360 / 96.0 * 0.0254);
    request.mode = mode;
    return request;
  }
  WithoutFurniture drawers;
  KvtMgr project{1};
  KvtDispMode* mode = nullptr;
};

}  // namespace

TEST_F(PictureRoadTest, TheMarksAreDrawnOverTheMapWithTheProjectHeld) {
  PictureRequest request = WorldRequest();
  int holds = 0, marks = 0;
  bool held = false, markedHeld = false;
  request.hold = [&](const std::function<void()>& paint) {
    ++holds;
    held = true;
    paint();
    held = false;
  };
  request.marks = [&](const PaintDrawArgs& args) {
    ++marks;
    markedHeld = held;
    const POINT box[4] = {{160, 80}, {200, 80}, {200, 100}, {160, 100}};  // over Africa
    args.canvas.Aliased().FillPath(CanvasPath::Ring(box, 4), PaintCanvas::SolidPaint(RGB(255, 0, 0), 255));
  };
  PictureMade plain = MakeServerPicture(WorldRequest());
  PictureMade marked = MakeServerPicture(request);
  ASSERT_TRUE(plain.image && marked.image);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(marks, 1);
  EXPECT_TRUE(markedHeld);
  EXPECT_NE(PixelAt(*plain.image, 180, 90), 0xFF0000u);  // the land under the mark
  for (const auto& [x, y] : {std::pair{161, 81}, {180, 90}, {198, 98}})
    EXPECT_EQ(PixelAt(*marked.image, x, y), 0xFF0000u) << x << "," << y;
  EXPECT_EQ(PixelAt(*marked.image, 20, 20), PixelAt(*plain.image, 20, 20));
}

TEST_F(PictureRoadTest, WithoutADisplayModeThePictureIsTheBackgroundAlone) {
  PictureRequest request = WorldRequest();
  request.fillBackground = true;
  request.background = RGB(0, 255, 204);
  int marks = 0;
  request.pickMode = [] { return static_cast<KvtDispMode*>(nullptr); };
  request.marks = [&](const PaintDrawArgs&) { ++marks; };
  PictureMade made = MakeServerPicture(request);
  ASSERT_TRUE(made.image);
  EXPECT_EQ(marks, 0);
  int other = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 360; ++x) other += PixelAt(*made.image, x, y) != 0x00FFCCu;
  EXPECT_EQ(other, 0);
}

// Each encoding as the outside decoders read it: the colour type and depth
// libpng reports, the key colour transparent, a JPEG libjpeg decodes.
TEST_F(PictureRoadTest, EncodingsAsTheOutsideDecodersReadThem) {
  PictureRequest request = WorldRequest();
  request.fillBackground = true;
  request.background = RGB(0, 255, 204);
  request.noBackground = 1;  // the sea keeps the canvas's colour
  PictureMade made = MakeServerPicture(request);
  ASSERT_TRUE(made.image);
  const struct {
    PictureEncoding encoding;
    int colourType, bitDepth;  // -1: a JPEG
  } cases[] = {
      {{.format = PictureEncoding::kPng, .pngOption = 2}, 2, 8},
      {{.format = PictureEncoding::kPng, .colourMode = 1}, 3, 8},
      {{.format = PictureEncoding::kPng, .colourMode = 2}, 3, 4},
      {{.format = PictureEncoding::kKeyedPng, .key = RGB(0, 255, 204)}, 6, 8},
      {{.format = PictureEncoding::kJpeg, .quality = 92, .jpegMode = 1}, -1, 8},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> bytes;
    ASSERT_TRUE(EncodeServerPicture(*made.image, c.encoding, bytes)) << c.colourType;
    const std::string file(bytes.begin(), bytes.end());
    autotest::DecodedPicture picture;
    if (c.colourType < 0) {
      ASSERT_TRUE(autotest::DecodeJpeg(file, picture));
      EXPECT_EQ(picture.width, 360);
      continue;
    }
    ASSERT_TRUE(autotest::DecodePng(file, picture)) << c.colourType;
    EXPECT_EQ(picture.width, 360);
    EXPECT_EQ(picture.height, 180);
    EXPECT_EQ(picture.colourType, c.colourType);
    EXPECT_EQ(picture.bitDepth, c.bitDepth);
    if (c.colourType != 6) continue;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    int clear = 0, opaque = 0;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 360; ++x) {
        const uint8_t* p = rgba.data() + (y * 360 + x) * 4;
        const bool key = PixelAt(*made.image, x, y) == 0x00FFCCu;
        (key ? clear : opaque) += p[3] == (key ? 0 : 255);
      }
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(clear + opaque, 360 * 180);
  }
}

namespace {

// The picture's pixels on a cairo surface, for its digest.
struct ImageSurface {
  explicit ImageSurface(const KvtImage& image) {
    const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, dib->biWidth, dib->biHeight);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < dib->biHeight; ++y)
      for (int x = 0; x < dib->biWidth; ++x)
        reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] = PixelAt(image, x, y);
    cairo_surface_mark_dirty(surface);
  }
  ~ImageSurface() { cairo_surface_destroy(surface); }
  ImageSurface(const ImageSurface&) = delete;
  ImageSurface& operator=(const ImageSurface&) = delete;
  cairo_surface_t* surface;
};

// The drawing settings of one road for the life of a test: GDI alone, or a
// drawing object over the picture with its lines and fills.
class ServerRoad {
public:
  explicit ServerRoad(bool gdip) {
    HxGdiContext* c = HxGdiContext::Get();
    m_enabled = c->HxGdi, m_lines = c->LineDraw, m_fills = c->PolFill;
    c->HxGdi = gdip, c->LineDraw = gdip, c->PolFill = gdip;
  }
  ~ServerRoad() {
    HxGdiContext* c = HxGdiContext::Get();
    c->HxGdi = m_enabled, c->LineDraw = m_lines, c->PolFill = m_fills;
  }
  ServerRoad(const ServerRoad&) = delete;
  ServerRoad& operator=(const ServerRoad&) = delete;

private:
  int m_enabled, m_lines, m_fills;
};

}  // namespace

// The server's pictures stay the same to the byte: the world at three sizes
// on both roads, straight and turned, with a mark drawn over the map.
TEST_F(PictureRoadTest, PicturesKeepTheirPixelsOnBothRoads) {
  PictureDigestTable table("server");
  for (const bool gdip : {false, true})
    for (const int w : {180, 360, 720})
      for (const double degrees : {0.0, 30.0}) {
        ServerRoad road(gdip);
        PictureRequest request = WorldRequest();
        request.device = _FRECT(0, 0, w, w / 2);
        request.scaleDenomi = 360.0 * 111000.0 / (w / 96.0 * 0.0254);
        request.angle = degrees / 180.0 * std::numbers::pi;
        request.marks = [w](const PaintDrawArgs& args) {
          const POINT line[3] = {{w / 8, w / 8}, {w / 2, w / 4}, {w * 7 / 8, w / 16}};
          args.canvas.StrokeSolidPolyline(line, 3, RGB(200, 0, 40));
        };
        PictureMade made = MakeServerPicture(request);
        ASSERT_TRUE(made.image);
        ImageSurface pixels(*made.image);
        table.Check(std::string(gdip ? "gdip" : "gdi") + "-" + std::to_string(w) + "-rot" +
                        std::to_string(static_cast<int>(degrees)),
                    pixels.surface);
      }
  table.ExpectAllSeen();
}

TEST_F(PictureRoadTest, APictureEncodedFromItsCanvasHoldsTheBytesOfThePictureTaken) {
  // A 24-bit PNG without reduction is encoded straight from the canvas, on
  // both roads, at odd sizes and every interlace and filter choice: its
  // bytes are those of the picture taken and then encoded. Other pictures
  // (8 bits, reduced colours, JPEG, keyed PNG) are taken as before.
  for (const bool gdip : {false, true})
    for (const auto& [w, h] : {std::pair{1, 1}, {33, 7}, {361, 181}})
      for (const int option : {0, 1, 3, 6}) {
        ServerRoad road(gdip);
        PictureRequest request = WorldRequest();
        request.device = _FRECT(0, 0, w, h);
        PictureEncoding encoding;
        encoding.pngOption = option;
        PictureMade taken = MakeServerPicture(request);
        ASSERT_TRUE(taken.image);
        EXPECT_FALSE(taken.straight);
        std::vector<BYTE> want;
        ASSERT_TRUE(EncodeServerPicture(*taken.image, encoding, want));
        std::vector<BYTE> bytes{1, 2, 3};
        request.encodeStraight = &encoding;
        request.encoded = &bytes;
        PictureMade straight = MakeServerPicture(request);
        EXPECT_TRUE(straight.straight);
        EXPECT_FALSE(straight.image);
        EXPECT_EQ(bytes, want) << (gdip ? "gdip " : "gdi ") << w << "x" << h << " option " << option;
      }
  struct Other {
    int bits;
    PictureEncoding::Format format;
    int colourMode;
  };
  for (const Other& other : {Other{8, PictureEncoding::kPng, 0}, Other{24, PictureEncoding::kPng, 1},
                             Other{24, PictureEncoding::kPng, 2}, Other{24, PictureEncoding::kJpeg, 0},
                             Other{24, PictureEncoding::kKeyedPng, 0}}) {
    PictureRequest request = WorldRequest();
    request.bits = other.bits;
    PictureEncoding encoding;
    encoding.format = other.format;
    encoding.colourMode = other.colourMode;
    std::vector<BYTE> bytes;
    request.encodeStraight = &encoding;
    request.encoded = &bytes;
    PictureMade made = MakeServerPicture(request);
    EXPECT_FALSE(made.straight) << other.bits << " bits, format " << other.format << ", mode " << other.colourMode;
    EXPECT_TRUE(made.image);
    EXPECT_TRUE(bytes.empty());
  }
}

// The labelled samples as the demo's module folder draws them (lines, fills
// and smoothed labels through a drawing object: each label written large
// with its halo, then shrunk onto the picture) stay the same to the byte:
// the world at the demo's sizes, closer, turned and small, and the rail map
// of central Japan whole and close. The map alone: the graticule and the
// scale bar that the module's start-up adds are not drawn.
TEST(PictureRoadLabels, SmoothedLabelsOfTheSamplesKeepTheirPixels) {
  const WithoutFurniture drawers;
  HxConfSetTarget(u"@None");
  HxGdiContext& settings = *HxGdiContext::Get();
  const int smooth = settings.AntiAliasFont;
  settings.AntiAliasFont = 1;
  struct View {
    const char* name;
    const char* file;
    HxRotRect view;  // centre and size
    int w, h;
    double degrees;
  };
  const View views[] = {
      {"world-1024", "world.kvt", HxRotRect(0, 0, 360, 180), 1024, 512, 0},
      {"world-1024x768", "world.kvt", HxRotRect(0, 0, 360, 180), 1024, 768, 0},
      {"world-512", "world.kvt", HxRotRect(0, 0, 360, 180), 512, 256, 0},
      {"world-2048", "world.kvt", HxRotRect(0, 0, 360, 180), 2048, 1024, 0},
      {"europe-800", "world.kvt", HxRotRect(10, 50, 60, 40), 800, 533, 0},
      {"world-turned-1024", "world.kvt", HxRotRect(0, 0, 360, 180), 1024, 512, 20},
      {"japan-1024", "japan.kvt", HxRotRect(137.55, 35.275, 5.5, 2.75), 1024, 512, 0},
      {"japan-close-900", "japan.kvt", HxRotRect(137, 35, 2, 1), 900, 450, 0},
  };
  PictureDigestTable table("sample-labels");
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    KvtMgr project(1);
    ASSERT_NE(project.LoadFile(HxU16FromUtf8(KvtTestDataPath(std::string("../../samples/world/") + v.file)
                                                 .lexically_normal()
                                                 .string())),
              0);
    ServerRoad road(true);
    PictureRequest request;
    request.project = &project;
    request.mode = project.GetDispModeItem(-1, 0);
    request.view = v.view;
    request.device = _FRECT(0, 0, v.w, v.h);
    request.scaleDenomi = v.view.width * 111000.0 / (v.w / 96.0 * 0.0254);
    request.angle = v.degrees / 180.0 * std::numbers::pi;
    PictureMade made = MakeServerPicture(request);
    ASSERT_TRUE(made.image);
    ImageSurface pixels(*made.image);
    table.Check(v.name, pixels.surface);
  }
  settings.AntiAliasFont = smooth;
  table.ExpectAllSeen();
}
