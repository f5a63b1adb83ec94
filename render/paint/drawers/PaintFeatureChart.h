// PaintFeatureChart: the chart of one chart field for one chart pass: a pie
// or bar chart built once from the field's definition, then per element
// given the values and drawn at its anchor with the text box's frame, leader
// line and arrow head.
#pragma once

#include <memory>

#include "draw/HxChart.h"
#include "render/paint/FeatureChart.h"

class PaintFeatureChart : public FeatureChart {
public:
  PaintFeatureChart();
  ~PaintFeatureChart() override;

  int Build(const KvtChartDef* def, int dpi, double sizeScale, double offsetScale, double rotationDeg,
            const RECT* keep) override;
  void SetValue(int item, double value) override;
  // The chart's rectangle without the frame's enlargement; 1 when both sides exceed 3 pixels.
  int CalcRect(POINT anchor, const KvtTextBoxRecord* box, RECT& out) override;
  // Without a canvas only the leader points are computed.
  int Draw(PaintCanvas* canvas, POINT anchor, const KvtTextBoxRecord* box, int placement) override;
  void Free() override;

  // The chart built (null before Build, after Free or for an unknown kind).
  HxBaseChart* Chart() const { return m_chart.get(); }
  // The device offset of a point of the text box (millimetres, y up) at the
  // view's rotation and the offset scale (unless the box fixes offsets).
  POINT Offset(const KvtTextBoxRecord& box, int i) const;
  // The leader of the last drawing: the attach point, the intermediate points, the anchor.
  int LeaderCount() const { return m_leaderCount; }
  const POINT* Leader() const { return m_leader; }

private:
  // The chart's size and origin at the anchor; false for an unusable box or size.
  bool Place(POINT anchor, const KvtTextBoxRecord* box, unsigned flags, bool upperLimit, SIZE& size,
             POINT& origin) const;

  std::unique_ptr<HxBaseChart> m_chart;
  int m_dpi = 96;
  double m_sizeScale = 1.0;
  double m_offsetScale = 1.0;
  double m_sinRot = 0.0, m_cosRot = 1.0;
  int m_keepInside = 0;
  RECT m_keep{};
  POINT m_leader[10]{};
  int m_leaderCount = 0;
};
