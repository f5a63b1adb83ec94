// The four-corner methods of the rectification job: one quadrilateral
// through the sheet's corner control points, and degree sheets followed tile
// by tile through a Lambert conformal conic or a transverse Mercator projection.
#include <cmath>
#include <memory>

#include "coord/Lcc.h"
#include "coord/TmParams.h"
#include "geom/QuadCornerMap.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "image/SheetTiling.h"
#include "util/HxProgress.h"

namespace {

bool FinitePoint(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

KvtImage* SheetNormalizer::RectifyQuad(int direct, int* err, HxProgress* progress) {
  if (!m_pSrcImage) return nullptr;
  // Corner slots the source lacks count as empty records; the source itself is not changed.
  _BPOS corners[4] = {};
  const int count = m_pSrcImage->GetControlPointCount();
  for (int k = 0; k < 4 && k < count; ++k) corners[k] = m_pSrcImage->ControlPointData()[k];
  return RectifyQuadFrom(corners, direct, err, progress);
}

// Fills quad with the scan positions of the output's corners in the order RectifyImage reads: top
// left, top right, lower right, lower left. The records in cps start at the lower left and run
// through the upper left, so the order is shifted by one. With direct equal to 1 the P positions
// are taken as they stand; otherwise the R positions are placed in the frame and the corner map is
// carried on to the frame's own corners.
KvtImage* SheetNormalizer::RectifyQuadFrom(const _BPOS cps[4], int direct, int* err, HxProgress* progress) {
  const int W = m_nWidth, H = m_nHeight;
  _FPOINT quad[4];
  if (direct == 1) {
    // cps[1] becomes quad[0], and cps[0] wraps round to quad[3].
    for (int k = 0; k < 4; ++k) quad[k] = PackedPointGet(&cps[(k + 1) % 4].P);
  } else {
    _FPOINT placed[4], image[4];
    const int rotated = FrameIsRotated(m_Frame.Info());
    QuadCornerMap frameMap;
    _FRECT b;
    if (rotated) {
      _FPOINT fc[4];
      if (!m_Frame.GetCorners(fc)) return nullptr;
      frameMap.SetCorners(fc);
    } else if (!m_Frame.GetBounds(b) || b.x2 == b.x1 || b.y2 == b.y1) {
      return nullptr;
    }
    for (int k = 0; k < 4; ++k) {
      const _FPOINT m = PackedPointGet(&cps[k].R);
      image[k] = PackedPointGet(&cps[k].P);
      if (rotated) {
        double u, v;
        if (!frameMap.ToUnit(m, u, v)) return nullptr;
        placed[k] = _FPOINT(u * W, v * H);
      } else {
        // y counts upwards from the lower edge here. With bounds from 100 to 300 and W of 1000, an
        // m.x of 150 lands at 250.
        placed[k] = _FPOINT(W * (m.x - b.x1) / (b.x2 - b.x1), H * (m.y - b.y1) / (b.y2 - b.y1));
      }
    }
    // Corners that collapse onto a line or a point define no map.
    double area = 0;
    // The shoelace sum is twice the signed area, so fabs accepts either winding. For a 1000 by
    // 1000 output it must exceed 0.001, and the negated test below also refuses NaN.
    for (int k = 0; k < 4; ++k)
      area += placed[k].x * placed[(k + 1) % 4].y - placed[(k + 1) % 4].x * placed[k].y;
    if (!(std::fabs(area) > 1e-9 * (double(W) * H))) return nullptr;
    QuadCornerMap map;
    if (!map.SetCornersAligned(placed, image)) return nullptr;
    // y = H is the top edge in this upward system, which makes quad[0] the top left corner.
    const _FPOINT out[4] = {{0.0, double(H)}, {double(W), double(H)}, {double(W), 0.0}, {0.0, 0.0}};
    for (int k = 0; k < 4; ++k) map.MapPoint(out[k], image, quad[k]);
    if (map.failures > 0) return nullptr;
  }
  for (const _FPOINT& p : quad)
    if (!FinitePoint(p)) return nullptr;
  KvtImage* result = RectifyImage(m_pSrcImage, W, H, quad, err, progress);
  if (!result) return nullptr;
  result->SetTitle(m_pSrcImage->GetTitle());
  // Resample copies the frame into its output only when it works with a callback, so the
  // quadrilateral road has to do it here.
  static_cast<CoordInfo*>(result)->SetData(m_Frame.Info());
  return result;
}

KvtImage* SheetNormalizer::RectifyDegreeSheetLcc(const _FPOINT mapPos[4], const _FPOINT imagePos[4], int* err,
                                                 HxProgress* progress) {
  if (!m_pLcc) return nullptr;
  return RectifyDegreeSheet(1, mapPos, imagePos, err, progress);
}

KvtImage* SheetNormalizer::RectifyDegreeSheetTm(const _FPOINT mapPos[4], const _FPOINT imagePos[4], int* err,
                                                HxProgress* progress) {
  return RectifyDegreeSheet(0, mapPos, imagePos, err, progress);
}

KvtImage* SheetNormalizer::RectifyDegreeSheet(int lambert, const _FPOINT mapPosIn[4], const _FPOINT imagePosIn[4],
                                              int* err, HxProgress* progress) {
  if (!m_pSrcImage || !KvtImage::GetDib(m_pSrcImage)) return nullptr;
  // Back into control-point order 0 (lower left) .. 3 (lower right).
  _FPOINT mapPos[4], imagePos[4];
  for (int k = 0; k < 4; ++k) {
    mapPos[(k + 1) % 4] = mapPosIn[k];
    imagePos[(k + 1) % 4] = imagePosIn[k];
  }
  _FPOINT deg[4];
  if (!m_Frame.GetDegCorners(deg)) return nullptr;
  const double x1 = deg[0].x, y1 = deg[0].y, x2 = deg[2].x, y2 = deg[2].y;
  if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) return nullptr;
  TmParams tm;
  // One zone, taken from the sheet's middle longitude, serves both the control points and the
  // tiles; a zone per tile would put them in different planes.
  if (!lambert) tm.SetZoneFromLon((x1 + x2) / 2);
  auto project = [&](double lon, double lat, _FPOINT& out) {
    if (lambert) {
      m_pLcc->Forward(_FPOINT(lon, lat), out);
      return FinitePoint(out);
    }
    double e = 0, n = 0;
    const int ok = TmForward(tm, lon, lat, &e, &n, 0, 0);
    out = _FPOINT(e, n);
    return ok == 1 && FinitePoint(out);
  };
  _FPOINT projected[4];
  for (int k = 0; k < 4; ++k)
    if (!FinitePoint(mapPos[k]) || !FinitePoint(imagePos[k]) || !project(mapPos[k].x, mapPos[k].y, projected[k]))
      return nullptr;
  // The control points go through the same projection as the tile corners later, so map can lead
  // from that plane to the scan.
  QuadCornerMap map;
  map.SetCorners(projected);

  return TileDegreeSheet(m_pSrcImage, m_Frame, m_nWidth, m_nHeight, m_Neighbours, false, project, map, imagePos, err,
                         progress);
}

// Cuts the sheet into equal steps of longitude and latitude, projects the four corners of each
// wanted tile, maps them onto the scan and warps that piece into place. Since only corners are
// projected, the tile size decides how closely the result follows the projection's curvature. The
// caller owns the returned image.
KvtImage* TileDegreeSheet(const KvtImage* source, const CoordInfo& frame, int width, int height, const uint8_t grid[6][6],
                          bool alwaysGrid, const DegreeProjector& project, QuadCornerMap& map, const _FPOINT imagePos[4],
                          int* err, HxProgress* progress) {
  _FPOINT deg[4];
  if (!source || !frame.GetDegCorners(deg)) return nullptr;
  const double x1 = deg[0].x, y1 = deg[0].y, x2 = deg[2].x, y2 = deg[2].y;
  if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) return nullptr;
  // The border cells of the 6 by 6 grid stand for the strips around the sheet and the inner 4 by 4
  // for its quarters. Without alwaysGrid, a grid whose border is empty is ignored and the whole
  // sheet is made from 8 by 8 tiles.
  const bool useGrid = alwaysGrid || [&] {
    for (int i = 0; i < 6; ++i)
      if (grid[0][i] || grid[5][i] || grid[i][0] || grid[i][5]) return true;
    return false;
  }();
  int n = 8, kmin = 0, kmax = 7, lmin = 0, lmax = 7;
  CoordInfo widened(frame);
  if (useGrid) {
    n = 4;
    auto rowSet = [&](int row) {
      for (int i = 0; i < 6; ++i)
        if (grid[row][i]) return true;
      return false;
    };
    auto columnSet = [&](int column) {
      for (int i = 0; i < 6; ++i)
        if (grid[i][column]) return true;
      return false;
    };
    // Grid rows run from the top down while k runs upwards, so row 5 is k = -1 and row 0 is k = 4.
    // If only column 5 is set, lmax becomes 4 and the output has five columns and four rows.
    kmin = rowSet(5) ? -1 : 0;
    kmax = rowSet(0) ? 4 : 3;
    lmin = columnSet(0) ? -1 : 0;
    lmax = columnSet(5) ? 4 : 3;
    // Each added strip is a quarter of the sheet, matching n = 4; the frame must grow by the same
    // share or the output would be misregistered.
    widened.CropFraction(lmin < 0 ? -0.25 : 0, kmin < 0 ? -0.25 : 0, lmax > 3 ? 1.25 : 1, kmax > 3 ? 1.25 : 1);
  }
  // Integer division makes the output a whole number of tiles: a width of 1003 with n = 8 gives
  // tiles of 125 and an output of 1000 pixels.
  const int tw = width / n, th = height / n;
  const int columns = lmax - lmin + 1, rows = kmax - kmin + 1;
  std::unique_ptr<KvtImage> out(new KvtImage);
  // The products are formed in 64 bits so that the side limit is tested before they are narrowed
  // to int. A tile of less than one pixel reports the same error as a failed allocation.
  if (tw < 1 || th < 1 || int64_t(tw) * columns > kSheetMaxSide || int64_t(th) * rows > kSheetMaxSide ||
      !KvtImage::Create(out.get(), tw * columns, th * rows, source->GetBitCount(), source->GetColorCount(),
                        source->GetPalette(), 1)) {
    if (err) *err = kSheetErrNoMemory;
    return nullptr;
  }
  const double dlon = (x2 - x1) / n, dlat = (y2 - y1) / n;
  for (int k = kmin; k <= kmax; ++k) {
    const double lat = y1 + dlat * k;
    for (int l = lmin; l <= lmax; ++l) {
      if (useGrid && !grid[4 - k][l + 1]) continue;
      const double lon = x1 + dlon * l;
      // Tiles cannot be stopped: the answer is not looked at.
      if (progress) progress->Step(l + (k + 1) * columns + 1, columns * rows);
      const double corner[4][2] = {{lon, lat + dlat}, {lon + dlon, lat + dlat}, {lon + dlon, lat}, {lon, lat}};
      _FPOINT quad[4];
      bool ok = true;
      for (int c = 0; c < 4 && ok; ++c) {
        _FPOINT p;
        ok = project(corner[c][0], corner[c][1], p);
        if (ok) {
          map.MapPoint(p, imagePos, quad[c]);
          ok = FinitePoint(quad[c]);
        }
      }
      // A tile with a corner that cannot be projected or mapped is left as Create made it, and the
      // rest of the sheet still goes on.
      if (!ok) continue;
      std::unique_ptr<KvtImage> tile(source->WarpQuad(tw, th, quad, nullptr, nullptr));
      // k counts from the south and image rows from the top, so k = kmax goes to row 0.
      if (tile) out->CopyRect(tw * (l - lmin), th * (kmax - k), tw, th, tile.get(), 0, 0);
    }
  }
  static_cast<CoordInfo*>(out.get())->SetData(widened.Info());
  return out.release();
}
