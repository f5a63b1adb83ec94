// The oldest layout of the style table read on this system: layout 532 (a
// 532-byte header with a narrow title, pens, brushes and point patterns,
// absolute file positions, palette ids with their kind in the top four bits
// and a 256-byte legend block). Everything is read from memory with every
// size checked.
#include <algorithm>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "doc/ObjectFileHeader.h"
#include "style/RenderParams.h"
#include "style/RenderParamsBytes.h"
#include "style/StyleEntryImages.h"
#include "style/StyleFileRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFieldBytes.h"
#include "util/HxFileBase.h"

using namespace rp_detail;

namespace {

// Loads two old layouts into the current tables, trying the 1296 layout first and then, from the
// same position, the 532 one. Both readers walk records that lie back to back, convert each to its
// current structure and append it to its table. Old legends are rebuilt byte by byte in the
// current form and passed to ReadLegendBytes, which must run after the tables are filled because
// it checks the ids against them. Neither reader changes a member until it has accepted the
// header, so the second attempt starts from an untouched table.
constexpr int32_t kHeadSize532 = 532;
constexpr int32_t kHeadSize1296 = 1296;
constexpr size_t kOldPenSize = 160;
constexpr size_t kOldBrushSize = 124;
constexpr size_t kOldBrushSizeV4 = 108;
constexpr size_t kOldPatSize = 136;
// Exclusive limit: an image of 0x100000 bytes is already refused.
constexpr int32_t kMaxOldImage = 0x100000;
// Within a symbol part, the style record follows three 4-byte fields: type, point count and part
// length. The points begin at byte 176 for pens and brushes alike.
constexpr size_t kOldPartStyle = 12;
constexpr size_t kOldPartPoints = 176;
constexpr size_t kOldFrameSize = 420;

template <class T>
T Get(const uint8_t* p, size_t at) {
  return HxFieldAt<T>(p, at);
}

std::u16string Narrow(const uint8_t* p, size_t size) { return HxNarrowField(p, size); }

// An old vector symbol in the current form; empty when a part leaves the block.
std::vector<uint8_t> ConvertOldSymbol(const uint8_t* data, size_t size) {
  if (size < kVSymbolHeaderSize) return {};
  const _VSYMBOL head = VSymbolGetHeader(data);
  if (head.SegCount < 0) return {};
  VSymbolBuilder builder(head.Rect, head.Rotation);
  size_t at = kVSymbolHeaderSize;
  for (int32_t i = 0; i < head.SegCount; ++i) {
    // `at` never passes `size`, because each part's length is checked against the rest before it
    // is added; the subtraction therefore cannot wrap.
    if (size - at < kOldPartPoints) return {};
    const uint8_t* part = data + at;
    const uint32_t type = Get<uint32_t>(part, 0);
    const int32_t n = Get<int32_t>(part, 4);
    const int32_t length = Get<int32_t>(part, 8);
    // The part must lie in the block and its points must lie in the part. Even a part with no
    // points needs a length of 176. This also bounds the vector allocated below.
    if (n < 0 || length < 0 || static_cast<uint64_t>(length) > size - at ||
        kOldPartPoints + static_cast<uint64_t>(n) * kVPatPointSize > static_cast<uint64_t>(length))
      return {};
    std::vector<_FPOINT> points(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      std::memcpy(&points[k], part + kOldPartPoints + static_cast<size_t>(k) * kVPatPointSize, kVPatPointSize);
    bool added;
    // The lowest bit alone decides: type 3 is a line drawn with a pen, type 2 a polygon filled
    // with a brush.
    if (type & 1) {
      _ARCPEN pen;
      ArcPenFromLegacy(part + kOldPartStyle, pen);
      _VPATPEN style;
      ArcPenToVPatPen(pen, style);
      added = builder.AddLine(style, points.data(), n);
    } else {
      _POLBRUSH brush;
      PolBrushFromLegacy(part + kOldPartStyle, brush);
      _VPATBRUSH style;
      PolBrushToVPatBrush(brush, style);
      added = builder.AddPolygon(style, points.data(), n);
    }
    if (!added || length == 0) return {};
    // Moves by the stored length, so bytes after the last point are passed over.
    at += static_cast<size_t>(length);
  }
  return builder.Take();
}

bool ReadOldPen(ByteReader& in, _ARCPEN& pen) {
  uint8_t rec[kOldPenSize];
  if (!in.Read(rec, sizeof rec)) return false;
  ArcPenFromLegacy(rec, pen);
  // The picture follows its record directly. If it does not fit, ReadDib leaves the cursor in
  // place and the pen is kept without it.
  if (Get<uint32_t>(rec, 144) != 0) pen.PatternDib = ReadDib(in);
  pen.ScaleDispControl = Get<ScaleDispControl>(rec, 148);
  return true;
}

bool ReadOldBrush(ByteReader& in, _POLBRUSH& brush, bool version4) {
  // Version 4 records are 16 bytes shorter. The zero fill gives PolBrushFromLegacy defined bytes
  // for the part that was not read.
  uint8_t rec[kOldBrushSize] = {};
  if (!in.Read(rec, version4 ? kOldBrushSizeV4 : kOldBrushSize)) return false;
  PolBrushFromLegacy(rec, brush);
  // Version 4 goes by the flag at 92 alone; the later record also needs the value at 88 to be 0 or
  // less.
  const bool wanted = version4 ? Get<uint32_t>(rec, 92) != 0 : Get<int32_t>(rec, 88) <= 0 && Get<uint32_t>(rec, 92) != 0;
  if (wanted) brush.Image = ReadDib(in);
  brush.Factor = version4 ? 1.0f : 0.0f;
  brush.ImageSize = version4 ? static_cast<int32_t>(brush.Image.Size()) : 0;
  return true;
}

// The forms of old point-pattern records: layout 532 (136 bytes, no alpha),
// layout 1296 (136 bytes, alpha at 132), layout 1296 arrows and text boxes
// (140 bytes: a 64-bit image flag, the scale control at 124, alpha at 136).
enum class OldPat { Layout532, Layout1296, Arrow1296 };

// 0 when the record does not read, 1 appended, -1 read but not appended
// (layout 532 keeps only patterns with ExPat or an image).
int ReadOldPattern(ByteReader& in, _PNTPAT& pat, OldPat form) {
  uint8_t rec[kOldPatSize + 4] = {};
  if (!in.Read(rec, form == OldPat::Arrow1296 ? kOldPatSize + 4 : kOldPatSize)) return 0;
  pat = _PNTPAT{};
  SetStyleCaption(pat.Caption, Narrow(rec, 64));
  pat.Range0 = Get<int32_t>(rec, 64);
  pat.Range1 = Get<int32_t>(rec, 68);
  pat.tpMode = Get<int32_t>(rec, 72);
  pat.ColorTP = Get<uint32_t>(rec, 76);
  pat.Spot[0] = Get<double>(rec, 80);
  pat.Spot[1] = Get<double>(rec, 88);
  pat.Factor = Get<float>(rec, 104);
  const int32_t size = Get<int32_t>(rec, 108);
  pat.ExPat = Get<int32_t>(rec, 112);
  const bool arrow = form == OldPat::Arrow1296;
  // The arrow form's image flag takes 8 bytes from 116 instead of 4, which moves the scale control
  // from 120 to 124 and alpha from 132 to 136.
  pat.ScaleDispControl = Get<ScaleDispControl>(rec, arrow ? 124 : 120);
  if (form != OldPat::Layout532) pat.Alpha = rec[arrow ? 136 : 132];
  // The answer for a pattern without ExPat and without a usable image: the 532 layout drops it,
  // the others keep it.
  const int skipped = form == OldPat::Layout532 ? -1 : 1;
  if (pat.ExPat > 0) return 1;
  const uint64_t flag = arrow ? Get<uint64_t>(rec, 116) : Get<uint32_t>(rec, 116);
  if (flag == 0 || size <= 0 || size >= kMaxOldImage) return skipped;
  // The next record starts behind this image, so when the image runs past the end there is nothing
  // further to find, and 0 stops the caller's loop.
  if (static_cast<uint64_t>(size) > in.Remaining()) return 0;
  const uint8_t* bytes = in.Here();
  // Skipped before conversion, so an image that cannot be converted costs the pattern its image
  // but not the records after it.
  in.Skip(static_cast<uint64_t>(size));
  const StyleBlock block = StyleBlock::FromBytes(bytes, static_cast<size_t>(size));
  if (block.IsDib()) {
    if (StyleDibSize(block) != 0) SetPntPatBitmap(&pat, block);
    pat.Factor = 1.0f;
  } else if (block.IsVSymbol()) {
    std::vector<uint8_t> symbol = ConvertOldSymbol(bytes, static_cast<size_t>(size));
    if (!symbol.empty()) {
      // The converted symbol can differ in length from the stored one, so the size is taken from
      // the result.
      pat.ImageSize = static_cast<int32_t>(symbol.size());
      pat.Image = StyleBlock::Adopt(std::move(symbol));
    }
  }
  return 1;
}

// The 520-byte legend block of layout 1296 in the 552 form.
PaletteWindow LegendFrom520(const uint8_t* w520) {
  PaletteWindow w;
  // Bytes with no counterpart in the old block stay zero, and the face name gets its terminator
  // from here, since at most LF_FACESIZE - 1 characters are copied.
  std::memset(&w, 0, sizeof w);
  auto* p = reinterpret_cast<uint8_t*>(&w);
  std::memcpy(p + 4, w520 + 4, 128);     // kind and column switches
  std::memcpy(p + 132, w520 + 132, 12);  // Dan, Retsu, FillOrder
  std::memcpy(&w.Font, w520 + 144, 28);  // the LOGFONT up to its face name
  const std::u16string face = Narrow(w520 + 144 + 28, 32);
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) w.Font.lfFaceName[i] = face[i];
  std::memcpy(p + 236, w520 + 204, 20);  // FontColor .. PolFrame
  std::memcpy(p + 256, w520 + 224, 16);  // FrameWidth, PolFrameWidth
  std::memcpy(p + 272, w520 + 240, 24);  // X .. NoFrame
  std::memcpy(p + 296, w520 + 264, 3);
  std::memcpy(p + 300, w520 + 268, 3);
  // The old size word is not copied. ReadLegendBytes accepts a window only with this value.
  w.Size = kPaletteWindowSize;
  return w;
}

// The 256-byte legend block of layout 532 through its 520-byte form.
PaletteWindow LegendFrom256(const uint8_t* b) {
  uint8_t w520[520] = {};
  auto move = [&](size_t to, size_t from, size_t n) { std::memcpy(w520 + to, b + from, n); };
  move(4, 4, 12);
  move(68, 16, 8);
  move(132, 24, 8);
  move(144, 32, 60);
  move(204, 92, 20);
  move(224, 112, 16);
  move(240, 128, 20);
  move(140, 148, 4);
  return LegendFrom520(w520);
}

// The legend section of an old layout in the current legend form: n ids
// (kinds moved by `convertIds`), m widths, then the 520- or 256-byte block.
std::vector<uint8_t> OldLegend(ByteReader ids, size_t blockSize, bool convertIds) {
  std::vector<uint8_t> legend;
  auto put = [&legend](const void* p, size_t n) {
    if (n == 0) return;
    const size_t at = legend.size();
    legend.resize(at + n);
    std::memcpy(legend.data() + at, p, n);
  };
  int32_t n = 0, m = 0, value = 0;
  if (!ids.Read(&n, 4) || n < 0 || static_cast<uint64_t>(n) * 4 > ids.Remaining()) return legend;
  put(&n, 4);
  for (int32_t i = 0; i < n && ids.Read(&value, 4); ++i) {
    // Moves the kind down four bits, so a value with kind bits 0x20000000 gets 0x02000000, and
    // joins the index to it. The shift is done unsigned because a kind of 8 or more sets the sign
    // bit, which a signed shift would smear into the bits above.
    const int32_t id = convertIds ? static_cast<int32_t>((static_cast<uint32_t>(value) & 0xF0000000u) >> 4) |
                                        (value & kPaletteIdIndexMask)
                                  : value;
    put(&id, 4);
  }
  if (!ids.Read(&m, 4) || m < 0 || static_cast<uint64_t>(m) * 4 > ids.Remaining()) return legend;
  put(&m, 4);
  put(ids.Here(), static_cast<size_t>(m) * 4);
  ids.Skip(static_cast<uint64_t>(m) * 4);
  uint8_t block[520];
  // The block's first word must repeat its own size, 520 or 256; otherwise no window is added.
  if (ids.Read(block, blockSize) && Get<int32_t>(block, 0) == static_cast<int32_t>(blockSize)) {
    const PaletteWindow w = blockSize == 520 ? LegendFrom520(block) : LegendFrom256(block);
    put(&w, sizeof w);
  }
  return legend;
}

}  // namespace

BOOL RenderParams::ReadLegacy(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t start = file->GetPosition();
  if (ReadLegacy1296(file)) return TRUE;
  // The first attempt has consumed header bytes, and the 532 reader takes the current position as
  // the start of its header.
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  return ReadLegacy532(file);
}

BOOL RenderParams::ReadLegacy1296(CFile* file) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  LegacyFileHeader legacy;
  int error = 0;
  // The level is compared as a signed byte, so 0x80 and above count as negative and are refused
  // along with levels below 5.
  if (!DocReadExact(file, &legacy, sizeof legacy) || !CheckFileHeader(&legacy, &error, nullptr) ||
      legacy.nClass != kObjectKindRenderParams || static_cast<int8_t>(legacy.nLevel) < 5)
    return FALSE;
  struct Entry {
    int32_t count;
    int32_t offset;
  };
  uint8_t head[kHeadSize1296];
  if (!DocReadExact(file, head, sizeof head) || Get<int32_t>(head, 0) != kHeadSize1296 || Get<int32_t>(head, 4) != 5)
    return FALSE;
  // Entries are 8 bytes each from byte 16: entry 1 lies at 24, entry 11 at 104.
  auto entry = [&head](int i) { return Get<Entry>(head, 16 + 8 * static_cast<size_t>(i)); };
  // Every section is read from the bytes after its offset, up to the file's end.
  auto section = [&](int i, std::vector<uint8_t>& bytes) {
    const Entry e = entry(i);
    // An entry stores no byte length, so a section is taken to run to the file's end. With base 0,
    // a file of 10000 bytes and offset 4000, that is 6000 bytes; the record loops stop by count.
    const int64_t length = static_cast<int64_t>(file->GetLength()) - static_cast<int64_t>(base) - e.offset;
    return e.count > 0 && e.offset >= 0 && ReadFileBytes(file, base, e.offset, length, bytes);
  };
  std::vector<uint8_t> bytes;
  m_strTitle.clear();
  // Here the count is the title's length in bytes, limited to what the file still holds.
  if (section(0, bytes)) m_strTitle = Narrow(bytes.data(), std::min<size_t>(bytes.size(), entry(0).count));
  if (section(1, bytes)) {
    ByteReader in(bytes.data(), bytes.size());
    for (int32_t i = 0; i < entry(1).count; ++i) {
      _ARCPEN pen;
      // Records have no index, so after one that does not read the next cannot be located. Those
      // already read are kept.
      if (!ReadOldPen(in, pen)) break;
      m_ArcPens.emplace_back(pen);
    }
    if (m_ArcPens.size() > 1) RebuildArcPenIndex();
  }
  if (section(2, bytes)) {
    ByteReader in(bytes.data(), bytes.size());
    for (int32_t i = 0; i < entry(2).count; ++i) {
      _POLBRUSH brush;
      if (!ReadOldBrush(in, brush, false)) break;
      m_PolBrushes.emplace_back(brush);
    }
  }
  // Pairs each section with its table and record form; arrows and text boxes share the longer
  // record.
  const struct {
    int entry;
    PntPatTable table;
    OldPat form;
  } patterns[] = {{3, PntPatTable::PntPats, OldPat::Layout1296},
                  {4, PntPatTable::ArcArrows, OldPat::Arrow1296},
                  {5, PntPatTable::TextBoxes, OldPat::Arrow1296}};
  for (const auto& p : patterns) {
    if (!section(p.entry, bytes)) continue;
    ByteReader in(bytes.data(), bytes.size());
    for (int32_t i = 0; i < entry(p.entry).count; ++i) {
      _PNTPAT pat;
      if (ReadOldPattern(in, pat, p.form) == 0) break;
      Table(p.table).emplace_back(pat);
    }
  }
  // The conversion receives a bare pointer, so the 420 bytes must be there first. It starts from
  // the present frame, and whatever it does not set keeps its value.
  if (section(10, bytes) && bytes.size() >= kOldFrameSize) {
    _COORDINFO block = Info();
    SetCoordBlockFromLegacy(&block, bytes.data(), nullptr);
    if (IsSaneBlock(block)) SetData(block);
  }
  m_PaletteIds.clear();
  m_ColumnWidths.clear();
  // These ids already have their kind in the current place, so they pass through unchanged.
  if (section(11, bytes)) ReadLegendBytes(OldLegend(ByteReader(bytes.data(), bytes.size()), 520, false));
  if (section(12, bytes) && bytes.size() >= 64 && Get<int32_t>(bytes.data(), 0) == 64) {
    m_nReserved1 = Get<int32_t>(bytes.data(), 16);
    m_nReserved0 = Get<int32_t>(bytes.data(), 20);
  }
  SetFormatVersion(500);
  return TRUE;
}

BOOL RenderParams::ReadLegacy532(CFile* file) {
  if (!file) return FALSE;
  // The layout counts positions from the file's start; the file is read once.
  const uint64_t start = file->GetPosition();
  std::vector<uint8_t> all;
  // Table positions count from byte 0 even when the header lies further on, so the whole file is
  // loaded and `start` serves only to find the header.
  if (!ReadFileBytes(file, 0, 0, static_cast<int64_t>(file->GetLength()), all) || start > all.size()) return FALSE;
  ByteReader in(all.data() + start, all.size() - start);
  uint8_t head[kHeadSize532];
  if (!in.Read(head, sizeof head)) return FALSE;
  const int32_t version = Get<int32_t>(head, 4);
  if (Get<int32_t>(head, 0) != kHeadSize532 || (version != 4 && version != 5)) return FALSE;
  // The title fills bytes 8 to 263, right up to the pen count at 264.
  m_strTitle = Narrow(head + 8, 256);

  // With version 5, a position of 5000 moves the cursor to byte 5000 of the file. With version 4,
  // or a position that is not usable, reading goes on where the previous table ended.
  auto at = [&](size_t field) {  // a version-5 table position, else reading on
    const int32_t pos = Get<int32_t>(head, field);
    if (version == 5 && pos > 0 && static_cast<size_t>(pos) <= all.size())
      in = ByteReader(all.data() + pos, all.size() - static_cast<size_t>(pos));
  };
  at(340);
  for (int32_t i = 0, n = Get<int32_t>(head, 264); i < n; ++i) {
    _ARCPEN pen;
    if (!ReadOldPen(in, pen)) break;
    m_ArcPens.emplace_back(pen);
  }
  at(344);
  for (int32_t i = 0, n = Get<int32_t>(head, 268); i < n; ++i) {
    _POLBRUSH brush;
    if (!ReadOldBrush(in, brush, version == 4)) break;
    m_PolBrushes.emplace_back(brush);
  }
  at(348);
  for (int32_t i = 0, n = Get<int32_t>(head, 272); i < n; ++i) {
    _PNTPAT pat;
    const int read = ReadOldPattern(in, pat, OldPat::Layout532);
    if (read == 0) break;
    // A result of -1 means the record was read but is not kept, so the loop goes on to the next
    // one.
    if (read > 0) m_PntPats.emplace_back(pat);
  }
  if (m_ArcPens.size() > 1) RebuildArcPenIndex();

  const int32_t frameAt = Get<int32_t>(head, 276);
  // The position is tested against the size before the subtraction, which would otherwise wrap for
  // a position beyond the end.
  if (frameAt > 0 && static_cast<size_t>(frameAt) <= all.size() && all.size() - frameAt >= kOldFrameSize) {
    _COORDINFO block = Info();
    SetCoordBlockFromLegacy(&block, all.data() + frameAt, nullptr);
    if (IsSaneBlock(block)) SetData(block);
  }

  m_PaletteIds.clear();
  m_ColumnWidths.clear();
  const int32_t idsAt = Get<int32_t>(head, 280);
  if (idsAt > 0 && static_cast<size_t>(idsAt) < all.size()) {
    // If a pattern was dropped above, the stored ids can outnumber the entries: 10 ids for 9
    // entries are refused and regenerated.
    ReadLegendBytes(OldLegend(ByteReader(all.data() + idsAt, all.size() - static_cast<size_t>(idsAt)), 256, true));
  }
  SetFormatVersion(400);
  return TRUE;
}
