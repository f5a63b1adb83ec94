// Arc clean-up before the arcs are cut at their crossings: repeated
// vertices, arcs folding back onto themselves, tiny loop arcs, and arcs that
// repeat other arcs (in this layer or in another). Each either repairs
// (deletes) or, in marking mode, only sets flag 4 on what it finds.
#pragma once

class HxProgress;
class KvtLayer;

// Each live arc (with selectedOnly: selected) by itself: repeated vertices
// dropped; in marking mode an arc with a vertex strictly inside one of its
// own segments flagged; a loop arc of at most three vertices flagged
// (marking) or deleted. The number of arcs changed, flagged or deleted, or
// -(n + 1) when the progress object stopped it.
int CleanArcs(KvtLayer& layer, int selectedOnly, int marking, HxProgress* progress);

// 1 when the two arcs have equal vertices (within the first layer's
// epsilon, z not compared) in the same or the reverse order and their
// boxes meet widened by that epsilon.
int ArcsRepeat(const KvtLayer& layer, int a, const KvtLayer& other, int b);

// CleanArcs, then every pair of live arcs with equal vertices (same or
// reverse order): marking flags both, otherwise the later arc is deleted, so
// of a group of equal arcs the lowest ID stays. The clean-up changes plus
// one per pair found, or -(n + 1) on a stop (the arcs found so far are
// still deleted). selectedOnly bounds the clean-up, never the search.
int RemoveDuplicateArcs(KvtLayer& layer, int selectedOnly, int marking, HxProgress* progress);

// The clean-up of both layers (the other one always whole), then every arc
// of `layer` that repeats an arc of `other` is deleted (marking: both are
// flagged). The clean-up changes plus the arcs found, or -(n + 1) on a stop.
int RemoveDuplicateArcsWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, int marking, HxProgress* progress);
