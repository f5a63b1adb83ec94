// Merging another layer into this one: its nodes, arcs, polygons, points and mesh cells
// appended with new IDs, their references rewritten, attribute values carried
// by field name or by position, unions and shape records copied; and the
// narrower merge of arcs alone.
#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/EditSteps.h"
#include "layer/SplineFitMap.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

// How the values of one element kind are carried by a merge.
struct MergeKindValues {
  int kind = 0;
  // Set together in MapFields: position wins over name, so the two are never both true; with both
  // false, CarryValues leaves the new row as a copy of row 0.
  bool byPosition = false;
  bool byName = false;
  // Stays -1 where no target field matches and none is appended, and where the field that would
  // take the value is calculated.
  std::vector<int> map;       // per source field: target field or -1
  std::vector<uint8_t> text;  // per source field: 1 through text
  int titleField = -1;
};

namespace {

constexpr int kNodesArcs = 0x1, kPolygons = 0x4, kPoints = 0x8, kMeshCells = 0x1000;
constexpr int kCopyFlags = 0x10000000, kCopyTm = 0x20000000, kTitle = 0x40000000;
// Unsigned because the top bit does not fit a positive int; MapFields casts the options before
// testing it.
constexpr unsigned kNoNameMatch = 0x80000000u;
// Counted in char16_t units, terminator included. CarryValues writes through to this length, so a
// buffer handed to it must hold at least this many.
constexpr int kTextCapacity = 8192;

// The field's name, bounded by its buffer.
std::u16string_view FieldName(const KvtDbField& f) {
  // The search ends at the array's size, so a name that fills the buffer without a terminator is
  // not read past its end.
  const size_t n = std::size(f.Name);
  return std::u16string_view(f.Name, std::find(f.Name, f.Name + n, u'\0') - f.Name);
}

// Without a progress object a merge cannot be cancelled, so null counts as not stopped.
int Stopped(HxProgress* progress) { return progress && progress->IsCancelled() ? 1 : 0; }

// Target field per source field, exact (case-sensitive) names; missing
// fields appended when `add`.
void BuildNameMap(KvtDb* target, KvtDb* source, bool add, bool noMatch, MergeKindValues& kv) {
  // With either table absent the map stays empty, and the name path of CarryValues then has
  // nothing to loop over.
  if (!target || !source) return;
  const int n = source->GetFieldCount();
  kv.map.assign(static_cast<size_t>(n), -1);
  kv.text.assign(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    const KvtDbField* sf = source->GetField(j);
    if (!sf) continue;
    int k = -1;
    // With noMatch the search is skipped and k stays -1, so together with `add` each source field
    // gets a new target field even where the names agree.
    for (int t = 0; t < target->GetFieldCount() && !noMatch; ++t)
      if (const KvtDbField* tf = target->GetField(t); tf && FieldName(*tf) == FieldName(*sf)) {
        k = t;
        break;
      }
    if (k >= 0) {
      const KvtDbField* tf = target->GetField(k);
      // Raw values pass only between equal base types; a text field matched with a number field,
      // for instance, goes through GetText and SetText.
      kv.text[static_cast<size_t>(j)] = tf->GetBaseType() != sf->GetBaseType() ? 1 : 0;
      // A calculated target field is matched but takes no value, which also keeps a second field
      // of that name from being appended.
      kv.map[static_cast<size_t>(j)] = tf->IsCalculated() ? -1 : k;
    } else if (add) {
      const int at = target->GetFieldCount();
      // The copy is appended first, so a calculated field still arrives in the target but stays
      // unmapped. The new field takes the old count as its index: with 5 fields before, it is
      // field 5. The count is checked again so that the map never names a field that was not
      // added.
      if (target->AddFieldCopy(sf) && !sf->IsCalculated() && target->GetFieldCount() > at)
        kv.map[static_cast<size_t>(j)] = at;
    }
  }
}

// The values of source row `from` into target row `to` (reset to row 0
// first), by position or through the name map, then the title.
void CarryValues(KvtDb* target, KvtDb* src, const MergeKindValues& kv, int from, int to, std::vector<char16_t>& buffer,
                 const std::u16string& title) {
  if (!target || !src) return;
  // Fields that the copy below does not reach, such as target fields unknown to the source, keep
  // the values of row 0.
  target->CopyRecordEx(to, 0, 0);
  if (kv.byPosition) {
    // Values go by index and as text, whatever the field types. Source fields beyond the target's
    // field count are dropped: of 7 source fields and 5 target fields, 5 to 6 go nowhere.
    for (int m = 0; m < src->GetFieldCount(); ++m) {
      src->GetText(m, from, buffer.data(), kTextCapacity, 0);
      // The last unit is forced to zero so that SetText finds an end even when the text fills the
      // buffer; at most 8191 units are carried.
      buffer[kTextCapacity - 1] = 0;
      if (m < target->GetFieldCount()) target->SetText(m, to, buffer.data());
    }
    return;
  }
  if (!kv.byName) return;
  for (size_t j = 0; j < kv.map.size(); ++j) {
    const int k = kv.map[j];
    if (k < 0 || k >= target->GetFieldCount()) continue;
    if (kv.text[j]) {
      src->GetText(static_cast<int>(j), from, buffer.data(), kTextCapacity, 0);
      buffer[kTextCapacity - 1] = 0;
      target->SetText(k, to, buffer.data());
    } else {
      target->SetRawValue(k, to, src->GetRawValue(static_cast<int>(j), from, 0));
    }
  }
  if (kv.titleField >= 0) target->SetText(kv.titleField, to, title.c_str());
}

// The shape record of source arc `from`, if any, cloned under target arc `to`.
void CloneSplineFit(const KvtLayer& source, int from, KvtLayer& target, int to, int32_t tm) {
  // Both layers need a spline fit map; if either has none, or the source arc has no record, the
  // new arc simply goes without one.
  const SplineFit* fit = source.GetSplineFits() ? source.GetSplineFits()->Lookup(from) : nullptr;
  if (!fit || !target.GetSplineFits()) return;
  // The record is cloned because the source keeps its own. Its arc number and time stamp are
  // rewritten for the new arc; both callers pass the new arc's TM, so arc and record agree.
  auto clone = std::make_unique<SplineFit>(*fit);
  clone->arc = to;
  clone->TM = tm;
  target.GetSplineFits()->Set(to, std::move(clone));
}

}  // namespace

// Finds the title field of a table or makes it, giving its index or -1. A merge calls this before
// it enlarges the table, because a newly made field is filled in all rows present with this
// layer's own title; the appended rows must not be among them. Rows of a field that already exists
// are left alone.
int LayerEditSteps::GetLayerTitleField(KvtLayer& layer, int kind) {
  KvtDb* table = layer.GetDb(kind);
  if (!table) return -1;
  int field = table->FindField(u"@LayerTitle");
  if (field >= 0) return field;
  const int at = table->GetFieldCount();
  // Success needs both a non-negative result and a grown field count, since `at` is used as the
  // index of the new field.
  if (table->AddFieldNamed(0, u"@LayerTitle", 0, 1) < 0 || table->GetFieldCount() <= at) return -1;
  const std::u16string title = layer.GetTitle();
  for (int r = table->GetRecordCount(); r >= 1; --r) table->SetRawValue(at, r, title.c_str());
  return at;
}

int LayerEditSteps::MergeMeshGrid(KvtLayer& layer, const KvtLayer& source, const _FRECT& oldExtent,
                                  const _FRECT& newExtent, const _FRECT& sourceExtent) {
  // The grid keeps its cell size over the grown extent; a size that is not
  // a positive number, or counts beyond an int, merge no cells.
  auto count = [](double width, double cell, int& out) {
    // Adding 0.5 before the cut to int rounds to the nearest count: a width of 104 with cells of
    // 10 gives 10.9 and so 10 columns, a width of 105 gives 11.
    const double n = width / cell + 0.5;
    // The tests are written as negated comparisons so that NaN fails them too. A zero or negative
    // cell size is refused here, after the division, whose result is then not used.
    if (!(cell > 0) || !(n >= 1 && n < 1e9)) return false;
    out = static_cast<int>(n);
    return true;
  };
  const double newW = newExtent.x2 - newExtent.x1, newH = newExtent.y2 - newExtent.y1;
  int columns = 0, rows = 0;
  // Without a grid of its own the target takes the source's cell size and has no cells to move;
  // otherwise its own cell size rules and its cells are renumbered for the larger extent.
  if (ElementTables(layer).meshColumns < 1 || ElementTables(layer).meshRows < 1) {
    if (ElementTables(source).meshColumns < 1 || ElementTables(source).meshRows < 1) return -1;
    const double cw = (sourceExtent.x2 - sourceExtent.x1) / ElementTables(source).meshColumns;
    const double ch = (sourceExtent.y2 - sourceExtent.y1) / ElementTables(source).meshRows;
    if (!count(newW, cw, columns) || !count(newH, ch, rows)) return -1;
  } else {
    const double cw = (oldExtent.x2 - oldExtent.x1) / ElementTables(layer).meshColumns;
    const double ch = (oldExtent.y2 - oldExtent.y1) / ElementTables(layer).meshRows;
    if (!count(newW, cw, columns) || !count(newH, ch, rows)) return -1;
    for (int i = 1; i <= ElementTables(layer).mesh.count && ElementTables(layer).mesh.rec; ++i) {
      _MESHCELL& c = ElementTables(layer).mesh.rec[i];
      if (c.column < 0) continue;
      // The cell's lower corner is worked out from the old extent before column and row are
      // overwritten. With cells 10 wide, column 3 of an extent from 0 has its corner at 30; once
      // the extent starts at -20, that corner lies 50 in, five cells from the new edge.
      const _FPOINT corner(c.column * cw + oldExtent.x1, c.row * ch + oldExtent.y1);
      layer.PointToCellIn(corner, newExtent, columns, rows, c.column, c.row);
    }
  }
  layer.SetMeshGrid(columns, rows);
  // Zero is a valid answer: the grid has been set, but the source has no cells to append. The
  // caller gives up only on a negative result.
  return ElementTables(source).mesh.rec ? ElementTables(source).mesh.count : 0;
}

// The steps of KvtLayer::MergeLayer: one source appended to one target.
class LayerMerge {
public:
  LayerMerge(KvtLayer& target, KvtLayer& source, int options, HxProgress* progress)
      : T(target), S(source), options(options), progress(progress) {}

  int Run();

private:
  // The source's topology repaired; false when stopped.
  bool RepairSource();
  // Room in the target's tables for the source's elements; false when there is none.
  bool Reserve();
  // The target's frame grown to take in the source's extent.
  void GrowFrame();
  // Option bits dropped for kinds the source lacks or the merge leaves out.
  void PruneOptions();
  // How each kind's attribute values travel (nodes, arcs, polygons, points,
  // mesh cells; mesh cells never by position).
  void MapFields();
  // The source's live nodes and arcs, without links yet (LinkCopies gives
  // them); AppendArcs is false when stopped.
  void AppendNodes();
  // Arcs appended before a stop stay in the target, with their entries in arcMap, so that Run can
  // still link them.
  bool AppendArcs();
  // The source's polygons with mapped boundaries, the nesting rebuilt; false when stopped.
  bool AppendPolygons();
  bool AppendPoints();
  void AppendMeshCells();
  // Unions of one kind, members mapped (0 for any not copied).
  void CopyUnions(int kind, const std::vector<int>& map);
  // Attribute values of one appended element.
  void Carry(MergeKindValues& kv, int from, int to);
  // Sets the record count of a kind's attribute table, if it has one. The append steps call it
  // twice: first for the largest possible result, then for the number really copied.
  void SizeRows(int kind, int count);
  // A map entry for a source ID; 0 for one out of range.
  static int Mapped(const std::vector<int>& map, int id) {
    return id >= 1 && static_cast<size_t>(id) < map.size() ? map[static_cast<size_t>(id)] : 0;
  }

  KvtLayer& T;
  KvtLayer& S;
  int options;
  HxProgress* const progress;
  // Upper ends of the source ID loops, not numbers of copies: IDs whose lookup gives null are
  // passed over.
  int nodeCount = 0, arcCount = 0, polCount = 0, pntCount = 0;
  // The target's extent before GrowFrame; MergeMeshGrid needs it to find the old cell size and
  // cell positions.
  _FRECT oldExtent{};
  // Indexed 0 nodes, 1 arcs, 2 polygons, 3 points, 4 mesh cells, the order of the arrays in
  // MapFields.
  MergeKindValues values[5];
  std::vector<char16_t> buffer = std::vector<char16_t>(kTextCapacity, 0);
  std::u16string sourceTitle;
  int32_t now = 0;
  // Source ID to target ID, 0 for an element that was not copied. Polygon boundaries and unions
  // are rewritten through these, so a map must be filled before the step that reads it.
  std::vector<int> nodeMap, arcMap, polMap, pntMap;
};

// The order matters: the counts are read after the repair, the old extent is kept before the frame
// grows, and options are pruned before fields are mapped. Nodes come before arcs, and polygons
// after both, because their boundaries need arcMap. A return of 0 after appending has begun does
// not take back what was appended.
int LayerMerge::Run() {
  if (!RepairSource() || !Reserve()) return 0;
  // Asking for everything means all bits but the top one, which would switch name matching off.
  // The position bits are then set as well, so nodes, arcs, polygons and points travel by position
  // and mesh cells by name.
  if (options == -1) options = 0x7FFFFFFF;
  GrowFrame();
  PruneOptions();
  MapFields();
  sourceTitle = S.GetTitle();
  now = static_cast<int32_t>(std::time(nullptr));
  nodeMap.assign(static_cast<size_t>(nodeCount) + 10, 0);
  arcMap.assign(static_cast<size_t>(arcCount) + 10, 0);
  polMap.assign(static_cast<size_t>(polCount) + 10, 0);
  pntMap.assign(static_cast<size_t>(pntCount) + 10, 0);

  if (options & kNodesArcs) {
    // Done before AppendNodes and AppendArcs enlarge the tables, so a new title field puts the
    // target's own title on the target's own rows only.
    if (options & kTitle) {
      values[0].titleField = LayerEditSteps::GetLayerTitleField(T, KIND_NODE);
      values[1].titleField = LayerEditSteps::GetLayerTitleField(T, KIND_ARC);
    }
    AppendNodes();
    // The result is kept and tested after the linking, because the appended nodes have no arc
    // lists and the appended arcs no end nodes until then.
    const bool arcsDone = AppendArcs();
    // The copies take the source's links, also those of a stopped merge.
    NetworkView(T).LinkCopies(S, nodeMap, arcMap);
    if (!arcsDone) return 0;
    CopyUnions(KIND_ARC, arcMap);
    CopyUnions(KIND_NODE, nodeMap);
    if ((options & kPolygons) && !AppendPolygons()) return 0;
    T.UpdateAllBounds();
  }
  if ((options & kPoints) && !AppendPoints()) return 0;
  if (options & kMeshCells) AppendMeshCells();
  T.RefreshTables(0xFFFF);
  T.SetModified(TRUE);
  return 1;
}

bool LayerMerge::RepairSource() {
  // A nonzero result leads to one more pass, whose own result is not looked at; only a cancelled
  // progress ends the merge here. The source layer itself is worked on, not a copy.
  if (CheckTopology(S, 3, nullptr, progress)) {
    if (Stopped(progress)) return false;
    CheckTopology(S, 3, nullptr, progress);
  }
  return !Stopped(progress);
}

bool LayerMerge::Reserve() {
  nodeCount = NodeView(std::as_const(S)).Count();
  arcCount = ArcView(std::as_const(S)).Count();
  polCount = PolTable(S).rec ? PolTable(S).count : 0;
  pntCount = PntTable(S).count;
  // Room for the largest possible result is made at once, so the node, arc and point loops can
  // write the next record without checking capacity.
  return T.ReserveArcs(arcCount + 10) && T.ReserveNodes(nodeCount + 10) && T.ReservePols(polCount + 10) &&
         T.ReservePnts(pntCount + 10);
}

void LayerMerge::GrowFrame() {
  // Must come before the frame is replaced below, since MergeMeshGrid measures the old cells with
  // this extent.
  T.GetBounds(oldExtent);
  CoordInfo grown(T);
  grown.UnionExtent(S.GetCoordInfo());
  // SetCoordInfo assigns the frame without touching positions, unlike ChangeCoordInfo, so the
  // elements keep their coordinates while the extent grows around them.
  if (!T.IsSameFrame(grown.GetCoordInfo(), 0)) LayerEditSteps::SetCoordInfo(T, grown.GetCoordInfo());
}

void LayerMerge::PruneOptions() {
  // Nodes go with arcs under one bit, so from a source without arcs no nodes are copied either.
  if (!S.AnyArc()) options &= ~kNodesArcs;
  if (!S.AnyPolygon()) options &= ~kPolygons;
  if (!S.AnyPoint()) options &= ~kPoints;
  // The clearing runs downwards, so this line must stand before the next two. Options 0x55 on a
  // source without arcs lose 0x1 first, then 0x4 and 0x10 here, then 0x40 on the next line,
  // leaving 0. Clearing the value bits also keeps MapFields from adding fields for a kind that is
  // not merged.
  if (!(options & kNodesArcs)) options &= ~(kPolygons | 0x10 | 0x20);
  if (!(options & kPolygons)) options &= ~0x40;
  if (!(options & kPoints)) options &= ~0x80;

  if (!S.AnyMeshCell()) options &= ~kMeshCells;
  if (!(options & kMeshCells)) options &= ~0x2000;
}

void LayerMerge::MapFields() {
  const unsigned opt = static_cast<unsigned>(options);
  const int kinds[5] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_MESH};
  // The arrays run parallel to `kinds`. For arcs, 0x10 carries values by name, 0x100 also appends
  // fields the target lacks, and 0x10000 carries by position.
  const int nameBit[5] = {0x20, 0x10, 0x40, 0x80, 0x2000}, addBit[5] = {0x200, 0x100, 0x400, 0x800, 0x4000};
  const int posBit[5] = {0x20000, 0x10000, 0x40000, 0x80000, 0};
  for (int k = 0; k < 5; ++k) {
    values[k].kind = kinds[k];
    values[k].byPosition = (options & posBit[k]) != 0;
    values[k].byName = !values[k].byPosition && (options & nameBit[k]);
    // The map is built even when position wins: arc options 0x10110 append the unmatched fields
    // here, and the values then travel by index. An add bit without its name bit does nothing.
    if (options & nameBit[k])
      BuildNameMap(T.GetDb(kinds[k]), S.GetDb(kinds[k]), (options & addBit[k]) != 0, (opt & kNoNameMatch) != 0,
                   values[k]);
  }
}

void LayerMerge::Carry(MergeKindValues& kv, int from, int to) {
  CarryValues(T.GetDb(kv.kind), S.GetDb(kv.kind), kv, from, to, buffer, sourceTitle);
}

void LayerMerge::SizeRows(int kind, int count) {
  if (KvtDb* t = T.GetDb(kind)) t->SetRecordCount(count);
}

void LayerMerge::CopyUnions(int kind, const std::vector<int>& map) {
  const int count = S.GetTableCount(kind);
  const std::optional<ConstLayerTableView<_UNION>> table = UnionTableOf(S, kind);
  for (int u = 1; table && u <= table->count && table->rec; ++u) {
    const _UNION& un = table->rec[u];
    if (un.Status != 1 || !un.Member || un.nMember < 1) continue;
    HxArray<int> members;
    for (int i = 0; i < un.nMember; ++i) {
      const int m = static_cast<int>(un.Member[i]);
      // A member that was not copied is passed on as 0 instead of being left out, so the list
      // keeps its length and order: members 4 and 9 with only 4 copied, as 104, become 104 and 0.
      members.Add(m >= 1 && m <= count ? Mapped(map, m) : 0);
    }
    const int id = LayerEditSteps::AddUnionFromArray(T, kind, members);
    if (_UNION* made = id > 0 ? T.GetUnion(kind, id, 0) : nullptr) made->Pilot = un.Pilot;
  }
}

void LayerMerge::AppendNodes() {
  LayerTable<_NODE>& nodes = ElementTables(T).nodes;
  int next = nodes.count;
  // Sized for all source IDs first, so each row exists when Carry writes it, and cut back after
  // the loop.
  SizeRows(KIND_NODE, next + nodeCount);
  for (int i = 1; i <= nodeCount; ++i) {
    const _NODE* s = S.GetNode(i, 0);
    if (!s) continue;
    // Copies take consecutive IDs, closing the gaps of the source. With 100 nodes in the target
    // and source nodes 1 and 3 copied but 2 passed over, the map reads 1 to 101, 2 to 0 and 3 to
    // 102; the rows go from 103 back to 102.
    _NODE& n = nodes.rec[++next];
    n = _NODE{};
    n.Status = 1;
    n.P = s->P;
    if (options & kCopyFlags) n.Flag = s->Flag;
    n.TM = (options & kCopyTm) ? s->TM : now;
    // The count rises with each record, so at whatever point the loop ends the table holds exactly
    // the finished copies.
    nodes.count = next;
    nodeMap[static_cast<size_t>(i)] = next;
    Carry(values[0], i, next);
  }
  SizeRows(KIND_NODE, nodes.count);
  // Has to happen before AppendArcs, which clones the source's spline fits arc by arc; stale ones
  // would be cloned too.
  if (S.GetSplineFits()) S.GetSplineFits()->PurgeStale();
}

bool LayerMerge::AppendArcs() {
  LayerTable<_ARC>& arcs = ElementTables(T).arcs;
  int next = arcs.count;
  SizeRows(KIND_ARC, next + arcCount);
  if (progress) progress->Step(0, arcCount);
  for (int i = 1; i <= arcCount; ++i) {
    // Progress is reported at 1, 257, 513 and so on. A nonzero Step leaves the loop but not the
    // function, so the rows are still cut to the arcs copied.
    if (progress && (i & 0xFF) == 1 && progress->Step(i, arcCount)) break;
    const _ARC* s = S.GetArc(i, 0);
    if (!s) continue;
    // The block comes from the target, whose record will hold it. The 24 bytes for each vertex
    // must match the size of _FPOINT, as the copy below fills the block with nAP of them.
    auto* pts = s->nAP > 0 ? static_cast<_FPOINT*>(T.ReallocMem(nullptr, 0, s->nAP * 24)) : nullptr;
    // An arc without memory is passed over and its arcMap entry stays 0, which is what boundaries
    // and unions naming it will receive.
    if (s->nAP > 0 && !pts) continue;
    _ARC& a = arcs.rec[++next];
    a = _ARC{};
    a.Status = 1;
    a.nAP = pts && s->AP ? s->nAP : 0;
    a.AP = pts;
    if (pts && s->AP) std::copy(s->AP, s->AP + s->nAP, pts);
    a.CP = s->CP;
    if (options & kCopyFlags) a.Flag = s->Flag;
    a.TM = (options & kCopyTm) ? s->TM : now;
    arcs.count = next;
    arcMap[static_cast<size_t>(i)] = next;
    Carry(values[1], i, next);
    CloneSplineFit(S, i, T, next, a.TM);
  }
  SizeRows(KIND_ARC, arcs.count);
  return !Stopped(progress);
}

bool LayerMerge::AppendPolygons() {
  if (options & kTitle) values[2].titleField = LayerEditSteps::GetLayerTitleField(T, KIND_POL);
  // The result is of type 1 only if the source is, and the target either is too or has no polygons
  // yet. This is worked out before the loop, because after it the target has polygons of its own.
  const int loop = ((!T.AnyPolygon() && ElementTables(S).PolType == 1) ||
                    (ElementTables(T).PolType == 1 && ElementTables(S).PolType == 1))
                       ? 1
                       : 0;
  LayerTable<_POL>& pols = ElementTables(T).pols;
  if (!pols.rec || pols.capacity < 1) T.ReservePols(polCount + 10);
  int next = pols.count;
  SizeRows(KIND_POL, next + polCount);
  if (progress) progress->Step(0, polCount);
  int added = 0;
  for (int i = 1; i <= polCount; ++i) {
    if (progress && (i & 0xFF) == 1 && progress->Step(i, polCount)) break;
    const _POL* s = S.GetPol(i, 0);
    if (!s) continue;
    auto* list = s->nPBA > 0 ? static_cast<int32_t*>(T.ReallocMem(nullptr, 0, s->nPBA * 4)) : nullptr;
    if (s->nPBA > 0 && !list) continue;
    _POL& p = pols.rec[++next];
    p = _POL{};
    p.Status = 1;
    if (options & kCopyFlags) p.Flag = s->Flag;
    // Bit 8 is carried even without the copy-flags option. Such a polygon is not stamped with the
    // current time; its TM stays at the default unless kCopyTm copies the source's below.
    if (s->Flag & 8)
      p.Flag |= 8;
    else
      p.TM = now;
    p.nPBA = list && s->PBA ? s->nPBA : 0;
    p.PBA = list;
    for (int k = 0; k < p.nPBA; ++k) {
      // The sign of a boundary entry is kept apart from the arc number: with arc 7 copied as 107,
      // the entry -7 becomes -107. An arc that was not copied gives 0.
      const int m = Mapped(arcMap, ArcNumber(s->PBA[k]));
      list[k] = s->PBA[k] < 0 ? -m : m;
    }
    p.CP = s->CP;
    if (options & kCopyTm) p.TM = s->TM;
    pols.count = next;
    polMap[static_cast<size_t>(i)] = next;
    Carry(values[2], i, next);
    ++added;
  }
  SizeRows(KIND_POL, pols.count);
  if (Stopped(progress)) return false;
  if (added) {
    // The nesting is rebuilt for the whole target, so the old PCH lists of all its polygons are
    // released first, including that of record 0, which is then reset.
    for (int i = 0; i <= pols.count; ++i) {
      T.FreeMem(pols.rec[i].PCH);
      pols.rec[i].PCH = nullptr;
      pols.rec[i].nPCH = 0;
    }
    pols.rec[0] = _POL{};
    // Bounds and PolType are set before the nesting is rebuilt; the appended records have had no
    // bounds computed up to here.
    T.UpdateAllBounds();
    ElementTables(T).PolType = loop;
    UpdatePolNesting(T, progress);
    if (Stopped(progress)) return false;
  }
  // Runs even when no polygon was added: AppendArcs copies no side information from the source, so
  // the appended arcs get theirs here.
  LayerTopologySteps::UpdateArcSides(T, 0);
  CopyUnions(KIND_POL, polMap);
  return true;
}

bool LayerMerge::AppendPoints() {
  if (options & kTitle) values[3].titleField = LayerEditSteps::GetLayerTitleField(T, KIND_PNT);
  LayerTable<_PNT>& pnts = ElementTables(T).pnts;
  int next = pnts.count;
  SizeRows(KIND_PNT, next + pntCount);
  for (int i = 1; i <= pntCount; ++i) {
    if (progress && (i & 0x3FF) == 1 && progress->Step(i, pntCount)) break;
    const _PNT* s = S.GetPnt(i, 0);
    if (!s) continue;
    _PNT& p = pnts.rec[++next];
    p = _PNT{};
    p.Status = 1;
    p.SetP(s->GetP());
    if (options & kCopyFlags) p.Flag = s->Flag;
    p.TM = (options & kCopyTm) ? s->TM : now;
    pnts.count = next;
    pntMap[static_cast<size_t>(i)] = next;
    Carry(values[3], i, next);
  }
  SizeRows(KIND_PNT, pnts.count);
  // A stop keeps the points already appended but copies no unions, since their members would be
  // incomplete.
  if (Stopped(progress)) return false;
  CopyUnions(KIND_PNT, pntMap);
  return true;
}

void LayerMerge::AppendMeshCells() {
  _FRECT newExtent{}, sourceExtent{};
  T.GetBounds(newExtent);
  S.GetBounds(sourceExtent);
  const int count = LayerEditSteps::MergeMeshGrid(T, S, oldExtent, newExtent, sourceExtent);
  if (count < 0) return;
  // A nonzero mask implies a progress object, which is why the loop tests the mask alone before it
  // calls Step.
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0u;
  const ConstLayerTableView<_MESHCELL> cells = MeshTable(S);
  for (int i = 1; i <= count; ++i) {
    if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _MESHCELL& s = cells.rec[i];
    if (s.column < 0) continue;
    _FPOINT centre;
    // The centre is used instead of a corner: it lies half a cell from the borders, so small
    // rounding differences between the two extents do not push it into a neighbouring cell.
    if (!GetCellCentreIn(S, s, sourceExtent, centre)) continue;
    _MESHCELL cell{};
    // Uses the column and row counts that MergeMeshGrid has just set, so that call must come
    // first.
    PointToCellIn(centre, newExtent, ElementTables(T).meshColumns, ElementTables(T).meshRows, cell.column, cell.row);
    const int id = LayerMeshSteps::AddCell(T, &cell);
    if (id > 0) Carry(values[4], i, id);
  }
  LayerMeshSteps::SortMeshCells(T);
  LayerEditSteps::PackMeshCells(T, progress);
}

int LayerEditSteps::MergeLayer(KvtLayer& layer, KvtLayer* source, int options, HxProgress* progress) {
  // A layer cannot be merged into itself: the loops would read the same tables they append to.
  if (!source || source == &layer) return 0;
  return LayerMerge(layer, *source, options, progress).Run();
}

// Appends arcs without a topology check, nodes, polygons, unions or flags; the new arcs keep
// default end nodes, so links must come from elsewhere. Values always go by name, with unmatched
// fields appended, and each arc gets the current time.
int LayerEditSteps::MergeArcs(KvtLayer& layer, KvtLayer* source, HxProgress* progress) {
  if (!source || source == &layer) return 0;
  CoordInfo grown(layer);
  grown.UnionExtent(source->GetCoordInfo());
  if (!layer.IsSameFrame(grown.GetCoordInfo(), 0)) LayerEditSteps::SetCoordInfo(layer, grown.GetCoordInfo());
  MergeKindValues kv;
  kv.kind = KIND_ARC;
  kv.byName = true;
  BuildNameMap(layer.GetDb(KIND_ARC), source->GetDb(KIND_ARC), true, false, kv);
  if (source->GetSplineFits()) source->GetSplineFits()->PurgeStale();
  const int count = ArcView(std::as_const(*source)).Count();
  if (!layer.ReserveArcs(count + 10)) return 0;
  if (KvtDb* t = layer.GetDb(KIND_ARC)) t->SetRecordCount(ElementTables(layer).arcs.count + count);
  std::vector<char16_t> buffer(kTextCapacity, 0);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0u;
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  for (int i = 1; i <= count; ++i) {
    // A stop ends the loop only: the arcs copied so far stay, the rows are cut to them and the
    // function still returns 1.
    if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _ARC* s = source->GetArc(i, 0);
    if (!s) continue;
    auto* pts = s->nAP > 0 ? static_cast<_FPOINT*>(layer.ReallocMem(nullptr, 0, s->nAP * 24)) : nullptr;
    if (s->nAP > 0 && !pts) continue;
    const int id = ElementTables(layer).arcs.count + 1;
    _ARC& a = ElementTables(layer).arcs.rec[id];
    a = _ARC{};
    a.Status = 1;
    a.nAP = pts && s->AP ? s->nAP : 0;
    a.AP = pts;
    if (pts && s->AP) std::copy(s->AP, s->AP + s->nAP, pts);
    a.CP = s->CP;
    a.TM = now;
    // Raised before the values are carried, and read again for the next ID, so an arc that is
    // passed over leaves no gap.
    ElementTables(layer).arcs.count = id;
    // The empty title is never written, because titleField keeps its default of -1 here.
    CarryValues(layer.GetDb(KIND_ARC), source->GetDb(KIND_ARC), kv, i, id, buffer, std::u16string());
    CloneSplineFit(*source, i, layer, id, a.TM);
    // Bounds are computed arc by arc, as there is no closing UpdateAllBounds as in
    // LayerMerge::Run.
    layer.UpdateArcBounds(&a);
  }
  if (KvtDb* t = layer.GetDb(KIND_ARC)) t->SetRecordCount(ElementTables(layer).arcs.count);
  layer.SetModified(TRUE);
  return 1;
}
