/*
 * Keeps print settings (scale, sizes, output modes, printer, frame, footer) in a binary form and
 * an XML form, and copies them between objects. The binary form is a fixed record followed by the
 * blocks and strings it refers to: Write fills the record in a second pass, Read takes it first
 * and then follows its references. The printer goes through PrinterBlock, which keeps the bytes
 * read so that an unchanged description is written back as it was. ReadXml and ReadElement call
 * each other down the element tree. Copy, Read and ReadXmlBuffer end with UpdatePrinterType, which
 * fits the printer's type to the settings just loaded.
 */
#include "print/WinPrintInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "doc/KvtBaseParser.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

#pragma pack(push, 4)
// Holds cx, cy, width, height and angle in that order, 40 bytes in the record. ToStored and
// FromStored must agree on it.
struct StoredRotRect {
  double v[5];
};

// This struct is the file format itself: order, width and packing of the fields must stay. The
// packing of 4 matters for DataPrintSizeX, which lies at 172; aligned to 8 it would move to 176
// and push what follows along. A new field has to take its room from reserved bytes.
struct WinPrintRecord {
  int32_t Size;
  uint8_t Reserved0[12];
  double ScaleDenomi;
  double SizeX;
  double SizeY;
  int32_t ImageOut;
  int32_t ImageMode;
  int32_t CenterMode;
  int32_t FileOut;
  int32_t BitmapPrinter;
  int32_t ReadyView;
  StoredRotRect PrintView;
  int32_t MenuCenterMode;
  int32_t NextMenu;
  StoredRotRect LocalInfo;
  int32_t LockScale;
  int32_t LockSize;
  int32_t PrinterSizeX;
  int32_t PrinterSizeY;
  int32_t PrinterReso;
  double DataPrintSizeX;
  double DataPrintSizeY;
  int32_t FrameMode;
  int32_t TempDbRec;
  // Title, date, time, scale, comment, conditional: Write and Read both rely on this order.
  int32_t Footer[6];
  double pt;
  // Each reference takes 16 bytes, so the seven named ones run from 228 up to 340. Their targets
  // are stored behind the record.
  _FILEPTR_S PathName;
  _FILEPTR_S FileName;
  _FILEPTR_S TempMgrFileName;
  _FILEPTR_S TempDbFileName;
  _FILEPTR_S Printer;
  _FILEPTR_S Frame;
  _FILEPTR_S sz;
  _FILEPTR_S Reserved1[9];
  int32_t OverPrint;
  float ArcOverPrintLen;
  int32_t FtScaleBar;
  float PolOverPrintLen;
  float TextOverPrintLen;
  float SymOverPrintLen;
  float BkPicOverPrintLen;
  int32_t WorldFile;
  int32_t StrictClip;
  uint8_t Reserved2[220];
  _FILEPTR_S Reserved3[4];
};
#pragma pack(pop)

// These stop the build when a changed field, type or packing would shift the stored layout.
static_assert(sizeof(WinPrintRecord) == 804);
static_assert(offsetof(WinPrintRecord, PrintView) == 64 && offsetof(WinPrintRecord, LocalInfo) == 112);
static_assert(offsetof(WinPrintRecord, DataPrintSizeX) == 172 && offsetof(WinPrintRecord, pt) == 220);
static_assert(offsetof(WinPrintRecord, PathName) == 228 && offsetof(WinPrintRecord, sz) == 324);
static_assert(offsetof(WinPrintRecord, OverPrint) == 484 && offsetof(WinPrintRecord, StrictClip) == 516);

StoredRotRect ToStored(const HxRotRect& r) { return {{r.cx, r.cy, r.width, r.height, r.angle}}; }

HxRotRect FromStored(const StoredRotRect& s) {
  HxRotRect r;
  r.cx = s.v[0];
  r.cy = s.v[1];
  r.width = s.v[2];
  r.height = s.v[3];
  r.angle = s.v[4];
  return r;
}

int AttrInt(const COXAttribute* a) { return HxXmlAttrInt(a); }

// The element the description writes now, as bytes: while it equals the one
// written just after reading, the stored block still stands for it.
std::string ElementText(const PrinterInfo& printer) {
  // Only what WriteXml puts out takes part in the comparison; a change to anything else in the
  // printer would not be noticed. The text is written at depth 0 each time, so indentation cannot
  // make two results differ.
  HxMemFile text;
  HxXmlWriter writer;
  writer.SetFile(&text);
  printer.WriteXml(&writer, 0);
  const BYTE* p = text.GetBufferPtr();
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(text.GetLength())) : std::string();
}

// The printer description's block: read, its bytes are kept and parsed into
// the description; written, the kept bytes go out unchanged unless the
// description changed since.
class PrinterBlock : public KvtBlockData {
public:
  // Holds references to three members of a WinPrintInfo, so it is made on the stack for a single
  // Read or Write of that object and must not outlive it.
  PrinterBlock(PrinterInfo& printer, std::vector<uint8_t>& stored, std::string& asRead)
      : m_printer(printer), m_stored(stored), m_asRead(asRead) {}

  int Read(CFile* file, int length) override {
    if (!file || length < 0) return 0;
    // No more than the file still holds is set aside for a length from outside.
    const uint64_t position = file->GetPosition(), size = file->GetLength();
    // A position at or past the end gives 0 instead of wrapping round in the unsigned subtraction.
    // A length of 5000 with 1200 bytes left reads 1200 and goes on with those.
    const uint64_t room = size > position ? size - position : 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), room)));
    if (!bytes.empty() && !DocReadExact(file, bytes.data(), bytes.size())) return 0;
    HxMemFile image(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    // The result can be ignored, as reading succeeds with any file and a text that does not parse
    // leaves the description alone. The bytes are moved away only afterwards because the image is
    // opened on them.
    m_printer.Read(&image, static_cast<int>(bytes.size()));
    m_stored = std::move(bytes);
    // Taken from the parsed description and not from the bytes, which may spell the same settings
    // differently from WriteXml. It has to follow the parsing, or it would describe the previous
    // printer.
    m_asRead = ElementText(m_printer);
    return 1;
  }

  void Write(CFile* file) override {
    // Neither the bytes nor the remembered text is updated here. A printer that is changed,
    // written and then set back to what was read therefore goes out with the kept bytes again.
    // With no kept bytes the description is always written anew.
    if (!m_stored.empty() && ElementText(m_printer) == m_asRead) {
      file->Write(m_stored.data(), static_cast<unsigned>(m_stored.size()));
      return;
    }
    m_printer.Write(file);
  }

private:
  PrinterInfo& m_printer;
  std::vector<uint8_t>& m_stored;
  std::string& m_asRead;
};

}  // namespace

WinPrintInfo::WinPrintInfo() : m_frame(NewPrintFrameRecord()) {}

// The empty frame made here is replaced inside Copy, but m_frame is never null, even while
// copying.
WinPrintInfo::WinPrintInfo(const WinPrintInfo& other) : KvtBlockData(other), m_frame(NewPrintFrameRecord()) {
  Copy(other);
}

WinPrintInfo& WinPrintInfo::operator=(const WinPrintInfo& other) {
  if (this != &other) Copy(other);
  return *this;
}

WinPrintInfo::~WinPrintInfo() = default;

// Fields are listed by hand, so a new one has to be added here as well as in Write, Read, WriteXml
// and ReadElement. WorkValue1 and WorkValue2 are carried here only; neither the record nor the XML
// holds them.
void WinPrintInfo::Copy(const WinPrintInfo& s) {
  if (this == &s) return;
  ScaleDenomi = s.ScaleDenomi;
  SizeX = s.SizeX;
  SizeY = s.SizeY;
  CenterMode = s.CenterMode;
  StrictClip = s.StrictClip;
  ImageOut = s.ImageOut;
  ImageMode = s.ImageMode;
  FileOut = s.FileOut;
  BitmapPrinter = s.BitmapPrinter;
  PathName = s.PathName;
  WorkValue1 = s.WorkValue1;
  ReadyView = s.ReadyView;
  PrintView = s.PrintView;
  MenuCenterMode = s.MenuCenterMode;
  NextMenu = s.NextMenu;
  LocalInfo = s.LocalInfo;
  LockScale = s.LockScale;
  LockSize = s.LockSize;
  PrinterSizeX = s.PrinterSizeX;
  PrinterSizeY = s.PrinterSizeY;
  PrinterReso = s.PrinterReso;
  DataPrintSizeX = s.DataPrintSizeX;
  DataPrintSizeY = s.DataPrintSizeY;
  FrameMode = s.FrameMode;
  FileName = s.FileName;
  TempMgrFileName = s.TempMgrFileName;
  TempDbFileName = s.TempDbFileName;
  TempDbRec = s.TempDbRec;
  OverPrint = s.OverPrint;
  ArcOverPrintLen = s.ArcOverPrintLen;
  PolOverPrintLen = s.PolOverPrintLen;
  SymOverPrintLen = s.SymOverPrintLen;
  TextOverPrintLen = s.TextOverPrintLen;
  BkPicOverPrintLen = s.BkPicOverPrintLen;
  FooterTitle = s.FooterTitle;
  FooterDate = s.FooterDate;
  FooterTime = s.FooterTime;
  FooterScale = s.FooterScale;
  FooterComment = s.FooterComment;
  FooterConditional = s.FooterConditional;
  pt = s.pt;
  sz = s.sz;
  FtScaleBar = s.FtScaleBar;
  WorldFile = s.WorldFile;
  WorkValue2 = s.WorkValue2;
  // This is PrinterInfo::Assign: the device blocks are duplicated, while the target keeps its own
  // form name.
  m_printer = s.m_printer;
  // The kept bytes and their comparison text travel together with the printer, so a copy can also
  // write an unchanged printer block as it was read.
  m_printerStored = s.m_printerStored;
  m_printerAsRead = s.m_printerAsRead;
  // The frame through its own image, whatever class made it.
  HxMemFile image;
  // Write is not const, hence the cast on the source's frame. Going through the stored form avoids
  // having to know the frame's actual class.
  const_cast<PrintFrameRecord&>(*s.m_frame).Write(&image);
  const auto length = static_cast<int>(image.GetLength());
  // Writing left the position at the end, where the following Read would find nothing.
  image.SeekToBegin();
  // The frame is a new object after each copy, so a pointer taken from m_frame earlier no longer
  // refers to it. If the source frame wrote no bytes, the new one keeps its initial state.
  m_frame = NewPrintFrameRecord();
  if (length > 0) m_frame->Read(&image, length);
  UpdatePrinterType();
}

// BitmapPrinter has precedence over a Windows device. With neither the flag nor a device, the type
// stays as it was.
void WinPrintInfo::UpdatePrinterType() {
  if (BitmapPrinter) m_printer.SetType(2);
  else if (m_printer.HasDevice()) m_printer.SetType(1);
}

// The file must be able to seek, since the record is written twice. The position at entry is the
// base handed on for the references, and Read has to be given the same one.
void WinPrintInfo::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  // Zeroing the record gives the reserved bytes a defined content in the file.
  WinPrintRecord r{};
  r.Size = kRecordSize;
  // This first write only reserves the record's place, so that the blocks and strings land behind
  // it. The values and references are not known to be complete until those have been written.
  file->Write(&r, sizeof r);
  r.ScaleDenomi = ScaleDenomi;
  r.SizeX = SizeX;
  r.SizeY = SizeY;
  r.ImageOut = ImageOut;
  r.ImageMode = ImageMode;
  r.CenterMode = CenterMode;
  r.FileOut = FileOut;
  r.BitmapPrinter = BitmapPrinter;
  r.ReadyView = ReadyView;
  r.PrintView = ToStored(PrintView);
  r.MenuCenterMode = MenuCenterMode;
  r.NextMenu = NextMenu;
  r.LocalInfo = ToStored(LocalInfo);
  r.LockScale = LockScale;
  r.LockSize = LockSize;
  r.PrinterSizeX = PrinterSizeX;
  r.PrinterSizeY = PrinterSizeY;
  r.PrinterReso = PrinterReso;
  r.DataPrintSizeX = DataPrintSizeX;
  r.DataPrintSizeY = DataPrintSizeY;
  r.FrameMode = FrameMode;
  r.TempDbRec = TempDbRec;
  const int32_t footer[6] = {FooterTitle, FooterDate, FooterTime, FooterScale, FooterComment, FooterConditional};
  std::memcpy(r.Footer, footer, sizeof footer);
  r.pt = pt;
  r.OverPrint = OverPrint;
  r.ArcOverPrintLen = ArcOverPrintLen;
  r.FtScaleBar = FtScaleBar;
  r.PolOverPrintLen = PolOverPrintLen;
  r.TextOverPrintLen = TextOverPrintLen;
  r.SymOverPrintLen = SymOverPrintLen;
  r.BkPicOverPrintLen = BkPicOverPrintLen;
  r.WorldFile = WorldFile;
  r.StrictClip = StrictClip;
  // The printer goes through the wrapper and not straight to m_printer.Write, which would lose the
  // kept bytes.
  PrinterBlock printer(m_printer, m_printerStored, m_printerAsRead);
  WriteFilePtrSObject(file, &r.Printer, &printer, start, 0);
  WriteFilePtrSObject(file, &r.Frame, m_frame.get(), start, 0);
  WriteFilePtrSString(file, &r.PathName, PathName, start, 0);
  WriteFilePtrSString(file, &r.FileName, FileName, start, 0);
  WriteFilePtrSString(file, &r.TempMgrFileName, TempMgrFileName, start, 0);
  WriteFilePtrSString(file, &r.TempDbFileName, TempDbFileName, start, 0);
  WriteFilePtrSString(file, &r.sz, sz, start, 0);
  // The end is remembered because the completed record is written over the reserved place at the
  // start. Going back to it lets the caller append further data; left behind the record, the next
  // write would overwrite the blocks.
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&r, sizeof r);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int WinPrintInfo::Read(CFile* file, int length) {
  // Both the given length and the record's own Size are checked before a field is touched, so a
  // refused block leaves the object as it was. Behind this point the result is 1, whatever the
  // referenced blocks give.
  if (!file || length < kRecordSize) return 0;
  const uint64_t start = file->GetPosition();
  WinPrintRecord r{};
  if (!DocReadExact(file, &r, sizeof r) || r.Size != kRecordSize) return 0;
  ScaleDenomi = r.ScaleDenomi;
  SizeX = r.SizeX;
  SizeY = r.SizeY;
  ImageOut = r.ImageOut;
  ImageMode = r.ImageMode;
  CenterMode = r.CenterMode;
  FileOut = r.FileOut;
  BitmapPrinter = r.BitmapPrinter;
  ReadyView = r.ReadyView;
  PrintView = FromStored(r.PrintView);
  MenuCenterMode = r.MenuCenterMode;
  NextMenu = r.NextMenu;
  LocalInfo = FromStored(r.LocalInfo);
  LockScale = r.LockScale;
  LockSize = r.LockSize;
  PrinterSizeX = r.PrinterSizeX;
  PrinterSizeY = r.PrinterSizeY;
  PrinterReso = r.PrinterReso;
  DataPrintSizeX = r.DataPrintSizeX;
  DataPrintSizeY = r.DataPrintSizeY;
  FrameMode = r.FrameMode;
  TempDbRec = r.TempDbRec;
  FooterTitle = r.Footer[0];
  FooterDate = r.Footer[1];
  FooterTime = r.Footer[2];
  FooterScale = r.Footer[3];
  FooterComment = r.Footer[4];
  FooterConditional = r.Footer[5];
  pt = r.pt;
  OverPrint = r.OverPrint;
  ArcOverPrintLen = r.ArcOverPrintLen;
  FtScaleBar = r.FtScaleBar;
  PolOverPrintLen = r.PolOverPrintLen;
  TextOverPrintLen = r.TextOverPrintLen;
  SymOverPrintLen = r.SymOverPrintLen;
  BkPicOverPrintLen = r.BkPicOverPrintLen;
  WorldFile = r.WorldFile;
  StrictClip = r.StrictClip;
  // An empty reference leaves the printer, its kept bytes and the comparison text as they are; the
  // same goes for the frame below. Reading into an object that has been used before can thus keep
  // its earlier printer.
  if (!FilePtrIsEmpty(r.Printer)) {
    PrinterBlock printer(m_printer, m_printerStored, m_printerAsRead);
    ReadFilePtrSObject(file, &r.Printer, &printer, start, 0);
  }
  if (!FilePtrIsEmpty(r.Frame)) ReadFilePtrSObject(file, &r.Frame, m_frame.get(), start, 0);
  ReadFilePtrSString(file, &r.PathName, PathName, start, 0);
  ReadFilePtrSString(file, &r.FileName, FileName, start, 0);
  ReadFilePtrSString(file, &r.TempMgrFileName, TempMgrFileName, start, 0);
  ReadFilePtrSString(file, &r.TempDbFileName, TempDbFileName, start, 0);
  ReadFilePtrSString(file, &r.sz, sz, start, 0);
  // This has to come last: it needs BitmapPrinter from the record and the device from the printer
  // block.
  UpdatePrinterType();
  return 1;
}

// Writes the element without an XML header, so it can stand inside a larger document; WriteXmlFile
// adds the header. A null writer writes nothing.
void WinPrintInfo::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<WinPrintInfo>");
  m_printer.WriteXml(writer, d);
  // The strings made for the arguments live until the call ends, so passing their c_str() is
  // sound; a pointer kept longer would dangle. Arguments must follow the order and types of the
  // format.
  writer->WriteLine(d,
                    u"<PrintInfo ScaleDenomi=\"%s\" SizeX=\"%s\" SizeY=\"%s\" CenterMode=\"%d\" StrictClip=\"%d\" "
                    u"ImageOut=\"%d\" ImageMode=\"%d\" FileOut=\"%d\" WorldFile=\"%d\" BitmapPrinter=\"%d\" "
                    u"PathName=\"%s\" />",
                    HxDoubleText(ScaleDenomi).c_str(), HxDoubleText(SizeX).c_str(), HxDoubleText(SizeY).c_str(),
                    CenterMode, StrictClip, ImageOut, ImageMode, FileOut, WorldFile, BitmapPrinter,
                    HxXmlEscape(PathName, 1).c_str());
  writer->WriteLine(d, u"<PrintView ReadyView=\"%d\" QRect=\"%s\" />", ReadyView, HxRotRectText(PrintView).c_str());
  // CenterMode here is MenuCenterMode, a different value from the CenterMode of PrintInfo.
  // ReadElement tells them apart by the element name.
  writer->WriteLine(d, u"<MenuInfo CenterMode=\"%d\" NextMenu=\"%d\" />", MenuCenterMode, NextMenu);
  // The overprint lengths are written with two decimals, so 0.256 becomes "0.26", whereas the
  // binary record keeps the full float. The element stays open to take the frame's own XML as its
  // child.
  writer->WriteLine(d,
                    u"<FrameInfo FrameMode=\"%d\" FileName=\"%s\" TempMgrFileName=\"%s\" TempDbRec=\"%d\" "
                    u"OverPrint=\"%d\" ArcOverPrintLen=\"%.2f\" PolOverPrintLen=\"%.2f\" TextOverPrintLen=\"%.2f\" "
                    u"SymOverPrintLen=\"%.2f\" BkPicOverPrintLen=\"%.2f\" TempDbFileName=\"%s\" >",
                    FrameMode, HxXmlEscape(FileName, 1).c_str(), HxXmlEscape(TempMgrFileName, 1).c_str(), TempDbRec,
                    OverPrint, static_cast<double>(ArcOverPrintLen), static_cast<double>(PolOverPrintLen),
                    static_cast<double>(TextOverPrintLen), static_cast<double>(SymOverPrintLen),
                    static_cast<double>(BkPicOverPrintLen), HxXmlEscape(TempDbFileName, 1).c_str());
  m_frame->WriteXml(writer, d + 1);
  writer->WriteLine(d, u"</FrameInfo>");
  writer->WriteLine(d,
                    u"<LocalInfo QRect=\"%s\" LockScale=\"%d\" LockSize=\"%d\"  PrinterSizeX=\"%d\"  "
                    u"PrinterSizeY=\"%d\"  PrinterReso=\"%d\" DataPrintSizeX=\"%s\" DataPrintSizeY=\"%s\" />",
                    HxRotRectText(LocalInfo).c_str(), LockScale, LockSize, PrinterSizeX, PrinterSizeY, PrinterReso,
                    HxDoubleText(DataPrintSizeX).c_str(), HxDoubleText(DataPrintSizeY).c_str());
  writer->WriteLine(d,
                    u"<FooterInfo Title=\"%d\" Date=\"%d\" Time=\"%d\" Scale=\"%d\" Comment=\"%d\" "
                    u"Conditional=\"%d\" FtScaleBar=\"%d\" pt=\"%s\" sz=\"%s\" />",
                    FooterTitle, FooterDate, FooterTime, FooterScale, FooterComment, FooterConditional, FtScaleBar,
                    HxDoubleText(pt).c_str(), HxXmlEscape(sz, 1).c_str());
  writer->WriteLine(depth, u"</WinPrintInfo>");
}

// The check of IsElement is what makes the cast below valid. The result is 1 for an element with a
// name, even one that ReadElement does not know.
int WinPrintInfo::ReadXml(KvtBaseParser* parser, const COXParserObject* object) {
  if (!object || !object->IsElement() || object->GetName().empty()) return 0;
  ReadElement(parser, static_cast<const COXParserElement*>(object));
  return 1;
}

// Only attributes that are present change a field, so settings missing from the XML keep their
// current values. Element names are compared without regard to case, attribute names exactly.
void WinPrintInfo::ReadElement(KvtBaseParser* parser, const COXParserElement* e) {
  const std::u16string& name = e->GetName();
  auto is = [&](const char16_t* n) { return HxEqualsNoCase(name, n); };
  // Both the parser's root and the WinPrintInfo element are mere containers. Their children go
  // back through ReadXml, which skips those without a name.
  if (is(u"[Root]") || is(u"WinPrintInfo")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* child = e->GetObject(i);
      if (child && child->IsElement()) ReadXml(parser, child);
    }
    return;
  }
  if (is(u"PrintFrameInfo")) {
    m_frame->ReadXml(parser, e);
    return;
  }
  if (is(u"KvtPrinterInfo")) {
    // The kept printer bytes are not cleared here. PrinterBlock::Write compares the description
    // with the remembered text, so settings changed by this call are written out anew.
    m_printer.ReadXml(e);
    return;
  }
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (is(u"PrintInfo")) {
      if (n == u"ScaleDenomi") ScaleDenomi = HxXmlAttrDouble(a);
      else if (n == u"SizeX") SizeX = HxXmlAttrDouble(a);
      else if (n == u"SizeY") SizeY = HxXmlAttrDouble(a);
      else if (n == u"CenterMode") CenterMode = AttrInt(a);
      else if (n == u"StrictClip") StrictClip = AttrInt(a);
      else if (n == u"ImageOut") ImageOut = AttrInt(a);
      else if (n == u"ImageMode") ImageMode = AttrInt(a);
      else if (n == u"FileOut") FileOut = AttrInt(a);
      else if (n == u"WorldFile") WorldFile = AttrInt(a);
      else if (n == u"BitmapPrinter") BitmapPrinter = AttrInt(a);
      else if (n == u"PathName") PathName = HxXmlAttrText(a);
    } else if (is(u"PrintView")) {
      if (n == u"ReadyView") ReadyView = AttrInt(a);
      else if (n == u"QRect") HxXmlAttrRotRect(PrintView, a);
    } else if (is(u"MenuInfo")) {
      if (n == u"CenterMode") MenuCenterMode = AttrInt(a);
      else if (n == u"NextMenu") NextMenu = AttrInt(a);
    } else if (is(u"FrameInfo")) {
      if (n == u"FrameMode") FrameMode = AttrInt(a);
      else if (n == u"FileName") FileName = HxXmlAttrText(a);
      else if (n == u"TempDbRec") TempDbRec = AttrInt(a);
      else if (n == u"TextOverPrint") {
        // A non-zero TextOverPrint sets the lowest bit and leaves the others, while OverPrint
        // replaces the whole value. Attributes apply in document order: OverPrint 4 followed by
        // TextOverPrint 1 gives 5, the reverse order gives 4.
        if (AttrInt(a)) OverPrint |= 1;
      } else if (n == u"OverPrint") OverPrint = AttrInt(a);
      else if (n == u"ArcOverPrintLen") ArcOverPrintLen = static_cast<float>(HxXmlAttrDouble(a));
      else if (n == u"PolOverPrintLen") PolOverPrintLen = static_cast<float>(HxXmlAttrDouble(a));
      else if (n == u"SymOverPrintLen") SymOverPrintLen = static_cast<float>(HxXmlAttrDouble(a));
      else if (n == u"TextOverPrintLen") TextOverPrintLen = static_cast<float>(HxXmlAttrDouble(a));
      else if (n == u"BkPicOverPrintLen") BkPicOverPrintLen = static_cast<float>(HxXmlAttrDouble(a));
      else if (n == u"TempMgrFileName") TempMgrFileName = HxXmlAttrText(a);
      else if (n == u"TempDbFileName") TempDbFileName = HxXmlAttrText(a);
    } else if (is(u"LocalInfo")) {
      if (n == u"QRect") HxXmlAttrRotRect(LocalInfo, a);
      else if (n == u"LockScale") LockScale = AttrInt(a);
      else if (n == u"LockSize") LockSize = AttrInt(a);
      else if (n == u"PrinterSizeX") PrinterSizeX = AttrInt(a);
      else if (n == u"PrinterSizeY") PrinterSizeY = AttrInt(a);
      else if (n == u"PrinterReso") PrinterReso = AttrInt(a);
      else if (n == u"DataPrintSizeX") DataPrintSizeX = HxXmlAttrDouble(a);
      else if (n == u"DataPrintSizeY") DataPrintSizeY = HxXmlAttrDouble(a);
    } else if (is(u"FooterInfo")) {
      if (n == u"Title") FooterTitle = AttrInt(a);
      else if (n == u"Date") FooterDate = AttrInt(a);
      else if (n == u"Time") FooterTime = AttrInt(a);
      else if (n == u"Scale") FooterScale = AttrInt(a);
      else if (n == u"Comment") FooterComment = AttrInt(a);
      else if (n == u"Conditional") FooterConditional = AttrInt(a);
      else if (n == u"FtScaleBar") FtScaleBar = AttrInt(a);
      else if (n == u"pt") pt = HxXmlAttrDouble(a);
      else if (n == u"sz") sz = HxXmlAttrText(a);
    } else {
      // The element name is the same for each attribute, so an unknown element can be left at its
      // first one.
      return;
    }
  }
}

// An empty source counts as success and changes no setting beyond the printer's type. A result of
// 0 means bad arguments or that ParseFileBytes failed.
int WinPrintInfo::ReadXmlBuffer(CFile* source, int length) {
  if (!source || length < 0) return 0;
  if (length > 0) {
    KvtBaseParser parser(0);  // keeps every element in the tree
    int parsed = 0;
    if (!parser.ParseFileBytes(source, length, &parsed)) return 0;
    // A text that was read but did not parse is passed over, and the call still returns 1. The
    // parser stays in scope during the walk because the tree is reached through it.
    if (parsed) ReadXml(&parser, parser.GetRoot());
  }
  // ReadXml does not adjust the type itself, since BitmapPrinter and the printer element can come
  // in either order.
  UpdatePrinterType();
  return 1;
}

int WinPrintInfo::WriteXmlFile(CFile* file) const {
  if (!file) return 0;
  HxXmlWriter writer;
  // File, encoding and file name are set before the first line goes out. WriteXml needs the name
  // by the time it reaches the frame.
  writer.SetFile(file);
  writer.SetEncoding(2);
  // The frame's pens may carry pictures, which go beside the file.
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  WriteXml(&writer, 0);
  writer.WriteGeneratedOn();
  return 1;
}
