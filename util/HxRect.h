// Rectangle tests shared by the layers, the painter and the image drawing.
#pragma once

#include "util/HxRecords.h"

// 1 and the overlap in out when the boxes overlap or touch on both axes
// (touching edges give an overlap of zero width), else 0 with out untouched.
int RectIntersect(_FRECT& out, const _FRECT& a, const _FRECT& b);
