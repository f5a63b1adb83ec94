// One column of an attribute table: the field's definition (name, type,
// display settings, affixes, link, calculation or rank, chart and note
// definitions, enumeration) and the stored values of every record, with the
// string and blob pools of text and blob columns. The table (KvtDb) owns its
// fields and decides how many rows they hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldLinks.h"
#include "util/HxRawBytes.h"

class CFile;
class KvtChartDef;
class KvtNoteDef;
class StringPool;
class BlobPool;


// Display flag bits (KvtDbField::Flags).
enum : uint32_t {
  kFieldRelation = 1,
  kFieldExponent = 2,
  kFieldIgc = 4,
  kFieldHex = 8,  // sexagesimal d:mm:ss
  kFieldCurrency = 16,
};

// Storage types beyond the base types.
enum : int { kStorageRank = 97, kStorageCalc = 98, kStorageKeyLink = 99 };

constexpr int kSpecialRows = 20;  // rows -1 .. -20

// A field record of a built-in table template; null texts leave their member empty.
struct KvtDbFieldTemplate {
  const char16_t* Name = nullptr;
  const char16_t* Head = nullptr;
  const char16_t* Tail = nullptr;
  int Type = 0, Align = 0;
  uint32_t Flags = 0;
  int ModeEx = 0, CharSize = 16, FieldSize = 64, Disp1 = 8, Disp2 = 1;
  uint8_t DispKeyF = 0, DispKeyB = 0, RenderMainKey = 0, AttachKey = 0, Lock = 0, Qdisp = 0;
  uint8_t Hide[8] = {};
  int32_t LinkStatus = 0;
  uint32_t LinkMode = 0;
  const char16_t* RefField = nullptr;
  const char16_t* DbName = nullptr;
  const char16_t* KeyField = nullptr;
  const char16_t* MapField = nullptr;
  const char16_t* CalcText = nullptr;
};

class KvtDbField {
public:
  explicit KvtDbField(int type = 0);
  KvtDbField(const KvtDbField& other);
  KvtDbField& operator=(const KvtDbField& other) { Assign(other); return *this; }
  ~KvtDbField();

  // ---- definition ------------------------------------------------------------
  void Init(int type);
  void FreeParts();
  void Assign(const KvtDbField& other);
  std::unique_ptr<KvtDbField> Clone() const;
  bool CopyFrom(const KvtDbField* other);
  // Older table files and built-in templates (same fields, wide texts).
  void SetFromLegacy(const KvtDbFieldTemplate& record);
  void SetFromTemplate(const KvtDbFieldTemplate& record);

  bool IsEqual(const KvtDbField& other, int withValue) const;
  bool operator==(const KvtDbField& other) const { return IsEqual(other, 0); }
  bool operator!=(const KvtDbField& other) const { return !IsEqual(other, 0); }

  static void InitDefaults();  // sets up the module once (idempotent)

  // ---- field block (current and older table files) -----------------------------
  void WriteBlock(CFile* file) const;
  int ReadBlock(CFile* file);
  std::vector<uint8_t> SaveToMemory() const;
  int LoadFromMemory(const void* buffer, size_t length);
  bool ReadVersion6Block(CFile* file);
  bool ReadLegacyBlock(CFile* file);
  int GetVersion6ValueSize() const;
  int GetLegacyValueSize() const;
  int GetInlineValueSize() const;

  // ---- accessors -------------------------------------------------------------
  int GetBaseType() const;
  int GetStorageType() const;
  int GetStorageCode() const;
  int GetValueSize() const;
  int IsNullable() const { return Nullable & 1; }
  int GetLinkStatus() const { return Link.Status; }
  int GetRefLinkStatus() const { return (Link.Mode & 1) ? 0 : Link.Status; }
  int GetKeyLinkStatus() const { return (Link.Mode & 1) ? Link.Status : 0; }
  // Replaces the link index (the field owns it and frees the one it had);
  // the older-file marker stays.
  void SetLinkIndex(std::unique_ptr<KvtDbLinkIndex> index);
  bool HasCalcDef() const;
  bool HasRankDef() const;
  bool IsCalculated() const { return CalcKind != 0; }
  std::u16string GetCalcText() const;
  void SetCalcText(const char16_t* text);
  bool SetRankDef(const KvtDbRankDef& def);
  bool GetRankDef(KvtDbRankDef& def) const;
  const KvtChartDef* GetChartDef() const { return ChartDef.get(); }
  void SetChartDef(const KvtChartDef* src);
  const KvtNoteDef* GetNoteDef() const { return NoteDef.get(); }
  void SetNoteDef(const KvtNoteDef* src);
  // BoolStrOn / BoolStrOff; on a null field the current defaults.
  static const char16_t* GetBoolText(const KvtDbField* field, bool on);
  void SetBoolText(bool on, const char16_t* text);
  bool PassesLevel(int i, int level) const;

  // ---- values (row may be -1 .. -20 for the special rows) ------------------------
  // Makes room for rows 0 .. capacity and the special rows; new rows are
  // zeroed, but the cells of new rows from unsetFrom on (when not negative),
  // which are left unset for the caller to fill.
  bool ReserveRows(int capacity, int unsetFrom = -1);
  int GetRowCapacity() const { return RowCapacity; }
  void* GetSlot(int row);
  const void* GetSlot(int row) const;
  const void* GetValuePtr(int row, int* length = nullptr) const;
  int GetValueLength(int row) const;
  bool SetStringValue(int row, const char16_t* text);
  bool SetBlobValue(int row, const void* data, int length);
  int IsNull(int row) const;
  void SetNull(int row, int flag);

  // ---- text forms of values ------------------------------------------------------
  // Display text of `value` (a value of `valueField`) with this field's look.
  static void FormatDisplay(const KvtDbField* display, const KvtDbField* valueField, const void* value,
                            char16_t* buffer, int size);
  void ValueToText(const void* value, char16_t* buffer, int size) const;
  void ValueToShortText(const void* value, char16_t* buffer, int size) const;

  // ---- members (stored definition) -------------------------------------------------
  char16_t Name[256];
  char16_t Head[32];
  char16_t Tail[32];
  int32_t Type;
  int32_t Align;
  uint32_t Flags;
  int32_t ModeEx;
  int32_t CharSize;
  int32_t Ext0;
  int32_t FieldSize;
  int32_t Disp1;
  int32_t Disp2;
  uint8_t DateTimeType;
  uint8_t DateTimeTypeEx;
  uint8_t DispKeyF;
  uint8_t DispKeyB;
  uint8_t RenderMainKey;
  uint8_t RenderSubKey;
  uint8_t AttachKey;
  uint8_t SearchKey;
  uint8_t HeadHide;
  uint8_t TailHide;
  uint8_t Lock;
  uint8_t Qdisp;
  uint8_t Hide[8];
  DBLink Link;
  DbLinkKey LinkKeys[kDbLinkKeyCount];
  int32_t CalcKind;
  int32_t CalcTrigger;
  std::unique_ptr<KvtDbRankDef> RankDef;
  std::unique_ptr<KvtDbCalcDef> CalcDef;
  KvtChartDefPtr ChartDef;
  KvtNoteDefPtr NoteDef;
  std::unique_ptr<KvtDbEnumDef> EnumDef;
  StringPoolPtr Strings;
  BlobPoolPtr Blobs;
  HxRawBytes Values;                      // rows 0 .. RowCapacity
  HxRawBytes SpecialValues;               // rows -1 .. -20
  std::vector<uint8_t> NullFlags;         // rows 0 .. RowCapacity (nullable fields)
  std::vector<uint8_t> SpecialNullFlags;  // rows -1 .. -20
  uint8_t ZeroNul;
  uint8_t AutoNumber;
  uint8_t ShowEmptyAffix;
  uint8_t Html;
  uint8_t Cmyk;
  uint8_t Ext1;
  uint8_t Ext2;
  uint8_t Confidential;
  uint8_t SpaceReplace;
  uint32_t SpaceChar;
  uint8_t Ext3;
  uint8_t BackColorOn;
  uint32_t BackColor;
  uint8_t MarkWhite;
  uint8_t AccessLevel[4];
  int32_t Ext4;
  std::u16string UserText1;
  std::u16string UserText2;
  char16_t BoolStrOn[32];
  char16_t BoolStrOff[32];
  uint8_t Nullable;
  // Run time, kept by the table.
  int32_t FieldIndex;
  int32_t RtValue1;
  int32_t RtValue2;
  int32_t RtValue3;

private:
  void ResetLinkRuntime();
  void CopyDefinitionFrom(const KvtDbField& other);
  int SlotIndex(int row, bool* special) const;
  void FreeLinkIndex();

  int RowCapacity = -1;  // highest row of Values; -1 until reserved
  int SlotBytes = 0;     // value size the arrays were made for
};

// Copies a text into a fixed member of n units (at most n - 1 characters,
// NUL-padded); null empties it.
void KvtCopyFixedText(char16_t* dst, int n, const char16_t* src);
