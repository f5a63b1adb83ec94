// The arcs connected to a node, selected by walking the arc-node network.
#pragma once

class KvtLayer;

// Clears the work byte of every node record (before and after MarkConnectedArcs).
void ClearNodeMarks(KvtLayer& layer);
// Selects every arc reachable from the node through the network, marking the
// nodes met; the number of arcs newly selected.
int MarkConnectedArcs(KvtLayer& layer, int node);
