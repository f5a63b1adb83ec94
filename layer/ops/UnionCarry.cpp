/*
 * Carries the unions of a layer's elements over to a copy whose elements may be numbered
 * differently, and holds helpers that match fields and records between tables. Unions travel in
 * one of two ways. Either they are written into temporary table fields before the layer is copied
 * and read back from the copy's rows afterwards, or, where UnionsCarryThroughMaps allows it, they
 * are translated directly through the maps from old to new numbers. The first way needs its calls
 * in order: stash, copy with the tables, restore. Two ints in each table's work area tell the
 * restore that a stash is pending and whether the table was modified before.
 */
#include "layer/ops/UnionCarry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "util/HxWideText.h"

namespace {

// The work area is used as an array of ints; memcpy reads one whatever the alignment of the bytes.
// Slot 254 holds the stash marker, slot 255 the modified state.
int WorkInt(KvtDb& table, int index) {
  int v = 0;
  std::memcpy(&v, table.GetWorkArea() + index * sizeof(int), sizeof v);
  return v;
}

void SetWorkInt(KvtDb& table, int index, int value) {
  std::memcpy(table.GetWorkArea() + index * sizeof(int), &value, sizeof value);
}

// A name shorter than the prefix fails at its terminating zero, so the walk never runs past its
// end. A null name has no prefix.
bool StartsWith(const char16_t* name, const char16_t* prefix) {
  if (!name) return false;
  for (; *prefix; ++prefix, ++name)
    if (*name != *prefix) return false;
  return true;
}

// The member and pilot fields of the last stash: the last "@@M" field and
// the "@@P" field with its suffix. -1 when missing.
void FindUnionFields(const KvtDb& table, int& member, int& pilot) {
  // Searching from the back takes the newest member field. Its partner must carry the same digits:
  // "@@M123" goes with "@@P123".
  member = pilot = -1;
  for (int f = table.GetFieldCount() - 1; f >= 0 && member < 0; --f)
    if (StartsWith(table.GetFieldName(f), u"@@M")) member = f;
  if (member < 0) return;
  std::u16string want = table.GetFieldName(member);
  want[2] = u'P';
  for (int f = 0; f < table.GetFieldCount(); ++f)
    if (table.GetFieldName(f) && want == table.GetFieldName(f)) pilot = f;
}

// Removes every union field (of this or an earlier run) from the table.
void DropUnionFields(KvtDb& table) {
  // Runs backwards because deleting a field moves the later ones down by one.
  for (int f = table.GetFieldCount() - 1; f >= 0; --f)
    if (StartsWith(table.GetFieldName(f), u"@@M") || StartsWith(table.GetFieldName(f), u"@@P")) table.DeleteField(f);
}

// `capacity` is the room offered to GetText, terminator included; the result is then cut at the
// first zero character.
std::u16string TextOf(KvtDb& table, int field, int record, int capacity) {
  std::u16string buf(static_cast<size_t>(capacity), u'\0');
  table.GetText(field, record, buf.data(), capacity, 0);
  buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
  return buf;
}

}  // namespace

// Does nothing for a kind without unions or without a table, and then sets no marker, so the
// matching restore skips that kind as well.
void StashUnions(KvtLayer* layer, int kind) {
  if (!layer || !layer->AnyUnion(kind)) return;
  KvtDb* table = layer->GetDb(kind);
  if (!table) return;
  // Fields a failed earlier run left behind go first.
  DropUnionFields(*table);
  SetWorkInt(*table, 254, kUnionFieldsMarker);
  // Read before the two fields are added, so that RestoreUnions can tell a change of the caller's
  // from one made by the stash.
  SetWorkInt(*table, 255, table->IsModified() ? 1 : 0);
  table->AddField(1, 0, 1);
  table->AddField(1, 0, 1);
  // New fields go to the end, so the last two are the ones just added.
  const int member = table->GetFieldCount() - 2, pilot = member + 1;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // The digits come from a clock in steps of 16 ms, modulo 10000: 1600160 ms gives 100010 and so
  // the suffix 10. Both fields share it, which is how FindUnionFields pairs them.
  const int suffix = static_cast<int>((ms / 16) % 10000);
  const std::u16string digits = [&] {
    std::string d = std::to_string(suffix);
    return std::u16string(d.begin(), d.end());
  }();
  table->SetFieldName(member, (u"@@M" + digits).c_str());
  table->SetFieldName(pilot, (u"@@P" + digits).c_str());
  // The union table of a kind is found under kind + 20. Its count includes dead slots, hence the
  // test for live ones in the loop.
  const int unions = layer->CountUnions(kind) > 0 ? layer->GetTableCount(kind + 20) : 0;
  for (int u = 1; u <= unions; ++u) {
    if (!layer->IsUnionLive(kind, u)) continue;
    HxArray<int> members;
    LayerEditSteps::GetUnionMembers(*layer, kind, u, members);
    const int pilotElement = LayerEditSteps::GetUnionPilot(*layer, kind, u, 0);
    for (int j = 0; j < members.GetSize(); ++j) {
      table->SetInt(member, members[j], u);
      if (pilotElement > 0 && members[j] == pilotElement) table->SetInt(pilot, members[j], 1);
    }
  }
}

// With a source, the stash was made there and has reached the target with the copied table: the
// source is tidied and the target rebuilt. Without one, the target itself holds the stash. A null
// target with a source just removes the temporary fields, which suits an operation that produced
// no copy.
void RestoreUnions(KvtLayer* target, KvtLayer* source, int kind) {
  bool due = false;
  if (source) {
    if (KvtDb* table = source->GetDb(kind); table && WorkInt(*table, 254) == kUnionFieldsMarker) {
      SetWorkInt(*table, 254, 0);
      DropUnionFields(*table);
      // A table that was clean before the stash is marked clean again, since only the temporary
      // fields had changed it. One that was already modified stays so.
      if (WorkInt(*table, 255)) SetWorkInt(*table, 255, 0);
      else table->SetModified(FALSE);
      due = true;
    }
  } else if (target) {
    if (KvtDb* table = target->GetDb(kind); table && WorkInt(*table, 254) == kUnionFieldsMarker) due = true;
  }
  if (!due || !target) return;
  KvtDb* table = target->GetDb(kind);
  if (!table) return;
  // Clearing the marker here keeps a later restore of the same layer from running again.
  SetWorkInt(*table, 254, 0);
  int member = -1, pilot = -1;
  FindUnionFields(*table, member, pilot);
  // Without a member field nothing is known about the groups, so the target's present unions are
  // left as they are.
  if (member < 0) return;
  LayerEditSteps::DeleteAllUnions(*target, kind);
  std::multimap<int, int> groups;
  std::set<int> pilots;
  // Rows are read from last to first, and a multimap keeps equal keys in the order of insertion.
  // Members in rows 2, 5 and 9 are therefore added as 9, 5, 2.
  for (int r = table->GetRecordCount(); r >= 1; --r) {
    const int u = table->GetInt(member, r);
    if (u > 0) groups.emplace(u, r);
    if (pilot >= 0 && table->GetInt(pilot, r) > 0) pilots.insert(r);
  }
  for (auto it = groups.begin(); it != groups.end();) {
    HxArray<int> ids;
    int pilotPos = -1;
    const int u = it->first;
    for (; it != groups.end() && it->first == u; ++it) {
      if (pilots.count(it->second)) pilotPos = ids.GetSize();
      ids.Add(it->second);
    }
    const int id = LayerEditSteps::AddUnionFromArray(*target, kind, ids);
    // The pilot is passed as a position counted from 1: if row 5 is the pilot among 9, 5, 2,
    // pilotPos is 1 and 2 is passed. Without a pilot it is -1, and 0 is passed.
    if (id > 0) LayerEditSteps::SetUnionPilot(*target, kind, id, pilotPos + 1, 1);
  }
  DropUnionFields(*table);
}

// Call it before the layer is copied, and follow it with RestoreAllUnions even when the copy
// fails, or the temporary fields stay in the tables.
void StashAllUnions(KvtLayer* layer) {
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) StashUnions(layer, kind);
}

void RestoreAllUnions(KvtLayer* target, KvtLayer* source) {
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) RestoreUnions(target, source, kind);
}

// Tells whether the direct way may replace stash and restore. The test for tables matters because
// CarryUnionsThroughMaps passes over a kind that lacks one without reporting it.
bool UnionsCarryThroughMaps(const KvtLayer& source) {
  if (KvtLayer::GetDefaultPackOnLoad()) return false;
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT})
    if (source.AnyUnion(kind) && !source.GetDb(kind)) return false;
  const SplineFitMap* fits = source.GetSplineFits();
  return !(source.AnyUnion(KIND_ARC) && fits && fits->GetCount() > 0);
}

// Each map is indexed by the element number in the source and gives the number in the copy. The
// source is only read, so no temporary fields are needed and its modified state cannot change.
void CarryUnionsThroughMaps(const KvtLayer& source, KvtLayer& copy, const LayerEditSteps::CompactMaps& maps) {
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) {
    const std::vector<int>& map = kind == KIND_ARC    ? maps.arcs
                                  : kind == KIND_NODE ? maps.nodes
                                  : kind == KIND_POL  ? maps.pols
                                                      : maps.pnts;
    const KvtDb* from = source.GetDb(kind);
    KvtDb* to = copy.GetDb(kind);
    if (!source.AnyUnion(kind) || !from || !to) continue;
    // The marks as the stash writes them: an element of several unions
    // keeps the number of the last, a pilot mark stays once set.
    std::vector<int> unionOf(map.size(), 0);
    std::vector<uint8_t> pilotOf(map.size(), 0);
    const int unions = source.CountUnions(kind) > 0 ? source.GetTableCount(kind + 20) : 0;
    for (int u = 1; u <= unions; ++u) {
      if (!source.IsUnionLive(kind, u)) continue;
      HxArray<int> members;
      LayerEditSteps::GetUnionMembers(source, kind, u, members);
      const int pilot = LayerEditSteps::GetUnionPilot(source, kind, u, 0);
      for (int j = 0; j < members.GetSize(); ++j) {
        const int m = members[j];
        // Members outside the map or without a valid row are skipped, which also keeps the index
        // into unionOf and pilotOf in range.
        if (m < 1 || static_cast<size_t>(m) >= map.size() || !from->IsRowValid(m)) continue;
        unionOf[static_cast<size_t>(m)] = u;
        if (pilot > 0 && m == pilot) pilotOf[static_cast<size_t>(m)] = 1;
      }
    }
    // The copy's rows by union, each union's from the last row up, as the
    // restore reads them.
    std::vector<std::pair<int, int>> rows;  // (union, -row)
    std::set<int> pilots;
    for (size_t s = 1; s < map.size(); ++s) {
      const int r = map[s];
      // An element that is in no union, has no counterpart in the copy or points past its last row
      // is left out; the union goes on with its remaining members.
      if (!unionOf[s] || r < 1 || r > to->GetRecordCount()) continue;
      // The negated row lets an ordinary ascending sort put the highest row first within each
      // union: (3,-9), (3,-5), (3,-2).
      rows.emplace_back(unionOf[s], -r);
      if (pilotOf[s]) pilots.insert(r);
    }
    std::sort(rows.begin(), rows.end());
    LayerEditSteps::DeleteAllUnions(copy, kind);
    for (size_t i = 0; i < rows.size();) {
      HxArray<int> ids;
      int pilotPos = -1;
      const int u = rows[i].first;
      for (; i < rows.size() && rows[i].first == u; ++i) {
        if (pilots.count(-rows[i].second)) pilotPos = ids.GetSize();
        ids.Add(-rows[i].second);
      }
      const int id = LayerEditSteps::AddUnionFromArray(copy, kind, ids);
      if (id > 0) LayerEditSteps::SetUnionPilot(copy, kind, id, pilotPos + 1, 1);
    }
  }
}

// map[i] becomes the index in `other` of the field that matches field i of `table`, or -1. Linked
// and calculated fields and names beginning with '@' get no match. Names are compared without
// regard to case, but the excluded set needs the exact spelling; of several matches the first
// wins.
void MatchFieldIndexes(const KvtDb& table, const KvtDb& other, const std::set<std::u16string>* excluded,
                       std::vector<int>& map) {
  map.assign(static_cast<size_t>(table.GetFieldCount()), -1);
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const char16_t* name = table.GetFieldName(i);
    if (!name || table.GetFieldLinkMode(i) || table.IsCalcField(i) || name[0] == u'@') continue;
    if (excluded && excluded->count(name)) continue;
    for (int j = 0; j < other.GetFieldCount(); ++j)
      if (other.GetFieldName(j) && HxEqualsNoCase(other.GetFieldName(j), name)) {
        map[static_cast<size_t>(i)] = j;
        break;
      }
  }
}

// Values are compared as text, so "10" sorts before "9". Fields mapped to -1 are ignored, and with
// nothing mapped any two records count as equal.
int CompareMappedRecords(int a, KvtDb& tableA, int b, KvtDb& tableB, const std::vector<int>& map) {
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i] < 0) continue;
    const int c = TextOf(tableA, static_cast<int>(i), a, 4096).compare(TextOf(tableB, map[i], b, 4096));
    if (c) return c;
  }
  return 0;
}

int CollectKeyRecords(KvtLayer& layer, int kind, const std::u16string& field, std::map<std::u16string, int>& out) {
  KvtDb* table = layer.GetDb(kind);
  const int f = table ? table->FindField(field.c_str()) : -1;
  if (f < 0) return 0;
  // emplace keeps the entry already there, so with the records read from last to first a repeated
  // key belongs to the highest one: "A" in records 4 and 7 gives 7.
  for (int r = table->GetRecordCount(); r >= 1; --r)
    if (table->IsRecordValid(r)) out.emplace(TextOf(*table, f, r, 1024), r);
  return static_cast<int>(out.size());
}

// `pairs` leads from a record of `first` to one of `second`. Several records of `first` may share
// a partner, and an empty text is a key like any other.
int MatchRecordsByKey(KvtLayer& first, KvtLayer& second, int kind, const std::u16string& field,
                      std::map<int, int>& pairs) {
  std::map<std::u16string, int> keys;
  if (!CollectKeyRecords(second, kind, field, keys)) return 0;
  KvtDb* table = first.GetDb(kind);
  const int f = table ? table->FindField(field.c_str()) : -1;
  if (f < 0) return 0;
  for (int r = table->GetRecordCount(); r >= 1; --r) {
    if (!table->IsRecordValid(r)) continue;
    auto it = keys.find(TextOf(*table, f, r, 1024));
    if (it != keys.end()) pairs.emplace(r, it->second);
  }
  return static_cast<int>(pairs.size());
}

// Existing fields are removed with their values, from the back so that the indexes still to come
// stay valid. The copies are added in the source's order.
int CopyFieldDefs(KvtDb& target, const KvtDb& source) {
  for (int f = target.GetFieldCount() - 1; f >= 0; --f) target.DeleteField(f);
  for (int f = 0; f < source.GetFieldCount(); ++f) target.AddFieldCopy(source.GetField(f));
  return source.GetFieldCount();
}

// Reports the nodes at which the arcs taken into account differ in at least one of the given
// columns. Matching nodes are appended to `out` in ascending order.
int FindAttrBreakNodes(KvtLayer& layer, const std::vector<int>& columns, int options, std::vector<int>& out) {
  if (!layer.AnyNode()) return 0;
  KvtDb* table = layer.GetDb(KIND_ARC);
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || n->nA < 2 || !n->A || ((options & kBreakSelectedNodes) && !(n->Flag & ELEM_SELECTED))) continue;
    std::set<std::u16string> tuples;
    for (int k = 0; k < n->nA; ++k) {
      const int ref = n->A[k];
      // The sign of the reference tells which end of the arc meets the node; each option drops the
      // references of one sign.
      if ((ref > 0 && (options & kBreakEndingArcs)) || (ref < 0 && (options & kBreakStartingArcs))) continue;
      const _ARC* a = layer.GetArc(ArcNumber(ref));
      if (!a || ((options & kBreakSelectedArcs) && !(a->Flag & ELEM_SELECTED))) continue;
      std::u16string tuple;
      for (int c : columns) {
        if (table) tuple += TextOf(*table, c, ArcNumber(ref), 4096);
        // The separator keeps values from running together: "ab", "c" and "a", "bc" would
        // otherwise both read "abc". Without an arc table every tuple consists of separators
        // alone, so no node is reported.
        tuple += u'\x1b';
      }
      tuples.insert(tuple);
    }
    // The set holds distinct tuples, so two of them mean a real difference. A closed arc that
    // meets the node with both ends counts once.
    if (tuples.size() >= 2) out.push_back(id);
  }
  return static_cast<int>(out.size());
}
