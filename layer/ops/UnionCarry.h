// Attribute-table work shared by the whole-layer operations: a layer's
// unions carried through an operation that copies, cuts or renumbers
// elements (each element's union number and pilot flag in two temporary
// fields), fields mapped by name between two tables, records compared
// through such a map, records of two layers paired by a key field, and a
// table given the field layout of another.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "layer/edit/EditSteps.h"

class KvtDb;
class KvtLayer;

// The marker a table carries in its work area while the union fields are present.
constexpr int kUnionFieldsMarker = 555;

// Writes the unions of the kind (1 to 4) into two new integer fields
// "@@M<n>" (union number) and "@@P<n>" (1 for the pilot) of the kind's
// table and marks it. Nothing without live unions of the kind.
void StashUnions(KvtLayer* layer, int kind);
// Rebuilds the target's unions of the kind from the fields (numbered from
// 1 in the order of the old numbers), then removes the fields from the
// source's and the target's tables (found by their names and the marker),
// the source's modified flag as before the stash.
void RestoreUnions(KvtLayer* target, KvtLayer* source, int kind);
// The same for arcs, nodes, polygons and points.
void StashAllUnions(KvtLayer* layer);
void RestoreAllUnions(KvtLayer* target, KvtLayer* source);
// The unions a compact copy of `source` takes (its element maps given) as
// StashAllUnions on a whole copy of `source`, the compact copy of that and
// RestoreAllUnions would give them, `source` only read. Whether that holds
// for the layer: its union kinds have their tables, a whole copy would not
// be packed, and no arc union stands beside shape records (a stash stamps
// its arcs and their shapes anew, and the copy takes shapes by those stamps).
bool UnionsCarryThroughMaps(const KvtLayer& source);
void CarryUnionsThroughMaps(const KvtLayer& source, KvtLayer& copy, const LayerEditSteps::CompactMaps& maps);

// map[i]: the field of `other` with the name of field i of `table` (letter
// case ignored), -1 for linked and calculated fields, names beginning with
// "@", excluded names (exact) and names `other` lacks.
void MatchFieldIndexes(const KvtDb& table, const KvtDb& other, const std::set<std::u16string>* excluded,
                       std::vector<int>& map);
// 0 when every mapped field's text agrees, else the first non-zero comparison.
int CompareMappedRecords(int a, KvtDb& tableA, int b, KvtDb& tableB, const std::vector<int>& map);
// Key text -> record of the valid records (for repeated keys the highest
// record). The number of keys; 0 when the field is missing.
int CollectKeyRecords(KvtLayer& layer, int kind, const std::u16string& field, std::map<std::u16string, int>& out);
// Record of `first` -> record of `second` with the same key text. The number of pairs.
int MatchRecordsByKey(KvtLayer& first, KvtLayer& second, int kind, const std::u16string& field,
                      std::map<int, int>& pairs);
// The target's fields replaced by copies of the source's. The source's field count.
int CopyFieldDefs(KvtDb& target, const KvtDb& source);

// Options of FindAttrBreakNodes.
enum : int {
  kBreakSelectedNodes = 0x1,
  kBreakSelectedArcs = 0x2,
  kBreakEndingArcs = 0x4,    // only arcs ending at the node
  kBreakStartingArcs = 0x8,  // only arcs starting there
};
// Appends the live nodes (of more than one arc reference) where the arcs
// meeting differ in the values of the arc table's columns. The size of out;
// 0 when the layer has no live node.
int FindAttrBreakNodes(KvtLayer& layer, const std::vector<int>& columns, int options, std::vector<int>& out);
