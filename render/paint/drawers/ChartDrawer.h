// ChartDrawer: the chart passes of arcs, nodes, points and polygons: the
// elements of the layer set up, by ascending ID, each with the values of its
// chart fields, handed to a FeatureChart and drawn at the element's anchor.
#pragma once

#include <vector>

#include "render/paint/drawers/PaintDrawContext.h"

class FeatureChart;
class FeatureSource;
struct PaintKindSetup;

class ChartDrawer {
public:
  ChartDrawer(const PaintDrawContext& ctx, const PaintKindSetup& k) : m_ctx(ctx), m_k(k) {}

  // One chart pass over the elements of the kind; keepInScreen keeps each
  // chart inside the device clip.
  void Draw(FeatureChart& chart, int keepInScreen);
  // The number of elements of a kind a chart pass walks.
  static int ElementCount(const FeatureSource& source, int kind);

private:
  const PaintDrawContext& m_ctx;
  const PaintKindSetup& m_k;
};
