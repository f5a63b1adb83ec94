/*
 * Builds an element tree from XML held in memory or read from a file. The load functions gather
 * the bytes, detect the encoding, convert everything to UTF-16 and hand it to ParseText; the
 * stream class instead decodes the file into a sliding window each time FillInput is called. Both
 * routes reset the parser and set its input before BeginParse, then run ParseContent on the root
 * and finish with EndParse. ParseContent calls itself for each element that has content, while
 * ParseContentStep handles one token at a time. The skip flag, the abort flag and the stack of
 * open names are shared by all levels of that recursion.
 */
#include "util/HxXmlParser.h"

#include "util/HxProgress.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxLocalTime.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Largest document the buffer loaders could take in one piece; the setting
// (HxXmlMaxBufferBytes) chooses within it. Bigger files go through the
// stream parser.
constexpr uint64_t kMaxBufferBytes = 1ull << 30;

// Units go out low byte first whatever the host order is, so U+3042 becomes the bytes 42 30. No
// byte-order mark is written.
void WriteUnits(CFile* file, const std::u16string& text) {
  std::vector<unsigned char> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// The end of the run of bytes 1..0x7F that starts at `from`, at most `end`;
// eight bytes are looked at together while they all belong to the run.
size_t AsciiRunEnd(const unsigned char* bytes, size_t from, size_t end) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes are read as little-endian words");
  // Subtracting one from each byte makes a zero byte borrow and set its high bit, so the second
  // test below finds zeros in a whole word at once. A word that fails either test is left to the
  // byte loop, which finds the exact end.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  size_t i = from;
  for (; i + 8 <= end; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    // A byte with its high bit set, or a zero byte, ends the run.
    if ((w & kHighs) != 0 || ((w - kOnes) & ~w & kHighs) != 0) break;
  }
  while (i < end && bytes[i] - 1u < 0x7Fu) ++i;
  // In the loop above, zero minus 1u wraps to a huge value and 0x80 minus 1 is 0x7F, so a single
  // comparison rejects both zero and non-ASCII bytes.
  return i;
}

std::u16string EucToWide(const char* bytes, size_t count) {
  std::u16string out;
  HxEucToCString(bytes, static_cast<int>(count), out);
  return out;
}

}  // namespace

HxXmlParser::HxXmlParser() = default;
HxXmlParser::~HxXmlParser() = default;

// Error texts come from the parser kit unchanged.
std::u16string HxXmlParser::GetErrorText(int code) const { return COXParser::GetErrorText(code); }

// The default hooks keep everything: no content is skipped and no element is dropped, so a plain
// HxXmlParser yields the full tree.
int HxXmlParser::OnStartElement(COXParserElement*, int) { return 0; }
int HxXmlParser::OnElement(COXParserElement*, int) { return 0; }
void HxXmlParser::OnEndElement(COXParserElement*, int) {}

// The root's name is on the stack too. When n is larger than the number of open names the answer
// is 0, even if the name is among them: with three names open, n = 4 finds nothing.
int HxXmlParser::IsInElement(std::u16string_view name, int n) const {
  if (n <= 0 || m_names.size() < static_cast<size_t>(n)) return 0;
  for (size_t i = m_names.size() - static_cast<size_t>(n); i < m_names.size(); ++i)
    if (m_names[i] == name) return 1;
  return 0;
}

// Codes 101 to 110 are labelled as errors and 201 as a warning; any other code gives a line with
// the position and text but no number.
void HxXmlParser::ReportError(int code, const std::u16string& text, int line, int column) {
  if (!m_errorFile) return;
  std::u16string s;
  if (code >= 101 && code <= 110)
    s = HxFormat(u"XMLParser: Error (%d) at line %d, col %d: %s\r\n", code, line, column, text.c_str());
  else if (code == 201)
    s = HxFormat(u"XMLParser: Warning (%d) at line %d, col %d: %s\r\n", code, line, column, text.c_str());
  else
    s = HxFormat(u"XMLParser: line %d, col %d: %s\r\n", line, column, text.c_str());
  WriteUnits(m_errorFile, s);
}

// A null text returns before Reset, so the tree of an earlier parse is still there.
int HxXmlParser::ParseText(const char16_t* text) {
  if (!text) return 0;
  Reset();
  SetInput(text);
  m_names.clear();
  if (m_errorFile) {
    // Emptied at the start of each text parse, so the lines of an earlier one do not remain.
    m_errorFile->SetLength(0);
    m_errorFile->SeekToBegin();
  }
  HxLocalTimeScope zone;  // the readers' time stamps convert with the zone read once
  BeginParse();
  int result = ParseContent(GetRoot(), 0);
  EndParse();
  m_names.clear();
  return result;
}

// Returns 1 when the element is complete and 0 on failure, which passes up through every open
// level. An element written as empty never gets here, so it causes no OnStartElement or
// OnEndElement call, only OnElement.
int HxXmlParser::ParseContent(COXParserElement* element, int depth) {
  // Bounds the recursion, and with it the stack use. Nothing has been pushed or switched yet, so
  // there is nothing to undo.
  if (depth > kMaxDepth) {
    Error(HXXML_ERR_UNEXPECTED_TOKEN, u"Elements nested too deeply.");
    return 0;
  }
  // Remembers that this level turned skipping on, so that only this level turns it off. Levels
  // below see m_skip already set and call no hooks and push no names.
  int switched = 0;
  if (!m_skip) {
    if (OnStartElement(element, depth)) {
      m_skip = 1;
      switched = 1;
    }
    m_names.push_back(element->GetName());
  }
  // Always the start of the next token. A step that finds a token belonging to an outer element
  // goes back here, and the outer loop reads the same token again.
  Position saved = SavePosition();
  int closed = 0, failed = 0;
  while (!closed && !failed) {
    if (ParseContentStep(element, depth, saved, closed, failed) == 0) break;  // input ended
    saved = SavePosition();
  }
  // Has to come before the test below: the element whose content was skipped had its name pushed,
  // so it still needs its OnEndElement call and its pop.
  if (switched) m_skip = 0;
  if (!m_skip) {
    OnEndElement(element, depth);
    if (!m_names.empty()) m_names.pop_back();
  }
  if (failed || m_abort) return 0;
  // Running out of input is the normal end for the root. Any other element must have been closed,
  // or be one that IsImplicitClose accepts with an empty name.
  if (depth == 0 || closed) return 1;
  if (IsImplicitClose(element->GetName(), std::u16string(), 1)) return 1;
  Error(HXXML_ERR_MISSING_END_TAG, HxFormat(u"Missing end tag '%s'.", element->GetName().c_str()));
  return 0;
}

// One token of an element's content. Answers 0 when the input has ended.
int HxXmlParser::ParseContentStep(COXParserElement* element, int depth, Position& saved, int& closed,
                                  int& failed) {
  Token token = NextToken();
  if (token == TOK_END) return 0;
  std::unique_ptr<COXParserObject> object;
  switch (token) {
    case TOK_START_TAG: {
      int empty = 0;
      std::unique_ptr<COXParserElement> child = ParseStartTag(empty);
      if (!child) {
        failed = 1;
        return 1;
      }
      // Tested before the implicit close, so an ignored tag neither ends the current element nor
      // opens a level.
      if (IsIgnoredElement(child.get(), empty)) {
        Recycle(std::move(child));
        return 1;
      }
      // The new tag cannot stand inside the current element, so the tag is put back and the
      // element closes without an end tag. The root is exempt because no outer level could read
      // the tag again.
      if (depth > 0 && IsImplicitClose(element->GetName(), child->GetName(), 0)) {
        RestorePosition(saved);
        closed = 1;
        return 1;
      }
      if (!empty && !ParseContent(child.get(), depth + 1)) {
        failed = 1;
        return 1;
      }
      // OnElement runs when the child is complete but not yet attached, so inner elements are
      // reported before outer ones. A nonzero answer discards the child with its content, which
      // lets a reader go through a large file without keeping its tree. A child whose own content
      // was skipped is still reported, since its level has already cleared m_skip.
      if (m_skip || OnElement(child.get(), depth + 1)) {  // dropped
        Recycle(std::move(child));
        return 1;
      }
      AttachChild(element, std::move(child));
      return 1;
    }
    case TOK_END_TAG: {
      std::u16string name;
      if (!ParseEndTag(name)) {
        failed = 1;
        return 1;
      }
      if (IsIgnoredEndTag(name)) return 1;
      if (depth == 0) {
        Error(HXXML_WARN_UNEXPECTED_END_TAG, HxFormat(u"Unexpected end tag '%s'.", name.c_str()));
        return 1;
      }
      // Letter case is ignored here, so </Item> closes <item>, whereas IsInElement compares names
      // exactly.
      if (HxEqualsNoCase(name, element->GetName())) {
        closed = 1;
        return 1;
      }
      // The end tag belongs to an outer element: this one closes and leaves the tag for the level
      // above.
      if (IsImplicitClose(element->GetName(), name, 1)) {
        RestorePosition(saved);
        closed = 1;
        return 1;
      }
      Error(HXXML_ERR_MISSING_END_TAG, HxFormat(u"Expecting end tag '%s'. Found end tag '%s' instead.",
                                                   element->GetName().c_str(), name.c_str()));
      // Outside strict mode the mismatched end tag is reported and passed over, and the element
      // stays open.
      if (m_strict) failed = 1;
      return 1;
    }
    case TOK_PROCINST:
      object = ParseProcessingInstruction();
      break;
    case TOK_COMMENT:
      object = ParseComment();
      break;
    case TOK_MARKUP:
      object = ParseMarkup();
      break;
    case TOK_TEXT:
      object = ParseCharData();
      if (!object && !m_abort) return 1;  // nothing kept (skip mode or no characters)
      break;
    default:
      if (Peek(0) == u'<')
        Error(HXXML_ERR_ILLEGAL_CHARS, u"Illegal character after '<'.");
      else
        Error(HXXML_ERR_UNEXPECTED_TOKEN, u"Unexpected token.");
      failed = 1;
      return 1;
  }
  // A missing object is a failure only when content is being kept; in skip mode the object parsers
  // may return nothing.
  if (m_abort || (!object && !m_skip)) {
    failed = 1;
    return 1;
  }
  if (object && !m_skip) AttachChild(element, std::move(object));
  return 1;
}

// ---- Stream mode ----

HxXmlParserEx::HxXmlParserEx() : m_bytes(65536) {}
HxXmlParserEx::~HxXmlParserEx() = default;

// Returns 0 both when the file does not open and when the parse fails.
int HxXmlParserEx::ParsePath(const std::u16string& path) {
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  int result = ParseFile(file.get());
  file->Close();
  return result;
}

int HxXmlParserEx::ParseFile(CFile* file) {
  if (!file) return 0;
  unsigned char head[1024];
  file->SeekToBegin();
  unsigned n = file->Read(head, sizeof head);
  // Must be worked out before detection, which swaps the byte pairs of head in place and so turns
  // FE FF into FF FE. The file itself keeps its order, and DecodeBlock needs to know it.
  bool bigEndian = n >= 2 && head[0] == 0xFE && head[1] == 0xFF;
  m_encoding = HxXmlDetectEncoding(head, n);
  Reset();
  m_window.clear();
  m_bytePos = m_byteCount = 0;
  m_eof = 0;
  m_file = file;
  file->SeekToBegin();
  m_fileLength = file->GetLength();
  if (m_encoding == HXXML_ENC_UTF16) {
    unsigned char mark[2] = {0, 0};
    unsigned got = file->Read(mark, 2);
    // UTF-16 may also be recognised by its declaration alone. Then these two bytes are text, and
    // the file goes back to its start to read them again.
    if (!(got == 2 && (mark[0] == 0xFF || mark[0] == 0xFE))) file->SeekToBegin();
    m_bigEndian = bigEndian;
  } else {
    m_bigEndian = false;
  }
  m_text = m_window.data();
  m_count = 0;
  m_pos = 0;
  m_base = 0;
  m_line = 1;
  m_column = 1;
  m_streamMode = 1;
  HxLocalTimeScope zone;
  BeginParse();
  int result = ParseContent(GetRoot(), 0);
  EndParse();
  // From here on FillInput, SeekStream and GetStreamPos answer 0. m_text points into the window,
  // so it is cleared together with it.
  m_streamMode = 0;
  m_file = nullptr;
  m_window.clear();
  m_window.shrink_to_fit();
  m_text = nullptr;
  m_count = m_pos = 0;
  return result;
}

// Returns 0 to 255, or -1 at the end of the input. m_eof stays set until a seek or a new parse, so
// the file is not read again after its end.
int HxXmlParserEx::NextByte() {
  if (m_bytePos >= m_byteCount) {
    if (m_eof || !m_file) return -1;
    unsigned n = m_file->Read(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
    if (n == 0) {
      m_eof = 1;
      return -1;
    }
    m_bytePos = 0;
    m_byteCount = n;
    if (m_progress && m_fileLength > 0)
      m_progress->SetValue(static_cast<double>(m_file->GetPosition()) / static_cast<double>(m_fileLength));
  }
  return m_bytes[m_bytePos++];
}

// Decodes up to `limit` more units onto out; a zero byte or unit ends the input.
int HxXmlParserEx::DecodeBlock(std::u16string& out, size_t limit) {
  size_t start = out.size();
  // Throwing away the buffered bytes as well makes the end final: NextByte finds nothing left and
  // does not go back to the file.
  auto stop = [this] {
    m_eof = 1;
    m_bytePos = m_byteCount;
  };
  if (m_encoding == HXXML_ENC_UTF16) {
    while (out.size() - start < limit) {
      // A single byte left over at the end of the file forms no unit and is dropped.
      int a = NextByte();
      int b = a < 0 ? -1 : NextByte();
      if (b < 0) break;
      char16_t u = m_bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>(a | (b << 8));
      if (u == 0) {
        stop();
        break;
      }
      out.push_back(u);
    }
  } else if (m_encoding == HXXML_ENC_SJIS || m_encoding == HXXML_ENC_EUCJP) {
    // Whole characters are collected, so a pair is never split between blocks.
    std::string staged;
    // The limit counts bytes here, not units, and can be passed by the trail bytes of the last
    // character.
    while (staged.size() < limit) {
      int b = NextByte();
      if (b <= 0) {
        if (b == 0) stop();
        break;
      }
      staged.push_back(static_cast<char>(b));
      int trail = 0;
      if (m_encoding == HXXML_ENC_SJIS)
        trail = HxIsLeadByte(932, static_cast<unsigned char>(b)) ? 1 : 0;
      else
        trail = b == 0x8F ? 2 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 1 : 0;
      for (int k = 0; k < trail; ++k) {
        int t = NextByte();
        if (t <= 0) {
          if (t == 0) stop();
          break;
        }
        staged.push_back(static_cast<char>(t));
      }
    }
    out += m_encoding == HXXML_ENC_SJIS ? HxToWString(std::string_view(staged.data(), staged.size()), 932)
                                        : EucToWide(staged.data(), staged.size());
  } else {
    // UTF-8; a document without a declared encoding is read as UTF-8 too.
    // Runs of ASCII bytes are widened as they stand; the characters between
    // them are staged whole and decoded together. The decoder never takes an
    // ASCII byte into a character before it, so the runs may split the text.
    std::string staged;
    // Counts source bytes already converted; together with the staged bytes it is held against the
    // limit.
    size_t taken = 0;
    while (taken + staged.size() < limit) {
      if (m_bytePos < m_byteCount && m_bytes[m_bytePos] - 1u < 0x7Fu) {
        // Staged characters come before this run in the file, so they must be written first to
        // keep the order.
        if (!staged.empty()) {
          out += HxToWString(std::string_view(staged.data(), staged.size()), 65001);
          taken += staged.size();
          staged.clear();
        }
        // The run stops at the buffered bytes or at what the limit still allows: with 65,530 of
        // 65,536 taken, at most six more are widened.
        const size_t end = std::min(m_byteCount, m_bytePos + (limit - taken));
        size_t i = AsciiRunEnd(m_bytes.data(), m_bytePos, end);
        const size_t at = out.size(), n = i - m_bytePos;
        out.resize(at + n);
        const unsigned char* from = m_bytes.data() + m_bytePos;
        char16_t* to = out.data() + at;
        for (size_t k = 0; k < n; ++k) to[k] = from[k];
        taken += i - m_bytePos;
        m_bytePos = i;
        continue;
      }
      int b = NextByte();
      if (b <= 0) {
        if (b == 0) stop();
        break;
      }
      staged.push_back(static_cast<char>(b));
      // The lead byte gives the number of bytes that follow. For E3 81 82, E3 shifted right by
      // four is 14, so two more are fetched, even if that means reading the next block of the
      // file.
      int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
      for (int k = 0; k < extra; ++k) {
        int t = NextByte();
        if (t <= 0) {
          if (t == 0) stop();
          break;
        }
        staged.push_back(static_cast<char>(t));
      }
    }
    out += HxToWString(std::string_view(staged.data(), staged.size()), 65001);
  }
  // Only the very first unit of the input can be a byte-order mark; the same unit further on is
  // kept as text.
  if (m_base == 0 && start == 0 && !out.empty() && out[0] == 0xFEFF) out.erase(0, 1);
  return static_cast<int>(out.size() - start);
}

// Decoding restarts at exactly this byte, so the offset has to be the start of a character. The
// file length itself is accepted and leads to the end of the input.
int HxXmlParserEx::SeekStream(uint64_t offset) {
  if (!m_streamMode || !m_file || offset > m_fileLength) return 0;
  // The file is moved before any state changes, so a failed seek leaves the window and the
  // buffered bytes as they were.
  try {
    m_file->Seek(static_cast<int64_t>(offset), CFile::begin);
  } catch (const CFileException&) {
    return 0;
  }
  m_bytePos = m_byteCount = 0;
  m_eof = 0;
  // The dropped units still count in m_base, as they do when FillInput shortens the window.
  m_base += m_window.size();
  m_window.clear();
  m_text = m_window.data();
  m_count = 0;
  m_pos = 0;
  return 1;
}

uint64_t HxXmlParserEx::GetStreamPos() const {
  if (!m_streamMode || !m_file) return 0;
  uint64_t pending = m_byteCount - m_bytePos;
  // Works out how many bytes the units not yet taken had in the file. In UTF-8, with the file at
  // 100, 40 bytes not decoded and "aé" left in the window, this gives 100 - 40 - 3 = 57.
  for (size_t i = m_pos; i < m_window.size(); ++i) {
    char16_t u = m_window[i];
    if (m_encoding == HXXML_ENC_UTF16) pending += 2;
    else if (u < 0x80) pending += 1;
    else if (m_encoding != HXXML_ENC_UTF8 && m_encoding != HXXML_ENC_NONE) pending += 2;
    else if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) pending += 2;  // a surrogate pair: 4 bytes
    else pending += 3;
  }
  uint64_t position = m_file->GetPosition();
  return position > pending ? position - pending : 0;
}

int HxXmlParserEx::FillInput() {
  if (!m_streamMode) return 0;
  // Keep a little look-back for the tokenizer, drop the rest of what was taken.
  size_t drop = m_pos > 16 ? m_pos - 16 : 0;
  // m_base + m_pos stays the same: at position 100, 84 units are erased, m_base grows by 84 and
  // m_pos becomes 16.
  if (drop) {
    m_window.erase(0, drop);
    m_base += drop;
    m_pos -= drop;
  }
  size_t before = m_window.size();
  // Repeats until at least one unit is added or both the file and the byte buffer are used up.
  while (m_window.size() == before) {
    if (m_eof && m_bytePos >= m_byteCount) break;
    DecodeBlock(m_window, 65536);
    if (m_eof && m_bytePos >= m_byteCount) break;
  }
  // The window may have moved in memory while growing, so the pointer is taken again after every
  // fill.
  m_text = m_window.data();
  m_count = m_window.size();
  return m_count > before ? 1 : 0;
}

// ---- Encodings and loading ----

int HxXmlHasWideDeclaration(const void* bytes, size_t length) {
  if (!bytes) return 0;
  // The zeroed copy lets the scan run over a fixed 2,000 bytes even when the buffer is shorter.
  // Only even offsets are tried, with the low byte first.
  unsigned char copy[2048] = {};
  std::memcpy(copy, bytes, std::min<size_t>(length, 2000));
  static const char16_t decl[] = u"<?xml";
  for (size_t i = 0; i + 10 <= 2000; i += 2) {
    bool match = true;
    for (size_t k = 0; k < 5 && match; ++k) match = (copy[i + 2 * k] | (copy[i + 2 * k + 1] << 8)) == decl[k];
    if (match) return 1;
  }
  return 0;
}

// The search covers the whole buffer, not just the declaration. The character right after
// "encoding=" is taken as the delimiter, so either kind of quote works, and the value runs to its
// next occurrence.
std::u16string HxXmlDeclaredEncoding(const void* bytes, size_t length) {
  if (!bytes) return {};
  std::string_view text(static_cast<const char*>(bytes), length);
  if (text.find("<?xml") == std::string_view::npos) return {};
  size_t at = text.find("encoding=");
  if (at == std::string_view::npos || at + 9 >= length) return {};
  size_t open = at + 9;
  size_t close = text.find(text[open], open + 1);
  if (close == std::string_view::npos || close - open >= 1000) return {};
  return HxU16FromAscii(text.substr(open + 1, close - open - 1));
}

// A byte-order mark decides first, then a wide declaration, then the declared name. The wide test
// must precede the name search, which looks for single-byte text and cannot match UTF-16 letters
// with zero bytes between them. An unknown or absent name gives HXXML_ENC_NONE.
int HxXmlDetectEncoding(void* data, size_t length) {
  auto* b = static_cast<unsigned char*>(data);
  if (!b || length < 2 || b[0] == 0) return HXXML_ENC_NONE;
  if (b[0] == 0xFF && b[1] == 0xFE) return HXXML_ENC_UTF16;
  if (b[0] == 0xFE && b[1] == 0xFF) {
    // After the swap the buffer reads as little-endian and starts with FF FE. An odd last byte
    // stays where it is.
    for (size_t i = 0; i + 1 < length; i += 2) std::swap(b[i], b[i + 1]);
    return HXXML_ENC_UTF16;
  }
  if (HxXmlHasWideDeclaration(b, length)) return HXXML_ENC_UTF16;
  std::u16string value = HxXmlDeclaredEncoding(b, length);
  if (HxEqualsNoCase(value, u"UTF-8")) return HXXML_ENC_UTF8;
  if (HxEqualsNoCase(value, u"UTF-16")) return HXXML_ENC_UTF16;
  if (HxEqualsNoCase(value, u"EUC-JP")) return HXXML_ENC_EUCJP;
  if (HxEqualsNoCase(value, u"Shift_JIS") || HxEqualsNoCase(value, u"Shift-JIS")) return HXXML_ENC_SJIS;
  return HXXML_ENC_NONE;
}

std::u16string HxXmlToWide(const void* bytes, size_t length) {
  std::u16string out;
  if (!bytes || length == 0) return out;
  // Detection may swap bytes in place, so it works on a copy and the caller's buffer is left
  // alone.
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(bytes),
                                  static_cast<const unsigned char*>(bytes) + length);
  int kind = HxXmlDetectEncoding(copy.data(), copy.size());
  const char* c = reinterpret_cast<const char*>(copy.data());
  switch (kind) {
    case HXXML_ENC_UTF16:
      for (size_t i = 0; i + 1 < copy.size(); i += 2) {
        char16_t u = static_cast<char16_t>(copy[i] | (copy[i + 1] << 8));
        // A zero unit ends the text, as it does in the stream decoder.
        if (u == 0) break;
        out.push_back(u);
      }
      break;
    case HXXML_ENC_EUCJP:
      out = EucToWide(c, copy.size());
      break;
    case HXXML_ENC_SJIS:
      out = HxToWString(std::string_view(c, copy.size()), 932);
      break;
    default:
      out = HxToWString(std::string_view(c, copy.size()), 65001);
      break;
  }
  if (!out.empty() && out[0] == 0xFEFF) out.erase(0, 1);
  return out;
}

int HxXmlLoadBuffer(HxXmlParser* parser, const void* bytes, size_t length) {
  if (!parser || !bytes || length == 0) return 0;
  std::u16string text = HxXmlToWide(bytes, length);
  // ParseText receives no length, so the text counts up to its terminating zero.
  return parser->ParseText(text.c_str());
}

uint64_t HxXmlMaxBufferBytes() {
  const int64_t mb = HxConfGetInt64(u"Xml", u"MaxBufferMB", 256);
  // Zero and negative settings fall back to 256 MB, and the rest is clamped to 1 to 1,024 MB
  // before the shift turns it into bytes. A setting of 2000 therefore gives 1,024 MB, which is
  // kMaxBufferBytes.
  return std::clamp<uint64_t>(mb > 0 ? static_cast<uint64_t>(mb) : 256, 1, kMaxBufferBytes >> 20) << 20;
}

int HxXmlLoadFile(HxXmlParser* parser, CFile* file, uint64_t length) {
  if (!parser || !file) return 0;
  if (length == 0) length = file->GetLength();
  // Refused before a byte is read: the document, its wide text and its tree
  // would all be held at once.
  if (length == 0 || length > HxXmlMaxBufferBytes()) return 0;
  std::vector<unsigned char> buffer(static_cast<size_t>(length) + 256, 0);
  size_t got = 0;
  // One read may return less than was asked for, so reading goes on until the length is reached or
  // the file ends.
  while (got < length) {
    unsigned n = file->Read(buffer.data() + got, static_cast<unsigned>(std::min<uint64_t>(length - got, 1u << 30)));
    if (n == 0) break;
    got += n;
  }
  // A short read is a failure, not a shorter document. With length 0 the whole file length is
  // expected, so the file must then stand at its start.
  if (got < length) return 0;
  return HxXmlLoadBuffer(parser, buffer.data(), static_cast<size_t>(length));
}

int HxXmlLoadPath(HxXmlParser* parser, const std::u16string& path) {
  if (!parser) return 0;
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  int result = HxXmlLoadFile(parser, file.get(), 0);
  file->Close();
  return result;
}

// n counts a terminator, as for a character buffer: n = 5 gives at most four characters. With n of
// 1 or less the call only tells whether the file opens, and out is empty.
int HxXmlReadHead(const std::u16string& path, std::u16string& out, int n) {
  out.clear();
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  if (n <= 1) return 1;
  // Two bytes for each character plus 256 spare, so n = 5 reads up to 266 bytes. Only the bytes
  // really read are decoded, and the result is then cut to n - 1 units.
  std::vector<unsigned char> buffer(static_cast<size_t>(n) * 2 + 256, 0);
  unsigned got = file->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
  out = HxXmlToWide(buffer.data(), got);
  if (out.size() > static_cast<size_t>(n - 1)) out.resize(static_cast<size_t>(n - 1));
  return 1;
}
