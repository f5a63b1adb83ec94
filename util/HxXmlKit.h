// The XML parser kit: the document model (elements, attributes, texts, comments,
// CDATA sections, declarations, processing instructions) and the tokenizer that
// the library's tolerant parser (HxXmlParser) drives. It accepts what the
// program's own files contain and strict parsers refuse: unquoted integer
// attribute values, end tags that differ in case, raw attribute strings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class COXParserElement;
class HxProgress;

class COXParserObject {
public:
  enum { CDATA = 1, COMMENT = 2, ELEMENT = 3, MARKUP = 4, TEXT = 5, PROCINST = 6 };
  COXParserObject(int type, std::u16string name) : m_type(type), m_name(std::move(name)) {}
  virtual ~COXParserObject() = default;
  COXParserObject(const COXParserObject&) = delete;
  COXParserObject& operator=(const COXParserObject&) = delete;

  int GetType() const { return m_type; }
  bool IsElement() const { return m_type == ELEMENT; }
  // An element's name; the content of every other object.
  const std::u16string& GetName() const { return m_name; }
  void SetName(std::u16string name) { m_name = std::move(name); }
  COXParserElement* GetParent() const { return m_parent; }
  void SetParent(COXParserElement* parent) { m_parent = parent; }

private:
  friend class COXParser;  // reuses dropped objects and their storage
  int m_type;
  std::u16string m_name;
  COXParserElement* m_parent = nullptr;
};

class COXAttribute {
public:
  enum { ATTR_STRING = 0, ATTR_INTEGER = 1 };
  COXAttribute(std::u16string name, std::u16string value)
      : m_type(ATTR_STRING), m_name(std::move(name)), m_string(std::move(value)) {}
  COXAttribute(std::u16string name, int value) : m_type(ATTR_INTEGER), m_name(std::move(name)), m_int(value) {}
  int GetType() const { return m_type; }
  const std::u16string& GetName() const { return m_name; }
  // The value exactly as written between its quotes (references not decoded).
  const std::u16string& GetStringValue() const { return m_string; }
  int GetIntValue() const { return m_int; }

private:
  friend class COXParser;  // fills a reused attribute in place
  int m_type;
  std::u16string m_name;
  std::u16string m_string;
  int m_int = 0;
};

class COXParserElement : public COXParserObject {
public:
  explicit COXParserElement(std::u16string name) : COXParserObject(ELEMENT, std::move(name)) {}
  ~COXParserElement() override;

  int NumAttributes() const { return static_cast<int>(m_nAttributes); }
  const COXAttribute* GetAttribute(int index) const;
  // First attribute of that name, compared without regard to (ASCII) case.
  const COXAttribute* FindAttribute(const std::u16string& name) const;
  void AddAttribute(std::unique_ptr<COXAttribute> attribute);

  int NumObjects() const { return static_cast<int>(m_objects.size()); }
  COXParserObject* GetObject(int index) const;
  // First child element of that name (without regard to case), null when none.
  COXParserElement* FindElement(const std::u16string& name) const;
  void AddObject(std::unique_ptr<COXParserObject> object);
  void Clear();

private:
  friend class COXParser;
  // The attribute after the last one, kept from an earlier use of the element
  // when there is one (the parser fills it, then counts it).
  COXAttribute& NextAttribute();

  // The first m_nAttributes are the element's; the rest wait for reuse.
  std::vector<std::unique_ptr<COXAttribute>> m_attributes;
  size_t m_nAttributes = 0;
  std::vector<std::unique_ptr<COXParserObject>> m_objects;
};

// Error codes of the parser kit and the parser.
enum {
  HXXML_ERR_NULL_BUFFER = 101,
  HXXML_ERR_END_OF_BUFFER = 102,
  HXXML_ERR_OUT_OF_MEMORY = 103,
  HXXML_ERR_NO_TOKEN = 104,
  HXXML_ERR_ILLEGAL_CHARS = 105,
  HXXML_ERR_UNEXPECTED_TOKEN = 106,
  HXXML_ERR_MISSING_END_TAG = 107,
  HXXML_ERR_BAD_ENTITY = 108,
  HXXML_ERR_BAD_INTEGER = 109,
  HXXML_ERR_MISSING_BRACKET = 110,
  HXXML_WARN_UNEXPECTED_END_TAG = 201,
};

// Tokenizer and document of one parse. The content loop (ParseContent) is the
// parser's own; the reading primitives read either a terminated UTF-16 text or,
// through FillInput, a decoded stream.
class COXParser {
public:
  // Bounds that keep hostile input harmless.
  static constexpr int kMaxDepth = 512;
  static constexpr size_t kMaxEntities = 1000;
  static constexpr size_t kMaxEntityValue = 65536;
  static constexpr size_t kMaxExpansion = 8u << 20;  // units produced by named entities per parse
  // Units of one attribute value, text run, comment, CDATA section or
  // declaration, unless the setting says otherwise (HxXmlMaxValueUnits).
  static constexpr size_t kDefaultMaxValue = 16u << 20;

  COXParser();
  virtual ~COXParser();
  COXParser(const COXParser&) = delete;
  COXParser& operator=(const COXParser&) = delete;

  COXParserElement* GetRoot() { return &m_root; }
  virtual void Reset();
  virtual std::u16string GetErrorText(int code) const;
  void SetStrict(int strict) { m_strict = strict; }
  int GetLine() const { return m_line; }
  int GetColumn() const { return m_column; }
  // Ends the parse from a hook (a reader's own cap): the error is reported
  // and the parse fails without reading further.
  void StopParse(const std::u16string& text) {
    Error(HXXML_ERR_OUT_OF_MEMORY, text);
    m_abort = 1;
  }

protected:
  struct Position {
    uint64_t offset;
    int line;
    int column;
  };
  enum Token { TOK_END, TOK_START_TAG, TOK_END_TAG, TOK_PROCINST, TOK_COMMENT, TOK_MARKUP, TOK_TEXT, TOK_BAD };

  // Input over a terminated UTF-16 text (buffer mode).
  void SetInput(const char16_t* text);
  void BeginParse();
  int EndParse() { return 1; }

  // Content loop of one element; the parser supplies it.
  virtual int ParseContent(COXParserElement* element, int depth) = 0;
  virtual int IsImplicitClose(const std::u16string& parent, const std::u16string& other, int atEnd);
  virtual int IsIgnoredElement(COXParserElement* element, int empty);
  virtual int IsIgnoredEndTag(const std::u16string& name);
  virtual void ReportError(int code, const std::u16string& text, int line, int column) = 0;
  // Stream mode fills the window with more units; 0 when there are none.
  virtual int FillInput() { return 0; }

  // Skips whitespace and classifies the next token without taking it (0: the
  // input has ended or the progress object asked to stop).
  Token NextToken();
  std::unique_ptr<COXParserElement> ParseStartTag(int& empty);
  int ParseEndTag(std::u16string& name);
  std::unique_ptr<COXParserObject> ParseProcessingInstruction();
  std::unique_ptr<COXParserObject> ParseComment();
  std::unique_ptr<COXParserObject> ParseMarkup();
  std::unique_ptr<COXParserObject> ParseCharData();
  void AttachChild(COXParserElement* parent, std::unique_ptr<COXParserObject> object);
  // Takes back an element nobody keeps (a dropped or ignored one): it and its
  // descendants and texts are emptied and handed out again by later start
  // tags and texts, so that a document of many records reuses the storage of
  // the first ones instead of allocating anew for each.
  void Recycle(std::unique_ptr<COXParserElement> element);

  Position SavePosition() const;
  void RestorePosition(const Position& position);
  // The next unit, taken (CR LF and a lone CR read as LF; 0 at the end).
  char16_t ReadChar() {
    if (m_pos < m_count && m_text[m_pos] > u'\r') {
      ++m_column;
      return m_text[m_pos++];
    }
    return ReadCharSlow();
  }
  // The unit `ahead` places on, not taken (0 at the end).
  char16_t Peek(size_t ahead = 0) { return m_pos + ahead < m_count ? m_text[m_pos + ahead] : PeekMore(ahead); }
  bool PeekIs(const char16_t* text);
  void SkipChars(size_t count);
  int SkipWhitespace();
  void Error(int code, const std::u16string& text) { ReportError(code, text, m_line, m_column); }

  // Input window: units [0, m_count) of m_text, next unit at m_pos; m_base is
  // the stream offset of unit 0.
  const char16_t* m_text = nullptr;
  size_t m_count = 0;
  size_t m_pos = 0;
  uint64_t m_base = 0;
  int m_line = 1;
  int m_column = 1;
  int m_skip = 0;
  int m_strict = 1;
  int m_streamMode = 0;
  int m_abort = 0;  // set when a limit stops the parse
  HxProgress* m_progress = nullptr;

private:
  char16_t ReadCharSlow();
  char16_t PeekMore(size_t ahead);
  // Takes the units before the first one that stops(c) or the end of the
  // window, at most `most`, onto out; none of them may be a line break.
  template <class Stop>
  size_t TakeSpan(std::u16string& out, size_t most, Stop stops);
  // TakeSpan for the stops HxRunBefore finds: units at most `low`, a and b.
  size_t TakeRun(std::u16string& out, size_t most, char16_t low, char16_t a, char16_t b);
  int ReadName(std::u16string& name);
  int ParseAttributes(COXParserElement* element, int& empty);
  int ReadUntil(const char16_t* terminator, std::u16string& out);
  int DecodeReference(std::u16string& out);
  void ReadInternalSubset(const std::u16string& markup);
  int CheckProgress();
  std::unique_ptr<COXParserElement> NewElement();
  // A text object holding `text`, whose storage it takes (text is left with
  // the storage of a reused object).
  std::unique_ptr<COXParserObject> NewText(std::u16string& text);
  // 1 (the parse stopped with an error) when a value of `units` units is past the limit.
  int ValueTooLong(size_t units);

  COXParserElement m_root{u"[Root]"};
  std::map<std::u16string, std::u16string> m_entities;  // declared in the document's internal subset
  size_t m_expanded = 0;
  size_t m_maxValue = kDefaultMaxValue;
  uint64_t m_tokens = 0;
  uint64_t m_lastReportMs = 0;
  // Emptied elements and texts for reuse, and the scratch of the text being read.
  std::vector<std::unique_ptr<COXParserElement>> m_spareElements;
  std::vector<std::unique_ptr<COXParserObject>> m_spareTexts;
  std::vector<std::unique_ptr<COXParserElement>> m_recycling;
  std::u16string m_textRun;
};

// The units of `units` before the first one that is at most `low` or equal to
// a or b (n when there is none).
size_t HxRunBefore(const char16_t* units, size_t n, char16_t low, char16_t a, char16_t b);

// The most UTF-16 units one attribute value or text run of a parse may hold
// (setting "Xml" "MaxValueUnits", 16M by default); a longer one stops the
// parse with error 103.
size_t HxXmlMaxValueUnits();

// 1 when one of the n + 1 nearest ancestors of the element (parent first) is an
// element of that name (ignoring case); the walk stops at the first ancestor
// that is not an element.
int HxXmlHasAncestor(const COXParserObject* element, const std::u16string& name, int n);
