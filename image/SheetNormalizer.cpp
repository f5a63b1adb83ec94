// The rectification job: dispatch on the method, the least-squares and
// four-point fits, the corner fallback of a singular fit, and the result's
// finishing touches.
#include "image/SheetNormalizer.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "geom/FitParam.h"
#include "image/KvtImage.h"
#include "util/HxProgress.h"

namespace {

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The records in use, or false when one of them holds a position that is not a number.
bool UsedControlPoints(const KvtImage* image, std::vector<_BPOS>& out) {
  out.clear();
  const _BPOS* data = image->ControlPointData();
  for (int i = 0; i < image->GetControlPointCount(); ++i) {
    const _BPOS& r = data[i];
    if (r.Used != 1) continue;
    const double weight = r.W;  // a packed member: read by value
    if (!Finite(PackedPointGet(&r.P)) || !Finite(PackedPointGet(&r.R)) || !std::isfinite(weight)) return false;
    out.push_back(r);
  }
  return true;
}

// The map position in output pixels (y downwards) over the frame's bounds.
_FPOINT PlaceInOutput(const _FPOINT& m, const _FRECT& b, int w, int h) {
  return _FPOINT(w * (m.x - b.x1) / (b.x2 - b.x1), h * (1 - (m.y - b.y1) / (b.y2 - b.y1)));
}

// Inverts x' = a x + b y + c, y' = d x + e y + f; false when singular.
bool InvertAffine(const double in[6], double out[6]) {
  const double a = in[0], b = in[1], c = in[2], d = in[3], e = in[4], f = in[5];
  const double det = a * e - b * d;
  // Output and source are both in pixels: a determinant this small maps the
  // whole sheet onto less than a pixel.
  if (!std::isfinite(det) || !(std::fabs(det) > 1e-12)) return false;
  out[0] = e / det;
  out[1] = -b / det;
  out[2] = (b * f - c * e) / det;
  out[3] = -d / det;
  out[4] = a / det;
  out[5] = (c * d - a * f) / det;
  return true;
}

// The fit of a fit method (2, 3, 5, 7, 8). The corner fallback fits method 2
// with the first three points affinely (two: a similarity) and may weight;
// the main fit tries a similarity when the affine fit of method 2 fails.
int FitForMethod(int method, std::vector<_FPOINT>& src, std::vector<_FPOINT>& dst, FitParam& fit, unsigned weights,
                 bool fallback) {
  switch (method) {
    case 2:
      if (fallback) {
        if (src.size() <= 2) return FitSimilarity(src, dst, fit, nullptr, 0);
        src.resize(3);
        dst.resize(3);
        return FitAffine(src, dst, fit, nullptr, 0);
      }
      if (FitAffine(src, dst, fit, nullptr, 0)) return 1;
      fit.Clear();
      return FitSimilarity(src, dst, fit, nullptr, 0);
    case 3:
      return FitSimilarity(src, dst, fit, nullptr, weights);
    case 5:
      return FitAffine(src, dst, fit, nullptr, weights);
    case 7:
      return FitSimilarity(src, dst, fit, nullptr, weights | FIT_UNIT_SCALE);
    case 8:
      return FitSimilarity(src, dst, fit, nullptr, weights | FIT_NO_ROTATION);
  }
  return 0;
}

void AppendReport(KvtImage* result, const FitParam& fit) {
  const std::u16string text = fit.Report(result->GetType());
  if (text.empty()) return;
  const std::u16string memo = result->GetKeyString(u"Memo", u"");
  result->SetKey(u"Memo", (memo + u"\r\n" + text).c_str());
}

}  // namespace

SheetNormalizer::SheetNormalizer() = default;
SheetNormalizer::~SheetNormalizer() = default;

void SheetNormalizer::SetNeighbourSheets(const uint8_t grid[36]) {
  for (int i = 0; i < 36; ++i) m_Neighbours[i / 6][i % 6] = grid && grid[i] ? 1 : 0;
}

void SheetNormalizer::ResetNeighbourSheets() { std::memset(m_Neighbours, 0, sizeof m_Neighbours); }

KvtImage* SheetNormalizer::Run(KvtImage* source, int* err, HxProgress* progress) {
  m_pSrcImage = source;
  if (!source || !KvtImage::GetDib(source) || !KvtImage::IsRegistered(source) || m_nWidth < 1 || m_nHeight < 1)
    return nullptr;
  KvtImage* result = nullptr;
  switch (m_nMethod) {
    case 0:
      result = RectifyQuad(0, err, progress);
      break;
    case 1: {
      const bool degrees = m_Frame.IsDeg();
      if (degrees && (m_nMethodOption == 1 || m_nMethodOption == 2)) {
        _FPOINT mapPos[4], imagePos[4];
        const _BPOS* cps = source->ControlPointData();
        for (int k = 0; k < 4; ++k) {
          const int i = (k + 1) % 4;
          _BPOS r{};
          if (i < source->GetControlPointCount()) r = cps[i];
          mapPos[k] = PackedPointGet(&r.R);
          imagePos[k] = PackedPointGet(&r.P);
        }
        result = m_nMethodOption == 1 ? RectifyDegreeSheetLcc(mapPos, imagePos, err, progress)
                                      : RectifyDegreeSheetTm(mapPos, imagePos, err, progress);
      } else {
        result = RectifyQuad(1, err, progress);
      }
      break;
    }
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
      result = RunFit(source, err, progress);
      break;
    case 4:
      result = RectifyByTriangles(m_nMethodOption & 1, err, progress);
      break;
    case 6:
      result = RunFourPoint(source, 0, err, progress);
      break;
    case 9:
      result = RunFourPoint(source, 1, err, progress);
      break;
    default:
      return nullptr;
  }
  FinishResult(result);
  return result;
}

KvtImage* SheetNormalizer::RunFit(KvtImage* source, int* err, HxProgress* progress) {
  _FRECT b;
  if (!m_Frame.GetBounds(b) || b.x2 == b.x1 || b.y2 == b.y1) return nullptr;
  std::vector<_BPOS> used;
  if (!UsedControlPoints(source, used)) return nullptr;
  std::vector<_FPOINT> src, dst;
  for (const _BPOS& r : used) {
    src.push_back(PackedPointGet(&r.P));
    dst.push_back(PlaceInOutput(PackedPointGet(&r.R), b, m_nWidth, m_nHeight));
  }
  FitParam fit;
  const int ok = FitForMethod(m_nMethod, src, dst, fit, 0, false);
  if (!ok) return nullptr;
  KvtImage* result = nullptr;
  if (InvertAffine(fit.coef, m_dCoef)) {
    result = RemapImage(source, m_nWidth, m_nHeight, AffineMapCallback, err, progress);
    if (!result) return nullptr;
    static_cast<CoordInfo*>(result)->SetData(m_Frame.Info());
  } else {
    result = RectifyByCornerFit(source, err, progress);
    if (!result) return nullptr;
  }
  AppendReport(result, fit);
  return result;
}

// A singular fit: the fallback fits the image's pixel corners into the target
// frame with the fit of the method and rectifies through those four corners.
// It works on its own corner records; the source's control points stay as they are.
KvtImage* SheetNormalizer::RectifyByCornerFit(KvtImage* source, int* err, HxProgress* progress, bool withReport) {
  if (!source || !KvtImage::GetDib(source)) return nullptr;
  m_pSrcImage = source;
  const double W = source->GetWidth(), H = KvtImage::GetHeight(source);
  std::vector<_BPOS> used;
  if (!UsedControlPoints(source, used)) return nullptr;
  if (used.size() < 2 || (m_nMethod == 5 && used.size() < 3)) return nullptr;
  const bool paper = m_Frame.IsPaper();
  std::vector<_FPOINT> src, dst;
  for (const _BPOS& r : used) {
    const _FPOINT p = PackedPointGet(&r.P);
    _FPOINT m = PackedPointGet(&r.R);
    if (paper) m_Frame.MmToWorld(_FPOINT(m), m);
    const double weight = r.W;
    src.emplace_back(p.x, H - 1 - p.y, weight);
    dst.push_back(m);
  }
  FitParam fit;
  const int ok = FitForMethod(m_nMethod, src, dst, fit, m_bUseWeights ? static_cast<int>(FIT_Z_IS_WEIGHT) : 0, true);
  if (!ok) return nullptr;
  // The pixel corners (y up) 0, 0; 0, H; W, H; W, 0 become corner records
  // 0 (lower left) .. 3 (lower right) with their top-down image positions.
  const _FPOINT pixel[4] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
  const _FPOINT image[4] = {{0, H}, {0, 0}, {W, 0}, {W, H}};
  _BPOS corners[4] = {};
  for (int k = 0; k < 4; ++k) {
    double out[2];
    if (!fit.Apply(pixel[k], out)) return nullptr;
    _FPOINT m(out[0], out[1]);
    if (paper) m_Frame.WorldToMm(_FPOINT(m), m);
    corners[k].Used = 1;
    corners[k].W = 1.0;
    PackedPointSet(&corners[k].P, image[k]);
    PackedPointSet(&corners[k].R, m);
  }
  KvtImage* result = RectifyQuadFrom(corners, 0, err, progress);
  if (result && withReport) AppendReport(result, fit);
  return result;
}

KvtImage* SheetNormalizer::RunFourPoint(KvtImage* source, int projective, int* err, HxProgress* progress) {
  _FRECT b;
  if (!m_Frame.GetBounds(b) || b.x2 == b.x1 || b.y2 == b.y1) return nullptr;
  std::vector<_BPOS> used;
  if (!UsedControlPoints(source, used) || used.size() < 4) return nullptr;
  _FPOINT target[4], image[4];
  for (int k = 0; k < 4; ++k) {
    target[k] = PlaceInOutput(PackedPointGet(&used[k].R), b, m_nWidth, m_nHeight);
    image[k] = PackedPointGet(&used[k].P);
  }
  const int ok = projective ? FitProjective4(target, image, m_dCoef) : FitBilinear4(target, image, m_dCoef);
  if (!ok) return nullptr;
  for (double c : m_dCoef)
    if (!std::isfinite(c)) return nullptr;
  KvtImage* result =
      RemapImage(source, m_nWidth, m_nHeight, projective ? ProjectiveMapCallback : BilinearMapCallback, err, progress);
  if (!result) return nullptr;
  static_cast<CoordInfo*>(result)->SetData(m_Frame.Info());
  return result;
}

void SheetNormalizer::FinishResult(KvtImage* result) {
  if (!result) return;
  if (m_nMarginLeft || m_nMarginTop || m_nMarginRight || m_nMarginBottom) {
    const double w = result->GetWidth() - m_nMarginLeft - m_nMarginRight;
    const double h = KvtImage::GetHeight(result) - m_nMarginTop - m_nMarginBottom;
    if (w > 0 && h > 0) {
      CoordInfo frame(m_Frame);
      frame.CropFraction(-m_nMarginLeft / w, -m_nMarginBottom / h, (m_nMarginRight + w) / w, (m_nMarginTop + h) / h);
      static_cast<CoordInfo*>(result)->SetData(frame.Info());
    }
  }
  if (result->IsPaper()) {
    const double paperWidth = result->Info().PaperSize.x;
    if (paperWidth > 0) KvtImage::SetResolution(result, HxRound(result->GetWidth() / paperWidth * 25.4));
  }
}
