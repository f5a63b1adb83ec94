// The field calculation language of attribute tables: compiling a calculated
// field's definition text into tokens in postfix order (two syntaxes: the
// basic one with [n] field numbers and <name> field names, the extended one
// with [name] and the comparison operators), and evaluating the tokens for
// one record on a stack of values that each carry a number and a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDbFieldDefs.h"

class KvtDb;

// Token kinds of a compiled calculation; any other kind is an operator code.
enum : int {
  kCalcTokField = 256,
  kCalcTokNumber = 768,
  kCalcTokText = 1024,
  kCalcTokFunction = 1280,
  kCalcTokNumVar = 1536,
  kCalcTokTextVar = 1792,
  kCalcTokBraced = 2048,
};

// Two-character operator codes.
enum : int { kCalcOpAnd = 166, kCalcOpOr = 252, kCalcOpLe = 188, kCalcOpGe = 190, kCalcOpNe = 161 };

// What a definition may hold at most (more fails to compile).
constexpr int kCalcMaxOperands = 256;   // operands and names
constexpr int kCalcMaxTokens = 2047;    // compiled tokens
constexpr int kCalcMaxTokenLength = 1023;
constexpr int kCalcMaxTextLength = 255;
constexpr int kCalcMaxScanItems = 8191;  // scanned items, parentheses included

// One compiled token; all zero before its fields are set.
struct __POLISH {
  int32_t kind;
  int32_t field;       // kinds 256 and 2048
  int32_t code;        // functions and system variables
  uint8_t linkDepth;   // kind 2048
  uint8_t ordinal;     // kind 2048
  double value;        // kind 768
  char16_t text[256];  // kind 1024, NUL-terminated
};

// Why a definition did not compile.
enum KvtCalcFailure : int {
  kCalcOk = 0,
  kCalcUnclosedBracket,   // "[", "<" or "{" without its closing character
  kCalcUnclosedQuote,     // a text without its closing quote
  kCalcTrailingEscape,    // a backslash at the end of the text
  kCalcUnmatchedClose,    // ")" without "("
  kCalcUnclosedParen,     // "(" never closed
  kCalcEmpty,             // no token at all
  kCalcTooManyOperands,
  kCalcTooManyTokens,
  kCalcTokenTooLong,
  kCalcTextTooLong,
  kCalcNoDefinition,      // no such field, not calculated, or no definition
};

// The failure reason and the column (0-based UTF-16 offset) where it was found.
struct KvtCalcError {
  int reason = kCalcOk;
  int column = 0;
};

// A short English message for the reason.
const char16_t* KvtCalcFailureText(int reason);

// The compiled form a calculated field holds; after a failed compilation it
// holds no tokens and keeps the reason.
class KvtCalcTokens : public KvtDbCalcProgram {
public:
  std::vector<__POLISH> tokens;
  KvtCalcError error;
};

// Scans and converts a definition; empties `tokens` and fills it. 1 when at
// least one token resulted. `table` resolves field names and numbers and the
// key lists of unknown system variables (may be null: names then give 0).
int KvtCalcParseText(KvtDb* table, const char16_t* text, std::vector<__POLISH>& tokens, int extended,
                     KvtCalcError* error = nullptr);

// Compiles one field of the table (the basic or extended syntax as the field
// and the setting "SystemEnvMgr" DbCalcMode choose). 1 when a non-empty token
// list now stands in the field; on failure the field keeps no tokens but the
// reason, and the failure is logged.
int KvtCalcCompileField(KvtDb& table, int field);
// The compiled tokens of a field, null when it has none.
const std::vector<__POLISH>* KvtCalcGetTokens(const KvtDb& table, int field);
// The reason the field's last compilation failed (kCalcOk when it did not).
KvtCalcError KvtCalcGetError(const KvtDb& table, int field);

// Field tests of calculated fields.
int KvtCalcIsLiveField(const KvtDb& table, int field);
int KvtCalcIsTriggerField(const KvtDb& table, int field);
int KvtCalcHasCompiled(const KvtDb& table, int field);

// Result kinds of an evaluation.
enum : int { kCalcFail = 0, kCalcNumberResult = 1, kCalcTextResult = 2 };

// Evaluates a calculated field for a record: kCalcFail (number 0, text
// untouched), kCalcNumberResult or kCalcTextResult with both parts set.
int KvtCalcFieldValue(KvtDb& table, int field, int record, double* number, std::u16string* text);

// The length L of value texts (L - 1 units at most), fixed at first use.
int KvtCalcTextCapacity();

// Number to text as values carry it.
std::u16string CalcFormatNumber(double x);
// The number reduced to the digits its printed form keeps.
double CalcCanonicalNumber(double x);
// Rounded half away from zero, clamped to the 64-bit range (NaN gives 0).
int64_t HxRound64(double x);
// The same, clamped to the 32-bit range.
int32_t CalcRound32(double x);
