/*
 * Converts points between degrees and UTM metres through one projection that the constructor sets
 * up and both directions then read. If the zone was refused, x and y come out as 0 and the answer
 * is 0.
 */
#include "coord/UtmZoneProjection.h"

#include <numbers>

namespace {

using std::numbers::pi;

}  // namespace

UtmZoneProjection::UtmZoneProjection(double zoneLon, int datum) {
  m_tm.SetZoneFromLon(zoneLon);
  m_tm.SetUtmDatum(m_tm.zoneOverride, datum);
  m_bZoneSet = m_tm.SetUtmZone() == 0;
}

int UtmZoneProjection::Forward(const _FPOINT& geo, _FPOINT& utm) const {
  double e = 0.0, n = 0.0;
  const int bits = m_bZoneSet ? m_tm.GeoToUtmInZone(geo.y / 180.0 * pi, geo.x / 180.0 * pi, &e, &n) : kUtmZoneError;
  utm = _FPOINT(e, n, geo.z);
  return bits == 0 ? 1 : 0;
}

int UtmZoneProjection::Inverse(const _FPOINT& utm, _FPOINT& geo) const {
  double phi = 0.0, lam = 0.0;
  const int bits = m_bZoneSet ? m_tm.UtmToGeoInZone(utm.x, utm.y, &phi, &lam) : kUtmZoneError;
  geo = _FPOINT(lam * 180.0 / pi, phi * 180.0 / pi, utm.z);
  return bits == 0 ? 1 : 0;
}
