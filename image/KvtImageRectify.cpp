/*
 * Builds new images by walking the output pixels, asking a map which source pixel belongs there
 * and copying it unblended. RectifyByMode dispatches: the low four bits of its mode choose a
 * triangle net, a frame warp, a four-point bilinear map, degree-sheet tiling or a corner fit. The
 * callback maps read coefficients or triangles from the SheetRectifyContext, so the set-up step
 * must fill it before the warp starts, and two running operations must not share one. Similarity
 * resampling stands apart: it fits its own map from control points and needs no context. A null
 * result means failure, and the caller owns any image returned.
 */
#include "image/KvtImageRectify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "coord/TmParams.h"
#include "geom/FitParam.h"
#include "geom/QuadCornerMap.h"
#include "image/ControlCorners.h"
#include "image/DibPixels.h"
#include "image/SheetNormalizer.h"
#include "image/SheetTiling.h"
#include "image/SheetTriangulation.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

constexpr int kErrNoMemory = 90;
constexpr int kErrStopped = 9;
constexpr int kErrNotOffered = 87;

void SetError(int* error, int code) {
  if (error) *error = code;
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Values beyond int range, infinities and NaN (for which the comparison is false) all become -1,
// which the pixel loops reject as outside the source. So 3e9 gives -1 instead of an undefined
// conversion.
int RoundToInt(double v) { return std::fabs(v) < 2e9 ? HxRound(v) : -1; }

}  // namespace

void SetSheetNeighbourGrid(SheetRectifyContext& context, const uint8_t grid[36]) {
  // A null grid clears all 36 cells. Bytes run row by row, so byte 7 lands in row 1, column 1, and
  // a nonzero byte is stored as 1.
  for (int i = 0; i < 36; ++i) context.grid[i / 6][i % 6] = grid && grid[i] ? 1 : 0;
}

void ResetSheetNeighbourGrid(SheetRectifyContext& context) {
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) context.grid[r][c] = r >= 1 && r <= 4 && c >= 1 && c <= 4 ? 1 : 0;
}

// Only the pointer is kept, so the converter must outlive each RectifyByMode call that uses this
// context.
void SetSheetConverter(SheetRectifyContext& context, const SheetConverter* converter) { context.converter = converter; }

// Needs context->bilinear filled first, which RectifyByMode does for method 6. It answers for
// every point; positions off the source are dropped later by the range test in WarpThrough.
int BilinearCoefCallback(SheetRectifyContext* context, double x, double y, int* sx, int* sy) {
  const double* c = context->bilinear;
  *sx = RoundToInt(c[0] * x * y + c[1] * x + c[2] * y + c[3]);
  *sy = RoundToInt(c[4] * x * y + c[5] * x + c[6] * y + c[7]);
  return 1;
}

int TriangleMapCallback(SheetRectifyContext* context, double x, double y, int* sx, int* sy) {
  // Written as a negated "in range" test so that NaN fails too; the casts to int below are defined
  // only for values that pass.
  if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) return 0;
  // Only the search uses the truncated point. A centred query at (3.5, 2.5) looks up the triangle
  // at (3, 2) but evaluates its map at (3.5, 2.5).
  const int hit = context->triangles.Find(_FPOINT(static_cast<int>(x), static_cast<int>(y)));
  if (hit < 0) return 0;
  const AffineTriangle& t = context->triangles[static_cast<size_t>(hit)];
  *sx = RoundToInt(t.MapX(x, y));
  *sy = RoundToInt(t.MapY(x, y));
  return 1;
}

namespace {

// Both function warps: centred asks at pixel centres and rounds the answer.
KvtImage* WarpThrough(const KvtImage* image, SheetRectifyContext* context, int width, int height, int mode,
                      PixelMapFunction fn, const int margins[4], int* error, HxProgress* progress, bool centred) {
  // Bad arguments give null with the error code untouched, whereas a nonzero mode below reports
  // 87.
  if (!KvtImage::GetDib(image) || !fn || width < 1 || height < 1) return nullptr;
  if (mode != 0) {
    // The map-coordinate mode needs a reference frame that nothing provides.
    SetError(error, kErrNotOffered);
    return nullptr;
  }
  SheetNormalizer shape;  // the output of the job's resampler: size, background, path
  if (margins) shape.SetMargins(margins[0], margins[1], margins[2], margins[3]);
  const int left = margins ? margins[0] : 0, top = margins ? margins[1] : 0;
  // A map that answers nothing: the job's resampler then only makes the
  // filled output, which this loop fills.
  std::unique_ptr<KvtImage> out(shape.RemapImage(
      const_cast<KvtImage*>(image), width, height,
      [](double, double, double*, double*, SheetNormalizer*) { return 0; }, error, nullptr));
  if (!out) return nullptr;
  out->SetPathName(image->GetPathName());
  // The result starts with the source's frame. WarpByTriangles and method 6 of RectifyByMode
  // replace it with the target frame once the warp has returned.
  static_cast<CoordInfo*>(out.get())->SetData(image->Info());
  const BITMAPINFOHEADER* sh = KvtImage::GetDib(image);
  const BITMAPINFOHEADER* dh = KvtImage::GetDib(out.get());
  const BYTE* sb = KvtImage::GetBits(image);
  BYTE* db = KvtImage::GetBits(out.get());
  // The loop limits come from the bitmap that was created, not from the width and height
  // arguments, so rows and columns added for margins are walked as well.
  const int W = dh->biWidth, H = dh->biHeight, sw = sh->biWidth, shh = sh->biHeight, bits = sh->biBitCount;
  unsigned mask = 0;
  // The cap at 63 stops a larger mask from spacing the stop checks more than 64 rows apart. With
  // 63, rows 1, 65 and 129 ask.
  if (progress) mask = std::min(HxProgress::GetStepMask(static_cast<unsigned>(H)), 63u);
  for (int i = 0; i < H; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, H)) {
      SetError(error, kErrStopped);
      return nullptr;
    }
    BYTE* drow = DibTopDownRow(db, dh, i);
    for (int j = 0; j < W; ++j) {
      int px = 0, py = 0;
      // Map coordinates count from the sheet's own corner, so margin pixels go negative: with a
      // left margin of 10, column 0 asks for x = -10.
      const double x = j - left, y = i - top;
      // A pixel the map does not answer, or answers outside the source, keeps the background that
      // the resampler filled in.
      if (!fn(context, centred ? x + 0.5 : x, centred ? y + 0.5 : y, &px, &py)) continue;
      if (centred) {
        // Nearest pixels at the far edges belong to the last column and row.
        if (px == sw) px = sw - 1;
        if (py == shh) py = shh - 1;
      }
      if (px < 0 || py < 0 || px >= sw || py >= shh) continue;
      DibCopyPixel(drow, j, DibTopDownRow(sb, sh, py), px, bits);
    }
  }
  return out.release();
}

}  // namespace

// Asks the map at whole coordinates: without margins the first pixel asks for (0, 0), where the
// centred variant asks for (0.5, 0.5).
KvtImage* KvtImage::WarpByFunction(SheetRectifyContext* context, int width, int height, int mode, PixelMapFunction fn,
                                   const int margins[4], int* error, HxProgress* progress) const {
  return WarpThrough(this, context, width, height, mode, fn, margins, error, progress, false);
}

KvtImage* KvtImage::WarpByFunctionCentred(SheetRectifyContext* context, int width, int height, int mode,
                                          PixelMapFunction fn, const int margins[4], int* error,
                                          HxProgress* progress) const {
  return WarpThrough(this, context, width, height, mode, fn, margins, error, progress, true);
}

// Turns the used control points into a triangle net laid out in output pixels, each triangle
// holding an affine map back to the source, then lets WarpByFunction query it through
// TriangleMapCallback. Output pixels outside the net keep the background.
KvtImage* KvtImage::WarpByTriangles(SheetRectifyContext* context, int width, int height, const _COORDINFO* frame,
                                    int flags, const int margins[4], int* error, HxProgress* progress) const {
  if (!context || !frame || !m_pDib || width < 1 || height < 1 || GetControlPointCount() < 4) return nullptr;
  CoordInfo target;
  target.SetData(*frame);
  const bool paper = target.IsPaper();
  const double W = GetWidth(), H = GetHeight(this);
  std::vector<_FPOINT> map, points;
  std::vector<FitControlPoint> fitPoints;
  for (const _BPOS& r : m_ControlPoints) {
    if (r.Used != 1) continue;
    const _FPOINT p = PackedPointGet(&r.P);
    _FPOINT m = PackedPointGet(&r.R);
    // Control points of a paper frame are stored in millimetres. The temporary copy is passed
    // because m is input and output at once.
    if (paper) target.MmToWorld(_FPOINT(m), m);
    if (!Finite(p) || !Finite(m)) return nullptr;
    map.push_back(m);
    // z carries the 1-based index of the matching entry in map. Removing repeats shifts positions
    // in the list, so the link has to travel with the point; z = 3 leads back to map[2] below.
    points.emplace_back(p.x, p.y, static_cast<double>(map.size()));
    FitControlPoint f;
    f.status = 1;
    // The fit wants rows counted from the bottom: in an image 100 high, row 0 becomes 99. The
    // points for the net stay top-down.
    f.P = _FPOINT(p.x, H - p.y - 1);
    f.R = m;
    const double weight = r.W;
    f.W = weight;
    fitPoints.push_back(f);
  }
  // Unless bit 0x10 is set, a fit through the control points extends the net by extra corners. The
  // affine fit is tried first, then a similarity on a cleared FitParam; if both fail, the net has
  // the control points alone.
  if (!(flags & 0x10)) {
    FitParam fit;
    if (FitAffineBpos(fitPoints, &fit, nullptr, 0) || (fit.Clear(), FitSimilarityBpos(fitPoints, &fit, nullptr, 0)))
      AppendFitCorners(fit, W, H, map, points);
  }
  const std::vector<_FPOINT> unique = WithoutRepeatedPositions(points);
  _FRECT b;
  // A frame without width or height would divide by zero when the corners are scaled below.
  if (!target.GetBounds(b) || b.x2 == b.x1 || b.y2 == b.y1) return nullptr;
  std::vector<int> corners;
  // The context may still hold the net of an earlier call, whose triangles would otherwise answer
  // for this one.
  context->triangles.Clear();
  // A negative result is a failure. Zero is accepted and leaves the net empty.
  const int triangulated = TriangulateImagePoints(unique, corners);
  if (triangulated < 0) return nullptr;
  if (triangulated) {
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
      AffineTriangle tri;
      _FPOINT source[3];
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        const _FPOINT& v = unique[static_cast<size_t>(corners[t + static_cast<size_t>(k)])];
        const _FPOINT& T = map[static_cast<size_t>(HxRound(v.z)) - 1];
        // World to output pixels, with y turned over because rows run downward. For bounds 0 to
        // 1000 both ways and a 500 x 500 output, (500, 1000) becomes (250, 0).
        const _FPOINT o((T.x - b.x1) * width / (b.x2 - b.x1), (b.y2 - T.y) * height / (b.y2 - b.y1));
        ok = ok && Finite(o);
        tri.v[k] = o;
        source[k] = v;
      }
      // A triangle that is not finite or cannot be solved is left out, and the rest of the net is
      // still used.
      if (ok && SolveTriangleAffine(tri.v, source, tri.c)) context->triangles.Add(tri);
    }
  }
  KvtImage* out = WarpByFunction(context, width, height, 0, TriangleMapCallback, margins, error, progress);
  if (out) static_cast<CoordInfo*>(out)->SetData(*frame);
  return out;
}

KvtImage* KvtImage::RectifyByMode(SheetRectifyContext* context, const _COORDINFO& target, int width, int height,
                                  int mode, int option, const int margins[4], int* error, HxProgress* progress) const {
  if (!context || !m_pDib) return nullptr;
  // The higher bits matter only to method 1: with CoordType 2, 0x8001 tiles the degree sheet
  // through the converter and 0x4001 through the built-in projection. If both bits are set, the
  // converter wins.
  const int method = mode & 0xF;
  KvtImage* self = const_cast<KvtImage*>(this);  // only read
  KvtImage* result = nullptr;
  SheetNormalizer job;
  job.SetFrame(target);
  job.SetOutputSize(width, height);
  job.SetMethod(method);
  job.SetUseWeights(option & 1);
  if (margins) job.SetMargins(margins[0], margins[1], margins[2], margins[3]);
  switch (method) {
    case 4:
      result = WarpByTriangles(context, width, height, &target, option, margins, error, progress);
      break;
    case 0:
      result = WarpToFrame(width, height, &target, 0, margins, error, progress);
      break;
    case 1:
      if ((mode & 0xC000) && target.CoordType == 2) {
        _FPOINT corners[4];
        for (int k = 0; k < 4; ++k) {
          // Corner k takes control point k + 1, and corner 3 takes point 0. DegreeSheet turns this
          // rotation back, so the two must change together.
          const int i = (k + 1) % 4;
          corners[k] = i < GetControlPointCount() ? PackedPointGet(&m_ControlPoints[static_cast<size_t>(i)].P) : _FPOINT();
        }
        uint8_t grid[36];
        std::memcpy(grid, context->grid, 36);
        result = (mode & 0x8000) ? RectifyDegreeSheetConv(target, corners, width, height, grid, context->converter,
                                                          error, progress)
                                 : RectifyDegreeSheetUtm(target, corners, width, height, grid, error, progress);
      } else {
        result = WarpToFrame(width, height, &target, 1, margins, error, progress);
      }
      break;
    case 6: {
      _FRECT b;
      CoordInfo frame;
      frame.SetData(target);
      // The first four used points are placed in output pixels, y turned over: a point a quarter
      // of the way up a sheet 400 high lands on row 300. The fit runs from output to source
      // because the warp asks in that direction.
      std::vector<_FPOINT> image, placed;
      for (const _BPOS& r : m_ControlPoints)
        if (r.Used == 1 && image.size() < 4) {
          image.push_back(PackedPointGet(&r.P));
          const _FPOINT m = PackedPointGet(&r.R);
          placed.push_back(_FPOINT(0, 0));
          if (frame.GetBounds(b) && b.x2 != b.x1 && b.y2 != b.y1)
            placed.back() = _FPOINT((m.x - b.x1) / (b.x2 - b.x1) * width, (1 - (m.y - b.y1) / (b.y2 - b.y1)) * height);
        }
      if (image.size() < 4 || !FitBilinear4(placed.data(), image.data(), context->bilinear)) return nullptr;
      result = WarpByFunction(context, width, height, 0, BilinearCoefCallback, margins, error, progress);
      if (result) static_cast<CoordInfo*>(result)->SetData(target);
      break;
    }
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
      result = job.RectifyByCornerFit(self, error, progress, true);
      break;
    // Methods 9 to 15 end here, without reaching FinishResult.
    default:
      return nullptr;
  }
  // The margins widen the frame, a paper frame gets its resolution.
  job.FinishResult(result);
  return result;
}

KvtImage* KvtImage::ResampleByOwnPoints(int width, int height, const _COORDINFO& target, HxProgress* progress) const {
  std::vector<_BPOS> list;
  for (auto it = m_ControlPoints.rbegin(); it != m_ControlPoints.rend(); ++it)
    if (it->Used == 1) list.push_back(*it);
  // A similarity has four unknowns and each point gives two equations, so two points are the
  // minimum.
  if (list.size() < 2) return nullptr;
  // The similarity resampling converts paper millimetres itself, once.
  std::reverse(list.begin(), list.end());
  return ResampleBySimilarity(width, height, target, list, progress);
}

// Least-squares similarity between control point pixels and the pixels where the image's present
// frame puts their map positions. The output is then filled through the inverse of that fit.
KvtImage* KvtImage::ResampleBySimilarity(int width, int height, const _COORDINFO& target,
                                         const std::vector<_BPOS>& points, HxProgress* progress) const {
  if (!m_pDib || width < 1 || height < 1) return nullptr;
  std::vector<_FPOINT> xy, uv;
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    if (it->Used != 1) continue;
    _FPOINT m = PackedPointGet(&it->R);
    if (IsPaper()) MmToWorld(_FPOINT(m), m);
    _FPOINT pixel;
    // Points the frame cannot place are skipped, which is why the count is tested again after the
    // loop.
    if (!WorldToPixel(this, &m, &pixel)) continue;
    const _FPOINT p = PackedPointGet(&it->P);
    if (!Finite(p) || !Finite(pixel)) return nullptr;
    xy.push_back(p);
    uv.push_back(pixel);
  }
  const size_t n = xy.size();
  if (n < 2) return nullptr;
  double xc = 0, yc = 0, uc = 0, vc = 0;
  for (size_t i = 0; i < n; ++i) xc += xy[i].x, yc += xy[i].y, uc += uv[i].x, vc += uv[i].y;
  xc /= n, yc /= n, uc /= n, vc /= n;
  double s = 0, sa = 0, sb = 0;
  for (size_t i = 0; i < n; ++i) {
    const double dx = xy[i].x - xc, dy = xy[i].y - yc, du = uv[i].x - uc, dv = uv[i].y - vc;
    s += dx * dx + dy * dy;
    // The fit is du = a dx - b dy, dv = b dx + a dy about the centroids. Points (0,0) and (10,0)
    // landing on (0,0) and (0,10) give s = 50, sa = 0, sb = 50, so a = 0 and b = 1: a quarter turn
    // at equal scale.
    sa += dx * du + dy * dv;
    sb += dx * dv - dy * du;
  }
  // s is zero when all points coincide; a and b both zero would make the divisor q zero.
  if (s == 0) return nullptr;
  const double a = sa / s, b = sb / s;
  if (a == 0 && b == 0) return nullptr;
  std::unique_ptr<KvtImage> out = DupProperties(this);
  if (!Create(out.get(), width, height, GetBitCount(), GetColorCount(), GetPalette(), 1)) return nullptr;
  const double q = a * a + b * b, W = GetWidth(), H = GetHeight(this);
  const BITMAPINFOHEADER* sh = m_pDib;
  const BITMAPINFOHEADER* dh = out->m_pDib;
  const BYTE* sbits = GetBits(this);
  BYTE* dbits = GetBits(out.get());
  const unsigned mask = progress ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(height)), 63u) : 0;
  const int bits = GetBitCount();
  for (int i = 0; i < height; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, height)) return nullptr;
    BYTE* drow = DibTopDownRow(dbits, dh, i);
    for (int j = 0; j < width; ++j) {
      // The fit works in pixels of the source's size, so output positions are scaled to it first:
      // column 100 of a 500-wide output from a 1000-wide image asks at u = 200.
      const double u = j * W / width, v = i * H / height;
      const int sx = RoundToInt((a * u + b * v - (a * uc + b * vc)) / q + xc);
      const int sy = RoundToInt(((b * uc - a * vc) - b * u + a * v) / q + yc);
      if (sx < 0 || sy < 0 || sx >= W || sy >= H || bits > 32) continue;
      DibCopyPixel(drow, j, DibTopDownRow(sbits, sh, sy), sx, bits);
    }
  }
  static_cast<CoordInfo*>(out.get())->SetData(target);
  UpdateDib(out.get(), 1, 0);
  ResetControlPoints(out.get());
  return out.release();
}

namespace {

// Projects the sheet's four degree corners, ties them to the scan corners in a QuadCornerMap and
// leaves the drawing to TileDegreeSheet, which gets the same projection for its own points.
KvtImage* DegreeSheet(const KvtImage* image, const _COORDINFO& target, const _FPOINT corners[4], int width,
                      int height, const uint8_t grid36[36], const SheetConverter* converter, bool useConverter,
                      int* error, HxProgress* progress) {
  if (!KvtImage::GetDib(image) || !corners || !grid36 || (useConverter && !converter)) return nullptr;
  CoordInfo frame;
  frame.SetData(target);
  _FPOINT deg[4];
  if (!frame.GetDegCorners(deg)) return nullptr;
  TmParams tm;
  // The mean longitude of two opposite corners fixes one zone for the whole sheet: 114 and 115
  // degrees use the zone of 114.5.
  tm.SetZoneFromLon((deg[0].x + deg[2].x) / 2);
  auto project = [&](double lon, double lat, _FPOINT& out) {
    out = _FPOINT(lon, lat);
    if (useConverter) {
      converter->Forward(out);
      return Finite(out);
    }
    double e = 0, n = 0;
    const int ok = TmForward(tm, lon, lat, &e, &n, 0, 0);
    out = _FPOINT(e, n);
    return ok == 1 && Finite(out);
  };
  // The frame's degree corners (lower left, upper left, upper right, lower
  // right) map onto the scan corners in control-point order.
  const _FPOINT frameCorners[4] = {deg[0], _FPOINT(deg[0].x, deg[2].y), deg[2], _FPOINT(deg[2].x, deg[0].y)};
  _FPOINT projected[4], imagePos[4];
  for (int k = 0; k < 4; ++k) {
    // Undoes the rotation made in RectifyByMode, so control point 0 pairs with the lower left
    // corner of the frame.
    imagePos[(k + 1) % 4] = corners[k];
    if (!project(frameCorners[k].x, frameCorners[k].y, projected[k]) || !Finite(corners[k])) return nullptr;
  }
  QuadCornerMap map;
  map.SetCorners(projected);
  uint8_t grid[6][6];
  for (int i = 0; i < 36; ++i) grid[i / 6][i % 6] = grid36[i] ? 1 : 0;
  return TileDegreeSheet(image, frame, width, height, grid, true, project, map, imagePos, error, progress);
}

}  // namespace

KvtImage* KvtImage::RectifyDegreeSheetUtm(const _COORDINFO& target, const _FPOINT corners[4], int width, int height,
                                          const uint8_t grid[36], int* error, HxProgress* progress) const {
  return DegreeSheet(this, target, corners, width, height, grid, nullptr, false, error, progress);
}

KvtImage* KvtImage::RectifyDegreeSheetConv(const _COORDINFO& target, const _FPOINT corners[4], int width, int height,
                                           const uint8_t grid[36], const SheetConverter* converter, int* error,
                                           HxProgress* progress) const {
  return DegreeSheet(this, target, corners, width, height, grid, converter, true, error, progress);
}
