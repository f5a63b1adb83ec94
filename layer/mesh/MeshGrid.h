// Mesh-grid positions beside the layer's own cell members
// (KvtLayer::PointToCellPosIn, PointToCell ...).
#pragma once

#include "util/HxRecords.h"

class KvtLayer;

// The point as fractional column and row (no floor) over the layer's
// bounds; 0 without bounds or a grid.
int PointToCellPos(const KvtLayer& layer, const _FPOINT& p, double& column, double& row);
