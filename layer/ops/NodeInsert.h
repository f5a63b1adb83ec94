// The topology edits that turn meeting points into nodes: the probe for the
// arcs at a point, the cut of an arc with its polygons kept up to date, the
// merge of the nodes found at one point, and the removal of arcs doubled by
// the cutting with the polygon boundaries re-pointed.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;
class SegmentBoxGrid;

// |arc ID| -> polygon ID, one entry per reference in a live boundary list.
using ArcPolygonMap = std::multimap<int, int>;

void BuildArcPolygonMap(const KvtLayer& layer, ArcPolygonMap& map);

// Hits of the candidate arcs (sorted IDs) in the box: vertices inside it
// (Sub 0, the vertex index; of the arc ends at one node only one), then
// segments whose point nearest the box centre lies inside it (Sub 1, the
// segment index). skipMarked passes over arcs whose work mark is 1. The
// number of hits (out replaced).
int SearchArcsInBox(const KvtLayer& layer, const _FRECT& box, const std::vector<int>& candidates, int skipMarked,
                    int selectedOnly, std::vector<_ITEMID>& out);

// The long arcs of a layer as they lay when the cutting began, each with a
// segment grid over its vertices, and every piece cut from one since (the
// arc itself and its tails) with the offset of its vertices in it. A cut
// keeps a piece's inner vertices as they were and merges move only its
// ends, so the grid still finds the inner ones; the ends are read always.
class ArcPieceGrids {
public:
  // Arcs of fewer vertices are read whole.
  ArcPieceGrids(const KvtLayer& layer, int minVertices);
  ~ArcPieceGrids();
  ArcPieceGrids(const ArcPieceGrids&) = delete;
  ArcPieceGrids& operator=(const ArcPieceGrids&) = delete;
  // `tail` was cut off `arc` at its vertex or segment `index`.
  void Cut(int arc, int index, int tail);
  // An inner vertex of the arc moved: it is read whole from now on.
  void Forget(int arc);
  // The vertex indexes of the arc that can meet the box, ascending: every
  // vertex inside it and the start of every segment whose box meets it are
  // among them. False when the arc is to be read whole.
  bool VerticesToRead(int arc, const _ARC& a, const _FRECT& box, std::vector<int>& out) const;

private:
  struct Piece {
    int grid = -1;
    int offset = 0;
  };
  std::vector<std::unique_ptr<SegmentBoxGrid>> grids;
  std::vector<Piece> pieces;
  mutable std::vector<int> found;
};

// The same search, reading the long arcs through their grids (null: every
// vertex of every arc). The hits and their order are those of the search
// without grids.
int SearchArcsInBox(const KvtLayer& layer, const _FRECT& box, const std::vector<int>& candidates, int skipMarked,
                    int selectedOnly, std::vector<_ITEMID>& out, const ArcPieceGrids* grids);

// Cuts the arc at interior vertex `index` (no point) or at the point on
// segment `index` (option 2: the point keeps its z, else the vertex's):
// a new node and a tail arc with the arc's flags, sides, attribute row and,
// when it lies there, label point. The tail enters the boundaries of the
// map's polygons beside every reference of the arc, and the map. The new
// node's ID (newArc receives the tail); 0 for an index out of range, an arc
// not live or memory exhausted (then nothing was changed).
int SplitArcKeepPolygons(KvtLayer& layer, int arc, int index, const _FPOINT* point, int* newArc, int options,
                         ArcPolygonMap* map);

// The merged node's arc ends move onto the kept node, two-vertex loops left
// there go, the merged node dies and the kept node with its arc ends moves
// to p. 0, or -1 when either node is not live.
int MergeNodeAt(KvtLayer& layer, int keep, int merged, const _FPOINT& p);

// Deletes every arc that repeats another arc between the same two nodes
// vertex by vertex (same or reverse order, within the frame's epsilon); of
// a pair the higher ID stays unless preferSelected keeps a selected lower
// one. Boundaries of the map's polygons take the arc finally kept (the sign
// keeping the ring's direction, also through chains of repeats). The number
// of repeats found; a stop ends only the search.
int RemoveDoubledArcs(KvtLayer& layer, ArcPolygonMap* map, int preferSelected, HxProgress* progress);

// Deletes every loop arc of at most three vertices (out to one vertex and
// back, or no length at all): it bounds no area, and a face walk that
// meets it cannot go on. The polygons of the map drop it from their
// boundaries, which close at its node without it. The number deleted.
int RemoveFoldedLoops(KvtLayer& layer, ArcPolygonMap* map);

// Deletes every open arc with an end that no other arc reaches, again and
// again until none is left: such an arc bounds no face (a spike's one kept
// copy, or a line running into a face), and a face walk that meets it
// cannot go round it. Loops stay. The number deleted.
int RemoveDanglingArcs(KvtLayer& layer);
