// The kind a render parameter's pen entry draws a line as, for a shape
// source that hands the entry out with its feature (FeatureShapeStyle::
// penKind).
#pragma once

#include "draw/FeatureShapeStyle.h"

// Its vector pattern when it has one and `pattern` is set, else its aurora
// band, its line symbol, or its stroke.
FeaturePenKind EntryPenKind(const _ARCPEN& pen, bool pattern = true);
