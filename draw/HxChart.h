// Small charts drawn at a device point: the shared item values, colours and
// outline (HxBaseChart), the pie (flat or tilted with a shaded wall) and the
// bar chart (boxes or cylinders, side by side or stacked). Sizes and values
// are device pixels prepared by the caller; a chart draws no texts. Drawn
// on a canvas: through GDI on its device context, or through its GDI+
// drawing object when it has one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class PaintCanvas;

// A chart length in whole pixels: rounded half away from zero (truncated
// when `round` is false), 0 for a value that is not a number, and held
// within +-1e7 so that sizes made of outside values never overflow.
int HxChartPixels(double v, bool round = true);

// The top-left corner of a box of the size placed at the anchor: bit 0
// centres it horizontally, else bit 1 puts its right side on the anchor;
// bit 2 centres it vertically, else bit 3 puts its bottom on the anchor.
POINT HxChartOrigin(POINT anchor, SIZE size, unsigned flags);

class HxBaseChart {
public:
  HxBaseChart();
  virtual ~HxBaseChart() = default;
  // The full size in pixels with the outline; 1 when measured.
  virtual int Measure(SIZE* size);
  virtual int Draw(PaintCanvas& canvas, POINT anchor, unsigned flags);

  void SetCount(int n);
  void SetPen(const LOGPEN* pen) { m_pen = *pen; }
  void SetScaleMode(int mode, double offset) { m_mode = mode, m_offset = offset; }
  void SetFactor(double factor) { m_factor = factor; }
  // Stores the raw value and its scaled value (by the mode, times a positive factor).
  void SetValue(int i, double v);
  // An index outside the items sets every colour.
  void SetColor(int i, int colour);
  int GetCount() const { return m_count; }
  double SumScaled() const;
  double SumRaw() const;
  double GetScaled(int i) const { return i >= 0 && i < m_count ? m_scaled[i] : 0.0; }
  double GetRaw(int i) const { return i >= 0 && i < m_count ? m_raw[i] : 0.0; }
  int GetColor(int i) const { return i >= 0 && i < m_count ? m_colors[i] : 0; }

protected:
  bool HasOutline() const { return m_pen.lopnStyle != 5; }
  int m_count = 0;
  std::vector<int32_t> m_colors;
  LOGPEN m_pen{};
  int m_mode = 0;
  double m_offset = 0.0;
  double m_factor = 0.0;
  std::vector<double> m_scaled;
  std::vector<double> m_raw;
};

class HxPieChart : public HxBaseChart {
public:
  void SetFixedRadius(int fixed) { m_fixedRadius = fixed; }
  void SetStartAngle(double degrees) { m_start = static_cast<float>(degrees); }
  // The tilt is kept within (-90, 90): 90 becomes 0, 120 becomes 30.
  void SetShape(double depth, double tilt, double side);
  double GetRadius() const;
  float Tilt() const { return m_tilt; }
  int CalcSize(SIZE* size, SIZE* ellipse) const;
  int Measure(SIZE* size) override { return CalcSize(size, nullptr); }
  int Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) override;

  // One slice of a drawing: its item, its boundary angles (degrees clockwise
  // from up) and its drawing-order key (back to front).
  struct Slice {
    int item = 0;
    double from = 0.0, to = 0.0;
    double key = 0.0;
  };
  // The slices of the top ellipse of width ew and height eh, in drawing order.
  std::vector<Slice> Slices(int ew, int eh) const;

private:
  float m_start = 0.0f;
  float m_depth = 0.0f;
  float m_tilt = 0.0f;
  float m_side = 0.6f;
  int m_fixedRadius = 0;
};

class HxBarChart : public HxBaseChart {
public:
  void SetHorizontal(int v) { m_horizontal = v; }
  void SetIncludeNegative(int v) { m_includeNegative = v; }
  void SetCylinder(int v) { m_cylinder = v; }
  void SetStacked(int v) { m_stacked = v; }
  void SetDepth(double depth, double side) { m_depth = static_cast<float>(depth), m_side = static_cast<float>(side); }
  void SetBarSize(double width, double gap) { m_width = static_cast<float>(width), m_gap = static_cast<float>(gap); }
  // The measured size and the zero line's distance from the near edge.
  int CalcSize(SIZE* size, int* baseline) const;
  int Measure(SIZE* size) override { return CalcSize(size, nullptr); }
  int Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) override;

  // One bar as drawn: its item, the corner (x, y) its primitive takes and its value.
  struct Bar {
    int item = 0;
    int x = 0, y = 0;
    int value = 0;
  };
  std::vector<Bar> Bars(POINT origin, SIZE size, int baseline) const;

private:
  struct Ctx;
  void DrawBox(const Ctx& c, const Bar& b) const;
  void DrawCylinder(const Ctx& c, const Bar& b) const;
  int m_horizontal = 0;
  int m_includeNegative = 1;
  int m_cylinder = 1;
  int m_stacked = 0;
  float m_width = 24.0f;
  float m_gap = 8.0f;
  float m_depth = 0.0f;
  float m_side = 0.6f;
};
