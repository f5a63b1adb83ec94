// The field type table, the text alignment and weekday names, and the
// module-wide defaults that new fields take (section "DbField"). The tables
// and defaults are set up once, on first use, from the settings and the
// interface language; afterwards they are only read (any thread).
#pragma once

#include <cstdint>

// Type codes of the field type table.
enum KvtFieldTypeCode : int {
  kFtString = 0,
  kFtInteger = 1,
  kFtIntegerZeroForward = 2,
  kFtInteger64 = 3,
  kFtReal = 4,
  kFtBool = 5,
  kFtDegree = 6,
  kFtFraction = 7,  // storage type only
  kFtDecimal = 8,
  kFtNumeric = 9,
  kFtFontFace = 11,
  kFtColor = 12,
  kFtTextSize = 13,
  kFtMask = 14,
  kFtTextAlign = 15,
  kFtRotation = 16,
  kFtCircle = 17,
  kFtArcArrow = 18,
  kFtTextBox = 22,
  kFtDateTime = 23,
  kFtScaleCtrl = 24,
  kFtTextAttrib = 25,
  kFtChart = 26,
  kFtTextAttribB = 27,
  kFtBlob = 30,
  kFtDbInDb = 31,
  kFtEnum = 32,
};

#pragma pack(push, 4)
struct KvtFieldTypeEntry {
  char16_t Name[64];     // display name
  char16_t English[64];  // name of the XML form
  int32_t Code;
  int32_t BaseType;
  int32_t Flags[10];
};
#pragma pack(pop)
static_assert(sizeof(KvtFieldTypeEntry) == 304, "a type table entry is 304 bytes");

constexpr int kFieldTypeCount = 26;  // entries before the empty end entry

// The module-wide defaults of new fields.
struct KvtFieldDefaults {
  int CharSize = 16;
  int FieldSize = 64;
  int DispF1 = 8, DispF2 = 1;  // Real
  int DispD1 = 8, DispD2 = 1;  // Degree
  int DispR1 = 8, DispR2 = 1;  // Rotation
  char16_t BoolStrOn[32] = u"On";
  char16_t BoolStrOff[32] = u"Off";
  int CompatCurrency = 0;
};

// Everything KvtDbField::InitDefaults sets up.
struct KvtFieldModule {
  KvtFieldTypeEntry Types[kFieldTypeCount + 1];
  char16_t AlignNames[14][16];
  char16_t WeekdayNames[8][16];
  KvtFieldDefaults Defaults;
};

// Builds the module state as built, then applies the language (English names
// unless `japanese`) and, with `readSettings`, the "DbField" settings.
void KvtFieldModuleBuild(KvtFieldModule& module, bool japanese, bool readSettings);
// The process-wide state, built on first use (thread-safe, once).
const KvtFieldModule& KvtFieldModuleGet();

int GetBaseTypeOfCode(int code);
// The entry of the code; the empty end entry when the code has none.
const KvtFieldTypeEntry& FindFieldTypeEntry(int code);
// Display name of the i-th entry (from 0) and its code; false past the table.
bool GetFieldTypeEntry(int i, int* code, const char16_t** name);
// Copies the entry of the code, or entry 0 (String) when the code has none.
void CopyFieldTypeEntry(KvtFieldTypeEntry* destination, int code);
// The code of an English type name (exact), -1 when none.
int FindFieldTypeByEnglish(const char16_t* name);

const char16_t* TextAlignName(int code);
// i = 0..9: codes 0, 1, 2, 4, 5, 6, 8, 9, 10, 15 with their names.
bool GetTextAlignEntry(int i, int* code, const char16_t** name);
// 0 empty, 1 Sunday .. 7 Saturday; empty for other numbers.
const char16_t* WeekdayName(int day);

const KvtFieldDefaults& KvtFieldGetDefaults();
