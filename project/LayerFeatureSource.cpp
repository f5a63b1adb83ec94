/*
 * Presents one layer's elements, tables, settings and measures through const methods, and gives
 * empty answers when m_layer is null. Features returns a cursor that tests elements against a box
 * and fills one FeatureView per step; polygons in paint order and mesh cells have cursors of their
 * own. The cursors capture this source, so it and its layer must outlive them. Views and rings
 * mostly point into the layer's records instead of copying them. UnionOf builds a lookup table of
 * its own on first use for a kind and reads it from then on.
 */
#include "project/LayerFeatureSource.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRenderKey.h"
#include "db/KvtNoteDef.h"
#include "layer/ElementText.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerSpatialIndex.h"
#include "layer/LayerStoredSettings.h"
#include "layer/ObliqueGrid.h"
#include "layer/flags/ElementFlags.h"
#include "layer/measure/Areas.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/search/RenderKey.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "project/PolygonTreeOrder.h"
#include "geom/Outcode.h"
#include "util/HxRect.h"
#include "util/HxWideText.h"

// The scale member is a pointer, not a copy. ScaleControl falls back to a static object, so the
// pointer is never null, but with a layer it is only good for as long as the layer's own control.
SourceInfo LayerFeatureSource::Describe() const {
  SourceInfo info;
  info.hasBounds = Bounds(info.bounds);
  info.frame = Frame();
  info.documentId = DocumentId();
  info.shown = Shown();
  info.scale = &ScaleControl();
  info.polygonFillLevel = PolygonFillLevel();
  info.noTextAlign = NoTextAlign();
  info.textInScreen = TextInScreen();
  info.live = Live();
  info.title = Title();
  return info;
}

int LayerFeatureSource::Count(int kind, FeatureCount what) const {
  switch (what) {
    case FeatureCount::kAny: return Any(kind);
    case FeatureCount::kStored: return StoredCount(kind);
    case FeatureCount::kLive: return ElementCount(kind, 0);
    case FeatureCount::kRecords: return ElementCount(kind, 1);
  }
  return 0;
}

namespace {

// Whether a layer element is live and not hidden (flag bit 1).
template <class Record>
bool LiveNotHidden(const Record* r) {
  // The mask 2 is bit 1: flags of 3 hide an element, flags of 1 do not. The null test comes first,
  // so callers may pass the result of a failed lookup directly.
  return r && r->Status == 1 && !(r->Flag & 2);
}

// The style keys of a query's rows: the render key of the field it names
// in the kind's table, the table's RenderKeyFloor read once. The table is
// asked for only when a key is (asking makes a layer's table).
struct StyleKeys {
  KvtDb* table = nullptr;
  int field = -1;
  int floorKeys = 0;
  // A field of -1 is the single sign that there is nothing to fill. A missing table resets the
  // field to -1, so Fill never reaches RowRenderKey with a null table.
  StyleKeys(const LayerFeatureSource& source, int kind, unsigned fields) : field(FeatureKeyFieldOf(fields)) {
    if (field >= 0) table = source.Table(kind);
    if (!table) field = -1;
    if (field >= 0) floorKeys = RenderKeyFloorOf(table);
  }
  void Fill(FeatureView& f) const {
    if (field >= 0) f.style.given = RowRenderKey(table, field, f.row, &f.style.key, floorKeys) != 0;
  }
};

}  // namespace

// An unsupported kind or a missing layer gives an empty cursor, not an error. What depends only on
// the request is worked out here once; the records themselves are read step by step, so an element
// hidden while the cursor is in use is skipped.
FeatureCursor LayerFeatureSource::Features(int kind, const _FRECT& box, unsigned fields) const {
  if (m_layer && kind == KIND_MESH) return MeshCells(box, fields);
  if (!m_layer || (kind != KIND_ARC && kind != KIND_NODE && kind != KIND_POL && kind != KIND_PNT)) return {};
  if (kind == KIND_POL && (fields & kFeaturePaintOrder)) return PolygonsInPaintOrder(box, fields);
  const bool labels = (fields & kFeatureLabelText) != 0;
  const int n = StoredCount(kind);
  const bool geometry = (fields & kFeatureGeometry) != 0;
  const StyleKeys keys(*this, kind, fields);
  // The IDs the layer's spatial index finds near the box (all of them when
  // it finds no fewer), each still tested below; ascending either way.
  std::vector<int> near;
  const bool indexed = ElementsInBox(*m_layer, kind, box, near);
  return FeatureCursor([this, kind, box, n, geometry, keys, labels, indexed, near = std::move(near),
                        at = size_t{0}, id = 0](FeatureView& f) mutable {
    _FRECT overlap;
    // Both ways of walking share this loop. Without the index the ID starts at 0 and is raised
    // before use, so a count of 3 visits 1, 2 and 3 and stops when the ID equals the count. With
    // the index only the position in the list decides when to stop.
    while (indexed ? at < near.size() : id < n) {
      id = indexed ? near[at++] : id + 1;
      if (kind == KIND_ARC) {
        const _ARC* a = Arc(id, 0);
        // The intersection written to overlap is not used; only the yes or no matters. The view
        // keeps the arc's whole box, not the part inside the query box.
        if (!LiveNotHidden(a) || !RectIntersect(overlap, a->Box, box)) continue;
        f = FeatureView{};
        f.box = a->Box, f.flags = a->Flag, f.labelAt = a->CP;
        if (geometry) f.points = a->AP, f.pointCount = a->nAP;
      } else if (kind == KIND_POL) {
        const _POL* p = Polygon(id, 0);
        if (!LiveNotHidden(p) || !RectIntersect(overlap, p->Box, box)) continue;
        FillPolygonView(id, *p, geometry, f);
      } else if (kind == KIND_NODE) {
        const _NODE* p = Node(id, 0);
        // A non-zero outcode means that the point lies beyond at least one side of the box.
        if (!LiveNotHidden(p) || PointOutcode(p->P, box)) continue;
        f = FeatureView{};
        f.box = _FRECT(p->P.x, p->P.y, p->P.x, p->P.y), f.flags = p->Flag, f.arcCount = p->nA;
        if (geometry) f.points = &p->P, f.pointCount = 1;
      } else {
        const _PNT* p = Point(id, 0);
        if (!LiveNotHidden(p)) continue;
        const _FPOINT pos = p->GetP();
        if (PointOutcode(pos, box)) continue;
        f = FeatureView{};
        f.box = _FRECT(pos.x, pos.y, pos.x, pos.y), f.flags = p->Flag;
        // The position is a local value here, so it is stored in the view before points is set to
        // it. Arcs and nodes need no such copy, as their points stay in the layer's records.
        if (geometry) f.held[0] = pos, f.points = f.held, f.pointCount = 1;
      }
      // Each branch above has reset the view, which clears what the previous step left in it. The
      // common members must therefore be set after the branches, and the style keys after the row,
      // because Fill looks the key up by f.row.
      f.id = f.row = id;
      f.kind = kind;
      keys.Fill(f);
      if (labels) f.labelRow = LabelRow(kind, id);
      return true;
    }
    return false;
  });
}

// Resets the whole view, so callers set kind, level, style and label row afterwards. The rings
// refer to the record's arrays and name this source as their reader, so the record and the source
// must both stay valid while the rings are used.
void LayerFeatureSource::FillPolygonView(int id, const _POL& p, bool geometry, FeatureView& f) const {
  f = FeatureView{};
  f.id = f.row = id;
  f.box = p.Box, f.flags = p.Flag, f.labelAt = p.CP, f.record = &p;
  if (!geometry) return;
  f.rings.outline = FeatureRing{p.PBA, p.nPBA};
  f.rings.holes = p.PCH, f.rings.holeCount = p.nPCH;
  f.rings.reader = this;
}

// Fills the list with pairs of polygon row and tree level, lower levels first, so that a polygon
// deeper in the tree is painted after, and so over, those above it.
void LayerFeatureSource::WalkPaintOrder(std::vector<std::pair<int, int>>& order) const {
  // A damaged tree (a polygon listed twice) is walked level by level, each
  // level on its own, until a level holds none.
  const int count = TableCount(KIND_POL);
  if (PaintPolygonTreeOrder(*this, count, order, [] { return false; }) != PaintTreeWalk::kWhole) {
    // The failed walk may have left part of its result in the list, which would otherwise be
    // painted twice.
    order.clear();
    // A sound tree of count polygons cannot be deeper than count levels, so this bound also ends
    // the loop when damaged links would go round for ever.
    for (int level = 1; level <= count; ++level) {
      const size_t before = order.size();
      PaintWalkPolygonLevel(
          *this, count, level, [&](int row) { order.emplace_back(row, level); }, [] { return false; });
      if (order.size() == before) break;
    }
  } else {
    // By level, each level's rows in the walk's order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  }
}

FeatureCursor LayerFeatureSource::PolygonsInPaintOrder(const _FRECT& box, unsigned fields) const {
  const bool geometry = (fields & kFeatureGeometry) != 0, labels = (fields & kFeatureLabelText) != 0;
  const StyleKeys keys(*this, KIND_POL, fields);
  // The order is the tree's as the cursor starts, kept by the layer's index
  // until the layer changes: at the first step, the places in it of the
  // polygons the index finds near the box (every place when it finds no
  // fewer than all), in paint order.
  return FeatureCursor([this, box, geometry, keys, labels, order = std::shared_ptr<const LayerPaintOrder>(),
                        places = std::vector<int>(), indexed = false, at = size_t{0},
                        walked = false](FeatureView& f) mutable {
    // The walk waits for the first step, so a cursor that is created but never advanced costs no
    // tree walk.
    if (!walked) {
      walked = true;
      order = PolygonPaintOrder(*m_layer, [this](std::vector<std::pair<int, int>>& out) { WalkPaintOrder(out); });
      // Without an order from the layer's index the cursor walks the tree itself. It then leaves
      // indexed false, so every place is visited and the box test alone selects. Either way the
      // shared pointer keeps the order alive for as long as the cursor holds it.
      if (!order) {
        auto own = std::make_shared<LayerPaintOrder>();
        WalkPaintOrder(own->order);
        order = std::move(own);
      } else {
        std::vector<int> near;
        indexed = ElementsInBox(*m_layer, KIND_POL, box, near);
        // PlacesOf gives a range because a polygon in a damaged tree can stand at more than one
        // place; all of its places are taken.
        for (const int id : near) {
          const auto [first, last] = order->PlacesOf(id);
          places.insert(places.end(), first, last);
        }
        // The places were gathered by ascending ID and must go back to paint order. With an order
        // of rows 5, 2, 9 and the IDs 2 and 5 near the box, the places are 1 and 0; sorted, row 5
        // comes before row 2 again.
        std::sort(places.begin(), places.end());
      }
    }
    while (indexed ? at < places.size() : at < order->order.size()) {
      const auto [id, level] = order->order[indexed ? static_cast<size_t>(places[at++]) : at++];
      // The order may be older than the record's present state, so each polygon is read and tested
      // again when its turn comes.
      const _POL* p = Polygon(id, 1);
      if (!LiveNotHidden(p) || RectOutcode(p->Box, box) != 0) continue;
      FillPolygonView(id, *p, geometry, f);
      f.level = level;
      f.kind = KIND_POL;
      keys.Fill(f);
      if (labels) f.labelRow = LabelRow(KIND_POL, id);
      return true;
    }
    return false;
  });
}

// Mesh cells have no stored box; each one is worked out from the layer's extent and the cell. The
// extent is read once here, so all cells of one cursor are placed in the same grid, and a layer
// without columns, rows or bounds yields nothing.
FeatureCursor LayerFeatureSource::MeshCells(const _FRECT& box, unsigned fields) const {
  _FRECT extent;
  const int n = TableCount(KIND_MESH);
  if (n <= 0 || MeshColumns() <= 0 || MeshRows() <= 0 || !Bounds(extent)) return {};
  const bool geometry = (fields & kFeatureGeometry) != 0, labels = (fields & kFeatureLabelText) != 0;
  const StyleKeys keys(*this, KIND_MESH, fields);
  // A cell is selected in the cells' table.
  const KvtDb* table = Table(KIND_MESH);
  return FeatureCursor([this, box, extent, n, geometry, labels, keys, table, ring = std::array<_FPOINT, 5>{},
                        id = 0](FeatureView& f) mutable {
    _FRECT b;
    while (++id <= n) {
      const _MESHCELL* cell = m_layer->GetMeshCell(id);
      // A cell with a negative column has no place in the grid and is skipped before its rectangle
      // is asked for.
      if (!cell || cell->column < 0 || !GetCellRectIn(*m_layer, *cell, extent, b) || RectOutcode(b, box)) continue;
      f = FeatureView{};
      f.id = f.row = id;
      f.kind = KIND_MESH;
      f.box = b, f.record = cell;
      if (table && table->IsSelected(id)) f.flags = kMeshCellSelected;
      if (geometry) {
        // The outline is closed by repeating its first corner: a cell from (0,0) to (10,5) gives
        // (0,0), (10,0), (10,5), (0,5), (0,0). The array belongs to the cursor and the next step
        // overwrites it, so a caller that needs the points for longer must copy them.
        ring = {_FPOINT(b.x1, b.y1, 0), _FPOINT(b.x2, b.y1, 0), _FPOINT(b.x2, b.y2, 0), _FPOINT(b.x1, b.y2, 0),
                _FPOINT(b.x1, b.y1, 0)};
        f.points = ring.data(), f.pointCount = static_cast<int>(ring.size());
      }
      keys.Fill(f);
      if (labels) f.labelRow = LabelRow(KIND_MESH, id);
      return true;
    }
    return false;
  });
}

// Resolves one ring reference to an arc's points. IDs outside the table, arcs that are not live
// and arcs with fewer than two points are refused, since one point makes no segment. On false the
// output is left as it was, so a caller must not read it.
bool LayerFeatureSource::RingArc(int32_t ref, FeatureArc& out) const {
  const int id = ArcNumber(ref);
  if (id < 1 || id > TableCount(KIND_ARC)) return false;
  const _ARC* arc = Arc(id, 1);
  if (!arc || arc->Status != 1 || !arc->AP || arc->nAP < 2) return false;
  out = FeatureArc{arc->AP, arc->nAP, &arc->Box};
  return true;
}

// An outline needs at least one arc reference. The result points to the polygon's own list;
// whether each arc in it can be used is decided later, by RingArc.
bool LayerFeatureSource::Outline(int polygon, FeatureRing& out) const {
  if (polygon < 1 || polygon > TableCount(KIND_POL)) return false;
  const _POL* p = Polygon(polygon, 1);
  if (!p || p->Status != 1 || p->nPBA <= 0 || !p->PBA) return false;
  out = FeatureRing{p->PBA, p->nPBA};
  return true;
}

// A source without a layer is answered with a shared empty one, so callers can use the reference
// without a test and get each method's answer for no layer.
const LayerFeatureSource& LayerRecordsOf(const FeatureSource& source) {
  static const LayerFeatureSource kNoLayer;
  const LayerFeatureSource* layer = source.LayerSource();
  return layer ? *layer : kNoLayer;
}

int LayerFeatureSource::Bounds(_FRECT& out) const { return m_layer ? m_layer->GetBounds(out) : 0; }

// The pointer converts to its base class implicitly, and that conversion keeps null as null, so no
// test is needed.
const CoordInfo* FrameOf(const KvtLayer* layer) { return layer; }

const CoordInfo* LayerFeatureSource::Frame() const { return FrameOf(m_layer); }

int LayerFeatureSource::DocumentId() const { return m_layer ? m_layer->GetId() : 0; }

int LayerFeatureSource::Shown() const { return m_layer ? m_layer->IsVisible() : 0; }

// A reference must refer to something even without a layer, hence the static empty control, which
// lives until the program ends.
const ScaleDispControl& LayerFeatureSource::ScaleControl() const {
  static const ScaleDispControl kNone{};
  return m_layer ? m_layer->GetScaleDispControl() : kNone;
}

int LayerFeatureSource::Any(int kind) const {
  if (!m_layer) return 0;
  switch (kind) {
    case KIND_ARC: return m_layer->AnyArc();
    case KIND_NODE: return m_layer->AnyNode();
    case KIND_POL: return m_layer->AnyPolygon();
    case KIND_PNT: return m_layer->AnyPoint();
    case KIND_MESH: return m_layer->AnyMeshCell();
    default: return 0;
  }
}

int LayerFeatureSource::PolygonFillLevel() const { return m_layer ? m_layer->GetPolFillLevel() : 0; }
int LayerFeatureSource::NoTextAlign() const { return m_layer ? m_layer->GetNoTextAlign() : 0; }
int LayerFeatureSource::TextInScreen() const { return m_layer ? m_layer->GetTextInScreen() : 0; }

// The pointer is handed over as a value and not dereferenced here, unlike in the other queries,
// which call straight into the layer.
bool LayerFeatureSource::Live() const { return m_layer && KvtLayer::IsRegistered(m_layer); }
std::u16string LayerFeatureSource::Title() const { return m_layer ? m_layer->GetTitle() : std::u16string(); }
int LayerFeatureSource::SettingInt(const char16_t* key, int defaultValue) const {
  return m_layer ? m_layer->GetKeyInt(key, defaultValue) : defaultValue;
}
std::u16string LayerFeatureSource::SettingString(const char16_t* key, const char16_t* defaultValue) const {
  // A null default becomes an empty string, because building a std::u16string from a null pointer
  // is undefined.
  return m_layer ? m_layer->GetKeyString(key, defaultValue)
                 : (defaultValue ? std::u16string(defaultValue) : std::u16string());
}

const LayerDisp* LayerFeatureSource::DisplayRecord(int kind, int bk) const {
  const int index = KindToIndex(kind);
  if (!m_layer || index < 0) return nullptr;
  // The records lie in pairs, one pair per kind index, with the bk record second: index 3 is at 6,
  // or at 7 with bk set. The result points into the layer's settings and is not a copy.
  return &StoredSettings(*m_layer).layerDisp[static_cast<size_t>(index * 2 + (bk ? 1 : 0))];
}
RenderParams* LayerFeatureSource::OwnRenderParams(int kind, KvtMgr* project) const {
  return m_layer ? GetRenderParamsIn(*m_layer, kind, project) : nullptr;
}
const LayerBkImage& LayerFeatureSource::BackgroundImageRecord() const {
  static const LayerBkImage kNone{};
  return m_layer ? m_layer->GetBkImageInfo() : kNone;
}
FeatureSourceImage LayerFeatureSource::BackgroundImage(int flags) const {
  if (!m_layer) return {};
  // The layer keeps the image it reads; the read is its own guarded cache
  // fill (one load at a time, never a change of what the layer stores), so
  // a source that only reads may ask for it.
  LayerBkImageObject* image = const_cast<KvtLayer*>(m_layer)->LoadBkImage(flags);
  FeatureSourceImage out;
  out.dib = image ? image->GetDib() : nullptr;
  out.document = image ? LayerBkImageDocument(image) : nullptr;
  // The order of the tests matters: the bit count is read only when there is a bitmap, and the
  // document is asked only for 32-bit images, the depth that has room for four 8-bit channels.
  out.cmyk = out.dib && out.dib->biBitCount == 32 && KvtImage::IsCmyk(out.document);
  return out;
}

int LayerFeatureSource::StoredCount(int kind) const {
  if (!m_layer) return 0;
  switch (kind) {
    case KIND_ARC: return m_layer->GetStoredArcCount();
    case KIND_NODE: return m_layer->GetStoredNodeCount();
    case KIND_POL: return m_layer->GetStoredPolCount();
    case KIND_PNT: return m_layer->GetStoredPntCount();
    // A negative table count is raised to 0, so callers can use the result as a loop limit or a
    // size.
    case KIND_MESH: return std::max(m_layer->GetTableCount(KIND_MESH), 0);
    default: return 0;
  }
}

// No layer gives -1 here, where StoredCount gives 0. Range tests such as the one in RingArc then
// refuse every ID from 1 up.
int LayerFeatureSource::TableCount(int kind) const { return m_layer ? m_layer->GetTableCount(kind) : -1; }
int LayerFeatureSource::ElementCount(int kind, int raw) const {
  return m_layer ? m_layer->GetElementCount(kind, raw) : 0;
}
int LayerFeatureSource::AnyUnion(int kind) const { return m_layer ? m_layer->AnyUnion(kind) : 0; }
int LayerFeatureSource::AnyPolygonFlagged(int mask) const { return m_layer ? ::AnyPolFlagged(*m_layer, mask) : 0; }

const _ARC* LayerFeatureSource::Arc(int id, int raw) const { return m_layer ? m_layer->GetArc(id, raw) : nullptr; }
const _NODE* LayerFeatureSource::Node(int id, int raw) const {
  return m_layer ? m_layer->GetNode(id, raw) : nullptr;
}
const _POL* LayerFeatureSource::Polygon(int id, int raw) const {
  return m_layer ? m_layer->GetPol(id, raw) : nullptr;
}
const _PNT* LayerFeatureSource::Point(int id, int raw) const { return m_layer ? m_layer->GetPnt(id, raw) : nullptr; }
const _NRMPNT* LayerFeatureSource::NormalPoint(int id, int raw) const {
  return m_layer ? m_layer->GetNrmPnt(id, raw) : nullptr;
}
const _UNION* LayerFeatureSource::Union(int kind, int id, int raw) const {
  return m_layer ? m_layer->GetUnion(kind, id, raw) : nullptr;
}
// Returns the union that holds the element, or 0 for none. The lookup table is built at the first
// call for a kind and reused without looking at the unions again, which saves a search through all
// members per element. When the table finds no union, isPilot is left untouched, so callers give
// it a value beforehand.
int LayerFeatureSource::UnionOf(int kind, int element, int* isPilot) const {
  if (!m_layer) {
    if (isPilot) *isPilot = 0;
    return 0;
  }
  const auto table = ElementTables(*m_layer).Unions(kind);
  // The kind is used as an index into m_unionOf below, so its range has to be checked first. What
  // the table cannot serve goes to the layer's own search.
  if (!table || kind < 1 || kind > 4 || !table->rec) return m_layer->FindUnionOf(kind, element, isPilot);
  std::vector<int>& index = m_unionOf[kind];
  if (index.empty()) {
    // The first union that lists the element, at its first place there, as
    // the layer's own search finds it.
    index.assign(static_cast<size_t>(std::max(0, m_layer->GetStoredCount(kind))) + 1, 0);
    // Both loops run backwards so that the last write wins for the lowest union and the earliest
    // place. If unions 2 and 5 both list element 7, 5 is written first and 2 replaces it.
    for (int u = table->count; u >= 1; --u) {
      const _UNION& un = table->rec[u];
      if (un.Status != 1 || !un.Member) continue;
      for (int i = un.nMember - 1; i >= 0; --i) {
        const int member = static_cast<int>(un.Member[i]);
        // The sign carries the pilot mark, and Pilot counts places from 1. Union 3 with members 8
        // and 4 and Pilot 2 stores 3 for element 8 and -3 for element 4. Members outside the table
        // are passed over, which keeps the write in range.
        if (member >= 0 && static_cast<size_t>(member) < index.size()) index[member] = un.Pilot == i + 1 ? -u : u;
      }
    }
  }
  if (element < 0 || static_cast<size_t>(element) >= index.size()) return m_layer->FindUnionOf(kind, element, isPilot);
  const int found = index[static_cast<size_t>(element)];
  if (found != 0 && isPilot) *isPilot = found < 0 ? 1 : 0;
  return found < 0 ? -found : found;
}

int LayerFeatureSource::MeshColumns() const { return m_layer ? m_layer->GetMeshColumns() : 0; }
int LayerFeatureSource::MeshRows() const { return m_layer ? m_layer->GetMeshRows() : 0; }

KvtDb* LayerFeatureSource::Table(int kind) const { return m_layer ? m_layer->GetDb(kind) : nullptr; }
int LayerFeatureSource::FieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot,
                                   const BYTE* enable, int hideMask, int level) const {
  return m_layer ? ::GetFieldRoles(*m_layer, kind, roles, values, capacity, slot, enable, hideMask, level) : 0;
}

int LayerFeatureSource::LabelText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight,
                                  const double* area, const double* length, KvtDb* table, const int* values,
                                  int* html, const char16_t* separator, int hideMask, std::u16string& out) const {
  return m_layer ? ::FormatElementText(*m_layer, id, p, showId, showCoord, showHeight, area, length, table, values,
                                       html, separator, hideMask, out)
                 : 0;
}
bool LayerFeatureSource::LabelText(int kind, int id, const FeatureLabelAsk& ask, std::u16string& out,
                                   int* html) const {
  // The table is asked for only when row fields are wanted, because asking for it can create it.
  return LabelText(id, ask.at, ask.showId, ask.showCoord, ask.showHeight, ask.area, ask.length,
                   ask.rowFields ? Table(kind) : nullptr, ask.values, html, ask.separator, ask.hideMask, out) != 0;
}

namespace {
// How deep a cell's links to other tables are followed.
constexpr int kFieldLinkDepth = 10;

// The chart definition of a chart field, its links followed; null for any other field.
const KvtChartDef* ChartOf(KvtDb& table, int field) {
  // The type is tested through the links first, so the field is resolved only for charts. The
  // definition belongs to the field at the end of the links, which can be in another table.
  if (table.GetFieldType(field, 1, kFieldLinkDepth) != kFtChart) return nullptr;
  _DBFIELD_DATA ref;
  return table.ResolveField(field, &ref, kFieldLinkDepth) && ref.pField ? ref.pField->GetChartDef() : nullptr;
}
}  // namespace

// Reads one cell in the form asked for. Fields count from 0 and records from 1. The output is
// reset before anything else, so values of an earlier call cannot remain, even when the result is
// false.
bool LayerFeatureSource::FieldValue(int kind, int id, int field, FeatureFieldForm form, const char16_t* separator,
                                    FeatureFieldValue& out) const {
  out = FeatureFieldValue{};
  KvtDb* table = Table(kind);
  if (!table || field < 0 || field >= table->GetFieldCount() || id < 1 || id > table->GetRecordCount()) return false;
  switch (form) {
    case FeatureFieldForm::kStored: {
      KvtDbField* f = nullptr;
      out.stored = table->GetRawValue(field, id, 1, &f);
      // The value is of no use without its field, which gives the size and the colour model. If
      // either is missing, stored is null but the method still returns true, so callers test the
      // pointer as well.
      if (!out.stored || !f) {
        out.stored = nullptr;
        break;
      }
      out.size = f->GetValueSize(), out.cmyk = f->Cmyk != 0;
      break;
    }
    case FeatureFieldForm::kInteger: out.integer = table->GetInt(field, id); break;
    case FeatureFieldForm::kNumber: out.number = table->GetDouble(field, id); break;
    case FeatureFieldForm::kColour: out.integer = table->GetColor(field, id); break;
    case FeatureFieldForm::kText: out.text = table->GetTextString(field, id); break;
    case FeatureFieldForm::kGivenNumber: {
      _DBFIELD_DATA d;
      // Asks for the cell's data first, so that an empty cell returns false and cannot be mistaken
      // for a number. The kNumber form makes no such distinction.
      if (!table->GetData(field, id, &d, 1) || !d.pValue || d.byNull) return false;
      out.number = table->GetDouble(field, id);
      break;
    }
    case FeatureFieldForm::kShown:
    case FeatureFieldForm::kChartParts: {
      _DBFIELD_DATA d;
      if (!table->GetData(field, id, &d, kFieldLinkDepth) || !d.pValue) return false;
      out.stored = d.pValue, out.size = d.pField ? d.pField->GetValueSize() : 0;
      if (form == FeatureFieldForm::kShown) break;
      const KvtChartDef* chart = ChartOf(*table, field);
      // The stored value was already set for the shown form, so it is cleared again before
      // reporting that there is no chart.
      if (!chart || !d.pDb) {
        out = FeatureFieldValue{};
        return false;
      }
      out.parts.reserve(static_cast<size_t>(chart->m_nFieldIndex.GetSize()));
      // The parts are read from the table and record where the links ended, not from the starting
      // table and id, because the chart's field indexes count in the table that defines it.
      for (int item = 0; item < static_cast<int>(chart->m_nFieldIndex.GetSize()); ++item)
        out.parts.push_back(d.pDb->GetDouble(chart->m_nFieldIndex[item], d.nRecord));
      break;
    }
    case FeatureFieldForm::kRenderKey: {
      int key = 0;
      if (!RowRenderKey(table, field, id, &key)) return false;
      out.integer = key;
      break;
    }
    case FeatureFieldForm::kLabelText: {
      std::vector<char16_t> buffer(kLabelTextUnits + 1, u'\0');
      table->GetDispText(field, id, buffer.data(), kLabelTextUnits + 1, 1, separator);
      // The last unit is set to zero whatever was written, so that assign, which reads up to the
      // first zero, cannot run past the buffer.
      buffer[kLabelTextUnits] = u'\0';
      out.text.assign(buffer.data());
      HxUnescapeNewlines(out.text);
      break;
    }
  }
  return true;
}

namespace {
FeatureFieldType FieldTypeOf(int type) {
  switch (type) {
    case kFtInteger: return FeatureFieldType::kInteger;
    case kFtIntegerZeroForward: return FeatureFieldType::kIntegerZeroForward;
    case kFtNumeric: return FeatureFieldType::kNumeric;
    case kFtEnum: return FeatureFieldType::kEnum;
    case kFtReal: return FeatureFieldType::kReal;
    case kFtBool: return FeatureFieldType::kBool;
    case kFtColor: return FeatureFieldType::kColour;
    case kFtRotation: return FeatureFieldType::kRotation;
    case kFtTextSize: return FeatureFieldType::kTextSize;
    default: return FeatureFieldType::kOther;
  }
}
}  // namespace

// Without a usable field only the table flag and field count are filled and given stays false, so
// callers check given before they trust the rest.
FeatureFieldInfo LayerFeatureSource::FieldInfo(int kind, int field) const {
  FeatureFieldInfo info;
  KvtDb* table = Table(kind);
  info.table = table != nullptr;
  info.fieldCount = table ? table->GetFieldCount() : 0;
  const KvtDbField* f = table && field >= 0 && field < info.fieldCount ? table->GetField(field) : nullptr;
  if (!f) return info;
  info.given = true;
  info.html = f->Html != 0, info.hiddenInPrint = f->Hide[0] != 0;
  const KvtNoteDef* note = f->Type == kFtTextAttribB ? f->GetNoteDef() : nullptr;
  info.note = note && note->IsValid() ? note : nullptr;
  info.type = FieldTypeOf(f->Type);
  info.wholeNumber = f->GetBaseType() == kFtInteger;
  info.renderKey = f->RenderMainKey != 0, info.renderValue = f->RenderSubKey != 0;
  info.chart = ChartOf(*table, field);
  // Bit 0 stands for DispKeyF and bit 1 for DispKeyB, so both together give 3. The value is set
  // only for chart fields.
  if (info.chart) info.chartSets = static_cast<uint8_t>((f->DispKeyF ? 1 : 0) | (f->DispKeyB ? 2 : 0));
  return info;
}

int LayerFeatureSource::FieldNamed(int kind, const char16_t* name) const {
  KvtDb* table = Table(kind);
  // A missing table or name gives -1, which FieldValue and FieldInfo both refuse as a field
  // number.
  return table && name ? table->FindField(name) : -1;
}

int LayerFeatureSource::TableSetting(int kind, const char16_t* key, int defaultValue) const {
  KvtDb* table = Table(kind);
  return table ? table->GetKeyInt(key, defaultValue) : defaultValue;
}

std::u16string LayerFeatureSource::TableSettingText(int kind, const char16_t* key, const char16_t* defaultValue) const {
  KvtDb* table = Table(kind);
  return table ? table->GetKeyString(key, defaultValue) : std::u16string(defaultValue ? defaultValue : u"");
}

// Without a layer, this and the measures below return 0 or false and do not write their outputs,
// so callers check the result before reading them.
int LayerFeatureSource::ArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const {
  return m_layer ? ::GetArcLabelPoint(*m_layer, id, point, segment, angle, type) : 0;
}
bool LayerFeatureSource::ArcAngle(int id, double* angle, int mode) const {
  return m_layer && ::GetArcAngle(m_layer, id, angle, mode);
}
int LayerFeatureSource::ArcLength(int id, double& out) const {
  return m_layer ? ::GetArcLength(*m_layer, id, out, nullptr) : 0;
}
int LayerFeatureSource::AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const {
  return m_layer ? m_layer->AppendArcPoints(signedId, points) : 0;
}
int LayerFeatureSource::PolygonArea(int id, double& out, int children, int mode) const {
  return m_layer ? ::GetPolArea(*m_layer, id, out, children, mode) : 0;
}
int LayerFeatureSource::PolygonPerimeter(int id, double& out) const {
  return m_layer ? ::GetPolPerimeter(*m_layer, id, out) : 0;
}
int LayerFeatureSource::PolygonPoints(int id, HxArray<_FPOINT>& points, int holes, int reversed) const {
  return m_layer ? ::GetPolPoints(*m_layer, id, points, holes, reversed) : 0;
}
int LayerFeatureSource::PolygonPointsWithHoles(int id, HxArray<_FPOINT>& points, int children, int option) const {
  return m_layer ? ::GetPolPointsWithHoles(*m_layer, id, points, children, option, nullptr) : 0;
}
int LayerFeatureSource::PolygonContains(const _FPOINT& p, int id, int flags) const {
  return m_layer ? m_layer->PolContainsPoint(p, id, flags) : 0;
}
int LayerFeatureSource::ObliqueGrid(std::vector<_NRMPNT>& points,
                                    std::vector<std::pair<_FPOINT, _FPOINT>>& segments) const {
  // Both lists come from a single call. Without a layer they keep what they held, so a caller that
  // reuses them goes by the returned 0.
  return m_layer ? LayerObliqueGrid(*m_layer, points, segments) : 0;
}
