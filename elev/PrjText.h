// The coordinate frame an ESRI ".prj" text (the WKT beside a TIN text or an
// ASCII grid) names: its datum, and a Japanese plane zone or UTM zone by
// name ("Japan_Zone_9", "UTM_Zone_54N") or a plane zone by its origin;
// degrees otherwise.
#pragma once

#include <string>

#include "coord/CoordInfo.h"

// The frame's block with what the text names; unchanged for an empty text.
void ApplyPrjText(std::string prj, _COORDINFO& block);
// At most 8191 bytes of the ".prj" file; false when it does not open.
bool ReadPrjFile(const std::u16string& path, std::string& out);
