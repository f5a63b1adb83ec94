/*
 * Expands placeholders in a template text by scanning it once from left to right, two like marks
 * enclosing one keyword. A keyword in angle brackets or braces is looked up in the key table when
 * there is one; the others go to ResolvePageKeyword, which tries the built-in names first, then
 * corner coordinates and attributes, and the project's key list last. The resolving helpers return
 * 1 and fill their output only on success, so a failed one simply lets the next try. Inputs come
 * from TemplateTextArgs, and nothing is kept between calls.
 */
#include "print/TemplateText.h"

#include <vector>

#include "coord/CoordInfo.h"
#include "coord/MeshCode.h"
#include "db/KvtDb.h"
#include "doc/KvtBase.h"
#include "doc/KvtKeyList.h"
#include "layer/KvtLayer.h"
#include "print/PageKeywords.h"
#include "util/HxArray.h"
#include "util/HxFormat.h"
#include "util/HxKana.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

constexpr char16_t kMark = u'%', kFullMark = 0xFF05;
// Limits of the attribute values read.
constexpr int kAttributeChars = 4095, kFieldChars = 4000;

// Folds ASCII letters only; full-width letters compare as they stand.
char16_t UpperAZ(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAZ(a[i]) != UpperAZ(b[i])) return false;
  return true;
}

bool StartsNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && SameNoCase(s.substr(0, prefix.size()), prefix);
}

// The limit counts char16_t units, so a surrogate pair counts as two.
std::u16string Cut(std::u16string s) {
  if (s.size() > kTemplateValueMax) s.resize(kTemplateValueMax);
  return s;
}

// A mode above 1 takes the display text, mode 1 calls GetText with a last argument of 1, and 0 or
// a negative mode calls it with 0.
std::u16string CellText(KvtDb& table, int field, int record, int capacity, int mode) {
  // Zeroed at the start and ended with a zero again after the call, so the string built from the
  // bare pointer stops inside the buffer even when a cell fills it.
  std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, u'\0');
  if (mode > 1) table.GetDispText(field, record, buffer.data(), capacity + 1, 0);
  else table.GetText(field, record, buffer.data(), capacity + 1, mode == 1 ? 1 : 0);
  buffer[static_cast<size_t>(capacity)] = u'\0';
  return buffer.data();
}

PageDateFields Now(const TemplateTextArgs& a) { return a.now ? *a.now : PageLocalNow(); }

// 0 means no usable scale: zero, negative and NaN values give it, as does one that rounds to 0.
// The callers then show an empty value.
int ScaleOf(double v) { return v > 0 ? HxRound(v) : 0; }

// The mean of the corners is the middle of the print area even when it is rotated. The sum counts
// on a default _FPOINT being zero.
_FPOINT CentreOf(const TemplateTextArgs& a) {
  _FPOINT c;
  for (const _FPOINT& p : a.corners) c.x += p.x / 4, c.y += p.y / 4;
  return c;
}

// The centre of the print area in longitude and latitude; false without a frame.
bool CentreLonLat(const TemplateTextArgs& a, _FPOINT& geo) {
  if (!a.baseFrame) return false;
  const _FPOINT c = CentreOf(a);
  if (a.baseFrame->IsType(2)) {
    geo = c;
    return true;
  }
  return a.baseFrame->ToLonLat(c, geo) != 0;
}

// Empty pieces are dropped and text after the last wanted piece is ignored. Split at '#', "a##b"
// gives a and b, so a blank part does not hold its place. Callers may read the first character of
// a piece unchecked.
std::vector<std::u16string> Split(std::u16string_view s, char16_t at, size_t most) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i <= s.size() && out.size() < most) {
    const size_t j = std::min(s.find(at, i), s.size());
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// "QPOS" n A d [K] [F] [S] and "POS" n A d [K] [F] [S].
int CornerCoordinate(const std::u16string& k, bool survey, std::u16string& value, const TemplateTextArgs& a) {
  // In "QPOS1X2KS" this is 4: corner 1, axis X, 2 decimals, flags from index 7. With a corner y of
  // 12345.678 in a frame not in degrees, K makes it 12.345678, the format "12.35" and S "+12.35".
  const size_t at = survey ? 4 : 3;
  if (k.size() < at + 2 || !a.baseFrame) return 0;
  const char16_t n = k[at];
  if (n < u'1' || n > u'4') return 0;
  const char16_t axis = UpperAZ(k[at + 1]);
  int d = 0;
  // Stopping once d reaches 100 keeps a long run of digits from overflowing; the min then holds
  // the decimals to 20.
  size_t i = at + 2;
  while (i < k.size() && k[i] >= u'0' && k[i] <= u'9' && d < 100) d = d * 10 + (k[i++] - u'0');
  d = std::min(d, 20);
  // Flags are looked for after the place of the first digit, so "POS1XK" has no K. A K or F that
  // is found moves the start on by one, hence the fixed order K, F, S.
  size_t p = at + 3;
  auto found = [&](char16_t flag) {
    if (p >= k.size()) return false;
    for (size_t j = p; j < k.size(); ++j)
      if (UpperAZ(k[j]) == flag) return true;
    return false;
  };
  _FPOINT corner = a.corners[n - u'1'];
  if (found(u'K')) {
    corner.x /= 1000, corner.y /= 1000;
    ++p;
  }
  const CoordInfo& frame = *a.baseFrame;
  const bool degrees = frame.IsType(2) != 0;
  std::u16string text;
  if (degrees) {
    frame.FormatPoint(corner, text);
  } else {
    // The doubled percent sign survives this first call, so d = 2 gives the format "%.2f". The y
    // value goes first, and the choice of token below relies on it.
    const std::u16string one = HxFormat(u"%%.%df", d);
    text = HxFormat(HxRuntimeFormat(one), corner.y) + u" " + HxFormat(HxRuntimeFormat(one), corner.x);
  }
  const std::vector<std::u16string> tokens = Split(text, u' ', 2);
  if (tokens.size() < 2) return 0;
  bool first;
  // Outside degrees, QPOS with X takes y and POS with X takes x; another letter takes the other
  // value. In a degree frame the choice is reversed, and QPOS treats B like X.
  if (survey) first = degrees ? !(axis == u'X' || axis == u'B') : axis == u'X';
  else first = degrees ? axis == u'X' : axis != u'X';
  std::u16string v = first ? tokens[0] : tokens[1];
  if (!degrees && found(u'F')) {
    ++p;
    v = HxFormatFixedTrimmed(HxToDouble(v), d);
  }
  if (found(u'S') && (v.empty() || v[0] != u'-')) v = u"+" + v;
  value = v;
  return 1;
}

// "#" layer "#" field ["#" mode ["#" kind]].
int SelectedAttribute(const std::u16string& k, std::u16string& value, const TemplateTextArgs& a) {
  const std::vector<std::u16string> t = Split(k, u'#', 4);
  if (t.size() < 2 || !a.findLayer) return 0;
  KvtLayer* layer = a.findLayer(t[0]);
  if (!layer) return 0;
  const int mode = t.size() > 2 ? HxToInt(t[2]) : 0;
  int record = 0;
  KvtDb* table = nullptr;
  // With a kind, the record is the first element CollectByFlags returns for flag 1; without one,
  // it is the polygon under the centre of the print area, read from table 3.
  if (t.size() > 3) {
    const int kind = HxToInt(t[3]);
    if (kind < 1 || kind > 5 || layer->CountFlaggedElements(kind, 1) <= 0) return 0;
    HxArray<int> ids;
    if (!layer->CollectByFlags(kind, 1, ids) || ids.GetSize() < 1) return 0;
    record = ids[0];
    table = layer->GetDb(kind);
  } else {
    record = layer->FindPolAtPoint(CentreOf(a), 0, 0);
    if (record <= 0) return 0;
    table = layer->GetDb(3);
  }
  if (!table) return 0;
  const int field = table->FindField(t[1].c_str());
  if (field < 0) return 0;
  value = Cut(CellText(*table, field, record, kAttributeChars, mode));
  return 1;
}

// "@" layer "@" kind "@" field "@" record ["@" flag] or "@" table "@" field "@" record ["@" flag].
int NumberedAttribute(const std::u16string& k, std::u16string& value, const TemplateTextArgs& a) {
  const std::vector<std::u16string> t = Split(k, u'@', 5);
  if (t.size() < 3) return 0;
  KvtDb* table = nullptr;
  std::u16string field, flag;
  int record = 0;
  // The fourth piece tells the forms apart. "layer@3@field@7" has a record there, while
  // "table@field@7@$" has a flag, so a table flag must begin with # or $.
  if (t.size() > 3 && t[3][0] != u'#' && t[3][0] != u'$') {
    KvtLayer* layer = a.findLayer ? a.findLayer(t[0]) : nullptr;
    const int kind = HxToInt(t[1]);
    table = layer && kind >= 1 && kind <= 5 ? layer->GetDb(kind) : nullptr;
    field = t[2], record = HxToInt(t[3]);
    if (t.size() > 4) flag = t[4];
  } else {
    table = a.findDb ? a.findDb(t[0]) : nullptr;
    field = t[1], record = HxToInt(t[2]);
    if (t.size() > 3) flag = t[3];
  }
  if (!table) return 0;
  const int index = table->FindField(field.c_str());
  if (index < 0) return 0;
  const int mode = flag == u"$" ? 2 : flag == u"#" ? 0 : 1;
  value = Cut(CellText(*table, index, record, kAttributeChars, mode));
  return 1;
}

// Keys match exactly, case included, and the first of equal keys wins.
int KeyListValue(const std::u16string& k, std::u16string& value, const TemplateTextArgs& a) {
  if (!a.project) return 0;
  for (const KvtKeyPair& pair : a.project->KeyList().GetKeyList()) {
    if (pair.key == k) {
      value = Cut(pair.value);
      return 1;
    }
  }
  return 0;
}

int DatePart(const std::u16string& k, const PageDateFields& f, int& out) {
  static constexpr const char16_t* kNames[5] = {u"YEAR", u"MONTH", u"DAY", u"HOUR", u"MINUTE"};
  const int values[5] = {f.year, f.month, f.day, f.hour, f.minute};
  for (int i = 0; i < 5; ++i) {
    if (SameNoCase(k, kNames[i])) {
      out = values[i];
      return 1;
    }
  }
  return 0;
}

// Compared exactly, since SameNoCase would not fold these letters. The caller widens the number
// even between ordinary percent signs.
int FullDatePart(const std::u16string& k, const PageDateFields& f, int& out) {
  static constexpr const char16_t* kNames[5] = {u"\uFF39\uFF25\uFF21\uFF32", u"\uFF2D\uFF2F\uFF2E\uFF34\uFF28",
                                                u"\uFF24\uFF21\uFF39", u"\uFF28\uFF2F\uFF35\uFF32",
                                                u"\uFF2D\uFF29\uFF2E\uFF35\uFF34\uFF25"};
  const int values[5] = {f.year, f.month, f.day, f.hour, f.minute};
  for (int i = 0; i < 5; ++i) {
    if (k == kNames[i]) {
      out = values[i];
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::u16string FormatThousands(int n) { return FormatGroupedInt(n); }

int HasCharNoCase(std::u16string_view text, char16_t c) {
  for (char16_t t : text)
    if (UpperAZ(t) == UpperAZ(c)) return 1;
  return 0;
}

int ResolvePageKeyword(const std::u16string& k, std::u16string& value, const TemplateTextArgs& a) {
  value = k;
  if (k.empty()) return 0;
  auto is = [&](const char16_t* name) { return SameNoCase(k, name); };
  const double base = a.baseFrame ? a.baseFrame->GetScaleDenomi() : 0.0;
  if (is(u"TITLE")) return value = a.project ? a.project->GetTitle() : u"", 1;
  if (is(u"PRINTINFOTITLE")) return value = a.layoutTitle, 1;
  if (is(u"SCALE") || is(u"SCALEDENOMI")) {
    const int n = a.project ? ScaleOf(base) : 0;
    value = n > 0 ? (is(u"SCALE") ? u"1:" : u"") + FormatThousands(n) : u"";
    return 1;
  }
  if (is(u"CURRENT_SCALE") || is(u"CURRENT_SCALEDENOMI")) {
    const int n = ScaleOf(a.scale);
    value = n > 0 ? (is(u"CURRENT_SCALE") ? u"1:" : u"") + FormatThousands(n) : u"";
    return 1;
  }
  if (is(u"M3CODE") || is(u"M2CODE") || is(u"M1CODE")) {
    _FPOINT geo;
    int code = 0;
    if (CentreLonLat(a, geo)) {
      // The first-level code is the second-level one without its last two digits: 533946 / 100 =
      // 5339.
      code = is(u"M3CODE") ? MeshCode3FromLonLat(geo.x, geo.y) : MeshCode2FromLonLat(geo.x, geo.y);
      if (is(u"M1CODE")) code /= 100;
    }
    value = code >= 1 ? HxFormat(u"%d", code) : u"";
    return 1;
  }
  // Read once, so the date and time of one keyword agree. Separate placeholders read the clock
  // again unless a.now fixes the moment.
  const PageDateFields now = Now(a);
  if (is(u"DATE")) return value = PageLongDateText(now), 1;
  if (is(u"TIME")) return value = PageTimeText(now), 1;
  if (is(u"DATETIME")) return value = PageLongDateText(now) + u" " + PageTimeText(now), 1;
  int part = 0;
  if (DatePart(k, now, part)) return value = HxFormat(u"%d", part), 1;
  if (k == u"\uFF34\uFF29\uFF2D\uFF25") return value = HxHalfToFullKana(PageTimeText(now)), 1;
  if (k == u"\uFF24\uFF21\uFF34\uFF25\uFF34\uFF29\uFF2D\uFF25")
    return value = HxHalfToFullKana(PageLongDateText(now) + u" " + PageTimeText(now)), 1;
  if (FullDatePart(k, now, part)) return value = HxHalfToFullKana(HxFormat(u"%d", part)), 1;
  std::u16string found;
  // A keyword that looks like a coordinate or attribute but fails there can still be a key of the
  // project, as KeyListValue comes last.
  if ((StartsNoCase(k, u"QPOS") && k.size() >= 6 && CornerCoordinate(k, true, found, a)) ||
      (StartsNoCase(k, u"POS") && k.size() >= 5 && CornerCoordinate(k, false, found, a)) ||
      (k[0] == u'#' && SelectedAttribute(k.substr(1), found, a)) ||
      (k[0] == u'@' && NumberedAttribute(k.substr(1), found, a)) || KeyListValue(k, found, a)) {
    value = found;
    return 1;
  }
  value = k;
  return 0;
}

std::u16string ExpandTemplateText(const std::u16string& text, const TemplateTextArgs& a) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size() && out.size() < kTemplateTextMax) {
    const char16_t c = text[i];
    if (HxIsSurrogate(c) || (c != kMark && c != kFullMark)) {
      out += c;
      ++i;
      continue;
    }
    // The closing mark must be the same character as the opening one. Without it the mark is plain
    // text and scanning goes on behind it.
    const size_t close = text.find(c, i + 1);
    if (close == std::u16string::npos) {
      out += c;
      ++i;
      continue;
    }
    const std::u16string k = text.substr(i + 1, std::min(close - i - 1, kTemplateValueMax));
    std::u16string v;
    const bool angle = k.size() >= 2 && k.front() == u'<' && k.back() == u'>';
    const bool brace = k.size() >= 2 && k.front() == u'{' && k.back() == u'}';
    if (a.keyTable && (angle || brace)) {
      const std::u16string name = k.substr(1, k.size() - 2);
      const int field = a.keyTable->FindField(name.c_str());
      if (field >= 0) {
        // The cell's text may hold placeholders of its own. Without a key table the inner call
        // cannot look up cells again, so a cell that names itself does not recurse forever. An
        // unknown field leaves v empty.
        TemplateTextArgs inner = a;
        inner.keyTable = nullptr;
        v = Cut(ExpandTemplateText(CellText(*a.keyTable, field, 0, kFieldChars, brace ? 2 : 1), inner));
      }
    } else if (ResolvePageKeyword(k, v, a) == 0) {
      // An unknown keyword keeps its marks, and both are used up: in "5% x %TITLE%" the pair
      // encloses " x ", and "TITLE%" stays as text.
      v = std::u16string(1, c) + k + std::u16string(1, c);
    } else if (c == kFullMark) {
      v = HxHalfToFullKana(v);
    }
    out += v;
    i = close + 1;
  }
  // The loop tests the length before each piece, so the last one may run over the limit.
  if (out.size() > kTemplateTextMax) out.resize(kTemplateTextMax);
  return out;
}
