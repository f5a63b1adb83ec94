// Conversions of every coordinate of a quick-shape set between its kinds:
// degrees, plane-rectangular zones and UTM, on the set's datum (Std 1 GRS80,
// else Bessel). Dead elements are left as they are.
#include "coord/ProjectionEntry.h"
#include "coord/UtmZones.h"
#include "shape/QShape.h"

namespace {

// Each position of every live element through `convert`; false stops.
template <class Convert>
void ForEachPosition(KvtQShape& set, Convert convert) {
  // Element indexes run from 1 to GetElmCount() inclusive, and an index without an element gives
  // null.
  for (int i = 1; i <= set.GetElmCount(); ++i) {
    QShapeElm* e = set.GetElm(i);
    if (!e) continue;
    if (e->IsV()) {
      // Taken by reference, so the callable rewrites the stored coordinates in place.
      for (_FPOINT& p : static_cast<QShapeV*>(e)->Points) convert(p);
    } else if (e->IsS()) {
      convert(static_cast<QShapeS*>(e)->Pos);
    } else if (e->IsT()) {
      convert(static_cast<QShapeT*>(e)->Pos);
    } else if (e->IsPat()) {
      convert(static_cast<QShapePat*>(e)->Pos);
    }
  }
}

}  // namespace

int KvtQShape::DegToRect(int zone) {
  if (Type != 2) return 0;
  const int datum = Std == 1 ? 1 : 0;
  // Zones 1 to 19 are used as given, and any other number starts as 0. The lambda holds this
  // variable by reference, so a zone put there by the projection call would reach the later
  // positions and Kei below.
  int used = zone >= 1 && zone <= 19 ? zone : 0;
  ForEachPosition(*this, [&](_FPOINT& p) {
    _FPOINT plane;
    if (LonLatToPlaneRect(_FPOINT(p.x, p.y, p.z), used, plane, datum)) p = _FPOINT(plane.x, plane.y, p.z);
  });
  Type = 1;
  // With 0 left in `used`, Kei keeps its former zone.
  if (used >= 1 && used <= 19) Kei = used;
  SetModified(TRUE);
  return 1;
}

int KvtQShape::RectToDeg() {
  // Type is the guard: a second call in a row returns 0 and touches nothing.
  if (Type != 1) return 0;
  const int datum = Std == 1 ? 1 : 0;
  ForEachPosition(*this, [&](_FPOINT& p) {
    _FPOINT geo;
    if (PlaneRectToLonLat(Kei, p, geo, datum, nullptr)) p = _FPOINT(geo.x, geo.y, p.z);
  });
  Type = 2;
  SetModified(TRUE);
  return 1;
}

int KvtQShape::DegToUtm(int zone) {
  if (Type != 2) return 0;
  const int datum = Std == 1 ? 1 : 0;
  // One meridian serves the whole set, so all positions share one grid.
  const double centre = UtmCentralMeridian(zone);
  ForEachPosition(*this, [&](_FPOINT& p) {
    _FPOINT utm;
    UtmForwardInZoneOf(centre, p, datum, utm);
    p = _FPOINT(utm.x, utm.y, p.z);
  });
  Type = 4;
  // UtmToDeg derives its meridian from this number, so it must be the zone used above.
  Zone = zone;
  SetModified(TRUE);
  return 1;
}

int KvtQShape::UtmToDeg() {
  if (Type != 4) return 0;
  const int datum = Std == 1 ? 1 : 0;
  const double centre = UtmCentralMeridian(Zone);
  ForEachPosition(*this, [&](_FPOINT& p) {
    _FPOINT geo;
    UtmInverseInZoneOf(centre, p, datum, geo);
    p = _FPOINT(geo.x, geo.y, p.z);
  });
  Type = 2;
  SetModified(TRUE);
  return 1;
}

int KvtQShape::ChangeRectZone(int zone) {
  if (Type != 1) return 0;
  const int datum = Std == 1 ? 1 : 0;
  int used = zone >= 1 && zone <= 19 ? zone : 0;
  ForEachPosition(*this, [&](_FPOINT& p) {
    // The way leads through degrees: out of zone Kei, then into `used`. Kei must hold the old zone
    // until the loop is done, which is why it is set afterwards.
    _FPOINT geo, plane;
    if (!PlaneRectToLonLat(Kei, p, geo, datum, nullptr)) return;
    if (LonLatToPlaneRect(geo, used, plane, datum)) p = _FPOINT(plane.x, plane.y, p.z);
  });
  if (used >= 1 && used <= 19) Kei = used;
  SetModified(TRUE);
  return 1;
}
