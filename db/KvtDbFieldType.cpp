/*
 * Answers lookups of field types, alignment names and weekday names from one module state.
 * KvtFieldModuleBuild fills that state in layers: the constant rows, then the English names when
 * the interface is not Japanese, then the "DbField" settings. KvtFieldModuleGet runs it once and
 * hands out the same object from then on, so the pointers and references returned here stay valid
 * for the life of the process. A code without a row leads to the empty end entry, which callers
 * recognise by its empty Name.
 */
#include "db/KvtDbFieldType.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "util/HxConf.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"

namespace {

// One constant row, copied by KvtFieldModuleBuild into the KvtFieldTypeEntry at the same position.
struct TypeRow {
  const char16_t* name;
  const char16_t* english;
  int code;
  int base;
  int flags[10];
};

// Row order is the list order of GetFieldTypeEntry and does not follow the codes: 23 stands before
// 22, and 8 and 9 come after 30. String must stay in row 0, because CopyFieldTypeEntry falls back
// to that row. Code 7 has no row, so its base type comes out as 0.
constexpr TypeRow kTypeRows[kFieldTypeCount] = {
    {u"文字型", u"String", 0, 0, {1, 0, 1, 1, 0, 1, 1, 0, 1, 0}},
    {u"整数型", u"Integer", 1, 1, {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}},
    {u"整数型(先行ゼロ）", u"IntegerZeroForward", 2, 1, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
    {u"長整数型", u"Integer64", 3, 3, {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}},
    {u"実数型", u"Real", 4, 4, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1}},
    {u"BOOL型", u"BOOL", 5, 5, {0, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
    {u"度分秒型", u"Degree", 6, 4, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
    {u"フォント型", u"FontFace", 11, 11, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {u"カラー型", u"Color", 12, 12, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    {u"文字サイズ型", u"TextSize", 13, 13, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {u"マスク型", u"Mask", 14, 5, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    {u"文字整列型", u"TextAlign", 15, 15, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {u"回転角度型", u"Rotation", 16, 16, {1, 1, 1, 1, 1, 0, 0, 0, 1, 1}},
    {u"サークル表示型", u"Circle", 17, 17, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"アーク矢印型", u"ArcArrow", 18, 18, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"日付時刻型", u"DateTime", 23, 4, {0, 0, 1, 1, 0, 0, 0, 0, 1, 0}},
    {u"文字ボックス型", u"TextBox", 22, 22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"縮尺表示制御", u"ScaleCtrl", 24, 24, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"注記属性", u"TextAttrib", 25, 25, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"チャート型", u"Chart", 26, 26, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"注記属性B", u"TextAttrib-B", 27, 27, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {u"BLOB型", u"BLOB", 30, 30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {u"DECIMAL型", u"Decimal", 8, 8, {0, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
    {u"数値型", u"Numeric", 9, 0, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
    {u"データベース型", u"DbInDb", 31, 31, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {u"列挙型", u"Enum", 32, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Alignment names: the nine positions first, then the special entries.
constexpr const char16_t* kAlignBuilt[14] = {u"左上",    u"中上",      u"右上",      u"左中",      u"中中",
                                             u"右中",    u"左下",      u"中下",      u"右下",      u"非表示",
                                             u"特殊整列4", u"特殊整列5", u"特殊整列1", u"特殊整列2"};
// Only the nine positions have English names; rows 9 to 13 keep their built-in text in either
// language.
constexpr const char16_t* kAlignEnglish[9] = {u"Left Top",    u"Mid Top",    u"Right Top",
                                              u"Left Mid",    u"Mid Mid",    u"Right Mid",
                                              u"Left Bottom", u"Mid Bottom", u"Right Bottom"};
// Alignment code -> row of the name table.
int AlignRow(int code) {
  switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 8: return 6;
    case 9: return 7;
    case 10: return 8;
    case 15: return 9;
    case 16: return 12;
    case 32: return 13;
    default: return 0;
  }
}
// Codes 16 and 32 have names through AlignRow but are left out of this list, so GetTextAlignEntry
// does not offer them.
constexpr int kAlignListCodes[10] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 15};

constexpr const char16_t* kWeekBuilt[8] = {u"", u"日曜", u"月曜", u"火曜", u"水曜", u"木曜", u"金曜", u"土曜"};
constexpr const char16_t* kWeekEnglish[8] = {u"", u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};

// N is deduced from the destination array, so the same code serves the 64, 32 and 16 unit names.
// Longer text is cut to N - 1 units.
template <size_t N>
void CopyName(char16_t (&dst)[N], const char16_t* src) {
  // Clearing the whole array first supplies the terminator, since the copy below writes none.
  std::fill(dst, dst + N, u'\0');
  const std::u16string_view s = HxView(src);
  std::copy_n(s.begin(), std::min(s.size(), N - 1), dst);
}

void ReadBoolText(char16_t (&dst)[32], const char16_t* key, const char16_t* builtIn) {
  const std::u16string text = HxConfGetString(u"DbField", key, builtIn);
  CopyName(dst, text.c_str());  // at most 31 characters kept
}

}  // namespace

void KvtFieldModuleBuild(KvtFieldModule& m, bool japanese, bool readSettings) {
  // Zeroes everything, including the entry after the last type. That entry is not filled below,
  // and its empty Name is what the lookups test.
  m = KvtFieldModule{};
  for (int i = 0; i < kFieldTypeCount; ++i) {
    KvtFieldTypeEntry& e = m.Types[i];
    CopyName(e.Name, kTypeRows[i].name);
    CopyName(e.English, kTypeRows[i].english);
    e.Code = kTypeRows[i].code;
    e.BaseType = kTypeRows[i].base;
    std::copy_n(kTypeRows[i].flags, 10, e.Flags);
  }
  for (int i = 0; i < 14; ++i) CopyName(m.AlignNames[i], kAlignBuilt[i]);
  for (int i = 0; i < 8; ++i) CopyName(m.WeekdayNames[i], kWeekBuilt[i]);
  m.Defaults = KvtFieldDefaults{};

  if (!japanese) {
    // Copies the full 64 units, terminator included. The end entry has an empty English name, so
    // its Name stays empty and it still works as the end mark.
    for (KvtFieldTypeEntry& e : m.Types) std::copy_n(e.English, 64, e.Name);  // the end entry too
    for (int i = 0; i < 9; ++i) CopyName(m.AlignNames[i], kAlignEnglish[i]);
    for (int i = 0; i < 8; ++i) CopyName(m.WeekdayNames[i], kWeekEnglish[i]);
  }
  if (!readSettings) return;

  KvtFieldDefaults& d = m.Defaults;
  // Each number goes in with its built-in value, so d must already hold the defaults set above.
  d.CharSize = HxConfGetInt(u"DbField", u"CharSize", d.CharSize);
  d.FieldSize = HxConfGetInt(u"DbField", u"FieldSize", d.FieldSize);
  d.DispF1 = HxConfGetInt(u"DbField", u"DispF1", d.DispF1);
  d.DispF2 = HxConfGetInt(u"DbField", u"DispF2", d.DispF2);
  d.DispD1 = HxConfGetInt(u"DbField", u"DispD1", d.DispD1);
  d.DispD2 = HxConfGetInt(u"DbField", u"DispD2", d.DispD2);
  d.DispR1 = HxConfGetInt(u"DbField", u"DispR1", d.DispR1);
  d.DispR2 = HxConfGetInt(u"DbField", u"DispR2", d.DispR2);
  ReadBoolText(d.BoolStrOn, u"BoolStrOn", u"On");
  ReadBoolText(d.BoolStrOff, u"BoolStrOff", u"Off");
  d.CompatCurrency = HxConfGetInt(u"DbField", u"CompatCurrency", 0);
}

const KvtFieldModule& KvtFieldModuleGet() {
  // Set up once on first use, before any field takes its defaults.
  static const KvtFieldModule* const module = [] {
    // Never deleted, so names handed out earlier can still be read while other static objects are
    // destroyed at exit.
    auto* m = new KvtFieldModule;
    KvtFieldModuleBuild(*m, HxIsJapanese() != 0, true);
    return m;
  }();
  return *module;
}

const KvtFieldDefaults& KvtFieldGetDefaults() { return KvtFieldModuleGet().Defaults; }

namespace {

// An unknown code gives 0, the same as the base type of String; a caller cannot tell the two apart
// here.
int BaseTypeFromEntry(int code) {
  const KvtFieldTypeEntry& e = FindFieldTypeEntry(code);
  return e.Name[0] ? e.BaseType : 0;
}

}  // namespace

// Maps a code to the type whose storage it shares: 6 (Degree) gives 4 (Real), 14 (Mask) gives 5
// (BOOL), 9 (Numeric) gives 0 (String).
int GetBaseTypeOfCode(int code) {
  // The module never changes once built: every value slot asks this, so the
  // codes below 256 are looked up once.
  static const auto bases = [] {
    std::array<int, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = BaseTypeFromEntry(c);
    return t;
  }();
  if (code >= 0 && code < 256) return bases[static_cast<size_t>(code)];
  // Negative codes and codes from 256 up go through the table search instead of indexing the
  // array.
  return BaseTypeFromEntry(code);
}

const KvtFieldTypeEntry& FindFieldTypeEntry(int code) {
  const KvtFieldModule& m = KvtFieldModuleGet();
  for (int i = 0; i < kFieldTypeCount; ++i)
    if (m.Types[i].Code == code) return m.Types[i];
  // The end entry has Code 0, just like String, so test Name[0] and not Code to see whether a type
  // was found.
  return m.Types[kFieldTypeCount];
}

// Here i is a position in the table, not a type code: i = 7 gives code 11 (FontFace).
bool GetFieldTypeEntry(int i, int* code, const char16_t** name) {
  if (i < 0 || i >= kFieldTypeCount) return false;
  const KvtFieldTypeEntry& e = KvtFieldModuleGet().Types[i];
  if (code) *code = e.Code;
  if (name) *name = e.Name;
  return true;
}

void CopyFieldTypeEntry(KvtFieldTypeEntry* destination, int code) {
  if (!destination) return;
  const KvtFieldTypeEntry& e = FindFieldTypeEntry(code);
  *destination = e.Name[0] ? e : KvtFieldModuleGet().Types[0];
}

// Compares with the constant rows, not the module state, so the result does not depend on the
// interface language.
int FindFieldTypeByEnglish(const char16_t* name) {
  const std::u16string_view n = HxView(name);
  for (int i = 0; i < kFieldTypeCount; ++i)
    if (n == kTypeRows[i].english) return kTypeRows[i].code;
  return -1;
}

const char16_t* TextAlignName(int code) { return KvtFieldModuleGet().AlignNames[AlignRow(code)]; }

bool GetTextAlignEntry(int i, int* code, const char16_t** name) {
  if (i < 0 || i > 9) return false;
  if (code) *code = kAlignListCodes[i];
  // Entry 9 uses a literal equal to the name in row 9, which the English names do not replace.
  if (name) *name = i == 9 ? u"非表示" : KvtFieldModuleGet().AlignNames[AlignRow(kAlignListCodes[i])];
  return true;
}

const char16_t* WeekdayName(int day) {
  if (day < 0 || day > 7) return u"";
  return KvtFieldModuleGet().WeekdayNames[day];
}
