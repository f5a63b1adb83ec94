// Arcs crossing a polyline: a crossing always counts, a touch (an end on the
// other line, a collinear overlap) only when asked, the same by the origin
// and at plane offsets.
#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "layer/search/SelectNear.h"

TEST(LayerArcsCrossingLine, CrossingsAndTouchesAtPlaneOffsets) {
  struct Case {
    _FPOINT a, b;
    bool crossing, touching;
    const char* what;
  } cases[] = {
      {{1, -1}, {2, 2}, true, true, "crossing"},
      {{1.5, 0.5}, {1.5, 3}, false, true, "an end on the line"},
      {{-3, -1}, {0, 0}, false, true, "meeting the line's start"},
      {{3, 1}, {6, 2}, false, true, "collinear, end to end"},
      {{1.5, 0.5}, {4.5, 1.5}, false, true, "collinear overlap"},
      {{1.5, 0.5 + 1e-6}, {1.5, 3}, false, false, "an end just beside the line"},
      {{6, 2}, {9, 3}, false, false, "collinear, apart"},
  };
  for (double o : {0.0, 1e5, 1e6, 1e7}) {
    const _FPOINT line[2] = {{o, o}, {o + 3, o + 1}};
    for (const Case& c : cases) {
      KvtLayer layer;
      LayerBuilder b(layer);
      b.Arc({{o + c.a.x, o + c.a.y}, {o + c.b.x, o + c.b.y}});
      for (int touch : {0, 1}) {
        HxArray<int> out;
        EXPECT_EQ(ArcsCrossingLine(layer, line, 2, 0, touch, out), (touch ? c.touching : c.crossing) ? 1 : 0)
            << c.what << " touch " << touch << " +" << o;
      }
    }
  }
}
