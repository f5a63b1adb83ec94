// Preparing an arc network for routes: closing the gaps between arc ends
// that should meet, and tying points to nodes of the network.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// Closes the gaps between arc ends that should meet: each taking-part
// node is merged with its nearest partner node within the tolerance (0:
// the coordinate tolerance; a length in the frame's units), or in modes 2
// and 3 attached to the nearest arc. Options, extend flag and selection
// word as the preparation defines them; area (may be null) bounds the
// nodes. The number of joins, moves and connections made.
int PrepareNetwork(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                   const HxArray<_FPOINT>* area, HxProgress* progress);
// The same joining only where the listed arc fields hold one text.
int PrepareNetworkCore(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                       const HxArray<_FPOINT>* area, const HxArray<int>* fields, HxProgress* progress);
// The same with a choice of partner search: 0 through a grid of node
// positions (what PrepareNetwork uses), 1 by comparing every node with
// every node. Both make the same joins; the second is kept to check the
// first against.

int PrepareNetworkWith(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                       const HxArray<_FPOINT>* area, const HxArray<int>* fields, HxProgress* progress,
                       int partnerSearch);

// A node at or next to p: an arc end, or a new node where the arc is
// split; tolerances of a ten-thousandth of the frame's width, ten and a
// hundred times it. With field >= 0 a split divides that arc value by
// length. 0 when no arc is near.
int FindOrMakeNetworkNode(KvtLayer& layer, const _FPOINT& p, int& node, int field);
// One attempt of FindOrMakeNetworkNode with the tolerance t.
int SnapToNetworkNode(KvtLayer& layer, const _FPOINT& p, double t, int& node, int field);
