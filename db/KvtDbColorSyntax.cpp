#include "db/KvtDbColorSyntax.h"

#include <algorithm>
#include <cstring>

#include "db/KvtDbFieldDefs.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

// ---- tokens -------------------------------------------------------------------------

KvtTokenList::KvtTokenList(const char16_t* text, std::u16string_view separators, size_t bufferUnits,
                           size_t maxTokens) {
  const std::u16string_view in = HxView(text);
  m_copy.assign(in.substr(0, bufferUnits > 0 ? bufferUnits - 1 : 0));
  const std::u16string_view all(m_copy);
  size_t i = 0;
  while (m_tokens.size() < maxTokens) {
    while (i < all.size() && separators.find(all[i]) != std::u16string_view::npos) ++i;
    if (i >= all.size()) break;
    const size_t start = i;
    while (i < all.size() && separators.find(all[i]) == std::u16string_view::npos) ++i;
    m_tokens.push_back(all.substr(start, i - start));
  }
}

int32_t KvtTokenList::Int(size_t i) const {
  if (i >= m_tokens.size()) return 0;
  return HxStrToL(m_tokens[i]);
}

double KvtTokenList::Real(size_t i) const {
  if (i >= m_tokens.size()) return 0.0;
  const std::u16string_view t = m_tokens[i];
  size_t p = 0;
  while (p < t.size() && HxIsSpace(t[p])) ++p;
  const size_t start = p;
  if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) ++p;
  size_t digits = 0;
  while (p < t.size() && HxIsDigit(t[p])) ++p, ++digits;
  if (p < t.size() && t[p] == u'.') {
    ++p;
    while (p < t.size() && HxIsDigit(t[p])) ++p, ++digits;
  }
  if (digits == 0) return 0.0;
  if (p < t.size() && (t[p] == u'e' || t[p] == u'E')) {
    size_t q = p + 1;
    if (q < t.size() && (t[q] == u'+' || t[q] == u'-')) ++q;
    if (q < t.size() && HxIsDigit(t[q])) {
      while (q < t.size() && HxIsDigit(t[q])) ++q;
      p = q;
    }
  }
  return HxStrToD(t.substr(start, p - start));
}

// ---- colours --------------------------------------------------------------------------

DWORD MakeCmyk(int c, int m, int y, int k) {
  return (static_cast<DWORD>(c & 0xFF) << 24) | (static_cast<DWORD>(m & 0xFF) << 16) |
         (static_cast<DWORD>(y & 0xFF) << 8) | static_cast<DWORD>(k & 0xFF);
}
int CmykCyan(DWORD w) { return static_cast<int>((w >> 24) & 0xFF); }
int CmykMagenta(DWORD w) { return static_cast<int>((w >> 16) & 0xFF); }
int CmykYellow(DWORD w) { return static_cast<int>((w >> 8) & 0xFF); }
int CmykBlack(DWORD w) { return static_cast<int>(w & 0xFF); }

COLORREF CmykToRgb(DWORD cmyk) {
  const int k = CmykBlack(cmyk);
  auto channel = [k](int x) {
    const int t = k + x * (100 - k) / 100;
    return t > 100 ? 0 : (100 - t) * 255 / 100;
  };
  const int r = channel(CmykCyan(cmyk)), g = channel(CmykMagenta(cmyk)), b = channel(CmykYellow(cmyk));
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

DWORD RgbToCmyk(COLORREF rgb) {
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  const int k = 255 - std::max({r, g, b});
  if (k == 255) return MakeCmyk(0, 0, 0, 100);
  const int d = 255 - k;
  return MakeCmyk(100 * (d - r) / d, 100 * (d - g) / d, 100 * (d - b) / d, k * 100 / 255);
}

int TextToColor(const char16_t* text, DWORD* word, int cmyk) {
  const KvtTokenList t(text, u" RGBCMYK(,)[];:rgbcmyk", 256, 4);
  if (cmyk == 1) {
    if (t.size() < 4) return 0;
    if (word) *word = MakeCmyk(t.Int(0), t.Int(1), t.Int(2), t.Int(3));
    return 1;
  }
  if (t.size() < 3) return 0;
  if (word) *word = static_cast<DWORD>((t.Int(0) & 0xFF) | ((t.Int(1) & 0xFF) << 8) | ((t.Int(2) & 0xFF) << 16));
  return 1;
}

// ---- records ----------------------------------------------------------------------------

namespace {

void PutFace(void* record, std::u16string_view face) {
  char16_t name[32] = {};
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), name);
  std::memcpy(static_cast<uint8_t*>(record) + kFontFaceNameOffset, name, sizeof(name));
}

}  // namespace

int TextToFont(const char16_t* text, void* record) {
  std::memset(record, 0, kFontFaceSize);
  const KvtTokenList t(text, u":", 2048, 15);
  if (t.size() < 14) return 0;
  RecPut<int32_t>(record, 0, kFontFaceSize);
  for (int i = 0; i < 5; ++i) RecPut<int32_t>(record, kFontLogFontOffset + 4 * i, t.Int(i));
  for (int i = 0; i < 8; ++i) RecPut<uint8_t>(record, kFontLogFontOffset + 20 + i, t.Byte(5 + i));
  PutFace(record, t[13]);
  const std::u16string colour(t.size() > 14 ? t[14] : std::u16string_view());
  RecPut<uint32_t>(record, kFontColorOffset, HxHexToIntW(colour.c_str()));
  return 1;
}

int ShortTextToFont(const char16_t* text, void* record) {
  std::memset(record, 0, kFontFaceSize);
  const KvtTokenList t(text, u":", 2048, 10);
  if (t.size() < 7) return 0;
  RecPut<int32_t>(record, 0, kFontFaceSize);
  for (int i = 0; i < 5; ++i) RecPut<int32_t>(record, kFontLogFontOffset + 4 * i, t.Int(i));
  RecPut<uint8_t>(record, kFontLogFontOffset + 23, 1);  // DEFAULT_CHARSET
  PutFace(record, t[5]);
  const std::u16string colour(t[6]);
  RecPut<uint32_t>(record, kFontColorOffset, HxHexToIntW(colour.c_str()));
  return 1;
}

int TextToTextSize(const char16_t* text, void* record) {
  std::memset(record, 0, kTextSizeSize);
  const KvtTokenList t(text, u" HWPF(,)[];:hwpf", 256, 4);
  if (t.size() < 3) return 0;
  RecPut<int32_t>(record, 0, kTextSizeSize);
  RecPut<double>(record, 16, t.Real(0));
  RecPut<double>(record, 24, t.Real(1));
  RecPut<double>(record, 32, t.Real(2));
  RecPut<int32_t>(record, 4, t.Int(3));
  return 1;
}

int TextToTextBox(const char16_t* text, void* record) {
  std::memset(record, 0, kTextBoxSize);
  const KvtTokenList t(text, u" (,)[];:hwp", 1024, 30);
  if (t.size() < 13) return 0;
  RecPut<int32_t>(record, 0, kTextBoxSize);
  RecPut<int32_t>(record, 4, t.Int(0));
  RecPut<int32_t>(record, 8, t.Int(1));
  RecPut<int32_t>(record, 12, t.Int(2));
  RecPut<float>(record, 16, t.Float(3));
  uint32_t word = static_cast<uint32_t>(t.Int(5));
  if (t.Int(4) == 0) word |= 0x80000000u;
  RecPut<uint32_t>(record, 20, word);
  RecPut<float>(record, 24, t.Float(6));
  RecPut<float>(record, 32, t.Float(7));
  RecPut<float>(record, 48, t.Float(8));
  RecPut<int32_t>(record, 64, t.Int(9));
  RecPut<int32_t>(record, 68, t.Int(10));
  RecPut<float>(record, 72, t.Float(11));
  RecPut<int32_t>(record, 76, t.Int(12));
  if (t.size() >= 20) {
    RecPut<int32_t>(record, 28, static_cast<int32_t>(t.Real(13)));
    const int pairs[6] = {36, 52, 40, 56, 44, 60};
    for (int i = 0; i < 6; ++i) RecPut<float>(record, pairs[i], t.Float(14 + i));
  } else {
    RecPut<int32_t>(record, 28, 1);
  }
  if (t.size() >= 26) {
    RecPut<float>(record, 80, t.Float(20));
    RecPut<uint8_t>(record, 84, t.Byte(21));
    RecPut<uint8_t>(record, 85, t.Byte(22));
    RecPut<uint8_t>(record, 86, t.Byte(23));
    RecPut<float>(record, 88, t.Float(24));
    RecPut<uint8_t>(record, 87, t.Byte(25));
  }
  return 1;
}

int TextToScaleCtrl(const char16_t* text, void* record) {
  std::memset(record, 0, kScaleCtrlSize);
  const KvtTokenList t(text, u" HWP(,)[];:hwp", 256, 3);
  if (t.size() < 3) return 0;
  RecPut<int32_t>(record, 0, t.Int(0));
  RecPut<float>(record, 4, t.Float(1));
  RecPut<float>(record, 8, t.Float(2));
  return 1;
}

int TextToTextAttrib(const char16_t* text, void* record) {
  std::memset(record, 0, kTextAttribSize);
  // All nine tokens are taken before any sub-parser cuts its own copy.
  const KvtTokenList t(text, u";", 2048, 9);
  if (t.size() < 9) return 0;
  auto* r = static_cast<uint8_t*>(record);
  RecPut<int32_t>(r, 0, kTextAttribSize);
  RecPut<int32_t>(r, 8, t.Int(0));
  TextToFont(std::u16string(t[1]).c_str(), r + 16);
  RecPut<uint32_t>(r, 124, static_cast<uint32_t>(t.Int(2)));
  TextToTextSize(std::u16string(t[3]).c_str(), r + 128);
  TextToTextBox(std::u16string(t[4]).c_str(), r + 168);
  TextToScaleCtrl(std::u16string(t[5]).c_str(), r + 272);
  RecPut<double>(r, 284, t.Real(6));
  RecPut<uint8_t>(r, 296, t.Byte(7));
  RecPut<int32_t>(r, 292, t.Int(8));
  RecPut<int32_t>(r, 16, kFontFaceSize);
  RecPut<int32_t>(r, 128, kTextSizeSize);
  RecPut<int32_t>(r, 168, kTextBoxSize);
  return 1;
}
