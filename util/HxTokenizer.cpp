#include "util/HxTokenizer.h"

namespace {

thread_local char16_t* t_sharedCursor = nullptr;    // HxTokenizeNext, HxCsvNext
thread_local char16_t* t_tokenizeCursor = nullptr;  // HxTokenize without a cursor variable
thread_local char16_t* t_csvCursor = nullptr;       // HxCsvTokenize without a cursor variable
thread_local char16_t* t_strTokCursor = nullptr;    // HxStrTok

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units of the character at p: 2 for a surrogate pair, else 1.
int CharLen(const char16_t* p) { return (IsLead(p[0]) && IsTrail(p[1])) ? 2 : 1; }

// Units of the separator at p (0 when p is no separator).
int SeparatorAt(const char16_t* p, const char16_t* separators) {
  if (!*p || !separators) return 0;
  int len = CharLen(p);
  for (const char16_t* s = separators; *s; s += CharLen(s)) {
    int slen = CharLen(s);
    if (slen == len && s[0] == p[0] && (len == 1 || s[1] == p[1])) return len;
  }
  return 0;
}

// End of a quoted field that starts after the opening quote: the first double
// quote that is not doubled, or the end of the text.
char16_t* QuotedEnd(char16_t* p) {
  while (*p) {
    if (*p == u'"') {
      if (p[1] != u'"') break;
      p += 2;
      continue;
    }
    p += CharLen(p);
  }
  return p;
}

char16_t* Tokenize(char16_t* text, const char16_t* separators, char16_t*& cursor, int* quoted) {
  if (quoted) *quoted = 0;
  if (text) cursor = text;
  if (!cursor) return nullptr;
  char16_t* p = cursor;
  for (int n; *p != u'"' && (n = SeparatorAt(p, separators)) > 0;) p += n;
  if (!*p) {
    cursor = p;
    return nullptr;
  }
  char16_t* start;
  if (*p == u'"') {
    start = p + 1;
    p = QuotedEnd(start);
    if (*p) *p++ = 0;
    if (quoted) *quoted = 1;
  } else {
    start = p;
    int n = 0;
    while (*p && (n = SeparatorAt(p, separators)) == 0) p += CharLen(p);
    if (*p) {
      *p = 0;
      p += n;
    }
  }
  cursor = p;
  return HxUnquote(start);
}

char16_t* CsvTokenize(char16_t* text, char16_t*& cursor) {
  if (text) cursor = text;
  if (!cursor || !*cursor) return nullptr;
  char16_t* p = cursor;
  while (*p == u' ' || *p == u'\t') ++p;
  char16_t* start;
  if (*p == u'"') {
    // As GDAL's CSV reader takes a cell: each quote opens or closes a quoted
    // run (a doubled one inside a run stands for itself), and what follows a
    // closing quote belongs to the same cell up to the next comma or line
    // end. A run left open goes on to the end of the text.
    start = p + 1;
    char16_t* out = start;
    bool quoted = true;
    for (++p; *p; ++p) {
      if (*p == u'"') {
        if (quoted && p[1] == u'"') *out++ = *++p;
        else quoted = !quoted;
        continue;
      }
      if (!quoted && (*p == u',' || *p == u'\r' || *p == u'\n')) break;
      *out++ = *p;
    }
    // The comma is stepped over; a line end ends the record like any other field's.
    const bool comma = *p == u',';
    *out = 0;
    *p = 0;
    if (comma) ++p;
  } else {
    start = p;
    while (*p && *p != u',' && *p != u'\r' && *p != u'\n') ++p;
    if (*p == u',') *p++ = 0;
    else if (*p) *p = 0;  // the line end: the next call finds the NUL and ends
  }
  cursor = p;
  return start;
}

template <class Out, class Put>
int CutCopy(const char16_t* text, Out& out, Put put, const char16_t* separators, bool csv) {
  out.RemoveAll();
  if (!text || !*text) return 0;
  std::u16string copy(text);
  char16_t* cursor = nullptr;
  char16_t* field = csv ? CsvTokenize(copy.data(), cursor) : HxStrTok(copy.data(), separators);
  while (field) {
    put(out, field);
    field = csv ? CsvTokenize(nullptr, cursor) : HxStrTok(nullptr, separators);
  }
  return static_cast<int>(out.GetSize());
}

// Adapters so the copying forms fill both CStringArray and std::vector.
struct VectorOut {
  std::vector<std::u16string>& v;
  void RemoveAll() { v.clear(); }
  size_t GetSize() const { return v.size(); }
};

}  // namespace

char16_t* HxUnquote(char16_t* text) {
  if (!text) return nullptr;
  char16_t* w = text;
  for (char16_t* r = text; *r; ++r) {
    *w++ = *r;
    if (r[0] == u'"' && r[1] == u'"') ++r;
  }
  *w = 0;
  return text;
}

char16_t* HxStrTok(char16_t* text, const char16_t* separators) {
  if (text) t_strTokCursor = text;
  char16_t* p = t_strTokCursor;
  if (!p) return nullptr;
  for (int n; (n = SeparatorAt(p, separators)) > 0;) p += n;
  if (!*p) {
    t_strTokCursor = nullptr;
    return nullptr;
  }
  char16_t* start = p;
  int n = 0;
  while (*p && (n = SeparatorAt(p, separators)) == 0) p += CharLen(p);
  if (*p) {
    *p = 0;
    p += n;
  }
  t_strTokCursor = p;
  return start;
}

char16_t* HxTokenizeNext(char16_t* text, const char16_t* separators, int* quoted) {
  return Tokenize(text, separators, t_sharedCursor, quoted);
}

char16_t* HxTokenize(char16_t* text, const char16_t* separators, char16_t** cursor, int* quoted) {
  return Tokenize(text, separators, cursor ? *cursor : t_tokenizeCursor, quoted);
}

char16_t* HxTokenizeCursor() { return t_sharedCursor; }

char16_t* HxCsvNext(char16_t* text) { return CsvTokenize(text, t_sharedCursor); }

char16_t* HxCsvTokenize(char16_t* text, char16_t** cursor) { return CsvTokenize(text, cursor ? *cursor : t_csvCursor); }

int HxCsvToPtrArray(char16_t* text, std::vector<char16_t*>& fields) {
  fields.clear();
  char16_t* cursor = nullptr;
  for (char16_t* f = CsvTokenize(text, cursor); f; f = CsvTokenize(nullptr, cursor)) fields.push_back(f);
  return static_cast<int>(fields.size());
}

int HxCsvToStringArray(const char16_t* text, CStringArray& fields) {
  return CutCopy(text, fields, [](CStringArray& a, const char16_t* f) { a.Add(f); }, nullptr, true);
}

int HxCsvToVector(const char16_t* text, std::vector<std::u16string>& fields) {
  VectorOut out{fields};
  return CutCopy(text, out, [](VectorOut& o, const char16_t* f) { o.v.emplace_back(f); }, nullptr, true);
}

int HxTokensToPtrArray(char16_t* text, const char16_t* separators, std::vector<char16_t*>& fields) {
  fields.clear();
  if (!text) return 0;
  for (char16_t* f = HxStrTok(text, separators); f; f = HxStrTok(nullptr, separators)) fields.push_back(f);
  return static_cast<int>(fields.size());
}

int HxTokensToStringArray(const char16_t* text, const char16_t* separators, CStringArray& fields) {
  return CutCopy(text, fields, [](CStringArray& a, const char16_t* f) { a.Add(f); }, separators, false);
}

int HxTokensToVector(const char16_t* text, const char16_t* separators, std::vector<std::u16string>& fields) {
  VectorOut out{fields};
  return CutCopy(text, out, [](VectorOut& o, const char16_t* f) { o.v.emplace_back(f); }, separators, false);
}

int HxSplitBars(char16_t** fields, int maxCount, char16_t* text) {
  if (!text || !fields) return 0;
  int count = 0;
  char16_t* start = text;
  for (char16_t* p = text; *p; p += CharLen(p)) {
    if (*p != u'|') continue;
    *p = 0;
    if (count < maxCount) fields[count++] = start;
    start = p + 1;
  }
  return count;
}

int HxSplitBarsToArray(char16_t* text, CStringArray& fields) {
  fields.RemoveAll();
  if (!text) return 0;
  char16_t* start = text;
  for (char16_t* p = text; *p; p += CharLen(p)) {
    if (*p != u'|') continue;
    *p = 0;
    fields.Add(start);
    start = p + 1;
  }
  return static_cast<int>(fields.GetSize());
}
