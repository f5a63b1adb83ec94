// FeatureSource: what a drawer reads of the document it draws. A source
// says what it is in one call (Describe: its extent, frame, ID, display
// switch, scale range, label switches and title), counts its elements of a
// kind (Count), and answers a query of one kind inside a box with a cursor
// of features (Features): each an ID, a box, a geometry view (an arc's
// vertices, a point's position, a triangle's corners), the element's flag
// bits, its row in the document's attribute table and, for its labels, that
// row as the labels read it (FeatureLabelRow: the label text and the values
// of the label fields). The painter never reaches into the document through
// this interface.
//
// Vector layers of a project and the layers of wide-area slots are read
// through LayerFeatureSource (project/LayerFeatureSource.h); drawing layers,
// quick shapes and editing shapes through the shape sources
// (project/ShapeFeatureSources.h), a triangulated network through
// TinFeatureSource (project/TinFeatureSource.h). What only a layer holds
// (its records by ID, unions, mesh cells, attribute tables, label texts,
// settings and display records) is the layer source's own, reached from
// any source through LayerSource() (null for the other documents).
//
// Threads: every member is const and reads only. A source writes nothing,
// neither in itself nor in the document, so any number of paints may read
// one document through their own sources at once, as long as nobody changes
// the document meanwhile (the project lock held shared). Features handed
// out stay valid while the document is not changed; a cursor reads its
// source, which must outlive it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "style/ScaleDispControl.h"
#include "util/HxRecords.h"

class CoordInfo;
class LayerFeatureSource;
struct FeatureShapeStyle;

// The element kinds of the documents that are not vector layers (the
// layer kinds are KIND_ARC ... of layer/LayerRecords.h).
enum FeatureSourceKind : int {
  kSourceShape = 101,     // an element of a drawing layer, a quick-shape set or the editing shapes
  kSourceTriangle = 102,  // a triangle of a network
  kSourcePoint = 103,     // a point of a network
};

// What a source is, in one value: a source without a document reads as
// all zero (no extent, no frame, hidden, not live, no title).
struct SourceInfo {
  int hasBounds = 0;                         // whether the document has a frame extent
  _FRECT bounds;                             // that extent
  const CoordInfo* frame = nullptr;          // the frame its coordinates are in (kind, zone, datum, scale)
  int documentId = 0;                        // the ID the document is known by in its project (0: none)
  int shown = 0;                             // its own display switch
  const ScaleDispControl* scale = nullptr;   // its scale range (never null: a range of none without one)
  int polygonFillLevel = 0;                  // the fill level (0 to 3: draw codes 301 to 304) of its polygons
  int noTextAlign = 0;                       // labels not turned with the map
  int textInScreen = 0;                      // labels kept inside the picture
  bool live = false;                         // still a document its project holds
  std::u16string title;                      // the title it is known by; empty when none
};

// What Count counts.
enum class FeatureCount {
  kAny,      // whether any element of the kind is live
  kStored,   // the highest ID the kind may hold (records stored, deleted ones included)
  kLive,     // live elements of the kind
  kRecords,  // records of the kind (deleted ones included)
};

// A ring of a polygon as the arcs that bound it: signed arc IDs, a
// negative one walked from its last vertex to its first.
struct FeatureRing {
  const int32_t* arcs = nullptr;
  int count = 0;
};

// An arc a ring runs along: its stored vertices (at least two) and its box,
// not copied (valid while the document is not changed).
struct FeatureArc {
  const _FPOINT* points = nullptr;
  int count = 0;
  const _FRECT* box = nullptr;
};

// Where the rings of a source's polygons are read: the arcs their IDs name
// and the outlines of the polygons inside them.
class FeatureRingReader {
public:
  virtual ~FeatureRingReader() = default;
  // The live arc a signed arc ID names; false for a missing or dead arc or
  // one of fewer than two vertices.
  virtual bool RingArc(int32_t ref, FeatureArc& out) const = 0;
  // The outline of the polygon of that ID; false when it is missing or
  // dead or has no outline.
  virtual bool Outline(int polygon, FeatureRing& out) const = 0;
};

// A polygon's rings: its outline, and its holes (the polygons directly
// inside it, as its record lists them, dead ones included), read through
// the source's ring reader without copying a vertex.
struct FeatureRings {
  FeatureRing outline;
  const int32_t* holes = nullptr;  // the IDs of the polygons inside
  int holeCount = 0;
  const FeatureRingReader* reader = nullptr;
  bool Arc(int32_t ref, FeatureArc& out) const { return reader && reader->RingArc(ref, out); }
  // The outline of hole i (0 up, below holeCount); false for a polygon
  // that gives none.
  bool Hole(int i, FeatureRing& out) const {
    return reader && holes && i >= 0 && i < holeCount && reader->Outline(holes[i], out);
  }
};

// What chooses an element's pen, brush or symbol: the render key its
// attribute row gives in the key field the query names (see
// FeatureStyleKeyField), when the row has a value there.
struct FeatureStyleKey {
  bool given = false;
  int key = 0;
};

// What an element's label shows: the label fields of its attribute row
// (`values`, ended by -1), its ID, its position and height and the measures
// given, as items joined by the separator.
struct FeatureLabelAsk {
  _FPOINT at;                          // the label's map point (the position shown)
  bool showId = false, showCoord = false, showHeight = false;
  const double* area = nullptr;        // the measures shown, when given
  const double* length = nullptr;
  bool rowFields = false;              // whether the row's fields are read at all
  const int* values = nullptr;         // the label fields, ended by -1, or null
  const char16_t* separator = nullptr;  // null: one item a line
  int hideMask = 0;                    // the field switches that hide a field from the text (bit 1: not printed)
};

// How a label reads a field of its row.
enum class FeatureFieldForm {
  kStored,     // the stored value itself: `stored`, `size` bytes (`cmyk`: a colour kept as CMYK)
  kInteger,    // as a whole number: `integer`
  kNumber,     // as a number: `number`
  kColour,     // as a colour, 0x00BBGGRR: `integer`
  kText,       // as its text: `text`
  kGivenNumber,  // as a number when the row holds one: `number`; false for an empty (null) value
  kRenderKey,  // the render key the field gives the row (the table's key floor applied): `integer`;
               // false when it gives none
  kShown,      // the value the cell shows, links to other tables followed: `stored`, `size` bytes (the
               // size of the field it is kept in); false when there is none
  kChartParts,  // as kShown, and `parts`: the values of the parts of the field's chart (FeatureFieldInfo
                // `chart`), read in the row the value is kept in; false without a value or a chart
  kLabelText,  // as a label shows it: its display text (list items joined by the separator) cut at
               // kLabelTextUnits, "\n" pairs made line feeds: `text`
};

// The longest text a label shows of one field, in UTF-16 units.
inline constexpr int kLabelTextUnits = 3968;

// A field's value in a row as FeatureFieldForm says; what the form does
// not fill stays empty. `stored` is the document's own (valid while it is
// not changed).
struct FeatureFieldValue {
  const void* stored = nullptr;
  int size = 0;
  bool cmyk = false;
  int64_t integer = 0;
  double number = 0;
  std::u16string text;
  std::vector<double> parts;
};

class KvtChartDef;
class KvtNoteDef;

// What a field holds, as the painter picks its render fields (the key, the
// size, the turn, the switch, the colour and the text size of an element).
enum class FeatureFieldType : uint8_t {
  kOther,
  kInteger,
  kIntegerZeroForward,  // a whole number shown with leading zeros
  kNumeric,
  kEnum,
  kReal,
  kBool,
  kColour,
  kRotation,
  kTextSize,
};

// What the table of the labels' rows says of one of its fields.
struct FeatureFieldInfo {
  bool table = false;          // the kind has a table at all
  int fieldCount = 0;          // the table's fields (for any field asked, -1 too)
  bool given = false;          // the field is one of it
  bool html = false;           // its text is marked up
  bool hiddenInPrint = false;  // left out of printed labels
  const KvtNoteDef* note = nullptr;  // a note field's valid definition (the fields of its parts)
  const KvtChartDef* chart = nullptr;  // a chart field's definition (links followed), when it has one
  uint8_t chartSets = 0;       // a chart field's display sets: bit 0 the foreground, bit 1 the background
  FeatureFieldType type = FeatureFieldType::kOther;
  bool wholeNumber = false;    // its values are kept as whole numbers (an integer or a type built on it)
  bool renderKey = false;      // the table marks it as the render key (the main key)
  bool renderValue = false;    // the table marks it as a render value (the sub key: size, turn, colour ...)
};

// Where a source's label rows are read: the fields of an element's
// attribute row, its label text (those fields and what the label request
// adds to them), and what the row's table says of its fields and itself.
// A kind without a table reads as empty rows.
class FeatureRowReader {
public:
  virtual ~FeatureRowReader() = default;
  // The label text of the element of that kind and ID as `ask` asks for it
  // (false: nothing to show); `html` (when given) says whether the text is
  // marked up.
  virtual bool LabelText(int kind, int id, const FeatureLabelAsk& ask, std::u16string& out, int* html) const = 0;
  // Field `field` (0 up) of the element's row read as `form`, `separator`
  // joining the items of a list (kLabelText; null: new lines). False, the
  // value empty, when the kind has no table, the field is not one of it or
  // the row is not one of its rows; an empty value reads as empty (no
  // stored bytes, 0, no text).
  virtual bool FieldValue(int kind, int id, int field, FeatureFieldForm form, const char16_t* separator,
                          FeatureFieldValue& out) const = 0;
  virtual FeatureFieldInfo FieldInfo(int kind, int field) const = 0;
  // The field of that name (-1: none).
  virtual int FieldNamed(int kind, const char16_t* name) const = 0;
  // The table's keyed settings, or the default (also without a table).
  virtual int TableSetting(int kind, const char16_t* key, int defaultValue) const = 0;
  virtual std::u16string TableSettingText(int kind, const char16_t* key, const char16_t* defaultValue) const = 0;
};

// An element's attribute row as its labels read it: valid while the
// document is not changed (a label kept for later may hold it). A row of
// no reader reads as a kind without a table.
struct FeatureLabelRow {
  const FeatureRowReader* reader = nullptr;
  int kind = 0;
  int id = 0;
  bool LabelText(const FeatureLabelAsk& ask, std::u16string& out, int* html) const {
    return reader && reader->LabelText(kind, id, ask, out, html);
  }
  bool Value(int field, FeatureFieldForm form, FeatureFieldValue& out, const char16_t* separator = nullptr) const {
    out = FeatureFieldValue{};
    return reader && reader->FieldValue(kind, id, field, form, separator, out);
  }
  // The field's stored value when it is a record of `size` bytes (its first
  // word its size); null otherwise.
  const void* Record(int field, int size) const {
    FeatureFieldValue v;
    if (!Value(field, FeatureFieldForm::kStored, v) || !v.stored || v.size < size || size < 4) return nullptr;
    int32_t lead = 0;
    std::memcpy(&lead, v.stored, sizeof lead);
    return lead == size ? v.stored : nullptr;
  }
  int64_t Integer(int field) const {
    FeatureFieldValue v;
    Value(field, FeatureFieldForm::kInteger, v);
    return v.integer;
  }
  double Number(int field) const {
    FeatureFieldValue v;
    Value(field, FeatureFieldForm::kNumber, v);
    return v.number;
  }
  std::u16string Text(int field, FeatureFieldForm form = FeatureFieldForm::kText,
                      const char16_t* separator = nullptr) const {
    FeatureFieldValue v;
    Value(field, form, v, separator);
    return std::move(v.text);
  }
  FeatureFieldInfo Field(int field) const { return reader ? reader->FieldInfo(kind, field) : FeatureFieldInfo{}; }
  bool HasTable() const { return Field(-1).table; }
  int FieldNamed(const char16_t* name) const { return reader ? reader->FieldNamed(kind, name) : -1; }
  int Setting(const char16_t* key, int defaultValue) const {
    return reader ? reader->TableSetting(kind, key, defaultValue) : defaultValue;
  }
  std::u16string SettingText(const char16_t* key, const char16_t* defaultValue) const {
    return reader ? reader->TableSettingText(kind, key, defaultValue) : std::u16string(defaultValue ? defaultValue : u"");
  }
};

// One feature as a cursor hands it out.
struct FeatureView {
  int id = 0;                       // its ID in the document (1 up)
  _FRECT box;                       // its box; a point's position twice
  const _FPOINT* points = nullptr;  // its geometry: an arc's vertices, a point's position, a triangle's corners
  int pointCount = 0;               // (polygons: none here; their rings are in `rings`)
  _FPOINT held[3];                  // what the view holds itself (a packed point's position, a
                                    // triangle's corners): `points` may point here
  FeatureRings rings;               // a polygon's rings (kFeatureGeometry)
  _FPOINT labelAt;                  // an arc's or a polygon's stored point (z 0: none)
  int level = 0;                    // polygons in paint order: the depth in the polygon tree (1 outermost)
  int arcCount = 0;                 // a node's: the arcs that meet at it
  uint32_t flags = 0;               // the element's flag bits (layer kinds)
  int row = 0;                      // its row in the kind's attribute table (the ID for layer kinds)
  FeatureStyleKey style;            // its render key (kFeatureStyleKey)
  int kind = 0;                     // the kind asked for
  FeatureLabelRow labelRow;         // its row for its labels and their text (kFeatureLabelText)
  // The element's stored record as an identity: the same address while
  // the document is unchanged (never read through).
  const void* record = nullptr;
  // The style a shape element carries (kFeatureShapeStyle; the shape
  // documents only, draw/FeatureShapeStyle.h): the cursor's own, changing
  // with the next feature.
  const FeatureShapeStyle* shape = nullptr;
};

// The fields a query asks for beyond the ID and the box.
enum FeatureFields : unsigned {
  kFeatureIds = 0,
  kFeatureGeometry = 1,      // points and pointCount; a polygon's rings
  kFeaturePaintOrder = 2,    // polygons in the order a map paints them: the polygon tree level by level
                             // (outermost first; within a level depth first, the last child first), each
                             // with its level; not ID order
  kFeatureStyleKey = 4,      // the style key from the key field in bits 16 up (FeatureStyleKeyField)
  kFeatureLabelText = 8,     // the row for the labels (their text and fields)
  kFeatureShapeStyle = 16,   // a shape element's own style (`shape`)
};

// The fields of a query for the style key from attribute field `field`
// (0 up); no style key for a negative field.
inline unsigned FeatureStyleKeyField(int field) {
  return field < 0 || field > 0xFFFE ? 0u : (kFeatureStyleKey | (static_cast<unsigned>(field) + 1) << 16);
}
// The key field a query names; -1 for none.
inline int FeatureKeyFieldOf(unsigned fields) {
  return (fields & kFeatureStyleKey) ? static_cast<int>(fields >> 16) - 1 : -1;
}

// A box that meets every box: the query for every element, whatever its box.
inline _FRECT FeatureBoxEverywhere() {
  constexpr double kAll = std::numeric_limits<double>::infinity();
  return _FRECT(-kAll, -kAll, kAll, kAll);
}

// The features of one query in ID order: Next() gives the next one, or
// null past the last (and from then on). The view handed out is the
// cursor's own and changes with the next call.
class FeatureCursor {
public:
  // A step fills the view with the next feature and returns true, or
  // returns false when there is none.
  using Step = std::function<bool(FeatureView&)>;
  FeatureCursor() = default;
  explicit FeatureCursor(Step step) : m_step(std::move(step)) {}
  const FeatureView* Next() {
    if (!m_step) return nullptr;
    if (m_step(m_view)) return &m_view;
    m_step = nullptr;
    return nullptr;
  }

private:
  Step m_step;
  FeatureView m_view;
};

class FeatureSource {
public:
  virtual ~FeatureSource() = default;

  // What the document is, as a whole.
  virtual SourceInfo Describe() const;
  // The count of the kind's elements; 0 for a kind the document has none of.
  virtual int Count(int kind, FeatureCount what) const;
  // The live elements of the kind that are not hidden and whose box (an
  // arc's or a polygon's; a node's or point's position) meets `box`, ends
  // included, in ID order. `fields` (FeatureFields) says what to fill
  // beyond the ID, the box, the flags and the row.
  virtual FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const;
  // The layer source when the document is a vector layer; null otherwise.
  virtual const LayerFeatureSource* LayerSource() const { return nullptr; }
};

// A source of no document but a title: output that an export device
// gathers under a name of its own (the pictures of a map, the levels of an
// image catalogue), read as an empty layer with that title.
class TitledFeatureSource final : public FeatureSource {
public:
  explicit TitledFeatureSource(std::u16string title) : m_title(std::move(title)) {}
  SourceInfo Describe() const override;

private:
  std::u16string m_title;
};
