// UTM (hemisphere "N") in one zone on one datum, set up once and then used
// for every point of a layer or an array: the same results as
// UtmForwardInZoneOf and UtmInverseInZoneOf, without setting the projection
// up again for each point. Converting reads the set-up only, so one object
// may serve several threads.
#pragma once

#include "coord/TmParams.h"
#include "util/HxRecords.h"

class UtmZoneProjection {
public:
  // The zone holding the longitude zoneLon (degrees); datum non-zero: GRS80, zero: Bessel 1841.
  UtmZoneProjection(double zoneLon, int datum);

  // The result is written whether UTM accepts the point or not; z passes
  // through. Forward gives 1 when UTM accepted the point, Inverse 1 when it
  // found no fault.
  int Forward(const _FPOINT& geo, _FPOINT& utm) const;
  int Inverse(const _FPOINT& utm, _FPOINT& geo) const;

private:
  TmParams m_tm;
  bool m_bZoneSet = false;  // false: the zone was refused and every point is too
};
