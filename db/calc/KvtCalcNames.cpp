// The name tables of the field calculation language.
#include "db/calc/KvtCalcNames.h"

#include <iterator>

namespace {

// Maps the names of the calculation language to numeric codes and back by scanning two constant
// tables in order. Lookups by name go through SameName, which folds ASCII case and demands the
// whole name, while lookups by code compare integers. Each scan returns the first match, so row
// order decides wherever a name or a code repeats. Results point into the tables themselves, stay
// valid while the program runs and must not be freed. KvtCalcTextFunction switches on these same
// codes, so a code changed here for one of its functions must change there too.
constexpr KvtCalcFunctionInfo kFunctions[] = {
    {u"abs", 1, 1, kCalcResultNumber},
    {u"ceil", 2, 1, kCalcResultNumber},
    {u"floor", 3, 1, kCalcResultNumber},
    {u"round", 4, 1, kCalcResultNumber},
    {u"roundx", 47, 2, kCalcResultNumber},
    {u"round2", 79, 2, kCalcResultNumber},
    {u"roundup", 81, 2, kCalcResultNumber},
    {u"rounddown", 80, 2, kCalcResultNumber},
    {u"trunc", 51, 1, kCalcResultNumber},
    {u"ftostr", 72, 2, kCalcResultText},
    {u"ftostrfix", 77, 2, kCalcResultText},
    {u"log", 5, 1, kCalcResultNumber},
    {u"log10", 6, 1, kCalcResultNumber},
    {u"exp", 7, 1, kCalcResultNumber},
    {u"sin", 8, 1, kCalcResultNumber},
    {u"cos", 9, 1, kCalcResultNumber},
    {u"tan", 10, 1, kCalcResultNumber},
    {u"sindeg", 11, 1, kCalcResultNumber},
    {u"cosdeg", 12, 1, kCalcResultNumber},
    {u"tandeg", 13, 1, kCalcResultNumber},
    {u"atan", 14, 1, kCalcResultNumber},
    {u"atandeg", 15, 1, kCalcResultNumber},
    {u"asin", 43, 1, kCalcResultNumber},
    {u"asindeg", 44, 1, kCalcResultNumber},
    {u"acos", 45, 1, kCalcResultNumber},
    {u"acosdeg", 46, 1, kCalcResultNumber},
    {u"radians", 49, 1, kCalcResultNumber},
    {u"degrees", 50, 1, kCalcResultNumber},
    {u"sqrt", 16, 1, kCalcResultNumber},
    {u"sqr", 16, 1, kCalcResultNumber},
    {u"pow", 48, 2, kCalcResultNumber},
    {u"decadd", 63, 2, kCalcResultPlainText},
    {u"decsub", 64, 2, kCalcResultPlainText},
    {u"decmul", 65, 2, kCalcResultPlainText},
    {u"decdiv", 66, 2, kCalcResultPlainText},
    {u"filetitle", 67, 1, kCalcResultPlainText},
    {u"filename", 68, 1, kCalcResultPlainText},
    {u"fileext", 69, 1, kCalcResultPlainText},
    {u"filedir", 70, 1, kCalcResultPlainText},
    {u"max", 17, 2, kCalcResultNumber},
    {u"min", 18, 2, kCalcResultNumber},
    {u"left", 19, 2, kCalcResultText},
    {u"mid", 20, 3, kCalcResultText},
    {u"right", 21, 2, kCalcResultText},
    {u"len", 22, 1, kCalcResultNumber},
    {u"mbslen", 34, 1, kCalcResultNumber},
    {u"sgn", 23, 1, kCalcResultNumber},
    {u"rgb", 24, 3, kCalcResultNumber},
    {u"rrggbb", 35, 1, kCalcResultNumber},
    {u"cmyk", 29, 4, kCalcResultNumber},
    {u"find", 26, 3, kCalcResultNumber},
    {u"findr", 36, 3, kCalcResultNumber},
    {u"asc", 27, 1, kCalcResultNumber},
    {u"chr", 53, 1, kCalcResultText},
    {u"hex", 28, 1, kCalcResultText},
    {u"lcase", 31, 1, kCalcResultText},
    {u"ucase", 30, 1, kCalcResultText},
    {u"ToZen", 32, 1, kCalcResultText},
    {u"ToHan", 33, 1, kCalcResultText},
    {u"ToHan2", 76, 1, kCalcResultText},
    {u"NumToZen", 82, 1, kCalcResultText},
    {u"NumToHan", 83, 1, kCalcResultText},
    {u"ToRoman", 78, 1, kCalcResultText},
    {u"ToKansuji", 71, 2, kCalcResultText},
    {u"Rept", 54, 2, kCalcResultText},
    {u"Repeat", 60, 2, kCalcResultText},
    {u"TrimLeft", 61, 1, kCalcResultText},
    {u"TrimRight", 62, 1, kCalcResultText},
    {u"SearchField", 40, 1, kCalcResultNumber},
    {u"FieldData", 41, 2, kCalcResultPlainText},
    {u"MultiLink", 55, 2, kCalcResultText},
    {u"NumOfMultiLink", 42, 1, kCalcResultNumber},
    {u"EnvStr", 56, 1, kCalcResultText},
    {u"BIT", 57, 1, kCalcResultText},
    {u"KeyPair", 58, 1, kCalcResultText},
    {u"LayerKeyPair", 59, 1, kCalcResultText},
    {u"PrjKeyPair", 75, 1, kCalcResultText},
    {u"eq", 100, 2, kCalcResultNumber},
    {u"lt", 101, 2, kCalcResultNumber},
    {u"le", 102, 2, kCalcResultNumber},
    {u"gt", 103, 2, kCalcResultNumber},
    {u"ge", 104, 2, kCalcResultNumber},
    {u"ne", 105, 2, kCalcResultNumber},
    {u"and", 106, 2, kCalcResultNumber},
    {u"or", 107, 2, kCalcResultNumber},
    {u"xor", 108, 2, kCalcResultNumber},
    {u"eqv", 112, 2, kCalcResultNumber},
    {u"imp", 113, 2, kCalcResultNumber},
    {u"not", 109, 1, kCalcResultNumber},
    {u"bitand", 116, 2, kCalcResultNumber},
    {u"bitor", 117, 2, kCalcResultNumber},
    {u"bitxor", 118, 2, kCalcResultNumber},
    {u"biteqv", 122, 2, kCalcResultNumber},
    {u"bitimp", 123, 2, kCalcResultNumber},
    {u"bitnot", 119, 1, kCalcResultNumber},
    {u"comp", 110, 2, kCalcResultNumber},
    {u"compi", 111, 2, kCalcResultNumber},
    {u"comp2", 114, 2, kCalcResultNumber},
    {u"date", 301, 3, kCalcResultNumber},
    {u"time", 302, 3, kCalcResultNumber},
    {u"datetime", 303, 6, kCalcResultNumber},
    {u"year", 304, 1, kCalcResultNumber},
    {u"month", 305, 1, kCalcResultNumber},
    {u"day", 306, 1, kCalcResultNumber},
    {u"hour", 307, 1, kCalcResultNumber},
    {u"minute", 308, 1, kCalcResultNumber},
    {u"second", 309, 1, kCalcResultNumber},
    {u"weekday", 310, 1, kCalcResultNumber},
    {u"weekdaystr", 313, 1, kCalcResultText},
    {u"datetimeadd", 311, 3, kCalcResultNumber},
    {u"datetimediff", 312, 3, kCalcResultNumber},
    {u"currency", 201, 2, kCalcResultText},
    {u"cond", 250, 3, kCalcResultCopied},
    {u"DBLookup", 260, 4, kCalcResultPlainText},
    {u"LDBLookup", 261, 5, kCalcResultPlainText},
    {u"PLDBLookup", 264, 6, kCalcResultPlainText},
    {u"MultiLinkNum", 262, 1, kCalcResultNumber},
    {u"MultiLinkSum", 263, 1, kCalcResultNumber},
    {u"GyName", 270, 1, kCalcResultText},
    {u"GyCode", 271, 1, kCalcResultNumber},
    {u"GyCodeX", 274, 1, kCalcResultNumber},
    {u"mod", 25, 2, kCalcResultNumber},
    {u"ArcPos", 150, 2, kCalcResultNumber},
    {u"ArcNode1", 151, 2, kCalcResultPlainText},
    {u"ArcNode2", 152, 2, kCalcResultPlainText},
    {u"NodeArc", 153, 3, kCalcResultPlainText},
    {u"SearchPath", 320, 1, kCalcResultText},
    {u"LongPathName", 324, 1, kCalcResultText},
    {u"ShortPathName", 325, 1, kCalcResultText},
    {u"RenderCaption", 321, 1, kCalcResultText},
    {u"RenderCaptionEx", 323, 3, kCalcResultPlainText},
    {u"NumOfPage", 322, 1, kCalcResultNumber},
    {u"UrlEncode", 52, 1, kCalcResultText},
    {u"DmCodeRel", 272, 2, kCalcResultPlainText},
    {u"M2CodeRel", 273, 2, kCalcResultNumber},
    {u"RPolAttr", 73, 2, kCalcResultPlainText},
    {u"LPolAttr", 74, 2, kCalcResultPlainText},
    {u"Replace", 326, 3, kCalcResultPlainText},
    {u"TokenReplace", 327, 3, kCalcResultPlainText},
    {u"FindExe", 328, 1, kCalcResultText},
};

// Code and kind together identify a row for KvtCalcVariableByCode. One name appears twice:
// "$DBFolder" has code 58 and, further down, code 8. A lookup by name stops at 58, so moving the
// second row above the first would change the code that name gives, while the row with code 8
// still serves lookups by code.
constexpr KvtCalcVariableInfo kVariables[] = {
    {u"$IsForeground", 1, 1536},
    {u"$IsInData", 2, 1536},
    {u"$NumOfField", 3, 1536},
    {u"$NumOfRec", 4, 1536},
    {u"$FieldIndex", 5, 1536},
    {u"$RecIndex", 6, 1536},
    {u"$Time", 11, 1536},
    {u"$Date", 12, 1536},
    {u"$DateTime", 13, 1536},
    {u"$IsSelected", 14, 1536},
    {u"$IsSelectedVec", 15, 1536},
    {u"$IsErrorVec", 16, 1536},
    {u"$IsForbiddenVec", 69, 1536},
    {u"$DispScaleDenomi", 17, 1536},
    {u"$PosX", 18, 1536},
    {u"$PosY", 19, 1536},
    {u"$PosZ", 20, 1536},
    {u"$PosX2", 51, 1536},
    {u"$PosY2", 52, 1536},
    {u"$PosZ2", 53, 1536},
    {u"$CPosX", 54, 1536},
    {u"$CPosY", 55, 1536},
    {u"$Length", 21, 1536},
    {u"$Dimension", 22, 1536},
    {u"$TimeStamp", 23, 1536},
    {u"$ConnectArc", 24, 1536},
    {u"$ConnectArcIn", 60, 1536},
    {u"$ConnectArcOut", 61, 1536},
    {u"$UnionID", 25, 1536},
    {u"$UnionPilot", 27, 1536},
    {u"$DegCenterPos", 26, 1536},
    {u"$DegCenterPos180", 62, 1536},
    {u"$DegCenterPos360", 29, 1536},
    {u"$DegCenterPosGamma", 68, 1536},
    {u"$ViewRot", 28, 1536},
    {u"$LayerType", 33, 1536},
    {u"$SplineType", 34, 1536},
    {u"$SplineType1", 35, 1536},
    {u"$NumOfPoints", 36, 1536},
    {u"$ID", 37, 1536},
    {u"$PI", 38, 1536},
    {u"$PolArcID", 39, 1536},
    {u"$PolChildsNum", 40, 1536},
    {u"$PolLevel", 41, 1536},
    {u"$PolParID", 42, 1536},
    {u"$Node1ID", 43, 1536},
    {u"$Node2ID", 44, 1536},
    {u"$Arc1ID", 65, 1536},
    {u"$Arc2ID", 66, 1536},
    {u"$RAttr", 63, 1536},
    {u"$LAttr", 64, 1536},
    {u"$Node1Connect", 45, 1536},
    {u"$Node2Connect", 46, 1536},
    {u"$DegNode1Pos", 47, 1536},
    {u"$DegNode1Pos180", 70, 1536},
    {u"$DegNode1Pos360", 48, 1536},
    {u"$DegNode2Pos", 49, 1536},
    {u"$DegNode2Pos180", 71, 1536},
    {u"$DegNode2Pos360", 50, 1536},
    {u"$Kei", 72, 1536},
    {u"$DID", 67, 1792},
    {u"$DBTitle", 30, 1792},
    {u"$LayerTitle", 31, 1792},
    {u"$DBFullTitle", 56, 1792},
    {u"$LayerFullTitle", 57, 1792},
    {u"$DBFolder", 58, 1792},
    {u"$LayerFolder", 59, 1792},
    {u"$PrjTitle", 32, 1792},
    {u"$DBPath", 7, 1792},
    {u"$DBFolder", 8, 1792},
    {u"$PrjPath", 9, 1792},
    {u"$PrjFolder", 10, 1792},
};

// Adds 32 to A to Z only, so 'Q' (81) becomes 'q' (113); full-width letters and other units come
// back unchanged and must match exactly. The sum is an int, hence the cast back to char16_t.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Compares a view, which carries its length, with a null-terminated table name, so the end of each
// has to be tested in its own way. An empty view would match only an empty name, and neither table
// has one.
bool SameName(std::u16string_view a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // The terminator is tested first so that b is not read past its end when a is longer: "absx"
    // against "abs" stops at i = 3. This also rejects a view with a null inside it.
    if (!b[i] || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  // Rejects a name that is only the start of the table's: "round" against "round2" leaves the loop
  // at i = 5, where b still holds '2', so each of the two finds its own row.
  return b[i] == 0;
}

}  // namespace

// The argument count plays no part in the match: "mid" is found however many arguments an
// expression gives it, and argc is handed back in the row.
const KvtCalcFunctionInfo* KvtCalcFindFunction(std::u16string_view name) {
  // The loop variable is a reference, so the address returned is that of the table row and not of
  // a copy that ends with the loop.
  for (const auto& f : kFunctions) {
    if (SameName(name, f.name)) return &f;
  }
  return nullptr;
}

// Codes are not unique: "sqrt" and "sqr" both carry 16, and the scan meets "sqrt" first. Code 16
// therefore turns back into "sqrt" even if "sqr" was written, and swapping the two rows would
// reverse that.
const KvtCalcFunctionInfo* KvtCalcFunctionByCode(int code) {
  for (const auto& f : kFunctions) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

// The "$" takes part in the comparison, so "PosX" finds nothing while "$posx" gives code 18.
const KvtCalcVariableInfo* KvtCalcFindVariable(std::u16string_view name) {
  for (const auto& v : kVariables) {
    if (SameName(name, v.name)) return &v;
  }
  return nullptr;
}

// Both values have to match: code 67 with kind 1792 is "$DID", with 1536 it is null. Code 8 with
// 1792 reaches the second "$DBFolder" row, whose name looked up again gives 58, so going from code
// to name and back does not always return the same code.
const KvtCalcVariableInfo* KvtCalcVariableByCode(int code, int kind) {
  for (const auto& v : kVariables) {
    if (v.code == code && v.kind == kind) return &v;
  }
  return nullptr;
}
