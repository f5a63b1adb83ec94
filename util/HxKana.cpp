/*
 * Converts text between half-width and full-width forms one UTF-16 unit at a time. Widening goes
 * through the character's code page 932 byte, while narrowing uses a switch and a table derived
 * from the same kana string. The text functions loop over these steps: widening lets FoldMark
 * alter the last character already written, and narrowing may add a second one for a sound mark.
 * The buffer forms build a string first and hand it to CopyOut. HxFoldWidth and
 * HxToFullWidthDigits never ask for the code page.
 */
#include "util/HxKana.h"

#include "util/HxCharWidth.h"
#include "util/HxCodePage.h"
#include "util/HxCodePage932.h"
#include "util/HxWideText.h"

#include <array>

namespace {

// Full-width forms of the half-width katakana and signs U+FF61..U+FF9F
// (code page 932 bytes 0xA1..0xDF), in code order.
constexpr std::u16string_view kHalfKanaFull =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
// The string is indexed by code minus 0xA1 or 0xFF61 with no further check, so a character lost or
// added here would shift or overrun every later lookup.
static_assert(kHalfKanaFull.size() == 0xFF9F - 0xFF61 + 1);

// The kana tables, in the order of the syllabary.
constexpr std::u16string_view kVoicedHira = u"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
// Form and base tables pair by position: が and か both stand at index 0. An edit to one needs the
// same edit in its partner.
constexpr std::u16string_view kVoicedHiraBase = u"かきくけこさしすせそたちつてとはひふへほ";
constexpr std::u16string_view kVoicedKata = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
constexpr std::u16string_view kVoicedKataBase = u"カキクケコサシスセソタチツテトハヒフヘホ";
constexpr std::u16string_view kSemiHira = u"ぱぴぷぺぽ";
constexpr std::u16string_view kSemiHiraBase = u"はひふへほ";
constexpr std::u16string_view kSemiKata = u"パピプペポ";
constexpr std::u16string_view kSemiKataBase = u"ハヒフヘホ";

constexpr char16_t kFirstHiragana = 0x3041, kLastHiragana = 0x3093;  // ぁ..ん, the range of _ismbchira
constexpr char16_t kKataFirst = 0x30A0, kKataLast = 0x30FF;
// Distance from a hiragana to its katakana: は U+306F plus 0x60 is ハ U+30CF.
constexpr char16_t kHiraToKata = 0x60;

bool CodePageIs932() { return HxNarrowCodePageInUse() == HX_CP_SJIS; }
bool IsHiragana(char16_t c) { return c >= kFirstHiragana && c <= kLastHiragana; }
bool InTable(std::u16string_view table, char16_t c) { return table.find(c) != std::u16string_view::npos; }

// _mbbtombc on the Unicode side: the full-width form of a code page 932 single byte.
char16_t SingleByteToFull(int b) {
  // These signs must be taken before the ASCII range below, which would give them the plain offset
  // form, such as U+FF02 for the double quote.
  switch (b) {
    case ' ': return 0x3000;
    case '"': return 0x201D;
    case '\'': return 0x2019;
    case '`': return 0x2018;
    case '\\': return 0xFFE5;
    case '~': return 0xFFE3;
    default: break;
  }
  // 'A' 0x41 plus 0xFEE0 is U+FF21.
  if (b > 0x20 && b < 0x7F) return static_cast<char16_t>(b + 0xFEE0);
  if (b >= 0xA1 && b <= 0xDF) return kHalfKanaFull[static_cast<size_t>(b - 0xA1)];
  return 0;
}

// Half-width forms of the katakana U+30A0..U+30FF (0: none).
const std::array<char16_t, kKataLast - kKataFirst + 1>& KatakanaToHalf() {
  static const auto table = [] {
    std::array<char16_t, kKataLast - kKataFirst + 1> t{};
    const auto set = [&t](char16_t full, char16_t half) {
      // Drops the signs outside the katakana block, such as 。 and ゛; DoubleByteToHalf answers
      // those in its switch.
      if (full >= kKataFirst && full <= kKataLast) t[full - kKataFirst] = half;
    };
    for (size_t i = 0; i < kHalfKanaFull.size(); ++i) set(kHalfKanaFull[i], static_cast<char16_t>(0xFF61 + i));
    // Copies the base's entry, so the loop above must have run first: ガ takes the ｶ already stored
    // for カ.
    for (size_t i = 0; i < kVoicedKata.size(); ++i) set(kVoicedKata[i], t[kVoicedKataBase[i] - kKataFirst]);
    for (size_t i = 0; i < kSemiKata.size(); ++i) set(kSemiKata[i], t[kSemiKataBase[i] - kKataFirst]);
    set(u'ヴ', u'ｳ');
    set(u'ヮ', u'ﾜ');
    set(u'ヵ', u'ｶ');
    set(u'ヶ', u'ｹ');
    set(u'ヰ', u'ｲ');
    set(u'ヱ', u'ｴ');
    return t;
  }();
  return table;
}

// _mbctombb on the Unicode side: the half-width form of a double-byte
// character, 0 when it has none.
char16_t DoubleByteToHalf(char16_t c) {
  switch (c) {
    case 0x3000: return u' ';
    case 0x201D: return u'"';
    case 0x2019: return u'\'';
    case 0x2018: return u'`';
    case 0xFFE5: return u'\\';
    case 0xFFE3: return u'~';
    case 0x3002: return 0xFF61;
    case 0x300C: return 0xFF62;
    case 0x300D: return 0xFF63;
    case 0x3001: return 0xFF64;
    case 0x309B: return HX_HALF_VOICED_MARK;
    case 0x309C: return HX_HALF_SEMIVOICED_MARK;
    default: break;
  }
  if (c > 0xFF00 && c < 0xFF5F) {
    const char16_t ascii = static_cast<char16_t>(c - 0xFEE0);
    // These five have other full-width images (see SingleByteToFull).
    return (ascii == u'"' || ascii == u'\'' || ascii == u'`' || ascii == u'\\' || ascii == u'~') ? 0 : ascii;
  }
  // Hiragana share the katakana table. Whether they may be converted at all has been settled by
  // the caller.
  if (IsHiragana(c)) c = static_cast<char16_t>(c + kHiraToKata);
  if (c >= kKataFirst && c <= kKataLast) return KatakanaToHalf()[c - kKataFirst];
  return 0;
}

}  // namespace

char16_t HxToFullWidthChar(char16_t c) {
  if (!CodePageIs932()) return c;
  // A character the code page lacks stays as it is (it would otherwise come
  // back as a full-width question mark).
  const int code = HxCp932CodeOf(c);
  // A code above 0xFF is a double-byte character, so it is already wide. ｱ has code 0xB1, giving
  // index 16 of the kana string, ア.
  if (code < 0 || code > 0xFF) return c;
  const char16_t full = SingleByteToFull(code);
  return full ? full : c;
}

char16_t HxToHalfWidthChar(char16_t c, int alsoHiragana) {
  // Stands before the code page test, so these dashes change under every code page, and ー gives
  // "-" and not the ｰ of the table.
  if (c == 0x30FC || (c >= 0x2010 && c <= 0x2015)) return u'-';
  if (!CodePageIs932()) return c;
  if (HxCp932CodeOf(c) <= 0xFF) return c;  // single-byte, or lacking
  if (IsHiragana(c) && !alsoHiragana) return c;
  const char16_t half = DoubleByteToHalf(c);
  return half ? half : c;
}

int HxToHalfWidthKana(char16_t c, int alsoHiragana, char16_t out[2]) {
  out[0] = HxToHalfWidthChar(c, alsoHiragana);
  // An unconverted character must not gain a mark: が stays alone when hiragana are not asked for.
  // out[1] is set only when the answer is 2, as for ガ, which gives ｶ and ﾞ.
  if (out[0] == c) return 1;
  if (InTable(kVoicedHira, c) || InTable(kVoicedKata, c)) {
    out[1] = HX_HALF_VOICED_MARK;
    return 2;
  }
  if (InTable(kSemiHira, c) || InTable(kSemiKata, c)) {
    out[1] = HX_HALF_SEMIVOICED_MARK;
    return 2;
  }
  return 1;
}

namespace {

// Folds a full-width sound mark into the base kana before it, when it has
// a voiced (semi-voiced) form in the tables.
bool FoldMark(std::u16string& out, char16_t mark) {
  // A mark that opens the text has nothing to join; false tells the caller to append it as a
  // character.
  if (out.empty()) return false;
  char16_t& prev = out.back();
  const auto fold = [&prev](std::u16string_view bases, std::u16string_view forms) {
    // Voiced forms are not among the bases, so a mark folds once: カ゛゛ becomes ガ゛.
    const size_t i = bases.find(prev);
    if (i == std::u16string_view::npos) return false;
    prev = forms[i];
    return true;
  };
  // Only full-width marks are recognised, so callers widen the character first. ハ is in both base
  // tables, and the mark decides between バ and パ.
  if (mark == HX_FULL_VOICED_MARK) return fold(kVoicedHiraBase, kVoicedHira) || fold(kVoicedKataBase, kVoicedKata);
  if (mark == HX_FULL_SEMIVOICED_MARK) return fold(kSemiHiraBase, kSemiHira) || fold(kSemiKataBase, kSemiKata);
  return false;
}

// Runs a string form into a caller's buffer (sized as the header says).
char16_t* CopyOut(const std::u16string& s, char16_t* dst) {
  if (!dst) return dst;
  s.copy(dst, s.size());
  // string::copy writes no terminator, hence the extra element the buffer needs.
  dst[s.size()] = 0;
  return dst;
}

}  // namespace

std::u16string HxHalfToFullKana(std::u16string_view src) {
  std::u16string out;
  out.reserve(src.size());
  for (char16_t c : src) {
    const char16_t w = HxToFullWidthChar(c);
    // The test sees widened text, so full-width か゛ in the source also becomes が, even when the
    // code page is not 932.
    if (!FoldMark(out, w)) out.push_back(w);
  }
  return out;
}

std::u16string HxFoldWidth(std::u16string_view src) {
  std::u16string out;
  out.reserve(src.size());
  for (char16_t c : src) {
    // Unlike DoubleByteToHalf, this takes the whole range, quotes, backslash and tilde included.
    if (c > 0xFF00 && c < 0xFF5F) c = static_cast<char16_t>(c - 0xFEE0);
    else if (c == 0x3000) c = u' ';
    else if (c >= 0xFF61 && c <= 0xFF9F) c = kHalfKanaFull[c - 0xFF61u];
    // ﾊﾟ arrives as ハ, then ゜, which turns the stored ハ into パ.
    if (!FoldMark(out, c)) out.push_back(c);
  }
  return out;
}

std::u16string HxFullToHalfKana(std::u16string_view src, int alsoHiragana) {
  std::u16string out;
  // Only a first guess: ガム gives three characters, and the string grows as needed.
  out.reserve(src.size());
  for (char16_t c : src) {
    if (HxIsHalfWidthChar(c)) {
      out.push_back(c);
      continue;
    }
    char16_t half[2];
    // The call fills the array and gives its length before append reads it.
    out.append(half, static_cast<size_t>(HxToHalfWidthKana(c, alsoHiragana, half)));
  }
  return out;
}

std::u16string HxToFullWidthDigits(std::u16string_view src) {
  std::u16string out(src);
  for (char16_t& c : out)
    if (c >= u'0' && c <= u'9') c = static_cast<char16_t>(c - u'0' + 0xFF10);
  return out;
}

// Narrows only digits: Ａ would give "A", fails the digit test and stays. Full-width digits stay
// too when the code page is not 932, as HxToHalfWidthChar then returns them unchanged.
std::u16string HxToHalfWidthDigits(std::u16string_view src) {
  std::u16string out(src);
  for (char16_t& c : out) {
    if (HxIsHalfWidthChar(c)) continue;
    const char16_t half = HxToHalfWidthChar(c, 0);
    if (half >= u'0' && half <= u'9') c = half;
  }
  return out;
}

// The result is complete before the first write to the destination.
char16_t* HxHalfToFullKana(const char16_t* src, char16_t* dst) { return CopyOut(HxHalfToFullKana(HxView(src)), dst); }
char16_t* HxFullToHalfKana(const char16_t* src, char16_t* dst, int alsoHiragana) {
  return CopyOut(HxFullToHalfKana(HxView(src), alsoHiragana), dst);
}
char16_t* HxToFullWidthDigits(const char16_t* src, char16_t* dst) {
  return CopyOut(HxToFullWidthDigits(HxView(src)), dst);
}
char16_t* HxToHalfWidthDigits(const char16_t* src, char16_t* dst) {
  return CopyOut(HxToHalfWidthDigits(HxView(src)), dst);
}
