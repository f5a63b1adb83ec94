/*
 * Cuts UTF-16 input into tokens and builds tree nodes from them. NextToken only skips blanks and
 * looks ahead; the matching Parse function then consumes the token and returns a node, or null.
 * Input is seen through a window of m_count units at m_text, which FillInput refills, while m_base
 * is the offset of the window's start in the whole input. Once m_abort is set, NextToken answers
 * TOK_END. Elements handed to Recycle feed spare lists from which NewElement and NewText draw, so
 * their strings and vectors are used again.
 */
#include "util/HxXmlKit.h"

#include "util/HxProgress.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <chrono>

#include <emmintrin.h>

namespace {

// Zero is left out because Peek and ReadChar use it for the end of the input.
bool IsSpace(char16_t c) { return c == 32 || (c >= 1 && c <= 13); }

}  // namespace

// Returns the index of the first unit that ends a run, or n when none does. Blocks are loaded only
// while eight whole units remain, so nothing past units + n is read; the last few units go one at
// a time.
size_t HxRunBefore(const char16_t* units, size_t n, char16_t low, char16_t a, char16_t b) {
  // Eight units at a time: equal to a or b, or (compared without sign) at most low.
  const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
  // SSE2 compares 16-bit lanes as signed numbers. Flipping the top bit on both sides turns that
  // into an unsigned comparison; without it 0xFFFF would count as -1 and seem to lie below low.
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i above = _mm_set1_epi16(static_cast<short>(low ^ 0x8000));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i equal = _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb));
    const __m128i high = _mm_cmpgt_epi16(_mm_xor_si128(v, sign), above);
    // Each unit yields two mask bits. If unit 3 is the first to stop, bits 6 and 7 are set, the
    // count of trailing zeros is 6, and half of it is 3.
    const int mask = _mm_movemask_epi8(_mm_or_si128(equal, _mm_andnot_si128(high, _mm_set1_epi16(-1))));
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)) / 2);
  }
  for (; i < n; ++i)
    if (units[i] <= low || units[i] == a || units[i] == b) return i;
  return n;
}

namespace {

bool IsNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0x80;
}

// Every unit from 0x80 up belongs to a name; below it, all but zero, the
// blanks and line ends (1..13, 32) and the markup characters.
struct NameCharTable {
  bool in[128] = {};
  constexpr NameCharTable() {
    for (int c = 0; c < 128; ++c) in[c] = !(c == 0 || c == 32 || (c >= 1 && c <= 13));
    for (char c : {'/', '>', '<', '=', '"', '\'', '?', '&', ';'}) in[static_cast<int>(c)] = false;
  }
};
constexpr NameCharTable kNameChars;

// The test against 128 comes first because it also keeps the index inside the table.
bool IsNameChar(char16_t c) { return c >= 128 || kNameChars.in[c]; }

// The steady clock never runs backwards, so the unsigned difference taken in CheckProgress cannot
// wrap.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Decimal or hexadecimal digits of a character reference; -1 when not a usable
// character (zero, a surrogate, beyond U+10FFFF, no digits).
long ParseCharRef(const std::u16string& body) {
  size_t i = 1;  // after '#'
  int base = 10;
  if (i < body.size() && (body[i] == u'x' || body[i] == u'X')) {
    base = 16;
    ++i;
  }
  // At most eight digits, leading zeros included, which keeps v far from overflow in a 64-bit
  // long. For "#x41" the loop computes 4 * 16 + 1 = 65.
  if (i >= body.size() || body.size() - i > 8) return -1;
  long v = 0;
  for (; i < body.size(); ++i) {
    char16_t c = body[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
    if (d < 0) return -1;
    v = v * base + d;
  }
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return -1;
  return v;
}

void AppendCodePoint(std::u16string& out, long cp) {
  if (cp >= 0x10000) {
    // Builds a surrogate pair. For U+1F600 the rest is 0xF600: its high bits 0x3D give 0xD83D, its
    // low ten bits 0x200 give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

const char16_t* PredefinedEntity(const std::u16string& name) {
  if (name == u"lt") return u"<";
  if (name == u"gt") return u">";
  if (name == u"amp") return u"&";
  if (name == u"apos") return u"'";
  if (name == u"quot") return u"\"";
  return nullptr;
}

}  // namespace

size_t HxXmlMaxValueUnits() {
  const int64_t n = HxConfGetInt64(u"Xml", u"MaxValueUnits", static_cast<int64_t>(COXParser::kDefaultMaxValue));
  // A configured zero or negative number means the default, so the limit cannot be switched off
  // that way.
  return n > 0 ? static_cast<size_t>(n) : COXParser::kDefaultMaxValue;
}

COXParserElement::~COXParserElement() { Clear(); }

void COXParserElement::Clear() {
  // Children are released deepest first without recursion on the C++ stack
  // beyond the depth the parser allows.
  m_objects.clear();
  m_attributes.clear();
  m_nAttributes = 0;
}

const COXAttribute* COXParserElement::GetAttribute(int index) const {
  if (index < 0 || index >= NumAttributes()) return nullptr;
  return m_attributes[static_cast<size_t>(index)].get();
}

// Stops at m_nAttributes and not at the vector's size, because slots past the count may hold spare
// attributes of an earlier use. Case is ignored, and the first match wins.
const COXAttribute* COXParserElement::FindAttribute(const std::u16string& name) const {
  for (size_t i = 0; i < m_nAttributes; ++i)
    if (HxEqualsNoCase(m_attributes[i]->GetName(), name)) return m_attributes[i].get();
  return nullptr;
}

void COXParserElement::AddAttribute(std::unique_ptr<COXAttribute> attribute) {
  if (!attribute) return;
  // With two attributes counted in five slots, the new one replaces the spare in slot 2 and the
  // count becomes 3; only a full vector grows.
  if (m_nAttributes < m_attributes.size()) {
    m_attributes[m_nAttributes++] = std::move(attribute);
    return;
  }
  if (m_attributes.empty()) m_attributes.reserve(8);  // one allocation for a record's attributes
  m_attributes.push_back(std::move(attribute));
  ++m_nAttributes;
}

// Hands out the slot just past the counted attributes, making one if there is no spare. The slot
// may still hold an old name and value, and it does not belong to the element until the caller
// raises m_nAttributes.
COXAttribute& COXParserElement::NextAttribute() {
  if (m_nAttributes == m_attributes.size()) {
    if (m_attributes.empty()) m_attributes.reserve(8);
    m_attributes.push_back(std::make_unique<COXAttribute>(std::u16string(), 0));
  }
  return *m_attributes[m_nAttributes];
}

COXParserObject* COXParserElement::GetObject(int index) const {
  if (index < 0 || index >= NumObjects()) return nullptr;
  return m_objects[static_cast<size_t>(index)].get();
}

// Searches direct children only, in their order, ignoring case. The result stays owned by this
// element.
COXParserElement* COXParserElement::FindElement(const std::u16string& name) const {
  for (const auto& o : m_objects)
    if (o->IsElement() && HxEqualsNoCase(o->GetName(), name)) return static_cast<COXParserElement*>(o.get());
  return nullptr;
}

void COXParserElement::AddObject(std::unique_ptr<COXParserObject> object) {
  if (!object) return;
  // The parent link is a plain pointer set at each insertion, which is why Recycle can clear it on
  // spare objects.
  object->SetParent(this);
  if (m_objects.empty()) m_objects.reserve(4);  // one allocation for a few children
  m_objects.push_back(std::move(object));
}

// Looks at up to n + 1 levels: n = 0 tests the parent alone, n = 1 the grandparent too.
int HxXmlHasAncestor(const COXParserObject* element, const std::u16string& name, int n) {
  if (!element || n < 0) return 0;
  const COXParserElement* p = element->GetParent();
  for (int i = 0; i <= n && p; ++i, p = p->GetParent()) {
    if (!p->IsElement()) return 0;
    if (HxEqualsNoCase(p->GetName(), name)) return 1;
  }
  return 0;
}

COXParser::COXParser() = default;
COXParser::~COXParser() = default;

// Also forgets the input and the entities, so new input must be set before the next parse. The
// spare lists are kept.
void COXParser::Reset() {
  m_root.Clear();
  m_root.SetName(u"[Root]");
  m_root.SetParent(nullptr);
  m_entities.clear();
  m_expanded = 0;
  m_text = nullptr;
  m_count = m_pos = 0;
  m_base = 0;
  m_line = 1;
  m_column = 1;
  m_skip = 0;
  m_abort = 0;
}

std::u16string COXParser::GetErrorText(int code) const {
  switch (code) {
    case 101: return u"NULL buffer passed in";
    case 102: return u"Unexpected end of buffer";
    case 103: return u"Out of memory";
    case 104: return u"Unable to retrieve a token";
    case 105: return u"Illegal characters encountered in token";
    case 106: return u"Unexpected token type";
    case 107: return u"Missing end tag";
    case 108: return u"Bad entity string";
    case 109: return u"Bad integer value";
    case 110: return u"Missing end bracket in tag";
    case 201: return u"Unexpected end tag";
    default: return u"Unknown Error";
  }
}

void COXParser::SetInput(const char16_t* text) {
  // Only the pointer is kept, so the buffer must outlive the parse. The length runs to the first
  // zero unit; null counts as empty input.
  m_text = text;
  m_count = text ? std::char_traits<char16_t>::length(text) : 0;
  m_pos = 0;
  m_base = 0;
}

// Rewinds to the start of the current window but leaves m_text and m_count alone, so input set
// earlier stays in place. The value limit is read once here and holds for the whole parse.
void COXParser::BeginParse() {
  m_pos = 0;
  m_line = 1;
  m_column = 1;
  m_root.Clear();
  m_root.SetName(u"[Root]");
  m_root.SetParent(nullptr);
  m_tokens = 0;
  m_abort = 0;
  m_expanded = 0;
  m_maxValue = HxXmlMaxValueUnits();
  m_lastReportMs = NowMs();
}

// Takes the size a value would have after the next unit, so exactly m_maxValue units still pass.
// Callers that see m_abort set skip their own "unterminated" message.
int COXParser::ValueTooLong(size_t units) {
  if (units <= m_maxValue) return 0;
  Error(HXXML_ERR_OUT_OF_MEMORY, u"Value or text longer than the limit.");
  m_abort = 1;
  return 1;
}

int COXParser::IsImplicitClose(const std::u16string&, const std::u16string&, int) { return 0; }
int COXParser::IsIgnoredElement(COXParserElement*, int) { return 0; }
int COXParser::IsIgnoredEndTag(const std::u16string&) { return 0; }

COXParser::Position COXParser::SavePosition() const { return {m_base + m_pos, m_line, m_column}; }

void COXParser::RestorePosition(const Position& position) {
  // Only positions still inside the window can be restored; otherwise the call changes nothing.
  // With m_base 1000 and m_count 500, offsets 1000 to 1500 are accepted.
  if (position.offset < m_base || position.offset - m_base > m_count) return;
  m_pos = static_cast<size_t>(position.offset - m_base);
  m_line = position.line;
  m_column = position.column;
}

char16_t COXParser::PeekMore(size_t ahead) {
  // The condition is worked out afresh after each fill, as a single fill may not bring in enough
  // units.
  while (m_pos + ahead >= m_count)
    if (!FillInput()) return 0;
  return m_text[m_pos + ahead];
}

// Consumes nothing. At the end of the input Peek gives 0, which differs from every unit of text,
// so the answer is false.
bool COXParser::PeekIs(const char16_t* text) {
  for (size_t i = 0; text[i]; ++i)
    if (Peek(i) != text[i]) return false;
  return true;
}

char16_t COXParser::ReadCharSlow() {
  char16_t c = Peek(0);
  if (!c) return 0;
  ++m_pos;
  // A carriage return, alone or with a line feed after it, comes out as one line feed. "\r\n"
  // moves m_pos by two but m_line by one.
  if (c == u'\r') {
    if (Peek(0) == u'\n') ++m_pos;
    c = u'\n';
  }
  ++m_column;
  if (c == u'\n') {
    ++m_line;
    m_column = 0;
  }
  return c;
}

void COXParser::SkipChars(size_t count) {
  for (size_t i = 0; i < count; ++i) ReadChar();
}

int COXParser::SkipWhitespace() {
  for (;;) {
    // Blanks, tabs and line ends (the indentation between elements) in
    // place; a carriage return counts as ReadChar counts it (one line end,
    // with the line feed after it when there is one).
    for (; m_pos < m_count; ++m_pos) {
      const char16_t c = m_text[m_pos];
      if (c == u' ' || c == u'\t') {
        ++m_column;
      } else if (c == u'\n') {
        ++m_line;
        m_column = 0;
      } else if (c == u'\r' && m_pos + 1 < m_count) {
        // A carriage return in the last place of the window never gets here, because its line feed
        // may only arrive with the next fill; ReadChar below handles that case.
        if (m_text[m_pos + 1] == u'\n') ++m_pos;
        ++m_line;
        m_column = 0;
      } else {
        break;
      }
    }
    if (!IsSpace(Peek(0))) break;
    ReadChar();
  }
  return Peek(0) != 0;
}

template <class Stop>
size_t COXParser::TakeSpan(std::u16string& out, size_t most, Stop stops) {
  // The span never leaves the window, so a short or zero result may just mean that the window has
  // run out, and callers have to peek and try again.
  const size_t end = m_pos + std::min(most, m_count - m_pos);
  size_t i = m_pos;
  while (i < end && !stops(m_text[i])) ++i;
  const size_t n = i - m_pos;
  if (n) {
    out.append(m_text + m_pos, n);
    m_pos = i;
    m_column += static_cast<int>(n);
  }
  return n;
}

// Adds to the column but never to the line, so low must be at least 13 to keep line breaks out of
// the run. Both callers pass '\r'.
size_t COXParser::TakeRun(std::u16string& out, size_t most, char16_t low, char16_t a, char16_t b) {
  const size_t n = std::min(most, m_count - m_pos);
  const size_t run = HxRunBefore(m_text + m_pos, n, low, a, b);
  if (run) {
    out.append(m_text + m_pos, run);
    m_pos += run;
    m_column += static_cast<int>(run);
  }
  return run;
}

int COXParser::CheckProgress() {
  ++m_tokens;
  // The clock and the cancel flag are consulted only on each 4096th token, which keeps the cost
  // per token to a counter.
  if (!m_progress || (m_tokens & 4095) != 0) return 0;
  // While streaming, m_pos and m_count describe the window and not the whole input, so no step is
  // reported; cancelling still works. Otherwise steps come at least a second apart.
  if (!m_streamMode) {
    uint64_t now = NowMs();
    if (now - m_lastReportMs > 1000) {
      m_lastReportMs = now;
      m_progress->Step(static_cast<int>(m_pos), static_cast<int>(m_count));
    }
  }
  return m_progress->IsCancelled() != 0;
}

// Text starts at its first non-blank unit, since blanks are skipped before the token is judged. A
// '>', "/>" or "-->" is bad only where a token would begin; inside text it is ordinary data.
COXParser::Token COXParser::NextToken() {
  if (m_abort) return TOK_END;
  if (!SkipWhitespace()) return TOK_END;
  if (CheckProgress()) return TOK_END;
  char16_t c = Peek(0);
  if (c == u'<') {
    char16_t n = Peek(1);
    if (n == u'/') return TOK_END_TAG;
    if (n == u'?') return TOK_PROCINST;
    if (n == u'!') return PeekIs(u"<!--") ? TOK_COMMENT : TOK_MARKUP;
    if (IsNameStart(n)) return TOK_START_TAG;
    return TOK_BAD;
  }
  if (c == u'>') return TOK_BAD;
  if (c == u'/' && Peek(1) == u'>') return TOK_BAD;
  if (PeekIs(u"-->")) return TOK_BAD;
  return TOK_TEXT;
}

// Checks only that the units may occur in a name; the stricter rule for the first unit is applied
// by NextToken, for start tags. The unit that ends the name is left unread.
int COXParser::ReadName(std::u16string& name) {
  constexpr size_t kMaxName = 4096;
  name.clear();
  // Whole runs of the window at a time; the unit past the limit is taken
  // before the name is refused.
  while (IsNameChar(Peek(0))) {
    if (!TakeSpan(name, kMaxName + 1 - name.size(), [](char16_t c) { return !IsNameChar(c); })) break;
    if (name.size() > kMaxName) {
      Error(105, u"Name too long.");
      return 0;
    }
  }
  return name.empty() ? 0 : 1;
}

// Collects everything before the terminator and consumes the terminator without storing it.
// Reading through ReadChar turns line ends into line feeds, and a zero unit or the length limit
// makes it fail.
int COXParser::ReadUntil(const char16_t* terminator, std::u16string& out) {
  out.clear();
  for (;;) {
    if (PeekIs(terminator)) {
      SkipChars(std::char_traits<char16_t>::length(terminator));
      return 1;
    }
    char16_t c = ReadChar();
    if (!c || ValueTooLong(out.size() + 1)) return 0;
    out.push_back(c);
  }
}

std::unique_ptr<COXParserElement> COXParser::ParseStartTag(int& empty) {
  empty = 0;
  ReadChar();  // '<'
  std::unique_ptr<COXParserElement> element = NewElement();
  // The name is read straight into the element, so a reused string buffer saves an allocation. On
  // failure the element goes back to the spare list.
  if (!ReadName(element->m_name)) {
    Error(105, u"Bad element name.");
    Recycle(std::move(element));
    return nullptr;
  }
  if (!ParseAttributes(element.get(), empty)) {
    Recycle(std::move(element));
    return nullptr;
  }
  return element;
}

int COXParser::ParseAttributes(COXParserElement* element, int& empty) {
  for (;;) {
    SkipWhitespace();
    char16_t c = Peek(0);
    if (c == 0) {
      Error(110, u"Missing '>' at the end of the tag.");
      return 0;
    }
    if (c == u'>') {
      ReadChar();
      return 1;
    }
    if (c == u'/' && Peek(1) == u'>') {
      SkipChars(2);
      empty = 1;
      return 1;
    }
    // Read into the element's next attribute, counted once it is whole.
    COXAttribute& attribute = element->NextAttribute();
    std::u16string& name = attribute.m_name;
    if (!ReadName(name)) {
      Error(105, u"Illegal character in the tag.");
      return 0;
    }
    SkipWhitespace();
    if (Peek(0) != u'=') {
      Error(105, u"Expecting '=' after the attribute name '" + name + u"'.");
      return 0;
    }
    ReadChar();
    SkipWhitespace();
    char16_t q = Peek(0);
    if (q == u'"' || q == u'\'') {
      ReadChar();
      std::u16string& value = attribute.m_string;
      value.clear();
      for (;;) {
        // Plain units in runs; line breaks, the end of the window and the
        // unit past the length limit go one at a time.
        if (value.size() < m_maxValue) TakeRun(value, m_maxValue - value.size(), u'\r', q, q);
        char16_t v = ReadChar();
        if (!v) {
          Error(102, u"Unterminated attribute value.");
          return 0;
        }
        if (v == q) break;
        // Reached for a line break, a tab or a unit past the limit. With a limit of 4, "abcd"
        // passes because its closing quote is met first, while "abcde" fails at the e. No
        // reference is decoded in this loop.
        if (ValueTooLong(value.size() + 1)) return 0;
        value.push_back(v);
      }
      attribute.m_type = COXAttribute::ATTR_STRING;
      attribute.m_int = 0;
      ++element->m_nAttributes;
      continue;
    }
    // Unquoted: an optional sign and digits make an integer value.
    bool negative = false;
    if (q == u'-' || q == u'+') {
      negative = q == u'-';
      ReadChar();
    }
    long long v = 0;
    int digits = 0;
    while (Peek(0) >= u'0' && Peek(0) <= u'9') {
      v = v * 10 + (ReadChar() - u'0');
      // Stopping after the eleventh digit keeps v well inside 64 bits. The range test runs on the
      // signed result, so -2147483648 is accepted and 2147483648 is not.
      if (++digits > 10) break;
    }
    char16_t after = Peek(0);
    if (digits == 0 || digits > 10 || !(after == 0 || IsSpace(after) || after == u'>' || after == u'/') ||
        (negative ? -v : v) < INT32_MIN || (negative ? -v : v) > INT32_MAX) {
      Error(109, u"Bad integer value of the attribute '" + name + u"'.");
      return 0;
    }
    attribute.m_type = COXAttribute::ATTR_INTEGER;
    attribute.m_int = static_cast<int>(negative ? -v : v);
    attribute.m_string.clear();
    ++element->m_nAttributes;
  }
}

// Returns the name without comparing it to any open element; that is left to the caller. Blanks
// before the '>' are allowed.
int COXParser::ParseEndTag(std::u16string& name) {
  SkipChars(2);  // "</"
  if (!ReadName(name)) {
    Error(105, u"Bad end tag name.");
    return 0;
  }
  SkipWhitespace();
  if (Peek(0) != u'>') {
    Error(110, u"Missing '>' at the end of the end tag '" + name + u"'.");
    return 0;
  }
  ReadChar();
  return 1;
}

std::unique_ptr<COXParserObject> COXParser::ParseProcessingInstruction() {
  SkipChars(2);
  std::u16string content;
  if (!ReadUntil(u"?>", content)) {
    if (!m_abort) Error(102, u"Unterminated processing instruction.");
    return nullptr;
  }
  // Tested after the content was read, so the input position moves on even when the node is
  // dropped.
  if (m_skip) return nullptr;
  return std::make_unique<COXParserObject>(COXParserObject::PROCINST, std::move(content));
}

std::unique_ptr<COXParserObject> COXParser::ParseComment() {
  SkipChars(4);
  std::u16string content;
  if (!ReadUntil(u"-->", content)) {
    if (!m_abort) Error(102, u"Unterminated comment.");
    return nullptr;
  }
  return std::make_unique<COXParserObject>(COXParserObject::COMMENT, std::move(content));
}

std::unique_ptr<COXParserObject> COXParser::ParseMarkup() {
  if (PeekIs(u"<![CDATA[")) {
    SkipChars(9);
    std::u16string content;
    if (!ReadUntil(u"]]>", content)) {
      if (!m_abort) Error(102, u"Unterminated CDATA section.");
      return nullptr;
    }
    return std::make_unique<COXParserObject>(COXParserObject::CDATA, std::move(content));
  }
  SkipChars(2);  // "<!"
  std::u16string content;
  // A '>' ends the declaration only outside quotes and brackets, so <!DOCTYPE a [<!ENTITY x
  // "1>2">]> is read as a whole. Brackets inside quotes are not counted.
  int brackets = 0;
  char16_t quote = 0;
  for (;;) {
    char16_t c = ReadChar();
    if (!c) {
      Error(102, u"Unterminated declaration.");
      return nullptr;
    }
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'[') {
      ++brackets;
    } else if (c == u']') {
      if (brackets > 0) --brackets;
    } else if (c == u'>' && brackets == 0) {
      break;
    }
    if (ValueTooLong(content.size() + 1)) return nullptr;
    content.push_back(c);
  }
  if (content.compare(0, 7, u"DOCTYPE") == 0) ReadInternalSubset(content);
  return std::make_unique<COXParserObject>(COXParserObject::MARKUP, std::move(content));
}

// General entities of the internal subset: <!ENTITY name "value">. Parameter
// entities and external entities (SYSTEM, PUBLIC) are never read or loaded. The
// value keeps other references as written, so one reference never expands into
// further references.
void COXParser::ReadInternalSubset(const std::u16string& markup) {
  size_t open = markup.find(u'[');
  if (open == std::u16string::npos) return;
  size_t i = open + 1;
  while ((i = markup.find(u"<!ENTITY", i)) != std::u16string::npos) {
    i += 8;
    while (i < markup.size() && IsSpace(markup[i])) ++i;
    // The search goes on from here, past the parameter entity. External entities drop out below,
    // where a keyword stands in place of the opening quote.
    if (i < markup.size() && markup[i] == u'%') continue;
    size_t n0 = i;
    while (i < markup.size() && IsNameChar(markup[i])) ++i;
    std::u16string name = markup.substr(n0, i - n0);
    while (i < markup.size() && IsSpace(markup[i])) ++i;
    if (name.empty() || i >= markup.size() || (markup[i] != u'"' && markup[i] != u'\'')) continue;
    char16_t q = markup[i++];
    size_t close = markup.find(q, i);
    if (close == std::u16string::npos) return;
    std::u16string raw = markup.substr(i, close - i);
    i = close + 1;
    if (m_entities.count(name)) continue;  // the first declaration binds
    if (m_entities.size() >= kMaxEntities || raw.size() > kMaxEntityValue) {
      Error(108, u"Entity declaration '" + name + u"' ignored (limit).");
      continue;
    }
    std::u16string value;
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == u'&' && k + 1 < raw.size() && raw[k + 1] == u'#') {
        size_t semi = raw.find(u';', k);
        if (semi != std::u16string::npos) {
          // For "&#65;" this passes "#65" and appends 'A'; k then rests on the semicolon and the
          // loop steps over it. An unusable reference is copied as written.
          long cp = ParseCharRef(raw.substr(k + 1, semi - k - 1));
          if (cp > 0) {
            AppendCodePoint(value, cp);
            k = semi;
            continue;
          }
        }
      }
      value.push_back(raw[k]);
    }
    m_entities.emplace(name, std::move(value));
  }
}

// At '&': decodes one reference into out. Answers 0 when it must stop the parse
// (the expansion limit was passed).
int COXParser::DecodeReference(std::u16string& out) {
  std::u16string body;
  // Looks ahead without consuming, for at most 64 units. For "&lt;" k stops at 3, body is "lt",
  // and k + 1 = 4 units are then skipped; in "a & b" the blank stops it at once.
  size_t k = 1;
  for (; k <= 64; ++k) {
    char16_t c = Peek(k);
    if (c == u';' || c == 0 || c == u'<' || c == u'&' || IsSpace(c)) break;
    body.push_back(c);
  }
  if (Peek(k) != u';' || body.empty()) {  // a lone ampersand stays as it is
    out.push_back(ReadChar());
    return 1;
  }
  std::u16string written = u"&" + body + u";";
  SkipChars(k + 1);
  if (body[0] == u'#') {
    long cp = ParseCharRef(body);
    if (cp < 0) {
      Error(108, u"Bad character reference '" + written + u"'.");
      out += written;
    } else {
      AppendCodePoint(out, cp);
    }
    return 1;
  }
  if (const char16_t* p = PredefinedEntity(body)) {
    out += p;
    return 1;
  }
  auto it = m_entities.find(body);
  if (it == m_entities.end()) {
    Error(108, u"Undefined entity '" + written + u"'.");
    out += written;
    return 1;
  }
  // Adds up over the whole parse, so many small references reach the limit just as one large value
  // does.
  m_expanded += it->second.size();
  if (m_expanded > kMaxExpansion) {
    Error(108, u"Entity expansion exceeds the limit.");
    return 0;
  }
  // The value goes into the text and is not scanned again, so a '<' or '&' inside it starts no tag
  // and no further reference.
  out += it->second;
  return 1;
}

std::unique_ptr<COXParserObject> COXParser::ParseCharData() {
  if (Peek(0) == u'=') ReadChar();
  std::u16string& text = m_textRun;
  text.clear();
  for (;;) {
    // An expanded entity can push the text past the limit, and without this test the subtraction
    // would wrap around to a huge length.
    if (text.size() < m_maxValue) TakeRun(text, m_maxValue - text.size(), u'\r', u'<', u'&');
    char16_t c = Peek(0);
    if (c == 0 || c == u'<') break;
    if (ValueTooLong(text.size() + 1)) return nullptr;
    if (c == u'&') {
      if (!DecodeReference(text)) {
        m_abort = 1;
        return nullptr;
      }
      continue;
    }
    text.push_back(ReadChar());
  }
  // Blanks and tabs after the last line break go.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  // "abc\n  " becomes "abc\n", but "abc  " keeps its blanks because no line break precedes them.
  if (end < text.size() && end > 0 && text[end - 1] == u'\n') text.resize(end);
  if (m_skip || text.empty()) return nullptr;
  return NewText(text);
}

void COXParser::AttachChild(COXParserElement* parent, std::unique_ptr<COXParserObject> object) {
  if (parent) parent->AddObject(std::move(object));
}

// ---- reuse of dropped elements ----

namespace {

// Bounds of what waits for reuse: objects, attributes per element, and the
// units a kept string may hold (a longer one is given back at once).
constexpr size_t kMaxSpareObjects = 256;
constexpr size_t kMaxSpareAttributes = 64;
constexpr size_t kMaxSpareUnits = 1024;

void ReleaseIfLong(std::u16string& s) {
  if (s.capacity() > kMaxSpareUnits) std::u16string().swap(s);
}

}  // namespace

std::unique_ptr<COXParserElement> COXParser::NewElement() {
  if (m_spareElements.empty()) return std::make_unique<COXParserElement>(std::u16string());
  std::unique_ptr<COXParserElement> element = std::move(m_spareElements.back());
  m_spareElements.pop_back();
  // Spare elements were emptied by Recycle but may still own attribute objects, which
  // NextAttribute hands out again.
  return element;
}

std::unique_ptr<COXParserObject> COXParser::NewText(std::u16string& text) {
  if (m_spareTexts.empty()) return std::make_unique<COXParserObject>(COXParserObject::TEXT, std::move(text));
  std::unique_ptr<COXParserObject> object = std::move(m_spareTexts.back());
  m_spareTexts.pop_back();
  // The swap leaves the spare object's old buffer in the caller's string. ParseCharData passes
  // m_textRun, which it clears at the start of each run, so the buffers keep circulating.
  object->m_name.swap(text);
  return object;
}

// Takes ownership of the whole subtree, so no pointer to any node in it may be used afterwards.
// Elements and texts are kept up to their bounds; comments, CDATA and other nodes are freed.
void COXParser::Recycle(std::unique_ptr<COXParserElement> element) {
  if (!element) return;
  // An explicit stack: no recursion on the C++ stack for deep documents.
  m_recycling.push_back(std::move(element));
  while (!m_recycling.empty()) {
    std::unique_ptr<COXParserElement> e = std::move(m_recycling.back());
    m_recycling.pop_back();
    for (std::unique_ptr<COXParserObject>& o : e->m_objects) {
      if (o->IsElement()) {
        // The child leaves its parent's list before the parent is dropped, so destroying an
        // element never descends into further elements.
        m_recycling.emplace_back(static_cast<COXParserElement*>(o.release()));
      } else if (o->GetType() == COXParserObject::TEXT && m_spareTexts.size() < kMaxSpareObjects) {
        o->m_name.clear();
        ReleaseIfLong(o->m_name);
        o->m_parent = nullptr;
        m_spareTexts.push_back(std::move(o));
      }
    }
    e->m_objects.clear();
    if (m_spareElements.size() >= kMaxSpareObjects) continue;  // freed here, its children already taken
    // A count of zero turns the remaining attributes into spares. Their old names and values may
    // stay, because ParseAttributes clears or overwrites them before counting them again.
    e->m_nAttributes = 0;
    if (e->m_attributes.size() > kMaxSpareAttributes) e->m_attributes.resize(kMaxSpareAttributes);
    for (std::unique_ptr<COXAttribute>& a : e->m_attributes) {
      ReleaseIfLong(a->m_name);
      ReleaseIfLong(a->m_string);
    }
    // clear() keeps the capacity, so an element that once had very many children gives its large
    // array back here.
    if (e->m_objects.capacity() > kMaxSpareObjects) std::vector<std::unique_ptr<COXParserObject>>().swap(e->m_objects);
    e->m_name.clear();
    ReleaseIfLong(e->m_name);
    e->m_parent = nullptr;
    m_spareElements.push_back(std::move(e));
  }
}
