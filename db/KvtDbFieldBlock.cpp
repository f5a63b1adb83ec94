// The field definition block of the current table files: a 3076-byte head
// with the plain members and a directory of nine parts that follow it.
#include <algorithm>
#include <cstring>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldIo.h"
#include "db/KvtDbFieldLinks.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kBlockSize = 3076;
constexpr int kDirOffset = 2948;
constexpr int kPartCount = 9;
constexpr int kCalcHeadSize = 32;
constexpr int kBoolPartSize = 128;
constexpr int kLinkKeysSize = kDbLinkKeyCount * static_cast<int>(sizeof(DbLinkKey));
static_assert(kLinkKeysSize == 4160);

enum Part { kPartCalc, kPartRank, kPartChart, kPartNote, kPartUser1, kPartBool, kPartEnum, kPartLinkKeys, kPartUser2 };

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

void PutText(uint8_t* block, int offset, const char16_t* text, int units) {
  std::memcpy(block + offset, text, static_cast<size_t>(units) * 2);
}

Bytes TextPart(const std::u16string& text) {
  Bytes out;
  Append(out, text.data(), text.size() * 2);
  return out;
}

template <typename Def, typename WriteFn>
Bytes DefinitionPart(const Def* def, bool valid, WriteFn write) {
  if (!def || !valid) return {};
  HxMemFile file;
  write(def, &file);
  const uint8_t* p = file.GetBufferPtr();
  return p ? Bytes(p, p + file.GetLength()) : Bytes{};
}

// Text of a user-text part: units up to the first NUL.
std::u16string TextFromPart(const Bytes& part) {
  std::u16string text(part.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), part.data(), text.size() * 2);
  text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
  return text;
}

}  // namespace

void KvtDbField::WriteBlock(CFile* file) const {
  Bytes parts[kPartCount];
  const std::u16string calc = GetCalcText();
  if (!calc.empty()) {
    uint8_t head[kCalcHeadSize] = {};
    RecPut<int32_t>(head, 0, kCalcHeadSize);
    RecPut<int32_t>(head, 16, static_cast<int32_t>(calc.size()));
    Append(parts[kPartCalc], head, sizeof(head));
    Append(parts[kPartCalc], calc.data(), calc.size() * 2);
  }
  if (RankDef && RankDef->Head.Count > 0) {
    Bytes& p = parts[kPartRank];
    Append(p, &RankDef->Head, sizeof(KvtDbRankHead));
    std::vector<_DBFIELD_RANKDEF_RANK> ranks = RankDef->Ranks;
    ranks.resize(static_cast<size_t>(RankDef->Head.Count), _DBFIELD_RANKDEF_RANK{});
    Append(p, ranks.data(), ranks.size() * sizeof(_DBFIELD_RANKDEF_RANK));
  }
  parts[kPartChart] = DefinitionPart(ChartDef.get(), FieldChartIsValid(ChartDef.get()), FieldChartWrite);
  parts[kPartNote] = DefinitionPart(NoteDef.get(), FieldNoteIsValid(NoteDef.get()), FieldNoteWrite);
  parts[kPartUser1] = TextPart(UserText1);
  Append(parts[kPartBool], BoolStrOn, 64);
  Append(parts[kPartBool], BoolStrOff, 64);
  if (EnumDef && EnumDef->Head.Count > 0) {
    Bytes& p = parts[kPartEnum];
    Append(p, &EnumDef->Head, sizeof(KvtDbEnumHead));
    std::vector<KvtDbEnumItem> items = EnumDef->Items;
    items.resize(static_cast<size_t>(EnumDef->Head.Count), KvtDbEnumItem{});
    Append(p, items.data(), items.size() * sizeof(KvtDbEnumItem));
  }
  Append(parts[kPartLinkKeys], LinkKeys, sizeof(LinkKeys));
  parts[kPartUser2] = TextPart(UserText2);

  uint8_t block[kBlockSize] = {};
  RecPut<int32_t>(block, 0, kBlockSize);
  RecPut<uint32_t>(block, 4, (BackColor & 0xFFFFFFu) | (static_cast<uint32_t>(BackColorOn) << 24));
  PutText(block, 16, Name, 256);
  PutText(block, 528, Head, 32);
  PutText(block, 592, Tail, 32);
  RecPut<int32_t>(block, 656, Type);
  RecPut<int32_t>(block, 660, Align);
  RecPut<uint32_t>(block, 664, Flags);
  RecPut<int32_t>(block, 668, ModeEx);
  RecPut<int32_t>(block, 672, CharSize);
  RecPut<int32_t>(block, 676, FieldSize);
  RecPut<int32_t>(block, 680, Disp1);
  RecPut<int32_t>(block, 684, Disp2);
  const uint8_t bytes688[] = {DispKeyF, DispKeyB,   RenderMainKey, RenderSubKey, AttachKey,     HeadHide,
                              TailHide, SearchKey,  DateTimeType,  ZeroNul,      AutoNumber,    ShowEmptyAffix};
  std::memcpy(block + 688, bytes688, sizeof(bytes688));
  std::memcpy(block + 700, Hide, 8);
  const uint8_t bytes708[] = {Lock, Qdisp, DateTimeTypeEx, Html, MarkWhite, Cmyk, Ext1, Ext2};
  std::memcpy(block + 708, bytes708, sizeof(bytes708));
  RecPut<int32_t>(block, 716, Link.Status);
  RecPut<uint32_t>(block, 720, Link.Mode);
  PutText(block, 724, Link.RefField, 256);
  PutText(block, 1236, Link.DbName, 256);
  PutText(block, 1748, Link.KeyField, 256);
  PutText(block, 2260, Link.MapField, 256);
  block[2792] = static_cast<uint8_t>(CalcKind);
  block[2793] = static_cast<uint8_t>(CalcTrigger);
  RecPut<int32_t>(block, 2796, Ext0);
  std::memcpy(block + 2816, AccessLevel, 4);
  RecPut<int32_t>(block, 2820, Ext4);
  block[2824] = Confidential;
  block[2825] = SpaceReplace;
  block[2826] = Ext3;
  RecPut<uint32_t>(block, 2828, SpaceChar);
  block[2832] = Nullable;
  int32_t offset = kBlockSize;
  for (int i = 0; i < kPartCount; ++i) {
    const auto size = static_cast<int32_t>(parts[i].size());
    RecPut<int32_t>(block, kDirOffset + 8 * i, size);
    RecPut<int32_t>(block, kDirOffset + 8 * i + 4, offset);
    offset += size;
  }

  file->Write(block, kBlockSize);
  for (const Bytes& p : parts)
    if (!p.empty()) file->Write(p.data(), static_cast<unsigned>(p.size()));
}

// The members at offsets 4 to 2771, which the current and the version 6
// blocks share (the bytes 713-715 excepted).
void KvtDbField::TakeBlockHead(const uint8_t* block) {
  const uint32_t back = RecGet<uint32_t>(block, 4);
  BackColorOn = static_cast<uint8_t>(back >> 24);
  BackColor = BackColorOn ? (back & 0xFFFFFFu) : 0xFFFFFFu;
  FieldTakeText(Name, 256, block, 16, 256);
  FieldTakeText(Head, 32, block, 528, 32);
  FieldTakeText(Tail, 32, block, 592, 32);
  Type = RecGet<int32_t>(block, 656);
  Align = RecGet<int32_t>(block, 660);
  Flags = RecGet<uint32_t>(block, 664);
  ModeEx = RecGet<int32_t>(block, 668);
  CharSize = RecGet<int32_t>(block, 672);
  FieldSize = RecGet<int32_t>(block, 676);
  Disp1 = RecGet<int32_t>(block, 680);
  Disp2 = RecGet<int32_t>(block, 684);
  DispKeyF = block[688], DispKeyB = block[689], RenderMainKey = block[690], RenderSubKey = block[691];
  AttachKey = block[692], HeadHide = block[693], TailHide = block[694], SearchKey = block[695];
  DateTimeType = block[696], ZeroNul = block[697], AutoNumber = block[698], ShowEmptyAffix = block[699];
  std::memcpy(Hide, block + 700, 8);
  Lock = block[708], Qdisp = block[709], DateTimeTypeEx = block[710], Html = block[711];
  MarkWhite = block[712];
  FreeLinkIndex();
  Link.Status = RecGet<int32_t>(block, 716);
  Link.Mode = RecGet<uint32_t>(block, 720);
  FieldTakeText(Link.RefField, 256, block, 724, 256);
  FieldTakeText(Link.DbName, 256, block, 1236, 256);
  FieldTakeText(Link.KeyField, 256, block, 1748, 256);
  FieldTakeText(Link.MapField, 256, block, 2260, 256);
}

int KvtDbField::ReadBlock(CFile* file) {
  uint8_t block[kBlockSize];
  if (!file || !FieldReadExact(file, block, kBlockSize) || RecGet<int32_t>(block, 0) != kBlockSize) return 0;

  // The directory: sizes only (parts follow one another); each is checked
  // against what the file still holds before anything is read.
  int32_t sizes[kPartCount];
  uint64_t total = 0;
  for (int i = 0; i < kPartCount; ++i) {
    sizes[i] = RecGet<int32_t>(block, kDirOffset + 8 * i);
    if (sizes[i] < 0) return 0;
    total += static_cast<uint64_t>(sizes[i]);
  }
  if (total > FieldRemaining(file)) return 0;

  TakeBlockHead(block);
  Cmyk = block[713], Ext1 = block[714], Ext2 = block[715];
  CalcKind = block[2792];
  CalcTrigger = block[2793];
  Ext0 = RecGet<int32_t>(block, 2796);
  std::memcpy(AccessLevel, block + 2816, 4);
  Ext4 = RecGet<int32_t>(block, 2820);
  Confidential = block[2824], SpaceReplace = block[2825], Ext3 = block[2826];
  SpaceChar = RecGet<uint32_t>(block, 2828);
  Nullable = block[2832];

  Bytes parts[kPartCount];
  for (int i = 0; i < kPartCount; ++i) {
    parts[i].resize(static_cast<size_t>(sizes[i]));
    if (sizes[i] > 0 && !FieldReadExact(file, parts[i].data(), parts[i].size())) return 0;
  }

  // Part 0: calculation text.
  if (!parts[kPartCalc].empty()) {
    const Bytes& p = parts[kPartCalc];
    if (p.size() < kCalcHeadSize || RecGet<int32_t>(p.data(), 0) != kCalcHeadSize) return 0;
    const int32_t length = RecGet<int32_t>(p.data(), 16);
    if (length >= 1) {
      if (static_cast<uint64_t>(length) * 2 > p.size() - kCalcHeadSize) return 0;
      std::u16string text(static_cast<size_t>(length), u'\0');
      std::memcpy(text.data(), p.data() + kCalcHeadSize, text.size() * 2);
      text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
      SetCalcText(text.c_str());
    } else {
      CalcDef.reset();
    }
  }
  // Part 1: rank definition.
  if (!parts[kPartRank].empty()) {
    const Bytes& p = parts[kPartRank];
    if (p.size() < sizeof(KvtDbRankHead)) return 0;
    auto rank = std::make_unique<KvtDbRankDef>();
    std::memcpy(&rank->Head, p.data(), sizeof(KvtDbRankHead));
    rank->Head.Ref[255] = 0;
    const int32_t count = rank->Head.Count;
    if (count >= 1) {
      const size_t bytes = static_cast<size_t>(count) * sizeof(_DBFIELD_RANKDEF_RANK);
      if (bytes / sizeof(_DBFIELD_RANKDEF_RANK) != static_cast<size_t>(count) ||
          bytes > p.size() - sizeof(KvtDbRankHead))
        return 0;
      rank->Ranks.resize(static_cast<size_t>(count));
      std::memcpy(rank->Ranks.data(), p.data() + sizeof(KvtDbRankHead), bytes);
      RankDef = std::move(rank);
    } else {
      RankDef.reset();
    }
  }
  // Parts 2 and 3: chart and note definitions; a refused one stays absent.
  if (!parts[kPartChart].empty()) {
    ChartDef.reset(FieldChartRead(parts[kPartChart].data(), sizes[kPartChart]));
  }
  if (!parts[kPartNote].empty()) {
    NoteDef.reset(FieldNoteRead(parts[kPartNote].data(), sizes[kPartNote]));
  }
  // Parts 4 and 8: user texts.
  UserText1 = TextFromPart(parts[kPartUser1]);
  UserText2 = TextFromPart(parts[kPartUser2]);
  // Part 5: the BOOL texts, 64 bytes each at most, always terminated.
  if (!parts[kPartBool].empty()) {
    const size_t n = parts[kPartBool].size();
    const size_t first = std::min<size_t>(n / 2, 64);
    const size_t second = std::min<size_t>(n - first, 64);
    uint8_t on[64] = {}, off[64] = {};
    std::memcpy(on, parts[kPartBool].data(), first);
    std::memcpy(off, parts[kPartBool].data() + first, second);
    std::memcpy(BoolStrOn, on, 64);
    std::memcpy(BoolStrOff, off, 64);
    if (first >= 2) BoolStrOn[first / 2 - 1] = 0;
    if (second >= 2) BoolStrOff[second / 2 - 1] = 0;
    BoolStrOn[31] = BoolStrOff[31] = 0;
  }
  // Part 6: enumeration.
  if (!parts[kPartEnum].empty()) {
    const Bytes& p = parts[kPartEnum];
    if (p.size() < sizeof(KvtDbEnumHead)) return 0;
    auto def = std::make_unique<KvtDbEnumDef>();
    std::memcpy(&def->Head, p.data(), sizeof(KvtDbEnumHead));
    const int32_t count = def->Head.Count;
    if (count >= 1) {
      const size_t bytes = static_cast<size_t>(count) * sizeof(KvtDbEnumItem);
      if (bytes / sizeof(KvtDbEnumItem) != static_cast<size_t>(count) || bytes > p.size() - sizeof(KvtDbEnumHead))
        return 0;
      def->Items.resize(static_cast<size_t>(count));
      std::memcpy(def->Items.data(), p.data() + sizeof(KvtDbEnumHead), bytes);
      for (KvtDbEnumItem& item : def->Items) item.Text[255] = 0;
      EnumDef = std::move(def);
    } else {
      EnumDef.reset();
    }
  }
  // Part 7: link keys, whole entries only.
  std::memset(LinkKeys, 0, sizeof(LinkKeys));
  const size_t keys = std::min<size_t>(parts[kPartLinkKeys].size() / sizeof(DbLinkKey), kDbLinkKeyCount);
  if (keys) std::memcpy(LinkKeys, parts[kPartLinkKeys].data(), keys * sizeof(DbLinkKey));
  for (DbLinkKey& k : LinkKeys) k.RefField[255] = k.KeyField[255] = 0;
  return 1;
}

std::vector<uint8_t> KvtDbField::SaveToMemory() const {
  HxMemFile file;
  WriteBlock(&file);
  const uint8_t* p = file.GetBufferPtr();
  return p ? std::vector<uint8_t>(p, p + file.GetLength()) : std::vector<uint8_t>{};
}

int KvtDbField::LoadFromMemory(const void* buffer, size_t length) {
  if (!buffer || length > 0xFFFFFFFFu) return 0;
  // The memory file only reads from the buffer here; it never writes or frees it.
  CMemFile file(static_cast<BYTE*>(const_cast<void*>(buffer)), static_cast<unsigned>(length));
  const int result = ReadBlock(&file);
  file.Detach();
  return result;
}
