// A plane-rectangular frame of one zone on JGD2000, for tests that convert
// plane points to longitude and latitude.
#pragma once

#include "coord/CoordInfo.h"

inline void SetPlaneZoneFrame(CoordInfo& frame, int zone) {
  _COORDINFO block = ZeroCoordInfo();
  block.CoordType = 1;
  block.RectKei = static_cast<uint32_t>(zone);
  block.JGD = 1;
  frame.SetData(block);
}
