// The steps of the layer's arc edits, copies and merges that work on its
// tables directly: boundary lists kept in step with split and joined arcs,
// collapsed arcs, the nodes of moved arc ends, joined texts, the empty copy
// with the layer's settings, whole-table copies and frame conversions, the
// selected polygons of a compact copy and the mesh grid of a merge. Only the
// edit operations of layer/ call them; the layer names this struct a friend.
#pragma once

#include <memory>
#include <vector>

#include "layer/KvtLayer.h"

struct LayerEditSteps {
  // The new arc of a split follows the split arc in every live polygon's
  // boundary list that holds it (at most two polygons).
  static void InsertSplitIntoBoundaries(KvtLayer& layer, int arc, int added);
  // Arcs that start and end at the node with fewer than two vertices apart
  // leave it and die.
  static void RemoveCollapsedArcs(KvtLayer& layer, int node);
  // A new node at p holding only the arc end `ref`, its row from oldNode; its ID.
  static int NodeForMovedEnd(KvtLayer& layer, int oldNode, int ref, const _FPOINT& p);
  // The absorbed arc's texts joined to the kept arc's (textFields, with the
  // layer's separator) and its ID history appended.
  static void JoinArcTexts(KvtLayer& layer, int kept, int absorbed, const std::vector<int>* textFields);
  // The absorbed arc of a join leaves the boundary lists of the polygons holding it.
  static void DropArcFromBoundaries(KvtLayer& layer, int arc);
  // The mesh grid of a merge: the target's grid (or, without one, the
  // source's cell size) stretched over the grown extent, the target's cells
  // moved into it. The source's cell count, -1 when no cell can be merged.
  static int MergeMeshGrid(KvtLayer& layer, const KvtLayer& source, const _FRECT& oldExtent, const _FRECT& newExtent,
                           const _FRECT& sourceExtent);
  // An empty layer with the layer's settings, frame, fields and display records.
  static std::unique_ptr<KvtLayer> NewEmptyCopy(const KvtLayer& layer);
  // Copies every element record and list of `source` (the attribute rows are not touched).
  static void CopyElementsFrom(KvtLayer& layer, const KvtLayer& source);
  // Re-expresses every element position from `from`'s frame in the layer's frame.
  static void ConvertElementsFrom(KvtLayer& layer, const CoordInfo& from);
  // Appends the selected polygons (and the holes that travel with them) to the copy.
  static void CopySelectedPols(KvtLayer& layer, KvtLayer& copy, const std::vector<int>& arcMap);
};
