// CoordInfo: single points between the frame and other systems, and the
// frame's coordinate texts.
#include "coord/CoordInfo.h"

#include "coord/PlaneRect.h"
#include "coord/ProjectionEntry.h"
#include "coord/TmSeries.h"
#include "coord/UtmZones.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <cmath>
#include <vector>

// Plane rectangular zones give the convergence directly. For UTM it needs a forward pass at the
// longitude and latitude just found, so the inverse has to run first. A null convergence skips
// that extra work.
int CoordInfo::RectToLonLat(const _FPOINT& plane, _FPOINT& geo, double* convergence) const {
  if (Info().RectKei > 0) return PlaneRectToLonLat(static_cast<int>(Info().RectKei), plane, geo, IsJgd(), convergence);
  const double cm = UtmCentralMeridian(static_cast<int>(Info().UtmZone));
  UtmInverseInZoneOf(cm, plane, IsJgd(), geo);
  if (convergence) {
    TmSeriesParams series;
    series.SetCentralLon(cm);
    series.Forward(geo.x, geo.y, nullptr, nullptr, 0, IsJgd(), convergence);
  }
  return 1;
}

// The target is a plane rectangular zone even in a UTM frame, where RectKei is 0 and the zone is
// left to the call. Use FromLonLat to get the frame's own UTM coordinates.
void CoordInfo::LonLatToRect(const _FPOINT& geo, _FPOINT& plane) const {
  int zone = Info().CoordType == 1 ? static_cast<int>(Info().RectKei) : 0;
  LonLatToPlaneRect(geo, zone, plane, IsJgd());
}

// Two zones have different origins, so the point travels through longitude and latitude. The input
// must be in the frame's own zone, and a zone chosen during the call is not reported back.
int CoordInfo::RectToRect(const _FPOINT& plane, int zone, _FPOINT& out) const {
  _FPOINT geo;
  PlaneRectToLonLat(static_cast<int>(Info().RectKei), plane, geo, IsJgd(), nullptr);
  return LonLatToPlaneRect(geo, zone, out, IsJgd());
}

// The zone follows from the longitude of the frame's centre, not from the point. UtmToLonLat uses
// the same reference, which is what lets the two undo each other.
int CoordInfo::LonLatToUtm(const _FPOINT& geo, _FPOINT& utm, double* convergence) const {
  return LonLatToUtmAt(geo, utm, Info().Center.x, IsJgd(), convergence);
}

int CoordInfo::UtmToLonLat(const _FPOINT& utm, _FPOINT& geo) const {
  return UtmToLonLatAt(utm, geo, Info().Center.x, IsJgd());
}

// Angle between grid north and true north at a plane point; other kinds of frame report 0.
double CoordInfo::ConvergenceAt(const _FPOINT& plane) const {
  if (Info().CoordType != 1) return 0.0;
  double gamma = 0.0;
  _FPOINT geo;
  RectToLonLat(plane, geo, &gamma);
  return gamma;
}

// Degree frames copy the point, while plane and paper frames unproject it by zone. Returns 0 when
// no mode is set.
int CoordInfo::ToLonLat(const _FPOINT& world, _FPOINT& geo) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 2) {
    geo = world;
    return 1;
  }
  if ((c.CoordType == 1 && c.RectKei != 0) || c.CoordType == 3)
    return PlaneRectToLonLat(static_cast<int>(c.RectKei), world, geo, IsJgd(), nullptr);
  if (c.CoordType != 1) return 0;
  UtmInverseInZoneOf(UtmCentralMeridian(static_cast<int>(c.UtmZone)), world, IsJgd(), geo);
  // Points of a zone beside the antimeridian can come out past 180 degrees, so they are brought
  // back by one full turn: 181.5 becomes -178.5.
  if (geo.x < -180.0) geo.x += 360.0;
  else if (geo.x > 180.0) geo.x -= 360.0;
  return 1;
}

// Inverse of ToLonLat. A nonzero zone from the caller wins over the frame's own; with 0 a plane
// rectangular frame fills in its RectKei, while a paper frame leaves the choice to the projection.
// Degree and UTM frames ignore zone.
int CoordInfo::FromLonLat(const _FPOINT& geo, int& zone, _FPOINT& world) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 2) {
    world = geo;
    return 1;
  }
  if ((c.CoordType == 1 && c.RectKei != 0) || c.CoordType == 3) {
    if (zone == 0 && c.CoordType == 1) zone = static_cast<int>(c.RectKei);
    return LonLatToPlaneRect(geo, zone, world, IsJgd());
  }
  if (c.CoordType != 1) return 0;
  return UtmForwardInZoneOf(UtmCentralMeridian(static_cast<int>(c.UtmZone)), geo, IsJgd(), world);
}

int CoordInfo::ToPlaneRectPoint(const _FPOINT& in, _FPOINT& out) const {
  if (Info().CoordType == 2) {
    int zone = 0;
    return LonLatToPlaneRect(in, zone, out, IsJgd());
  }
  out = in;
  return 1;
}

// The zone is input and output. Outside degree mode, a different positive zone forces a
// reprojection; otherwise the point is copied and zone reports the frame's own RectKei.
int CoordInfo::ToPlaneRectKei(const _FPOINT& in, _FPOINT& out, int& zone) const {
  if (Info().CoordType == 2) return LonLatToPlaneRect(in, zone, out, IsJgd());
  if (zone > 0 && zone != static_cast<int>(Info().RectKei)) return RectToRect(in, zone, out);
  zone = static_cast<int>(Info().RectKei);
  out = in;
  return 1;
}

int CoordInfo::FromPlaneRectPoint(const _FPOINT& in, _FPOINT& out, int zone) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 2) {
    // The zone is picked from the frame's middle and not from the point, so all points of one
    // frame are read in the same zone.
    if (zone == 0) {
      zone = PlaneRectSelectKei(_FPOINT((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0),
                                nullptr, 0);
    }
    return PlaneRectToLonLat(zone, in, out, IsJgd(), nullptr);
  }
  out = in;
  return 1;
}

// A centralLon of -1 means choose automatically, which is free for this use because no standard
// UTM central meridian is -1. A degree frame then takes the band of its centre for all points; a
// plane or paper frame takes the band of the point itself, so distant points can land in different
// bands.
int CoordInfo::DegToUtm(const _FPOINT& in, _FPOINT& out, int centralLon) const {
  const _COORDINFO& c = Info();
  const int datum = IsJgd();
  if (c.CoordType == 1 && c.RectKei == 0) {
    out = in;
    return 1;
  }
  _FPOINT geo = in;
  double zoneLon = centralLon, seriesLon = centralLon;
  if (c.CoordType == 2) {
    if (centralLon == -1) zoneLon = seriesLon = UtmBandCentralLon(c.Center.x);
  } else {
    if (!ToLonLat(in, geo)) return 0;  // a frame without a mode has no longitude/latitude
    // The height is set again from the input, so it does not depend on what the conversion did
    // with it.
    geo.z = in.z;
    if (centralLon == -1) {
      zoneLon = geo.x;
      seriesLon = UtmBandCentralLon(geo.x);
    }
  }
  return UtmOrSeriesForward(geo, out, zoneLon, seriesLon, datum, nullptr);
}

// Results are in the frame's own coordinates, so a plane or paper frame gets plane metres back,
// not degrees. The last argument is a zone number, whereas DegToUtm takes a central longitude.
int CoordInfo::UtmToDeg(const _FPOINT& in, _FPOINT& out, int zone) const {
  const _COORDINFO& c = Info();
  const int datum = IsJgd();
  if (c.CoordType == 1 && c.RectKei == 0) {
    out = in;
    return 1;
  }
  if (c.CoordType == 2) {
    UtmInverseInZoneOf(zone == -1 ? c.Center.x : UtmCentralMeridian(zone), in, datum, out);
    return 1;
  }
  if (c.CoordType == 1 || c.CoordType == 3) {
    double ref = UtmCentralMeridian(zone);
    // Without a zone, the longitude of the frame's first corner decides which one is meant.
    if (zone == -1) {
      _FPOINT g;
      PlaneRectToLonLat(static_cast<int>(c.RectKei), c.RectQP[0], g, datum, nullptr);
      ref = g.x;
    }
    _FPOINT geo;
    UtmInverseInZoneOf(ref, in, datum, geo);
    int kei = static_cast<int>(c.RectKei);
    LonLatToPlaneRect(_FPOINT(geo.x, geo.y), kei, out, datum);
    out.z = in.z;
    return 1;
  }
  return 0;
}

// The reference longitude is turned into a central meridian here but into a zone number in
// MetricToDeg, to suit the two callees. For 139.7 these are the standard meridian 141 and zone 54.
// Both directions need the same reference to match.
int CoordInfo::DegToMetric(const _FPOINT& in, _FPOINT& out, const double* referenceLon) const {
  if (Info().CoordType == 2) return DegToUtm(in, out, referenceLon ? UtmBandCentralLon(*referenceLon) : -1);
  out = in;
  return 1;
}

int CoordInfo::MetricToDeg(const _FPOINT& in, _FPOINT& out, const double* referenceLon) const {
  if (Info().CoordType == 2) return UtmToDeg(in, out, referenceLon ? UtmZoneFromLon(*referenceLon) : -1);
  out = in;
  return 1;
}

// ---- texts ----

int CoordInfo::FormatPoint(const _FPOINT& p, std::u16string& out, const char16_t* format) const {
  if (Info().CoordType == 2) {
    out = HxFormatLonLat(p, 1);
    return 1;
  }
  // Formats are the code's own literals (the caller's format is one of them).
  out = HxFormat(HxRuntimeFormat(format ? format : u"%10.3f %10.3f (m)"), p.y, p.x);
  return 1;
}

// The order of the parts depends on the mode: y then x for a plane frame, x then y for paper,
// longitude then latitude for degrees. ParsePointParts expects the same order. A custom format
// must take one number.
int CoordInfo::FormatPointParts(const _FPOINT& p, std::u16string& a, std::u16string& b, const char16_t* format) const {
  const char16_t* f = format ? format : u"%10.3f";
  switch (Info().CoordType) {
    case 1:
      a = HxFormat(HxRuntimeFormat(f), p.y);
      b = HxFormat(HxRuntimeFormat(f), p.x);
      return 1;
    case 3:
      a = HxFormat(HxRuntimeFormat(f), p.x);
      b = HxFormat(HxRuntimeFormat(f), p.y);
      return 1;
    case 2:
      // The sign moves into the letter and the number is printed without it, so -139.5 becomes W
      // and the text for 139.5. Zero counts as east or north.
      a = HxFormat({p.x < 0, u"W%s", u"E%s"}, HxFormatDms(std::fabs(p.x), 2));
      b = HxFormat({p.y < 0, u"S%s", u"N%s"}, HxFormatDms(std::fabs(p.y), 2));
      return 1;
    default: return 0;
  }
}

int CoordInfo::ParsePointParts(const char16_t* a, const char16_t* b, _FPOINT& out) const {
  if (!a || !b) return 0;
  switch (Info().CoordType) {
    case 1:
      out.y = HxToDouble(a);
      out.x = HxToDouble(b);
      return 1;
    case 3:
      out.x = HxToDouble(a);
      out.y = HxToDouble(b);
      return 1;
    case 2:
      out.x = HxParseDegrees(a);
      out.y = HxParseDegrees(b);
      return 1;
    default: return 0;
  }
}

// Splits at spaces and tabs, with runs of them counting as one. In a plane frame "12.5 30.0 (m)"
// gives y = 12.5 and x = 30.0; tokens after the second are ignored. Fewer than two return 0.
int CoordInfo::ParsePoint(const char16_t* text, _FPOINT& out) const {
  if (!text) return 0;
  std::vector<std::u16string> tokens;
  std::u16string current;
  for (const char16_t* s = text; *s; ++s) {
    if (*s == u' ' || *s == u'\t') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += *s;
    }
  }
  // The last token usually has no blank after it, so it is added once the loop ends.
  if (!current.empty()) tokens.push_back(current);
  if (tokens.size() < 2) return 0;
  return ParsePointParts(tokens[0].c_str(), tokens[1].c_str(), out);
}

// Expects p to be in sheet millimetres already and prints x first; the mode is checked but no
// conversion takes place.
int CoordInfo::FormatMmPoint(const _FPOINT& p, std::u16string& out, const char16_t* format) const {
  if (Info().CoordType < 1 || Info().CoordType > 3) return 0;
  out = HxFormat(HxRuntimeFormat(format ? format : u"%7.2f %7.2f (mm)"), p.x, p.y);
  return 1;
}

int CoordInfo::FormatLength(double length, std::u16string& out, const char16_t* format) const {
  if (Info().CoordType == 2) {
    out = HxDmsText(length, 1);
    return 1;
  }
  if (Info().CoordType == 1 || Info().CoordType == 3) {
    out = HxFormat(HxRuntimeFormat(format ? format : u"%10.3f (m)"), length);
    return 1;
  }
  return 0;
}

// Reads what FormatLength writes in the same mode: degrees in a degree frame, a plain number
// otherwise. Null text or a missing mode returns 0 with out unchanged.
int CoordInfo::ParseLength(const char16_t* text, double& out) const {
  if (!text) return 0;
  if (Info().CoordType == 2) {
    out = HxParseDegrees(text);
    return 1;
  }
  if (Info().CoordType == 1 || Info().CoordType == 3) {
    out = HxToDouble(text);
    return 1;
  }
  return 0;
}

// Prints the numbers as they stand, x first and in any mode, without the axis swap or degree
// notation of FormatPoint.
int CoordInfo::FormatPointPlain(const _FPOINT& p, std::u16string& out, const char16_t* format) const {
  out = HxFormat(HxRuntimeFormat(format ? format : u"%10.1f %10.1f (m)"), p.x, p.y);
  return 1;
}

int CoordInfo::FormatPointPartsPlain(const _FPOINT& p, std::u16string& a, std::u16string& b) const {
  a = HxFormat(u"%10.1f", p.x);
  b = HxFormat(u"%10.1f", p.y);
  return 1;
}
