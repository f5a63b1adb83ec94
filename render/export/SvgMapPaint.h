// The SVG export's drawing of a map view: the map painter on the SVG canvas
// of the device's page, so that the export draws what the map picture
// shows, grouped by layer and element as the painter announces them.
#pragma once

#include <atomic>

#include "util/HxRecords.h"

class KvtAuxDev;
class KvtMgr;

// The view drawn at scale, turned by rotation (radians), over the page (the
// device's millimetres, y up) on a grid of dpi pixels an inch: the map
// painter's device resolution. 1 when the paint ran to its end; 0 when it
// did not start (no display mode, an empty view) or cancel was set.
int PaintSvgMapView(KvtAuxDev& dev, KvtMgr& project, const HxRotRect& view, const _FRECT& page, double rotation,
                    int dpi, double scale, const std::atomic<bool>* cancel = nullptr);
