// The record search: type groups (text, integer, 64-bit integer, real,
// degree, fraction, decimal, numeric, date, none, other) and their match modes.
#include "db/search/KvtDbSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "db/KvtDb.h"
#include "db/KvtDbDateText.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "util/HxAngle.h"
#include "util/HxConf.h"
#include "util/HxKana.h"
#include "util/HxOptionalApi.h"
#include "util/HxRegExpression.h"
#include "util/HxTextMatch.h"

namespace {

enum class Group { Text, Int, Int64, Real, Degree, Fraction, Decimal, Numeric, Date, None, Other };

constexpr double kNoDate = 2958466.0;
constexpr LCID kUserLocale = 0x0400;
constexpr int kCanonicalCap = 2048;
constexpr int kCompareCap = 8000;
constexpr int kJoinedCap = 8192;  // joined link texts: 8,191 units
// Longest regular-expression key compiled; a longer one is searched as text.
constexpr size_t kMaxPatternUnits = 1000;

Group GroupOf(int type) {
  switch (type) {
    case kFtString: return Group::Text;
    case kFtInteger: return Group::Int;
    case kFtInteger64: return Group::Int64;
    case kFtReal: return Group::Real;
    case kFtDegree: return Group::Degree;
    case kFtFraction: return Group::Fraction;
    case kFtDecimal: return Group::Decimal;
    case kFtNumeric: return Group::Numeric;
    case kFtDateTime: return Group::Date;
    case kFtBlob:
    case kFtDbInDb: return Group::None;
    default: return Group::Other;
  }
}

int64_t ParseLeadingInt(const char16_t* s) {
  if (!s) return 0;
  while (*s == u' ' || *s == u'\t') ++s;
  bool negative = false;
  if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
  // A key past the 64-bit range stands for the nearest end of it.
  constexpr uint64_t kMagnitudeOfMin = uint64_t{1} << 63;
  uint64_t v = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    const uint64_t digit = static_cast<uint64_t>(*s - u'0');
    if (v > (kMagnitudeOfMin - digit) / 10) {
      v = kMagnitudeOfMin;
      break;
    }
    v = v * 10 + digit;
  }
  if (negative) return v >= kMagnitudeOfMin ? INT64_MIN : -static_cast<int64_t>(v);
  return v >= kMagnitudeOfMin ? INT64_MAX : static_cast<int64_t>(v);
}

// The C library's reading of the text's leading ASCII part; 0 when no number starts it.
double ParseDouble(std::u16string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] <= 0x7F) ++n;
  char small[256];
  std::string big;
  char* narrow = small;
  if (n >= sizeof small) {
    big.resize(n + 1);
    narrow = big.data();
  }
  for (size_t i = 0; i < n; ++i) narrow[i] = static_cast<char>(s[i]);
  narrow[n] = 0;
  char* end = nullptr;
  const double v = std::strtod(narrow, &end);
  return end == narrow ? 0.0 : v;
}

struct Fraction {
  int32_t num = 0;
  int32_t den = 0;
};

Fraction ParseFraction(const char16_t* key) {
  Fraction f;
  if (!key) return f;
  const std::u16string s(key);
  const size_t slash = s.find(u'/');
  if (slash == std::u16string::npos) return f;
  // Both terms as the 32-bit values they wrap to, the sign then moved to the
  // numerator in 64 bits: 1/2147483648 wraps to 1/-2^31 and is -1/2^31,
  // whose denominator stands for the largest one.
  int64_t num = static_cast<int32_t>(ParseLeadingInt(s.substr(0, slash).c_str()));
  int64_t den = static_cast<int32_t>(ParseLeadingInt(s.substr(slash + 1).c_str()));
  if (den < 0) {
    num = -num;
    den = -den;
  }
  f.num = static_cast<int32_t>(std::clamp<int64_t>(num, INT32_MIN, INT32_MAX));
  f.den = static_cast<int32_t>(std::min<int64_t>(den, INT32_MAX));
  return f;
}

bool IsRegexMode(KvtDbMatch m) {
  return m == KvtDbMatch::RegexAnywhere || m == KvtDbMatch::RegexAtStart || m == KvtDbMatch::RegexWhole;
}

// The equality codes of the number groups (2 and 8).
bool IsNumberEqual(KvtDbMatch m) { return m == KvtDbMatch::NumberEqual || m == KvtDbMatch::Equal; }

// The other group reads code 1 as "the texts differ".
constexpr KvtDbMatch kOtherDiffers = KvtDbMatch::TextBeginsWith;

// Number-group rule: m on the three-way result (c < 0, 0, > 0); unordered
// doubles give only "differs".
bool NumberRule(KvtDbMatch m, int c, bool unordered) {
  if (unordered) return m == KvtDbMatch::NotEqual;
  switch (m) {
    case KvtDbMatch::NumberGreater: case KvtDbMatch::Greater: return c > 0;
    case KvtDbMatch::NumberAtLeast: case KvtDbMatch::AtLeast: return c >= 0;
    case KvtDbMatch::NumberEqual: case KvtDbMatch::Equal: return c == 0;
    case KvtDbMatch::NumberAtMost: case KvtDbMatch::AtMost: return c <= 0;
    case KvtDbMatch::NumberLess: case KvtDbMatch::Less: return c < 0;
    case KvtDbMatch::NotEqual: return c != 0;
    default: return false;
  }
}

template <typename T>
int Three(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

bool TextRule(KvtDbMatch m, const std::u16string& v, const std::u16string& k, HxRegExpression* regex) {
  switch (m) {
    case KvtDbMatch::TextEqual: case KvtDbMatch::Equal: return v == k;
    case KvtDbMatch::TextBeginsWith:
      return !k.empty() && v.size() >= k.size() && v.compare(0, k.size(), k) == 0;
    case KvtDbMatch::TextEndsWith:
      return !k.empty() && v.size() >= k.size() && v.compare(v.size() - k.size(), k.size(), k) == 0;
    case KvtDbMatch::TextContains: return v.find(k) != std::u16string::npos;
    case KvtDbMatch::TextNotContains: return v.find(k) == std::u16string::npos;
    case KvtDbMatch::NotEqual: return v != k;
    case KvtDbMatch::Greater: return v > k;
    case KvtDbMatch::AtLeast: return v >= k;
    case KvtDbMatch::AtMost: return v <= k;
    case KvtDbMatch::Less: return v < k;
    case KvtDbMatch::RegexAnywhere: case KvtDbMatch::RegexAtStart: case KvtDbMatch::RegexWhole:
      // The matcher numbers its three modes from 0 in the same order.
      if (regex) return regex->Match(v, static_cast<int>(m) - static_cast<int>(KvtDbMatch::RegexAnywhere)) != 0;
      // A key that is no valid pattern: contains, begins with, equals.
      if (k.empty()) return v.empty();
      if (m == KvtDbMatch::RegexWhole) return v == k;
      {
        const char16_t* at = HxFindNoCase(v.c_str(), k.c_str());
        return at && (m == KvtDbMatch::RegexAnywhere || at == v.c_str());
      }
    case KvtDbMatch::LooseEqual:
      return HxCompareText(v.c_str(), k.c_str(), HX_CMP_IGNORECASE | HX_CMP_IGNORENONSPACE | HX_CMP_IGNORESYMBOLS |
                                                 HX_CMP_IGNOREKANATYPE | HX_CMP_IGNOREWIDTH) == 2;
    case KvtDbMatch::KanaContains: return v.find(k) != std::u16string::npos;
    default: return false;
  }
}

// A record's value as the groups read it.
struct Value {
  bool ok = false;
  std::u16string text;
  int64_t i = 0;
  double d = 0;
  Fraction fr;
  DECIMAL dec{};
};

// What a search settles before the first record: the definitions, the group
// that decides the comparisons and the match mode after the numbering rule.
struct Plan {
  KvtDbField* field = nullptr;  // the searched field's definition in use
  KvtDbField* ref = nullptr;    // the reference field's definition
  int refIndex = -1;            // -1: the key is compared
  int type = 0;
  Group group = Group::Other;
  KvtDbMatch mode = KvtDbMatch::TextEqual;
  // The number groups compare the values' canonical texts read back for
  // these modes (1, 2, 3 and 5).
  bool canonical = false;
  int follow = 0;
  int depth = 1;
};

// Steps 1 to 5 of a search: -1 when it cannot start, else 1 with the plan.
int MakePlan(KvtDb& t, int field, int modeCode, const char16_t* key, int refField, int followLinks, Plan& p) {
  _DBFIELD_DATA resolved;
  if (t.ResolveField(field, &resolved, kDbSearchLinkDepth) <= 0) return -1;
  p.field = followLinks && resolved.pField ? resolved.pField : t.GetField(field);
  if (!p.field) return -1;
  p.ref = refField >= 0 ? t.GetField(refField) : nullptr;
  if (!key && !p.ref) return -1;
  p.refIndex = p.ref ? refField : -1;

  p.mode = static_cast<KvtDbMatch>(modeCode % kDbMatchTextNumbering);
  const int h = modeCode / kDbMatchTextNumbering;
  int type = p.field->Type;
  if (type != kFtDegree && type != kFtFraction && type != kFtDecimal && type != kFtNumeric && type != kFtDateTime)
    type = GetBaseTypeOfCode(type);
  p.type = type;
  p.group = GroupOf(type);
  if (h == 1 && type != kFtString) {
    if (p.mode == KvtDbMatch::NumberGreater) p.mode = KvtDbMatch::Equal;
    else if (static_cast<int>(p.mode) >= static_cast<int>(KvtDbMatch::TextBeginsWith) &&
             static_cast<int>(p.mode) <= static_cast<int>(KvtDbMatch::TextNotContains))
      p.group = Group::Text;
  }
  const KvtDbMatch m = p.mode;
  p.canonical = m == KvtDbMatch::NumberAtLeast || m == KvtDbMatch::NumberEqual || m == KvtDbMatch::NumberAtMost ||
                m == KvtDbMatch::NotEqual;
  p.follow = followLinks;
  p.depth = followLinks ? kDbSearchLinkDepth : 1;
  return 1;
}

// The key text as the group compares it: kana folded for KanaContains, the
// BOOL and Mask words "ON" and "OFF" as 1 and 0.
std::u16string KeyText(const Plan& p, const char16_t* key) {
  std::u16string text = key ? key : u"";
  if (p.group == Group::Text && p.mode == KvtDbMatch::KanaContains) text = HxHalfToFullKana(text);
  if (p.group == Group::Other && GetBaseTypeOfCode(p.type) == kFtBool) {
    if (HxCompareText(text.c_str(), u"ON", HX_CMP_IGNORECASE) == 2 && text.size() == 2) text = u"1";
    else if (text.size() == 3 && HxCompareText(text.c_str(), u"OFF", HX_CMP_IGNORECASE) == 2) text = u"0";
  }
  return text;
}

// The key as the group reads it, once per search.
Value ReadKey(const Plan& p, const char16_t* key, const std::u16string& keyText, HxOptionalApi& api) {
  Value k;
  k.ok = true;
  k.text = keyText;
  switch (p.group) {
    case Group::Int: k.i = static_cast<int32_t>(ParseLeadingInt(keyText.c_str())); break;
    case Group::Int64: k.i = ParseLeadingInt(keyText.c_str()); break;
    case Group::Real: case Group::Numeric: k.d = ParseDouble(keyText); break;
    case Group::Degree: k.d = HxParseDegrees(keyText.c_str()); break;
    case Group::Fraction: k.fr = ParseFraction(key); break;
    case Group::Decimal:
      if (!key || HxVarDecFromStr(api, keyText.c_str(), kUserLocale, 0, &k.dec) < 0) k.dec = DECIMAL{};
      break;
    case Group::Date: k.d = keyText.empty() ? kNoDate : TextToDateTime(keyText, p.field->DateTimeTypeEx); break;
    default: break;
  }
  return k;
}

// Reads one field of a record (the searched field, or the reference field)
// as the plan's group compares it.
class RecordReader {
public:
  RecordReader(KvtDb& table, const Plan& plan, HxOptionalApi& api)
      : t(table), p(plan), api(api), buffer(kJoinedCap) {}

  Value Read(int fi, int r, bool isRef) {
    switch (p.group) {
      case Group::Text: return ReadText(fi, r, isRef);
      case Group::Other: return ReadCompareText(fi, r);
      case Group::Numeric: return ReadNumeric(fi, r);
      default: break;
    }
    if (p.canonical && p.group == Group::Degree) {
      Value v;
      v.ok = t.GetTextDegreesEx(fi, r, &v.d, p.depth) != 0;
      return v;
    }
    if (p.canonical && (p.group == Group::Real || p.group == Group::Decimal || p.group == Group::Date))
      return ReadCanonicalNumber(fi, r, isRef ? p.ref : p.field);
    return ReadStored(fi, r);
  }

private:
  std::pair<bool, std::u16string> CanonicalText(int fi, int r, int cap) {
    if (!t.GetText(fi, r, buffer.data(), cap, p.follow)) return {false, {}};
    return {true, std::u16string(buffer.data())};
  }

  Value ReadText(int fi, int r, bool isRef) {
    Value v;
    // A text field (the searched one, or a text reference field) gives the
    // value of the search; other types their canonical texts.
    const bool searchValue = isRef ? p.ref && GetBaseTypeOfCode(p.ref->Type) == kFtString : p.type == kFtString;
    if (searchValue) {
      _DBFIELD_DATA d;
      if (!t.GetData(fi, r, &d, p.depth) || !d.pField) return v;
      if (d.pValue && d.pField->GetStorageType() == kFtString && d.pField != t.GetField(fi)) {
        // Through a link every linked record's text counts, joined by blanks
        // as they show.
        if (!t.GetTextJoinedEx(fi, r, buffer.data(), kJoinedCap, p.depth)) return v;
        v.text = buffer.data();
      } else if (d.pValue && d.pField->GetStorageType() == kFtString) {
        v.text = static_cast<const char16_t*>(d.pValue);
      } else {
        auto [ok, s] = CanonicalText(fi, r, kCanonicalCap);
        if (!ok) return v;
        v.text = s;
      }
    } else {
      auto [ok, s] = CanonicalText(fi, r, kCanonicalCap);
      if (!ok) return v;
      v.text = s;
    }
    if (p.mode == KvtDbMatch::KanaContains) v.text = HxHalfToFullKana(v.text);
    v.ok = true;
    return v;
  }

  Value ReadCompareText(int fi, int r) {
    Value v;
    if (!t.GetSearchText(fi, r, buffer.data(), kCompareCap, p.follow)) return v;
    v.text = buffer.data();
    v.ok = true;
    return v;
  }

  Value ReadNumeric(int fi, int r) {
    Value v;
    std::u16string_view s;
    if (!t.GetTextViewEx(fi, r, buffer.data(), 1000, p.depth, &s)) return v;
    // Equality compares the texts, the order modes their numbers.
    if (IsNumberEqual(p.mode)) v.text = s;
    else v.d = ParseDouble(s);
    v.ok = true;
    return v;
  }

  // A real, decimal or date value's canonical text read back.
  Value ReadCanonicalNumber(int fi, int r, const KvtDbField* def) {
    Value v;
    auto [ok, s] = CanonicalText(fi, r, 1000);
    if (!ok) return v;
    v.ok = true;
    if (p.group == Group::Real) v.d = ParseDouble(s);
    else if (p.group == Group::Date)
      v.d = s.empty() ? 0.0 : TextToDateTime(s, def ? def->DateTimeTypeEx : p.field->DateTimeTypeEx);
    else if (HxVarDecFromStr(api, s.c_str(), kUserLocale, 0, &v.dec) < 0) v.ok = false;
    return v;
  }

  // The stored value, widened to the group's number.
  Value ReadStored(int fi, int r) {
    Value v;
    _DBFIELD_DATA d;
    if (!t.GetData(fi, r, &d, p.depth) || !d.pField || !d.pValue) {
      if (p.group == Group::Date) v.ok = true;  // a value without a date
      return v;
    }
    const int storage = d.pField->GetStorageType();
    const void* at = d.pValue;
    v.ok = true;
    switch (p.group) {
      case Group::Int:
      case Group::Int64:
        if (storage == kFtInteger64) std::memcpy(&v.i, at, 8);
        else if (storage == kFtReal) {
          double x;
          std::memcpy(&x, at, 8);
          v.i = static_cast<int64_t>(std::isfinite(x) && std::fabs(x) < 9e18 ? x : 0);
        } else {
          int32_t x;
          std::memcpy(&x, at, 4);
          v.i = x;
        }
        break;
      case Group::Real:
      case Group::Degree:
      case Group::Date:
        if (storage == kFtReal || storage == kFtDegree || storage == kFtDateTime || storage == kFtRotation)
          std::memcpy(&v.d, at, 8);
        else if (storage == kFtInteger64) {
          int64_t x;
          std::memcpy(&x, at, 8);
          v.d = static_cast<double>(x);
        } else {
          int32_t x;
          std::memcpy(&x, at, 4);
          v.d = x;
        }
        break;
      case Group::Fraction:
        if (storage == kFtFraction) std::memcpy(&v.fr, at, 8);
        else v.ok = false;
        break;
      case Group::Decimal:
        if (storage == kFtDecimal) std::memcpy(&v.dec, at, sizeof(DECIMAL));
        else v.ok = false;
        break;
      default: v.ok = false;
    }
    return v;
  }

  KvtDb& t;
  const Plan& p;
  HxOptionalApi& api;
  std::vector<char16_t> buffer;
};

bool IsNoDate(double d) { return d == 0 || d < -693959 || d > 2958465 || std::isnan(d); }

// Whether a record's value v matches the key (or the reference value) kv.
bool Matches(const Plan& p, const Value& v, const Value& kv, HxRegExpression* regex, HxOptionalApi& api) {
  const KvtDbMatch m = p.mode;
  switch (p.group) {
    case Group::Text: return TextRule(m, v.text, kv.text, regex);
    case Group::Other:
      if (m == KvtDbMatch::TextEqual || m == KvtDbMatch::Equal) return v.text == kv.text;
      return m == kOtherDiffers ? v.text != kv.text : false;
    case Group::Int:
    case Group::Int64: return NumberRule(m, Three(v.i, kv.i), false);
    case Group::Real:
    case Group::Degree: return NumberRule(m, Three(v.d, kv.d), std::isnan(v.d) || std::isnan(kv.d));
    case Group::Numeric:
      return IsNumberEqual(m) ? v.text == kv.text
                              : NumberRule(m, Three(v.d, kv.d), std::isnan(v.d) || std::isnan(kv.d));
    case Group::Date:
      if (IsNoDate(v.d)) return IsNumberEqual(m) && kv.d == 0;
      return NumberRule(m, Three(v.d, kv.d), std::isnan(kv.d));
    case Group::Fraction: {
      if (IsNumberEqual(m)) return v.fr.num == kv.fr.num && v.fr.den == kv.fr.den;
      if (m == KvtDbMatch::NotEqual) return v.fr.num != kv.fr.num || v.fr.den != kv.fr.den;
      const double a = static_cast<double>(v.fr.num) / v.fr.den;
      const double b = static_cast<double>(kv.fr.num) / kv.fr.den;
      return NumberRule(m, Three(a, b), std::isnan(a) || std::isnan(b));
    }
    case Group::Decimal: {
      const HRESULT c = HxVarDecCmp(api, &v.dec, &kv.dec);  // 0 less, 1 equal, 2 greater
      return NumberRule(m, static_cast<int>(c) - 1, c < 0 || c > 2);
    }
    case Group::None: break;
  }
  return false;
}

}  // namespace

int KvtDbSearchRecords(KvtDb& t, int field, int modeCode, const char16_t* key, int refField,
                       const uint8_t* candidates, std::vector<int>& result, int followLinks) {
  Plan p;
  if (MakePlan(t, field, modeCode, key, refField, followLinks, p) < 0) return -1;
  if (p.group == Group::None) return 0;
  HxOptionalApi& api = HxOptionalApi::Instance();

  const std::u16string keyText = KeyText(p, key);
  std::unique_ptr<HxRegExpression> regex;
  if (p.group == Group::Text && key && IsRegexMode(p.mode) && keyText.size() <= kMaxPatternUnits) {
    regex = std::make_unique<HxRegExpression>();
    if (!regex->SetPattern(keyText)) regex.reset();
  }
  const Value k = ReadKey(p, key, keyText, api);

  RecordReader reader(t, p, api);
  const int count = t.GetRecordCount();
  Value reference;  // the reference field's value of the record, in the key's place
  int found = 0;
  // A regular expression from a user may backtrack for long on every record:
  // the whole search has a time limit ("DbSearch" "RegexSeconds"), past which
  // it fails as a search that cannot run.
  using Clock = std::chrono::steady_clock;
  const bool timed = p.group == Group::Text && IsRegexMode(p.mode);
  const Clock::time_point deadline =
      timed ? Clock::now() + std::chrono::milliseconds(
                                 int64_t{1000} * std::clamp(HxConfGetInt(u"DbSearch", u"RegexSeconds", 10), 1, 86400))
            : Clock::time_point::max();
  for (int r = 1; r <= count; ++r) {
    if (timed && Clock::now() > deadline) {
      result.resize(result.size() - static_cast<size_t>(found));
      return -1;
    }
    if (candidates && !candidates[r]) continue;
    if (!t.IsRecordValid(r)) continue;
    if (p.refIndex >= 0) {
      reference = reader.Read(p.refIndex, r, true);
      if (!reference.ok) continue;
      if (p.group == Group::Int) reference.i = static_cast<int32_t>(reference.i);
      if (p.group == Group::Text && regex && reference.text.size() <= kMaxPatternUnits)
        regex->SetPattern(reference.text);
    }
    const Value& kv = p.refIndex >= 0 ? reference : k;
    const Value v = reader.Read(field, r, false);
    if (!v.ok) continue;
    if (Matches(p, v, kv, regex.get(), api)) {
      result.push_back(r);
      ++found;
    } else if (regex && regex->LastMatchFailed()) {
      // The engine gave up on a runaway pattern: the search fails as a whole.
      result.resize(result.size() - static_cast<size_t>(found));
      return -1;
    }
  }
  return found;
}
