// The steps of the layer's arc edits, copies and merges that work on its
// tables directly: boundary lists kept in step with split and joined arcs,
// collapsed arcs, the nodes of moved arc ends, joined texts, the empty copy
// with the layer's settings, whole-table copies and frame conversions and
// the mesh grid of a merge; then the
// edit operations themselves (element records, arc and node edits, copies,
// merges, packing, unions), which the layer's members of the same names
// forward to. They reach the tables through ElementTables (layer/LayerElementTables.h)
// and change the arc-node network through its node and arc views
// (layer/LayerNetworkViews.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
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

  // ---- the operations behind the layer's edit members, which forward here;
  // each does what the member of the same name in layer/KvtLayer.h says.
  // Arc and node edits (layer/edit/ArcEdit.cpp, ArcJoin.cpp)
  static int MoveNode(KvtLayer& layer, int node, const _FPOINT& p, int options);
  static int SplitArc(KvtLayer& layer, int arc, int vertex, const _FPOINT* p, int* newArc, int options);
  static int DetachArcEnd(KvtLayer& layer, int node, int ref, int* joined);
  static int MergeNodes(KvtLayer& layer, int keep, int drop, int join, int level);
  static int MoveArc(KvtLayer& layer, int id, double dx, double dy);
  static int JoinArcs(KvtLayer& layer, int node, int level, int polyFlag, const std::vector<int>* compareFields,
                      const std::vector<int>* textFields);
  // JoinArcs of the two entries e0 (kept) and e1 of the node's list, which
  // may list other arcs too: those stay on the node.
  static int JoinArcPair(KvtLayer& layer, int node, int e0, int e1, int level, int polyFlag,
                         const std::vector<int>* compareFields, const std::vector<int>* textFields);
  // Attribute copies to the selected elements (layer/edit/AttrCopy.cpp)
  static int CopyAttrToSelected(KvtLayer& layer, int kind, int record);
  // Copies: the compact copy, a copy in another frame and elements copied from another layer
  // (layer/edit/CopyCompact.cpp, CopyFrame.cpp, CopyFrom.cpp)
  // What a compact copy takes of its layer: a mark by element ID (index 0
  // unused, missing entries not taken). The arcs of taken polygons and the
  // nodes at the ends of taken arcs are added by the copy itself.
  struct CompactPick {
    std::vector<uint8_t> arcs, nodes, pols, pnts;
  };
  // The layer's selection (flag bit 0) as a pick.
  static CompactPick SelectedElements(const KvtLayer& layer);
  // The copy of the selection, or of the pick; the layer is only read, so
  // other threads may read it (paint, search, copy) meanwhile.
  static KvtLayer* CopyCompact(const KvtLayer& layer);
  static KvtLayer* CopyCompact(const KvtLayer& layer, CompactPick pick);
  // Source ID -> copy ID (0: not taken) of the elements a compact copy took
  // with their rows: nodes, arcs, polygons (not the holes that travel
  // without rows) and points.
  struct CompactMaps {
    std::vector<int> nodes, arcs, pols, pnts;
  };
  static KvtLayer* CopyCompact(const KvtLayer& layer, CompactPick pick, CompactMaps* maps);
  static KvtLayer* DupInFrameOf(KvtLayer* source, KvtLayer* target, int option, HxProgress* progress);
  static int CopyArcFrom(KvtLayer& layer, KvtLayer* source, int arc);
  static int CopyPntFrom(KvtLayer& layer, KvtLayer* source, int pnt);
  static int CopyNodeAttrFrom(KvtLayer& layer, int node, KvtLayer* source, int sourceNode);
  // Element records: creation, deletion and moves (layer/edit/Elements.cpp)
  static int NewArc(KvtLayer& layer, int status, int vertexCount, int n1, int n2, int srcRow);
  static int NewNode(KvtLayer& layer, int status, int listLength, const _FPOINT* position, int srcRow);
  static int NewPnt(KvtLayer& layer, int status, const _FPOINT* position, int srcRow);
  static int AddArc(KvtLayer& layer, const _FPOINT* vertices, int count, int srcRow);
  // An arc with no end nodes (N1 = N2 = 0), for a layer whose nodes a
  // rebuild (BuildNodeHash) makes before anything reads them.
  static int AddArcWithoutNodes(KvtLayer& layer, const _FPOINT* vertices, int count, int srcRow);
  static int AddArcFromArray(KvtLayer& layer, const HxArray<_FPOINT>& vertices, int srcRow);
  // The arc leaves its end nodes (each logged and stamped; an emptied node
  // dies) and dies, its vertices and shape record freed; its polygons are the caller's.
  static void DropArc(KvtLayer& layer, int id);
  static int DeleteArc(KvtLayer& layer, int id);
  // The arcs one after the other as DeleteArc deletes them (each with the
  // polygons that hold it), in time linear in the layer's lists.
  static void DeleteArcs(KvtLayer& layer, const std::vector<int>& ids);
  static int DeletePnt(KvtLayer& layer, int id);
  static int MovePnt(KvtLayer& layer, int id, const _FPOINT& position);
  static int AddNrmPnt(KvtLayer& layer, const _FPOINT& p, const _FPOINT* r);
  static int MoveNrmPnt(KvtLayer& layer, int id, const _FPOINT& p);
  static int DeleteNrmPnt(KvtLayer& layer, int id);
  static int RemoveRepeatedVertices(KvtLayer& layer, int id);
  // The frame replaced, with or without the elements carried along (layer/edit/FrameChange.cpp)
  static int SetCoordInfo(KvtLayer& layer, const _COORDINFO& block);
  static int ChangeCoordInfo(KvtLayer& layer, const _COORDINFO& block);
  // Merges of another layer (layer/edit/Merge.cpp)
  static int GetLayerTitleField(KvtLayer& layer, int kind);
  static int MergeLayer(KvtLayer& layer, KvtLayer* source, int options, HxProgress* progress);
  static int MergeArcs(KvtLayer& layer, KvtLayer* source, HxProgress* progress);
  // Packing (layer/edit/Pack.cpp)
  static int Pack(KvtLayer& layer);
  static int PackMeshCells(KvtLayer& layer, HxProgress* progress);
  // Unions (layer/edit/Unions.cpp)
  static int AddUnion(KvtLayer& layer, int kind, int status, int count, const int* ids);
  static int AddUnionFromArray(KvtLayer& layer, int kind, const HxArray<int>& ids);
  static int FindUnionOf(const KvtLayer& layer, int kind, int element, int* isPilot);
  static int GetUnionMembers(const KvtLayer& layer, int kind, int id, HxArray<int>& out);
  static int DeleteUnion(KvtLayer& layer, int kind, int id);
  static void PurgeUnions(KvtLayer& layer, int kind, int compact);
  static int LogUnionAdd(KvtLayer& layer, int kind, int id);
  static int LogUnionChange(KvtLayer& layer, int kind, int id);
  static int SetUnionPilot(KvtLayer& layer, int kind, int id, int key, int byPosition);
  static int GetUnionPilot(const KvtLayer& layer, int kind, int id, int asPosition);
  static void DeleteAllUnions(KvtLayer& layer, int kind);
  static int GetUnionMemberItems(const KvtLayer& layer, int kind, int id, std::vector<_ITEMID>& out);
  static int CollectUnionMembers(const KvtLayer& layer, int kind, std::set<int>& out);
  static int AddUnionFromItems(KvtLayer& layer, const std::vector<_ITEMID>& items);
  static int AddUnionMembers(KvtLayer& layer, int kind, int id, const int* ids, int count);
  static int AddUnionMember(KvtLayer& layer, int kind, int id, int element);
  static int RemoveUnionMember(KvtLayer& layer, int kind, int id, int key, int byPosition);
  static int RemoveUnionMembers(KvtLayer& layer, int kind, int id, const HxArray<int>& keys, int byPosition);
  static int MergeUnions(KvtLayer& layer, int kind, int a, int b);
};
