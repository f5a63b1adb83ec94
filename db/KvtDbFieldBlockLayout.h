// The stored field definition blocks of the three table file generations
// (current 3076 bytes, version 6 3124 bytes, legacy 1764 bytes) and the
// heads of their trailing records, as plain records whose layout is the
// stored bytes. Blocks are read and written whole through memcpy-style file
// reads and writes; the asserts pin every member the readers and the writer use.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored field blocks are little-endian");

#pragma pack(push, 4)

// Entry of a block's directory of trailing parts.
struct KvtDbFieldPartEntry {
  int32_t Size;    // current: byte size; older blocks: above 0 when present (chart, note: byte size)
  int32_t Offset;  // current: from the start of the block; older blocks: not read
};

// The type, size and width members, stored alike by every generation.
struct KvtDbFieldTypeRecord {
  int32_t Type;
  int32_t Align;
  uint32_t Flags;
  int32_t ModeEx;
  int32_t CharSize;
  int32_t FieldSize;
  int32_t Disp1;
  int32_t Disp2;
};

// The type and display members the legacy, version 6 and current blocks
// store in the same order.
struct KvtDbFieldLookRecord {
  KvtDbFieldTypeRecord Kind;
  uint8_t DispKeyF;
  uint8_t DispKeyB;
  uint8_t RenderMainKey;
  uint8_t RenderSubKey;
  uint8_t AttachKey;
  uint8_t HeadHide;
  uint8_t TailHide;
  uint8_t SearchKey;
  uint8_t DateTimeType;
  uint8_t ZeroNul;  // ZeroNul, AutoNumber and ShowEmptyAffix: not in legacy blocks
  uint8_t AutoNumber;
  uint8_t ShowEmptyAffix;
  uint8_t Hide[8];
};

// Head of the current and the version 6 blocks (bytes 0 to 2771).
struct KvtDbFieldBlockHead {
  int32_t Size;
  uint32_t BackColor;  // bits 0-23 the colour, bits 24-31 BackColorOn
  uint8_t Reserved8[8];
  char16_t Name[256];
  char16_t Head[32];
  char16_t Tail[32];
  KvtDbFieldLookRecord Look;
  uint8_t Lock;
  uint8_t Qdisp;
  uint8_t DateTimeTypeEx;
  uint8_t Html;
  uint8_t MarkWhite;
  uint8_t Cmyk;  // Cmyk, Ext1 and Ext2: read from current blocks only
  uint8_t Ext1;
  uint8_t Ext2;
  int32_t LinkStatus;
  uint32_t LinkMode;
  char16_t RefField[256];
  char16_t DbName[256];
  char16_t KeyField[256];
  char16_t MapField[256];
};

// Directory parts of the current block, in stored order; the older blocks
// keep the first four (legacy: two) in the same order.
enum KvtDbFieldPart {
  kFieldPartCalc, kFieldPartRank, kFieldPartChart, kFieldPartNote, kFieldPartUser1,
  kFieldPartBool, kFieldPartEnum, kFieldPartLinkKeys, kFieldPartUser2, kFieldPartCount
};

// The current field block (3076 bytes); its parts follow it in directory order.
struct KvtDbFieldBlock {
  KvtDbFieldBlockHead H;
  uint8_t Reserved2772[20];
  uint8_t CalcKind;
  uint8_t CalcTrigger;
  uint8_t Reserved2794[2];
  int32_t Ext0;
  uint8_t Reserved2800[16];
  uint8_t AccessLevel[4];
  int32_t Ext4;
  uint8_t Confidential;
  uint8_t SpaceReplace;
  uint8_t Ext3;
  uint8_t Reserved2827;
  uint32_t SpaceChar;
  uint8_t Nullable;
  uint8_t Reserved2833[115];
  KvtDbFieldPartEntry Parts[kFieldPartCount];
  uint8_t Reserved3020[56];
};

// The version 6 field block (3124 bytes); the records its entries announce
// follow it in entry order.
struct KvtDbFieldBlockV6 {
  KvtDbFieldBlockHead H;
  uint8_t Reserved2772[68];
  int32_t CalcKind;
  int32_t Ext0;
  uint8_t Reserved2848[148];
  KvtDbFieldPartEntry Parts[kFieldPartNote + 1];
  uint8_t Reserved3028[96];
};

// The legacy field block (1764 bytes, narrow texts); a calculation and a rank
// record may follow.
struct KvtDbFieldBlockLegacy {
  int32_t Size;
  uint8_t Reserved4[12];
  char Name[256];
  char Head[32];
  char Tail[32];
  KvtDbFieldLookRecord Look;
  uint8_t Lock;
  uint8_t Qdisp;
  uint8_t Reserved390[6];
  int32_t LinkStatus;
  uint32_t LinkMode;
  uint8_t Reserved404[8];
  char RefField[256];
  char DbName[256];
  char KeyField[256];
  char MapField[256];
  uint32_t LinkIndexMarker;
  uint8_t Reserved1440[48];
  int32_t CalcKind;
  uint8_t Reserved1492[144];
  KvtDbFieldPartEntry Parts[kFieldPartRank + 1];
  uint8_t Reserved1652[112];
};

// Head of a calculation text record (current and version 6): UTF-16 text follows.
struct KvtDbCalcHead {
  int32_t Size;  // 32
  uint8_t Reserved4[12];
  int32_t Length;  // UTF-16 units
  uint8_t Reserved20[12];
};

// Head of a legacy calculation text record: narrow text follows.
struct KvtDbLegacyCalcHead {
  uint8_t Reserved0[20];
  int32_t Length;  // bytes
};

// A version 6 rank record: the rank head as stored and 8 bytes not read.
struct KvtDbV6RankRecord {
  uint8_t Head[544];  // a KvtDbRankHead
  uint8_t Reserved544[8];
};

// Head of a legacy rank record: rank items follow.
struct KvtDbLegacyRankHead {
  char Ref[256];
  int32_t Kept;
  int32_t Count;
  uint8_t Reserved264[32];
};

#pragma pack(pop)

static_assert(sizeof(KvtDbFieldPartEntry) == 8);
static_assert(sizeof(KvtDbFieldTypeRecord) == 32 && sizeof(KvtDbFieldLookRecord) == 52);

static_assert(sizeof(KvtDbFieldBlockHead) == 2772, "the shared head is 2772 bytes");
static_assert(offsetof(KvtDbFieldBlockHead, BackColor) == 4);
static_assert(offsetof(KvtDbFieldBlockHead, Name) == 16);
static_assert(offsetof(KvtDbFieldBlockHead, Head) == 528);
static_assert(offsetof(KvtDbFieldBlockHead, Tail) == 592);
static_assert(offsetof(KvtDbFieldBlockHead, Look) == 656);
static_assert(offsetof(KvtDbFieldBlockHead, Look.DispKeyF) == 688);
static_assert(offsetof(KvtDbFieldBlockHead, Look.DateTimeType) == 696);
static_assert(offsetof(KvtDbFieldBlockHead, Look.Hide) == 700);
static_assert(offsetof(KvtDbFieldBlockHead, Lock) == 708);
static_assert(offsetof(KvtDbFieldBlockHead, DateTimeTypeEx) == 710);
static_assert(offsetof(KvtDbFieldBlockHead, MarkWhite) == 712);
static_assert(offsetof(KvtDbFieldBlockHead, Ext2) == 715);
static_assert(offsetof(KvtDbFieldBlockHead, LinkStatus) == 716);
static_assert(offsetof(KvtDbFieldBlockHead, LinkMode) == 720);
static_assert(offsetof(KvtDbFieldBlockHead, RefField) == 724);
static_assert(offsetof(KvtDbFieldBlockHead, DbName) == 1236);
static_assert(offsetof(KvtDbFieldBlockHead, KeyField) == 1748);
static_assert(offsetof(KvtDbFieldBlockHead, MapField) == 2260);

static_assert(sizeof(KvtDbFieldBlock) == 3076, "a field block is 3076 bytes");
static_assert(offsetof(KvtDbFieldBlock, CalcKind) == 2792);
static_assert(offsetof(KvtDbFieldBlock, CalcTrigger) == 2793);
static_assert(offsetof(KvtDbFieldBlock, Ext0) == 2796);
static_assert(offsetof(KvtDbFieldBlock, AccessLevel) == 2816);
static_assert(offsetof(KvtDbFieldBlock, Ext4) == 2820);
static_assert(offsetof(KvtDbFieldBlock, Confidential) == 2824);
static_assert(offsetof(KvtDbFieldBlock, Ext3) == 2826);
static_assert(offsetof(KvtDbFieldBlock, SpaceChar) == 2828);
static_assert(offsetof(KvtDbFieldBlock, Nullable) == 2832);
static_assert(offsetof(KvtDbFieldBlock, Parts) == 2948);

static_assert(sizeof(KvtDbFieldBlockV6) == 3124, "a version 6 field block is 3124 bytes");
static_assert(offsetof(KvtDbFieldBlockV6, CalcKind) == 2840);
static_assert(offsetof(KvtDbFieldBlockV6, Ext0) == 2844);
static_assert(offsetof(KvtDbFieldBlockV6, Parts) == 2996);

static_assert(sizeof(KvtDbFieldBlockLegacy) == 1764, "a legacy field block is 1764 bytes");
static_assert(offsetof(KvtDbFieldBlockLegacy, Name) == 16);
static_assert(offsetof(KvtDbFieldBlockLegacy, Head) == 272);
static_assert(offsetof(KvtDbFieldBlockLegacy, Tail) == 304);
static_assert(offsetof(KvtDbFieldBlockLegacy, Look) == 336);
static_assert(offsetof(KvtDbFieldBlockLegacy, Look.DispKeyF) == 368);
static_assert(offsetof(KvtDbFieldBlockLegacy, Look.DateTimeType) == 376);
static_assert(offsetof(KvtDbFieldBlockLegacy, Look.Hide) == 380);
static_assert(offsetof(KvtDbFieldBlockLegacy, Lock) == 388);
static_assert(offsetof(KvtDbFieldBlockLegacy, LinkStatus) == 396);
static_assert(offsetof(KvtDbFieldBlockLegacy, LinkMode) == 400);
static_assert(offsetof(KvtDbFieldBlockLegacy, RefField) == 412);
static_assert(offsetof(KvtDbFieldBlockLegacy, DbName) == 668);
static_assert(offsetof(KvtDbFieldBlockLegacy, KeyField) == 924);
static_assert(offsetof(KvtDbFieldBlockLegacy, MapField) == 1180);
static_assert(offsetof(KvtDbFieldBlockLegacy, LinkIndexMarker) == 1436);
static_assert(offsetof(KvtDbFieldBlockLegacy, CalcKind) == 1488);
static_assert(offsetof(KvtDbFieldBlockLegacy, Parts) == 1636);

static_assert(sizeof(KvtDbCalcHead) == 32 && offsetof(KvtDbCalcHead, Length) == 16);
static_assert(sizeof(KvtDbLegacyCalcHead) == 24 && offsetof(KvtDbLegacyCalcHead, Length) == 20);
static_assert(sizeof(KvtDbV6RankRecord) == 552);
static_assert(sizeof(KvtDbLegacyRankHead) == 296 && offsetof(KvtDbLegacyRankHead, Count) == 260);
