/*
 * Turns delimited text into packed colour words and fixed-size value records, and converts colours
 * between CMYK and RGB. Each parser cuts its text with a KvtTokenList, requires a minimum token
 * count and returns 1 or 0. The record parsers zero the caller's record first, fill a local struct
 * and store it with PutValueRecord, so text that is too short leaves zeros. TextToTextAttrib
 * splits the outer text and hands four of its parts to the other record parsers. Nothing is kept
 * between calls.
 */
#include "db/KvtDbColorSyntax.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbValueRecords.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

// ---- tokens -------------------------------------------------------------------------

KvtTokenList::KvtTokenList(const char16_t* text, std::u16string_view separators, size_t bufferUnits,
                           size_t maxTokens) {
  const std::u16string_view in = HxView(text);
  // The tokens are views into this copy, not into the caller's text. At most bufferUnits - 1
  // characters are taken; anything longer is cut, possibly inside a token.
  m_copy.assign(in.substr(0, bufferUnits > 0 ? bufferUnits - 1 : 0));
  const std::u16string_view all(m_copy);
  size_t i = 0;
  // A run of separators counts as one, so "1::2" gives two tokens and no empty one between them.
  // Text after the last allowed token is ignored.
  while (m_tokens.size() < maxTokens) {
    while (i < all.size() && separators.find(all[i]) != std::u16string_view::npos) ++i;
    if (i >= all.size()) break;
    const size_t start = i;
    while (i < all.size() && separators.find(all[i]) == std::u16string_view::npos) ++i;
    m_tokens.push_back(all.substr(start, i - start));
  }
}

// A missing token reads as 0, which lets callers read optional trailing values without checking
// the count.
int32_t KvtTokenList::Int(size_t i) const {
  if (i >= m_tokens.size()) return 0;
  return HxStrToL(m_tokens[i]);
}

// Only the leading part that forms a decimal number is converted: "12.5mm" gives 12.5, and text
// with no digit gives 0.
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
    // The exponent is taken only if a digit follows it, so "2e+" is read as 2.
    size_t q = p + 1;
    if (q < t.size() && (t[q] == u'+' || t[q] == u'-')) ++q;
    if (q < t.size() && HxIsDigit(t[q])) {
      while (q < t.size() && HxIsDigit(t[q])) ++q;
      p = q;
    }
  }
  return HxStrToD(t.substr(start, p - start));
}

namespace {

// A real token truncated toward zero into an int; values beyond the 32-bit
// range give its nearest end, as a stored count can hold nothing further.
int32_t TruncatedInt(double v) {
  // NaN is the one value unequal to itself; casting it to an integer would be undefined.
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- colours --------------------------------------------------------------------------

DWORD MakeCmyk(int c, int m, int y, int k) {
  // Cyan sits in the top byte and black in the lowest: (100, 0, 0, 50) packs to 0x64000032. Each
  // part is masked, not clamped, so 256 becomes 0.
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
    // Black is added to the ink as a share of what it leaves free. With k = 50 and x = 40, t is 50
    // + 20 = 70 and the channel is 30 * 255 / 100 = 76.
    const int t = k + x * (100 - k) / 100;
    return t > 100 ? 0 : (100 - t) * 255 / 100;
  };
  const int r = channel(CmykCyan(cmyk)), g = channel(CmykMagenta(cmyk)), b = channel(CmykYellow(cmyk));
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

DWORD RgbToCmyk(COLORREF rgb) {
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  const int k = 255 - std::max({r, g, b});
  // Pure black is answered here because d would be 0 and the divisions below would fail.
  if (k == 255) return MakeCmyk(0, 0, 0, 100);
  const int d = 255 - k;
  // For RGB (200, 100, 50), k is 55 and d is 200, giving CMYK (0, 50, 75, 21). Integer division
  // drops fractions, so CmykToRgb returns (201, 102, 51), not the exact start.
  return MakeCmyk(100 * (d - r) / d, 100 * (d - g) / d, 100 * (d - b) / d, k * 100 / 255);
}

int TextToColor(const char16_t* text, DWORD* word, int cmyk) {
  // The letters are separators too, so "RGB(255,0,0)" and "255 0 0" give the same three tokens.
  const KvtTokenList t(text, u" RGBCMYK(,)[];:rgbcmyk", 256, 4);
  if (cmyk == 1) {
    if (t.size() < 4) return 0;
    // A null word makes the call a pure check of the token count; on failure the word is left
    // untouched.
    if (word) *word = MakeCmyk(t.Int(0), t.Int(1), t.Int(2), t.Int(3));
    return 1;
  }
  if (t.size() < 3) return 0;
  if (word) *word = static_cast<DWORD>((t.Int(0) & 0xFF) | ((t.Int(1) & 0xFF) << 8) | ((t.Int(2) & 0xFF) << 16));
  return 1;
}

// ---- records ----------------------------------------------------------------------------

namespace {

void PutFace(KvtFontFaceRecord& font, std::u16string_view face) {
  std::fill(std::begin(font.Font.lfFaceName), std::end(font.Font.lfFaceName), u'\0');
  // One unit stays free for the terminating zero, so longer face names are cut.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.Font.lfFaceName);
}

// The five size words of a LOGFONTW from tokens 0 to 4.
void PutFontSizes(LOGFONTW& lf, const KvtTokenList& t) {
  lf.lfHeight = t.Int(0), lf.lfWidth = t.Int(1), lf.lfEscapement = t.Int(2);
  lf.lfOrientation = t.Int(3), lf.lfWeight = t.Int(4);
}

}  // namespace

int TextToFont(const char16_t* text, void* record) {
  std::memset(record, 0, kFontFaceSize);
  const KvtTokenList t(text, u":", 2048, 15);
  // The colour is an optional fifteenth token; the fourteen before it are required and found by
  // position.
  if (t.size() < 14) return 0;
  KvtFontFaceRecord font{};
  font.Size = kFontFaceSize;
  LOGFONTW& lf = font.Font;
  PutFontSizes(lf, t);
  lf.lfItalic = t.Byte(5), lf.lfUnderline = t.Byte(6), lf.lfStrikeOut = t.Byte(7), lf.lfCharSet = t.Byte(8);
  lf.lfOutPrecision = t.Byte(9), lf.lfClipPrecision = t.Byte(10), lf.lfQuality = t.Byte(11);
  lf.lfPitchAndFamily = t.Byte(12);
  PutFace(font, t[13]);
  // A token view is not zero-terminated, so it is copied to a string before its hexadecimal digits
  // are read.
  const std::u16string colour(t.size() > 14 ? t[14] : std::u16string_view());
  font.Color = static_cast<uint32_t>(HxHexToIntW(colour.c_str()));
  PutValueRecord(record, font);
  return 1;
}

int ShortTextToFont(const char16_t* text, void* record) {
  std::memset(record, 0, kFontFaceSize);
  const KvtTokenList t(text, u":", 2048, 10);
  // The short form has the five sizes, the face and a required hexadecimal colour; the style and
  // precision bytes stay 0.
  if (t.size() < 7) return 0;
  KvtFontFaceRecord font{};
  font.Size = kFontFaceSize;
  PutFontSizes(font.Font, t);
  font.Font.lfCharSet = 1;  // DEFAULT_CHARSET
  PutFace(font, t[5]);
  const std::u16string colour(t[6]);
  font.Color = static_cast<uint32_t>(HxHexToIntW(colour.c_str()));
  PutValueRecord(record, font);
  return 1;
}

int TextToTextSize(const char16_t* text, void* record) {
  std::memset(record, 0, kTextSizeSize);
  const KvtTokenList t(text, u" HWPF(,)[];:hwpf", 256, 4);
  if (t.size() < 3) return 0;
  KvtTextSizeRecord size{};
  size.Size = kTextSizeSize;
  size.H = t.Real(0), size.W = t.Real(1), size.P = t.Real(2);
  // The fourth token is optional and F is 0 without it.
  size.F = t.Int(3);
  PutValueRecord(record, size);
  return 1;
}

int TextToTextBox(const char16_t* text, void* record) {
  std::memset(record, 0, kTextBoxSize);
  const KvtTokenList t(text, u" (,)[];:hwp", 1024, 30);
  if (t.size() < 13) return 0;
  KvtTextBoxRecord b{};
  b.Size = kTextBoxSize;
  b.FrameKind = t.Int(0);
  b.Frame8 = static_cast<uint32_t>(t.Int(1));
  b.Frame12 = static_cast<uint32_t>(t.Int(2));
  b.Frame16 = t.Float(3);
  b.FrameSwitch = static_cast<uint32_t>(t.Int(5));
  // The top bit is the inverse of token 4: it is set when that token is 0. The other bits come
  // from token 5.
  if (t.Int(4) == 0) b.FrameSwitch |= 0x80000000u;
  b.Frame24 = t.Float(6);
  b.X[0] = t.Float(7);
  b.Y[0] = t.Float(8);
  b.LeaderStyle = static_cast<uint32_t>(t.Int(9));
  b.LeaderColor = static_cast<uint32_t>(t.Int(10));
  b.LeaderWidth = t.Float(11);
  b.NotScaled = t.Int(12);
  // The further points count only when all of tokens 13 to 19 are present. With 13 to 19 tokens in
  // total, the box keeps just the first point, set above.
  if (t.size() >= 20) {
    b.PointCount = TruncatedInt(t.Real(13));
    for (size_t i = 1; i < 4; ++i) {
      // Point 1 reads tokens 14 and 15, point 3 reads 18 and 19.
      b.X[i] = t.Float(12 + 2 * i);
      b.Y[i] = t.Float(13 + 2 * i);
    }
  } else {
    b.PointCount = 1;
  }
  if (t.size() >= 26) {
    b.Margin = t.Float(20);
    b.Flag84 = t.Byte(21);
    b.ArrowType = t.Byte(22);
    b.ArrowAtAnchor = t.Byte(23);
    b.ArrowSize = t.Float(24);
    b.Placement = t.Byte(25);
  }
  PutValueRecord(record, b);
  return 1;
}

int TextToScaleCtrl(const char16_t* text, void* record) {
  std::memset(record, 0, kScaleCtrlSize);
  const KvtTokenList t(text, u" HWP(,)[];:hwp", 256, 3);
  if (t.size() < 3) return 0;
  ScaleDispControl scale;
  scale.Ctrl = t.Int(0);
  scale.MinDenomi = t.Float(1);
  scale.MaxDenomi = t.Float(2);
  PutValueRecord(record, scale);
  return 1;
}

int TextToTextAttrib(const char16_t* text, void* record) {
  std::memset(record, 0, kTextAttribSize);
  // All nine tokens are taken before any sub-parser cuts its own copy.
  const KvtTokenList t(text, u";", 2048, 9);
  // Only semicolons split here, so the colons and commas inside the parts survive. A blank part
  // yields no token and lowers the count.
  if (t.size() < 9) return 0;
  KvtTextAttribRecord a{};
  a.Size = kTextAttribSize;
  a.FieldIndex = t.Int(0);
  // The results of the four sub-parsers are ignored: a part that does not parse stays zeroed and
  // the rest of the record is still stored.
  TextToFont(std::u16string(t[1]).c_str(), &a.Font);
  a.Color = static_cast<uint32_t>(t.Int(2));
  TextToTextSize(std::u16string(t[3]).c_str(), &a.TextSize);
  TextToTextBox(std::u16string(t[4]).c_str(), &a.TextBox);
  TextToScaleCtrl(std::u16string(t[5]).c_str(), &a.ScaleCtrl);
  a.Rotation = t.Real(6);
  a.Mask = t.Byte(7);
  a.TextAlign = t.Int(8);
  // The parts keep their size words even when their text did not parse.
  a.Font.Size = kFontFaceSize;
  a.TextSize.Size = kTextSizeSize;
  a.TextBox.Size = kTextBoxSize;
  PutValueRecord(record, a);
  return 1;
}
