// Images and metafile pictures drawn by the painter: header guards, the
// visible source, colour-table effects on a private copy, Web Mercator
// strips, the frame, retries in pieces, the four ways to draw and a turned
// metafile, against reviewed images in tests/data/render/paint (set
// KVT_UPDATE_GOLDEN=1 to write them afresh, then look at them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/paint/DrawingObjectScope.h"
#include "doc/Block180Record.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/emf/EmfTestWriter.h"
#include "platform/gdi/GdiBitmap.h"
#include "render/paint/KvtPaintImageDib.h"
#include "render/paint/PaintFixture.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/HxRect.h"
#include "util/PackedTestDib.h"
#include "util/PictureDigest.h"

namespace {

const BITMAPINFOHEADER* ImageHead(const std::vector<uint8_t>& d) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(d.data());
}

// A painter on a white picture whose world units are its pixels (y upwards).
struct ImageScene {
  PaintPicture picture;
  PaintProject project{1};
  KvtPaint painter;
  ImageScene(int w = 100, int h = 100) : picture(w, h) {
    const HxRotRect view(w / 2.0, h / 2.0, w, h);
    const _FRECT device(0, 0, w, h);
    HxConfSetTarget(u"@None");
    painter.Attach(picture.Canvas(), &project.project, &view, &device, &device, 0.0, 96, 25000);
    painter.UpdateTransform();
  }
  // The image on the world rectangle (x1, y1)-(x2, y2).
  void Draw(const std::vector<uint8_t>& dib, double x1, double y1, double x2, double y2, int flags = 0,
            uint32_t colour = 0xFF000000u, const Block180Record* block = nullptr, int alphaMode = 0,
            int transparency = 0) {
    const _FPOINT quad[4] = {_FPOINT(x1, y1), _FPOINT(x1, y2), _FPOINT(x2, y2), _FPOINT(x2, y1)};
    painter.DrawImage(ImageHead(dib), quad, colour, block, transparency, 0, alphaMode, 255, flags);
  }
};

void CheckImageGolden(PaintPicture& picture, const char* name) {
  auto* bm = static_cast<GdiBitmap*>(picture.bm);
  cairo_surface_t* s = bm->LockSurface();
  CheckGoldenSurface(s, GoldenPath("render/paint", name));
  bm->UnlockSurface(s);
}

}  // namespace

TEST(KvtPaintImage, HeaderGuardOnSidesSizeAndTable) {
  struct Case {
    int w, h;
    DWORD size, colours;
    int drawn;
  } cases[] = {
      {1000000, 1, 40, 0, 1}, {1000001, 1, 40, 0, 0}, {1, 1000001, 40, 0, 0}, {4, 4, 41, 0, 0},
      {0, 4, 40, 0, 0},       {4, 4, 40, 257, 0},
  };
  for (const Case& c : cases) {
    ImageScene scene;
    std::vector<uint8_t> dib = PackedTestDib(std::max(c.w, 1), std::min(c.h, 4), 24, {0x808080});
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biWidth = c.w, h->biHeight = c.h, h->biSize = c.size, h->biClrUsed = c.colours;
    scene.Draw(dib, 10, 10, 90, 90);
    EXPECT_EQ(scene.painter.Session().ImagesDrawn(), c.drawn) << c.w << " x " << c.h << " size " << c.size;
  }
}

TEST(KvtPaintImage, VisibleSourceSnapsToWholePixelsOnlyWithoutUltraFine) {
  const _FRECT s(2.3, 4.7, 10.2, 8.9);
  struct Case {
    int width, ultraFine;
    _FRECT want;
  } cases[] = {{12, 0, _FRECT(2, 4, 11, 9)}, {11, 0, _FRECT(2, 4, 10, 9)}, {12, 3, s}};
  for (const Case& c : cases) {
    const _FRECT r = PaintImageSnapSource(s, c.width, 10, c.ultraFine);
    EXPECT_EQ(r.x1, c.want.x1);
    EXPECT_EQ(r.y1, c.want.y1);
    EXPECT_EQ(r.x2, c.want.x2);
    EXPECT_EQ(r.y2, c.want.y2);
  }
  EXPECT_EQ(PaintImageUnitMagnification(1.0005), 1.0);
  EXPECT_EQ(PaintImageUnitMagnification(0.9995), 1.0);
  EXPECT_EQ(PaintImageUnitMagnification(1.001), 1.001);
}

TEST(KvtPaintImage, ColourTableEffectsWorkOnAPrivateCopy) {
  auto entries = [](const BITMAPINFOHEADER* h) {
    std::vector<uint32_t> out;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(h) + 40;
    for (DWORD i = 0; i < h->biClrUsed; ++i) out.push_back(t[4 * i] | t[4 * i + 1] << 8 | t[4 * i + 2] << 16);
    return out;
  };
  Block180Record block;
  block.BitMask = 0x02;
  const std::vector<uint8_t> four = PackedTestDib(1, 1, 8, {0}, {0x10, 0x20, 0x30, 0x40});
  PaintImageDib masked(ImageHead(four));
  masked.ApplyTableEffects(&block, 0);
  EXPECT_EQ(entries(masked.Head()), (std::vector<uint32_t>{0x10, 0x20, 0x10, 0x20}));
  EXPECT_EQ(entries(ImageHead(four)), (std::vector<uint32_t>{0x10, 0x20, 0x30, 0x40}));

  block.BitMask = 0;
  block.BitMaskC = 0x05;
  block.Colors[0] = int32_t(RGB(1, 2, 3));  // plane colour 0
  block.Colors[2] = int32_t(RGB(7, 8, 9));
  const std::vector<uint8_t> eight = PackedTestDib(1, 1, 8, {0}, {0, 1, 2, 3, 4, 5, 6, 7});
  PaintImageDib planes(ImageHead(eight));
  planes.ApplyTableEffects(&block, 0);
  const uint32_t p0 = 0x010203, p2 = 0x070809;  // as 0xRRGGBB
  EXPECT_EQ(entries(planes.Head()), (std::vector<uint32_t>{0, p0, 2, 3, p2, p2, p2, p2}));
  const std::vector<uint8_t> two = PackedTestDib(1, 1, 8, {0}, {0, 1});
  PaintImageDib small(ImageHead(two));
  small.ApplyTableEffects(&block, 0);
  EXPECT_EQ(entries(small.Head()), (std::vector<uint32_t>{0, p0}));

  const std::vector<uint8_t> blue = PackedTestDib(1, 1, 8, {0}, {0x0000FF});  // blue 255
  PaintImageDib grey(ImageHead(blue));
  grey.ApplyTableEffects(nullptr, 1);
  EXPECT_EQ(entries(grey.Head()), (std::vector<uint32_t>{0x1C1C1C}));  // 11 x 255 / 100 = 28
}

TEST(KvtPaintImage, CallersTableIsUnchangedAlsoWhenTheFilterHidesTheImage) {
  Block180Record block;
  block.BitMask = 0x01;
  block.BitMaskC = 0x01;
  const std::vector<uint8_t> dib = PackedTestDib(2, 2, 8, {0, 1, 1, 0}, {0x00FF00, 0x0000FF});
  const std::vector<uint8_t> before = dib;
  ImageScene drawn;
  drawn.Draw(dib, 10, 10, 90, 90, 0, 0xFE000000u, &block);
  EXPECT_EQ(drawn.painter.Session().ImagesDrawn(), 1);
  EXPECT_EQ(dib, before);
  ImageScene hidden;
  hidden.painter.Session().ColorMap()[0x123456] = 0x02000000;
  hidden.Draw(dib, 10, 10, 90, 90, 0, 0x123456, &block);
  EXPECT_EQ(hidden.painter.Session().ImagesDrawn(), 0);
  EXPECT_EQ(hidden.picture.Pixel(50, 50), RGB(255, 255, 255));
  EXPECT_EQ(dib, before);
}

TEST(KvtPaintImage, WebTileRowsAreDrawnInStripsByLatitudeSpan) {
  struct Case {
    double span;
    int strips;
  } cases[] = {{0.5, 2}, {0.39, 1}, {3.0, 10}, {0.2, 1}};
  const std::vector<uint8_t> dib = PackedTestDib(4, 40, 24, {0x0000FF});
  for (const Case& c : cases) {
    ImageScene scene;
    scene.Draw(dib, 10, 10, 90, 10 + c.span, 0x400);
    EXPECT_EQ(scene.painter.Session().ImagesDrawn(), c.strips) << c.span;
  }
}

TEST(KvtPaintImage, ImagesOfAWebMercatorDegreeLayerAreDrawnInStrips) {
  const std::vector<uint8_t> dib = PackedTestDib(4, 40, 24, {0x0000FF});
  KvtLayer* degrees = NewPlaneLayer(u"W");
  degrees->InfoForEdit().CoordType = 2;
  degrees->InfoForEdit().WebMercator = 1;
  ImageScene scene;
  KvtLayer* own = scene.painter.Session().Layer();
  scene.Draw(dib, 10, 10, 90, 10.5, 0x100);
  EXPECT_EQ(scene.painter.Session().ImagesDrawn(), 1);  // a plane layer: whole
  scene.painter.Session().SetLayer(degrees);
  scene.Draw(dib, 10, 10, 90, 10.5, 0x100);
  EXPECT_EQ(scene.painter.Session().ImagesDrawn(), 1 + 2);
  scene.painter.Session().SetLayer(own);
  delete degrees;
}

TEST(KvtPaintImage, MagentaFrameOnceAroundTheWholeQuad) {
  const std::vector<uint8_t> dib = PackedTestDib(4, 40, 24, {0x0000FF});
  const COLORREF magenta = RGB(255, 0, 255);
  ImageScene whole;
  whole.Draw(dib, 20, 20, 80, 80, 0x1000);
  EXPECT_EQ(whole.picture.Pixel(20, 50), magenta);  // the left edge at device x 20
  EXPECT_EQ(whole.picture.Pixel(50, 50), RGB(0, 0, 255));
  ImageScene strips;
  strips.Draw(dib, 20, 20, 80, 23, 0x1400);
  EXPECT_EQ(strips.painter.Session().ImagesDrawn(), 10);
  EXPECT_EQ(strips.picture.Pixel(50, 80), magenta);  // the bottom edge, world y 20
  EXPECT_EQ(strips.picture.Pixel(50, 77), magenta);  // the top edge, world y 23
  EXPECT_EQ(strips.picture.Pixel(50, 70), RGB(255, 255, 255));
  ImageScene outside;
  outside.Draw(dib, 200, 200, 260, 260, 0x1000);
  EXPECT_EQ(outside.painter.Session().ImagesDrawn(), 0);
  int marked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) marked += outside.picture.Pixel(x, y) != RGB(255, 255, 255);
  EXPECT_EQ(marked, 0);
}

namespace {

// Fails the first blit that reads the watched picture, then counts the blits drawn onto it.
struct PieceCounter {
  HDC picture = nullptr;
  int failed = 0;
  int drawn = 0;
  static bool Hook(const GdiBlitCall& call, void* user) {
    auto* self = static_cast<PieceCounter*>(user);
    if (call.src == self->picture && !self->failed) {
      self->failed = 1;
      return false;
    }
    if (call.dst == self->picture) ++self->drawn;
    return true;
  }
};

// A mirrored image of (w + 2) x (h + 2) pixels with a tolerance key: the
// world-transform blit spans w x h destination pixels.
int PiecesAfterOneFailedBlit(int w, int h) {
  ImageScene scene(w + 2, h + 2);
  const std::vector<uint8_t> dib = PackedTestDib(w + 2, h + 2, 24, {0x00FF00});
  PieceCounter counter;
  counter.picture = scene.picture.dc;
  GdiSetBlitTestHook(&PieceCounter::Hook, &counter);
  const _FPOINT quad[4] = {_FPOINT(w + 2, 0), _FPOINT(w + 2, h + 2), _FPOINT(0, h + 2), _FPOINT(0, 0)};
  scene.painter.DrawImage(ImageHead(dib), quad, 0xFF000000u, nullptr, 0x41, RGB(255, 0, 255), 0, 255, 0);
  GdiSetBlitTestHook(nullptr, nullptr);
  EXPECT_EQ(scene.painter.Session().ImageWay(), 2);
  EXPECT_EQ(counter.failed, 1);
  return counter.drawn;
}

}  // namespace

TEST(KvtPaintImage, FailedTurnedBlitIsRetriedInPiecesOnlyWhenBothSidesExceed1000) {
  EXPECT_EQ(PiecesAfterOneFailedBlit(900, 3000), 0);
  EXPECT_EQ(PiecesAfterOneFailedBlit(1500, 3000), 8);
}

TEST(KvtPaintImage, AlphaModeTwoLosesPureWhite) {
  ImageScene scene(40, 40);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 40, 40};
  FillRect(scene.picture.dc, &all, red);
  DeleteObject(red);
  // Left half white, right half grey; mirrored so that the parallelogram path draws it.
  const std::vector<uint8_t> dib = PackedTestDib(2, 1, 24, {0xFFFFFF, 0x808080});
  const _FPOINT quad[4] = {_FPOINT(40, 0), _FPOINT(40, 40), _FPOINT(0, 40), _FPOINT(0, 0)};
  scene.painter.DrawImage(ImageHead(dib), quad, 0xFF000000u, nullptr, 0, 0, 2, 255, 0);
  EXPECT_EQ(scene.painter.Session().ImageWay(), 3);
  EXPECT_EQ(scene.picture.Pixel(30, 20), RGB(255, 0, 0));  // the white half, mirrored to the right
  EXPECT_NE(scene.picture.Pixel(10, 20), RGB(255, 0, 0));
}

TEST(KvtPaintImage, RectIntersectCountsTouchingEdgesAsOverlap) {
  struct Case {
    _FRECT a, b;
    int result;
    _FRECT out;
  } cases[] = {
      {_FRECT(0, 0, 10, 10), _FRECT(5, 5, 20, 20), 1, _FRECT(5, 5, 10, 10)},
      {_FRECT(0, 0, 10, 10), _FRECT(10, 0, 20, 10), 1, _FRECT(10, 0, 10, 10)},
      {_FRECT(0, 0, 10, 10), _FRECT(10, 10, 20, 20), 1, _FRECT(10, 10, 10, 10)},
      {_FRECT(0, 0, 10, 10), _FRECT(10.5, 0, 20, 10), 0, _FRECT()},
  };
  for (const Case& c : cases) {
    _FRECT out;
    ASSERT_EQ(RectIntersect(out, c.a, c.b), c.result);
    if (!c.result) continue;
    EXPECT_EQ(out.x1, c.out.x1);
    EXPECT_EQ(out.y1, c.out.y1);
    EXPECT_EQ(out.x2, c.out.x2);
    EXPECT_EQ(out.y2, c.out.y2);
  }
}

namespace {

// A 48 x 36 image of four coloured quarters with a white cross, shrunk a
// little (so that GDI+ may draw it) and turned.
void DrawTurnedImage(ImageScene& scene, int alphaMode, double angle) {
  std::vector<uint32_t> px;
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c)
      px.push_back(r / 3 == 6 || c / 3 == 8 ? 0xFFFFFF
                   : r < 18          ? (c < 24 ? 0xD02020 : 0x20A020)
                                     : (c < 24 ? 0x2040D0 : 0x202020));
  const std::vector<uint8_t> dib = PackedTestDib(48, 36, 24, px);
  scene.painter.DrawImageXform(ImageHead(dib), HxRotRect(32, 32, 40, 30), 0xFF000000u, nullptr, 0, 0, alphaMode,
                               255, 0, angle, 0);
}

}  // namespace

TEST(KvtPaintImage, TurnedImageGoldenEachWay) {
  struct Case {
    const char* name;
    bool gdip;
    int alphaMode;
    double angle;
    int way;
  } cases[] = {
      {"image-way-gdip.png", true, 0, 0.5, 1},
      {"image-way-world.png", false, 0, 0.5, 2},
      {"image-way-parallelogram.png", false, 2, 0.5, 3},
      {"image-way-axis.png", false, 0, 0.0, 4},
  };
  for (const Case& c : cases) {
    ImageScene scene(64, 64);
    HBRUSH ground = CreateSolidBrush(RGB(230, 230, 180));
    RECT all{0, 0, 64, 64};
    FillRect(scene.picture.dc, &all, ground);
    DeleteObject(ground);
    HxGdiGraphics* g = c.gdip ? HxGdiContext::Get()->CreateGraphics(scene.picture.dc) : nullptr;
    DrawingObjectScope drawingScope(scene.painter, g);
    DrawTurnedImage(scene, c.alphaMode, c.angle);
    if (g) g->Flush();
    drawingScope.End();
    delete g;
    EXPECT_EQ(scene.painter.Session().ImageWay(), c.way) << c.name;
    CheckImageGolden(scene.picture, c.name);
  }
}

namespace {
// A metafile of a pen, a brush, a filled figure, a line, a picture and a text.
HENHMETAFILE TestMetafile() {
  EmfTestWriter w(40, 30);
  w.Pen(1, 0, 2, 0x000000);
  w.Brush(2, 0x40C040);
  w.Select(1);
  w.Select(2);
  w.Points(86, {{4, 4}, {36, 4}, {28, 18}, {4, 18}});
  w.MoveTo(2, 26);
  w.LineTo(38, 26);
  w.StretchDib(28, 18, 10, 6, 2, 1, {0xFF0000, 0x0000FF});
  w.Font(3, -8, u"Arial");
  w.Select(3);
  w.BkMode(1);
  w.Text(6, 8, u"EMF");
  return w.Handle();
}
}  // namespace

TEST(KvtPaintImage, TurnedMetafileGolden) {
  HENHMETAFILE mf = TestMetafile();
  ASSERT_NE(mf, nullptr);
  ImageScene scene(64, 64);
  scene.painter.DrawMetafile(mf, HxRotRect(32, 32, 40, 30), 0, 0.4, 0);
  DeleteEnhMetaFile(mf);
  int drawn = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) drawn += scene.picture.Pixel(x, y) != RGB(255, 255, 255);
  EXPECT_GT(drawn, 300);
  CheckImageGolden(scene.picture, "metafile-turned.png");
}

namespace {

// The device box of the pixels of one colour in the scene's picture.
RECT ColourBox(ImageScene& scene, COLORREF colour) {
  RECT box{1000, 1000, -1, -1};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (scene.picture.Pixel(x, y) == colour)
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y),
        box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
  return box;
}

}  // namespace

// A small image magnified fills its whole place: every source column and row
// shows, the last ones too, on the axis-parallel and the world-transform ways.
TEST(KvtPaintImage, AMagnifiedSmallImageFillsItsWholePlace) {
  // Red and blue alike, so that the colours read the same either way round.
  constexpr COLORREF kColumns[4] = {0xC040C0, 0x20A020, 0x40E040, 0x202020};
  std::vector<uint32_t> px;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) px.push_back(kColumns[c]);
  const std::vector<uint8_t> dib = PackedTestDib(4, 4, 24, px);
  struct Case {
    double angle;  // of DrawImageXform; < 0: DrawImage on the quad
    int way;
  } cases[] = {{-1, 4}, {M_PI, 2}};
  for (const Case& c : cases) {
    ImageScene scene;
    if (c.angle < 0) scene.Draw(dib, 20, 20, 80, 80);
    else
      scene.painter.DrawImageXform(ImageHead(dib), HxRotRect(50, 50, 60, 60), 0xFF000000u, nullptr, 0, 0, 0, 255, 0,
                                   c.angle, 0);
    EXPECT_EQ(scene.painter.Session().ImageWay(), c.way);
    RECT all{1000, 1000, -1, -1};
    for (int k = 0; k < 4; ++k) {
      // Turned by half a turn the columns come in the reverse order.
      const RECT b = ColourBox(scene, kColumns[c.angle < 0 ? k : 3 - k]);
      SCOPED_TRACE(testing::Message() << "way " << c.way << " column " << k);
      EXPECT_NEAR(b.right - b.left + 1, 15, 1);
      EXPECT_NEAR(b.bottom - b.top + 1, 60, 1);
      EXPECT_NEAR(b.left, 20 + 15 * k, 1);
      all.left = std::min(all.left, b.left), all.right = std::max(all.right, b.right);
      all.top = std::min(all.top, b.top), all.bottom = std::max(all.bottom, b.bottom);
    }
    EXPECT_NEAR(all.left, 20, 1);
    EXPECT_NEAR(all.right, 79, 1);
    EXPECT_NEAR(all.top, 20, 1);
    EXPECT_NEAR(all.bottom, 79, 1);
  }
}

// The metafile picture on both roads, asked for the drawing object or not,
// turned with the view and by its own angle, keeps the picture main draws.
TEST(KvtPaintImage, MetafilesOnBothRoadsKeepTheirPictures) {
  HENHMETAFILE mf = TestMetafile();
  ASSERT_NE(mf, nullptr);
  const struct {
    const char* name;
    int flags;
    int suspend;
    double angle;
  } cases[] = {{"device", 0, 0, 0.3}, {"drawing-object", 1 | 4, 0, -0.5}, {"unturned", 1, 1, 0.0}};
  for (const auto& c : cases)
    for (const bool gdip : {false, true}) {
      ImageScene scene(64, 64);
      HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(scene.picture.dc) : nullptr;
      DrawingObjectScope drawingScope(scene.painter, g);
      scene.painter.DrawMetafile(mf, HxRotRect(30, 34, 36, 26), c.suspend, c.angle, c.flags);
      if (g) g->Flush();
      drawingScope.End();
      delete g;
      auto* bm = static_cast<GdiBitmap*>(scene.picture.bm);
      cairo_surface_t* s = bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("metafile-") + c.name + (gdip ? "-gdip" : "-gdi"), s);
      bm->UnlockSurface(s);
    }
  DeleteEnhMetaFile(mf);
}

namespace {

// Every way of the image engine (the drawing object through the map, a
// turned world blit, the parallelogram blended on copies, the axis-parallel
// blit), opaque, translucent and keyed, magnified, on both roads, keeps the
// picture main draws to the byte.
TEST(KvtPaintImage, EveryWayKeepsItsPictureOnBothRoads) {
  const struct {
    const char* name;
    int alphaMode, alpha, transparency;
    double angle;
    double width;  // of the place: 40 is about one image pixel a device pixel, 160 magnified
  } cases[] = {
      {"turned", 0, 255, 0, 0.5, 40},        {"turned-translucent-keyed", 1, 150, 1, 0.5, 40},
      {"turned-alpha2", 2, 170, 0, 0.5, 40}, {"upright", 0, 255, 0, 0.0, 40},
      {"upright-translucent-keyed", 1, 120, 1, 0.0, 40}, {"upright-alpha2", 2, 200, 0, 0.0, 40},
      {"magnified-turned", 0, 255, 0, 0.3, 160}, {"magnified-upright-keyed", 1, 255, 1, 0.0, 160},
      {"magnified-turned-keyed", 1, 255, 1, 0.3, 160},
  };
  std::vector<uint32_t> px;
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c)
      px.push_back(r / 3 == 6 || c / 3 == 8 ? 0xFFFFFF
                   : r < 18          ? (c < 24 ? 0xD02020 : 0x20A020)
                                     : (c < 24 ? 0x2040D0 : 0x202020));
  const std::vector<uint8_t> dib = PackedTestDib(48, 36, 24, px);
  for (const auto& c : cases)
    for (const bool gdip : {false, true}) {
      ImageScene scene(64, 64);
      HBRUSH ground = CreateSolidBrush(RGB(230, 230, 180));
      RECT all{0, 0, 64, 64};
      FillRect(scene.picture.dc, &all, ground);
      DeleteObject(ground);
      HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(scene.picture.dc) : nullptr;
      DrawingObjectScope drawingScope(scene.painter, g);
      scene.painter.DrawImageXform(ImageHead(dib), HxRotRect(32, 32, c.width, c.width * 0.75), 0xFF000000u, nullptr,
                                   c.transparency, 0xFFFFFF, c.alphaMode, c.alpha, 0, c.angle, 0);
      if (g) g->Flush();
      drawingScope.End();
      delete g;
      auto* bm = static_cast<GdiBitmap*>(scene.picture.bm);
      cairo_surface_t* s = bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("image-") + c.name + (gdip ? "-gdip" : "-gdi") + "-way" +
                                          std::to_string(scene.painter.Session().ImageWay()),
                           s);
      bm->UnlockSurface(s);
    }
}

}  // namespace
