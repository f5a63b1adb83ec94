// The common set-up of the layer searches at a point, in a circle and in an
// area: the layer's role and display mode, the display record of the kind,
// its render-key field, style table and attribute table, the display check
// and the ellipse test. Used only inside the layer library.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/LayerSearch.h"

class KvtDb;
class RenderParams;

struct LayerSearchSetup {
  LayerSearchProject project;
  // The switches of the layer's role in the display mode; null without one.
  const LayerSearchSwitches* switches = nullptr;
  LayerSearchMode givenMode;
  LayerDisp disp;
  int keyFields[4] = {-1, -1, -1, -1};
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  // The render-key test is possible: a style table, a key field and a scale.
  int canTestKeys = 0;
};

// Fills the set-up for the kind. `mode`, when given, stands for the display
// mode instead of the project's default one.
void PrepareLayerSearch(const KvtLayer& layer, int kind, double scale, const LayerSearchMode* mode,
                        LayerSearchSetup& out);
// 0 when the kind is drawn neither as shapes nor as labels under the
// switches (nodes, arcs and points; any other kind passes).
int SearchKindShown(int kind, const LayerSearchSwitches& switches, const LayerDisp& disp);
// 1 when the render key of the row shows at the scale (pens for arcs,
// point patterns for nodes and points).
int SearchRowVisible(const LayerSearchSetup& s, int kind, int row, double scale);
// Metres along y over metres along x of the length at the point (1 when the
// frame gives no length along x): the weight of y offsets for arcs.
double SearchAspect(const KvtLayer& layer, double length, const _FPOINT& at);
// sqrt(dx^2/a^2 + dy^2/b^2) <= 1; an axis of length 0 takes only offsets of 0 along it.
// With `strict` the value must stay below 1.
int InsideEllipse(double dx, double dy, double a, double b, int strict = 0);
// 1 when the element record is live and its flags pass: `selected` asks
// for flag bit 0, `hidden` leaves out flag bit 1.
// The tests of an area search (in a circle or in a polygon), one for each
// element kind; `box` bounds the area and screens arcs and polygons first.
class LayerAreaTest {
public:
  virtual ~LayerAreaTest() = default;
  virtual int Selected(uint32_t flag) const = 0;
  virtual int PositionFound(const _FPOINT& q) const = 0;
  virtual int ArcFound(const _ARC& arc) const = 0;
  virtual int PolFound(int id) const = 0;
  _FRECT box{};
};
// Walks the kind's table and appends the elements the test finds; with
// `visibility`, nodes, arcs and points must also show their render key.
int CollectAreaHits(const KvtLayer& layer, int kind, const LayerAreaTest& test, const LayerSearchSetup& setup,
                    bool visibility, double scale, std::vector<_ITEMID>& out);
template <class R>
inline int SearchFlagsPass(const R& e, unsigned selected, unsigned hidden) {
  if (e.Status != 1) return 0;
  if (selected && !(e.Flag & ELEM_SELECTED)) return 0;
  if (hidden && (e.Flag & 0x2)) return 0;
  return 1;
}
