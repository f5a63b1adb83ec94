// Reading the field definition blocks of every table file generation: the
// current block with its directory of parts, and the version 6 and legacy
// blocks with their trailing records. The generations share the member
// layout of KvtDbFieldLookRecord and, from version 6 on, the block head and
// the calculation, rank, chart and note records; each is taken by one function.
#include <algorithm>
#include <cstring>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldBlockLayout.h"
#include "db/KvtDbFieldIo.h"
#include "db/KvtDbFieldLinks.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a whole block and checks the size word it starts with.
template <typename Block>
bool ReadFixedBlock(CFile* file, Block& block) {
  if (!file || !FieldReadExact(file, &block, sizeof block)) return false;
  int32_t size;
  std::memcpy(&size, &block, sizeof size);
  return size == static_cast<int32_t>(sizeof block);
}

// A stored text member: UTF-16 units, or narrow bytes in the code page in use.
template <size_t N, size_t M>
void TakeText(char16_t (&dst)[N], const char16_t (&src)[M]) {
  FieldTakeText(dst, N, reinterpret_cast<const uint8_t*>(src), 0, M);
}
template <size_t N, size_t M>
void TakeText(char16_t (&dst)[N], const char (&src)[M]) {
  FieldTakeNarrowText(dst, N, reinterpret_cast<const uint8_t*>(src), 0, M);
}

// The members every generation stores alike (the link index is the caller's).
template <typename Block>
void TakeCommonMembers(KvtDbField& f, const Block& b) {
  TakeText(f.Name, b.Name);
  TakeText(f.Head, b.Head);
  TakeText(f.Tail, b.Tail);
  const KvtDbFieldLookRecord& l = b.Look;
  const KvtDbFieldTypeRecord& k = l.Kind;
  f.Type = k.Type, f.Align = k.Align, f.Flags = k.Flags, f.ModeEx = k.ModeEx;
  f.CharSize = k.CharSize, f.FieldSize = k.FieldSize, f.Disp1 = k.Disp1, f.Disp2 = k.Disp2;
  f.DispKeyF = l.DispKeyF, f.DispKeyB = l.DispKeyB, f.RenderMainKey = l.RenderMainKey;
  f.RenderSubKey = l.RenderSubKey, f.AttachKey = l.AttachKey, f.HeadHide = l.HeadHide;
  f.TailHide = l.TailHide, f.SearchKey = l.SearchKey;
  std::memcpy(f.Hide, l.Hide, sizeof f.Hide);
  f.Lock = b.Lock, f.Qdisp = b.Qdisp;
  f.Link.Status = b.LinkStatus;
  f.Link.Mode = b.LinkMode;
  TakeText(f.Link.RefField, b.RefField);
  TakeText(f.Link.DbName, b.DbName);
  TakeText(f.Link.KeyField, b.KeyField);
  TakeText(f.Link.MapField, b.MapField);
}

// The head of the current and the version 6 blocks (the bytes 713-715, which
// only the current block fills, excepted).
void TakeHeadMembers(KvtDbField& f, const KvtDbFieldBlockHead& h) {
  TakeCommonMembers(f, h);
  f.BackColorOn = static_cast<uint8_t>(h.BackColor >> 24);
  f.BackColor = f.BackColorOn ? (h.BackColor & 0xFFFFFFu) : 0xFFFFFFu;
  f.DateTimeType = h.Look.DateTimeType;
  f.ZeroNul = h.Look.ZeroNul, f.AutoNumber = h.Look.AutoNumber, f.ShowEmptyAffix = h.Look.ShowEmptyAffix;
  f.DateTimeTypeEx = h.DateTimeTypeEx, f.Html = h.Html, f.MarkWhite = h.MarkWhite;
}

// Reads `count` rank entries after checking that the file holds them.
bool ReadRanks(CFile* file, int32_t count, std::vector<_DBFIELD_RANKDEF_RANK>& ranks) {
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(_DBFIELD_RANKDEF_RANK);
  if (bytes > FieldRemaining(file)) return false;
  ranks.resize(static_cast<size_t>(count));
  return FieldReadExact(file, ranks.data(), static_cast<size_t>(bytes));
}

// A calculation text record: false when the file is short or the head is not
// one; `present` false when the record holds no text.
bool ReadCalcRecord(CFile* file, std::u16string& text, bool& present) {
  KvtDbCalcHead head;
  if (!FieldReadExact(file, &head, sizeof head) || head.Size != static_cast<int32_t>(sizeof head)) return false;
  present = head.Length >= 1;
  if (!present) return true;
  if (static_cast<uint64_t>(head.Length) * 2 > FieldRemaining(file)) return false;
  text.assign(static_cast<size_t>(head.Length), u'\0');
  if (!FieldReadExact(file, text.data(), text.size() * 2)) return false;
  text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
  return true;
}

// A rank record of `recordSize` bytes that starts with the stored rank head,
// and its entries. A record without entries leaves the field without ranks.
bool ReadRankRecord(KvtDbField& f, CFile* file, size_t recordSize) {
  uint8_t record[sizeof(KvtDbV6RankRecord)];
  static_assert(sizeof(KvtDbV6RankRecord) >= sizeof(KvtDbRankHead));
  if (!FieldReadExact(file, record, recordSize)) return false;
  auto rank = std::make_unique<KvtDbRankDef>();
  std::memcpy(&rank->Head, record, sizeof(KvtDbRankHead));
  rank->Head.Ref[255] = 0;
  if (rank->Head.Count < 1) {
    f.RankDef.reset();
    return true;
  }
  if (!ReadRanks(file, rank->Head.Count, rank->Ranks)) return false;
  f.RankDef = std::move(rank);
  return true;
}

// A chart or note record of `length` bytes, read by its own reader; the old
// definition is released first and a refused record leaves none. False when
// the file is short.
template <typename Def, typename Deleter, typename ReadFn>
bool ReadDefinitionRecord(CFile* file, int32_t length, std::unique_ptr<Def, Deleter>& def, ReadFn read) {
  def.reset();
  if (static_cast<uint64_t>(length) > FieldRemaining(file)) return false;
  Bytes bytes(static_cast<size_t>(length));
  if (!FieldReadExact(file, bytes.data(), bytes.size())) return false;
  def = read(bytes.data(), length);
  return true;
}

// Text of a user-text part: units up to the first NUL.
std::u16string TextFromPart(const Bytes& part) {
  std::u16string text(part.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), part.data(), text.size() * 2);
  text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
  return text;
}

// A read-only file over the bytes of one part of a current block.
class PartFile : public CMemFile {
public:
  explicit PartFile(Bytes& part) : CMemFile(part.data(), static_cast<unsigned>(part.size())) {}
};

}  // namespace

int KvtDbField::ReadBlock(CFile* file) {
  KvtDbFieldBlock block;
  if (!ReadFixedBlock(file, block)) return 0;

  // The directory: sizes only (parts follow one another); each is checked
  // against what the file still holds before anything is read.
  uint64_t total = 0;
  for (const KvtDbFieldPartEntry& e : block.Parts) {
    if (e.Size < 0) return 0;
    total += static_cast<uint64_t>(e.Size);
  }
  if (total > FieldRemaining(file)) return 0;

  FreeLinkIndex();
  TakeHeadMembers(*this, block.H);
  Cmyk = block.H.Cmyk, Ext1 = block.H.Ext1, Ext2 = block.H.Ext2;
  CalcKind = block.CalcKind;
  CalcTrigger = block.CalcTrigger;
  Ext0 = block.Ext0;
  std::memcpy(AccessLevel, block.AccessLevel, sizeof AccessLevel);
  Ext4 = block.Ext4;
  Confidential = block.Confidential, SpaceReplace = block.SpaceReplace, Ext3 = block.Ext3;
  SpaceChar = block.SpaceChar;
  Nullable = block.Nullable;

  Bytes parts[kFieldPartCount];
  for (int i = 0; i < kFieldPartCount; ++i) {
    parts[i].resize(static_cast<size_t>(block.Parts[i].Size));
    if (!parts[i].empty() && !FieldReadExact(file, parts[i].data(), parts[i].size())) return 0;
  }

  if (!parts[kFieldPartCalc].empty()) {
    PartFile part(parts[kFieldPartCalc]);
    std::u16string text;
    bool present = false;
    if (!ReadCalcRecord(&part, text, present)) return 0;
    if (present)
      SetCalcText(text.c_str());
    else
      CalcDef.reset();
  }
  if (!parts[kFieldPartRank].empty()) {
    PartFile part(parts[kFieldPartRank]);
    if (!ReadRankRecord(*this, &part, sizeof(KvtDbRankHead))) return 0;
  }
  // Chart and note parts fill their file exactly, so they are never short.
  if (!parts[kFieldPartChart].empty()) {
    PartFile part(parts[kFieldPartChart]);
    ReadDefinitionRecord(&part, block.Parts[kFieldPartChart].Size, ChartDef, FieldChartRead);
  }
  if (!parts[kFieldPartNote].empty()) {
    PartFile part(parts[kFieldPartNote]);
    ReadDefinitionRecord(&part, block.Parts[kFieldPartNote].Size, NoteDef, FieldNoteRead);
  }
  UserText1 = TextFromPart(parts[kFieldPartUser1]);
  UserText2 = TextFromPart(parts[kFieldPartUser2]);
  // The BOOL texts, 64 bytes each at most, always terminated.
  if (!parts[kFieldPartBool].empty()) {
    const size_t n = parts[kFieldPartBool].size();
    const size_t first = std::min<size_t>(n / 2, 64);
    const size_t second = std::min<size_t>(n - first, 64);
    uint8_t on[64] = {}, off[64] = {};
    std::memcpy(on, parts[kFieldPartBool].data(), first);
    std::memcpy(off, parts[kFieldPartBool].data() + first, second);
    std::memcpy(BoolStrOn, on, 64);
    std::memcpy(BoolStrOff, off, 64);
    if (first >= 2) BoolStrOn[first / 2 - 1] = 0;
    if (second >= 2) BoolStrOff[second / 2 - 1] = 0;
    BoolStrOn[31] = BoolStrOff[31] = 0;
  }
  if (!parts[kFieldPartEnum].empty()) {
    const Bytes& p = parts[kFieldPartEnum];
    if (p.size() < sizeof(KvtDbEnumHead)) return 0;
    auto def = std::make_unique<KvtDbEnumDef>();
    std::memcpy(&def->Head, p.data(), sizeof(KvtDbEnumHead));
    const int32_t count = def->Head.Count;
    if (count >= 1) {
      const size_t bytes = static_cast<size_t>(count) * sizeof(KvtDbEnumItem);
      if (bytes > p.size() - sizeof(KvtDbEnumHead)) return 0;
      def->Items.resize(static_cast<size_t>(count));
      std::memcpy(def->Items.data(), p.data() + sizeof(KvtDbEnumHead), bytes);
      for (KvtDbEnumItem& item : def->Items) item.Text[255] = 0;
      EnumDef = std::move(def);
    } else {
      EnumDef.reset();
    }
  }
  // Link keys, whole entries only.
  std::memset(LinkKeys, 0, sizeof(LinkKeys));
  const size_t keys = std::min<size_t>(parts[kFieldPartLinkKeys].size() / sizeof(DbLinkKey), kDbLinkKeyCount);
  if (keys) std::memcpy(LinkKeys, parts[kFieldPartLinkKeys].data(), keys * sizeof(DbLinkKey));
  for (DbLinkKey& k : LinkKeys) k.RefField[255] = k.KeyField[255] = 0;
  return 1;
}

bool KvtDbField::ReadVersion6Block(CFile* file) {
  KvtDbFieldBlockV6 b;
  if (!ReadFixedBlock(file, b)) return false;

  FreeLinkIndex();
  TakeHeadMembers(*this, b.H);
  CalcKind = b.CalcKind;
  Ext0 = b.Ext0;

  if (b.Parts[kFieldPartCalc].Size > 0) {
    std::u16string text;
    bool present = false;
    if (!ReadCalcRecord(file, text, present)) return false;
    if (present) SetCalcText(text.c_str());
  }
  if (b.Parts[kFieldPartRank].Size > 0 && !ReadRankRecord(*this, file, sizeof(KvtDbV6RankRecord))) return false;
  if (b.Parts[kFieldPartChart].Size > 0 && !ReadDefinitionRecord(file, b.Parts[kFieldPartChart].Size, ChartDef, FieldChartRead)) return false;
  if (b.Parts[kFieldPartNote].Size > 0 && !ReadDefinitionRecord(file, b.Parts[kFieldPartNote].Size, NoteDef, FieldNoteRead)) return false;
  return true;
}

bool KvtDbField::ReadLegacyBlock(CFile* file) {
  KvtDbFieldBlockLegacy b;
  if (!ReadFixedBlock(file, b)) return false;

  FreeLinkIndex();
  TakeCommonMembers(*this, b);
  DateTimeType = b.Look.DateTimeType ? b.Look.DateTimeType : 0x12;
  // The marker says that the table file keeps an index after the field
  // blocks; the table reader replaces it by the index it reads.
  if (b.LinkIndexMarker == kDbLinkIndexMarker) Link.LinkIndexMarker = kDbLinkIndexMarker;
  CalcKind = b.CalcKind;
  ChartDef.reset();
  NoteDef.reset();

  if (b.Parts[kFieldPartCalc].Size > 0) {
    KvtDbLegacyCalcHead head;
    if (!FieldReadExact(file, &head, sizeof head)) return false;
    if (head.Length > 0) {
      if (static_cast<uint64_t>(head.Length) > FieldRemaining(file)) return false;
      std::string text(static_cast<size_t>(head.Length), '\0');
      if (!FieldReadExact(file, text.data(), text.size())) return false;
      text.resize(std::find(text.begin(), text.end(), '\0') - text.begin());
      SetCalcText(HxToWString(text, HxNarrowCodePageInUse()).c_str());
    }
  }
  if (b.Parts[kFieldPartRank].Size > 0) {
    KvtDbLegacyRankHead head;
    if (!FieldReadExact(file, &head, sizeof head)) return false;
    if (head.Count > 0) {
      auto rank = std::make_unique<KvtDbRankDef>();
      TakeText(rank->Head.Ref, head.Ref);
      rank->Head.Kept = head.Kept;
      rank->Head.Count = head.Count;
      if (!ReadRanks(file, head.Count, rank->Ranks)) return false;
      RankDef = std::move(rank);
    } else {
      RankDef.reset();
    }
  }
  return true;
}
