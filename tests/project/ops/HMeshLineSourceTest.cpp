// The line buffer of the bird's-eye view reading a map project: its layers,
// and the arc and quick-shape switches of its display mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "elev/HMeshLineBuffer.h"
#include "elev/HMeshRelief.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "shape/QShape.h"

namespace {

// 12 x 12 seen nodes, node (i, j) at (10 i, 200 - 10 j), over (0, 0)-(90, 90).
void SetSeenGrid(H3DLineBuffer& buffer) {
  // Two values for each of the 144 nodes, x before y. Node (3, 2) has index 27, so its position
  // (30, 180) goes to elements 54 and 55.
  std::vector<int32_t> screen(2 * 144), seen;
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      screen[2 * (j * 12 + i)] = 10 * i, screen[2 * (j * 12 + i) + 1] = 200 - 10 * j;
      // The last two rows and columns get screen positions but are not listed as seen, which
      // leaves 100 nodes.
      if (i < 10 && j < 10) seen.push_back(j * 12 + i);
    }
  buffer.SetGrid(nullptr, 12, 12, seen.data(), static_cast<int>(seen.size()), 1, screen.data());
}

TEST(HMeshLineSource, TheDisplayModeSwitchesChooseWhatIsDrawn) {
  KvtMgr project(nullptr, 1);
  auto* layer = new KvtLayer;
  const _FPOINT arc[2] = {{0, 45, 0}, {90, 45, 0}};
  ASSERT_GT(layer->AddArc(arc, 2, -1), 0);
  layer->GetLayerDisp(1, 0)->LDShape[0] = 1;
  ASSERT_GT(project.AddLayer(layer), 0);
  project.SetBaseLayer(layer->GetId(), 0);
  auto line = std::make_unique<QShapeV>();
  line->Type = 1;
  line->Points = {{0, 20, 0}, {90, 20, 0}};
  ASSERT_NE(project.GetQShape(), nullptr);
  project.GetQShape()->AddElmNoUndo(std::move(line));
  ASSERT_NE(project.GetDispMode(), nullptr);
  // Points into the project's own display mode, so the changes made in the loop reach the next
  // Draw without being set again.
  _DISPMODE* mode = project.GetDispMode()->GetModeRecord();
  // The bitmap is released with free. Its 120 by 220 pixels have room for every node, with x from
  // 0 to 110 and y from 90 to 200.
  std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)> picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);

  // The project holds one arc at y 45 and one quick line at y 20, so the expected count is the sum
  // of the two switches.
  struct Case {
    uint8_t arcs, quick;
    size_t lines;
  } const cases[] = {{1, 1, 2}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    mode->Foreground.ArcLine = c.arcs;
    mode->QuickShape = c.quick;
    // A new buffer for each case keeps lines gathered under earlier switches out of the count.
    H3DLineBuffer buffer;
    size_t lines = 0;
    buffer.SetPolylineObserver([&](const POINT*, int, int) { ++lines; });
    buffer.SetProject(&project, 0);
    SetSeenGrid(buffer);
    buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
    EXPECT_EQ(lines, c.lines) << int(c.arcs) << int(c.quick);
  }
  // Without a project nothing is drawn.
  H3DLineBuffer none;
  size_t lines = 0;
  none.SetPolylineObserver([&](const POINT*, int, int) { ++lines; });
  none.SetProject(nullptr, 0);
  SetSeenGrid(none);
  none.Draw(_FRECT(0, 0, 90, 90), picture.get());
  EXPECT_EQ(lines, 0u);
}

}  // namespace
