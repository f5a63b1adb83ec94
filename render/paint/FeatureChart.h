// The chart of one chart field for one chart pass of the painter: built once
// from the field's definition, then given each element's values and drawn at
// its anchor. The charts themselves (pie and bar) are the map furniture's;
// the painter only walks the elements and hands them over.
#pragma once

#include "platform/gdi/GdiTypes.h"

class KvtChartDef;
class PaintCanvas;
struct KvtTextBoxRecord;

class FeatureChart {
 public:
  virtual ~FeatureChart() = default;
  // sizeScale sizes the chart, offsetScale its leader offsets; keep (or null)
  // is the rectangle the chart must stay inside. 1 when the chart can draw.
  virtual int Build(const KvtChartDef* def, int dpi, double sizeScale, double offsetScale, double rotationDeg,
                    const RECT* keep) = 0;
  virtual void SetValue(int item, double value) = 0;
  // The device rectangle the chart covers at the anchor.
  virtual int CalcRect(POINT anchor, const KvtTextBoxRecord* box, RECT& out) = 0;
  // 0 when nothing was drawn (no usable text box).
  virtual int Draw(PaintCanvas* canvas, POINT anchor, const KvtTextBoxRecord* box, int placement) = 0;
  virtual void Free() = 0;
};
