// Helpers of the value texts (KvtDbField::FormatDisplay and
// KvtDbField::ValueToText): affix formats, blank replacement, fractions, and
// the canonical texts of the record-valued types that both forms share.
#pragma once

#include <cstdint>
#include <string>

#include "db/KvtDbFieldDefs.h"

// "%s%<width>s%s" into buffer (at least 32 units); returns buffer.
char16_t* MakeAffixFormat(int width, char16_t* buffer);
// Replaces every U+0020 and U+3000 of the text in place.
void ReplaceBlanks(char16_t* text, char16_t c);
void ReplaceBlanks(std::u16string& text, char16_t c);

double FractionToDouble(const KvtFraction& f);
KvtFraction FractionFromInt(int n);
KvtFraction FractionFromDouble(double x);
void SetFraction(KvtFraction* f, int numerator, int denominator);

// "%<width>.<decimals>E" with the exponent written in three digits, as the
// stored texts have it (1.5E+004).
std::u16string ExponentText(double x, int width, int decimals);
// Drops the first of three exponent digits when it is 0 (E+004 -> E+04).
void TrimExponent(std::u16string& text);

// Canonical texts of the record types; empty for a wrong size word.
std::u16string FontCanonicalText(const void* record, bool withColour);
std::u16string TextSizeCanonicalText(const void* record);
std::u16string TextBoxCanonicalText(const void* record);
std::u16string ScaleCtrlCanonicalText(const void* record);

// "%3d: %3d: %3d: %3d" (C, M, Y, K) or "%3d: %3d: %3d" (red, green, blue).
std::u16string ColorValueText(uint32_t word, bool cmyk);
// The text of an automation decimal; false when the conversion fails.
bool DecimalValueText(const void* value, std::u16string* text);
// The face name of a FontFace record.
std::u16string FontFaceName(const void* record);

// Decimals of the seconds in a Degree value's canonical text.
constexpr int kDegreeTextDecimals = 3;

// Copies at most size - 1 units of text into buffer and terminates it.
void KvtCopyToBuffer(const std::u16string& text, char16_t* buffer, int size);
