// The editing-shape element family: the root class KvtEShapeElm with its
// identity, bookkeeping and key pairs, the line and fill packs that elements
// and shape layers carry, the binary element record (what the project's undo
// store keeps) and the common part of the XML form. The twelve classes are in
// EShapeLine.h (polylines, polygons, splines), EShapeCircle.h (circles and the
// three-point arc), EShapeEllipse.h (fan, ellipse, elliptic arc),
// EShapeText.h, EShapePoint.h and EShapeGroup.h; the document that holds them
// in numbered slots is KvtEShape.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class CFile;
class COXParserElement;
class ESFindByPos;
class HxXmlWriter;

// Type codes of the element classes.
enum : int {
  kEShapeNone = 0,
  kEShapePolyline = 1,
  kEShapeCirCR = 2,
  kEShapeCirP3 = 3,
  kEShapeFan = 4,
  kEShapeArcP3 = 6,
  kEShapeEllipse = 7,
  kEShapeEllipseArc = 8,
  kEShapeText = 9,
  kEShapePoint = 10,
  kEShapeSpline = 11,
  kEShapePolygon = 12,
  kEShapeArrowLine = 13,
  kEShapeGroup = 1001,
};

// Flags bit 30: the element is hidden.
constexpr int kEShapeHiddenFlag = 0x40000000;
// Limits of the stored forms: pairs per element, UTF-16 units per stored
// string, points per element, members per group.
constexpr int kEShapeMaxPairs = 256;
constexpr int kEShapeMaxStringUnits = 8192;
constexpr int kEShapeMaxPoints = 100000;
constexpr int kEShapeMaxGroupMembers = 1000000;

// alpha<<24 | blue<<16 | green<<8 | red.
inline uint32_t MakeAlphaColor(int alpha, int red, int green, int blue) {
  return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(blue & 0xFF) << 16) |
         (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(red & 0xFF);
}

// One key pair of an element or a shape layer. Bit 1 of flags: the overlay
// shows the value as a label of the element.
struct _EShapePair {
  std::u16string Name;
  std::u16string Value;
  int32_t flags = 0;
};
using EShapePairs = std::vector<_EShapePair>;

// Null or empty name: 0. Replaces the value and flags of the pair of that
// name, or appends one; a null value removes the pair. 1 otherwise.
int SetEShapePair(EShapePairs& pairs, const char16_t* name, const char16_t* value, int flags);
// The value of the first pair of that name; the default (or empty) when none.
std::u16string FindEShapePair(const EShapePairs& pairs, const char16_t* name, const char16_t* defaultValue = nullptr);
// Removes the first pair of that name: 1, or 0 when none.
int RemoveEShapePair(EShapePairs& pairs, const char16_t* name);

#pragma pack(push, 1)
// Line style, stored raw (28 bytes). type -1: the layer's pack is used.
struct EShapeLinePack {
  int32_t type = -1;
  uint16_t arrowS = 2;
  uint16_t arrowE = 1;
  float width = 0.1f;
  float arrowSS = 5.0f;
  float arrowES = 5.0f;
  uint32_t col = 0xFF000000u;
  uint8_t fix = 0;
  uint8_t pad[3] = {0, 0, 0};

  static int WriteXml(HxXmlWriter* writer, int depth, const EShapeLinePack& pack);
  static int ReadXml(const COXParserElement* element, EShapeLinePack& pack);
};

// Fill style, stored raw (12 bytes). type -1: the layer's pack is used.
struct EShapeFillPack {
  int32_t type = -1;
  uint32_t col = 0xFF0000FFu;
  uint32_t col2 = 0xFFFFFFFFu;

  static int WriteXml(HxXmlWriter* writer, int depth, const EShapeFillPack& pack);
  static int ReadXml(const COXParserElement* element, EShapeFillPack& pack);
};
#pragma pack(pop)
static_assert(sizeof(EShapeLinePack) == 28);
static_assert(sizeof(EShapeFillPack) == 12);

// "<points>", one "x,y,z" line per point one level deeper, "</points>".
void WriteEShapePoints(HxXmlWriter* writer, int depth, const _FPOINT* points, int count);
// Appends the numbers of the element's text three at a time. 1 when the
// array then holds a point; 0 as well, and nothing appended, when the text
// holds a number that is not finite or more points than an element may have.
int ReadEShapePoints(const COXParserElement* element, std::vector<_FPOINT>& points);

// A stored string: int32 count of UTF-16 units, then the units.
void WriteEShapeString(CFile* file, const std::u16string& text);
// 1 with the string read (a count of 0 reads as empty); 0, the string as it
// was, when the count is negative, above kEShapeMaxStringUnits or runs past
// the bytes present.
int ReadEShapeString(CFile* file, std::u16string& text);

// Raw bytes of the record: 1 when all were read.
int ReadEShapeBytes(CFile* file, void* bytes, unsigned count);
void WriteEShapeBytes(CFile* file, const void* bytes, unsigned count);
// Records, packs and point arrays stored as they lie in memory, in order.
template <class... Blocks>
int ReadEShapeBlocks(CFile* file, Blocks&... blocks) {
  return (ReadEShapeBytes(file, &blocks, sizeof blocks) && ...) ? 1 : 0;
}
template <class... Blocks>
void WriteEShapeBlocks(CFile* file, const Blocks&... blocks) {
  (WriteEShapeBytes(file, &blocks, sizeof blocks), ...);
}
// The bytes left between the file's position and its end.
uint64_t EShapeBytesLeft(CFile* file);

class KvtEShapeElm {
public:
  KvtEShapeElm() = default;
  KvtEShapeElm(const KvtEShapeElm& source, int keepIdentity);
  KvtEShapeElm& operator=(const KvtEShapeElm&) = delete;

  // ---- virtual operations, in slot order -------------------------------------
  virtual ~KvtEShapeElm() = default;
  // The record: the 40-byte header and the pairs, then the class's data.
  virtual int Write(CFile* file) const;
  virtual int Read(CFile* file);
  // 0 without an extent; with a null box only the kind of extent (2 areal,
  // 1 point-like).
  virtual int GetBounds(_FRECT* box);
  virtual std::unique_ptr<KvtEShapeElm> Clone() const;
  virtual std::unique_ptr<KvtEShapeElm> CloneNew() const;
  // Brings the derived values up to date; 1 when the geometry is valid.
  virtual int Recalculate() { return 0; }
  virtual int HitTest(ESFindByPos& search);
  virtual int WriteXml(HxXmlWriter* writer, int depth) const;

  // ---- identity --------------------------------------------------------------
  // 0 draws a new uID (time: now).
  uint64_t SetUid(uint64_t value);
  int64_t SetTime(int64_t value);
  void NewIdentity() {
    SetUid(0);
    SetTime(0);
  }

  // ---- type tests -------------------------------------------------------------
  int IsPolyline() const { return Type == kEShapePolyline; }
  int IsArrowLine() const { return Type == kEShapeArrowLine; }
  int IsPolygon() const { return Type == kEShapePolygon; }
  int IsSpline() const { return Type == kEShapeSpline; }
  int IsCirCR() const { return Type == kEShapeCirCR; }
  int IsCirP3() const { return Type == kEShapeCirP3; }
  int IsArcP3() const { return Type == kEShapeArcP3; }
  int IsFan() const { return Type == kEShapeFan; }
  int IsEllipse() const { return Type == kEShapeEllipse; }
  int IsEllipseArc() const { return Type == kEShapeEllipseArc; }
  int IsText() const { return Type == kEShapeText; }
  int IsPoint() const { return Type == kEShapePoint; }
  int IsGroup() const { return Type == kEShapeGroup; }
  int IsVisible() const { return (Flags & kEShapeHiddenFlag) == 0; }
  void SetHidden(int hide) { Flags = hide ? (Flags | kEShapeHiddenFlag) : (Flags & ~kEShapeHiddenFlag); }

  // ---- key pairs --------------------------------------------------------------
  const EShapePairs& GetPairs() const { return m_Pairs; }
  EShapePairs& GetPairs() { return m_Pairs; }
  int SetKey(const char16_t* name, const char16_t* value, int flags) {
    return SetEShapePair(m_Pairs, name, value, flags);
  }
  std::u16string GetKey(const char16_t* name, const char16_t* defaultValue = nullptr) const {
    return FindEShapePair(m_Pairs, name, defaultValue);
  }
  int CopyPairsTo(EShapePairs& out) const;
  void CopyPairsFrom(const EShapePairs& pairs) { m_Pairs = pairs; }
  int GetKeyInt(const char16_t* name, int defaultValue) const;
  void SetKeyInt(const char16_t* name, int value, int flags);
  int64_t GetKeyInt64(const char16_t* name, int64_t defaultValue) const;
  void SetKeyInt64(const char16_t* name, int64_t value, int flags);
  double GetKeyDouble(const char16_t* name, double defaultValue) const;
  void SetKeyDouble(const char16_t* name, double value, int flags);
  COLORREF GetKeyColor(const char16_t* name, COLORREF defaultValue) const;
  void SetKeyColor(const char16_t* name, COLORREF colour, int flags);
  LOGFONTW& GetKeyFont(LOGFONTW& out, const char16_t* name, const LOGFONTW& defaultFont) const;
  void SetKeyFont(const char16_t* name, const LOGFONTW& font, int flags);

  // The factory: a new element of the class that the record's Type names,
  // read from the stream's start; null for a code without a class.
  static std::unique_ptr<KvtEShapeElm> ReadNew(CFile* file);
  // A new element of the class of a type code, without identity; null for a
  // code without a class. groupDocId: the document a group belongs to.
  static std::unique_ptr<KvtEShapeElm> MakeOfType(int type, int groupDocId);

  // The start tag of the XML form (with its pairs one level deeper).
  void WriteXmlHeader(HxXmlWriter* writer, int depth, const char16_t* name) const;
  // The attributes, pairs, packs and points of an element's XML form. 0 when
  // the element carries what no element may hold (too many pairs, a name,
  // value or point list beyond the limits, a coordinate that is not finite).
  int ReadXmlCommon(const COXParserElement* element, EShapeLinePack* line, EShapeFillPack* fill,
                    std::vector<_FPOINT>* points);

  uint64_t uID = 0;
  int64_t uTm = 0;
  int32_t Type = 0;
  int32_t Flags = 1;
  int32_t Par = 0;
  uint32_t Layer = 0;

protected:
  // The root's part of Write and Read.
  int WriteRoot(CFile* file) const;
  int ReadRoot(CFile* file);
  // The XML form's start tag with the pairs, the packs given and the points,
  // and its end tag.
  void WriteXmlStart(HxXmlWriter* writer, int depth, const char16_t* name, const EShapeLinePack* line,
                     const EShapeFillPack* fill, const _FPOINT* points, int count) const;
  static void WriteXmlEnd(HxXmlWriter* writer, int depth, const char16_t* name);
  // The common reader for a class of `type` with `count` defining points: 0
  // when it refuses the element or finds fewer points (further ones are ignored).
  int ReadXmlDefiningPoints(const COXParserElement* element, int type, EShapeLinePack* line, EShapeFillPack* fill,
                            _FPOINT* out, int count);

  EShapePairs m_Pairs;
};

// Clone and CloneNew of a class through its copy constructor.
template <class Derived, class Base>
class EShapeClonable : public Base {
public:
  using Base::Base;
  std::unique_ptr<KvtEShapeElm> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this), 1);
  }
  std::unique_ptr<KvtEShapeElm> CloneNew() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this), 0);
  }
};

// The classes whose extent is derived from their defining points and kept
// behind bit 0 of a status word: Read clears it, Recalculate recomputes.
class KvtEShapeExtentElm : public KvtEShapeElm {
public:
  // 0 without a geometry; 2 (areal) otherwise, at once for a null box.
  int GetBounds(_FRECT* box) override;
  int Recalculate() override;
  int EnsureBounds();

protected:
  KvtEShapeExtentElm() = default;
  KvtEShapeExtentElm(const KvtEShapeExtentElm& source, int keepIdentity)
      : KvtEShapeElm(source, keepIdentity), m_Bounds(source.m_Bounds), m_nStatus(source.m_nStatus) {}
  // The derived values; 0 when the points make no geometry.
  virtual int ComputeBounds(_FRECT& box) = 0;
  // 0 when there is nothing to measure yet (too few points).
  virtual int HasPoints() const { return 1; }
  // The end of a class's Read: the derived values are made anew.
  int Reread(int ok) {
    m_nStatus = 0;
    Recalculate();
    return ok;
  }

  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

// Widens a box by another one; the first box (first non-zero) is taken as it is.
void EShapeWidenBox(_FRECT& box, const _FRECT& other, int first);

// Name comparison of the XML forms (without regard to letter case).
bool EShapeNameIs(const COXParserElement* element, const char16_t* name);
