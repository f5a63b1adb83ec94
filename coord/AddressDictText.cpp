/*
 * Reduces Japanese address texts to one spelling and compares them. NormalizeAddress evens out
 * widths, dashes and commas. NormalizeForMatch first passes the text through KanjiDigitsToNumerals
 * and then drops kana that spellings may or may not include; MatchTownName expects both of its
 * texts in that form. The functions that fill a caller's buffer return 0 and write nothing for a
 * null buffer or a size below 1; otherwise they end the text with a zero and cut what does not
 * fit.
 */
#include "coord/AddressDictText.h"

#include "util/HxKana.h"
#include "util/HxVariant.h"

#include <vector>

namespace {

constexpr std::u16string_view kKanjiNumerals = u"〇一二三四五六七八九十";
constexpr std::u16string_view kSmallKana = u"ァィゥェォヵヶッャュョ";
constexpr std::u16string_view kConnectiveKatakana = u"カガケノツヤ";
constexpr std::u16string_view kConnectiveHiragana = u"かがのけやつ";
constexpr std::u16string_view kDashes = u"―‐－ー";
constexpr std::u16string_view kDroppedCommas = u"，、";
constexpr char16_t kTen = u'十';
constexpr char16_t kAza = u'字';
constexpr char16_t kNo = u'ノ';

bool In(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; }

// The digit of 〇..九, a full-width or an ASCII digit; -1 otherwise.
int DigitOf(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10;
  const size_t k = kKanjiNumerals.find(c);
  // 十 sits at index 10 of the numerals and has no digit value, so the k < 10 test leaves it to the
  // callers.
  return k != std::u16string_view::npos && k < 10 ? static_cast<int>(k) : -1;
}

}  // namespace

bool IsNumeralChar(char16_t c) { return (c >= 0xFF10 && c <= 0xFF19) || In(kKanjiNumerals, c); }
bool IsHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3093; }
bool IsKatakana(char16_t c) { return c >= 0x30A1 && c <= 0x30F3; }
bool IsSmallKana(char16_t c) { return In(kSmallKana, c); }
bool IsConnectiveKatakanaAt(std::u16string_view s, size_t i) {
  return i < s.size() && In(kConnectiveKatakana, s[i]) && i > 0 && i + 1 < s.size() && !IsKatakana(s[i - 1]) &&
         !IsKatakana(s[i + 1]);
}
bool IsSameChar(char16_t a, char16_t b) { return a == b || HxSameVariant(a, b) != 0; }
bool IsSameOrKanaPair(char16_t a, char16_t b) {
  return IsSameChar(a, b) || (IsHiragana(a) && a + 0x60 == b) || (IsHiragana(b) && b + 0x60 == a);
}

int KanjiNumber(const char16_t* text) {
  if (!text) return 0;
  int value = 0;
  bool afterTen = false;
  for (; *text; ++text) {
    const int d = DigitOf(*text);
    if (d >= 0) {
      // In 二十三 the value runs 2, 20, 23: 十 multiplies what came before, and the digit after it is
      // added. Without a ten between them digits shift left, so 一〇五 gives 105.
      value = afterTen ? value + d : value * 10 + d;
      afterTen = false;
    } else if (*text == kTen) {
      value = (value ? value : 1) * 10;
      afterTen = true;
    } else {
      break;
    }
    if (value > 100000000) break;  // keeps absurd runs of digits from overflowing
  }
  return value;
}

int KanjiDigitsToNumerals(const char16_t* chars, int n, char16_t* out, int size) {
  if (!out || size <= 0) return 0;
  int w = 0;
  auto put = [&](char16_t c) {
    // A 十 may write two characters in one pass of the loop, so the limit is tested for each
    // character as well as in the loop condition.
    if (w < size - 4) out[w++] = c;
  };
  bool afterDigit = false;
  for (int i = 0; chars && i < n && w < size - 4; ++i) {
    const char16_t c = chars[i];
    const size_t k = kKanjiNumerals.find(c);
    if (k >= 1 && k <= 9) {
      put(static_cast<char16_t>(0xFF10 + k));
      afterDigit = true;
    } else if (c == kTen) {
      const bool last = i + 1 == n;
      if (afterDigit) {
        // After a digit, 十 writes a zero only as the last character: 二十 gives ２０, while in 二十三 it
        // writes nothing and 三 supplies the units, giving ２３.
        if (last) put(0xFF10);
      } else {
        put(0xFF11);
        if (last || !IsNumeralChar(chars[i + 1])) put(0xFF10);
        afterDigit = true;
      }
    } else {
      put(c);
      afterDigit = false;
    }
  }
  out[w] = 0;
  return w;
}

int NormalizeAddress(const char16_t* text, char16_t* out, int size) {
  if (!out || size <= 0) return 0;
  int w = 0;
  if (text) {
    while (*text && (IsWhite(*text) || *text == u',')) ++text;
    for (; *text && w < size - 2; ++text) {
      const char16_t c = *text;
      const char16_t full = HxToFullWidthChar(c);
      if (full != c) out[w++] = full;
      else if (In(kDashes, c)) out[w++] = u'―';
      else if (!In(kDroppedCommas, c)) out[w++] = c;
    }
    while (w > 0 && IsWhite(out[w - 1])) --w;
  }
  out[w] = 0;
  return w;
}

int NormalizeForMatch(const char16_t* text, char16_t* out, int size, int* map) {
  if (!out || size <= 0) return 0;
  char16_t t[256];
  const int len = KanjiDigitsToNumerals(text, text ? static_cast<int>(std::char_traits<char16_t>::length(text)) : 0,
                                        t, 256);
  // map counts positions in t with the prefix included, so after a skipped 大字 the first entry is
  // 2.
  int i = (len >= 2 && t[0] == u'大' && t[1] == u'字') ? 2 : 0;
  int w = 0;
  char16_t prev = 0;
  for (; i < len && w < size - 2; ++i) {
    const char16_t c = t[i];
    const char16_t next = i + 1 < len ? t[i + 1] : 0;
    // prev is the last character kept, before its change to katakana; next is the raw one that
    // follows. A connective at either end has only one neighbour and stays. 霞ケ関 becomes 霞関, and so
    // does 霞ヶ関, because small kana go wherever they stand.
    const bool between = prev != 0 && next != 0;
    bool drop = In(kSmallKana, c);
    if (!drop && In(kConnectiveKatakana, c)) drop = between && !IsKatakana(prev) && !IsKatakana(next);
    if (!drop && In(kConnectiveHiragana, c)) drop = between && !IsHiragana(prev) && !IsHiragana(next);
    if (!drop && c == u'之') drop = between;
    if (drop) continue;
    if (map) map[w] = i;
    out[w++] = IsHiragana(c) ? static_cast<char16_t>(c + 0x60) : c;
    prev = c;
  }
  out[w] = 0;
  return w;
}

std::u16string NormalizeForMatch(std::u16string_view text) {
  // A view need not end in a zero, so the text is copied to get one; a zero inside it ends the
  // text.
  std::u16string in(text.substr(0, 1022));
  char16_t out[1024];
  const int n = NormalizeForMatch(in.c_str(), out, 1024, nullptr);
  return std::u16string(out, static_cast<size_t>(n));
}

int MatchTownName(std::u16string_view text, std::u16string_view name) {
  const int n = static_cast<int>(text.size());
  const int m = static_cast<int>(name.size());
  if (n < m || m == 0) return 0;
  std::vector<char> textMarked(static_cast<size_t>(n), 0), nameMarked(static_cast<size_t>(m), 0);
  int matched = 0;
  int lastName = -1;
  for (int i = 0; i < n && i < 16; ++i) {
    // Gives up once two text characters have found no partner in the name.
    if (i - matched > 1) return 0;
    // The search starts after the last matched name character, so matches keep the order of the
    // name and may skip some of its characters.
    for (int s = lastName + 1; s < m; ++s) {
      if (IsSameChar(text[static_cast<size_t>(i)], name[static_cast<size_t>(s)])) {
        textMarked[static_cast<size_t>(i)] = 1;
        nameMarked[static_cast<size_t>(s)] = 1;
        lastName = s;
        ++matched;
        break;
      }
    }
    if (lastName == m - 1 || matched >= m) break;
  }
  int optional = 0;
  for (int s = 0; s < m; ++s) {
    if (nameMarked[static_cast<size_t>(s)]) continue;
    if (name[static_cast<size_t>(s)] != kAza && name[static_cast<size_t>(s)] != kNo) return 0;
    ++optional;
  }
  // Equals the number of matched characters. Name 字山川 against text 山川町 leaves only 字 unmatched, so
  // e is 3 - 1 = 2. It cannot pass m, and so not n either, which keeps the index below in range.
  const int e = m - optional;
  for (int i = 0; i < e; ++i) {
    const char16_t c = text[static_cast<size_t>(i)];
    if (!textMarked[static_cast<size_t>(i)] && c != kAza && c != kNo) return 0;
  }
  return e;
}
