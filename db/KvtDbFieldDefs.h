// The parts of a field definition beside its plain members: the link to
// another table and its extra key pairs, the rank, enumeration and
// calculation definitions, and the byte layouts of the record-valued types.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored records are little-endian");

// The link index of a linked field; the link code derives its index from this.
class KvtDbLinkIndex {
public:
  virtual ~KvtDbLinkIndex() = default;
};

// Marker that older table files store for "a link index follows the field blocks".
constexpr uint32_t kDbLinkIndexMarker = 0x24B19BD;  // 38476221

struct DBLink {
  DBLink() = default;
  // A copy is the definition alone: the link index belongs to the field
  // whose records it maps, and stays with it.
  DBLink(const DBLink& other) { CopyDefinition(other); }
  DBLink& operator=(const DBLink& other) {
    if (this != &other) {
      CopyDefinition(other);
      LinkIndex.reset();
    }
    return *this;
  }
  DBLink(DBLink&&) noexcept = default;
  DBLink& operator=(DBLink&&) noexcept = default;

  int32_t Status = 0;  // 0 none; 1 resolving failed, 2 resolved
  uint32_t Mode = 0;   // bit 0: the key comes from RefField of this table
  char16_t RefField[256] = {};
  char16_t DbName[256] = {};
  char16_t KeyField[256] = {};
  char16_t MapField[256] = {};
  // Run time, never saved.
  std::unique_ptr<KvtDbLinkIndex> LinkIndex;
  uint32_t LinkIndexMarker = 0;  // kDbLinkIndexMarker from an older file, else 0
  int32_t RefFieldIndex = 0;
  int32_t KeyFieldIndex = 0;
  int32_t MapFieldIndex = 0;
  int32_t DbId = 0;

private:
  void CopyDefinition(const DBLink& other) {
    Status = other.Status;
    Mode = other.Mode;
    std::memcpy(RefField, other.RefField, sizeof RefField);
    std::memcpy(DbName, other.DbName, sizeof DbName);
    std::memcpy(KeyField, other.KeyField, sizeof KeyField);
    std::memcpy(MapField, other.MapField, sizeof MapField);
    LinkIndexMarker = other.LinkIndexMarker;
    RefFieldIndex = other.RefFieldIndex;
    KeyFieldIndex = other.KeyFieldIndex;
    MapFieldIndex = other.MapFieldIndex;
    DbId = other.DbId;
  }
};

#pragma pack(push, 4)
struct DbLinkKey {
  int32_t InUse;
  int32_t Reserved;
  char16_t RefField[256];
  char16_t KeyField[256];
  int32_t RefFieldIndex;
  int32_t KeyFieldIndex;
};

struct _DBFIELD_RANKDEF_RANK {
  int32_t Rank;
  int32_t Reserved;
  double Range0;
  double Range1;
};

// Head of a rank definition as stored (544 bytes).
struct KvtDbRankHead {
  char16_t Ref[256];
  int32_t Kept;
  int32_t Count;
  uint8_t Reserved[24];
};

struct KvtDbEnumItem {
  int32_t Value;
  int32_t Reserved;
  char16_t Text[256];
};

// Head of an enumeration as stored (28 bytes).
struct KvtDbEnumHead {
  int32_t Count;
  uint8_t Reserved[24];
};
#pragma pack(pop)
static_assert(sizeof(DbLinkKey) == 1040, "a link key is 1040 bytes");
static_assert(sizeof(_DBFIELD_RANKDEF_RANK) == 24, "a rank entry is 24 bytes");
static_assert(sizeof(KvtDbRankHead) == 544, "a rank head is 544 bytes");
static_assert(sizeof(KvtDbEnumItem) == 520, "an enumeration entry is 520 bytes");
static_assert(sizeof(KvtDbEnumHead) == 28, "an enumeration head is 28 bytes");

constexpr int kDbLinkKeyCount = 4;

struct KvtDbRankDef {
  KvtDbRankHead Head{};
  std::vector<_DBFIELD_RANKDEF_RANK> Ranks;  // Head.Count entries
};

struct KvtDbEnumDef {
  KvtDbEnumHead Head{};
  std::vector<KvtDbEnumItem> Items;  // Head.Count entries
};

// The compiled form of a calculation, attached by the calculator.
class KvtDbCalcProgram {
public:
  virtual ~KvtDbCalcProgram() = default;
};

struct KvtDbCalcDef {
  int32_t CompiledCount = 0;  // above 0 once compiled
  std::unique_ptr<KvtDbCalcProgram> Compiled;
  std::u16string Text;
};

// Sizes of the record-valued types (the first int32 of each but ScaleCtrl);
// their layouts are in db/KvtDbValueRecords.h.
constexpr int kFontFaceSize = 108;
constexpr int kTextSizeSize = 40;
constexpr int kScaleCtrlSize = 12;
constexpr int kTextBoxSize = 104;
constexpr int kArcArrowSize = 140;
constexpr int kCircleSize = 492;
constexpr int kTextAttribSize = 316;
constexpr int kDecimalSize = 16;

// Fraction values (storage type 7).
struct KvtFraction {
  int32_t Numerator;
  int32_t Denominator;  // kept positive
};
static_assert(sizeof(KvtFraction) == 8);

// Reading and writing little-endian members of a record at a byte offset.
template <typename T>
inline T RecGet(const void* record, int offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(T));
  return v;
}
template <typename T>
inline void RecPut(void* record, int offset, T v) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof(T));
}
