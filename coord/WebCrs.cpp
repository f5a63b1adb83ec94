/*
 * Turns a coordinate system code into a kind and a frame once, in the constructor; the conversions
 * then branch on that kind. Degrees pass through, Web Mercator uses the spherical formulas, and
 * projected zones are left to the frame. A refused code leaves the kind unknown, and both
 * conversions then fail.
 */
#include "coord/WebCrs.h"

#include <algorithm>
#include <cmath>

#include "coord/EpsgCrs.h"
#include "coord/WebMercator.h"
#include "util/HxWideText.h"

namespace {

std::u16string Upper(std::u16string s) {
  HxMakeUpperAscii(s);
  return s;
}

bool IsCrs84(const std::u16string& upper) {
  return upper == u"CRS:84" || upper == u"CRS84" || upper == u"OGC:CRS84" ||
         upper == u"URN:OGC:DEF:CRS:OGC:1.3:CRS84" || upper == u"URN:OGC:DEF:CRS:OGC::CRS84" ||
         upper == u"HTTP://WWW.OPENGIS.NET/DEF/CRS/OGC/1.3/CRS84";
}

// The longitude limit of one and a half turns lets points past the date line through, such as 190.
// NaN fails both comparisons.
bool InDegrees(const _FPOINT& p) { return std::fabs(p.x) <= 540.0 && std::fabs(p.y) <= 90.0; }

}  // namespace

WebCrs::WebCrs(const std::u16string& code) {
  const std::u16string upper = Upper(code);
  m_frame.SetCoordType(2);
  m_frame.SetJgd(1);
  if (upper.empty()) {
    m_reason = u"no coordinate system is named";
    return;
  }
  if (IsCrs84(upper)) {
    m_kind = kDegrees;
    m_frame.Update();
    return;
  }
  EpsgCrs crs;
  if (upper.find(u"EPSG") == std::u16string::npos || !crs.Parse(code.c_str()) || crs.Status != 1) {
    m_reason = u"the coordinate system " + code + u" cannot be converted";
    return;
  }
  int number = crs.Code;
  // The older numbers must become 3857 before the frame is set and the Mercator flag is read
  // below.
  if (number == 900913 || number == 3785 || number == 102100 || number == 102113) crs.SetCode(number = 3857);
  crs.ApplyToFrame(m_frame);
  if (crs.Mercator) {
    m_kind = kMercator;
    return;
  }
  m_kind = crs.Kei > 0 || crs.Zone > 0 ? kProjected : kDegrees;
}

// Web Mercator matches no frame, since a frame with that flag still holds degrees while this
// system's points are metres.
bool WebCrs::SameSystemAs(const CoordInfo& frame) const {
  switch (m_kind) {
    case kDegrees: return frame.IsDeg() && !frame.IsWebMercator();
    case kProjected:
      return frame.GetType() == 1 && frame.GetRectKei() == m_frame.GetRectKei() &&
             frame.GetUtmZone() == m_frame.GetUtmZone() && frame.IsJgd() == m_frame.IsJgd();
    default: return false;
  }
}

bool WebCrs::FromLonLat(const _FPOINT& geo, _FPOINT& out) const {
  if (!std::isfinite(geo.x) || !std::isfinite(geo.y)) return false;
  switch (m_kind) {
    case kDegrees:
      out = geo;
      return true;
    case kMercator:
      // Latitudes past the limit are refused, not clamped. A caller wanting the edge instead
      // passes the point through NearestHeld first: 89 becomes 85.0511, which this test accepts.
      if (std::fabs(geo.y) > kWebMercatorMaxLat) return false;
      MercatorMetersAt(geo, out, 0.0);
      return true;
    case kProjected: {
      int zone = 0;
      return m_frame.FromLonLat(geo, zone, out) && std::isfinite(out.x) && std::isfinite(out.y);
    }
    default: return false;
  }
}

_FPOINT WebCrs::NearestHeld(const _FPOINT& geo) const {
  // A non-finite latitude is handed back as it is, because clamping would turn infinity into a
  // valid edge.
  if (m_kind != kMercator || !std::isfinite(geo.y)) return geo;
  _FPOINT held = geo;
  held.y = std::clamp(geo.y, -kWebMercatorMaxLat, kWebMercatorMaxLat);
  return held;
}

bool WebCrs::ToLonLat(const _FPOINT& point, _FPOINT& geo) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  switch (m_kind) {
    case kDegrees:
      geo = point;
      // The point is written even when it is out of range, so the result has to be checked before
      // geo is used.
      return InDegrees(geo);
    case kMercator:
      LonLatFromMercatorMeters(point, geo);
      return std::isfinite(geo.x) && std::isfinite(geo.y);
    case kProjected:
      return m_frame.ToLonLat(point, geo) && std::isfinite(geo.x) && std::isfinite(geo.y) && InDegrees(geo);
    default: return false;
  }
}
