// The coordinate system a web map client asks in, from the code it sends:
// longitude/latitude (EPSG:4326, 4612, 6668, 4301, CRS:84), Web Mercator
// metres (EPSG:3857 and its older numbers 900913, 3785, 102100, 102113), or a
// plane-rectangular or UTM zone the frames know. Points go between it and
// longitude/latitude; a code it cannot convert is refused with a reason.
#pragma once

#include <string>

#include "coord/CoordInfo.h"
#include "util/HxRecords.h"

class WebCrs {
public:
  enum Kind { kUnknown = 0, kDegrees, kMercator, kProjected };

  explicit WebCrs(const std::u16string& code);

  Kind GetKind() const { return m_kind; }
  bool Known() const { return m_kind != kUnknown; }
  // Why the code cannot be converted (empty when it can).
  const std::u16string& Reason() const { return m_reason; }
  // The frame of the system's own coordinates (degrees for Web Mercator).
  const CoordInfo& Frame() const { return m_frame; }
  // True when both name the same plane: the same kind, zone and datum.
  bool SameSystemAs(const CoordInfo& frame) const;

  // Longitude/latitude in degrees to the system's x (longitude or easting)
  // and y; false outside its range.
  bool FromLonLat(const _FPOINT& geo, _FPOINT& out) const;
  bool ToLonLat(const _FPOINT& point, _FPOINT& geo) const;
  // The nearest longitude/latitude the system holds: Web Mercator's
  // latitudes end at 85.0511 degrees north and south; other systems keep it.
  _FPOINT NearestHeld(const _FPOINT& geo) const;

private:
  Kind m_kind = kUnknown;
  CoordInfo m_frame;
  std::u16string m_reason;
};
