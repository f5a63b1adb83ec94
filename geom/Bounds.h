// Bounding boxes of point arrays. Each returns 1 only for a box of positive
// width and height; an empty array writes an all-zero box and returns 0.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

int GetPointsBounds(const std::vector<_FPOINT>& points, _FRECT& box);
int GetLPointsBounds(const std::vector<_LPOINT>& points, RECT& rect);
int GetIntPointsBounds(const std::vector<POINT>& points, RECT& rect);
