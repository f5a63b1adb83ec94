/*
 * Measures how a sheet's control points and frame lie before and after rectification.
 * AddSheetReportRecord gathers the first four points in use, each as world and map position and
 * again in metric form, and writes the comparison as text into a newly added table record.
 * TransformedFrameBounds works apart from it: it fits pixel positions to map positions and sends
 * the frame corners through that fit to get their box. Neither keeps state between calls.
 */
#include "image/SheetReport.h"

#include <cmath>

#include "db/KvtDb.h"
#include "geom/FitParam.h"
#include "image/ImageUtil.h"
#include "image/KvtImage.h"

namespace {

struct Corner {
  _FPOINT before, map, beforeMetric, mapMetric;
};

// Lengths cannot be taken from degrees, so degree frames are projected first; other frames pass
// the point through unchanged.
_FPOINT Metric(const CoordInfo& frame, const _FPOINT& p) {
  if (!frame.IsDeg()) return p;
  _FPOINT out = p;
  frame.DegToMetric(p, out, nullptr);
  return out;
}

// Writes to the table's last record, so the new record must have been added before the first call.
void Put(KvtDb* table, const std::u16string& field, const std::u16string& text) {
  SetLastRecordField(table, field.c_str(), text);
}

double Length(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

int AddSheetReportRecord(KvtImage* image, KvtDb* table, const CoordInfo* other) {
  if (!table || !image) return 0;
  std::vector<Corner> used;
  const _BPOS* data = image->ControlPointData();
  for (int i = 0; i < image->GetControlPointCount() && used.size() < 4; ++i) {
    if (data[i].Used != 1) continue;
    Corner c;
    const _FPOINT p = PackedPointGet(&data[i].P);
    // When the pixel cannot be converted, the pixel position itself stands in for the world
    // position.
    if (!KvtImage::PixelToWorld(image, &p, &c.before)) c.before = p;
    c.map = PackedPointGet(&data[i].R);
    c.beforeMetric = Metric(*image, c.before);
    c.mapMetric = Metric(*image, c.map);
    used.push_back(c);
  }
  // Checked before AddRecords, so an image with too few points leaves the table as it was.
  if (used.size() < 4) return 0;
  if (!table->AddRecords(1, -1)) return 0;
  // Corners 1..4 clockwise from the upper left: control points 1, 2, 3, 0.
  const Corner* corner[5] = {nullptr, &used[1], &used[2], &used[3], &used[0]};
  // The corner after n, closing the ring: 1 gives 2, and 4 gives 4 % 4 + 1 = 1.
  auto next = [&](int n) { return corner[n % 4 + 1]; };
  // Nine decimals of a degree are about a tenth of a millimetre on the ground.
  const int decimals = image->IsDeg() ? 9 : 3;
  Put(table, u"タイトル", image->GetTitle());
  Put(table, u"パス名", image->GetPathName());
  for (int n = 1; n <= 4; ++n) {
    const std::u16string k(1, static_cast<char16_t>(u'0' + n));
    // X is the northing, Y the easting.
    Put(table, u"正規化前座標" + k + u"X", FormatFixed(corner[n]->before.y, decimals));
    Put(table, u"正規化前座標" + k + u"Y", FormatFixed(corner[n]->before.x, decimals));
  }
  for (int n = 1; n <= 4; ++n) {
    const std::u16string k(1, static_cast<char16_t>(u'0' + n));
    Put(table, u"正規化後座標" + k + u"X", FormatFixed(corner[n]->map.y, decimals));
    Put(table, u"正規化後座標" + k + u"Y", FormatFixed(corner[n]->map.x, decimals));
  }
  // Side n runs from corner n to the next one, so side 4 leads back to corner 1.
  for (int n = 1; n <= 4; ++n)
    Put(table, u"画像実長" + std::u16string(1, static_cast<char16_t>(u'0' + n)),
        FormatFixed(Length(corner[n]->beforeMetric, next(n)->beforeMetric), 3));
  for (int n = 1; n <= 4; ++n)
    Put(table, u"基準実長" + std::u16string(1, static_cast<char16_t>(u'0' + n)),
        FormatFixed(Length(corner[n]->mapMetric, next(n)->mapMetric), 3));
  for (int n = 1; n <= 4; ++n)
    Put(table, u"図面角度" + std::u16string(1, static_cast<char16_t>(u'0' + n)),
        FormatAngleDifference(corner[n]->before, next(n)->before, corner[n]->map, next(n)->map));
  // When GetCorners fails these fields are simply not written; the record still counts as added.
  if (other) {
    _FPOINT q[4];
    if (other->GetCorners(q)) {
      const _FPOINT ordered[5] = {_FPOINT(), q[1], q[2], q[3], q[0]};
      for (int n = 1; n <= 4; ++n)
        Put(table, u"画像長" + std::u16string(1, static_cast<char16_t>(u'0' + n)),
            FormatFixed(Length(ordered[n], ordered[n % 4 + 1]), 3));
    }
  }
  return 1;
}

// `quad` takes the place of the frame corners and must be in the image's world coordinates, as it
// goes through WorldToPixel. Use `bounds` only after a return of 1: a later corner that fails
// leaves it partly built.
int TransformedFrameBounds(const KvtImage* image, const std::vector<_BPOS>& points, const _FPOINT* quad, int affine,
                           int flags, _FRECT& bounds) {
  if (!image || points.size() < 2) return 0;
  const double H = KvtImage::GetHeight(image);
  _FPOINT ring[4];
  if (quad) {
    for (int k = 0; k < 4; ++k) ring[k] = quad[k];
  } else if (!image->GetCorners(ring)) {
    return 0;
  }
  std::vector<_FPOINT> src, dst;
  // Every record passed in takes part, whatever its Used value, so the caller has to select them.
  // One non-finite coordinate ends the whole call.
  for (const _BPOS& r : points) {
    const _FPOINT p = PackedPointGet(&r.P), m = PackedPointGet(&r.R);
    const double weight = r.W;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(m.x) || !std::isfinite(m.y)) return 0;
    // The weight travels in z, and the row is flipped to grow upwards. The corners below need the
    // same flip before Apply.
    src.emplace_back(p.x, H - 1 - p.y, weight);
    dst.push_back(m);
  }
  FitParam fit;
  const unsigned fitFlags = static_cast<unsigned>(flags) & (FIT_Z_IS_WEIGHT | FIT_UNIT_SCALE | FIT_NO_ROTATION);
  // An affine fit has six unknowns and needs three points; with two the similarity is used even
  // when affine was asked for. Fixed scale and no rotation constrain only the similarity, so the
  // affine fit receives just the weight flag.
  const int ok = affine && src.size() > 2 ? FitAffine(src, dst, fit, nullptr, fitFlags & FIT_Z_IS_WEIGHT)
                                          : FitSimilarity(src, dst, fit, nullptr, fitFlags);
  if (!ok) return 0;
  bool first = true;
  for (const _FPOINT& w : ring) {
    _FPOINT pixel;
    if (!KvtImage::WorldToPixel(image, &w, &pixel)) return 0;
    double out[2];
    if (!fit.Apply(_FPOINT(pixel.x, H - 1 - pixel.y), out)) return 0;
    // The first corner seeds the box, so whatever the caller left in `bounds` has no influence.
    if (first) {
      bounds = _FRECT(out[0], out[1], out[0], out[1]);
      first = false;
    } else {
      bounds.x1 = std::min(bounds.x1, out[0]);
      bounds.y1 = std::min(bounds.y1, out[1]);
      bounds.x2 = std::max(bounds.x2, out[0]);
      bounds.y2 = std::max(bounds.y2, out[1]);
    }
  }
  return 1;
}
