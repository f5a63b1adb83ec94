#include "db/exchange/KvtDbTextTypes.h"

#include <charconv>
#include <vector>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxTextFile.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

namespace {

constexpr int kTypeLineBuffer = 0x200000;

bool EndsTypeWord(char16_t c) { return c == 0 || c == u' ' || c == u'(' || c == u',' || c == u')'; }

// Reads a decimal integer at p (blanks before it skipped); p moves behind it.
bool ReadTypeNumber(const char16_t*& p, int& out) {
  while (*p == u' ' || *p == u'\t') ++p;
  const char16_t* start = p;
  if (*p == u'-' || *p == u'+') ++p;
  int64_t value = 0;
  bool digits = false;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    digits = true;
    if (value < 1000000000) value = value * 10 + (*p - u'0');
  }
  if (!digits) {
    p = start;
    return false;
  }
  out = static_cast<int>(*start == u'-' ? -value : value);
  return true;
}

}  // namespace

KvtDbReaderGuard::~KvtDbReaderGuard() {
  try {
    m_reader.Detach();
  } catch (const CFileException&) {
  }
}

KvtDbTextType KvtDbParseTextType(const char16_t* cell) {
  KvtDbTextType t;
  if (!cell) return t;
  const char16_t* end = cell;
  while (!EndsTypeWord(*end)) ++end;
  const std::u16string_view word(cell, static_cast<size_t>(end - cell));
  if (HxEqualsNoCase(word, u"integer")) {
    t.type = kFtInteger;
  } else if (HxEqualsNoCase(word, u"integer64")) {
    t.type = kFtInteger64;
  } else if (HxEqualsNoCase(word, u"real")) {
    t.type = kFtReal;
    const char16_t* p = end;
    while (*p == u' ') ++p;
    int w = 0, d = 0;
    if (*p == u'(' && ReadTypeNumber(++p, w)) {
      while (*p == u' ') ++p;
      // GDAL writes "Real(10.3)"; "Real(10,3)" is read the same.
      if ((*p == u'.' || *p == u',') && ReadTypeNumber(++p, d) && (w != 0 || d != 0))
        t.hasSize = 1, t.disp1 = w, t.disp2 = d;
    }
  } else if (HxEqualsNoCase(word, u"date")) {
    t.type = kFtDateTime, t.dateTimeEx = 16;
  } else if (HxEqualsNoCase(word, u"time")) {
    t.type = kFtDateTime, t.dateTimeEx = 2;
  } else if (HxEqualsNoCase(word, u"datetime")) {
    t.type = kFtDateTime, t.dateTimeEx = 18;
  }
  t.known = t.type != kFtString;
  return t;
}

void KvtDbReadTextTypes(CFile* file, std::vector<KvtDbTextType>& types) {
  types.clear();
  if (!file) return;
  HxTextReader reader(file);
  const KvtDbReaderGuard guard(reader);
  KvtDbLineBuffer line(kTypeLineBuffer);
  try {
    if (!reader.ReadLineW(line.data(), line.size())) return;
  } catch (const CFileException&) {
    return;
  }
  std::u16string text(line.data());
  text.push_back(u'\n');
  char16_t* cursor = nullptr;
  for (char16_t* c = HxCsvTokenize(text.data(), &cursor); c; c = HxCsvTokenize(nullptr, &cursor))
    types.push_back(KvtDbParseTextType(c));
}

void KvtDbTextTypeApply(KvtDbField* field, const KvtDbTextType& type) {
  if (!field) return;
  if (type.hasSize) field->Disp1 = type.disp1, field->Disp2 = type.disp2;
  if (type.dateTimeEx >= 0) {
    // The word says what the values hold and how they are shown: a date, a
    // time of day, or both.
    field->DateTimeTypeEx = static_cast<uint8_t>(type.dateTimeEx);
    field->DateTimeType = static_cast<uint8_t>(type.dateTimeEx);
  }
  // A column of numbers given no value in a record reads as null there.
  if (type.type != kFtString) field->Nullable = 1;
}

std::u16string KvtDbTextTypeWord(const KvtDbField* f, int width, int precision) {
  if (!f) return u"String";
  switch (f->Type) {
    case kFtInteger: return u"Integer";
    case kFtInteger64: return u"Integer64";
    case kFtReal:
      // The widths the values are written with, when the caller measured
      // them, in GDAL's form "Real(width.precision)" (GDAL reads a comma
      // there as the end of the width).
      if (width > 0) return HxFormat(u"Real(%d.%d)", width, precision);
      return HxFormat(u"Real(%d.%d)", f->Disp1, f->Disp2);
    case kFtDateTime:
      if (f->DateTimeType == 2) return u"Time";
      if ((f->DateTimeType & 0x0F) == 0) return u"Date";
      return u"DateTime";
    default: return u"String";
  }
}
