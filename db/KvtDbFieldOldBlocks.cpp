// Field blocks of the older table files, read only: the version 6 block
// (3124 bytes, UTF-16 texts) and the legacy block (1764 bytes, narrow texts),
// each with its trailing records, and the stored size of one value in each.
#include <algorithm>
#include <cstring>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldIo.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "util/HxEncoding.h"

namespace {

constexpr int kV6BlockSize = 3124;
constexpr int kLegacyBlockSize = 1764;
constexpr int kCalcHeadSize = 32;
constexpr int kV6RankRecordSize = 552;
constexpr int kLegacyCalcHeadSize = 24;
constexpr int kLegacyRankHeadSize = 296;

// Reads `count` rank entries after checking that the file holds them.
bool ReadRanks(CFile* file, int32_t count, std::vector<_DBFIELD_RANKDEF_RANK>& ranks) {
  // Computed in 64 bits, so a large count from a damaged file cannot wrap to a small size and slip
  // past the check. Both callers pass only counts above zero.
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(_DBFIELD_RANKDEF_RANK);
  if (bytes > FieldRemaining(file)) return false;
  ranks.resize(static_cast<size_t>(count));
  return FieldReadExact(file, ranks.data(), static_cast<size_t>(bytes));
}

// A definition record of `length` bytes read through its own reader; null
// when the file is short or the reader refuses it.
template <typename Def, typename ReadFn>
Def* ReadDefinition(CFile* file, int32_t length, ReadFn read, bool* shortFile) {
  // The length comes from the file, so it is compared with what is left before memory of that size
  // is allocated. shortFile is only ever set to true here, so the caller must start it as false.
  if (static_cast<uint64_t>(length) > FieldRemaining(file)) {
    *shortFile = true;
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!FieldReadExact(file, bytes.data(), bytes.size())) {
    *shortFile = true;
    return nullptr;
  }
  // By now the whole record has been consumed, so the file stands at the next record even when the
  // reader refuses this one.
  return read(bytes.data(), length);
}

// Stored size of one value: text by the given text size, else by base type.
int OldValueSize(const KvtDbField& f, int64_t textSize, bool legacy) {
  // Calculated and rank fields, and links that take their key from another field, have no bytes in
  // the value columns, so the reader must step by 0.
  if (f.CalcKind != 0 || (f.Link.Status && (f.Link.Mode & 1))) return 0;
  // A stored link holds its key and not a value of its own type: an integer when Type is nonzero,
  // else a string.
  const int base = f.Link.Status ? (f.Type ? kFtInteger : kFtString) : f.GetBaseType();
  switch (base) {
    // Rounded down to a multiple of 4. With CharSize 5 the version 6 text size is 14 and gives 12,
    // the legacy one is 9 and gives 8. A negative size is clamped to 0.
    case 0: return static_cast<int>(std::clamp<int64_t>(textSize, 0, 0x7FFFFFFF) / 4 * 4);
    case 1: case 2: case 12: case 15: case 19: case 20: return 4;
    case 3: case 4: case 6: case 16: case 21: case 23: return 8;
    case 5: case 14: return 1;
    case 11: return legacy ? 68 : 108;
    case 13: return legacy ? 32 : 40;
    case 17: return legacy ? 328 : 492;
    case 18: return legacy ? 104 : 140;
    case 22: case 26: return legacy ? 68 : 104;
    case 24: return 12;
    case 25: return legacy ? 232 : 316;
    case 27: return 0;
    default: return 16;
  }
}

}  // namespace

bool KvtDbField::ReadVersion6Block(CFile* file) {
  uint8_t b[kV6BlockSize];
  // The block opens with its own size, which serves as the format check. The trailing records have
  // no tags, so they must be read in the fixed order calculation, rank, chart, note. A later false
  // return leaves the field partly filled.
  if (!file || !FieldReadExact(file, b, kV6BlockSize) || RecGet<int32_t>(b, 0) != kV6BlockSize) return false;

  TakeBlockHead(b);
  CalcKind = RecGet<int32_t>(b, 2840);
  Ext0 = RecGet<int32_t>(b, 2844);

  if (RecGet<int32_t>(b, 2996) > 0) {
    uint8_t head[kCalcHeadSize];
    if (!FieldReadExact(file, head, kCalcHeadSize) || RecGet<int32_t>(head, 0) != kCalcHeadSize) return false;
    const int32_t length = RecGet<int32_t>(head, 16);
    if (length > 0) {
      // The length counts UTF-16 units, so a length of 10 needs 20 bytes. Widening before doubling
      // keeps the product from overflowing.
      if (static_cast<uint64_t>(length) * 2 > FieldRemaining(file)) return false;
      std::u16string text(static_cast<size_t>(length), u'\0');
      if (!FieldReadExact(file, text.data(), text.size() * 2)) return false;
      // The stored length may include a terminator and what follows it; the text ends at the first
      // NUL.
      text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
      SetCalcText(text.c_str());
    }
  }
  if (RecGet<int32_t>(b, 3004) > 0) {
    uint8_t record[kV6RankRecordSize];
    if (!FieldReadExact(file, record, kV6RankRecordSize)) return false;
    auto rank = std::make_unique<KvtDbRankDef>();
    std::memcpy(&rank->Head, record, sizeof(KvtDbRankHead));
    // The head is copied raw from the file, so the last unit is forced to zero to keep Ref
    // terminated.
    rank->Head.Ref[255] = 0;
    // The record is consumed either way; a count of zero or less means no ranking, and any earlier
    // definition is dropped.
    if (rank->Head.Count > 0) {
      if (!ReadRanks(file, rank->Head.Count, rank->Ranks)) return false;
      RankDef = std::move(rank);
    } else {
      RankDef.reset();
    }
  }
  // Separates two kinds of null result: a short file fails the whole block, while a definition
  // refused by its reader just leaves the field without it and reading goes on.
  bool shortFile = false;
  const int32_t chartLength = RecGet<int32_t>(b, 3012);
  if (chartLength > 0) {
    ChartDef.reset();
    ChartDef.reset(ReadDefinition<KvtChartDef>(file, chartLength, FieldChartRead, &shortFile));
    if (shortFile) return false;
  }
  const int32_t noteLength = RecGet<int32_t>(b, 3020);
  if (noteLength > 0) {
    NoteDef.reset();
    NoteDef.reset(ReadDefinition<KvtNoteDef>(file, noteLength, FieldNoteRead, &shortFile));
    if (shortFile) return false;
  }
  return true;
}

bool KvtDbField::ReadLegacyBlock(CFile* file) {
  uint8_t b[kLegacyBlockSize];
  if (!file || !FieldReadExact(file, b, kLegacyBlockSize) || RecGet<int32_t>(b, 0) != kLegacyBlockSize)
    return false;

  // Each narrow text is converted to UTF-16 and keeps at most one unit less than its destination,
  // so a full 256-byte name ends up with 255 units at most.
  FieldTakeNarrowText(Name, 256, b, 16, 256);
  FieldTakeNarrowText(Head, 32, b, 272, 32);
  FieldTakeNarrowText(Tail, 32, b, 304, 32);
  Type = RecGet<int32_t>(b, 336);
  Align = RecGet<int32_t>(b, 340);
  Flags = RecGet<uint32_t>(b, 344);
  ModeEx = RecGet<int32_t>(b, 348);
  CharSize = RecGet<int32_t>(b, 352);
  FieldSize = RecGet<int32_t>(b, 356);
  Disp1 = RecGet<int32_t>(b, 360);
  Disp2 = RecGet<int32_t>(b, 364);
  DispKeyF = b[368], DispKeyB = b[369], RenderMainKey = b[370], RenderSubKey = b[371];
  AttachKey = b[372], HeadHide = b[373], TailHide = b[374], SearchKey = b[375];
  // A stored zero becomes 0x12, so the field does not end up with form 0.
  DateTimeType = b[376] ? b[376] : 0x12;
  std::memcpy(Hide, b + 380, 8);
  Lock = b[388], Qdisp = b[389];
  FreeLinkIndex();
  Link.Status = RecGet<int32_t>(b, 396);
  Link.Mode = RecGet<uint32_t>(b, 400);
  FieldTakeNarrowText(Link.RefField, 256, b, 412, 256);
  FieldTakeNarrowText(Link.DbName, 256, b, 668, 256);
  FieldTakeNarrowText(Link.KeyField, 256, b, 924, 256);
  FieldTakeNarrowText(Link.MapField, 256, b, 1180, 256);
  // The marker says that the table file keeps an index after the field
  // blocks; the table reader replaces it by the index it reads.
  if (RecGet<uint32_t>(b, 1436) == kDbLinkIndexMarker) Link.LinkIndexMarker = kDbLinkIndexMarker;
  CalcKind = RecGet<int32_t>(b, 1488);
  // This block carries no chart or note records, so definitions left from an earlier use of the
  // field are cleared.
  ChartDef.reset();
  NoteDef.reset();

  if (RecGet<int32_t>(b, 1636) > 0) {
    uint8_t head[kLegacyCalcHeadSize];
    if (!FieldReadExact(file, head, kLegacyCalcHeadSize)) return false;
    const int32_t length = RecGet<int32_t>(head, 20);
    if (length > 0) {
      // Here the length counts bytes, not UTF-16 units, so it is compared without doubling.
      if (static_cast<uint64_t>(length) > FieldRemaining(file)) return false;
      std::string text(static_cast<size_t>(length), '\0');
      if (!FieldReadExact(file, text.data(), text.size())) return false;
      // Cut at the first NUL before conversion, so stray bytes behind the terminator never reach
      // the code page conversion.
      text.resize(std::find(text.begin(), text.end(), '\0') - text.begin());
      SetCalcText(HxToWString(text, HxNarrowCodePageInUse()).c_str());
    }
  }
  if (RecGet<int32_t>(b, 1644) > 0) {
    uint8_t head[kLegacyRankHeadSize];
    if (!FieldReadExact(file, head, kLegacyRankHeadSize)) return false;
    // The head holds the reference name in bytes 0 to 255, then Kept at 256 and the count at 260.
    // It is taken apart by hand because its name is narrow, unlike the version 6 head.
    const int32_t count = RecGet<int32_t>(head, 260);
    if (count > 0) {
      auto rank = std::make_unique<KvtDbRankDef>();
      FieldTakeNarrowText(rank->Head.Ref, 256, head, 0, 256);
      rank->Head.Kept = RecGet<int32_t>(head, 256);
      rank->Head.Count = count;
      if (!ReadRanks(file, count, rank->Ranks)) return false;
      RankDef = std::move(rank);
    } else {
      RankDef.reset();
    }
  }
  return true;
}

// Text takes two bytes for each character plus 4, before rounding; the 64-bit factor keeps a large
// CharSize from overflowing.
int KvtDbField::GetVersion6ValueSize() const { return OldValueSize(*this, 2LL * CharSize + 4, false); }

int KvtDbField::GetLegacyValueSize() const { return OldValueSize(*this, int64_t{CharSize} + 4, true); }

int KvtDbField::GetInlineValueSize() const {
  const int v6 = GetVersion6ValueSize();
  // Zero means that no value is stored, so the current size must not be used instead.
  if (v6 == 0) return 0;
  const int base = Link.Status ? (Type ? kFtInteger : kFtString) : GetBaseType();
  // Text keeps the version 6 size, while the other base types use the field's present value size.
  return base == kFtString ? v6 : GetValueSize();
}
