// Find next and key lookups of an attribute table: stepping to the next or
// previous record whose value text holds a search text (one field or all
// fields, one text or several), records by an integer comparison, and
// records whose field equals a raw key value of another field.
#include "db/KvtDbFind.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbValueRecords.h"
#include "db/search/KvtDbFind.h"
#include "util/HxArray.h"
#include "util/HxTextMatch.h"

// Works in one pass from left to right, each escape using up both of its units: two backslashes
// followed by n give one backslash and an n, not a line break. An unknown pair such as \x stays as
// typed.
std::u16string HxUnescapeFindText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A backslash at the very end has no partner and is copied as it is.
    if (c != u'\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char16_t d = text[i + 1];
    if (d == u'n') out += u'\n';
    else if (d == u'r') out += u'\r';
    else if (d == u't') out += u'\t';
    else if (d == u'\\') out += u'\\';
    else {
      out += c;
      out += d;
    }
    ++i;
  }
  return out;
}

// Compares member by member instead of by bytes, so whatever lies behind the end of the face name
// does not make two equal fonts differ.
bool KvtFontValueEquals(const void* a, const void* b) {
  KvtFontFaceRecord x, y;
  // Copied out first, so the raw values need no particular alignment.
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (x.Size != y.Size || x.Color != y.Color) return false;
  const LOGFONTW& f = x.Font;
  const LOGFONTW& g = y.Font;
  if (f.lfHeight != g.lfHeight || f.lfWidth != g.lfWidth || f.lfEscapement != g.lfEscapement ||
      f.lfOrientation != g.lfOrientation || f.lfWeight != g.lfWeight || f.lfItalic != g.lfItalic ||
      f.lfUnderline != g.lfUnderline || f.lfStrikeOut != g.lfStrikeOut || f.lfCharSet != g.lfCharSet ||
      f.lfOutPrecision != g.lfOutPrecision || f.lfClipPrecision != g.lfClipPrecision || f.lfQuality != g.lfQuality ||
      f.lfPitchAndFamily != g.lfPitchAndFamily)
    return false;
  // The zero is compared before the loop ends, so a name that is only the beginning of the other
  // one counts as different.
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (f.lfFaceName[i] != g.lfFaceName[i]) return false;
    if (f.lfFaceName[i] == 0) break;
  }
  return true;
}

namespace {

constexpr int kJoinedRoom = 16384;
constexpr int kValueRoom = 8192;

// How a field takes part in a find: -1 not searched, else the whole switch.
int FindWhole(const KvtDbField* f, int whole) {
  if (!f) return -1;
  switch (GetBaseTypeOfCode(f->Type)) {
    case 0: return whole;
    // These types match only on their whole text, whatever the caller's switch says: a search for
    // 1 does not stop at 10.
    case 1: case 3: case 4: case 16: return 1;
    default: return -1;
  }
}

bool Matches(const char16_t* value, const std::u16string& text, int whole, int caseSensitive) {
  return HxMatchText(value, text.c_str(), whole, caseSensitive) != nullptr;
}

// The first of the texts the value matches (from 1), or 0.
int MatchAny(const char16_t* value, const std::vector<std::u16string>& texts, int whole, int caseSensitive) {
  // The order of the list decides when several texts match. Positions start at 1, which leaves 0
  // free for no match.
  for (size_t i = 0; i < texts.size(); ++i)
    if (Matches(value, texts[i], whole, caseSensitive)) return static_cast<int>(i) + 1;
  return 0;
}

bool Looked(KvtDb& t, int r, int selectedOnly) { return t.IsRecordValid(r) && (!selectedOnly || t.IsSelected(r)); }

// One field: the record's value texts tested by `test` (answers a position or 0).
int FindInFieldCore(KvtDb& t, int& record, int field, int forward, int followLinks, int selectedOnly,
                    const std::function<int(const char16_t*)>& test) {
  // The start record itself is tested. To go on after a hit at record 5, the caller passes 6
  // forwards or 4 backwards, otherwise the same hit comes again.
  const int count = t.GetRecordCount();
  std::vector<char16_t> buf(kJoinedRoom);
  int r = record;
  for (; forward ? r <= count : r >= 1; r += forward ? 1 : -1) {
    // A start outside the table is allowed: forwards from 0, or backwards from past the count, the
    // loop steps over the missing numbers until it reaches real records.
    if (r < 1 || r > count || !Looked(t, r, selectedOnly)) continue;
    // Forwards through links, each linked value is tested on its own, so a whole match can hit one
    // of several. In the other cases the joined text below is tested as one.
    if (forward && followLinks) {
      KvtDbDataList list;
      if (!t.GetDataList(field, r, &list, 10)) continue;
      std::vector<char16_t> one(kValueRoom);
      for (const _DBFIELD_DATA& d : list) {
        if (!d.pField || !d.pValue) continue;
        // Cleared before each value, so that one which writes nothing is skipped as empty and
        // cannot match on the text of the value before it.
        one[0] = 0;
        d.pField->ValueToText(d.pValue, one.data(), kValueRoom);
        if (one[0] == 0) continue;
        if (const int k = test(one.data())) {
          record = r;
          return k;
        }
      }
      continue;
    }
    buf[0] = 0;
    if (!t.GetTextJoined(field, r, buf.data(), kJoinedRoom, followLinks)) continue;
    if (const int k = test(buf.data())) {
      record = r;
      return k;
    }
  }
  // Leaves the record just outside the table, where another call in the same direction finds
  // nothing and one in the opposite direction begins with the outermost record.
  record = forward ? count + 1 : 0;
  return 0;
}

// All fields from the current field on (backwards: down).
int FindInRecordsCore(KvtDb& t, int& record, int& field, int forward, int followLinks, int selectedOnly, int whole,
                      const std::function<int(const char16_t*, int)>& test) {
  const int count = t.GetRecordCount();
  const int fields = t.GetFieldCount();
  std::vector<char16_t> buf(kJoinedRoom);
  bool firstRecord = true;
  // The flag is cleared in the loop step, so a skipped record clears it too: a start at record 3,
  // field 5, with record 3 not valid goes on at record 4 with field 0.
  for (int r = record; forward ? r <= count : r >= 1; r += forward ? 1 : -1, firstRecord = false) {
    if (r < 1 || r > count || !Looked(t, r, selectedOnly)) continue;
    // The caller's field counts only in the start record. After a hit in the last field, passing
    // the next field number forwards leaves this record without a test and goes on with the
    // following one; -1 does the same backwards.
    const int from = firstRecord ? field : (forward ? 0 : fields - 1);
    for (int f = from; forward ? f < fields : f >= 0; f += forward ? 1 : -1) {
      if (f < 0 || f >= fields) continue;
      // Settled per field, so one search may match parts of text fields and whole number texts.
      const int w = FindWhole(t.GetField(f), whole);
      if (w < 0) continue;
      buf[0] = 0;
      if (!t.GetTextJoined(f, r, buf.data(), kJoinedRoom, followLinks)) continue;
      if (const int k = test(buf.data(), w)) {
        record = r;
        field = f;
        return k;
      }
    }
  }
  // The field keeps the caller's value when nothing is found; only the record moves.
  record = forward ? count + 1 : 0;
  return 0;
}

// A text read as a number of the kind (1 int, 3 64-bit int, 4 double), the
// whole text (blanks around it aside) being the number.
bool ReadNumber(const char16_t* text, int kind, int64_t& i, double& d) {
  if (!text) return false;
  std::string s;
  for (const char16_t* p = text; *p; ++p) {
    // Only ASCII can form a number here, so full-width digits make the text no number.
    if (*p > 0x7F) return false;
    s += static_cast<char>(*p);
  }
  const char* b = s.c_str();
  char* end = nullptr;
  // The C functions set errno on a range error but do not clear it, so an old ERANGE would reject
  // a good number.
  errno = 0;
  if (kind == 4) {
    d = std::strtod(b, &end);
  } else {
    i = std::strtoll(b, &end, 10);
    d = static_cast<double>(i);
    // A 32-bit reading refuses what does not fit instead of wrapping it: 3000000000 is no number
    // of kind 1 but is one of kind 3.
    if (kind == 1 && (i < INT32_MIN || i > INT32_MAX)) return false;
  }
  // Nothing read, or a value out of range, is a failure.
  if (end == b || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " passes and "12a" does not, nor does "7.0" as an integer, since reading stops at the
  // point.
  return *end == 0;
}

// A stored number of the base type as (integer, double).
void StoredNumber(const void* v, int base, int64_t& i, double& d) {
  // Whatever is not 1 or 3 is read as an eight-byte double, so callers ask IsNumberBase first.
  if (base == 1) {
    int32_t x;
    std::memcpy(&x, v, 4);
    i = x;
    d = x;
  } else if (base == 3) {
    std::memcpy(&i, v, 8);
    d = static_cast<double>(i);
  } else {
    std::memcpy(&d, v, 8);
    i = static_cast<int64_t>(d);
  }
}

bool IsNumberBase(int base) { return base == 1 || base == 3 || base == 4; }

}  // namespace

int FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text,
                                      int caseSensitive, int followLinks, int selectedOnly, int whole) {
  if (!table || !text) return 0;
  const int w = FindWhole(table->GetField(field), whole);
  // A field that cannot be searched leaves the record where it was, unlike a search that ran and
  // found nothing.
  if (w < 0) return 0;
  const std::u16string s = HxUnescapeFindText(text);
  return FindInFieldCore(*table, record, field, forward, followLinks, selectedOnly,
                         [&](const char16_t* v) { return Matches(v, s, w, caseSensitive) ? 1 : 0; });
}

int FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                                         const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                         int selectedOnly, int whole) {
  if (!table) return 0;
  const int w = FindWhole(table->GetField(field), whole);
  if (w < 0) return 0;
  std::vector<std::u16string> decoded;
  // Decoded once before the scan, in the same order, so the position returned is also the position
  // in the caller's list.
  for (const std::u16string& t : texts) decoded.push_back(HxUnescapeFindText(t));
  return FindInFieldCore(*table, record, field, forward, followLinks, selectedOnly,
                         [&](const char16_t* v) { return MatchAny(v, decoded, w, caseSensitive); });
}

int FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                                        int caseSensitive, int followLinks, int selectedOnly, int whole) {
  if (!table || !text) return 0;
  const std::u16string s = text;
  return FindInRecordsCore(*table, record, field, forward, followLinks, selectedOnly, whole,
                           [&](const char16_t* v, int w) { return Matches(v, s, w, caseSensitive) ? 1 : 0; });
}

int FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                           const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                           int selectedOnly, int whole) {
  if (!table) return 0;
  return FindInRecordsCore(*table, record, field, forward, followLinks, selectedOnly, whole,
                           [&](const char16_t* v, int w) { return MatchAny(v, texts, w, caseSensitive); });
}

int FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result) {
  // Emptied before the table is tested, so old hits do not survive a call without a table.
  result.RemoveAll();
  if (!table) return 0;
  KvtDbOwner* owner = table->GetLayer();
  for (int r = 1; r <= table->GetRecordCount(); ++r) {
    if (owner && !owner->IsLive(table->GetKind(), r, 0)) continue;
    const int d = table->GetInt(field, r, 10);
    // A kind that is none of the four takes no record.
    const bool take = (kind == kDbIntAtMost && d <= value) || (kind == kDbIntEqual && d == value) ||
                      (kind == kDbIntAtLeast && d >= value) || (kind == kDbIntDiffers && d != value);
    if (take) result.Add(r);
  }
  return result.GetSize();
}

int FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                                     HxArray<int>& result, unsigned flags) {
  result.RemoveAll();
  const KvtDbField* f = table ? table->GetField(field) : nullptr;
  if (!f || !keyField || !keyValue) return 0;
  const int keyBase = keyField->GetBaseType();
  // Calculated and linked fields are read through the table's typed getters, chosen by the key's
  // type; the other fields are compared on their raw values.
  const bool computed = table->IsCalcField(field) || table->GetFieldLinkMode(field);
  const int base = f->GetBaseType();
  // Points into the caller's key without a copy, so the key must stay in place during the search.
  const char16_t* keyText = keyBase == 0 ? static_cast<const char16_t*>(keyValue) : nullptr;
  int64_t keyInt = 0;
  double keyDouble = 0;
  if (IsNumberBase(keyBase)) StoredNumber(keyValue, keyBase, keyInt, keyDouble);
  // Integers are compared as 64-bit integers unless one side is a double. As doubles,
  // 9007199254740993 and 9007199254740992 would be equal.
  auto numbersEqual = [&](int64_t i, double d, int valueBase) {
    if (keyBase == 4 || valueBase == 4) return d == keyDouble;
    return i == keyInt;
  };
  std::vector<char16_t> text(4096);
  for (int r = 1; r <= table->GetRecordCount(); ++r) {
    if (!table->IsRecordValid(r)) continue;
    bool equal = false;
    if (computed) {
      if (keyBase == 0) {
        text[0] = 0;
        equal = table->GetText(field, r, text.data(), 4096, 1) && std::u16string(text.data()) == keyText;
      } else if (keyBase == 1) {
        equal = table->GetInt(field, r, 0) == keyInt;
      } else if (keyBase == 3) {
        equal = table->GetInt64(field, r, 0) == keyInt;
      } else if (keyBase == 4) {
        equal = table->GetDouble(field, r, 0) == keyDouble;
      }
    } else if (base == kFtBlob || base == kFtDbInDb) {
      equal = false;
    } else if (base == 0 && (keyBase == 0 || IsNumberBase(keyBase))) {
      const char16_t* v = static_cast<const char16_t*>(table->GetRawValue(field, r, 0));
      if (!v) continue;
      if (keyBase == 0) {
        equal = std::u16string(v) == keyText;
      } else {
        int64_t i = 0;
        double d = 0;
        // The stored text is read as a number of the key's type: "007" equals the integer key 7,
        // while "7.0" or "7a" does not.
        equal = ReadNumber(v, keyBase, i, d) && numbersEqual(i, d, keyBase);
      }
    } else if (IsNumberBase(base) && (keyBase == 0 || IsNumberBase(keyBase))) {
      const void* v = table->GetRawValue(field, r, 0);
      if (!v) continue;
      int64_t i = 0;
      double d = 0;
      StoredNumber(v, base, i, d);
      if (keyBase == 0) {
        int64_t ki = 0;
        double kd = 0;
        // Here the key text is read as the field's type, so the key "5.0" finds 5 in a real field
        // and nothing in an integer field.
        equal = ReadNumber(keyText, base, ki, kd) && (base == 4 ? d == kd : i == ki);
      } else {
        equal = numbersEqual(i, d, base);
      }
    } else if (f->GetValueSize() == keyField->GetValueSize() && f->GetValueSize() > 0) {
      // Other types of equal size are compared byte for byte, except fonts, which have their own
      // comparison.
      const void* v = table->GetRawValue(field, r, 0);
      if (!v) continue;
      equal = base == kFtFontFace ? KvtFontValueEquals(v, keyValue)
                                  : std::memcmp(v, keyValue, static_cast<size_t>(f->GetValueSize())) == 0;
    } else {
      // With different sizes the definition that comes with the value decides, not the field's
      // own: a text needs a text key, anything else the key's size and the same bytes.
      _DBFIELD_DATA d;
      if (!table->GetData(field, r, &d, 1) || !d.pField || !d.pValue) continue;
      if (d.pField->GetBaseType() == 0)
        equal = keyText && std::u16string(static_cast<const char16_t*>(d.pValue)) == keyText;
      else if (d.pField->GetValueSize() == keyField->GetValueSize())
        equal = std::memcmp(d.pValue, keyValue, static_cast<size_t>(keyField->GetValueSize())) == 0;
    }
    if (!equal) continue;
    result.Add(r);
    // Bit 0 of the flags asks for the first hit only, which is the lowest matching record number.
    if (flags & 1) return 1;
  }
  return result.GetSize();
}
