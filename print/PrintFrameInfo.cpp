/*
 * Stores and loads the settings of a printed frame in two forms, a binary record and an XML
 * element. The binary side writes a cleared fixed record first, lets the strings, text records and
 * pens follow it, then writes the record again with the offsets it now knows; reading checks the
 * leading size and follows those offsets from the record start. The XML side walks the parsed tree
 * element by element, so a line, text or label element missing from the document leaves its
 * settings as they are. Copy construction and assignment both go through Copy.
 */
#include "print/PrintFrameInfo.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "doc/KvtBaseParser.h"
#include "style/StyleEntryImages.h"
#include "style/StyleFileRecords.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

#pragma pack(push, 4)
// The stored form of one text. The reserved bytes hold the fields at fixed places: Disp at 16,
// Color at 20, and three spare slots that fill the record up to 220. They go out as zero because
// Write starts from a cleared record.
struct FrameTextRecord {
  int32_t Size;
  uint8_t Reserved0[12];
  uint8_t Disp;
  uint8_t Reserved1[3];
  int32_t Color;
  FontExInfo FontEx;
  LOGFONTW Font;
  _FILEPTR_S Text;
  _FILEPTR_S Reserved2[3];
};

// Four-byte packing keeps InSpace at 20, straight after the four bytes at 16 to 19; with
// eight-byte alignment it would move to 24 and shift all that follows. Title, Texts and Pens name
// their blocks by offset from the record start, not from the file start.
struct FrameInfoRecord {
  int32_t Size;
  uint8_t Reserved0[12];
  uint8_t InFlag;
  uint8_t OutFlag;
  uint8_t CoordFlag;
  uint8_t Reserved1;
  double InSpace[4];   // x1, y1, x2, y2
  double OutSpace[4];
  double CoordSpace;
  LOGFONTW CoordFont;
  int32_t Mantissa;
  int32_t CoordColor;
  uint8_t Km;
  uint8_t F3;
  uint8_t Reserved2[66];
  _FILEPTR_S Title;
  _FILEPTR_S Texts;
  _FILEPTR_S Pens;
  _FILEPTR_S Reserved3[5];
};
#pragma pack(pop)

// A changed field, or a changed size of a type held in the records, stops the build here before
// files with another layout can be written.
static_assert(sizeof(FrameTextRecord) == PrintFrameText::kRecordSize);
static_assert(offsetof(FrameTextRecord, FontEx) == 24 && offsetof(FrameTextRecord, Font) == 64 &&
              offsetof(FrameTextRecord, Text) == 156);
static_assert(sizeof(FrameInfoRecord) == PrintFrameInfo::kRecordSize);
static_assert(offsetof(FrameInfoRecord, InSpace) == 20 && offsetof(FrameInfoRecord, CoordFont) == 92 &&
              offsetof(FrameInfoRecord, Mantissa) == 184 && offsetof(FrameInfoRecord, Title) == 260);

// The four doubles of a space lie unaligned in the record.
void ToStored(const _FRECT& r, void* out) {
  const double v[4] = {r.x1, r.y1, r.x2, r.y2};
  std::memcpy(out, v, sizeof v);
}

_FRECT FromStored(const void* in) {
  double v[4];
  std::memcpy(v, in, sizeof v);
  return _FRECT(v[0], v[1], v[2], v[3]);
}

_ARCPEN PenOfWidth(float width) {
  _ARCPEN pen;
  pen.Width = width;
  return pen;
}

// SizeMark 40 equals the bytes FontEx takes in the text record, from 24 up to 64.
FontExInfo DefaultFontEx() {
  FontExInfo e{};
  e.SizeMark = 40;
  e.FontHeight = 3.0;
  e.FontWidth = 1.5;
  return e;
}

// The string an entry names from the record start; empty when it has none.
void ReadSlotString(CFile* file, const _FILEPTR_S& slot, uint64_t start, std::u16string& out) {
  // Clearing first means an empty slot also removes the string the object held before.
  out.clear();
  if (slot.count > 0 && slot.length > 0) ReadFilePtrSString(file, &slot, out, start, 0);
}

// Puts the finished record over the cleared one at start, then returns to the end, so that the
// caller's next write lands behind the strings and not on top of them.
void WriteRecordAgain(CFile* file, uint64_t start, const void* record, unsigned size) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(record, size);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

// Writes one frame line with its pen as a child. The name must be one that ReadXml knows, FrameIn
// or FrameOut, or the line is ignored on reading.
void WritePenXml(HxXmlWriter* writer, int depth, const char16_t* name, const PrintFrameInfo::Line& line) {
  writer->WriteLine(depth, u"<%s Flag=\"%d\" Space=\"%s\">", name, line.Flag, HxFRectText(line.Space).c_str());
  WriteArcPenXml(writer, depth + 1, line.ArcPen);
  writer->WriteLine(depth, u"</%s>", name);
}

}  // namespace

// ---- a text ----------------------------------------------------------------------------------

PrintFrameText::PrintFrameText() : Font(HxXmlDefaultGuiFont()), FontEx(DefaultFontEx()) {}

void PrintFrameText::Copy(const PrintFrameText& other) {
  Disp = other.Disp;
  Color = other.Color;
  Text = other.Text;
  Font = other.Font;
  FontEx = other.FontEx;
}

void PrintFrameText::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  FrameTextRecord r{};
  r.Size = kRecordSize;
  // Holds the place of the record: the string has to go behind these 220 bytes, and its slot is
  // filled only when it is written.
  file->Write(&r, sizeof r);
  r.Disp = static_cast<uint8_t>(Disp);
  r.Color = static_cast<int32_t>(Color);
  r.FontEx = FontEx;
  r.Font = Font;
  WriteFilePtrSString(file, &r.Text, Text, start, 0);
  WriteRecordAgain(file, start, &r, sizeof r);
}

// Nothing changes until a whole record with the size 220 has been read, so a failure leaves the
// text as it was.
int PrintFrameText::Read(CFile* file, int) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  FrameTextRecord r{};
  if (!DocReadExact(file, &r, sizeof r) || r.Size != kRecordSize) return 0;
  Disp = r.Disp;
  Color = static_cast<COLORREF>(r.Color);
  FontEx = r.FontEx;
  Font = r.Font;
  // A stored face name may fill its whole array, so the last character is set to zero to end it.
  Font.lfFaceName[LF_FACESIZE - 1] = 0;
  ReadSlotString(file, r.Text, start, Text);
  // The next record follows the string (or this record when it has none).
  const uint64_t after = r.Text.length > 0 && r.Text.offset > 0
                             ? start + static_cast<uint64_t>(r.Text.offset) + static_cast<uint64_t>(r.Text.length)
                             : start + sizeof r;
  // PrintFrameInfo::Read reads the texts in a row and relies on this position. A string at offset
  // 220 with length 24 puts the next record 244 bytes after start. An end beyond the file is not
  // sought.
  if (after <= file->GetLength()) file->Seek(static_cast<int64_t>(after), CFile::begin);
  return 1;
}

// ---- the frame ---------------------------------------------------------------------------------

PrintFrameInfo::PrintFrameInfo() : CoordFont(HxXmlDefaultGuiFont()) {
  FrameIn.ArcPen = PenOfWidth(0.25f);
  FrameIn.Space = _FRECT(10, 10, 10, 10);
  FrameOut.ArcPen = PenOfWidth(0.5f);
  FrameOut.Space = _FRECT(20, 20, 20, 20);
}

PrintFrameInfo::PrintFrameInfo(const PrintFrameInfo& other) : PrintFrameRecord(other) { Copy(other); }

PrintFrameInfo& PrintFrameInfo::operator=(const PrintFrameInfo& other) {
  Copy(other);
  return *this;
}

PrintFrameInfo::~PrintFrameInfo() = default;

// Carries each setting by hand, so a new field has to be added here too, or copies and assignments
// lose it.
void PrintFrameInfo::Copy(const PrintFrameInfo& other) {
  // Copying onto itself would hand CopyArcPen the same pen as source and target.
  if (this == &other) return;
  Title = other.Title;
  for (int i = 0; i < kTextCount; ++i) FrameText[i].Copy(other.FrameText[i]);
  FrameIn.Flag = other.FrameIn.Flag;
  FrameIn.Space = other.FrameIn.Space;
  CopyArcPen(&FrameIn.ArcPen, &other.FrameIn.ArcPen);
  FrameOut.Flag = other.FrameOut.Flag;
  FrameOut.Space = other.FrameOut.Space;
  CopyArcPen(&FrameOut.ArcPen, &other.FrameOut.ArcPen);
  CoordFlag = other.CoordFlag;
  CoordSpace = other.CoordSpace;
  CoordFont = other.CoordFont;
  CoordColor = other.CoordColor;
  Mantissa = other.Mantissa;
  Km = other.Km;
  F3 = other.F3;
}

// The blocks go out as title, texts, pens, each offset taken just before its block is written. The
// record itself is complete only after the last line.
void PrintFrameInfo::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  FrameInfoRecord r{};
  r.Size = kRecordSize;
  file->Write(&r, sizeof r);
  r.InFlag = static_cast<uint8_t>(FrameIn.Flag);
  r.OutFlag = static_cast<uint8_t>(FrameOut.Flag);
  r.CoordFlag = static_cast<uint8_t>(CoordFlag);
  ToStored(FrameIn.Space, r.InSpace);
  ToStored(FrameOut.Space, r.OutSpace);
  r.CoordSpace = CoordSpace;
  r.CoordFont = CoordFont;
  r.Mantissa = Mantissa;
  r.CoordColor = static_cast<int32_t>(CoordColor);
  r.Km = static_cast<uint8_t>(Km);
  r.F3 = static_cast<uint8_t>(F3);
  WriteFilePtrSString(file, &r.Title, Title, start, 0);
  const uint64_t textsAt = file->GetPosition();
  r.Texts.offset = static_cast<int64_t>(textsAt - start);
  r.Texts.count = kTextCount;
  for (PrintFrameText& text : FrameText) text.Write(file);
  // The length spans the strings as well, since each text writes its string directly behind its
  // own record; it is therefore not simply 12 times 220.
  r.Texts.length = static_cast<int32_t>(file->GetPosition() - textsAt);
  const uint64_t pensAt = file->GetPosition();
  r.Pens.offset = static_cast<int64_t>(pensAt - start);
  r.Pens.count = 2;
  // The inner pen comes first; nothing in the stored block but this order tells Read which pen is
  // which.
  for (const Line* line : {&FrameIn, &FrameOut}) {
    const std::vector<uint8_t> pen = ArcPenEntryImage(line->ArcPen);
    file->Write(pen.data(), static_cast<unsigned>(pen.size()));
  }
  r.Pens.length = static_cast<int32_t>(file->GetPosition() - pensAt);
  WriteRecordAgain(file, start, &r, sizeof r);
}

// Returns 0 with nothing changed when the record is short or has another size. Once it is accepted
// the result is 1, even if a block behind it cannot be read: those texts or pens then keep their
// present values.
int PrintFrameInfo::Read(CFile* file, int) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  FrameInfoRecord r{};
  if (!DocReadExact(file, &r, sizeof r) || r.Size != kRecordSize) return 0;
  FrameIn.Flag = r.InFlag;
  FrameOut.Flag = r.OutFlag;
  CoordFlag = r.CoordFlag;
  FrameIn.Space = FromStored(r.InSpace);
  FrameOut.Space = FromStored(r.OutSpace);
  CoordSpace = r.CoordSpace;
  CoordFont = r.CoordFont;
  CoordFont.lfFaceName[LF_FACESIZE - 1] = 0;
  Mantissa = r.Mantissa;
  CoordColor = static_cast<COLORREF>(r.CoordColor);
  Km = r.Km;
  F3 = r.F3;
  ReadSlotString(file, r.Title, start, Title);
  if (r.Texts.count > 0 && DocSeekBlock(file, start, r.Texts.offset, 0)) {
    // Texts beyond the twelfth are left unread; with fewer stored, say 5, FrameText[5] and later
    // stay as they are.
    const int n = r.Texts.count < kTextCount ? r.Texts.count : kTextCount;
    // Stops at the first failure, because the place of a text is known only from the end of the
    // one before it.
    for (int i = 0; i < n; ++i)
      if (!FrameText[i].Read(file, PrintFrameText::kRecordSize)) break;
  }
  // The length is checked to be positive before it becomes a size_t, where a negative one would
  // turn into a huge buffer.
  if (r.Pens.count == 2 && r.Pens.length > 0 && DocSeekBlock(file, start, r.Pens.offset, r.Pens.length)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(r.Pens.length));
    if (DocReadExact(file, bytes.data(), bytes.size())) {
      _ARCPEN in;
      _ARCPEN out;
      // Both pens are read into locals and taken together, so a damaged second pen does not leave
      // a new inner pen beside an old outer one. The first result is the bytes used, which is
      // where the second pen starts.
      const size_t first = ReadArcPenEntryImage(bytes.data(), bytes.size(), in);
      if (first && ReadArcPenEntryImage(bytes.data() + first, bytes.size() - first, out)) {
        FrameIn.ArcPen = in;
        FrameOut.ArcPen = out;
      }
    }
  }
  return 1;
}

void PrintFrameInfo::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<PrintFrameInfo>");
  writer->WriteLine(d, u"<Title>%s</Title>", HxXmlEscape(Title, 1).c_str());
  WritePenXml(writer, d, u"FrameIn", FrameIn);
  WritePenXml(writer, d, u"FrameOut", FrameOut);
  writer->WriteLine(d, u"<Coord Flag=\"%d\" Space=\"%s\" Mantissa=\"%d\" Km=\"%d\" F3=\"%d\" >", CoordFlag,
                    HxDoubleText(CoordSpace).c_str(), Mantissa, Km, F3);
  writer->WriteFont(d + 1, CoordFont, CoordColor);
  writer->WriteLine(d, u"</Coord>");
  for (int i = 0; i < kTextCount; ++i) {
    const PrintFrameText& t = FrameText[i];
    writer->WriteLine(d, u"<FrameText Index=\"%d\" Disp=\"%d\" Text=\"%s\">", i + 1, t.Disp,
                      HxXmlEscape(t.Text, 1).c_str());
    WriteFontExXml(writer, d + 1, t.Font, t.Color, t.FontEx);
    writer->WriteLine(d, u"</FrameText>");
  }
  writer->WriteLine(depth, u"</PrintFrameInfo>");
}

// Handles one element by its name, compared without regard to case, while attribute names must
// match exactly. Unknown elements are ignored and still give 1.
int PrintFrameInfo::ReadXml(KvtBaseParser* parser, const COXParserElement* e) {
  if (!e || e->GetName().empty()) return 0;
  const std::u16string& name = e->GetName();
  auto is = [&](const char16_t* n) { return HxEqualsNoCase(name, n); };
  auto children = [&](const char16_t* childName, auto&& take) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (o && o->IsElement() && HxEqualsNoCase(o->GetName(), childName))
        take(static_cast<const COXParserElement*>(o));
    }
  };
  // The containers only pass their child elements on; results of the children are not looked at,
  // so one bad child does not stop the rest.
  if (is(u"[Root]") || is(u"PrintFrameInfo")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (o && o->IsElement()) ReadXml(parser, static_cast<const COXParserElement*>(o));
    }
  } else if (is(u"Title")) {
    Title = HxXmlElementText(e);
  } else if (is(u"FrameIn") || is(u"FrameOut")) {
    Line& line = is(u"FrameIn") ? FrameIn : FrameOut;
    if (const COXAttribute* a = e->FindAttribute(u"Flag"); a && a->GetName() == u"Flag") line.Flag = HxXmlAttrInt(a);
    if (const COXAttribute* a = e->FindAttribute(u"Space"); a && a->GetName() == u"Space") {
      // Reset before parsing, so no side of the earlier space survives.
      line.Space = _FRECT();
      HxXmlAttrFRect(line.Space, a);
    }
    children(u"ArcPen", [&](const COXParserElement* c) { ReadArcPenXml(parser, c, line.ArcPen); });
  } else if (is(u"Coord")) {
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      if (!a) continue;
      const std::u16string& n = a->GetName();
      if (n == u"Flag") CoordFlag = HxXmlAttrInt(a);
      else if (n == u"Space") CoordSpace = HxXmlAttrDouble(a);
      else if (n == u"Mantissa") Mantissa = HxXmlAttrInt(a);
      else if (n == u"Km") Km = HxXmlAttrInt(a);
      else if (n == u"F3") F3 = HxXmlAttrInt(a);
    }
    children(u"Font", [&](const COXParserElement* c) { HxXmlReadFont(c, CoordFont, CoordColor); });
  } else if (is(u"FrameText")) {
    int index = -1;
    // The index is looked up in a pass of its own because Disp or Text may stand before it in the
    // element.
    for (int i = 0; i < e->NumAttributes(); ++i)
      if (const COXAttribute* a = e->GetAttribute(i); a && a->GetName() == u"Index") index = HxXmlAttrInt(a);
    // Index counts from 1, as WriteXml writes it: 12 goes to FrameText[11], while 0, 13 or a
    // missing index (-1) skips the element.
    if (index < 1 || index > kTextCount) return 1;
    PrintFrameText& t = FrameText[index - 1];
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      if (!a) continue;
      if (a->GetName() == u"Disp") t.Disp = HxXmlAttrInt(a);
      else if (a->GetName() == u"Text") t.Text = HxXmlAttrText(a);
    }
    children(u"FontEx", [&](const COXParserElement* c) {
      // Font and size start afresh, so old values do not mix with the element's; Color is not
      // reset and goes in with its present value.
      t.Font = HxXmlDefaultGuiFont();
      t.FontEx = FontExInfo{};
      ReadFontExXml(c, t.Font, t.Color, t.FontEx);
    });
  }
  return 1;
}

// The caller owns the object and may delete it through the base type, whose destructor is virtual.
std::unique_ptr<PrintFrameRecord> MakePrintFrameInfo() { return std::make_unique<PrintFrameInfo>(); }

int PrintFrameInfo::WriteXmlFile(CFile* file) const {
  if (!file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetEncoding(2);
  // The pens may carry pictures, which go beside the file.
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  WriteXml(&writer, 0);
  writer.WriteGeneratedOn();
  return 1;
}

// Elements act on the present settings, so reading into a used object merges the document with
// them; start from a new object to get the defaults for what is absent.
int PrintFrameInfo::ReadXmlFile(CFile* file) {
  if (!file) return 0;
  KvtBaseParser parser(0);  // keeps every element in the tree
  if (parser.ParseFileBytes(file, 0)) ReadXml(&parser, parser.GetRoot());
  return 1;
}
