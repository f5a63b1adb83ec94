// Element reordering: the elements of one kind of a layer put into a new
// order, everything that names them by ID following (attribute records,
// shape records, union members, node and polygon arc lists, arc end nodes,
// the polygon tree). An order for IDs first .. last holds in entry i the old
// ID of the element that takes ID first + i; it must be a permutation of
// first .. last, else nothing changes (0). Edits: they run under the
// project's lock.
#pragma once

#include "util/HxArray.h"

class KvtLayer;

int PermuteArcs(KvtLayer& layer, int first, int last, const int* order);
int PermuteNodes(KvtLayer& layer, int first, int last, const int* order);
int PermutePolygons(KvtLayer& layer, int first, int last, const int* order);
int PermutePoints(KvtLayer& layer, int first, int last, const int* order);
// By kind (1 arc, 2 node, 3 polygon, 4 point); 0 for any other kind.
int PermuteElements(KvtLayer& layer, int kind, int first, int last, const int* order);
// Moves element a of the kind to position p (below 0: the end, 0: the
// first), the ones between shifting by one. 1 moved, 0 refused or already there.
int MoveElement(KvtLayer& layer, int kind, int a, int p);
// The same with the move handed to the change log first.
int MoveElementLogged(KvtLayer& layer, int kind, int a, int p);
// Every member m of every live union of the member kind with 0 <= m <
// map's size becomes map[m]; 1 when any member was renumbered.
int RenumberUnionMembers(KvtLayer& layer, int kind, const HxArray<int>& map);
