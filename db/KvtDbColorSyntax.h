// Text to stored values for the record-valued field types and colours: the
// parsers read the canonical texts of the field's value texts, their display
// forms and common hand-written forms such as RGB(10,20,30). Also the packing
// of CMYK colour words and the conversions between RGB and CMYK.
//
// Every parser clears its output record first and answers 1 when the tokens
// it needs were there, else 0 (the record then stays cleared). All state is
// local to the call (any thread, reentrant).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

int TextToFont(const char16_t* text, void* record);       // 108-byte FontFace
int ShortTextToFont(const char16_t* text, void* record);  // 108-byte FontFace, short form
int TextToColor(const char16_t* text, DWORD* word, int cmyk);
int TextToTextSize(const char16_t* text, void* record);    // 40 bytes
int TextToTextBox(const char16_t* text, void* record);     // 104 bytes
int TextToScaleCtrl(const char16_t* text, void* record);   // 12 bytes
int TextToTextAttrib(const char16_t* text, void* record);  // 316 bytes

// C, M, Y, K percentages packed from the highest byte down (low 8 bits of each).
DWORD MakeCmyk(int c, int m, int y, int k);
int CmykCyan(DWORD word);
int CmykMagenta(DWORD word);
int CmykYellow(DWORD word);
int CmykBlack(DWORD word);
COLORREF CmykToRgb(DWORD cmyk);
DWORD RgbToCmyk(COLORREF rgb);

// The tokens of a text: the text is first cut to bufferUnits - 1 units, then
// split on any unit of `separators` (runs count as one, leading ones are
// skipped); at most maxTokens tokens are taken.
class KvtTokenList {
public:
  KvtTokenList(const char16_t* text, std::u16string_view separators, size_t bufferUnits, size_t maxTokens);
  size_t size() const { return m_tokens.size(); }
  std::u16string_view operator[](size_t i) const { return m_tokens[i]; }
  // Numbers read from a token: decimal text after leading blanks, an
  // optional sign, digits (for reals a fraction and an exponent); 0 without
  // digits or for a token past the end.
  int32_t Int(size_t i) const;
  double Real(size_t i) const;
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(Int(i)); }
  float Float(size_t i) const { return static_cast<float>(Real(i)); }

private:
  std::u16string m_copy;
  std::vector<std::u16string_view> m_tokens;
};
