// The reprojection road of the rectification job: no control points, the
// whole image resampled from its own frame into the target frame, each output
// pixel's coordinates converted back into the source frame.
#include <cmath>

#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"

// Takes p from the target frame to the source frame, the direction a resampler needs when it asks
// where an output pixel comes from. Codes 2, 7 and 8 have no direct conversion here and pass
// through longitude and latitude in geo. An unknown code returns 0 and leaves p unchanged.
int ConvertFramePoint(int code, const CoordInfo& dst, const CoordInfo& src, _FPOINT& p) {
  _FPOINT geo, out = p;
  switch (code) {
    case 0:
      return 1;
    case 1:
      dst.RectToRect(p, src.GetRectKei(), out);
      break;
    case 2:
      dst.UtmToLonLat(p, geo);
      src.LonLatToUtm(geo, out, nullptr);
      break;
    case 3:
      src.LonLatToUtm(p, out, nullptr);
      break;
    case 4:
      dst.UtmToLonLat(p, out);
      break;
    case 5:
      dst.RectToLonLat(p, out, nullptr);
      break;
    case 6:
      src.LonLatToRect(p, out);
      break;
    case 7:
      dst.RectToLonLat(p, geo, nullptr);
      src.LonLatToUtm(geo, out, nullptr);
      break;
    case 8:
      dst.UtmToLonLat(p, geo);
      src.LonLatToRect(geo, out);
      break;
    default:
      return 0;
  }
  p = out;
  return 1;
}

// Needs m_dCoef, m_nConvertMode, m_pSrcImage and m_pDstImage set beforehand; Reproject fills the
// first two and Resample sets m_pDstImage. A position that cannot be found in the source becomes
// -1, which Resample skips, leaving the background colour.
int ImageFrameMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  // The target extent over the inner output (Reproject keeps it in m_dCoef).
  const double* b = job->m_dCoef;
  // Pixel rows count downwards and world y upwards, hence the subtraction from b[3]. With a width
  // of 1000 over 0 to 500, x = 0.5 gives 0.25.
  _FPOINT world(b[0] + x / job->m_nWidth * (b[2] - b[0]), b[3] - y / job->m_nHeight * (b[3] - b[1])), out;
  // Codes outside 0..8 are refused before the warp starts.
  ConvertFramePoint(job->m_nConvertMode, *job->m_pDstImage, *job->m_pSrcImage, world);
  if (!KvtImage::WorldToPixel(job->m_pSrcImage, &world, &out)) {
    *sx = *sy = -1;
    return 1;
  }
  *sx = out.x;
  *sy = out.y;
  return 1;
}

namespace {

// A pixel size in thousandths as an integer; false for one no output can use.
bool Thousandths(double v, int64_t& out) {
  // The range is tested before the cast, because converting NaN or a value too large for the
  // integer is undefined. The cast drops fractions, so 2.5 becomes 2.
  if (!(std::isfinite(v) && std::fabs(v) < 1e15)) return false;
  out = static_cast<int64_t>(v);
  return true;
}

}  // namespace

int SheetNormalizer::FitOutputToResolution(KvtImage* source, const _FPOINT& request) {
  m_pSrcImage = source;
  if (!source || !KvtImage::GetDib(source) || !KvtImage::IsRegistered(source)) return 0;
  return FitSizeFrom(*source, source->GetWidth(), KvtImage::GetHeight(source), request);
}

// Works out m_nWidth and m_nHeight for m_Frame from a pixel size held in whole thousandths, in the
// plane's units for a rectangular frame and in arc seconds otherwise. A positive request.z also
// aligns the frame to the pixel grid. The frame may already have been edited when 0 is returned.
int SheetNormalizer::FitSizeFrom(const CoordInfo& frame, int sw, int sh, const _FPOINT& request) {
  if (!std::isfinite(request.x) || !std::isfinite(request.y) || !std::isfinite(request.z)) return 0;
  if (sw < 1 || sh < 1) return 0;
  const CoordInfo* source = &frame;
  const bool plane = m_Frame.IsRect(0) != 0;
  int64_t px, py;
  // One positive value is enough to enter here, but the other must then be positive too, or the
  // test on px and py below refuses it.
  if (request.x > 0 || request.y > 0) {
    if (!Thousandths(request.x * 1000, px) || !Thousandths(request.y * 1000, py)) return 0;
  } else {
    _FPOINT c[4];
    if (!source->GetCorners(c)) return 0;
    double horizontal, vertical;
    if (plane) {
      double d03 = 0, d12 = 0, d01 = 0, d32 = 0;
      source->GroundDistance(c[0], c[3], d03);
      source->GroundDistance(c[1], c[2], d12);
      source->GroundDistance(c[0], c[1], d01);
      source->GroundDistance(c[3], c[2], d32);
      // Opposite edges are averaged, as they may differ in length. A mean of 1234.5 over 1000
      // pixels gives 1235 thousandths, rounded up.
      horizontal = (d03 + d12) / 2;
      vertical = (d01 + d32) / 2;
      if (!Thousandths(std::ceil(horizontal / sw * 1000), px) || !Thousandths(std::ceil(vertical / sh * 1000), py))
        return 0;
    } else {
      _FPOINT g[4];
      for (int k = 0; k < 4; ++k) source->ToLonLat(c[k], g[k]);
      auto d = [](const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); };
      horizontal = (d(g[0], g[3]) + d(g[1], g[2])) / 2;
      vertical = (d(g[0], g[1]) + d(g[3], g[2])) / 2;
      // Degrees become arc seconds: 0.25 degrees over 1800 pixels is 0.5 seconds, or 500
      // thousandths.
      if (!Thousandths(std::ceil(horizontal * 3600 / sw * 1000), px) ||
          !Thousandths(std::ceil(vertical * 3600 / sh * 1000), py))
        return 0;
    }
  }
  // A pixel size below a thousandth cannot size an output.
  if (px <= 0 || py <= 0) return 0;
  _FPOINT q[4];
  if (!m_Frame.GetCorners(q)) return 0;
  _FRECT box(q[0].x, q[0].y, q[0].x, q[0].y);
  for (const _FPOINT& p : q) {
    box.x1 = std::min(box.x1, p.x);
    box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x);
    box.y2 = std::max(box.y2, p.y);
  }
  _COORDINFO& info = m_Frame.InfoForEdit();
  // The output is the upright box around the corners, so the flags are cleared only after the
  // corners have been read.
  info.RectRotated = 0;
  info.DegRotated = 0;
  info.CornersFree = 0;
  const double unit = plane ? 1.0 : 3600.0;
  double width, height;
  if (request.z <= 0) {
    // The frame keeps its extent and only the pixel count is rounded up: 1000.5 units at a pixel
    // size of 1 need 1001 pixels.
    width = std::ceil((box.x2 - box.x1) * unit / px * 1000);
    height = std::ceil((box.y2 - box.y1) * unit / py * 1000);
    m_Frame.Update();
  } else {
    const double x1 = box.x1 * unit, y1 = box.y1 * unit, x2 = box.x2 * unit, y2 = box.y2 * unit;
    // The edges move outwards to whole multiples of the pixel size, plus one pixel on each side.
    // From 100.4 to 200.6 at a pixel size of 1, i1 is 99 and i2 is 202, so the width is 103.
    const double i1 = std::floor(x1 / px * 1000) - 1, j1 = std::floor(y1 / py * 1000) - 1;
    const double i2 = std::ceil(x2 / px * 1000) + 1, j2 = std::ceil(y2 / py * 1000) + 1;
    const _FRECT snapped(i1 * px / 1000.0 / unit, j1 * py / 1000.0 / unit, i2 * px / 1000.0 / unit,
                         j2 * py / 1000.0 / unit);
    width = i2 - i1;
    height = j2 - j1;
    m_Frame.SetRotRect(HxRotRect((snapped.x1 + snapped.x2) / 2, (snapped.y1 + snapped.y2) / 2, snapped.Width(),
                                 snapped.Height()));
  }
  if (!(width >= 1 && height >= 1 && width <= kSheetMaxSide && height <= kSheetMaxSide)) return 0;
  m_nWidth = static_cast<int>(width);
  m_nHeight = static_cast<int>(height);
  return 1;
}

KvtImage* SheetNormalizer::Reproject(KvtImage* source, const _FPOINT& request, int* err, HxProgress* progress) {
  m_pSrcImage = source;
  const bool sized = request.z == 2;
  if (m_nMethod < 0 || m_nMethod > 8) return nullptr;
  // With z equal to 2, x and y are the output's size in pixels. The fit still runs, with a derived
  // pixel size, because it checks the source and settles the frame; its width and height are then
  // replaced.
  if (!FitOutputToResolution(source, sized ? _FPOINT(0, 0, 1) : request)) return nullptr;
  if (sized) {
    if (!(std::isfinite(request.x) && std::isfinite(request.y))) return nullptr;
    const double w = std::round(request.x), h = std::round(request.y);
    if (!(w >= 1 && h >= 1 && w <= kSheetMaxSide && h <= kSheetMaxSide)) return nullptr;
    m_nWidth = static_cast<int>(w);
    m_nHeight = static_cast<int>(h);
  }
  m_nConvertMode = m_nMethod;
  _FRECT bounds;
  if (!m_Frame.GetBounds(bounds)) return nullptr;
  // The bounds are read after the fit, which may have moved the frame's edges.
  m_dCoef[0] = bounds.x1, m_dCoef[1] = bounds.y1, m_dCoef[2] = bounds.x2, m_dCoef[3] = bounds.y2;
  KvtImage* result = RemapImage(source, m_nWidth, m_nHeight, ImageFrameMapCallback, err, progress);
  FinishResult(result);
  return result;
}
