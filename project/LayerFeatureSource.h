// LayerFeatureSource: a vector layer (KvtLayer) read as a feature source,
// for the layers of a project and the layers of wide-area slots alike. It
// holds only the layer it reads (not owned) and reads only const members,
// and makes for itself, at the first question, the index of the layer's
// union members, kept while it reads that layer: a source belongs to one
// paint (so the index is its own), and a paint starts from no layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "draw/FeatureSource.h"
#include "layer/FieldRoles.h"
#include "layer/LayerDisp.h"
#include "layer/LayerRecords.h"
#include "platform/win/WinTypes.h"
#include "util/HxArray.h"

class KvtDb;
class KvtImage;
class KvtLayer;
class KvtMgr;
class RenderParams;

// A layer's background image as it holds it: its pixels (a packed DIB,
// owned by the layer and valid while it is not changed), whether they are
// CMYK, and the raster image document behind them (its own extent, title
// and compression; null when the image is not one). No pixels: nothing to draw.
struct FeatureSourceImage {
  const BITMAPINFOHEADER* dib = nullptr;
  bool cmyk = false;
  const KvtImage* document = nullptr;
};

// The frame a layer's coordinates are in (the layer itself); null for none.
const CoordInfo* FrameOf(const KvtLayer* layer);

// A mesh cell's flags (KIND_MESH): it is selected in the cells' table.
inline constexpr uint32_t kMeshCellSelected = 1;

// The features of KIND_MESH are the layer's live mesh cells: each cell's box
// on the grid over the layer's bounds, with kFeatureGeometry its outline as
// a closed ring of five points (the cursor's own), and its row in the cells'
// table, read through the source's row reader (kFeatureLabelText).
class LayerFeatureSource final : public FeatureSource, private FeatureRingReader, private FeatureRowReader {
public:
  LayerFeatureSource() = default;
  explicit LayerFeatureSource(const KvtLayer* layer) : m_layer(layer) {}

  const KvtLayer* Layer() const { return m_layer; }
  void SetLayer(const KvtLayer* layer) {
    if (layer != m_layer)
      for (auto& index : m_unionOf) index.clear();
    m_layer = layer;
  }

  // The source's answers (see FeatureSource).
  SourceInfo Describe() const override;
  int Count(int kind, FeatureCount what) const override;
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override;
  const LayerFeatureSource* LayerSource() const override { return this; }
  // The rings of its polygons (see FeatureRingReader).
  bool RingArc(int32_t ref, FeatureArc& out) const override;
  bool Outline(int polygon, FeatureRing& out) const override;
  // The label text of an element of the kind as `ask` says (its row read
  // from the kind's attribute table); false when it shows nothing. *html,
  // when given, says whether the text is HTML.
  bool LabelText(int kind, int id, const FeatureLabelAsk& ask, std::u16string& out, int* html) const override;
  // The label fields of the rows, and what the kind's table says of its
  // fields and itself (see FeatureRowReader).
  bool FieldValue(int kind, int id, int field, FeatureFieldForm form, const char16_t* separator,
                  FeatureFieldValue& out) const override;
  FeatureFieldInfo FieldInfo(int kind, int field) const override;
  int FieldNamed(int kind, const char16_t* name) const override;
  int TableSetting(int kind, const char16_t* key, int defaultValue) const override;
  std::u16string TableSettingText(int kind, const char16_t* key, const char16_t* defaultValue) const override;
  // The row an element's labels read, for a label reached by its ID (a
  // union's pick); a feature of a kFeatureLabelText query carries its own.
  FeatureLabelRow LabelRow(int kind, int id) const { return FeatureLabelRow{this, kind, id}; }

  // ---- the layer as a whole (each also in Describe) ----
  int Bounds(_FRECT& out) const;
  const CoordInfo* Frame() const;
  int DocumentId() const;
  int Shown() const;
  const ScaleDispControl& ScaleControl() const;
  int Any(int kind) const;
  int PolygonFillLevel() const;
  int NoTextAlign() const;
  int TextInScreen() const;
  bool Live() const;
  std::u16string Title() const;
  // Whether polygons are filled at the level: its fill level, and one is live.
  bool FillsAtLevel(int level) const { return PolygonFillLevel() == level && Any(KIND_POL); }
  // Its keyed settings ("NoPrint", the map-link keys ...), or the default.
  int SettingInt(const char16_t* key, int defaultValue) const;
  std::u16string SettingString(const char16_t* key, const char16_t* defaultValue) const;
  // ---- how it is drawn ----
  // Its own display record of the kind (arcs, nodes, polygons, points,
  // mesh) for the front (bk 0) or back slot; null when it has none.
  const LayerDisp* DisplayRecord(int kind, int bk) const;
  // The style table its own settings name for the kind, found in `project`
  // as the layer's searches find it; null when it names none.
  RenderParams* OwnRenderParams(int kind, KvtMgr* project) const;
  // The settings of its background image (a view of the stored record),
  // and the image, read from its file at the first ask (one load at a
  // time, shared by every paint); `flags` as the layer's loader takes them.
  const LayerBkImage& BackgroundImageRecord() const;
  FeatureSourceImage BackgroundImage(int flags) const;
  // ---- counts ----
  // The highest ID the kind may hold (arcs, nodes, points, polygons, mesh cells): records
  // stored, deleted ones included; 0 for other kinds.
  int StoredCount(int kind) const;
  // The number of records in the kind's table (deleted ones included); -1
  // when the layer has no such table.
  int TableCount(int kind) const;
  // Live elements of the kind (raw 0), or records (raw 1).
  int ElementCount(int kind, int raw) const;
  // Whether any union of the kind (1 to 4; 0 any) is live; whether any
  // live polygon has a flag bit of the mask.
  int AnyUnion(int kind) const;
  int AnyPolygonFlagged(int mask) const;

  // ---- records by ID (null when there is none; raw 1 also gives deleted records) ----
  const _ARC* Arc(int id, int raw) const;
  const _NODE* Node(int id, int raw) const;
  const _POL* Polygon(int id, int raw) const;
  const _PNT* Point(int id, int raw) const;
  const _NRMPNT* NormalPoint(int id, int raw) const;
  const _UNION* Union(int kind, int id, int raw) const;
  // The union of the kind an element belongs to (0: none); isPilot, when
  // given, says whether the element is the union's pilot.
  int UnionOf(int kind, int element, int* isPilot) const;

  // ---- the mesh grid (its cells are the features of KIND_MESH) ----
  int MeshColumns() const;
  int MeshRows() const;

  // ---- attribute tables: the fields render keys and label texts come from ----
  KvtDb* Table(int kind) const;
  // The roles of the kind's fields in drawing (render keys, label texts,
  // circles, charts ...) and the label value fields.
  int FieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                 int hideMask, int level) const;

  // ---- label texts and the measures they show ----
  // The label text of an element from the attribute row's fields `values`,
  // with its ID, position, height, area and length as asked.
  int LabelText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                const double* length, KvtDb* table, const int* values, int* html, const char16_t* separator,
                int hideMask, std::u16string& out) const;
  // The label point of an arc, its segment and the direction there.
  int ArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const;
  bool ArcAngle(int id, double* angle, int mode) const;
  int ArcLength(int id, double& out) const;
  // An arc's vertices appended, in reverse for a negative ID.
  int AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const;
  int PolygonArea(int id, double& out, int children, int mode) const;
  int PolygonPerimeter(int id, double& out) const;
  // A polygon's boundary as one point list (with its holes when asked,
  // reversed when asked); 0 when it has none.
  int PolygonPoints(int id, HxArray<_FPOINT>& points, int holes, int reversed) const;
  // The outer ring, then (with `children`) each hole's ring reversed and
  // the outer ring's first point again: one closed run for the even-odd rule.
  int PolygonPointsWithHoles(int id, HxArray<_FPOINT>& points, int children, int option) const;
  // Whether a point lies inside a polygon (> 0), on its boundary or outside
  // as the layer's own test answers with `flags`.
  int PolygonContains(const _FPOINT& p, int id, int flags) const;
  // The oblique-grid lines and the normal points to mark.
  int ObliqueGrid(std::vector<_NRMPNT>& points,
                  std::vector<std::pair<_FPOINT, _FPOINT>>& segments) const;

private:
  // A polygon's view: its ID, box, flags, stored label point and record,
  // and with `geometry` its rings.
  void FillPolygonView(int id, const _POL& p, bool geometry, FeatureView& f) const;
  // The polygons of the box in paint order (kFeaturePaintOrder).
  FeatureCursor PolygonsInPaintOrder(const _FRECT& box, unsigned fields) const;
  // The live mesh cells whose box meets the box (KIND_MESH).
  FeatureCursor MeshCells(const _FRECT& box, unsigned fields) const;
  // Every polygon of the tree as (ID, level) in paint order: level by
  // level, within a level in the tree walk's order.
  void WalkPaintOrder(std::vector<std::pair<int, int>>& order) const;

  const KvtLayer* m_layer = nullptr;
  // For member kinds 1 to 4: the union of each element ID below the index's
  // size, negated for the union's pilot, 0 for none; empty until asked.
  mutable std::vector<int> m_unionOf[5];
};

// The layer records a source reads: its own when it is a layer source,
// otherwise those of no layer (every record and count reads as empty).
const LayerFeatureSource& LayerRecordsOf(const FeatureSource& source);
