// The record search: type groups (text, integer, 64-bit integer, real,
// degree, fraction, decimal, numeric, date, none, other) and their match modes.
#include "db/KvtDbSearch.h"

#include <cmath>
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
#include "util/HxKana.h"
#include "util/HxOptionalApi.h"
#include "util/HxRegExpression.h"
#include "util/HxTextMatch.h"

namespace {

enum class Group { Text, Int, Int64, Real, Degree, Fraction, Decimal, Numeric, Date, None, Other };

// One above the largest date that noDate accepts, so it sorts after every real date.
constexpr double kNoDate = 2958466.0;
constexpr LCID kUserLocale = 0x0400;
// Both caps are lengths for the one shared buffer, which is sized from kCompareCap; a larger cap
// for any read needs a larger buffer.
constexpr int kCanonicalCap = 2048;
constexpr int kCompareCap = 8000;
// Longest regular-expression key compiled; a longer one is searched as text.
constexpr size_t kMaxPatternUnits = 1000;

// The group decides how value and key are read and which rule compares them. Types without a case
// land in Other, which knows only equal and different.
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

// Reads blanks, one sign and digits, and ignores what follows: "  -12abc" gives -12. Null or no
// digits gives 0.
int64_t ParseLeadingInt(const char16_t* s) {
  if (!s) return 0;
  while (*s == u' ' || *s == u'\t') ++s;
  bool negative = false;
  if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
  uint64_t v = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    v = v * 10 + static_cast<uint64_t>(*s - u'0');
    if (v > (1ull << 62)) break;
  }
  const int64_t r = static_cast<int64_t>(v);
  return negative ? -r : r;
}

// The C library's reading of the text's leading ASCII part; 0 when no number starts it.
double ParseDouble(std::u16string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] <= 0x7F) ++n;
  char small[256];
  std::string big;
  char* narrow = small;
  // 255 characters still fit the small array with their closing zero; from 256 on the string is
  // used.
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

// Stored fractions are copied over this struct as 8 raw bytes, so the order and size of the two
// members must stay.
struct Fraction {
  int32_t num = 0;
  int32_t den = 0;
};

// Moves the sign to the numerator, so "3/-4" becomes -3/4. Nothing is reduced, and a text without
// a slash gives 0/0.
Fraction ParseFraction(const char16_t* key) {
  Fraction f;
  if (!key) return f;
  const std::u16string s(key);
  const size_t slash = s.find(u'/');
  if (slash == std::u16string::npos) return f;
  f.num = static_cast<int32_t>(ParseLeadingInt(s.substr(0, slash).c_str()));
  f.den = static_cast<int32_t>(ParseLeadingInt(s.substr(slash + 1).c_str()));
  if (f.den < 0) {
    f.num = -f.num;
    f.den = -f.den;
  }
  return f;
}

// Number-group rule: m on the three-way result (c < 0, 0, > 0); unordered
// doubles give only "differs".
bool NumberRule(int m, int c, bool unordered) {
  if (unordered) return m == 5;
  switch (m) {
    // Codes 5 to 10 mean the same here as in TextRule, so a condition numbered as for texts needs
    // no translation for them.
    case 0: case 6: return c > 0;
    case 1: case 7: return c >= 0;
    case 2: case 8: return c == 0;
    case 3: case 9: return c <= 0;
    case 4: case 10: return c < 0;
    case 5: return c != 0;
    default: return false;
  }
}

template <typename T>
int Three(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Modes 0 to 10 compare code units exactly, so case counts. An empty key matches nothing as a
// beginning or an end (1, 2), but is contained in every text (3).
bool TextRule(int m, const std::u16string& v, const std::u16string& k, HxRegExpression* regex) {
  switch (m) {
    case 0: case 8: return v == k;
    case 1: return !k.empty() && v.size() >= k.size() && v.compare(0, k.size(), k) == 0;
    case 2: return !k.empty() && v.size() >= k.size() && v.compare(v.size() - k.size(), k.size(), k) == 0;
    case 3: return v.find(k) != std::u16string::npos;
    case 4: return v.find(k) == std::u16string::npos;
    case 5: return v != k;
    case 6: return v > k;
    case 7: return v >= k;
    case 9: return v <= k;
    case 10: return v < k;
    case 11: case 12: case 13:
      // Modes 11 to 13 become 0 to 2 for the expression. Without a usable expression they fall
      // back to plain text: contains and begins with, both ignoring case, and exactly equal; an
      // empty key then finds only empty values.
      if (regex) return regex->Match(v, m - 11) != 0;
      if (k.empty()) return v.empty();
      if (m == 13) return v == k;
      {
        const char16_t* at = HxFindNoCase(v.c_str(), k.c_str());
        return at && (m == 11 || at == v.c_str());
      }
    // 2 is the comparison's answer for equal texts.
    case 14: return HxCompareText(v.c_str(), k.c_str(), HX_CMP_IGNORECASE | HX_CMP_IGNORENONSPACE |
                                                         HX_CMP_IGNORESYMBOLS | HX_CMP_IGNOREKANATYPE |
                                                         HX_CMP_IGNOREWIDTH) == 2;
    // Value and key have both been turned to full-width kana by the caller, so a plain search is
    // enough.
    case 15: return v.find(k) != std::u16string::npos;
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

}  // namespace

// First settles the group from type and mode, then reads the key once, then tests each record.
// With a reference field the key is replaced, record by record, by that field's value in the same
// record.
int KvtDbSearchRecords(KvtDb& t, int field, int modeCode, const char16_t* key, int refField,
                       const uint8_t* candidates, std::vector<int>& result, int followLinks) {
  _DBFIELD_DATA resolved;
  if (t.ResolveField(field, &resolved, 10) <= 0) return -1;
  // With links followed, the definition found at the end of the link sets the type, not the
  // table's own field.
  KvtDbField* f = followLinks && resolved.pField ? resolved.pField : t.GetField(field);
  if (!f) return -1;
  KvtDbField* rf = refField >= 0 ? t.GetField(refField) : nullptr;
  if (!key && !rf) return -1;
  // An unusable reference field is dropped when there is a key, and the search goes by the key.
  if (refField >= 0 && !rf) refField = -1;

  // 103 splits into m = 3 and h = 1.
  int m = modeCode % 100;
  const int h = modeCode / 100;
  int type = f->Type;
  // These types keep their own code because each has its own group; the others are reduced to
  // their base type first.
  if (type != kFtDegree && type != kFtFraction && type != kFtDecimal && type != kFtNumeric && type != kFtDateTime)
    type = GetBaseTypeOfCode(type);
  Group g = GroupOf(type);
  // Text numbering on another type: 0 is "equal", which is 8 for numbers, and 1 to 4 (begins,
  // ends, contains, contains not) make sense only on the text. So 103 with key "2" finds an
  // integer whose text is "123".
  if (h == 1 && type != kFtString) {
    if (m == 0) m = 8;
    else if (m >= 1 && m <= 4) g = Group::Text;
  }
  // Placed after the switch to Text above, so the text modes 101 to 104 still search such fields;
  // other modes find nothing, which is not an error.
  if (g == Group::None) return 0;
  // In these modes real, degree, decimal and date values are read through the field's text, in the
  // others from the stored bytes. If 1.26 has the text "1.3", key 1.3 matches it in mode 2 but not
  // in mode 8.
  const bool canonical = m == 1 || m == 2 || m == 3 || m == 5;
  const int depth = followLinks ? 10 : 1;
  HxOptionalApi& api = HxOptionalApi::Instance();

  // The key, read once.
  std::u16string keyText = key ? key : u"";
  if (g == Group::Text && m == 15) keyText = HxHalfToFullKana(keyText);
  if (g == Group::Other && GetBaseTypeOfCode(type) == kFtBool) {
    // The length is tested as well, because a comparison that ignores case may find texts of
    // different lengths equal.
    if (HxCompareText(keyText.c_str(), u"ON", HX_CMP_IGNORECASE) == 2 && keyText.size() == 2) keyText = u"1";
    else if (keyText.size() == 3 && HxCompareText(keyText.c_str(), u"OFF", HX_CMP_IGNORECASE) == 2) keyText = u"0";
  }
  std::unique_ptr<HxRegExpression> regex;
  if (g == Group::Text && key && m >= 11 && m <= 13 && keyText.size() <= kMaxPatternUnits) {
    regex = std::make_unique<HxRegExpression>();
    // A key that is no valid expression is searched as plain text by TextRule.
    if (!regex->SetPattern(keyText)) regex.reset();
  }

  // Shared by the reads of reference and value, so each text has to be copied out before the next
  // read overwrites it.
  std::vector<char16_t> buffer(kCompareCap + 1);
  auto canonicalText = [&](int fieldIndex, int record, int cap) -> std::pair<bool, std::u16string> {
    if (!t.GetText(fieldIndex, record, buffer.data(), cap, followLinks)) return {false, {}};
    return {true, std::u16string(buffer.data())};
  };
  const uint8_t dateEx = f->DateTimeTypeEx;
  // For the key only: an empty one becomes kNoDate, so mode 4 (less) takes every record with a
  // date.
  auto readDate = [&](const std::u16string& s, uint8_t ex) { return s.empty() ? kNoDate : TextToDateTime(s, ex); };

  // Reads field fi of record r (the searched field, or the reference field) as group g.
  auto read = [&](int fi, int r, bool isRef) -> Value {
    Value v;
    KvtDbField* ff = isRef ? rf : f;
    if (g == Group::Text) {
      // A stored string is taken directly and so is not cut at kCanonicalCap. The reference field
      // may be of another type and goes through its text.
      if (type == kFtString && !isRef) {
        _DBFIELD_DATA d;
        if (!t.GetData(fi, r, &d, depth) || !d.pField) return v;
        if (d.pValue && d.pField->GetStorageType() == kFtString) v.text = static_cast<const char16_t*>(d.pValue);
        else {
          auto [ok, s] = canonicalText(fi, r, kCanonicalCap);
          if (!ok) return v;
          v.text = s;
        }
      } else {
        auto [ok, s] = canonicalText(fi, r, kCanonicalCap);
        if (!ok) return v;
        v.text = s;
      }
      if (m == 15) v.text = HxHalfToFullKana(v.text);
      v.ok = true;
      return v;
    }
    if (g == Group::Other) {
      if (!t.GetSearchText(fi, r, buffer.data(), kCompareCap, followLinks)) return v;
      v.text = buffer.data();
      v.ok = true;
      return v;
    }
    if (g == Group::Numeric) {
      std::u16string_view s;
      if (!t.GetTextViewEx(fi, r, buffer.data(), 1000, depth, &s)) return v;
      // Equality compares the texts, the order modes their numbers.
      if (m == 2 || m == 8) v.text = s;
      else v.d = ParseDouble(s);
      v.ok = true;
      return v;
    }
    if (canonical && g == Group::Degree) {
      if (!t.GetTextDegreesEx(fi, r, &v.d, depth)) return v;
      v.ok = true;
      return v;
    }
    if (canonical && (g == Group::Real || g == Group::Decimal || g == Group::Date)) {
      auto [ok, s] = canonicalText(fi, r, 1000);
      if (!ok) return v;
      v.ok = true;
      if (g == Group::Real) v.d = ParseDouble(s);
      else if (g == Group::Date) v.d = s.empty() ? 0.0 : TextToDateTime(s, ff ? ff->DateTimeTypeEx : dateEx);
      else if (HxVarDecFromStr(api, s.c_str(), kUserLocale, 0, &v.dec) < 0) v.ok = false;
      return v;
    }
    _DBFIELD_DATA d;
    if (!t.GetData(fi, r, &d, depth) || !d.pField || !d.pValue) {
      // Kept as a value with d = 0, so that the date rule below can find records without a date.
      if (g == Group::Date) v.ok = true;  // a value without a date
      return v;
    }
    // The group comes from the searched field, but the bytes may come from a linked or reference
    // field, so their layout is taken from the field that supplied them.
    const int storage = d.pField->GetStorageType();
    const void* p = d.pValue;
    v.ok = true;
    switch (g) {
      case Group::Int:
      case Group::Int64:
        if (storage == kFtInteger64) std::memcpy(&v.i, p, 8);
        else if (storage == kFtReal) {
          double x;
          std::memcpy(&x, p, 8);
          // Casting a NaN, an infinity or a number beyond the 64-bit range is undefined in C++;
          // these count as 0.
          v.i = static_cast<int64_t>(std::isfinite(x) && std::fabs(x) < 9e18 ? x : 0);
        } else {
          int32_t x;
          std::memcpy(&x, p, 4);
          v.i = x;
        }
        break;
      case Group::Real:
      case Group::Degree:
      case Group::Date:
        if (storage == kFtReal || storage == kFtDegree || storage == kFtDateTime || storage == kFtRotation) std::memcpy(&v.d, p, 8);
        else if (storage == kFtInteger64) {
          int64_t x;
          std::memcpy(&x, p, 8);
          v.d = static_cast<double>(x);
        } else {
          int32_t x;
          std::memcpy(&x, p, 4);
          v.d = x;
        }
        break;
      case Group::Fraction:
        // Fractions and decimals are not converted from other storage types; such records are
        // skipped.
        if (storage == kFtFraction) std::memcpy(&v.fr, p, 8);
        else v.ok = false;
        break;
      case Group::Decimal:
        if (storage == kFtDecimal) std::memcpy(&v.dec, p, sizeof(DECIMAL));
        else v.ok = false;
        break;
      default: v.ok = false;
    }
    return v;
  };

  // The key as the group reads it.
  Value k;
  k.ok = true;
  k.text = keyText;
  switch (g) {
    case Group::Int: k.i = static_cast<int32_t>(ParseLeadingInt(keyText.c_str())); break;
    case Group::Int64: k.i = ParseLeadingInt(keyText.c_str()); break;
    case Group::Real: case Group::Numeric: k.d = ParseDouble(keyText); break;
    case Group::Degree: k.d = HxParseDegrees(keyText.c_str()); break;
    case Group::Fraction: k.fr = ParseFraction(key); break;
    case Group::Decimal:
      if (!key || HxVarDecFromStr(api, keyText.c_str(), kUserLocale, 0, &k.dec) < 0) k.dec = DECIMAL{};
      break;
    case Group::Date: k.d = readDate(keyText, dateEx); break;
    default: break;
  }

  // Zero, NaN and numbers outside the accepted range all count as "no date".
  auto noDate = [](double d) { return d == 0 || d < -693959 || d > 2958465 || std::isnan(d); };
  const int count = t.GetRecordCount();
  Value reference;  // the reference field's value of the record, in the key's place
  int found = 0;
  // Record numbers start at 1 and index `candidates` directly, so that array needs count + 1
  // bytes.
  for (int r = 1; r <= count; ++r) {
    if (candidates && !candidates[r]) continue;
    if (!t.IsRecordValid(r)) continue;
    if (refField >= 0) {
      reference = read(refField, r, true);
      if (!reference.ok) continue;
      // Cut to 32 bits like the typed key, so both kinds of key compare alike.
      if (g == Group::Int) reference.i = static_cast<int32_t>(reference.i);
      if (g == Group::Text && regex && reference.text.size() <= kMaxPatternUnits) regex->SetPattern(reference.text);
    }
    const Value& kv = refField >= 0 ? reference : k;
    const Value v = read(field, r, false);
    if (!v.ok) continue;
    bool match = false;
    switch (g) {
      case Group::Text: match = TextRule(m, v.text, kv.text, regex.get()); break;
      // Here 0 and 8 mean equal and 1 means different; other modes match nothing.
      case Group::Other: match = (m == 0 || m == 8) ? v.text == kv.text : m == 1 ? v.text != kv.text : false; break;
      case Group::Int:
      case Group::Int64: match = NumberRule(m, Three(v.i, kv.i), false); break;
      case Group::Real:
      case Group::Degree:
        match = NumberRule(m, Three(v.d, kv.d), std::isnan(v.d) || std::isnan(kv.d));
        break;
      case Group::Numeric:
        match = (m == 2 || m == 8) ? v.text == kv.text : NumberRule(m, Three(v.d, kv.d), std::isnan(v.d) || std::isnan(kv.d));
        break;
      case Group::Date:
        // A record without a date matches only "equal", and only when the other side is 0 too, as
        // when the reference field has no date either.
        if (noDate(v.d)) match = (m == 2 || m == 8) && kv.d == 0;
        else match = NumberRule(m, Three(v.d, kv.d), std::isnan(kv.d));
        break;
      case Group::Fraction:
        // Equality compares the parts, so 1/2 and 2/4 differ, while the order modes compare the
        // quotients and find them equal. 0/0 gives NaN there and matches no order mode.
        if (m == 2 || m == 8) match = v.fr.num == kv.fr.num && v.fr.den == kv.fr.den;
        else if (m == 5) match = v.fr.num != kv.fr.num || v.fr.den != kv.fr.den;
        else {
          const double a = static_cast<double>(v.fr.num) / v.fr.den;
          const double b = static_cast<double>(kv.fr.num) / kv.fr.den;
          match = NumberRule(m, Three(a, b), std::isnan(a) || std::isnan(b));
        }
        break;
      case Group::Decimal: {
        const HRESULT c = HxVarDecCmp(api, &v.dec, &kv.dec);  // 0 less, 1 equal, 2 greater
        // Shifts 0, 1, 2 to -1, 0, 1. Any other answer is a failed comparison and counts as
        // unordered, which only mode 5 accepts.
        match = NumberRule(m, static_cast<int>(c) - 1, c < 0 || c > 2);
        break;
      }
      case Group::None: break;
    }
    if (match) {
      result.push_back(r);
      ++found;
    }
  }
  return found;
}

int KvtDb::SearchRecords(int field, int modeCode, const char16_t* key, int refField, const uint8_t* candidates,
                         std::vector<int>& result, int followLinks) {
  return KvtDbSearchRecords(*this, field, modeCode, key, refField, candidates, result, followLinks);
}
