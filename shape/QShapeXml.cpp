// The XML form of a quick-shape set: its document (which is also its binary
// and file form), the element lines, and the element reader.
#include <cmath>
#include <limits>

#include "doc/KvtBaseParser.h"
#include "shape/QShape.h"
#include "util/HxArray.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Writes a quick-shape set as an XML document and reads it back; the binary form is this same
// document. On writing, the set puts out its title, coordinate line and live elements, which write
// their own lines through one shared writer. On reading, OnXmlElement turns shape elements into
// list entries and declines the nested memo, text and point elements, which are read from inside
// their parent. A shape with a number that is not finite gets Type 0, so it keeps its place in the
// list without being live.
unsigned R(uint32_t c) { return c & 0xFF; }
unsigned G(uint32_t c) { return (c >> 8) & 0xFF; }
unsigned B(uint32_t c) { return (c >> 16) & 0xFF; }

std::u16string Esc(const std::u16string& text) { return HxXmlEscape(text, 1); }

bool Is(const std::u16string& name, const char16_t* want) { return HxCompareNoCase(name, want) == 0; }

// The packed colour of the lower-case "color" and "fillcolor": hexadecimal
// digits. While the value is 0, other characters are skipped and "-" makes it
// negative; once it is not, the first non-digit ends it.
uint32_t HexColor(const std::u16string& text) {
  // In "#0000FF" the # is skipped and the zeros leave the value at 0, then the two F give 15 and
  // 255. "-1" gives 0xFFFFFFFF. When there are too many digits, the low 32 bits remain.
  uint32_t value = 0;
  bool negative = false;
  for (char16_t c : text) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) {
      if (value != 0) break;
      if (c == u'-') negative = true;
      continue;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return negative ? static_cast<uint32_t>(-static_cast<int64_t>(value)) : value;
}

// A real read into a float member; out of the float's range gives infinity,
// which leaves the element dead, instead of an undefined conversion.
float ToFloat(double x) {
  // NaN becomes infinity too, so the isfinite tests after reading catch both cases.
  if (!std::isfinite(x) || std::fabs(x) > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

_FPOINT Position(const COXAttribute* a) {
  double v[3] = {0, 0, 0};
  HxXmlAttrDouble3(a, v);
  return _FPOINT(v[0], v[1], v[2]);
}

// Appends the point text; false when the element would pass the point cap.
bool AppendPoints(std::vector<_FPOINT>& points, HxArray<_FPOINT>& parsed) {
  // Both sizes are widened before they are added, so the sum cannot overflow an int. On failure
  // nothing is appended and points keeps what it had.
  if (static_cast<size_t>(parsed.GetSize()) + points.size() > static_cast<size_t>(kQShapeMaxPoints)) return false;
  points.insert(points.end(), parsed.GetData(), parsed.GetData() + parsed.GetSize());
  return true;
}

std::u16string CappedText(std::u16string text) {
  if (text.size() > static_cast<size_t>(kQShapeMaxText)) text.resize(static_cast<size_t>(kQShapeMaxText));
  return text;
}

const COXParserElement* AsElement(const COXParserObject* object) {
  return object && object->IsElement() ? static_cast<const COXParserElement*>(object) : nullptr;
}

// The attributes every element class reads; true when the name was one.
bool ReadCommon(QShapeElm& e, const std::u16string& name, const COXAttribute* a) {
  if (Is(name, u"Type")) e.Type = HxXmlAttrInt(a);
  else if (Is(name, u"uID")) e.uID = HxXmlAttrHex64(a);
  else if (Is(name, u"uTm")) e.uTm = HxXmlAttrHex64(a);
  else if (Is(name, u"Fix")) e.Fix = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(name, u"Hide")) e.Hide = static_cast<uint8_t>(HxXmlAttrInt(a));
  else return false;
  return true;
}

template <class Visit>
void ForEachAttribute(const COXParserElement* element, Visit visit) {
  for (int i = 0; i < element->NumAttributes(); ++i)
    if (const COXAttribute* a = element->GetAttribute(i)) visit(a->GetName(), a);
}

template <class Visit>
void ForEachChild(const COXParserElement* element, Visit visit) {
  for (int i = 0; i < element->NumObjects(); ++i)
    if (const COXParserElement* child = AsElement(element->GetObject(i))) visit(child);
}

std::unique_ptr<QShapeElm> ReadV(const COXParserElement* element) {
  auto e = std::make_unique<QShapeV>();
  bool fits = true;
  ForEachAttribute(element, [&](const std::u16string& name, const COXAttribute* a) {
    // The two lower-case names are tested with exact case and ahead of the others. "Color" further
    // down ignores case, so it would otherwise take "color" and read its hexadecimal digits as the
    // other colour form.
    if (name == u"color") e->Color = HexColor(HxXmlAttrText(a));
    else if (name == u"fillcolor") e->FillColor = HexColor(HxXmlAttrText(a));
    else if (ReadCommon(*e, name, a)) {
    } else if (Is(name, u"LineType")) e->LineType = HxXmlAttrInt(a);
    else if (Is(name, u"Width")) e->Width = ToFloat(HxXmlAttrDouble(a));
    else if (Is(name, u"Color")) e->Color = HxXmlAttrColor(a);
    else if (Is(name, u"Arrow")) e->Arrow = ToFloat(HxXmlAttrDouble(a));
    else if (Is(name, u"ArrowFlag")) e->ArrowFlag = static_cast<uint32_t>(HxXmlAttrInt(a));
    else if (Is(name, u"FillType")) e->FillType = HxXmlAttrInt(a);
    else if (Is(name, u"FillColor")) e->FillColor = HxXmlAttrColor(a);
    else if (Is(name, u"Alpha")) e->Alpha = ToFloat(HxXmlAttrDouble(a));
    else if (Is(name, u"Points")) {
      HxArray<_FPOINT> parsed;
      HxXmlAttrPoints(a, parsed);
      // The append stands left of the && so that it runs even after an earlier list failed; once
      // fits is false it stays false.
      fits = AppendPoints(e->Points, parsed) && fits;
    }
  });
  // Pos children add to points already taken from a Points attribute, as the attributes are read
  // first. The writer's POS tag matches because Is ignores case.
  ForEachChild(element, [&](const COXParserElement* child) {
    if (Is(child->GetName(), u"QShapeMemo")) {
      KvtQShape::ReadMemoXml(child, e->Memo);
    } else if (Is(child->GetName(), u"Pos")) {
      HxArray<_FPOINT> parsed;
      HxXmlElementPoints(child, parsed);
      fits = AppendPoints(e->Points, parsed) && fits;
    }
  });
  bool finite = std::isfinite(e->Width) && std::isfinite(e->Arrow) && std::isfinite(e->Alpha);
  for (const _FPOINT& p : e->Points) finite = finite && Finite(p);
  // Too many points or a value that is no number: kept, never live.
  if (!fits || !finite) {
    e->Type = 0;
    if (!fits) e->Points.clear();
  }
  return e;
}

// The attribute pass shared by the classes with one position. extra sees a name first, then
// ReadCommon, and Pos comes last; extra must return true for a name it took, or the others would
// try it as well. Checking for finite numbers is left to the caller, which knows the class's own
// members.
template <class Elm, class Extra>
std::unique_ptr<QShapeElm> ReadPointElm(const COXParserElement* element, std::unique_ptr<Elm> e, Extra extra) {
  ForEachAttribute(element, [&](const std::u16string& name, const COXAttribute* a) {
    if (!extra(*e, name, a) && !ReadCommon(*e, name, a) && Is(name, u"Pos")) e->Pos = Position(a);
  });
  return e;
}

}  // namespace

int KvtQShape::ReadMemoXml(const COXParserElement* element, QShapeMemo& memo) {
  // Another tag gives 0 and leaves the memo unchanged, so callers can offer a child without
  // looking at its name first.
  if (!element || !Is(element->GetName(), u"QShapeMemo")) return 0;
  if (const COXAttribute* a = element->FindAttribute(u"Type")) memo.Type = HxXmlAttrInt(a);
  memo.Text = CappedText(HxXmlElementText(element));
  QShapeNormalizeLineBreaks(memo.Text);
  return 1;
}

// ---- reading ---------------------------------------------------------------------------------

void KvtQShape::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtQShape::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
// A set just read counts as unmodified; the base call sets this without the notification that this
// class's own SetModified sends.
void KvtQShape::OnXmlClose(KvtBaseParser*) { KvtBase::SetModified(FALSE); }

// Returns 1 for an element dealt with and 0 for one left to its parent. Title and Coord go into
// the set at once, while the shape branches build an element in read and meet at AppendRead.
int KvtQShape::OnXmlElement(COXParserElement* element, KvtBaseParser*) {
  if (!element) return 0;
  const std::u16string& name = element->GetName();
  std::unique_ptr<QShapeElm> read;
  if (Is(name, u"KvtQShape")) {
    KvtBase::SetModified(FALSE);
    return 1;
  }
  if (Is(name, u"Title")) {
    SetTitle(HxXmlElementText(element));
    return 1;
  }
  if (Is(name, u"Coord")) {
    ForEachAttribute(element, [&](const std::u16string& n, const COXAttribute* a) {
      if (Is(n, u"Std")) Std = HxXmlAttrInt(a);
      else if (Is(n, u"Type")) Type = HxXmlAttrInt(a);
      else if (Is(n, u"Kei")) Kei = HxXmlAttrInt(a);
      else if (Is(n, u"Zone")) Zone = HxXmlAttrInt(a);
    });
    return 1;
  }
  if (Is(name, u"QShapeV")) {
    read = ReadV(element);
  } else if (Is(name, u"QShapeS")) {
    read = ReadPointElm(element, std::make_unique<QShapeS>(), [](QShapeS& e, const std::u16string& n, const COXAttribute* a) {
      if (n == u"color") e.Color = HexColor(HxXmlAttrText(a));
      else if (Is(n, u"Size")) e.Size = ToFloat(HxXmlAttrDouble(a));
      else if (Is(n, u"Color")) e.Color = HxXmlAttrColor(a);
      else if (Is(n, u"Open")) e.Open = HxXmlAttrInt(a);
      else return false;
      return true;
    });
    ForEachChild(element, [&](const COXParserElement* child) { ReadMemoXml(child, read->Memo); });
    auto& s = static_cast<QShapeS&>(*read);
    if (!Finite(s.Pos) || !std::isfinite(s.Size)) s.Type = 0;
  } else if (Is(name, u"QShapeT")) {
    auto t = std::make_unique<QShapeT>();
    // Set before the attributes are read, so a text without a Type attribute still has its kind;
    // an attribute that is there replaces it.
    t->Type = 91;
    read = ReadPointElm(element, std::move(t), [](QShapeT& e, const std::u16string& n, const COXAttribute* a) {
      if (n == u"color") e.Color = HexColor(HxXmlAttrText(a));
      else if (Is(n, u"Height")) e.Height = ToFloat(HxXmlAttrDouble(a));
      else if (Is(n, u"Color")) e.Color = HxXmlAttrColor(a);
      else if (Is(n, u"ColorBk")) e.ColorBk = HxXmlAttrColor(a);
      else if (Is(n, u"BkMode")) e.BkMode = static_cast<uint8_t>(HxXmlAttrInt(a));
      else if (Is(n, u"Text")) e.Text = CappedText(HxXmlAttrText(a));
      else if (Is(n, u"Align")) e.Align = HxXmlAttrInt(a);
      else return false;
      return true;
    });
    auto& tt = static_cast<QShapeT&>(*read);
    // The attributes are done by now, so a QShapeText child replaces a Text attribute. Other
    // children go to ReadMemoXml, which declines what is not a memo.
    ForEachChild(element, [&](const COXParserElement* child) {
      if (Is(child->GetName(), u"QShapeText")) tt.Text = CappedText(HxXmlElementText(child));
      else ReadMemoXml(child, tt.Memo);
    });
    // Done after both sources, so the line breaks are normalised whichever one supplied the text.
    QShapeNormalizeLineBreaks(tt.Text);
    if (!Finite(tt.Pos) || !std::isfinite(tt.Height)) tt.Type = 0;
  } else if (Is(name, u"QShapePat")) {
    auto p = std::make_unique<QShapePat>();
    p->Type = 81;
    read = ReadPointElm(element, std::move(p), [](QShapePat& e, const std::u16string& n, const COXAttribute* a) {
      if (Is(n, u"RenderID")) e.RenderID = HxXmlAttrInt(a);
      else if (Is(n, u"Size")) e.Size = HxXmlAttrDouble(a);
      else return false;
      return true;
    });
    ForEachChild(element, [&](const COXParserElement* child) { ReadMemoXml(child, read->Memo); });
    auto& pp = static_cast<QShapePat&>(*read);
    if (!Finite(pp.Pos) || !std::isfinite(pp.Size)) pp.Type = 0;
  } else {
    return 0;  // kept for the element that contains it
  }
  // An element past the entry cap is dropped, yet 1 is returned because its tag was recognised.
  AppendRead(std::move(read));
  return 1;
}

BOOL KvtQShape::ReadBinary(CFile* file, int*, HxProgress* progress) {
  const uint64_t total = file ? file->GetLength() : 0, at = file ? file->GetPosition() : 0;
  // The position is tested before the subtraction, since both numbers are unsigned and the
  // difference would wrap. The limit of 2^30 bytes keeps the remaining length within an int for
  // the cast below.
  if (!file || at >= total || total - at > (1ull << 30)) return FALSE;
  const BOOL ok = ReadXmlFromFile(file, static_cast<int>(total - at), progress);
  KvtBase::SetModified(FALSE);
  return ok;
}

// ---- writing ---------------------------------------------------------------------------------

BOOL KvtQShape::WriteBinary(CFile* file, int*, HxProgress* progress) {
  if (!file) return FALSE;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetEncoding(2);
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  WriteXmlBody(&writer, 0, progress);
  writer.WriteGeneratedOn();
  KvtBase::SetModified(FALSE);
  return TRUE;
}

BOOL KvtQShape::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtQShape>");
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", Esc(GetTitle()).c_str());
  // Without a coordinate type there is no Coord line, and a set that reads the document keeps the
  // Std, Type, Kei and Zone it has.
  if (Type > 0)
    writer->WriteLine(depth + 1, u"<Coord Std=\"%d\" Type=\"%d\" Kei=\"%d\" Zone=\"%d\"/>", Std, Type, Kei, Zone);
  // Empty and dead entries are passed over, so positions can shift on rereading: with the second
  // of three entries dead, the third comes back as 2. depth is passed unchanged because the
  // element writers add 1 themselves.
  for (int i = 1; i <= GetElmCount(); ++i)
    if (const QShapeElm* e = GetElm(i)) e->WriteXml(*writer, depth, nullptr);
  writer->WriteLine(depth, u"</KvtQShape>");
  return TRUE;
}

namespace {
// The memo line and end tag of an element that closes itself without one.
void WriteMemoAndEnd(HxXmlWriter& w, int d, const std::u16string& m, const char16_t* endTag) {
  // An empty m means the start tag was already closed with a slash, so an end tag here would break
  // the document.
  if (m.empty()) return;
  // WriteText takes the string as it is. WriteLine takes a format, in which a percent sign from a
  // memo would be read as a conversion.
  w.WriteText(d + 2, m);
  w.WriteText(d + 1, endTag);
}
}  // namespace

// Builds the children after an element's own data: the memo if there is one, then the box if one
// is given. A box alone makes the text non-empty, so the element then needs an end tag. The
// element reader passes over QSRect, since ReadMemoXml declines that name.
std::u16string QShapeElm::MemoLine(const _FRECT* box) const {
  std::u16string m;
  if (!Memo.IsEmpty()) m = HxFormat(u"<QShapeMemo Type=\"%d\">%s</QShapeMemo>", Memo.Type, Esc(Memo.Text).c_str());
  if (box)
    m += HxFormat(u"<QSRect>%s,%s,%s,%s</QSRect>", HxFormatNumber(box->x1, 10).c_str(),
                  HxFormatNumber(box->y1, 10).c_str(), HxFormatNumber(box->x2, 10).c_str(),
                  HxFormatNumber(box->y2, 10).c_str());
  return m;
}

void QShapeV::WriteXml(HxXmlWriter& w, int d, const _FRECT* box) const {
  // Left out when there is no arrow, as is the fill below when FillType is negative; on reading,
  // those members then keep their defaults.
  const std::u16string arrow =
      Arrow > 0 ? HxFormat(u"Arrow=\"%.2f\" ArrowFlag=\"%u\"", static_cast<double>(Arrow), ArrowFlag) : std::u16string();
  const std::u16string fill =
      FillType >= 0 ? HxFormat(u"FillColor=\"%d,%d,%d\" FillType=\"%d\"", R(FillColor), G(FillColor), B(FillColor), FillType)
                    : std::u16string();
  // Colours are written in decimal under the capitalised name, which the reader tells apart from
  // the hexadecimal lower-case one. 0x00C0FF splits into 255, 192 and 0 and is written as
  // "255,192,0".
  w.WriteLine(d + 1,
              u"<QShapeV Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" LineType=\"%d\" Width=\"%.2f\" Color=\"%d,%d,%d\" "
              u"Fix=\"%d\" Hide=\"%d\" Alpha=\"%.2f\" %s %s>",
              Type, uID, uTm, LineType, static_cast<double>(Width), R(Color), G(Color), B(Color), int{Fix}, int{Hide},
              static_cast<double>(Alpha), arrow.c_str(), fill.c_str());
  w.WriteLine(d + 2, u"<POS>");
  w.WritePointList(d + 3, Points.data(), static_cast<int>(Points.size()));
  w.WriteLine(d + 2, u"</POS>");
  const std::u16string m = MemoLine(box);
  if (!m.empty()) w.WriteText(d + 2, m);
  w.WriteLine(d + 1, u"</QShapeV>");
}

void QShapeS::WriteXml(HxXmlWriter& w, int d, const _FRECT* box) const {
  // Built before the start tag, because an empty m makes that tag close itself.
  const std::u16string m = MemoLine(box);
  w.WriteLine(d + 1,
              u"<QShapeS Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" Pos=\"%s %s\" Color=\"%d,%d,%d\" Fix=\"%d\" "
              u"Hide=\"%d\" Open=\"%d\" Size=\"%.2f\"%s>",
              Type, uID, uTm, HxDoubleText(Pos.x).c_str(), HxDoubleText(Pos.y).c_str(), R(Color), G(Color), B(Color),
              int{Fix}, int{Hide}, Open, static_cast<double>(Size), m.empty() ? u" /" : u"");
  WriteMemoAndEnd(w, d, m, u"</QShapeS>");
}

void QShapeT::WriteXml(HxXmlWriter& w, int d, const _FRECT* box) const {
  // 0xFFFFFFFF writes no attribute. The three-part form drops the top byte, so the value would
  // come back as the plain colour 255,255,255.
  const std::u16string bk =
      ColorBk != 0xFFFFFFFFu ? HxFormat(u" ColorBk=\"%d,%d,%d\"", R(ColorBk), G(ColorBk), B(ColorBk)) : std::u16string();
  w.WriteLine(d + 1,
              u"<QShapeT Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" Pos=\"%s %s\" Color=\"%d,%d,%d\"%s Fix=\"%d\" "
              u"Hide=\"%d\" Height=\"%.2f\" BkMode=\"%d\" Align=\"%d\">",
              Type, uID, uTm, HxDoubleText(Pos.x).c_str(), HxDoubleText(Pos.y).c_str(), R(Color), G(Color), B(Color),
              bk.c_str(), int{Fix}, int{Hide}, static_cast<double>(Height), int{BkMode}, Align);
  // The start tag above is left open in each case, so this element has an end tag even with
  // neither text nor memo.
  if (!Text.empty()) w.WriteLine(d + 2, u"<QShapeText>%s</QShapeText>", Esc(Text).c_str());
  const std::u16string m = MemoLine(box);
  if (!m.empty()) w.WriteText(d + 2, m);
  w.WriteLine(d + 1, u"</QShapeT>");
}

void QShapePat::WriteXml(HxXmlWriter& w, int d, const _FRECT* box) const {
  // RenderID is written as it stands; QShapeWriteXmlDocument puts the pattern index into a copy
  // before it calls this.
  const std::u16string m = MemoLine(box);
  w.WriteLine(d + 1,
              u"<QShapePat Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" Pos=\"%s %s\" Fix=\"%d\" Hide=\"%d\" "
              u"RenderID=\"%d\" Size=\"%s\"%s>",
              Type, uID, uTm, HxDoubleText(Pos.x).c_str(), HxDoubleText(Pos.y).c_str(), int{Fix}, int{Hide}, RenderID,
              HxFormatNumber(Size, 2).c_str(), m.empty() ? u" /" : u"");
  WriteMemoAndEnd(w, d, m, u"</QShapePat>");
}
