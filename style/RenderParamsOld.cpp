// The older binary layouts of the style table: the version-6 block (object
// header of version 1538, a 784-byte header of 32 short section entries).
// Its records are read from memory with every size checked; vector symbols
// of that version are converted to the current form.
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/ObjectFileHeaderV6.h"
#include "style/RenderParams.h"
#include "style/RenderParamsBytes.h"
#include "style/RenderParamsTables.h"
#include "style/StyleFileRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbol.h"
#include "util/HxFileBase.h"

using namespace rp_detail;

namespace {

// Reads a version-6 style block into the current tables. ReadBlockV6 checks the prologue and
// header, then has ReadTableV6 load each wanted section into memory and turn its records into
// entries through the ReadEntryV6 overloads. Those fetch attached images with ReadImageV6, which
// keeps pictures and passes other bytes to ConvertSymbolV6. One ByteReader runs through a whole
// section, so each record has to consume exactly its own bytes for the next one to be found.
constexpr int32_t kHeadSizeV6 = 784;
constexpr int32_t kLayoutVersionV6 = 6;
constexpr uint32_t kPartHeadV6 = 240;  // type, count, 4 unused, a 228-byte style
constexpr int32_t kMaxPartPoints = 1000000;

// The pens entry is the first of five table entries in a row: + 1 is brushes, + 2 point patterns,
// + 3 arrows and + 4 text boxes.
enum : int { kEntryTitle = 0, kEntryPens = 1, kEntryFrame = 10, kEntryLegend = 11, kEntryExtra = 12 };

#pragma pack(push, 4)
struct RenderParamsHeadV6 {
  int32_t Size;     // 784
  int32_t Version;  // 6
  uint8_t Unused[8];
  _FILEPTR_S Entries[32];
  uint8_t Tail[256];
};
#pragma pack(pop)
// The header is read straight into this struct, so its layout has to match the file: 16 + 32 * 16
// + 256 = 784 bytes.
static_assert(sizeof(RenderParamsHeadV6) == kHeadSizeV6);

// A version-6 symbol in the current form: each part's 228-byte pen or brush
// record becomes its compact style. Empty when a part has fewer than 2 or
// more than 1,000,000 points or leaves the bytes.
std::vector<uint8_t> ConvertSymbolV6(const uint8_t* data, size_t size) {
  if (size < kVSymbolHeaderSize) return {};
  _VSYMBOL head;
  std::memcpy(&head, data, sizeof head);
  if (head.SegCount < 0) return {};
  // Room for the header comes first, but it is filled in last, once the converted size is known.
  std::vector<uint8_t> out(kVSymbolHeaderSize);
  ByteReader in(data + kVSymbolHeaderSize, size - kVSymbolHeaderSize);
  for (int32_t i = 0; i < head.SegCount; ++i) {
    uint8_t part[kPartHeadV6];
    if (!in.Read(part, sizeof part)) return {};
    int32_t type, n;
    std::memcpy(&type, part, 4);
    std::memcpy(&n, part + 4, 4);
    // The product is taken in 64 bits so it cannot wrap. Checking it against the bytes left,
    // before the resize below, keeps a wrong count from asking for more memory than the input
    // backs.
    if (n < 2 || n > kMaxPartPoints || static_cast<uint64_t>(n) * kVPatPointSize > in.Remaining()) return {};
    _VPATSEGMENT segment{};
    segment.Kind = static_cast<uint32_t>(type);
    segment.Count = n;
    // Only the masked bits choose between pen and brush; the segment keeps the full type value.
    if ((type & kVPatKindMask) == kVPatLine) {
      uint8_t record[sizeof(_ARCPENFILE)] = {};  // the last 32 bytes are not in the part
      std::memcpy(record, part + 12, 228);
      _ARCPENFILE stored;
      std::memcpy(static_cast<void*>(&stored), record, sizeof stored);
      _ARCPEN pen;
      ArcPenFromFile(stored, pen);
      pen.AuroraFlag = 0;
      ArcPenToVPatPen(pen, segment.Style.Pen);
    } else {
      _POLBRUSHFILE stored;
      std::memcpy(&stored, part + 12, sizeof stored);
      _POLBRUSH brush;
      PolBrushFromFile(stored, brush);
      PolBrushToVPatBrush(brush, segment.Style.Brush);
    }
    // An offset is kept rather than a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + kVPatSegmentHeadSize + static_cast<size_t>(n) * kVPatPointSize);
    std::memcpy(out.data() + at, &segment, sizeof segment);
    in.Read(out.data() + at + kVPatSegmentHeadSize, static_cast<size_t>(n) * kVPatPointSize);
  }
  // SegBytes covers the segment heads, styles and points after the header. It is recomputed
  // because the compact styles change the length; SegCount stays as read.
  head.SegBytes = static_cast<int32_t>(out.size() - kVSymbolHeaderSize);
  std::memcpy(out.data(), &head, sizeof head);
  return out;
}

// `size` bytes as a picture (used as it is) or a converted version-6 symbol.
StyleBlock ReadImageV6(ByteReader& in, int32_t size) {
  // A size that cannot be met returns an empty block without moving the reader.
  if (size <= 0 || static_cast<uint64_t>(size) > in.Remaining()) return {};
  const uint8_t* bytes = in.Here();
  // The reader moves on before the bytes are judged, so an image that is then rejected still
  // leaves it at the next record.
  in.Skip(static_cast<uint64_t>(size));
  StyleBlock block = StyleBlock::FromBytes(bytes, static_cast<size_t>(size));
  if (block.IsDib()) return StyleDibSize(block) != 0 ? block : StyleBlock{};
  std::vector<uint8_t> symbol = ConvertSymbolV6(bytes, static_cast<size_t>(size));
  return symbol.empty() ? StyleBlock{} : StyleBlock::Adopt(std::move(symbol));
}

bool ReadEntryV6(ByteReader& in, _ARCPEN& pen) {
  _ARCPENFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  // Clearing the tail before the conversion keeps leftover file bytes from being taken as values
  // of newer fields.
  std::memset(reinterpret_cast<uint8_t*>(&rec) + 248, 0, sizeof rec - 248);  // not in this version
  const int32_t symbolSize = rec.VSymbolSize;
  ArcPenFromFile(rec, pen);
  // The pattern picture comes before the symbol in the section, so these two reads cannot be
  // swapped.
  pen.PatternDib = rec.HasPatternDib ? ReadDib(in) : StyleBlock{};
  pen.VSymbol = symbolSize != 0 ? ReadImageV6(in, symbolSize) : StyleBlock{};
  // ReadImageV6 may also return a picture; a pen keeps only a vector symbol here.
  if (!pen.VSymbol.IsVSymbol()) pen.VSymbol.Reset();
  // The stored size follows the converted symbol, and is that of an empty block when none was
  // kept.
  pen.VSymbolSize = static_cast<int32_t>(pen.VSymbol.Size());
  return true;
}

bool ReadEntryV6(ByteReader& in, _POLBRUSH& brush) {
  _POLBRUSHFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  rec.Reserved = 0;
  PolBrushFromFile(rec, brush);
  // Image bytes are consumed only when all three conditions hold; otherwise the next record is
  // read from right here.
  const bool wanted = brush.ExBrush < 1 && rec.HasImage && brush.ImageSize != 0;
  brush.Image = wanted ? ReadImageV6(in, brush.ImageSize) : StyleBlock{};
  brush.ImageSize = static_cast<int32_t>(brush.Image.Size());
  return true;
}

bool ReadEntryV6(ByteReader& in, _PNTPAT& pat) {
  _PNTPATFILE rec;
  if (!in.Read(&rec, sizeof rec)) return false;
  // These four fields are zeroed before the conversion, so the pattern never takes them from the
  // file.
  rec.Factor2 = 0.0f;
  rec.OverlayOrder = 0;
  rec.Reserved1 = 0;
  rec.Reserved2 = 0;
  PntPatFromFile(rec, pat);
  const bool wanted = pat.ExPat < 1 && rec.HasImage && pat.ImageSize != 0;
  pat.Image = wanted ? ReadImageV6(in, pat.ImageSize) : StyleBlock{};
  pat.ImageSize = static_cast<int32_t>(pat.Image.Size());
  if (pat.Image.IsDib()) pat.Factor = 1.0f;
  return true;
}

// A section of count records one after another; a short record ends it.
template <class T>
void ReadTableV6(CFile* file, uint64_t base, const _FILEPTR_S& entry, std::vector<RenderParamsEntry<T>>& table) {
  table.clear();
  std::vector<uint8_t> section;
  // The table is already cleared, so a section that cannot be read leaves it empty.
  if (entry.count <= 0 || !ReadFileBytes(file, base, entry.offset, entry.length, section)) return;
  ByteReader in(section.data(), section.size());
  for (int32_t i = 0; i < entry.count; ++i) {
    T record;
    // Records read before the short one stay in the table.
    if (!ReadEntryV6(in, record)) break;
    table.emplace_back(record);
  }
}

}  // namespace

// Error codes are written only when error is not null. A missing prologue hands the file to
// ReadLegacy, while a short or mismatched header fails. Once the header is accepted the result is
// TRUE, even if a table comes out short or empty.
BOOL RenderParams::ReadBlockV6(CFile* file, int* error, HxProgress* progress, unsigned mask) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrRead);
  // Taken before the prologue is read, since the section offsets are applied to this position.
  const uint64_t base = file->GetPosition();
  if (!ReadSectionPrologueV6OrRewind(file, base, kObjectKindRenderParams)) {
    const BOOL ok = ReadLegacy(file, nullptr, progress);
    if (error) *error = ok ? 0 : KvtErrUnsupported;
    return ok;
  }
  RenderParamsHeadV6 head;
  if (!DocReadExact(file, &head, sizeof head)) return fail(9001);
  if (head.Size != kHeadSizeV6 || head.Version != kLayoutVersionV6) return fail(9002);
  const _FILEPTR_S* e = head.Entries;

  m_strTitle.clear();
  if (!FilePtrIsEmpty(e[kEntryTitle])) ReadFilePtrSStringV6(file, &e[kEntryTitle], m_strTitle, base, 0);
  // A table whose mask bit is off, or whose count is not positive, is left as it was rather than
  // cleared.
  if ((mask & kRenderParamsPens) && e[kEntryPens].count > 0) ReadTableV6(file, base, e[kEntryPens], m_ArcPens);
  if ((mask & kRenderParamsBrushes) && e[kEntryPens + 1].count > 0)
    ReadTableV6(file, base, e[kEntryPens + 1], m_PolBrushes);
  if ((mask & kRenderParamsPntPats) && e[kEntryPens + 2].count > 0)
    ReadTableV6(file, base, e[kEntryPens + 2], m_PntPats);
  if ((mask & kRenderParamsArrows) && e[kEntryPens + 3].count > 0)
    ReadTableV6(file, base, e[kEntryPens + 3], m_ArcArrows);
  if ((mask & kRenderParamsTextBoxes) && e[kEntryPens + 4].count > 0)
    ReadTableV6(file, base, e[kEntryPens + 4], m_TextBoxes);

  auto ref = [](const _FILEPTR_S& f) { return SectionRef{f.offset, f.length, f.count}; };
  ReadTail(file, base, mask, ref(e[kEntryFrame]), ref(e[kEntryLegend]), ref(e[kEntryExtra]));
  SetFormatVersion(600);
  if (error) *error = 0;
  return TRUE;
}
