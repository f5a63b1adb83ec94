// Overlay of two layers: every crossing between arcs of the two becomes a
// node, the arcs of both lie in one arc-node network, and the polygons of
// the result are the pieces into which the two polygon coverings cut each
// other.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

#include <string>

class HxProgress;
class KvtLayer;

// Work on the two given layers in place (the result is the first, the
// second stays with the caller cut at the crossings).
constexpr int kCrossLayersInPlace = 0x100;

// The first layer with the arcs of both, cut at their crossings and noded
// ("<first> X <second>"). Without kCrossLayersInPlace both are copied first
// and the caller owns the result. Null when stopped (copies deleted).
KvtLayer* CrossLayers(KvtLayer* first, int firstSel, KvtLayer* second, int secondSel, int options,
                      HxProgress* progress);

// Both polygon layers changed in place: the first becomes the overlay with
// the polygons built (label-point mode = options AND 7), the second loses
// its arcs to it. tolerance > 0 (millimetres on the sheet) generalises the
// arcs first. stats (10 ints) receives the building statistics. The first
// layer, or null (a layer missing or without polygons, or stopped).
KvtLayer* OverlayPolygons(KvtLayer* first, int firstSelected, KvtLayer* second, int secondSelected, int options,
                          double tolerance, HxProgress* progress, int* stats);

// The short form for small layers: crossed in place and polygons built.
KvtLayer* CrossAndBuildPolygons(KvtLayer& layer, KvtLayer& other);

// The polygon overlay of two layers of one project, worked on copies so
// that the project's layers never change: a new layer (the caller owns it)
// whose polygon table holds three integer fields: the polygon of the first
// layer holding the piece's inner point, that of the second, and the flags
// (1 first set, 2 second set, 4 unless options has bits 1 and 2). Null for
// a layer missing or without polygons, layers of different projects, or a
// stop. message is emptied, then receives the reason of each input whose
// invalid polygons the overlay repaired (one line each, ending in CR LF).
KvtLayer* OverlayProjectLayers(KvtLayer** first, int firstSelected, KvtLayer** second, int secondSelected,
                               int options, double tolerance, HxProgress* progress, std::u16string* message,
                               int* stats);

// Joins the two arcs at every live node where exactly two different arcs
// meet (JoinArcs with level and polyFlag). The number of joins.
int JoinDegreeTwoNodes(KvtLayer& layer, int level, int polyFlag);
