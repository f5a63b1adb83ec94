// Quick shapes: the light overlay drawings that pages put on the map (lines,
// rectangles, circles, polygons, markers, texts and pattern symbols) and the
// set that holds them, KvtQShape. Every project owns one set; the server
// also makes sets of its own for its objects and for the ".qshp" files that
// sessions share. A set's binary form, file form and form inside a project
// are one XML text (QShapeXml.cpp); single elements travel in a small binary
// record (undo steps, copies; QShapeElm.cpp). The list operations, merge and
// query outputs are QShapeOps.cpp, the position searches QShapeHit.cpp.
//
// Threads: a set has no lock. The registry is locked; a set that several
// sessions share is guarded by its cache entry (server/QSCache.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "util/HxRecords.h"

class CFile;
class HxXmlWriter;
class KvtLayer;
class KvtMgr;
class RenderParams;
struct _COORDINFO;

// The clock that stamps new elements: seconds since 1970-01-01 UTC. Null
// puts the system clock back. Tests pin it; set it before any thread uses it.
using QShapeClock = int64_t (*)();
void QShapeSetClock(QShapeClock clock);
int64_t QShapeNow();

// Bounds of what one set may take from outside text and records.
inline constexpr int kQShapeMaxPoints = 100000;      // points of one element
inline constexpr int kQShapeMaxText = 65536;         // UTF-16 units of one text or memo
inline constexpr int kQShapeMaxEntries = 1000000;    // entries of one set

struct QShapeMemo {
  int32_t Type = 0;
  std::u16string Text;
  bool IsEmpty() const { return Type == 0 && Text.empty(); }
};

class QShapeElm {
public:
  QShapeElm();
  virtual ~QShapeElm() = default;
  QShapeElm& operator=(const QShapeElm&) = delete;

  // The binary element record, appended to `out` / read from the bytes of one
  // record; Read gives 0 for a record that runs past the bytes present.
  void AppendRecord(std::vector<uint8_t>& out) const;
  int ReadRecord(const uint8_t* bytes, size_t count);
  // The same over a file: Write appends at the position, Read takes the rest.
  int Write(CFile* file) const;
  int Read(CFile* file);

  // 0 when the element has no box; else the box in `out` and 1.
  virtual int GetBounds(_FRECT& out) const;
  virtual int IsV() const { return 0; }
  virtual int IsS() const { return 0; }
  virtual int IsT() const { return 0; }
  virtual int IsPat() const { return 0; }
  // A default element of the same class.
  virtual std::unique_ptr<QShapeElm> NewSame() const = 0;
  // A copy of the same class that takes a new uID; Hide of the copy is 0.
  virtual std::unique_ptr<QShapeElm> CopyNew() const = 0;

  // Type above 0 and, for a vector shape, two points at least.
  virtual bool IsLive() const { return Type > 0; }

  // The element's XML lines at `depth` (its start tag at depth + 1); with a
  // box, a QSRect element follows the memo on the same line.
  virtual void WriteXml(HxXmlWriter& writer, int depth, const _FRECT* box) const = 0;

  // The same content (uID included), made through the record; null for null.
  static std::unique_ptr<QShapeElm> Clone(const QShapeElm* element);

  int64_t uID;
  int64_t uTm;
  int32_t Type = 0;
  uint8_t Fix = 1;
  uint8_t Hide = 0;
  QShapeMemo Memo;

protected:
  QShapeElm(const QShapeElm& other);  // new uID, uTm/Type/Fix/memo copied, Hide 0
  // The memo line: the memo and, with a box, its QSRect; empty when neither.
  std::u16string MemoLine(const _FRECT* box) const;
  virtual void AppendFields(std::vector<uint8_t>& out) const = 0;
  // Reads the class's fields at `at`; false when the bytes run out.
  virtual bool ReadFields(const uint8_t* bytes, size_t count, size_t& at) = 0;
  // The trailer after the class's fields: Open of a marker (others none).
  virtual void AppendTrailer(std::vector<uint8_t>&) const {}
  virtual void ReadTrailer(const uint8_t*, size_t, size_t&) {}
};

// Vector shape: Type 1 polyline, 2 rectangle of two corners, 3 circle of its
// centre and a rim point, 4 polygon, 5 polyline with arrow heads.
class QShapeV : public QShapeElm {
public:
  QShapeV() = default;
  int GetBounds(_FRECT& out) const override;
  int IsV() const override { return 1; }
  std::unique_ptr<QShapeElm> NewSame() const override { return std::make_unique<QShapeV>(); }
  std::unique_ptr<QShapeElm> CopyNew() const override { return std::unique_ptr<QShapeElm>(new QShapeV(*this)); }
  bool IsLive() const override { return Type > 0 && Points.size() >= 2; }
  void WriteXml(HxXmlWriter& writer, int depth, const _FRECT* box) const override;

  std::vector<_FPOINT> Points;
  int32_t LineType = 0;
  float Width = 1.0f;
  uint32_t Color = 0xFF0000;
  float Arrow = 0.0f;
  uint32_t ArrowFlag = 0;
  int32_t FillType = -1;
  uint32_t FillColor = 0x0000FF;
  float Alpha = 1.0f;

protected:
  QShapeV(const QShapeV& other) = default;
  void AppendFields(std::vector<uint8_t>& out) const override;
  bool ReadFields(const uint8_t* bytes, size_t count, size_t& at) override;
};

// Marker: Type 11 to 20 selects the symbol.
class QShapeS : public QShapeElm {
public:
  QShapeS() = default;
  int GetBounds(_FRECT& out) const override;
  int IsS() const override { return 1; }
  std::unique_ptr<QShapeElm> NewSame() const override { return std::make_unique<QShapeS>(); }
  std::unique_ptr<QShapeElm> CopyNew() const override { return std::unique_ptr<QShapeElm>(new QShapeS(*this)); }
  void WriteXml(HxXmlWriter& writer, int depth, const _FRECT* box) const override;

  _FPOINT Pos;
  float Size = 5.0f;
  uint32_t Color = 0x0000FF;
  int32_t Open = 0;

protected:
  QShapeS(const QShapeS& other) = default;
  void AppendFields(std::vector<uint8_t>& out) const override;
  bool ReadFields(const uint8_t* bytes, size_t count, size_t& at) override;
  void AppendTrailer(std::vector<uint8_t>& out) const override;
  void ReadTrailer(const uint8_t* bytes, size_t count, size_t& at) override;
};

// Text: Align bit 0 centres horizontally, else bit 1 puts the right end on
// the position; bit 2 centres vertically, else bit 3 puts the bottom there.
class QShapeT : public QShapeElm {
public:
  QShapeT() = default;
  int GetBounds(_FRECT& out) const override;
  int IsT() const override { return 1; }
  std::unique_ptr<QShapeElm> NewSame() const override { return std::make_unique<QShapeT>(); }
  std::unique_ptr<QShapeElm> CopyNew() const override { return std::unique_ptr<QShapeElm>(new QShapeT(*this)); }
  void WriteXml(HxXmlWriter& writer, int depth, const _FRECT* box) const override;

  _FPOINT Pos;
  float Height = 5.0f;
  uint32_t Color = 0x0000FF;
  uint8_t BkMode = 0;  // bit 0 an outline round the letters, bit 1 a shadow
  uint32_t ColorBk = 0xFFFFFFFF;  // 0x1000000 and above: no background
  std::u16string Text;
  int32_t Align = 0;

protected:
  QShapeT(const QShapeT& other) = default;
  void AppendFields(std::vector<uint8_t>& out) const override;
  bool ReadFields(const uint8_t* bytes, size_t count, size_t& at) override;
};

// Pattern symbol: a point pattern of the set's render parameters by key.
class QShapePat : public QShapeElm {
public:
  QShapePat() = default;
  int GetBounds(_FRECT& out) const override;
  int IsPat() const override { return 1; }
  std::unique_ptr<QShapeElm> NewSame() const override { return std::make_unique<QShapePat>(); }
  std::unique_ptr<QShapeElm> CopyNew() const override { return std::unique_ptr<QShapeElm>(new QShapePat(*this)); }
  void WriteXml(HxXmlWriter& writer, int depth, const _FRECT* box) const override;

  _FPOINT Pos;
  int32_t RenderID = 0;
  double Size = 0.0;  // 0: the pattern's own size

protected:
  QShapePat(const QShapePat& other) = default;
  void AppendFields(std::vector<uint8_t>& out) const override;
  bool ReadFields(const uint8_t* bytes, size_t count, size_t& at) override;
};

// Merge flags of KvtQShape::MergeElements.
enum : int {
  kQShapeMergeAppend = 0,     // every live source element is appended
  kQShapeMergeReplace = 1,    // a partner (same uID and Type) is replaced
  kQShapeMergeIfNewer = 2,    // ... only by a greater uTm
};

class KvtQShape : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtQShape)

public:
  KvtQShape();
  ~KvtQShape() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;

  static KvtQShape* FromId(int id);
  static int GetRegistryCount();
  static int GetAllRegistered(std::vector<KvtQShape*>& out);

  void SetMgr(KvtMgr* mgr) override;
  void SetModified(BOOL modified) override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

  // Reads a QShapeMemo element into `memo`; 0 for any other element.
  static int ReadMemoXml(const COXParserElement* element, QShapeMemo& memo);
  // Whether a project must store the set: entries, a coordinate block or a
  // title other than the one the constructor gave.
  bool HasContent() const;
  // A new set from this one's binary form.
  static std::unique_ptr<KvtQShape> Duplicate(const KvtQShape& set);

  // ---- the coordinate block ----------------------------------------------------------
  int32_t Std = 0;   // 1 a JGD datum, 0 Tokyo
  int32_t Type = 0;  // 1 plane-rectangular, 2 degrees, 3 paper, 4 plane without zone; 0 unknown
  int32_t Kei = 0;
  int32_t Zone = 0;
  // 1 when the set came from the service of a network-linked project: its
  // path names a file there, not one of this machine.
  int32_t NetFlag = 0;
  // The block as a frame record (CoordType = Type, JGD = Std, zone numbers).
  void GetCoordInfo(_COORDINFO& out) const;

  // ---- the element list (numbered from 1) ----------------------------------------------
  int GetElmCount() const { return static_cast<int>(m_elements.size()); }
  // The live element at i, else null.
  QShapeElm* GetElm(int i) const;
  // The entry at i whether live or not (null when empty or out of range).
  QShapeElm* GetEntry(int i) const;

  int AddElm(std::unique_ptr<QShapeElm> element);
  int ReplaceElm(int i, std::unique_ptr<QShapeElm> element);
  // With del 0 the removed element is handed to `kept` (when given).
  int RemoveElm(int i, int del, std::unique_ptr<QShapeElm>* kept = nullptr);
  int MoveElmToEnd(int i);
  int MoveElmToStart(int i);
  int InsertElmNoUndo(int i, std::unique_ptr<QShapeElm> element);
  int RemoveElmNoUndo(int i, int del, std::unique_ptr<QShapeElm>* kept = nullptr);
  int AddElmNoUndo(std::unique_ptr<QShapeElm> element);
  int ReplaceElmNoUndo(int i, std::unique_ptr<QShapeElm> element);
  int AddElmCopy(const QShapeElm& element);
  void RemoveAllElms();
  // Appends without checks or undo (the XML reader); false past the entry cap.
  bool AppendRead(std::unique_ptr<QShapeElm> element);

  int HasElements() const;
  int CountElements() const;

  int MergeElements(KvtQShape* source, int flags);

  // Undo steps through the owning project; 0 without one.
  int RecordUndoElm(int i);
  int RecordUndoAdd(int i);

  RenderParams* FindRenderParams() const;
  int GetElmBounds(int i, _FRECT& out) const;
  int GetBounds(_FRECT& out) const;
  int MakeCoordInfo(_COORDINFO& out) const;
  static int DumpText(const QShapeElm* element, RenderParams* params, std::u16string& out);
  int GetMemoText(int i, std::u16string& out) const;

  // ---- conversions of every position (1 done, 0 when Type is not the one named) ----
  int DegToRect(int zone);  // Type 2 to 1; a zone outside 1..19 is chosen from the first point
  int RectToDeg();          // Type 1 to 2
  int DegToUtm(int zone);   // Type 2 to 4 in the zone
  int UtmToDeg();           // Type 4 to 2
  int ChangeRectZone(int zone);

  // ---- position searches ---------------------------------------------------------------
  int HitTest(const _FPOINT& pos, double rx, double ry, int elliptic) const;
  struct NearestItem {
    uint8_t kind = 12;
    int32_t type = 0;
    int32_t index = 0;
    int32_t vertex = 0;
  };
  int FindNearestPoint(const _FPOINT& pos, const double tolerance[2], int elliptic, _FPOINT* point, double* distance,
                       NearestItem* item) const;

  // ---- the set as a vector layer (QShapeLayer.cpp) -------------------------------------------
  // A new layer of the set's elements in the frame MakeCoordInfo gives: vector
  // shapes as arcs (filled ones also as polygons), markers, patterns and texts
  // as points, styles in the attribute tables. params null: no render
  // parameters; *params null: a pattern table is made for the layer into it
  // (and dropped again when no layer is made). Null without elements that
  // have bounds or when no layer element was made.
  std::unique_ptr<KvtLayer> ToLayer(std::unique_ptr<RenderParams>* params) const;
  // The live elements into the layer, whose tables carry the fields ToLayer
  // gives them; the number of elements turned into layer elements.
  int FillLayer(KvtLayer* layer, RenderParams* params) const;
  // The built-in table with a copy of the point pattern of each distinct
  // pattern RenderID (from `params`, else the set's own table) under the key
  // the layer's points carry; null without either table.
  std::unique_ptr<RenderParams> MakePatternRenderParams(RenderParams* params) const;

private:
  std::vector<std::unique_ptr<QShapeElm>> m_elements;
  std::u16string m_defaultTitle;
};

// The element's XML document (declaration, then the element at depth 1 with
// `box` as its QSRect); a pattern's RenderID is written as its pattern index
// when render parameters are given. 0 for a null element.
int QShapeWriteXmlDocument(const QShapeElm* element, RenderParams* params, const _FRECT& box, CFile* file);

// Render keys of the set's layer form: the pen whose line style is the
// LineType, and the brush of a fill pattern (negative: hollow) and opacity;
// without one a new entry takes the key after the largest (pens after 0,
// brushes after 1000; a new brush copies one of the same pattern). Without
// render parameters the LineType and the pattern themselves.
int GetPenKeyForLineType(RenderParams* params, int lineType);
int GetBrushKeyForFill(RenderParams* params, int fillType, uint8_t alpha);

// Every LF that does not follow a CR becomes CR LF.
void QShapeNormalizeLineBreaks(std::u16string& text);

// What a set asks of its project (served by project/). Members may be null:
// the set then acts as one without a project.
struct KvtQShapeServices {
  int (*RecordElm)(KvtMgr* mgr, int index) = nullptr;
  int (*RecordAdd)(KvtMgr* mgr, int index) = nullptr;
  // The style table titled `title` in the project, then in the system project.
  RenderParams* (*FindRenderParams)(KvtMgr* mgr, const std::u16string& title) = nullptr;
  // The frame of the project's base layer; 0 without one.
  int (*BaseFrame)(KvtMgr* mgr, _COORDINFO& out) = nullptr;
  // The project's length and area decimals; 0 without a project.
  int (*Decimals)(KvtMgr* mgr, int& length, int& area) = nullptr;
};
const KvtQShapeServices& KvtQShapeGetServices();

// ---- the layer form of a set and its render parameters (QShapeLayer.cpp) --------------

// The built-in style table of quick shapes: pens for the line styles 1 to 5
// (keys 1 to 5) and four square point patterns (keys 1 to 4). `name`
// "QShapeLocal" titles it "QuickShapeLocal", any other the stand-alone
// set's title.
std::unique_ptr<RenderParams> QShapeBuiltInRenderParams(const char16_t* name);
// The table the layer form starts its pattern table from (the built-in one).
std::unique_ptr<RenderParams> LoadQShapeRenderParams();
