// FeatureSource: what a drawer reads of the document it draws. The painter
// asks a source for the elements of one kind inside a box, their records,
// their attribute table (render keys and label fields), their label texts
// and the measures labels show; it never reaches into the document itself.
// Vector layers of a project and the layers of wide-area slots are read
// through LayerFeatureSource (project/LayerFeatureSource.h); drawing layers,
// quick shapes and editing shapes through the shape sources
// (project/ShapeFeatureSources.h), a triangulated network through
// TinFeatureSource (project/TinFeatureSource.h). Those give the element
// kinds below and their records by ID; every member a document does not
// hold reads as empty, so a source overrides only what its document has.
//
// Threads: every member is const and reads only. A source writes nothing,
// neither in itself nor in the document, so any number of paints may read
// one document through their own sources at once, as long as nobody changes
// the document meanwhile (the project lock held shared). Records returned
// stay valid while the document is not changed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geom/Outcode.h"
#include "layer/FieldRoles.h"
#include "layer/LayerDisp.h"
#include "layer/LayerRecords.h"
#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"
#include "util/HxRect.h"

class CoordInfo;
class KvtDb;
class KvtImage;
class KvtMgr;
class RenderParams;

// The element kinds of the documents that are not vector layers (the
// layer kinds are KIND_ARC ... of layer/LayerRecords.h).
enum FeatureSourceKind : int {
  kSourceShape = 101,     // an element of a drawing layer, a quick-shape set or the editing shapes
  kSourceTriangle = 102,  // a triangle of a network
  kSourcePoint = 103,     // a point of a network
};

// A document's background image as it holds it: its pixels (a packed DIB,
// owned by the document and valid while it is not changed), whether they
// are CMYK, and the raster image document behind them (its own extent,
// title and compression; null when the image is not one). No pixels:
// nothing to draw.
struct FeatureSourceImage {
  const BITMAPINFOHEADER* dib = nullptr;
  bool cmyk = false;
  const KvtImage* document = nullptr;
};

class FeatureSource {
public:
  virtual ~FeatureSource() = default;

  // ---- the document as a whole ----------------------------------------------------------------
  // The extent of the document's frame; 0 when it has none.
  virtual int Bounds(_FRECT& out) const;
  // The frame its coordinates are in (kind, zone, datum, reference scale);
  // null when it has none of its own.
  virtual const CoordInfo* Frame() const { return nullptr; }
  // The ID the document is known by in its project (0: none).
  virtual int DocumentId() const { return 0; }
  // Its own display switch and scale range.
  virtual int Shown() const { return 0; }
  virtual const ScaleDispControl& ScaleControl() const;
  // Whether any element of the kind (arcs, nodes, points, polygons) is live.
  virtual int Any(int kind) const;
  // The fill level (0 to 3: draw codes 301 to 304) its polygons are filled at.
  virtual int PolygonFillLevel() const { return 0; }
  // Its label switches: labels not turned with the map, labels kept inside the picture.
  virtual int NoTextAlign() const { return 0; }
  virtual int TextInScreen() const { return 0; }
  // Whether polygons are filled at the level: its fill level, and one is live.
  bool FillsAtLevel(int level) const { return PolygonFillLevel() == level && Any(KIND_POL); }
  // Whether the document is still one its project holds (a layer not yet
  // let go of); a source without a document is not.
  virtual bool Live() const { return false; }
  // The title it is known by (display modes and wide-area templates find
  // it by that); empty when none.
  virtual std::u16string Title() const { return {}; }
  // Its keyed settings ("NoPrint", the map-link keys ...), or the default.
  virtual int SettingInt(const char16_t* key, int defaultValue) const;
  virtual std::u16string SettingString(const char16_t* key, const char16_t* defaultValue) const;

  // ---- how it is drawn -------------------------------------------------------------------------
  // Its own display record of the kind (arcs, nodes, polygons, points,
  // mesh) for the front (bk 0) or back slot; null when it has none.
  virtual const LayerDisp* DisplayRecord(int kind, int bk) const;
  // The style table its own settings name for the kind, found in `project`
  // as the document's searches find it; null when it names none.
  virtual RenderParams* OwnRenderParams(int kind, KvtMgr* project) const;
  // The settings of its background image (a view of the stored record).
  virtual const LayerBkImage& BackgroundImageRecord() const;
  // Its background image, read from its file at the first ask (one load at
  // a time, shared by every paint); `flags` as the document's loader takes them.
  virtual FeatureSourceImage BackgroundImage(int flags) const;

  // ---- counts -----------------------------------------------------------------------
  // The highest ID the kind may hold (arcs, nodes, points, polygons): records
  // stored, deleted ones included; 0 for other kinds.
  virtual int StoredCount(int kind) const;
  // The number of records in the kind's table (deleted ones included); -1
  // when the document has no such table.
  virtual int TableCount(int kind) const;
  // Live elements of the kind (raw 0), or records (raw 1).
  virtual int ElementCount(int kind, int raw) const;
  // Whether any union of the kind (1 to 4; 0 any) is live.
  virtual int AnyUnion(int kind) const;
  // Whether any live polygon has a flag bit of the mask.
  virtual int AnyPolygonFlagged(int mask) const;

  // ---- records by ID (null when there is none; raw 1 also gives deleted records) ----
  virtual const _ARC* Arc(int id, int raw) const;
  virtual const _NODE* Node(int id, int raw) const;
  virtual const _POL* Polygon(int id, int raw) const;
  virtual const _PNT* Point(int id, int raw) const;
  virtual const _NRMPNT* NormalPoint(int id, int raw) const;
  virtual const _UNION* Union(int kind, int id, int raw) const;
  // The union of the kind an element belongs to (0: none); isPilot, when
  // given, says whether the element is the union's pilot.
  virtual int UnionOf(int kind, int element, int* isPilot) const;

  // ---- mesh cells ------------------------------------------------------------------------
  virtual int MeshColumns() const { return 0; }
  virtual int MeshRows() const { return 0; }
  virtual int MeshCellCount() const { return 0; }  // live cells
  virtual const _MESHCELL* MeshCell(int id) const;

  // ---- attribute tables: the fields render keys and label texts come from ----------------
  virtual KvtDb* Table(int kind) const;
  // The roles of the kind's fields in drawing (render keys, label texts,
  // circles, charts ...) and the label value fields.
  virtual int FieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                         int hideMask, int level) const;

  // ---- label texts and the measures they show ----------------------------------------------
  // The label text of an element from the attribute row's fields `values`,
  // with its ID, position, height, area and length as asked.
  virtual int LabelText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                        const double* length, KvtDb* table, const int* values, int* html,
                        const char16_t* separator, int hideMask, std::u16string& out) const;
  // The label point of an arc, its segment and the direction there.
  virtual int ArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const;
  virtual bool ArcAngle(int id, double* angle, int mode) const;
  virtual int ArcLength(int id, double& out) const;
  // An arc's vertices appended, in reverse for a negative ID.
  virtual int AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const;
  virtual int PolygonArea(int id, double& out, int children, int mode) const;
  // A polygon's boundary as one point list (with its holes when asked,
  // reversed when asked); 0 when it has none.
  virtual int PolygonPoints(int id, HxArray<_FPOINT>& points, int holes, int reversed) const;
  // The outer ring, then (with `children`) each hole's ring reversed and
  // the outer ring's first point again: one closed run for the even-odd rule.
  virtual int PolygonPointsWithHoles(int id, HxArray<_FPOINT>& points, int children, int option) const;
  // Whether a point lies inside a polygon (> 0), on its boundary or outside
  // as the document's own test answers with `flags`.
  virtual int PolygonContains(const _FPOINT& p, int id, int flags) const;
  virtual int PolygonPerimeter(int id, double& out) const;
  // The oblique-grid lines and the normal points to mark.
  virtual int ObliqueGrid(std::vector<_NRMPNT>& points,
                          std::vector<std::pair<_FPOINT, _FPOINT>>& segments) const;

  // ---- elements inside a box ----------------------------------------------------------------
  // Calls visit(id) for each live element of the kind (arcs, nodes, points,
  // polygons, and the kinds of the other documents) that is not hidden (flag
  // bit 1) and whose box (an arc's or a polygon's; a node's or point's
  // position) meets `box`, ends included, in ID order, until visit returns false.
  template <class Visit>
  void ForEachIn(int kind, const _FRECT& box, Visit visit) const;

  // ---- the elements of the other documents (FeatureSourceKind) ----------------------------
  // The box of a live, shown element of one of those kinds (a point: its
  // position twice); 0 when there is no such element with the ID. The IDs
  // run from 1 to StoredCount(kind).
  virtual int ElementBox(int kind, int id, _FRECT& box) const;
  // Calls visit(id) for each live, shown element of the kind, whatever its
  // box, in ID order, until visit returns false.
  template <class Visit>
  void ForEachShown(int kind, Visit visit) const;
};

// A source of no document but a title: output that an export device
// gathers under a name of its own (the pictures of a map, the levels of an
// image catalogue), read as an empty layer with that title.
class TitledFeatureSource final : public FeatureSource {
public:
  explicit TitledFeatureSource(std::u16string title) : m_title(std::move(title)) {}
  std::u16string Title() const override { return m_title; }

private:
  std::u16string m_title;
};

template <class Visit>
void FeatureSource::ForEachIn(int kind, const _FRECT& box, Visit visit) const {
  _FRECT overlap;
  const int n = StoredCount(kind);
  for (int id = 1; id <= n; ++id) {
    bool shown = false;
    if (kind == KIND_ARC) {
      const _ARC* a = Arc(id, 0);
      shown = a && a->Status == 1 && !(a->Flag & 2) && RectIntersect(overlap, a->Box, box);
    } else if (kind == KIND_POL) {
      const _POL* p = Polygon(id, 0);
      shown = p && p->Status == 1 && !(p->Flag & 2) && RectIntersect(overlap, p->Box, box);
    } else if (kind == KIND_NODE) {
      const _NODE* p = Node(id, 0);
      shown = p && p->Status == 1 && !(p->Flag & 2) && !PointOutcode(p->P, box);
    } else if (kind == KIND_PNT) {
      const _PNT* p = Point(id, 0);
      shown = p && p->Status == 1 && !(p->Flag & 2) && !PointOutcode(p->GetP(), box);
    } else {
      _FRECT b;
      shown = ElementBox(kind, id, b) && !RectOutcode(b, box);
    }
    if (shown && !visit(id)) return;
  }
}

template <class Visit>
void FeatureSource::ForEachShown(int kind, Visit visit) const {
  _FRECT b;
  const int n = StoredCount(kind);
  for (int id = 1; id <= n; ++id)
    if (ElementBox(kind, id, b) && !visit(id)) return;
}
