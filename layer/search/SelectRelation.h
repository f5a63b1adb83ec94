// Selections derived from related elements: of another element kind of the
// same layer (SelectByRelation), or of the flagged elements of another layer
// taken in this layer's frame (SelectByLayerRelation), and the pieces they
// are built of. Flags are working state: no modified mark and no notice.
#pragma once

#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// The modes of SelectByRelation: what is selected from the elements that
// carry the mask.
enum LayerRelationMode {
  kRelArcStartNodes = 0,   // start nodes of the arcs
  kRelArcEndNodes = 1,     // end nodes of the arcs
  kRelArcNodes = 2,        // both end nodes of the arcs
  kRelNodeOutArcs = 3,     // arcs that start at the nodes
  kRelNodeInArcs = 4,      // arcs that end at the nodes
  kRelNodeArcs = 5,        // every arc at the nodes
  kRelPolArcs = 6,         // boundary arcs of the polygons
  kRelPolPoints = 7,       // points inside the polygons
  kRelPointPols = 8,       // polygons that hold the points
  kRelPolsByAnyArc = 9,    // polygons with one of their arcs flagged
  kRelPolsByAllArcs = 10,  // polygons with every arc flagged
  kRelChildPols = 11,      // children of the selected polygons
  kRelParentPols = 12,     // parents of the selected polygons
  kRelPolFamily = 13,      // polygons with their parents, children and arcs
  kRelConnectedArcs = 14,  // arcs connected to the arcs
  kRelOuterPolArcs = 15,   // boundary arcs of the polygons not shared with a selected one
  kRelChildPolArcs = 16,   // boundary arcs of the children of the selected polygons
  kRelPointsNearArcs = 17, // points near the arcs (tolerance in mm)
  kRelArcsNearPoints = 18, // arcs near the points (tolerance in mm)
};

// The modes of SelectByLayerRelation: what of the target layer is selected
// from the source layer's elements that carry the mask.
enum LayerPairRelationMode {
  kPairPolsHoldingNodes = 0,       // target polygons holding source nodes
  kPairNodesInPols = 1,            // target nodes inside source polygons
  kPairPolsHoldingPoints = 2,      // target polygons holding source points
  kPairPointsInPols = 3,           // target points inside source polygons
  kPairArcsCrossingArcs = 4,       // target arcs crossing source arcs
  kPairPolsInPols = 5,             // target polygons whose inner point is in a source polygon
  kPairArcsInPols = 6,             // target arcs whose label point is in a source polygon
  kPairArcsInsideArea = 7,         // target arcs inside source polygons
  kPairArcsInsideOrAcross = 8,     // target arcs inside or across source polygons
  kPairPolsHoldingArcs = 9,        // target polygons holding the label points of selected source arcs
  kPairPolsAroundArcs = 10,        // target polygons around source arcs
  kPairPolsAroundOrAcrossArcs = 11,  // target polygons around or across source arcs
  kPairPolsInsideArea = 12,        // target polygons inside source polygons
  kPairPolsInsideOrAcross = 13,    // target polygons inside or across source polygons
  kPairPointsNearArcs = 14,        // target points near source arcs (tolerance in mm)
  kPairArcsNearPoints = 15,        // target arcs near source points (tolerance in mm)
  kPairNodesNearArcs = 16,         // target nodes near source arcs (tolerance in mm)
};

// Within-layer modes (LayerRelationMode); other modes answer 0. `keep` keeps
// the target kind's earlier flags; options bit 0 with mask bit 0 hands the
// selection to the attribute table.
int SelectByRelation(KvtLayer& layer, int mask, int mode, const double* tolerance, int keep, int options);
// Between-layer modes (LayerPairRelationMode) with `target` as the target;
// the length of the target list (0 without a source).
int SelectByLayerRelation(KvtLayer& target, int mask, int mode, const double* tolerance, int keep,
                          KvtLayer* source, int options, HxProgress* progress);

// The polygon that holds p: the first live one without bit 3 in ID order
// when PolType is set, else down the polygon tree; 0 when none.
int FindHoldingPol(const KvtLayer& layer, const _FPOINT& p);
// Flags (mask) the live polygons with any (else every) boundary arc flagged; the count.
int FlagPolsByArcs(KvtLayer& layer, int mask, int any);
// Selects the children (the parents) of the selected polygons; the number marked.
int SelectChildPols(KvtLayer& layer, int mask, int keep);
int SelectParentPols(KvtLayer& layer, int mask, int keep);
// Flags the boundary arcs of the flagged polygons, and the arcs of their
// children that face them; the count.
int FlagPolArcs(KvtLayer& layer, int mask);
// Flags the arcs crossing the flagged arcs (their segments lengthened by
// `extend`); the count.
int FlagCrossingArcs(KvtLayer& layer, int mask, double extend);
// Selects the polygons next to the selected ones (sharing an arc, or a node
// with byNode), which lose their selection unless `keep`; the number added.
int SelectNeighbourPols(KvtLayer& layer, int mask, int keep, int byNode);

// The steps behind those two: within-layer modes 7 and 13-18 (-1 for a mode
// it does not know), and the between-layer polygon-area modes 7, 8 and 10-13
// (0 for other modes) with the source already in the target's frame.
int SelectByRelationMore(KvtLayer& layer, int mask, int mode, const double* tolerance, int keep, int options);
int SelectByAreaRelation(KvtLayer& target, int mask, int mode, int keep, const KvtLayer& source, int options,
                         HxProgress* progress);
