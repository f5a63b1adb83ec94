/*
 * Keeps printer choices (type, paper size in millimetres, default flag, form name and the DEVMODE
 * and DEVNAMES blocks) and an ordered list of them, and moves both through files. Writing goes out
 * as XML; reading goes through ReadXmlBlock, which for the list tries a binary form before the
 * XML. Narrow blocks are widened on the way in, so the rest of the code works with UTF-16 records.
 * An entry owns its two blocks and the list owns its entries; copies duplicate the blocks. For a
 * printer of type 1 the blocks are handed on to create a device context, which also refreshes the
 * paper size.
 */
#include "print/PrinterInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi/GdiDc.h"
#include "print/PdfPrintDevice.h"
#include "print/PrinterDevices.h"
#include "util/HxBufferGlobal.h"
#include "util/HxCodePage.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

constexpr size_t kWideDevMode = sizeof(DEVMODEW);   // 220
constexpr size_t kNarrowDevMode = sizeof(DEVMODEA);  // 156
// Longest narrow text taken from a block, without its terminator.
constexpr size_t kNameChars = 1024;

// Frees a block (unlocking it as often as it is locked) and forgets it.
void Release(HGLOBAL& block) {
  HxGlobalFree(block);
  block = nullptr;
}

// The block held in `slot` replaced: nothing for a discarded block, 0 for
// one of size 0, else a copy or the handle itself.
int TakeBlock(HGLOBAL& slot, HGLOBAL block, int copy) {
  // The old block is freed whatever follows, so passing null clears the slot and answers 1. With
  // `copy` 0 the slot takes over the handle; after an answer of 0 the caller still owns it.
  Release(slot);
  if (!block || (GlobalFlags(block) & GMEM_INVALID_HANDLE)) return 1;
  if (GlobalSize(block) == 0) return 0;
  slot = copy ? HxGlobalDup(block) : block;
  return 1;
}

HGLOBAL GiveBlock(HGLOBAL block, int copy) {
  // Without `copy` the handle is lent: it still belongs to the object and dies with it. With
  // `copy` the caller must free the duplicate.
  if (!HxGlobalValid(block)) return nullptr;
  return copy ? HxGlobalDup(block) : block;
}

HGLOBAL FromBytes(const void* bytes, size_t count) {
  // The bytes are copied, so the source may go away afterwards. The caller owns the block; null
  // means that none could be allocated.
  HGLOBAL block = GlobalAlloc(GHND, count);
  if (!block) return nullptr;
  if (void* p = GlobalLock(block)) std::memcpy(p, bytes, count);
  GlobalUnlock(block);
  return block;
}

// Low byte first, read bytewise so that odd addresses do no harm: the bytes DC 00 give 220.
uint16_t Word(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The narrow text at `offset` of the bytes, up to its terminator (at most
// 1024 characters); false when it does not end inside them.
bool NarrowAt(const BYTE* bytes, size_t count, size_t offset, std::u16string& out) {
  if (offset >= count) return false;
  const BYTE* start = bytes + offset;
  // One more than the limit, so a text of exactly 1024 characters still finds its terminator.
  const size_t room = std::min(count - offset, kNameChars + 1);
  const void* end = std::memchr(start, 0, room);
  if (!end) return false;
  const size_t length = static_cast<const BYTE*>(end) - start;
  // In the narrow code page a character takes one or two bytes and becomes one unit, so the byte
  // length is room enough. A failed conversion gives an empty text, not a failure.
  std::vector<char16_t> wide(length + 1);
  const int n = length ? HxMultiByteToWide(HX_CP_OEMCP, reinterpret_cast<const char*>(start), length, wide.data(),
                                           wide.size())
                       : 0;
  out.assign(wide.data(), static_cast<size_t>(std::max(n, 0)));
  return true;
}

std::u16string NarrowName(const char* name, size_t chars) {
  // A fixed field may be filled to its last byte without a terminator, so the count ends the scan
  // as well.
  size_t length = 0;
  while (length < chars && name[length]) ++length;
  std::vector<char16_t> wide(chars + 1);
  const int n = length ? HxMultiByteToWide(HX_CP_OEMCP, name, length, wide.data(), wide.size()) : 0;
  return std::u16string(wide.data(), static_cast<size_t>(std::max(n, 0)));
}

// A block of `length` bytes read as its binary form when `binary` takes it,
// else parsed as XML and handed to `element`; 1 whenever a file is given.
int ReadXmlBlock(CFile* file, int length, const std::function<bool(const BYTE*, size_t)>& binary,
                 const std::function<void(const COXParserElement*)>& element) {
  if (!file) return 0;
  if (length <= 0) return 1;
  // No more than the file still holds is set aside for a length from outside.
  const uint64_t position = file->GetPosition(), size = file->GetLength();
  // A position at or past the end gives 0 instead of wrapping round. A length of 1000 with 300
  // bytes left therefore sets aside and reads 300.
  const uint64_t room = size > position ? size - position : 0;
  std::vector<BYTE> bytes(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), room)));
  const unsigned got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  // A form taken as binary ends the work here. Otherwise the same bytes are parsed as text, and a
  // failed parse still answers 1 with `element` not called.
  if (binary && binary(bytes.data(), got)) return 1;
  HxMemFile text(bytes.data(), got, 0, FALSE);
  HxXmlParserEx parser;
  if (parser.ParseFile(&text) == 1) element(parser.GetRoot());
  return 1;
}

// A complete XML document: the declaration, the element, the "Generated on" comment.
void WriteXmlBlock(CFile* file, const std::function<void(HxXmlWriter*)>& element) {
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.WriteHeader();
  element(&writer);
  writer.WriteGeneratedOn();
}

}  // namespace

HGLOBAL PrinterDevModeFromNarrow(const void* data, size_t count) {
  if (!data || count < kNarrowDevMode) return nullptr;
  DEVMODEA a;
  std::memcpy(&a, data, kNarrowDevMode);
  // At least the 156 bytes copied above count as the record. A larger dmSize moves the start of
  // the driver's own data further back.
  const size_t narrowSize = std::max<size_t>(a.dmSize, kNarrowDevMode);
  // The driver's data must lie inside the input too. With dmSize 156 and 100 extra bytes the input
  // needs 256 bytes, and the result has 220 + 100 = 320.
  if (narrowSize + a.dmDriverExtra > count) return nullptr;
  std::vector<BYTE> wide(kWideDevMode + a.dmDriverExtra, 0);
  DEVMODEW w{};
  const std::u16string device = NarrowName(a.dmDeviceName, 32), form = NarrowName(a.dmFormName, 32);
  // At most 31 units are copied, so the last unit of the zeroed field remains as terminator.
  std::copy_n(device.begin(), std::min<size_t>(device.size(), 31), w.dmDeviceName);
  std::copy_n(form.begin(), std::min<size_t>(form.size(), 31), w.dmFormName);
  w.dmSpecVersion = a.dmSpecVersion;
  w.dmDriverVersion = a.dmDriverVersion;
  // The size must be the wide one: HxCreatePrinterDCFromDevMode and ReadXml both test it before
  // they accept a record.
  w.dmSize = static_cast<WORD>(kWideDevMode);
  w.dmDriverExtra = a.dmDriverExtra;
  w.dmFields = a.dmFields;
  // dmOrientation to dmCollate, then dmLogPixels to dmPanningHeight.
  std::memcpy(&w.dmOrientation, &a.dmOrientation, offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmOrientation));
  std::memcpy(&w.dmLogPixels, &a.dmLogPixels, kNarrowDevMode - offsetof(DEVMODEA, dmLogPixels));
  std::memcpy(wide.data(), &w, kWideDevMode);
  std::memcpy(wide.data() + kWideDevMode, static_cast<const BYTE*>(data) + narrowSize, a.dmDriverExtra);
  return FromBytes(wide.data(), wide.size());
}

HGLOBAL PrinterDevNamesFromNarrow(const void* data, size_t count) {
  if (!data || count < 8) return nullptr;
  const BYTE* b = static_cast<const BYTE*>(data);
  std::u16string texts[3];
  // `end` becomes the byte after the furthest terminator, whatever order the texts lie in.
  size_t end = 8;
  for (int i = 0; i < 3; ++i) {
    const size_t offset = Word(b + 2 * i);
    if (!NarrowAt(b, count, offset, texts[i])) return nullptr;
    // The strlen stays inside the input because NarrowAt has just found a terminator there.
    end = std::max(end, offset + std::strlen(reinterpret_cast<const char*>(b + offset)) + 1);
  }
  // Bytes behind the texts are not converted; their number is kept as zero units at the end.
  const size_t extra = count > end ? count - end : 0;
  std::vector<char16_t> wide(4);
  for (int i = 0; i < 3; ++i) {
    // The narrow offsets count bytes, the new ones UTF-16 units, and the texts are laid out afresh
    // in head order. The texts A, BC and D get the offsets 4, 6 and 9, and the block has 11 units,
    // or 22 bytes.
    wide[static_cast<size_t>(i)] = static_cast<char16_t>(wide.size());
    wide.insert(wide.end(), texts[i].begin(), texts[i].end());
    wide.push_back(0);
  }
  wide[3] = 0;
  wide.resize(wide.size() + extra, 0);
  // Offsets are 16-bit values; limiting the whole length ensures that none of those stored above
  // was cut.
  if (wide.size() > 0xFFFF) return nullptr;
  return FromBytes(wide.data(), wide.size() * 2);
}

PrinterInfo::PrinterInfo(const PrinterInfo& other) : KvtBlockData(other) { Assign(other); }

PrinterInfo::~PrinterInfo() {
  Release(m_hDevMode);
  Release(m_hDevNames);
}

PrinterInfo& PrinterInfo::Assign(const PrinterInfo& other) {
  if (this == &other) return *this;
  m_nType = other.m_nType;
  m_nBitmapDpi = other.m_nBitmapDpi;
  m_nBitmapSizeX = other.m_nBitmapSizeX;
  m_nBitmapSizeY = other.m_nBitmapSizeY;
  m_fPaperX = other.m_fPaperX;
  m_fPaperY = other.m_fPaperY;
  m_bDefault = other.m_bDefault;
  // Equal handles, such as two nulls, are left alone; freeing one here would also free the block
  // about to be copied. An unusable block in `other` leaves this one empty.
  if (m_hDevMode != other.m_hDevMode) {
    Release(m_hDevMode);
    if (HxGlobalValid(other.m_hDevMode)) m_hDevMode = HxGlobalDup(other.m_hDevMode);
  }
  if (m_hDevNames != other.m_hDevNames) {
    Release(m_hDevNames);
    if (HxGlobalValid(other.m_hDevNames)) m_hDevNames = HxGlobalDup(other.m_hDevNames);
  }
  return *this;
}

int PrinterInfo::SetDevMode(HGLOBAL block, int copy) { return TakeBlock(m_hDevMode, block, copy); }
int PrinterInfo::SetDevNames(HGLOBAL block, int copy) { return TakeBlock(m_hDevNames, block, copy); }
HGLOBAL PrinterInfo::GetDevMode(int copy) const { return GiveBlock(m_hDevMode, copy); }
HGLOBAL PrinterInfo::GetDevNames(int copy) const { return GiveBlock(m_hDevNames, copy); }

void PrinterInfo::SetDevModeBytes(const void* bytes, size_t count) {
  // The old block goes even when the new bytes are null or empty, so such a call clears the
  // settings.
  Release(m_hDevMode);
  if (bytes && count > 0) m_hDevMode = FromBytes(bytes, count);
}

void PrinterInfo::SetDevNamesBytes(const void* bytes, size_t count) {
  Release(m_hDevNames);
  if (bytes && count > 0) m_hDevNames = FromBytes(bytes, count);
}

void PrinterInfo::SetDevModeA(const void* bytes, size_t count) {
  // Input that cannot be converted leaves no block; the old one is not kept.
  Release(m_hDevMode);
  if (bytes && count > 0) m_hDevMode = PrinterDevModeFromNarrow(bytes, count);
}

void PrinterInfo::SetDevNamesA(const void* bytes, size_t count) {
  Release(m_hDevNames);
  if (bytes && count > 0) m_hDevNames = PrinterDevNamesFromNarrow(bytes, count);
}

// Both blocks are needed: one names the printer, the other holds its settings.
int PrinterInfo::HasDevice() const { return HxGlobalValid(m_hDevMode) && HxGlobalValid(m_hDevNames); }

std::u16string PrinterInfo::GetDeviceName() const {
  if (!HxGlobalValid(m_hDevNames)) return {};
  const size_t size = GlobalSize(m_hDevNames);
  const auto* p = static_cast<const char16_t*>(GlobalLock(m_hDevNames));
  if (!p) return {};
  const size_t units = size / 2;
  // The head is four 16-bit offsets, so a block under 8 bytes has none; `units` then stands in as
  // an offset that fails the test below. The driver offset is checked as well, though its text is
  // not used.
  const size_t driver = size >= 8 ? p[0] : units, device = size >= 8 ? p[1] : units;
  std::u16string name;
  if (driver < units && device < units)
    for (size_t i = device; i < units && p[i]; ++i) name.push_back(p[i]);
  GlobalUnlock(m_hDevNames);
  return name;
}

HDC PrinterInfo::CreatePrinterDC() {
  // Type 1 is the kind that has a printer behind it. The caller owns the context and frees it with
  // PdfPrintDeleteDC, as UpdatePaperSize does.
  if (m_nType != 1 || GetDeviceName().empty()) return nullptr;
  HDC dc = HxCreatePrinterDCFromDevNames(m_hDevNames, m_hDevMode);
  if (!dc) return nullptr;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  if (dpi > 0) {
    // Dots over dots per inch, times 25.4, gives millimetres: 2480 dots at 300 dpi are about
    // 209.97 mm. The horizontal resolution serves both directions, and without one the stored size
    // stays.
    m_fPaperX = static_cast<double>(GetDeviceCaps(dc, HORZRES)) / dpi * 25.4;
    m_fPaperY = static_cast<double>(GetDeviceCaps(dc, VERTRES)) / dpi * 25.4;
  }
  return dc;
}

void PrinterInfo::UpdatePaperSize() {
  if (m_nType == 1) {
    // The context is made for its side effect, as CreatePrinterDC stores the paper size; if that
    // fails, the old size stays.
    if (HDC dc = CreatePrinterDC()) PdfPrintDeleteDC(dc);
    return;
  }
  // A resolution of zero or less keeps the old size and avoids the division. Otherwise 3000 pixels
  // at 300 dpi give 254 mm.
  if (m_nBitmapDpi <= 0) return;
  m_fPaperX = static_cast<double>(m_nBitmapSizeX) / m_nBitmapDpi * 25.4;
  m_fPaperY = static_cast<double>(m_nBitmapSizeY) / m_nBitmapDpi * 25.4;
}

void PrinterInfo::WriteXml(HxXmlWriter* writer, int depth) const {
  writer->WriteLine(depth, u"<KvtPrinterInfo>");
  // The bitmap values go out for type 2 alone; with other types the reader finds no such
  // attributes and keeps its own values.
  if (m_nType == 2)
    writer->WriteLine(depth + 1,
                      u"<KvtPrinter Type=\"%d\" BitmapPrinterDPI=\"%d\" BitmapPrinterSizeX=\"%d\" "
                      u"BitmapPrinterSizeY=\"%d\"/>",
                      m_nType, m_nBitmapDpi, m_nBitmapSizeX, m_nBitmapSizeY);
  else
    writer->WriteLine(depth + 1, u"<KvtPrinter Type=\"%d\"/>", m_nType);
  writer->WriteLine(depth + 1, u"<Prop dx=\"%s\" dy=\"%s\" Default=\"%d\"/>", HxFormatNumber(m_fPaperX, 3).c_str(),
                    HxFormatNumber(m_fPaperY, 3).c_str(), m_bDefault);
  writer->WriteLine(depth + 1, u"<Form Name=\"%s\" />", HxXmlEscape(m_strFormName).c_str());
  // DevNames is written first, then DevMode; a missing block leaves out its element. The blocks
  // held here are UTF-16 records, hence the fixed Wide value of 1.
  for (int names = 1; names >= 0; --names) {
    const HGLOBAL block = names ? m_hDevNames : m_hDevMode;
    if (!HxGlobalValid(block)) continue;
    const char16_t* tag = names ? u"DevNames" : u"DevMode";
    writer->WriteLine(depth + 1, u"<%s Wide=\"%d\">", tag, 1);
    if (const void* bytes = GlobalLock(block)) {
      writer->WriteBlob(bytes, static_cast<int64_t>(GlobalSize(block)), 1, nullptr, 40);
      GlobalUnlock(block);
    }
    writer->WriteLine(depth + 1, u"</%s>", tag);
  }
  writer->WriteLine(depth, u"</KvtPrinterInfo>");
}

int PrinterInfo::ReadXml(const COXParserElement* e) {
  if (!e || !e->IsElement()) return 0;
  const std::u16string& name = e->GetName();
  auto is = [&](const char16_t* n) { return HxEqualsNoCase(name, n); };
  // Attribute names are matched exactly (another spelling is another attribute).
  auto attr = [&](const char16_t* key) -> const COXAttribute* {
    for (int i = 0; i < e->NumAttributes(); ++i)
      if (const COXAttribute* a = e->GetAttribute(i); a && a->GetName() == key) return a;
    return nullptr;
  };
  // Decodes the first child that is not null and ignores the rest. The decoder's buffer is
  // released with std::free, so its bytes are copied out first.
  auto blob = [&](std::vector<BYTE>& out) {
    out.clear();
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (!o) continue;
      int count = 0;
      BYTE* bytes = HxXmlBlobDecode(o, 1, nullptr, count);
      if (bytes && count > 0) out.assign(bytes, bytes + count);
      std::free(bytes);
      return;
    }
  };
  // The two container names send their child elements back through this method, so one function
  // serves the whole tree. Unknown elements are passed over, and an attribute that is absent
  // leaves its member unchanged.
  if (is(u"[Root]") || is(u"KvtPrinterInfo")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (o && o->IsElement()) ReadXml(static_cast<const COXParserElement*>(o));
    }
  } else if (is(u"KvtPrinter")) {
    if (const COXAttribute* a = attr(u"Type")) m_nType = HxXmlAttrInt(a);
    if (const COXAttribute* a = attr(u"BitmapPrinterDPI")) m_nBitmapDpi = HxXmlAttrInt(a);
    if (const COXAttribute* a = attr(u"BitmapPrinterSizeX")) m_nBitmapSizeX = HxXmlAttrInt(a);
    if (const COXAttribute* a = attr(u"BitmapPrinterSizeY")) m_nBitmapSizeY = HxXmlAttrInt(a);
  } else if (is(u"Prop")) {
    if (const COXAttribute* a = attr(u"dx")) m_fPaperX = HxXmlAttrDouble(a);
    if (const COXAttribute* a = attr(u"dy")) m_fPaperY = HxXmlAttrDouble(a);
    if (const COXAttribute* a = attr(u"Default")) m_bDefault = HxXmlAttrInt(a);
  } else if (is(u"DevNames")) {
    const COXAttribute* a = attr(u"Wide");
    // Without the attribute the bytes count as UTF-16.
    const int wide = a ? HxXmlAttrInt(a) : 1;
    std::vector<BYTE> bytes;
    blob(bytes);
    if (!bytes.empty()) {
      if (wide) SetDevNamesBytes(bytes.data(), bytes.size());
      else SetDevNamesA(bytes.data(), bytes.size());
    }
  } else if (is(u"DevMode")) {
    std::vector<BYTE> bytes;
    blob(bytes);
    if (!bytes.empty()) {
      // The old block is dropped once there are bytes, even if they turn out to be of neither
      // form; an empty blob keeps it.
      Release(m_hDevMode);
      // The form is told by dmSize, not by the Wide attribute: it lies at byte 68 of a wide record
      // and byte 36 of a narrow one. At byte 68 a narrow record holds dmCollate.
      if (bytes.size() >= kWideDevMode && Word(bytes.data() + 68) == kWideDevMode) {
        // A wide record: dmSize + dmDriverExtra bytes, when the blob holds them.
        const size_t extra = Word(bytes.data() + 70);
        // With 100 extra bytes, 320 are kept and the rest of the blob is cut off; a blob shorter
        // than that gives no block.
        if (kWideDevMode + extra <= bytes.size()) {
          std::vector<BYTE> block(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kWideDevMode + extra));
          m_hDevMode = FromBytes(block.data(), block.size());
        }
      } else if (bytes.size() >= 38 && Word(bytes.data() + 36) == kNarrowDevMode) {
        m_hDevMode = PrinterDevModeFromNarrow(bytes.data(), bytes.size());
      }
    }
  }
  return 1;
}

int PrinterInfo::Read(CFile* file, int length) {
  // A single printer has no binary form. Nothing is reset first, so members the XML does not
  // mention keep their values.
  return ReadXmlBlock(file, length, nullptr, [this](const COXParserElement* root) { ReadXml(root); });
}

void PrinterInfo::Write(CFile* file) {
  WriteXmlBlock(file, [this](HxXmlWriter* writer) { WriteXml(writer, 0); });
}

// ---- the list ------------------------------------------------------------------

PrinterInfo* PrinterInfos::GetAt(int index) const {
  // The list keeps ownership of the entry; an index outside it gives null, which the other methods
  // use as their range check.
  return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].get() : nullptr;
}

int PrinterInfos::Add(PrinterInfo* entry) {
  // The list takes over the pointer and deletes the entry later.
  m_entries.emplace_back(entry);
  return GetCount() - 1;
}

int PrinterInfos::InsertAt(int index, PrinterInfo* entry) {
  // A refused entry still belongs to the caller. An index past the end appends: 9 in a list of 3
  // becomes 3.
  if (index < 0) return 0;
  m_entries.emplace(m_entries.begin() + std::min(index, GetCount()), entry);
  return 1;
}

int PrinterInfos::DeleteAt(int index) {
  if (!GetAt(index)) return 0;
  m_entries.erase(m_entries.begin() + index);
  return 1;
}

PrinterInfo* PrinterInfos::RemoveAt(int index) {
  if (!GetAt(index)) return nullptr;
  // The entry is released before its slot is erased, as erasing a slot that still owns it would
  // delete it. The caller must delete the result.
  PrinterInfo* entry = m_entries[static_cast<size_t>(index)].release();
  m_entries.erase(m_entries.begin() + index);
  return entry;
}

int PrinterInfos::MoveUp(int index) {
  if (index < 1 || index >= GetCount()) return 0;
  std::swap(m_entries[static_cast<size_t>(index) - 1], m_entries[static_cast<size_t>(index)]);
  return 1;
}

int PrinterInfos::MoveDown(int index) {
  // The last entry has none below it: in a list of 3, the indexes 0 and 1 can move. For an empty
  // list the bound is -2, so index 0 is refused.
  if (index < 0 || index > GetCount() - 2) return 0;
  std::swap(m_entries[static_cast<size_t>(index)], m_entries[static_cast<size_t>(index) + 1]);
  return 1;
}

int PrinterInfos::SetDefault(int index) {
  const PrinterInfo* entry = GetAt(index);
  // A printer of another type cannot be made the default, and a refusal leaves the flags as they
  // were.
  if (!entry || entry->GetType() != 1) return 0;
  // Setting one flag clears the others, so one default is left. Flags read from a file do not pass
  // through here.
  for (int i = 0; i < GetCount(); ++i) m_entries[static_cast<size_t>(i)]->m_bDefault = i == index ? 1 : 0;
  return 1;
}

int PrinterInfos::GetDefaultIndex() const {
  // If several entries carry the flag, the first one counts.
  for (int i = 0; i < GetCount(); ++i)
    if (m_entries[static_cast<size_t>(i)]->m_bDefault) return i;
  return -1;
}

// With no default the index is -1, for which GetAt answers null.
PrinterInfo* PrinterInfos::GetDefault() const { return GetAt(GetDefaultIndex()); }

void PrinterInfos::Copy(const PrinterInfos& other) {
  if (this == &other) return;
  // The entries are duplicated with their blocks, so the two lists share nothing that one could
  // free under the other.
  m_entries.clear();
  for (const auto& entry : other.m_entries) m_entries.push_back(std::make_unique<PrinterInfo>(*entry));
}

PrinterInfos* PrinterInfos::Clone(KvtBlockData& source) {
  // The copy goes through the written form, so the source can be another block type whose Write
  // produces something Read accepts. The caller owns the new list.
  HxMemFile file;
  source.Write(&file);
  const int length = static_cast<int>(file.GetLength());
  // Writing leaves the position at the end, where ReadXmlBlock would find no bytes left to read.
  file.SeekToBegin();
  auto list = std::make_unique<PrinterInfos>();
  list->Read(&file, length);
  return list.release();
}

void PrinterInfos::WriteXml(HxXmlWriter* writer, int depth) const {
  writer->WriteLine(depth, u"<KvtPrinterInfos>");
  for (const auto& entry : m_entries) entry->WriteXml(writer, depth + 1);
  writer->WriteLine(depth, u"</KvtPrinterInfos>");
}

int PrinterInfos::ReadXml(const COXParserElement* e) {
  if (!e || !e->IsElement()) return 0;
  if (HxEqualsNoCase(e->GetName(), u"[Root]") || HxEqualsNoCase(e->GetName(), u"KvtPrinterInfos")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (o && o->IsElement()) ReadXml(static_cast<const COXParserElement*>(o));
    }
  } else if (HxEqualsNoCase(e->GetName(), u"KvtPrinterInfo")) {
    // The element goes to PrinterInfo::ReadXml, which knows the same name and walks its children.
    // Entries are appended, so XML read into a filled list adds to it.
    auto entry = std::make_unique<PrinterInfo>();
    entry->ReadXml(e);
    m_entries.push_back(std::move(entry));
  }
  return 1;
}

int PrinterInfos::ReadBinary(const BYTE* bytes, size_t length) {
  auto int32 = [&](size_t at, int32_t& out) {
    if (at + 4 > length) return false;
    std::memcpy(&out, bytes + at, 4);
    return true;
  };
  int32_t headerSize = 0, count = 0;
  // The head is 160 bytes and begins with that number, which tells this form from XML text. A
  // refusal comes before the list is touched, so the XML attempt starts from the old state.
  if (!int32(0, headerSize) || headerSize != 160 || length < 160 || !int32(16, count) || count < 1) return 0;
  m_entries.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t offset = 0;
    // A table of 4-byte offsets follows the head: for 3 entries they lie at 160, 164 and 168. Each
    // must leave room for the 80 fixed bytes of its record. A count too large for the data stops
    // here, and the entries already read stay.
    if (!int32(160 + 4 * static_cast<size_t>(i), offset) || offset < 0 ||
        static_cast<size_t>(offset) + 80 > length)
      break;  // a short entry ends the list
    const BYTE* r = bytes + offset;
    int32_t type, nameLength, dpi, sx, sy, flags;
    float px, py;
    // Records may start at an odd address, so the numbers are copied out instead of read through a
    // cast pointer.
    std::memcpy(&type, r, 4);
    std::memcpy(&nameLength, r + 4, 4);
    std::memcpy(&dpi, r + 16, 4);
    std::memcpy(&sx, r + 20, 4);
    std::memcpy(&sy, r + 24, 4);
    std::memcpy(&flags, r + 28, 4);
    std::memcpy(&px, r + 40, 4);
    std::memcpy(&py, r + 44, 4);
    if (type == 1) continue;  // Windows printers need blocks this form does not hold
    auto entry = std::make_unique<PrinterInfo>();
    entry->m_nType = type;
    entry->m_nBitmapDpi = dpi;
    entry->m_nBitmapSizeX = sx;
    entry->m_nBitmapSizeY = sy;
    entry->m_bDefault = flags & 1;
    entry->m_fPaperX = px;
    entry->m_fPaperY = py;
    const size_t nameAt = static_cast<size_t>(offset) + 80;
    // The name follows the fixed 80 bytes. If its length runs past the data, the entry is kept
    // without a name.
    if (nameLength > 0 && nameAt + static_cast<size_t>(nameLength) <= length)
      entry->m_strFormName = NarrowName(reinterpret_cast<const char*>(bytes + nameAt),
                                        std::min<size_t>(static_cast<size_t>(nameLength), kNameChars));
    m_entries.push_back(std::move(entry));
  }
  return 1;
}

int PrinterInfos::Read(CFile* file, int length) {
  // Accepted binary data replaces the list, while XML adds to it.
  return ReadXmlBlock(
      file, length, [this](const BYTE* bytes, size_t size) { return ReadBinary(bytes, size) != 0; },
      [this](const COXParserElement* root) { ReadXml(root); });
}

void PrinterInfos::Write(CFile* file) {
  WriteXmlBlock(file, [this](HxXmlWriter* writer) { WriteXml(writer, 0); });
}
