// CKvtSvAutoEx furniture pictures: the scale bar for a scale, written to a
// handle or saved as a file, and the project's index map fitted into a box
// with the map rectangle the fitted picture covers.
#include <cmath>
#include <memory>

#include "coord/CoordInfo.h"
#include "draw/HxScaleBar.h"
#include "draw/PaintCanvas.h"
#include "image/GifCodec.h"
#include "image/KvtImage.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtMgr.h"
#include "server/AlphaPng.h"
#include "server/AutoExCall.h"
#include "server/AutoExFurniture.h"
#include "server/PictureRoad.h"
#include "util/HxRoad.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

constexpr double kFurniturePixelsPerMm = 3.7795275590551185;  // 96 dots per inch
constexpr COLORREF kScaleBarBackground = RGB(220, 220, 210);
// GifGroundEntry looks for exactly this colour, as 0xFF00FF, so the two must change together.
constexpr COLORREF kGifBackground = RGB(255, 0, 255);
// GetIndexmapImage both paints the ground with this colour and passes it to MakeAlphaDib, so the
// two uses have to stay equal.
constexpr COLORREF kIndexMapBackground = RGB(221, 221, 211);
constexpr int kFurnitureMinSide = 1;
constexpr int kFurnitureMaxSide = 16000;
constexpr int kScaleBarPngOption = 2;

// Both limits are inclusive: 1 and 16000 pass, while 0, negative sides and 16001 fail.
bool FurnitureSizeOk(int width, int height) {
  return width >= kFurnitureMinSide && height >= kFurnitureMinSide && width <= kFurnitureMaxSide &&
         height <= kFurnitureMaxSide;
}

// The palette entry of the reduced scale bar that stays transparent: the one
// equal to the magenta ground, else the one the ground's pixels went to
// (the colour reduction keeps five bits a channel, so the ground comes out a
// shade off magenta), which is set back to magenta. -1 when there is none.
int GifGroundEntry(const KvtImage& picture, KvtImage& reduced) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&reduced);
  RGBQUAD* palette = reduced.GetPalette();
  const int count = reduced.GetColorCount();
  // Above 8 bits a pixel holds a colour rather than a palette index, so there is no entry to name.
  if (!dib || dib->biBitCount > 8 || !palette) return -1;
  auto isGround = [](const RGBQUAD& c) { return c.rgbRed == 255 && c.rgbGreen == 0 && c.rgbBlue == 255; };
  for (int i = 0; i < count; ++i)
    if (isGround(palette[i])) return i;
  // No exact magenta is left, so the first ground pixel of the full-colour picture is found and
  // the same position read in the reduced one. This relies on both pictures having the same size
  // and pixel order.
  const int w = picture.GetWidth(), h = KvtImage::GetHeight(&picture);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int value = 0, index = 0;
      if (picture.GetPixel(x, y, &value) != 1 || (value & 0xFFFFFF) != 0xFF00FF) continue;
      if (reduced.GetPixel(x, y, &index) != 1 || index < 0 || index >= count) return -1;
      // The entry is rewritten inside the reduced picture itself, so this has to happen before
      // that picture is saved.
      palette[index].rgbRed = 255;
      palette[index].rgbGreen = 0;
      palette[index].rgbBlue = 255;
      return index;
    }
  return -1;
}

}  // namespace

// The smaller of the two ratios keeps the whole image inside the box. A 400 x 200 image in a 300 x
// 300 box gives f = min(0.75, 1.5) = 0.75, a drawn size of 300 x 150 and the position 0, 75. A
// side of zero or less leaves every member 0, which IndexMapRect checks for.
IndexMapFit FitIndexMap(int imageWidth, int imageHeight, int width, int height) {
  IndexMapFit fit;
  if (imageWidth <= 0 || imageHeight <= 0 || width <= 0 || height <= 0) return fit;
  fit.f = std::min(static_cast<double>(width) / imageWidth, static_cast<double>(height) / imageHeight);
  fit.dw = static_cast<int>(imageWidth * fit.f);
  fit.dh = static_cast<int>(imageHeight * fit.f);
  fit.x = (width - fit.dw) / 2;
  fit.y = (height - fit.dh) / 2;
  return fit;
}

// Box size over drawn size tells how much wider the map rectangle must be. With that 300 x 150
// picture in a 300 x 300 box and bounds 0,0 to 400,200, rx is 1 and ry is 2, so y grows by 100 at
// each end and the result is 0,-100 to 400,300.
_FRECT IndexMapRect(const _FRECT& r, int width, int height, const IndexMapFit& fit) {
  // A drawn side of 0 would divide by zero below, so the image's own bounds come back unwidened.
  if (fit.dw <= 0 || fit.dh <= 0) return r;
  const double W = r.x2 - r.x1, H = r.y2 - r.y1;
  const double rx = static_cast<double>(width) / fit.dw, ry = static_cast<double>(height) / fit.dh;
  return _FRECT(r.x1 - W * (rx - 1) / 2, r.y1 - H * (ry - 1) / 2, r.x2 + W * (rx - 1) / 2, r.y2 + H * (ry - 1) / 2);
}

// The caller owns the returned picture; both callers here put it straight into a unique_ptr.
KvtImage* MakeScaleBarPicture(double scale, int width, int height, COLORREF background) {
  if (!FurnitureSizeOk(width, height) || !std::isfinite(scale)) return nullptr;
  PictureSurface surface;
  if (surface.Create(width, height, nullptr) != PictureSurface::kCreated) return nullptr;
  PaintCanvas& device = surface.Canvas().Aliased();
  device.PatternFillRect(RECT{0, 0, width, height}, background);
  LOGFONTW font = PaintCanvas::GuiFont();
  font.lfWeight = 900;
  // Width 0 lets GDI choose the character width that suits the font height.
  font.lfWidth = 0;
  HxScaleBar bar;
  bar.SetValid(TRUE);
  bar.SetFont(font);
  // Scale / 1000 is the metres on the ground for one millimetre of picture. At scale 1000 that is
  // 1 m, and so about 0.2646 m for each pixel.
  const double metresPerPixel = scale / 1000.0 / kFurniturePixelsPerMm;
  // The halo has the same rectangle as the bar, moved one pixel left and up. For 200 x 40 it is
  // 49,-1 to 149,39 and the bar 50,0 to 150,40. It must be drawn first, or it would cover the dark
  // bar.
  RECT halo{width / 4 - 1, -1, width * 3 / 4 - 1, height - 1};
  bar.SetLineColor(RGB(254, 254, 254));
  bar.SetTextColor(RGB(254, 254, 254));
  bar.Draw(device, halo, metresPerPixel, 96, nullptr);
  RECT frame{width / 4, 0, width * 3 / 4, height};
  bar.SetLineColor(RGB(0, 0, 0));
  bar.SetTextColor(RGB(0, 0, 128));
  bar.Draw(device, frame, metresPerPixel, 96, nullptr);
  return surface.TakeImage(24);
}

int64_t CKvtSvAutoEx::GetScalebarImage(int64_t handle, double scale, int width, int height) {
  // Written as a negated test so that NaN, as well as zero and negative scales, falls back to the
  // view's scale. Positive infinity gets past it and is refused in MakeScaleBarPicture.
  if (!(scale > 0)) scale = GetViewScaleDenomi();
  std::unique_ptr<KvtImage> image(MakeScaleBarPicture(scale, width, height, kScaleBarBackground));
  return WriteImageBytes(handle, image.get(), PictureEncoding{.pngOption = kScaleBarPngOption}, u"_WriteImage  : ");
}

int CKvtSvAutoEx::GetScalebarImage2(const std::u16string& path, double scale, int width, int height) {
  // The page names the file: only inside the temporary folder or the
  // project's folder tree (the road's picture-writing purpose).
  // The road holds the file's folder open: the picture lands in the folder
  // it checked, and replaces only a picture of its own kind.
  int refusal = 0;
  const HxRoadFile file = HxRoadOpen(path, HxRoadPurpose::kWritePicture,
                                     {m_pMgr ? m_pMgr->GetPathName() : std::u16string(), m_strTempFolder}, &refusal,
                                     HxRoadKind::kPicture);
  if (!file) {
    ObjectLog(1, HxFormat(u"getScalebarImage2: %s refused: %s", path.c_str(), HxRoadRefusalText(refusal)));
    return 0;
  }
  const std::u16string target = file.WidePath();
  if (!(scale > 0)) scale = GetViewScaleDenomi();
  // The extension of the requested path picks the format, in any letter case, while the writing
  // goes to the path the road gave back.
  const HxPathParts parts(path.c_str());
  const bool gif = HxEqualsNoCase(parts.Extension(), u".gif");
  std::unique_ptr<KvtImage> image(MakeScaleBarPicture(scale, width, height, gif ? kGifBackground : kScaleBarBackground));
  if (!image) return 0;
  if (!gif) return image->Save(target) ? 1 : 0;
  int count = 0;
  // GIF pixels are palette indices, so the 24-bit picture has to be reduced before it can be
  // saved.
  std::unique_ptr<KvtImage> reduced(image->ReduceColors(64, &count, nullptr));
  if (!reduced) return 0;
  const int transparent = GifGroundEntry(*image, *reduced);
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(reduced.get());
  const int rc = SaveGifToFile(target.c_str(), dib, nullptr, transparent >= 0 ? GIF_TRANSPARENT : 0,
                               transparent >= 0 ? transparent : 0);
  // SaveGifToFile reports success as 0, while this method returns 1 for success.
  return rc == 0 ? 1 : 0;
}

int64_t CKvtSvAutoEx::GetIndexmapImage(int64_t handle, int width, int height) {
  AutoExLock lock = LockMgr();
  const KvtImage* index = m_pMgr ? m_pMgr->GetIndexMap() : nullptr;
  if (!index || !FurnitureSizeOk(width, height)) return 0;
  const IndexMapFit fit = FitIndexMap(index->GetWidth(), KvtImage::GetHeight(index), width, height);
  PictureSurface surface;
  if (surface.Create(width, height, nullptr) != PictureSurface::kCreated) return 0;
  PaintCanvas& ground = surface.Canvas().Aliased();
  ground.PatternFillRect(RECT{0, 0, width, height}, kIndexMapBackground);
  // COLORONCOLOR drops or repeats pixels instead of averaging them, so shrinking adds no blended
  // colours.
  ground.SetStretchMode(COLORONCOLOR);
  ground.DrawImage(*index, RECT{fit.x, fit.y, fit.x + fit.dw, fit.y + fit.dh});
  // The index map belongs to the project and is read under the lock. From here on only the
  // surface's own pixels are used, so the conversion and the writing do not hold the project.
  lock.Reset();
  std::unique_ptr<KvtImage> image(surface.TakeImage(24));
  if (!image) {
    ObjectLog(0, u"CreateFromBitmap failed.");
    return 0;
  }
  const std::vector<uint8_t> alpha = MakeAlphaDib(KvtImage::GetDib(image.get()), kIndexMapBackground);
  if (alpha.empty()) return 0;
  return WriteAlphaPng(handle, reinterpret_cast<const BITMAPINFOHEADER*>(alpha.data()));
}

std::u16string CKvtSvAutoEx::GetIndexmapRect(int width, int height) {
  AutoExLock lock = LockMgr();
  const KvtImage* index = m_pMgr ? m_pMgr->GetIndexMap() : nullptr;
  if (!index) return {};
  // This is the same fit as in GetIndexmapImage, so equal width and height give the rectangle of
  // that picture. A box side of zero or less yields the index map's own bounds.
  const IndexMapFit fit = FitIndexMap(index->GetWidth(), KvtImage::GetHeight(index), width, height);
  _FRECT r;
  index->GetBounds(r);
  const _FRECT out = IndexMapRect(r, width, height, fit);
  return HxFormat(u"%.9f,%.9f,%.9f,%.9f", out.x1, out.y1, out.x2, out.y2);
}
