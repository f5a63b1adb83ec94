/*
 * Converts single points by taking the projection state afresh for each call. Plane-rectangular
 * calls go to the one converter built for the process, while UTM calls build a zone projection on
 * the spot and, in the fallback functions, turn to the series projection when UTM refuses the
 * point. The state kept between calls is a per-thread UTM record and an atomic ellipsoid code. The
 * rest are rounding, box and step helpers that touch no shared state.
 */
#include "coord/ProjectionEntry.h"

#include "coord/PlaneRect.h"
#include "coord/TmParams.h"
#include "coord/TmSeries.h"
#include "coord/UtmZoneProjection.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

int PlaneRectToLonLat(int zone, const _FPOINT& plane, _FPOINT& geo, int datum, double* convergence) {
  return PlaneRectConverter::Get().Inverse(zone, datum ? 1 : 0, plane, geo, convergence);
}

int LonLatToPlaneRect(const _FPOINT& geo, int& zone, _FPOINT& plane, int datum) {
  if (zone <= 0 || zone >= 20) zone = PlaneRectSelectKei(geo, nullptr, 0);
  return PlaneRectConverter::Get().Forward(zone, datum ? 1 : 0, geo, plane);
}

int PlaneRectToPlaneRect(int zoneFrom, const _FPOINT& plane, int zoneTo, _FPOINT& out, int datum) {
  _FPOINT geo;
  // zoneTo is a by-value copy, so a zone chosen for an out-of-range zoneTo is not reported to the
  // caller.
  PlaneRectToLonLat(zoneFrom, plane, geo, datum, nullptr);
  return LonLatToPlaneRect(geo, zoneTo, out, datum);
}

int UtmForwardInZoneOf(double zoneLon, const _FPOINT& geo, int datum, _FPOINT& utm) {
  return UtmZoneProjection(zoneLon, datum).Forward(geo, utm);
}

int UtmInverseInZoneOf(double zoneLon, const _FPOINT& utm, int datum, _FPOINT& geo) {
  return UtmZoneProjection(zoneLon, datum).Inverse(utm, geo);
}

int UtmOrSeriesForward(const _FPOINT& geo, _FPOINT& utm, double zoneLon, double seriesLon, int datum,
                       double* convergence) {
  // The result is gathered in a local because geo is still read by the series call below; geo and
  // utm may therefore be the same object.
  _FPOINT out;
  const int ok = UtmForwardInZoneOf(zoneLon, geo, datum, out);
  if (!ok || convergence) {
    TmSeriesParams series;
    series.SetCentralLon(seriesLon);
    double gamma = 0.0;
    // When UTM accepted the point, the series runs for the convergence alone and its coordinates
    // are not requested.
    series.Forward(geo.x, geo.y, ok ? nullptr : &out.x, ok ? nullptr : &out.y, 0, datum, &gamma);
    if (convergence) *convergence = gamma;
  }
  utm = out;
  return 1;
}

int LonLatToUtmAt(const _FPOINT& geo, _FPOINT& utm, double cm, int datum, double* convergence) {
  return UtmOrSeriesForward(geo, utm, cm, cm, datum, convergence);
}

int UtmToLonLatAt(const _FPOINT& utm, _FPOINT& geo, double cm, int datum) {
  _FPOINT out;
  if (!UtmInverseInZoneOf(cm, utm, datum, out)) {
    TmSeriesParams series;
    series.SetCentralLon(cm);
    series.Inverse(utm.x, utm.y, &out, &out.y, datum);
  }
  geo = out;
  return 1;
}

TmParams& GetSharedTmParams() {
  thread_local TmParams params;
  return params;
}

namespace {
std::atomic<int> g_geodesicEllipsoid{0};
}  // namespace

void SetGeodesicEllipsoid(int code) { g_geodesicEllipsoid.store(code); }
int GetGeodesicEllipsoid() { return g_geodesicEllipsoid.load(); }

int64_t RoundHalfAway64(double x) {
  const double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  // Only NaN differs from itself. The two bounds are 2^63, since a cast from a double outside the
  // int64 range is undefined.
  if (!(r == r)) return 0;
  if (r >= 9.2233720368547758e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(r);
}

_FRECT PointsBox(const _FPOINT* p, int count) {
  _FRECT box(p[0].x, p[0].y, p[0].x, p[0].y);
  for (int i = 1; i < count; ++i) {
    box.x1 = std::min(box.x1, p[i].x);
    box.y1 = std::min(box.y1, p[i].y);
    box.x2 = std::max(box.x2, p[i].x);
    box.y2 = std::max(box.y2, p[i].y);
  }
  return box;
}

double PointSetEpsilon(const _FPOINT* p, int count) {
  if (!p || count < 1) return 0.0;
  const _FRECT box = PointsBox(p, count);
  // A box whose larger side is 500 m gives 5e-8; the cap of 1e-6 takes over from 10 km upwards.
  return std::min(std::max(box.Width(), box.Height()) * 1e-10, 1e-6);
}

double RoundToDecimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  decimals = std::clamp(decimals, 0, 30);
  // With decimals 3 this builds "%.3f", so 2.34567 is printed and read back as 2.346. If the text
  // cannot be parsed, value keeps x.
  const std::string format = HxFormatA("%%.%df", decimals);
  const std::string text = HxFormatA(HxRuntimeFormatA(format), x);
  double value = x;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double RoundDegreesDms(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  return HxParseDegrees(HxDmsText(x, std::clamp(decimals, 0, 15)).c_str());
}

// Both work on the signed quotient: with step 5, -7 floors to -10 and ceils to -5.
double FloorToStep(double x, double step) { return std::floor(x / step) * step; }
double CeilToStep(double x, double step) { return std::ceil(x / step) * step; }
