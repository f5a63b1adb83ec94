// Point labels split into character points: a label of n characters
// becomes n points spread evenly along the top edge of its text box,
// measured with the label's font, size and spacing, turned by its rotation
// and scaled to the layer's map scale.
#pragma once

#include <functional>
#include <string>

#include "platform/win/WinTypes.h"

class HxProgress;
class KvtLayer;

// A text's extent in 96-DPI pixels for the font, as a box from (0, 0); 1
// when measured.
using LabelTextMeasure = std::function<int(const LOGFONTW& font, const std::u16string& text, RECT& box)>;

// The measure of the platform text layer: the text drawn in calculate-only
// mode without prefix processing on a memory device context.
int MeasureLabelText(const LOGFONTW& font, const std::u16string& text, RECT& box);

// Every live point (selected ones with option bit 0) whose label (the one
// value column shown as the foreground label) has two or more characters
// is replaced by one point per character, each with the point's other
// values. The number of points replaced; 0 when the table has no single
// label column. A stop ends the pass.
int SplitPointLabels(KvtLayer& layer, const LabelTextMeasure& measure, int options, HxProgress* progress);
