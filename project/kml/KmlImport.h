// The KML import into a project: the records a KmlReader has read become a
// new project (KmlReader::Import, defined here because it builds projects)
// and the helpers it uses.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtBase;
struct ScaleDispControl;

// The scale denominator at which `pixels` screen pixels at 96 DPI span
// `width` degrees of longitude at `latitude` on the 6371.012 km sphere,
// rounded half away from zero.
int KmlLodScaleDenominator(int pixels, double width, double latitude);
// The control of a Region's Lod values over its box; its switch (1 set, 0 not).
int KmlScaleCtrlFromLod(int minLod, int maxLod, const _FRECT& box, ScaleDispControl& control);
// The document's key "Description" from the text without its 「 and 」 marks
// (set only when something is left).
void KmlSetDescriptionKey(KvtBase& document, const std::u16string& text);
