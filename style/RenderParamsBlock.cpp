// The binary block of a style table: the object file header, a 1040-byte
// header of 32 section entries, the title and the sections. Everything read
// is checked against its section and the file before it is used: a damaged
// entry is skipped, a damaged picture or symbol dropped.
#include <cstring>
#include <memory>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "style/RenderParams.h"
#include "style/RenderParamsBytes.h"
#include "style/RenderParamsTables.h"
#include "style/StyleFileRecords.h"
#include "style/VSymbol.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"

using namespace rp_detail;

// Saves a style table as one block and loads it back, and uses that same block to copy and compare
// tables in memory. WriteBlock puts down a zeroed header, writes each section while noting its
// place in the header entries, then goes back and writes the header again. ReadBlock follows those
// entries, with the entry tables first and ReadTail after them, because the legend ids are checked
// against the tables. Stored offsets count from the position the file had when the block began, so
// a block need not start at byte 0. Input that fails the object header check is handed to
// ReadBlockV6 from the same position.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block is stored little-endian");

namespace {

constexpr int32_t kHeadSize = 1040;
constexpr int32_t kLayoutVersion = 7;
constexpr int32_t kExtraSize = 64;
constexpr int32_t kMaxLegendIds = 9999;
constexpr int32_t kMaxColumnWidths = 999;
// Blocks of this many bytes or fewer are never written (not a picture or symbol).
constexpr int32_t kSmallestBlock = 16;

// Section entries of the header.
enum : int {
  kEntryTitle = 0,
  kEntryPens = 1,  // then brushes, point patterns, arrows, text boxes
  kEntryFrame = 10,
  kEntryLegend = 11,
  kEntryExtra = 12,
  kEntryStrings = 13,
  kEntryXml = 14,
  kEntryKeys = 15,
};

#pragma pack(push, 4)
// Goes to and from the file as raw bytes, so field order and packing are the format. The entry
// index is the section's identity: an entry left zero has count 0, which the reader takes as
// "section absent".
struct RenderParamsHead {
  int32_t Size;     // 1040
  int32_t Version;  // 7
  uint8_t Zero[8];
  _FILEPTR Entries[32];
  uint8_t Tail[256];
};

// Reserved1 sits at byte 16 and Reserved0 at byte 20, the same places the 1296 layout reader takes
// them from.
struct RenderParamsExtra {
  int32_t Size;  // 64
  uint8_t Zero1[12];
  int32_t Reserved1;
  int32_t Reserved0;
  uint8_t Zero2[40];
};
#pragma pack(pop)
// Each entry takes 24 bytes, so 16 + 32 * 24 + 256 gives 1040. A changed field or packing stops
// the build here instead of shifting the entries in the file.
static_assert(sizeof(RenderParamsHead) == kHeadSize && offsetof(RenderParamsHead, Entries) == 16);
static_assert(sizeof(RenderParamsExtra) == kExtraSize);

// While set, WriteBlock stamps this time into the object headers it writes on this thread. IsEqual
// borrows it and puts the earlier value back.
thread_local std::optional<int64_t> t_pinnedTime;

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  if (n == 0) return;
  const size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, data, n);
}

// `size` bytes as a picture (first word 40) or a normalised symbol.
StyleBlock ReadImage(ByteReader& in, int32_t size) {
  // A size that is zero, negative or larger than what is left gives an empty block and leaves the
  // cursor where it was.
  if (size <= 0 || static_cast<uint64_t>(size) > in.Remaining()) return {};
  const uint8_t* bytes = in.Here();
  // The cursor moves past the stored size before the bytes are judged, so it ends up behind the
  // image even when the image is dropped.
  in.Skip(static_cast<uint64_t>(size));
  StyleBlock block = StyleBlock::FromBytes(bytes, static_cast<size_t>(size));
  // A picture is kept at its full stored size here; ImageBytes cuts it to the size its header
  // gives when it is written again.
  if (block.IsDib()) return StyleDibSize(block) != 0 ? block : StyleBlock{};
  std::vector<uint8_t> symbol = VSymbolWholeParts(bytes, static_cast<uint64_t>(size));
  return symbol.empty() ? StyleBlock{} : StyleBlock::Adopt(std::move(symbol));
}

// The bytes a block is written as: a picture as its header sizes it, any
// other block as a normalised symbol; empty when it is neither.
std::vector<uint8_t> ImageBytes(const StyleBlock& block) {
  if (block.IsDib()) {
    const uint64_t size = StyleDibSize(block);
    return size ? std::vector<uint8_t>(block.Data(), block.Data() + size) : std::vector<uint8_t>{};
  }
  return VSymbolWholeParts(block.Data(), block.Size());
}

// ---- entries --------------------------------------------------------------------------------

std::vector<uint8_t> EntryBytes(const _ARCPEN& pen) {
  // The record goes first, then the picture, then the symbol, which is the order ReadPenEntry
  // expects. The flags and the symbol size are settled after both blocks have been built, since
  // they must describe the bytes that really follow the record.
  _ARCPENFILE rec;
  ArcPenToFile(pen, rec);
  std::vector<uint8_t> dib;
  if (rec.HasPatternDib) {
    const uint64_t size = StyleDibSize(pen.PatternDib);
    if (size) dib.assign(pen.PatternDib.Data(), pen.PatternDib.Data() + size);
    // A picture whose size cannot be worked out is left out, and the flag has to drop with it, or
    // the reader would look for a picture in the symbol's bytes.
    rec.HasPatternDib = dib.empty() ? 0 : 1;
  }
  std::vector<uint8_t> symbol;
  if (pen.VSymbol && pen.VSymbolSize > kSmallestBlock) symbol = VSymbolWholeParts(pen.VSymbol.Data(), pen.VSymbol.Size());
  rec.HasVSymbol = symbol.empty() ? 0 : 1;
  // This is the size after normalising, not pen.VSymbolSize. ReadPenEntry goes by this number
  // alone and never tests HasVSymbol.
  rec.VSymbolSize = static_cast<int32_t>(symbol.size());
  std::vector<uint8_t> out;
  Append(out, &rec, sizeof rec);
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), symbol.begin(), symbol.end());
  return out;
}

// The stored record of a brush or point pattern and the image after it.
template <class Stored>
std::vector<uint8_t> EntryWithImage(Stored& rec, const StyleBlock& image, int32_t imageSize) {
  std::vector<uint8_t> block;
  // The threshold is tested on the size field of the record, not on the block itself: 16 writes no
  // image, 17 lets ImageBytes decide.
  if (image && imageSize > kSmallestBlock) block = ImageBytes(image);
  rec.HasImage = block.empty() ? 0 : 1;
  // Takes the size actually written. A picture held in 1200 bytes whose header accounts for 1100
  // is stored with ImageSize 1100.
  if (!block.empty()) rec.ImageSize = static_cast<int32_t>(block.size());
  std::vector<uint8_t> out;
  Append(out, &rec, sizeof rec);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<uint8_t> EntryBytes(const _POLBRUSH& brush) {
  _POLBRUSHFILE rec;
  PolBrushToFile(brush, rec);
  return EntryWithImage(rec, brush.Image, brush.ImageSize);
}

std::vector<uint8_t> EntryBytes(const _PNTPAT& pat) {
  _PNTPATFILE rec;
  PntPatToFile(pat, rec);
  return EntryWithImage(rec, pat.Image, pat.ImageSize);
}

// Takes the cursor by reference, so that ReadArcPenEntryImage can work out how many bytes the pen
// used. It fails only when the fixed record is cut short; a missing picture or symbol still yields
// a pen.
bool ReadPenEntry(ByteReader& in, _ARCPEN& pen) {
  _ARCPENFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  const int follows = ArcPenFromFile(rec, pen);
  if (follows & kStyleFollowsPicture) pen.PatternDib = ReadDib(in);
  // Cleared before the symbol is looked at, so a pen whose symbol is dropped does not go on
  // claiming a size.
  pen.VSymbolSize = 0;
  if (rec.VSymbolSize > 0 && static_cast<uint64_t>(rec.VSymbolSize) <= in.Remaining()) {
    std::vector<uint8_t> symbol = VSymbolWholeParts(in.Here(), static_cast<uint64_t>(rec.VSymbolSize));
    if (!symbol.empty()) {
      pen.VSymbolSize = static_cast<int32_t>(symbol.size());
      pen.VSymbol = StyleBlock::Adopt(std::move(symbol));
    }
    // Advances by the stored size, not by the normalised one, because the stored size says where
    // the next bytes begin.
    in.Skip(static_cast<uint64_t>(rec.VSymbolSize));
  }
  return true;
}

// The cursor is passed by value: ReadTable finds each record through the index, so how far this
// one read does not matter.
bool ReadEntry(ByteReader in, _ARCPEN& pen) { return ReadPenEntry(in, pen); }

// The image of a brush or point pattern when `wanted`; else none and size 0.
template <class Entry>
void ReadEntryImage(ByteReader& in, Entry& entry, bool wanted) {
  // The stored ImageSize is needed as input here and is replaced on the next line by the size of
  // what was kept, so the two lines cannot change places. A dropped image ends as size 0.
  entry.Image = wanted ? ReadImage(in, entry.ImageSize) : StyleBlock{};
  entry.ImageSize = static_cast<int32_t>(entry.Image.Size());
}

bool ReadEntry(ByteReader in, _POLBRUSH& brush) {
  _POLBRUSHFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  const int follows = PolBrushFromFile(rec, brush);
  // An image is taken only when ExBrush is below 1, the record says a picture follows and the
  // stored size is not 0. Point patterns follow the same rule with ExPat.
  ReadEntryImage(in, brush, brush.ExBrush < 1 && (follows & kStyleFollowsPicture) && brush.ImageSize != 0);
  return true;
}

bool ReadEntry(ByteReader in, _PNTPAT& pat) {
  _PNTPATFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  const int follows = PntPatFromFile(rec, pat);
  ReadEntryImage(in, pat, pat.ExPat < 1 && (follows & kStyleFollowsPicture) && pat.ImageSize != 0);
  return true;
}

// ---- sections ---------------------------------------------------------------------------------

uint64_t Here(CFile* file, uint64_t base) { return file->GetPosition() - base; }

}  // namespace

std::vector<uint8_t> ArcPenEntryImage(const _ARCPEN& pen) { return EntryBytes(pen); }

// Returns the number of bytes the pen took up, or 0 for null data or a cut-off record. The count
// includes a symbol that was skipped as unusable.
size_t ReadArcPenEntryImage(const uint8_t* data, size_t size, _ARCPEN& pen) {
  if (!data) return 0;
  ByteReader in(data, size);
  if (!ReadPenEntry(in, pen)) return 0;
  return size - in.Remaining();
}

namespace {

// Writes an index with one item per entry, followed by the records in the same order. Records are
// gathered in memory first because the index precedes them and needs their sizes.
template <class T>
void WriteTable(CFile* file, uint64_t base, const std::vector<RenderParamsEntry<T>>& table, _FILEPTR& entry) {
  // Cleared before the empty test, so an empty table writes no bytes and leaves a count of 0.
  entry = _FILEPTR{};
  if (table.empty()) return;
  const uint64_t start = Here(file, base);
  std::vector<_FILEPTR_S> index(table.size(), _FILEPTR_S{});
  std::vector<uint8_t> data;
  // The first record starts right after the index. With start 2000 and an index of 48 bytes it
  // lies at 2048; if it is 200 bytes long, the second lies at 2248.
  uint64_t at = start + index.size() * sizeof(_FILEPTR_S);
  for (size_t i = 0; i < table.size(); ++i) {
    std::vector<uint8_t> bytes = EntryBytes(table[i].Record);
    index[i] = {static_cast<int32_t>(bytes.size()), 1, static_cast<int64_t>(at)};
    at += bytes.size();
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  file->Write(index.data(), static_cast<unsigned>(index.size() * sizeof(_FILEPTR_S)));
  file->Write(data.data(), static_cast<unsigned>(data.size()));
  // The length covers the index and the records together, since ReadTable loads both in one read
  // and resolves items inside that buffer.
  entry = {static_cast<int32_t>(table.size()), 0, static_cast<int64_t>(at - start), static_cast<int64_t>(start)};
}

// The whole of a section, when it lies inside the file.
bool ReadSection(CFile* file, uint64_t base, const _FILEPTR& entry, std::vector<uint8_t>& bytes) {
  return ReadFileBytes(file, base, entry.offset, entry.length, bytes);
}

// Loads the section once and reads each record through its index item. Items that do not fit are
// passed over, so the table can end up shorter than the stored count; ReadLegendBytes later
// notices when the ids no longer match.
template <class T>
void ReadTable(CFile* file, uint64_t base, const _FILEPTR& entry, std::vector<RenderParamsEntry<T>>& table) {
  table.clear();
  std::vector<uint8_t> section;
  if (entry.count <= 0 || !ReadSection(file, base, entry, section)) return;
  const uint64_t count = static_cast<uint64_t>(entry.count);
  // Dividing the section size avoids an overflow in the multiplication, and the check comes before
  // reserve so that a wild count cannot ask for a huge allocation.
  if (count > section.size() / sizeof(_FILEPTR_S)) return;
  table.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    _FILEPTR_S item;
    std::memcpy(&item, section.data() + i * sizeof item, sizeof item);
    int64_t at = 0;  // offsets from the file: the difference may not fit
    // Item offsets count from the block's start, so the section's offset is taken off. With a
    // section of 400 bytes at 2000, an item at 2248 gives 248 and may be up to 152 bytes long. The
    // test of `at` against the size must come before the last subtraction, which would otherwise
    // wrap.
    if (item.length <= 0 || __builtin_sub_overflow(item.offset, entry.offset, &at) || at < 0 || static_cast<uint64_t>(at) > section.size() ||
        static_cast<uint64_t>(item.length) > section.size() - static_cast<uint64_t>(at))
      continue;
    T record;
    if (ReadEntry(ByteReader(section.data() + at, static_cast<size_t>(item.length)), record))
      table.emplace_back(record);
  }
}

}  // namespace

// The cursor moves only when a whole picture was taken; on each refusal it stays in place.
StyleBlock rp_detail::ReadDib(ByteReader& in) {
  // StyleDibSizeFromHeader gets a bare pointer, so a full header must be present before the call.
  if (in.Remaining() < sizeof(BITMAPINFOHEADER)) return {};
  const uint64_t size = StyleDibSizeFromHeader(in.Here());
  if (size == 0 || size > in.Remaining()) return {};
  StyleBlock dib = StyleBlock::FromBytes(in.Here(), static_cast<size_t>(size));
  in.Skip(size);
  return dib;
}

bool rp_detail::ReadFileBytes(CFile* file, uint64_t base, int64_t offset, int64_t length,
                              std::vector<uint8_t>& bytes) {
  bytes.clear();
  // The range is tested before the vector is resized, so a damaged length is refused without first
  // asking for that much memory.
  if (length <= 0 || !DocSeekBlock(file, base, offset, static_cast<uint64_t>(length))) return false;
  bytes.resize(static_cast<size_t>(length));
  return DocReadExact(file, bytes.data(), bytes.size());
}

// Passing an empty optional lifts the pin. The setting holds for the calling thread.
void RenderParamsPinWriteTime(std::optional<int64_t> seconds) { t_pinnedTime = seconds; }

BOOL RenderParams::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return WriteBlock(file, error, progress, kRenderParamsAll);
}

BOOL RenderParams::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  return ReadBlock(file, error, progress, kRenderParamsAll);
}

// `error` is written on failure only, whereas ReadBlock also sets it to 0 on success. The mask
// picks tables, frame and legend; the title, strings, XML and keys are written whatever it says.
BOOL RenderParams::WriteBlock(CFile* file, int* error, HxProgress*, unsigned mask) {
  if (!file) {
    if (error) *error = KvtErrWriteTable;
    return FALSE;
  }
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindRenderParams);
    if (t_pinnedTime) header.PinWriteTime(*t_pinnedTime);
    // Thrown rather than returned, so a failing header takes the same way out as a failing write
    // below.
    if (!header.Write(file)) throw CFileException(CFileException::genericException, 0, u"");
    RenderParamsHead head{};
    head.Size = kHeadSize;
    head.Version = kLayoutVersion;
    const uint64_t headAt = file->GetPosition();
    // A placeholder that reserves the 1040 bytes; the entries are filled in as the sections are
    // written.
    file->Write(&head, sizeof head);
    _FILEPTR* e = head.Entries;
    if (!m_strTitle.empty()) WriteFilePtrString(file, &e[kEntryTitle], m_strTitle, base, 0);
    if (mask & kRenderParamsPens) WriteTable(file, base, m_ArcPens, e[kEntryPens]);
    if (mask & kRenderParamsBrushes) WriteTable(file, base, m_PolBrushes, e[kEntryPens + 1]);
    if (mask & kRenderParamsPntPats) WriteTable(file, base, m_PntPats, e[kEntryPens + 2]);
    if (mask & kRenderParamsArrows) WriteTable(file, base, m_ArcArrows, e[kEntryPens + 3]);
    if (mask & kRenderParamsTextBoxes) WriteTable(file, base, m_TextBoxes, e[kEntryPens + 4]);
    if (mask & kRenderParamsFrame) {
      // 692 has to equal sizeof(_COORDINFO), the number of bytes the next line writes. The
      // position is taken before the write, when it still marks the section's start.
      e[kEntryFrame] = {692, 0, 692, static_cast<int64_t>(Here(file, base))};
      file->Write(&Info(), sizeof(_COORDINFO));
    }
    // The legend is a run of 4-byte values: id count, ids, width count, widths, then the window
    // record. With 3 ids and 2 widths the window begins at 4 + 12 + 4 + 8 = 28. ReadLegendBytes
    // walks the same order.
    if (mask & kRenderParamsLegend) {
      std::vector<uint8_t> legend;
      const int32_t n = GetPaletteIdCount(), m = static_cast<int32_t>(m_ColumnWidths.size());
      Append(legend, &n, 4);
      Append(legend, m_PaletteIds.data(), 4 * static_cast<size_t>(n));
      Append(legend, &m, 4);
      Append(legend, m_ColumnWidths.data(), 4 * static_cast<size_t>(m));
      Append(legend, &m_PaletteWindow, sizeof m_PaletteWindow);
      e[kEntryLegend] = {1, 0, static_cast<int64_t>(legend.size()), static_cast<int64_t>(Here(file, base))};
      file->Write(legend.data(), static_cast<unsigned>(legend.size()));
      RenderParamsExtra extra{};
      extra.Size = kExtraSize;
      extra.Reserved1 = m_nReserved1;
      extra.Reserved0 = m_nReserved0;
      e[kEntryExtra] = {kExtraSize, 0, kExtraSize, static_cast<int64_t>(Here(file, base))};
      file->Write(&extra, sizeof extra);
    }
    ValueStores().Strings().WriteStringMapSection(file, &e[kEntryStrings], base);
    XmlStore().WriteXmlObjectSection(file, &e[kEntryXml], base);
    KeyList().WriteKeyListSection(file, &e[kEntryKeys], base);
    // The end is remembered so that, after the header is rewritten, the file again stands behind
    // the block and a caller can go on writing.
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(headAt), CFile::begin);
    file->Write(&head, sizeof head);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    if (error) *error = KvtErrWriteTable;
    return FALSE;
  }
  SetModified(FALSE);
  return TRUE;
}

// The block's own header is checked before any member is changed, so codes 9001 (header cut short)
// and 9002 (wrong size or version) leave the table as it was.
BOOL RenderParams::ReadBlock(CFile* file, int* error, HxProgress* progress, unsigned mask) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrRead);
  const uint64_t base = file->GetPosition();
  {
    ObjectFileHeader header;
    int headerError = 0;
    if (!header.Read(file, &headerError) || header.m_nKind != kObjectKindRenderParams || header.m_nVersion <= 1791) {
      // The failed header read has moved the file, and ReadBlockV6 must start from the block's
      // first byte.
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int oldError = 0;
      const BOOL ok = ReadBlockV6(file, &oldError, progress, mask);
      if (error) *error = ok ? 0 : oldError;
      return ok;
    }
  }
  RenderParamsHead head;
  if (!DocReadExact(file, &head, sizeof head)) return fail(9001);
  if (head.Size != kHeadSize || head.Version != kLayoutVersion) return fail(9002);
  const _FILEPTR* e = head.Entries;

  m_strTitle.clear();
  if (!FilePtrIsEmpty(e[kEntryTitle])) ReadFilePtrString(file, &e[kEntryTitle], m_strTitle, base, 0);
  // A table that is masked out or has count 0 is not touched, because ReadTable, which clears it,
  // is not called.
  if ((mask & kRenderParamsPens) && e[kEntryPens].count > 0) ReadTable(file, base, e[kEntryPens], m_ArcPens);
  if ((mask & kRenderParamsBrushes) && e[kEntryPens + 1].count > 0)
    ReadTable(file, base, e[kEntryPens + 1], m_PolBrushes);
  if ((mask & kRenderParamsPntPats) && e[kEntryPens + 2].count > 0)
    ReadTable(file, base, e[kEntryPens + 2], m_PntPats);
  if ((mask & kRenderParamsArrows) && e[kEntryPens + 3].count > 0)
    ReadTable(file, base, e[kEntryPens + 3], m_ArcArrows);
  if ((mask & kRenderParamsTextBoxes) && e[kEntryPens + 4].count > 0)
    ReadTable(file, base, e[kEntryPens + 4], m_TextBoxes);

  auto ref = [](const _FILEPTR& f) { return SectionRef{f.offset, f.length, f.count}; };
  // Must follow the tables: the legend ids are compared with the entry counts, and the final sort
  // needs both pens and ids.
  ReadTail(file, base, mask, ref(e[kEntryFrame]), ref(e[kEntryLegend]), ref(e[kEntryExtra]));

  if (e[kEntryStrings].count > 0) ValueStores().Strings().ReadStringMapSection(file, &e[kEntryStrings], base);
  if (e[kEntryXml].count > 0) XmlStore().ReadXmlObjectSection(file, &e[kEntryXml], base);
  if (e[kEntryKeys].count > 0) KeyList().ReadKeyListSection(file, &e[kEntryKeys], base);
  if (error) *error = 0;
  return TRUE;
}

void RenderParams::ReadTail(CFile* file, uint64_t base, unsigned mask, const SectionRef& frame,
                            const SectionRef& legend, const SectionRef& extra) {
  if ((mask & kRenderParamsFrame) && frame.count > 0) {
    _COORDINFO block;
    // The frame is read by the size of _COORDINFO; its stored length plays no part. A block that
    // fails the sanity test leaves the present frame in place.
    if (DocSeekBlock(file, base, frame.offset, sizeof block) && DocReadExact(file, &block, sizeof block) &&
        IsSaneBlock(block))
      SetData(block);
  }
  // Emptied whatever the mask says. ReadLegendBytes appends to both lists, so they must be empty
  // before it runs.
  m_PaletteIds.clear();
  m_ColumnWidths.clear();
  if ((mask & kRenderParamsLegend) && legend.count > 0) {
    std::vector<uint8_t> bytes;
    // The result is not tested on purpose of flow: a refused range leaves the vector empty, and
    // ReadLegendBytes answers an empty vector by regenerating the ids.
    ReadFileBytes(file, base, legend.offset, legend.length, bytes);
    ReadLegendBytes(bytes);
  }
  RenderParamsExtra record;
  if ((mask & kRenderParamsLegend) && extra.count > 0 && DocSeekBlock(file, base, extra.offset, sizeof record) &&
      DocReadExact(file, &record, sizeof record) && record.Size == kExtraSize) {
    m_nReserved1 = record.Reserved1;
    m_nReserved0 = record.Reserved0;
  }
  // The pens are kept sorted; stored pen ids keep naming the pens they named.
  rp_detail::Sort(m_ArcPens, m_PaletteIds, kPaletteIdPen, false);
}

// Takes the legend in its current form, from this layout or rebuilt by OldLegend. Ids are kept all
// or not at all, while widths and window are judged separately.
void RenderParams::ReadLegendBytes(const std::vector<uint8_t>& bytes) {
  ByteReader in(bytes.data(), bytes.size());
  const int64_t total = GetArcPenCount() + GetPolBrushCount() + GetPntPatCount() + GetArcArrowCount() +
                        GetTextBoxCount();
  int32_t n = 0;
  if (in.Read(&n, 4)) {
    // More ids than entries cannot be right. With 12 entries, a count of 15 is refused, but its 60
    // bytes are still skipped so that the widths are read from their proper place.
    if (n >= 1 && n <= kMaxLegendIds && n <= total) {
      int32_t id;
      for (int32_t i = 0; i < n && in.Read(&id, 4); ++i) m_PaletteIds.push_back(id);
    } else if (n > 0) {
      // The product needs 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
      // skip nothing.
      in.Skip(4ull * static_cast<uint32_t>(n));
    }
  }
  int32_t m = 0;
  if (in.Read(&m, 4) && m >= 1 && m <= kMaxColumnWidths) {
    int32_t width;
    for (int32_t i = 0; i < m && in.Read(&width, 4); ++i) m_ColumnWidths.push_back(width);
  }
  PaletteWindow window;
  // A window of another size, or one cut short, leaves the present window unchanged.
  if (in.Read(&window, sizeof window) && window.Size == kPaletteWindowSize) m_PaletteWindow = window;

  // There must be one id per entry, and each must lead to an entry. With 12 entries, a list that
  // broke off after 11 ids is discarded and built anew.
  bool valid = !m_PaletteIds.empty() && static_cast<int64_t>(m_PaletteIds.size()) == total;
  for (int pos = 0; valid && pos < GetPaletteIdCount(); ++pos) valid = EntryFromPaletteId(pos) != nullptr;
  if (!valid) RegeneratePaletteIds();
}

BOOL RenderParams::SaveBlockFile(const std::u16string& path) {
  std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
  if (!file) return FALSE;
  return WriteBlock(file.get(), nullptr, nullptr, kRenderParamsPens | kRenderParamsBrushes | kRenderParamsPntPats);
}

// ---- copies through the block ---------------------------------------------------------------

BOOL RenderParams::WriteImage(CFile* image, unsigned mask) {
  // WriteBlock ends by clearing the modified flag. Taking an image is not a save, so the flag and
  // the serial are put back, on failure too.
  const int modified = m_bModified;
  const int64_t serial = m_nChangeSerial;
  NotifyLevelGuard quiet(0);
  const BOOL ok = WriteBlock(image, nullptr, nullptr, mask);
  m_bModified = modified;
  m_nChangeSerial = serial;
  return ok;
}

// The caller owns the returned table. Null comes back for a null source or when the copy fails.
RenderParams* RenderParams::Dup(RenderParams* source) {
  if (!source) return nullptr;
  auto copy = std::make_unique<RenderParams>();
  if (!CopyFrom(copy.get(), source)) return nullptr;
  copy->SetUntitled(TRUE);
  return copy.release();
}

// Copies by writing the source to memory and reading it back, so the destination receives what the
// block can hold. If the write fails, the destination has not been touched.
int RenderParams::CopyFrom(RenderParams* destination, RenderParams* source) {
  if (!destination || !source) return 0;
  HxMemFile image;
  if (!source->WriteImage(&image, kRenderParamsAll)) return 0;
  // WriteBlock leaves the position behind the block, so reading has to start over from the front.
  image.SeekToBegin();
  NotifyLevelGuard quiet(0);
  return destination->ReadBlock(&image, nullptr, nullptr, kRenderParamsAll) ? 1 : 0;
}

int RenderParams::IsEqual(RenderParams* a, RenderParams* b) {
  // Two nulls count as equal, one null does not.
  if (!a || !b) return a == b ? 1 : 0;
  const std::optional<int64_t> pinned = t_pinnedTime;
  // The object header carries a write time, which could differ between two writes of equal tables.
  // The value itself is unimportant as long as both images share it.
  t_pinnedTime = 0;  // both images get the same header
  HxMemFile ia, ib;
  const bool written = a->WriteImage(&ia, kRenderParamsAll) && b->WriteImage(&ib, kRenderParamsAll);
  t_pinnedTime = pinned;
  return written && ia.GetLength() == ib.GetLength() &&
                 std::memcmp(ia.GetBufferPtr(), ib.GetBufferPtr(), static_cast<size_t>(ia.GetLength())) == 0
             ? 1
             : 0;
}
