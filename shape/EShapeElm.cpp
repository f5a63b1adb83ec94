// The element root: pairs, packs, the record's common part and the factory,
// the common part of the XML form.
#include "shape/EShapeElm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "util/HxArray.h"
#include "util/HxBlobText.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxUid.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// ---- pairs ------------------------------------------------------------------------

int SetEShapePair(EShapePairs& pairs, const char16_t* name, const char16_t* value, int flags) {
  // A null or empty name touches nothing and gives 0. Past this check the result is 1 in each
  // case, even when a null value asks for the removal of a pair that does not exist.
  if (!name || !*name) return 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // The scan stops at the first match and compares names with regard to letter case, unlike the
    // attribute and tag names of the XML form.
    if (pairs[i].Name != name) continue;
    if (value) {
      pairs[i].Value = value;
      pairs[i].flags = flags;
    } else {
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return 1;
  }
  // Appending happens only after the whole list was searched, so a name set through this function
  // does not appear twice.
  if (value) pairs.push_back(_EShapePair{name, value, flags});
  return 1;
}

// A stored but empty value is returned as it is, without falling back to the default. A null or
// empty name also yields an empty string, even when a default was given.
std::u16string FindEShapePair(const EShapePairs& pairs, const char16_t* name, const char16_t* defaultValue) {
  if (!name || !*name) return {};
  for (const _EShapePair& p : pairs)
    if (p.Name == name) return p.Value;
  return defaultValue ? std::u16string(defaultValue) : std::u16string();
}

// Unlike SetEShapePair with a null value, the result tells whether a pair was really removed.
int RemoveEShapePair(EShapePairs& pairs, const char16_t* name) {
  if (!name) return 0;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].Name == name) {
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
      return 1;
    }
  return 0;
}

// ---- record helpers ------------------------------------------------------------------

uint64_t EShapeBytesLeft(CFile* file) {
  const uint64_t length = file->GetLength(), at = file->GetPosition();
  // Both numbers are unsigned, so a position at or past the end must give 0 here; the plain
  // difference would wrap to a huge count and defeat the length checks built on it.
  return at < length ? length - at : 0;
}

// The bytes left are compared first, so a stream that is too short fails before anything is
// consumed. A count of 0 succeeds without touching the file or the buffer.
int ReadEShapeBytes(CFile* file, void* bytes, unsigned count) {
  if (count == 0) return 1;
  if (EShapeBytesLeft(file) < count) return 0;
  return file->Read(bytes, count) == count ? 1 : 0;
}

void WriteEShapeBytes(CFile* file, const void* bytes, unsigned count) {
  if (count) file->Write(bytes, count);
}

void WriteEShapeString(CFile* file, const std::u16string& text) {
  // The prefix counts UTF-16 units, not bytes: a string of two units is stored as the number 2
  // followed by 4 bytes. ReadEShapeString doubles the count in the same way.
  const int32_t n = static_cast<int32_t>(text.size());
  WriteEShapeBytes(file, &n, 4);
  WriteEShapeBytes(file, text.data(), static_cast<unsigned>(text.size() * 2));
}

int ReadEShapeString(CFile* file, std::u16string& text) {
  int32_t n = 0;
  if (!ReadEShapeBytes(file, &n, 4)) return 0;
  if (n == 0) {
    text.clear();
    return 1;
  }
  // The count comes from the stream, so it is checked before memory is reserved for it. The
  // product is formed in 64 bits to keep it from overflowing: a count of 3 needs 6 bytes still
  // present.
  if (n < 0 || n > kEShapeMaxStringUnits || EShapeBytesLeft(file) < static_cast<uint64_t>(n) * 2) return 0;
  // The units go into a local string first, so that the caller's string stays as it was if the
  // read fails.
  std::u16string units(static_cast<size_t>(n), u'\0');
  if (!ReadEShapeBytes(file, units.data(), static_cast<unsigned>(n) * 2)) return 0;
  text = std::move(units);
  return 1;
}

// ---- the root ------------------------------------------------------------------------

KvtEShapeElm::KvtEShapeElm(const KvtEShapeElm& source, int keepIdentity)
    : uID(source.uID), uTm(source.uTm), Type(source.Type), Flags(source.Flags), Par(source.Par),
      Layer(source.Layer), m_Pairs(source.m_Pairs) {
  // The source's uID and time have already been copied by the initialisers; without keepIdentity
  // both are replaced here. Clone passes 1 and CloneNew passes 0.
  if (!keepIdentity) NewIdentity();
}

uint64_t KvtEShapeElm::SetUid(uint64_t value) {
  uID = value ? value : static_cast<uint64_t>(HxNewUid());
  return uID;
}

int64_t KvtEShapeElm::SetTime(int64_t value) {
  uTm = value ? value : static_cast<int64_t>(std::time(nullptr));
  return uTm;
}

namespace {

#pragma pack(push, 1)
// This is the stored layout: two 8-byte fields and six 4-byte fields, 40 bytes without padding.
// Moving or resizing a field makes existing records unreadable. Par has no place in it, so a
// binary read leaves that member unchanged.
struct RecordHead {
  uint64_t uid;
  int64_t tm;
  int32_t type;
  int32_t flags;
  int32_t reserved1;
  int32_t pairs;
  uint32_t layer;
  int32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(RecordHead) == 40);

// A short stream leaves zeros.
RecordHead ReadHead(CFile* file) {
  RecordHead head{};
  // Reading at most what is present fills the leading fields only: 20 bytes give uid, tm and type,
  // and the rest stays 0. An empty stream gives type 0, for which MakeOfType has no class.
  const uint64_t left = EShapeBytesLeft(file);
  file->Read(&head, static_cast<unsigned>(left < sizeof head ? left : sizeof head));
  return head;
}

}  // namespace

int KvtEShapeElm::WriteRoot(CFile* file) const {
  if (!file) return 0;
  // Clearing the whole header first makes the reserved fields go out as 0.
  RecordHead head{};
  head.uid = uID;
  head.tm = uTm;
  head.type = Type;
  head.flags = Flags;
  head.pairs = static_cast<int32_t>(m_Pairs.size());
  head.layer = Layer;
  WriteEShapeBytes(file, &head, sizeof head);
  // Each pair is its name followed by its value, in list order, which ReadRoot relies on. Pair
  // flags are not part of the record; only the XML form carries them.
  for (const _EShapePair& p : m_Pairs) {
    WriteEShapeString(file, p.Name);
    WriteEShapeString(file, p.Value);
  }
  return 1;
}

int KvtEShapeElm::ReadRoot(CFile* file) {
  if (!file) return 0;
  const RecordHead head = ReadHead(file);
  // The header fields are taken over before the pairs are checked, so after a result of 0 the
  // element already has the record's identity, Type, Flags and Layer.
  uID = head.uid;
  uTm = head.tm;
  Type = head.type;
  Flags = head.flags;
  Layer = head.layer;
  // The limit is tested before the list is resized, so a damaged count cannot ask for an enormous
  // allocation.
  if (head.pairs < 0 || head.pairs > kEShapeMaxPairs) {
    m_Pairs.clear();
    return 0;
  }
  // Pairs already at a position keep their flags; new ones start with 0.
  m_Pairs.resize(static_cast<size_t>(head.pairs));
  for (_EShapePair& p : m_Pairs)
    if (!ReadEShapeString(file, p.Name) || !ReadEShapeString(file, p.Value)) return 0;
  return 1;
}

int KvtEShapeElm::Write(CFile* file) const { return WriteRoot(file); }
int KvtEShapeElm::Read(CFile* file) { return ReadRoot(file); }
int KvtEShapeElm::GetBounds(_FRECT*) { return 0; }
int KvtEShapeElm::HitTest(ESFindByPos&) { return 0; }

std::unique_ptr<KvtEShapeElm> KvtEShapeElm::Clone() const { return std::make_unique<KvtEShapeElm>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeElm::CloneNew() const { return std::make_unique<KvtEShapeElm>(*this, 0); }

int KvtEShapeElm::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"Elm", nullptr, nullptr, nullptr, 0);
  WriteXmlEnd(writer, depth, u"Elm");
  return 1;
}

int KvtEShapeElm::CopyPairsTo(EShapePairs& out) const {
  out = m_Pairs;
  return static_cast<int>(out.size());
}

void KvtEShapeElm::WriteXmlStart(HxXmlWriter* writer, int depth, const char16_t* name, const EShapeLinePack* line,
                                 const EShapeFillPack* fill, const _FPOINT* points, int count) const {
  WriteXmlHeader(writer, depth, name);
  if (line) EShapeLinePack::WriteXml(writer, depth + 1, *line);
  if (fill) EShapeFillPack::WriteXml(writer, depth + 1, *fill);
  if (points) WriteEShapePoints(writer, depth + 1, points, count);
}

void KvtEShapeElm::WriteXmlEnd(HxXmlWriter* writer, int depth, const char16_t* name) {
  writer->WriteLine(depth, u"</%s>", name);
}

int KvtEShapeElm::ReadXmlDefiningPoints(const COXParserElement* element, int type, EShapeLinePack* line,
                                        EShapeFillPack* fill, _FPOINT* out, int count) {
  // The points are gathered here and copied to the output only once there are enough of them, so a
  // refused element leaves the output array alone. The packs and the common members may have
  // changed by then. With a count of 3 and five points in the text, the first three are used.
  std::vector<_FPOINT> read;
  // An element whose Type names another class is not taken for this one.
  if (!ReadXmlCommon(element, line, fill, &read) || Type != type || read.size() < static_cast<size_t>(count)) return 0;
  for (int i = 0; i < count; ++i) out[i] = read[static_cast<size_t>(i)];
  return 1;
}

// Bit 0 of m_nStatus says that m_Bounds matches the points. While it is set nothing is computed;
// when ComputeBounds fails it stays clear, so the next call tries again and m_Bounds must not be
// used.
int KvtEShapeExtentElm::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0 || !ComputeBounds(m_Bounds)) return 0;
  m_nStatus |= 1;
  return 1;
}

// Needed after a change to the defining points: with the bit still set, EnsureBounds would return
// at once and the old box would stay in use.
int KvtEShapeExtentElm::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeExtentElm::GetBounds(_FRECT* box) {
  if (Type == 0 || !HasPoints()) return 0;
  // A null box is answered before any geometry is computed. A result of 2 here therefore does not
  // promise a box: points that make no geometry still give 0 when a box is asked for.
  if (!box) return 2;
  if (!EnsureBounds()) return 0;
  *box = m_Bounds;
  return 2;
}

// The 0 given for newIdentity leaves the new element without an identity, to be filled by the
// reader or the caller. Polyline and arrow line share one class and differ in the second argument.
// A type code without a case here cannot be restored by ReadNew.
std::unique_ptr<KvtEShapeElm> KvtEShapeElm::MakeOfType(int type, int groupDocId) {
  switch (type) {
    case kEShapePolyline: return std::make_unique<KvtEShapeElmLine>(0, 0);
    case kEShapeArrowLine: return std::make_unique<KvtEShapeElmLine>(0, 1);
    case kEShapePolygon: return std::make_unique<KvtEShapeElmArea>(0);
    case kEShapeSpline: return std::make_unique<KvtEShapeSpline>(0);
    case kEShapeCirCR: return std::make_unique<KvtEShapeCirCR>(0);
    case kEShapeCirP3: return std::make_unique<KvtEShapeCirP3>(0);
    case kEShapeArcP3: return std::make_unique<KvtEShapeArcP3>(0);
    case kEShapeFan: return std::make_unique<KvtEShapeFan>(0);
    case kEShapeEllipse: return std::make_unique<KvtEShapeEllipse>(0);
    case kEShapeEllipseArc: return std::make_unique<KvtEShapeEllipseArc>(0);
    case kEShapeText: return std::make_unique<KvtEShapeText>(0);
    case kEShapePoint: return std::make_unique<KvtEShapePoint>(0);
    case kEShapeGroup: return std::make_unique<KvtEShapeGroup>(groupDocId, 0);
    default: return nullptr;
  }
}

std::unique_ptr<KvtEShapeElm> KvtEShapeElm::ReadNew(CFile* file) {
  if (!file) return nullptr;
  // This first look at the header only finds the type. It reads from the current position while
  // the full read below begins at 0, so the caller must hand over the stream at its start.
  const RecordHead head = ReadHead(file);
  std::unique_ptr<KvtEShapeElm> elm = MakeOfType(head.type, 0);
  if (!elm) return nullptr;
  // The stream holds this one record from its start.
  file->Seek(0, CFile::begin);
  elm->Read(file);
  return elm;
}

// ---- XML -----------------------------------------------------------------------------

void EShapeWidenBox(_FRECT& box, const _FRECT& r, int first) {
  // The first box replaces the target outright, so the target needs no meaningful start value; a
  // zero box would otherwise pull the origin into the result.
  if (first) {
    box = r;
    return;
  }
  box.x1 = std::min(box.x1, r.x1);
  box.y1 = std::min(box.y1, r.y1);
  box.x2 = std::max(box.x2, r.x2);
  box.y2 = std::max(box.y2, r.y2);
}

// A null element simply compares as false, which spares callers a separate check.
bool EShapeNameIs(const COXParserElement* element, const char16_t* name) {
  return element && HxEqualsNoCase(element->GetName(), name);
}

namespace {

// The children of an element can also be other objects, such as text. Those give null, and the
// IsElement test is what makes the cast valid.
const COXParserElement* ChildElement(const COXParserElement* parent, int i) {
  const COXParserObject* o = parent->GetObject(i);
  return o && o->IsElement() ? static_cast<const COXParserElement*>(o) : nullptr;
}

template <class Visit>
void ForEachAttr(const COXParserElement* element, Visit visit) {
  for (int i = 0; i < element->NumAttributes(); ++i)
    if (const COXAttribute* a = element->GetAttribute(i)) visit(a->GetName(), a);
}

bool Is(const std::u16string& name, const char16_t* want) { return HxEqualsNoCase(name, want); }

std::u16string Num(double x, int decimals) { return HxFormatNumber(x, decimals); }

}  // namespace

void KvtEShapeElm::WriteXmlHeader(HxXmlWriter* writer, int depth, const char16_t* name) const {
  // uID and uTm are written in hexadecimal and the other numbers in decimal, and ReadXmlCommon
  // converts each attribute accordingly. A uTm of 255 appears as FF. Both sides must be changed
  // together.
  writer->WriteLine(depth, u"<%s Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" Flags=\"%d\" Par=\"%d\" Layer=\"%u\">", name,
                    Type, uID, static_cast<uint64_t>(uTm), Flags, Par, Layer);
  for (const _EShapePair& p : m_Pairs)
    writer->WriteLine(depth + 1, u"<Keys Name=\"%s\" flags=\"%d\">%s</Keys>", HxXmlEscape(p.Name, 1).c_str(), p.flags,
                      HxXmlEscape(p.Value, 1).c_str());
}

int KvtEShapeElm::ReadXmlCommon(const COXParserElement* element, EShapeLinePack* line, EShapeFillPack* fill,
                                std::vector<_FPOINT>* points) {
  if (!element) return 0;
  // An attribute that is absent leaves its member as it was, so a freshly made element keeps its
  // defaults. Unknown attributes are ignored.
  ForEachAttr(element, [this](const std::u16string& n, const COXAttribute* a) {
    if (Is(n, u"Type")) Type = HxXmlAttrInt(a);
    else if (Is(n, u"uID")) uID = static_cast<uint64_t>(HxXmlAttrHex64(a));
    else if (Is(n, u"uTm")) uTm = HxXmlAttrHex64(a);
    else if (Is(n, u"Flags")) Flags = HxXmlAttrInt(a);
    else if (Is(n, u"Par")) Par = HxXmlAttrInt(a);
    else if (Is(n, u"Layer")) Layer = static_cast<uint32_t>(HxXmlAttrInt(a));
  });
  // A refused child only clears this result and the loop goes on, so the remaining children are
  // still read. The caller must look at the result, as the element may be partly filled.
  int ok = 1;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserElement* e = ChildElement(element, i);
    if (!e) continue;
    if (EShapeNameIs(e, u"Keys")) {
      const COXAttribute* n = e->FindAttribute(u"Name");
      const COXAttribute* f = e->FindAttribute(u"flags");
      const std::u16string name = n ? HxXmlAttrText(n) : std::u16string();
      const std::u16string value = HxXmlElementText(e);
      // A pair without a name is passed over and does not count as a failure.
      if (name.empty()) continue;
      if (name.size() > kEShapeMaxStringUnits || value.size() > kEShapeMaxStringUnits) {
        ok = 0;
        continue;
      }
      bool known = false;
      // Pairs merge into those the element already has. At the limit of 256 a known name may still
      // get a new value; only a further name is refused.
      for (const _EShapePair& p : m_Pairs) known = known || p.Name == name;
      if (!known && m_Pairs.size() >= static_cast<size_t>(kEShapeMaxPairs)) {
        ok = 0;
        continue;
      }
      SetEShapePair(m_Pairs, name.c_str(), value.c_str(), f ? HxXmlAttrInt(f) : 0);
    } else if (EShapeNameIs(e, u"linepack")) {
      if (line) EShapeLinePack::ReadXml(e, *line);
    } else if (EShapeNameIs(e, u"fillpack")) {
      if (fill) EShapeFillPack::ReadXml(e, *fill);
    } else if (EShapeNameIs(e, u"points")) {
      // ReadEShapePoints gives 0 for an empty list as well as for a bad one. The text is looked at
      // again so that an empty points element is accepted and only one with content is refused.
      if (points && !ReadEShapePoints(e, *points) && !HxXmlElementText(e).empty()) ok = 0;
    }
  }
  return ok;
}

int EShapeLinePack::WriteXml(HxXmlWriter* writer, int depth, const EShapeLinePack& p) {
  // The float members go out with two decimals, so the XML form is coarser than the binary record,
  // which stores the pack byte for byte.
  writer->WriteLine(depth,
                    u"<linepack type=\"%d\" arrowS=\"%d\" arrowE=\"%d\" width=\"%s\" arrowSS=\"%s\" arrowES=\"%s\" "
                    u"col=\"%s\" fix=\"%d\"/>",
                    p.type, static_cast<int>(p.arrowS), static_cast<int>(p.arrowE), Num(p.width, 2).c_str(),
                    Num(p.arrowSS, 2).c_str(), Num(p.arrowES, 2).c_str(), HxArgbText(p.col).c_str(),
                    static_cast<int>(p.fix));
  return 1;
}

int EShapeLinePack::ReadXml(const COXParserElement* element, EShapeLinePack& p) {
  // Attributes that are missing keep what the pack held. An untouched default pack thus stays at
  // type -1, which refers to the layer's pack.
  ForEachAttr(element, [&p](const std::u16string& n, const COXAttribute* a) {
    if (Is(n, u"type")) p.type = HxXmlAttrInt(a);
    else if (Is(n, u"arrowS")) p.arrowS = static_cast<uint16_t>(HxXmlAttrInt(a));
    else if (Is(n, u"arrowE")) p.arrowE = static_cast<uint16_t>(HxXmlAttrInt(a));
    else if (Is(n, u"width")) p.width = static_cast<float>(HxXmlAttrDouble(a));
    else if (Is(n, u"arrowSS")) p.arrowSS = static_cast<float>(HxXmlAttrDouble(a));
    else if (Is(n, u"arrowES")) p.arrowES = static_cast<float>(HxXmlAttrDouble(a));
    else if (Is(n, u"col")) p.col = HxXmlAttrArgb(a);
    else if (Is(n, u"fix")) p.fix = static_cast<uint8_t>(HxXmlAttrInt(a));
  });
  return 1;
}

int EShapeFillPack::WriteXml(HxXmlWriter* writer, int depth, const EShapeFillPack& p) {
  writer->WriteLine(depth, u"<fillpack type=\"%d\" col=\"%s\" col2=\"%s\"/>", p.type, HxArgbText(p.col).c_str(),
                    HxArgbText(p.col2).c_str());
  return 1;
}

int EShapeFillPack::ReadXml(const COXParserElement* element, EShapeFillPack& p) {
  // As with the line pack, only the attributes present are replaced.
  ForEachAttr(element, [&p](const std::u16string& n, const COXAttribute* a) {
    if (Is(n, u"type")) p.type = HxXmlAttrInt(a);
    else if (Is(n, u"col")) p.col = HxXmlAttrArgb(a);
    else if (Is(n, u"col2")) p.col2 = HxXmlAttrArgb(a);
  });
  return 1;
}

void WriteEShapePoints(HxXmlWriter* writer, int depth, const _FPOINT* points, int count) {
  writer->WriteLine(depth, u"<points>");
  for (int i = 0; i < count; ++i)
    writer->WriteLine(depth + 1, u"%s,%s,%s", Num(points[i].x, 9).c_str(), Num(points[i].y, 9).c_str(),
                      Num(points[i].z, 9).c_str());
  writer->WriteLine(depth, u"</points>");
}

namespace {

bool IsPointSeparator(char16_t c) { return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t'; }

// The number of values the text holds, counted before anything is made.
size_t CountTokens(const std::u16string& text) {
  // A value is counted where a run of other characters begins, so neighbouring separators count
  // once: "1,2,3", a line break and "4,5,6" hold six values.
  size_t n = 0;
  bool in = false;
  for (char16_t c : text) {
    const bool sep = IsPointSeparator(c);
    if (!sep && !in) ++n;
    in = !sep;
  }
  return n;
}

}  // namespace

int ReadEShapePoints(const COXParserElement* element, std::vector<_FPOINT>& points) {
  const std::u16string& text = HxXmlElementTextRef(element);
  // The limit is tested before parsing, so an oversized text costs no point array. Points already
  // in the array count too, because several points elements append to the same one. Exactly 100000
  // points still pass.
  if (points.size() + CountTokens(text) / 3 > static_cast<size_t>(kEShapeMaxPoints)) return 0;
  HxArray<_FPOINT> read;
  HxParsePoints3(text, read);
  // All points are checked before the first is appended, so one infinite or undefined coordinate
  // leaves the caller's array unchanged.
  for (int i = 0; i < read.GetSize(); ++i)
    if (!std::isfinite(read[i].x) || !std::isfinite(read[i].y) || !std::isfinite(read[i].z)) return 0;
  for (int i = 0; i < read.GetSize(); ++i) points.push_back(read[i]);
  return points.empty() ? 0 : 1;
}

// ---- typed keys ------------------------------------------------------------------------

namespace {

// The C run-time's decimal conversions: leading blanks, a sign, digits.
template <class T>
T LeadingInteger(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                             text[i] == u'\v' || text[i] == u'\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // The digits are gathered in an unsigned number, where overflow wraps instead of being
  // undefined. Negation is done by complement plus one, and the cast keeps the low bits: "-12abc"
  // gives -12, and "4294967297" read as a 32-bit int gives 1.
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) v = v * 10 + static_cast<uint64_t>(text[i] - u'0');
  const uint64_t magnitude = negative ? (~v + 1) : v;
  return static_cast<T>(magnitude);
}

double LeadingDouble(const std::u16string& text) {
  std::string narrow;
  narrow.reserve(text.size());
  // A unit outside ASCII becomes a question mark, which ends the number for strtod, just as any
  // other stray character would. Text that does not begin with a number gives 0.
  for (char16_t c : text) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
  return std::strtod(narrow.c_str(), nullptr);
}

}  // namespace

int KvtEShapeElm::GetKeyInt(const char16_t* name, int defaultValue) const {
  const std::u16string text = FindEShapePair(m_Pairs, name);
  // The default stands for a missing or empty value only; text without leading digits gives 0.
  return text.empty() ? defaultValue : LeadingInteger<int>(text);
}

void KvtEShapeElm::SetKeyInt(const char16_t* name, int value, int flags) {
  SetEShapePair(m_Pairs, name, HxFormat(u"%d", value).c_str(), flags);
}

int64_t KvtEShapeElm::GetKeyInt64(const char16_t* name, int64_t defaultValue) const {
  const std::u16string text = FindEShapePair(m_Pairs, name);
  return text.empty() ? defaultValue : LeadingInteger<int64_t>(text);
}

void KvtEShapeElm::SetKeyInt64(const char16_t* name, int64_t value, int flags) {
  SetEShapePair(m_Pairs, name, HxFormat(u"%I64d", value).c_str(), flags);
}

double KvtEShapeElm::GetKeyDouble(const char16_t* name, double defaultValue) const {
  const std::u16string text = FindEShapePair(m_Pairs, name);
  if (text.empty()) return defaultValue;
  // The value has the form SetKeyDouble writes: a readable decimal, then the same number's 8 bytes
  // as text in brackets. A hand-written "0.5" without brackets is accepted as well. Nothing before
  // the bracket means the default.
  const size_t open = text.find(u'(');
  const std::u16string first = text.substr(0, open);
  if (first.empty()) return defaultValue;
  if (open == std::u16string::npos) return LeadingDouble(first);
  const size_t close = text.find(u')', open + 1);
  const std::u16string second = text.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
  if (second.empty()) return LeadingDouble(first);
  // The decoded length is asked for first, so the 8-byte buffer below cannot be overrun. When it
  // is exactly 8 the bytes win, as they restore the double bit for bit; otherwise the decimal part
  // is used.
  if (HxBlobTextDecode(second.c_str(), nullptr) == 8) {
    BYTE bytes[8];
    HxBlobTextDecode(second.c_str(), bytes);
    double v;
    std::memcpy(&v, bytes, 8);
    return v;
  }
  return LeadingDouble(first);
}

void KvtEShapeElm::SetKeyDouble(const char16_t* name, double value, int flags) {
  std::u16string blob;
  // The decimal text may round the value, so its raw bytes are stored beside it for an exact
  // return through GetKeyDouble.
  HxBlobTextEncode(&value, 8, blob, 0);
  SetEShapePair(m_Pairs, name, HxFormat(u"%s(%s)", HxFormatNumber(value, 15).c_str(), blob.c_str()).c_str(), flags);
}

COLORREF KvtEShapeElm::GetKeyColor(const char16_t* name, COLORREF defaultValue) const {
  std::u16string text = FindEShapePair(m_Pairs, name);
  if (text.empty()) return defaultValue;
  text += u' ';
  size_t i = 0;
  auto skip = [&](const char16_t* chars) {
    // The search is given the set's length, so its terminating zero is not matched as one of the
    // characters to skip.
    while (i < text.size() && std::char_traits<char16_t>::find(chars, std::char_traits<char16_t>::length(chars), text[i]))
      ++i;
  };
  auto number = [&](int& out) {
    const size_t start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    if (i == digits) {
      // The position goes back in front of a sign that no digit follows, so the caller sees the
      // text where the number should have begun.
      i = start;
      return false;
    }
    out = LeadingInteger<int>(text.substr(start, i - start));
    return true;
  };
  int r = 0, g = 0, b = 0;
  // Letters are skipped only in front of the first part, so both "RGB(255,128,0)" and "255,128,0"
  // are read. "10,20" gives a blue of 0, while "10" alone lacks its green part and gives the
  // default.
  skip(u"RGB(,)");
  if (!number(r)) return defaultValue;
  skip(u"(,)");
  if (!number(g)) return defaultValue;
  skip(u"(,)");
  if (!number(b)) {
    // The blank appended above: a missing third part before the end reads as 0.
    if (i < text.size() && text[i] == u' ') b = 0;
    else return defaultValue;
  }
  // Each part keeps its low 8 bits, so 256 becomes 0 and -1 becomes 255. Red lies lowest:
  // 255,128,0 gives 0x000080FF.
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

void KvtEShapeElm::SetKeyColor(const char16_t* name, COLORREF colour, int flags) {
  SetEShapePair(m_Pairs, name,
                HxFormat(u"RGB(%d,%d,%d)", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                         static_cast<int>((colour >> 16) & 0xFF))
                    .c_str(),
                flags);
}

LOGFONTW& KvtEShapeElm::GetKeyFont(LOGFONTW& out, const char16_t* name, const LOGFONTW& defaultFont) const {
  const std::u16string text = FindEShapePair(m_Pairs, name);
  // The stored bytes are used only if they decode to exactly the size of a LOGFONTW. A missing
  // key, other text or a blob of another length gives the default font, and the buffer below
  // always fits.
  if (!text.empty() && HxBlobTextDecode(text.c_str(), nullptr) == static_cast<int64_t>(sizeof(LOGFONTW))) {
    BYTE bytes[sizeof(LOGFONTW)];
    HxBlobTextDecode(text.c_str(), bytes);
    std::memcpy(&out, bytes, sizeof out);
  } else {
    out = defaultFont;
  }
  return out;
}

void KvtEShapeElm::SetKeyFont(const char16_t* name, const LOGFONTW& font, int flags) {
  std::u16string blob;
  // The structure is stored as its raw bytes, so its size and layout are part of the stored form
  // that GetKeyFont expects.
  HxBlobTextEncode(&font, sizeof font, blob, 0);
  SetEShapePair(m_Pairs, name, blob.c_str(), flags);
}
