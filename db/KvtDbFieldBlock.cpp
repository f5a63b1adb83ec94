// Writing the field definition block of the current table files (a 3076-byte
// KvtDbFieldBlock and the nine parts of its directory), and the memory form
// of a field definition.
#include <cstring>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldBlockLayout.h"
#include "db/KvtDbFieldLinks.h"
#include "util/HxMemFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

// Stores two bytes per unit with neither length nor terminator, so "abc" gives 6 bytes and the
// length is known only from the part's directory entry.
Bytes TextPart(const std::u16string& text) {
  Bytes out;
  Append(out, text.data(), text.size() * 2);
  return out;
}

// A missing or invalid definition gives an empty part, which the directory records with size 0.
template <typename Def, typename WriteFn>
Bytes DefinitionPart(const Def* def, bool valid, WriteFn write) {
  if (!def || !valid) return {};
  HxMemFile file;
  write(def, &file);
  const uint8_t* p = file.GetBufferPtr();
  return p ? Bytes(p, p + file.GetLength()) : Bytes{};
}

template <size_t N>
void PutText(char16_t (&dst)[N], const char16_t (&src)[N]) {
  // Copies the whole array, including the units after the terminator; the shared N makes a size
  // mismatch a compile error.
  std::memcpy(dst, src, sizeof dst);
}

}  // namespace

// Builds all parts in memory first, because the block with their sizes and offsets is written
// ahead of them.
void KvtDbField::WriteBlock(CFile* file) const {
  Bytes parts[kFieldPartCount];
  const std::u16string calc = GetCalcText();
  // An empty text writes no part, so an empty definition is stored like none. The text "ab" gives
  // 36 bytes: the 32-byte head with Length 2, then 4 bytes of text.
  if (!calc.empty()) {
    KvtDbCalcHead head{};
    head.Size = sizeof head;
    head.Length = static_cast<int32_t>(calc.size());
    Append(parts[kFieldPartCalc], &head, sizeof head);
    Append(parts[kFieldPartCalc], calc.data(), calc.size() * 2);
  }
  if (RankDef && RankDef->Head.Count > 0) {
    Bytes& p = parts[kFieldPartRank];
    Append(p, &RankDef->Head, sizeof(KvtDbRankHead));
    std::vector<_DBFIELD_RANKDEF_RANK> ranks = RankDef->Ranks;
    // The stored head announces Count items, so the copied list is cut or zero-filled to exactly
    // that many.
    ranks.resize(static_cast<size_t>(RankDef->Head.Count), _DBFIELD_RANKDEF_RANK{});
    Append(p, ranks.data(), ranks.size() * sizeof(_DBFIELD_RANKDEF_RANK));
  }
  parts[kFieldPartChart] = DefinitionPart(ChartDef.get(), FieldChartIsValid(ChartDef.get()), FieldChartWrite);
  parts[kFieldPartNote] = DefinitionPart(NoteDef.get(), FieldNoteIsValid(NoteDef.get()), FieldNoteWrite);
  parts[kFieldPartUser1] = TextPart(UserText1);
  // Both texts are stored at full width, so this part is always 128 bytes: two arrays of 32
  // two-byte units.
  Append(parts[kFieldPartBool], BoolStrOn, sizeof BoolStrOn);
  Append(parts[kFieldPartBool], BoolStrOff, sizeof BoolStrOff);
  if (EnumDef && EnumDef->Head.Count > 0) {
    Bytes& p = parts[kFieldPartEnum];
    Append(p, &EnumDef->Head, sizeof(KvtDbEnumHead));
    std::vector<KvtDbEnumItem> items = EnumDef->Items;
    items.resize(static_cast<size_t>(EnumDef->Head.Count), KvtDbEnumItem{});
    Append(p, items.data(), items.size() * sizeof(KvtDbEnumItem));
  }
  Append(parts[kFieldPartLinkKeys], LinkKeys, sizeof(LinkKeys));
  parts[kFieldPartUser2] = TextPart(UserText2);

  // Zeroing the block first gives the reserved bytes a defined value in the file.
  KvtDbFieldBlock b{};
  KvtDbFieldBlockHead& h = b.H;
  h.Size = sizeof b;
  // The mask keeps the top byte free for the switch: colour 0xFFFFFF with BackColorOn 1 is stored
  // as 0x01FFFFFF.
  h.BackColor = (BackColor & 0xFFFFFFu) | (static_cast<uint32_t>(BackColorOn) << 24);
  PutText(h.Name, Name);
  PutText(h.Head, Head);
  PutText(h.Tail, Tail);
  KvtDbFieldLookRecord& l = h.Look;
  l.Kind = {Type, Align, Flags, ModeEx, CharSize, FieldSize, Disp1, Disp2};
  l.DispKeyF = DispKeyF, l.DispKeyB = DispKeyB, l.RenderMainKey = RenderMainKey, l.RenderSubKey = RenderSubKey;
  l.AttachKey = AttachKey, l.HeadHide = HeadHide, l.TailHide = TailHide, l.SearchKey = SearchKey;
  l.DateTimeType = DateTimeType, l.ZeroNul = ZeroNul, l.AutoNumber = AutoNumber, l.ShowEmptyAffix = ShowEmptyAffix;
  std::memcpy(l.Hide, Hide, sizeof l.Hide);
  h.Lock = Lock, h.Qdisp = Qdisp, h.DateTimeTypeEx = DateTimeTypeEx, h.Html = Html;
  h.MarkWhite = MarkWhite, h.Cmyk = Cmyk, h.Ext1 = Ext1, h.Ext2 = Ext2;
  h.LinkStatus = Link.Status;
  h.LinkMode = Link.Mode;
  PutText(h.RefField, Link.RefField);
  PutText(h.DbName, Link.DbName);
  PutText(h.KeyField, Link.KeyField);
  PutText(h.MapField, Link.MapField);
  // CalcKind and CalcTrigger are 32-bit members but one byte each in this block, so only values
  // from 0 to 255 survive.
  b.CalcKind = static_cast<uint8_t>(CalcKind);
  b.CalcTrigger = static_cast<uint8_t>(CalcTrigger);
  b.Ext0 = Ext0;
  std::memcpy(b.AccessLevel, AccessLevel, sizeof b.AccessLevel);
  b.Ext4 = Ext4;
  b.Confidential = Confidential, b.SpaceReplace = SpaceReplace, b.Ext3 = Ext3;
  b.SpaceChar = SpaceChar;
  b.Nullable = Nullable;
  // Offsets count from the start of the block, so the first part is at 3076. If it has 36 bytes,
  // the second is at 3112; an empty part shares its offset with the one after it.
  int32_t offset = sizeof b;
  for (int i = 0; i < kFieldPartCount; ++i) {
    b.Parts[i].Size = static_cast<int32_t>(parts[i].size());
    b.Parts[i].Offset = offset;
    offset += b.Parts[i].Size;
  }

  file->Write(&b, sizeof b);
  // The parts must go out in directory order with nothing between them, or the offsets above would
  // not match.
  for (const Bytes& p : parts)
    if (!p.empty()) file->Write(p.data(), static_cast<unsigned>(p.size()));
}

// Gives the same bytes WriteBlock puts into a table file, for LoadFromMemory to read.
std::vector<uint8_t> KvtDbField::SaveToMemory() const {
  HxMemFile file;
  WriteBlock(&file);
  const uint8_t* p = file.GetBufferPtr();
  return p ? std::vector<uint8_t>(p, p + file.GetLength()) : std::vector<uint8_t>{};
}

int KvtDbField::LoadFromMemory(const void* buffer, size_t length) {
  // The memory file takes a 32-bit length, so a longer buffer is refused rather than cut; 0 is
  // returned with the field untouched.
  if (!buffer || length > 0xFFFFFFFFu) return 0;
  // The memory file only reads from the buffer here; it never writes or frees it.
  CMemFile file(static_cast<BYTE*>(const_cast<void*>(buffer)), static_cast<unsigned>(length));
  const int result = ReadBlock(&file);
  // Lets go of the caller's buffer before the file object is destroyed.
  file.Detach();
  return result;
}
