/*
 * Decides on which side of a circle a point lies, from the sign of a determinant taken relative to
 * that point. TinInCircle answers in double when the value is clearly away from zero and otherwise
 * recomputes it in quad precision. TinInCircleSign starts from that answer and replaces a tolerant
 * 0 with the exact sign of the quad value.
 */
#include "elev/TinGeometry.h"

#include <cmath>

namespace {

using Quad = __float128;

// Relative bound of the double determinant (after Shewchuk's filters).
constexpr double kInCircleBound = 1.1102230246251577e-15;
// In-circle determinants this small against their terms count as on the circle.
constexpr double kCocircularTolerance = 1e-12;

int SignOf(Quad v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

namespace {

// The determinant in quad precision, and the sum of its terms' magnitudes.
Quad InCircleQuad(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  // The differences are widened before subtracting, so the rounding of the double offsets is not
  // carried in.
  const Quad qax = Quad(a.x) - d.x, qay = Quad(a.y) - d.y;
  const Quad qbx = Quad(b.x) - d.x, qby = Quad(b.y) - d.y;
  const Quad qcx = Quad(c.x) - d.x, qcy = Quad(c.y) - d.y;
  return (qax * qax + qay * qay) * (qbx * qcy - qby * qcx) + (qbx * qbx + qby * qby) * (qcx * qay - qcy * qax) +
         (qcx * qcx + qcy * qcy) * (qax * qby - qay * qbx);
}

}  // namespace

int TinInCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  const double adx = a.x - d.x, ady = a.y - d.y;
  const double bdx = b.x - d.x, bdy = b.y - d.y;
  const double cdx = c.x - d.x, cdy = c.y - d.y;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double bc = bdx * cdy - bdy * cdx, ca = cdx * ady - cdy * adx, ab = adx * bdy - ady * bdx;
  const double det = alift * bc + blift * ca + clift * ab;
  // The sum of the terms' magnitudes gives the scale for both limits, making the test independent
  // of coordinate size. For a (0,0), b (1,0), c (0,1) and d (0.5,0.5), det is 0.5 and permanent
  // 0.75, so the answer is 1.
  const double permanent = alift * (std::fabs(bdx * cdy) + std::fabs(bdy * cdx)) +
                           blift * (std::fabs(cdx * ady) + std::fabs(cdy * adx)) +
                           clift * (std::fabs(adx * bdy) + std::fabs(ady * bdx));
  if (std::fabs(det) > kInCircleBound * permanent && std::fabs(det) > kCocircularTolerance * permanent)
    return det > 0 ? 1 : -1;
  const Quad qdet = InCircleQuad(a, b, c, d);
  const double magnitude = std::fabs(static_cast<double>(qdet));
  // When d coincides with a corner, both sides are 0 and the comparison must include equality to
  // return 0.
  if (magnitude <= kCocircularTolerance * permanent) return 0;
  return SignOf(qdet);
}

int TinInCircleSign(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  const int r = TinInCircle(a, b, c, d);
  return r != 0 ? r : SignOf(InCircleQuad(a, b, c, d));
}
