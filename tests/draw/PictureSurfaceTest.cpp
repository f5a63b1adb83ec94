// The surface of a picture drawn in memory: white at first, its canvas as the
// drawing settings ask, and the image taken from it holding everything the
// canvas drew, the drawing object's work included without a flush.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/PaintCanvas.h"
#include "draw/PictureSurface.h"
#include "image/KvtImage.h"
#include "platform/gdi/Gdi.h"
#include "util/DibPixel.h"

namespace {

// 0xRRGGBB of a 24-bit picture, (0, 0) at the top left.
uint32_t PixelAt(const KvtImage& image, int x, int y) { return DibPixelRgb(KvtImage::GetDib(&image), x, y); }

// The drawing objects switched on or off for one test.
class DrawingObjects {
public:
  explicit DrawingObjects(int on) : m_was(HxGdiContext::Get()->HxGdi) { HxGdiContext::Get()->HxGdi = on; }
  ~DrawingObjects() { HxGdiContext::Get()->HxGdi = m_was; }
  DrawingObjects(const DrawingObjects&) = delete;
  DrawingObjects& operator=(const DrawingObjects&) = delete;

private:
  int m_was;
};

}  // namespace

TEST(PictureSurface, TheImageHoldsWhatTheCanvasDrewOnEitherRoad) {
  for (const int on : {0, 1}) {
    DrawingObjects objects(on);
    PictureSurface surface;
    ASSERT_EQ(surface.Create(40, 30, {}), PictureSurface::kCreated);
    PaintCanvas& canvas = surface.Canvas();
    EXPECT_EQ(&surface.Canvas(), &canvas);  // kept until the image is taken
    EXPECT_EQ(canvas.Dc(), surface.Dc());
    EXPECT_EQ(canvas.IsAntiAliased(), on == 1);
    const POINT square[] = {{10, 5}, {30, 5}, {30, 25}, {10, 25}};
    canvas.FillPath(CanvasPath::Ring(square, 4), PaintCanvas::SolidPaint(RGB(200, 0, 40), 255));
    const std::unique_ptr<KvtImage> image(surface.TakeImage(24));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(*image, 20, 15), 0xC80028u) << on;
    EXPECT_EQ(PixelAt(*image, 2, 2), 0xFFFFFFu) << on;  // white where nothing was drawn
    EXPECT_EQ(PixelAt(*image, 38, 28), 0xFFFFFFu) << on;
  }
}

// The white DIB section that stands in for a screen bitmap: only a failure is logged.
TEST(PictureSurface, WhiteSectionLogsItsFailureOnly) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  std::vector<std::u16string> lines;
  const PictureSurfaceLog log = [&](const std::u16string& line) { lines.push_back(line); };
  HBITMAP made = CreateWhiteDibSection(screen, 1024, 512, 24, log);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(lines.empty());
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, made);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1023, 511), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(made);
  EXPECT_EQ(CreateWhiteDibSection(screen, 0, 512, 24, log), nullptr);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"CreateDIBitmap failed  : 0 X 512 0.0 MB"}));
  ReleaseDC(nullptr, screen);
}

TEST(PictureSurface, ImagesOfEightAndTwentyFourBitsOnly) {
  const struct {
    int bits;
    bool made;
  } cases[] = {{8, true}, {24, true}, {1, false}, {16, false}, {32, false}};
  for (const auto& c : cases) {
    PictureSurface surface;
    ASSERT_EQ(surface.Create(16, 8, {}), PictureSurface::kCreated);
    surface.Fill(RGB(0, 0, 255));
    const std::unique_ptr<KvtImage> image(surface.TakeImage(c.bits));
    ASSERT_EQ(image != nullptr, c.made) << c.bits;
    if (!image) continue;
    const BITMAPINFOHEADER* dib = KvtImage::GetDib(image.get());
    EXPECT_EQ(dib->biBitCount, c.bits);
    EXPECT_EQ(dib->biWidth, 16);
    EXPECT_EQ(dib->biHeight, 8);
  }
  PictureSurface never;
  EXPECT_EQ(never.TakeImage(24), nullptr);  // nothing made
}
