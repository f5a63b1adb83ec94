/*
 * Reads XML node by node through libxml2's text reader, sniffs encodings from a file's first bytes
 * and rewrites narrow XML files as UTF-16. Init has to come first; each Open method then wraps its
 * source in an HxXmlReaderInput and hands it to Start, which settles the encoding and makes the
 * parser. The parser pulls its bytes back through ReadCallback, where they are converted and, in
 * fragment mode, framed by an added root element. ReadNode alone moves on to another node, so
 * ReadAll, the Next and Find steps and the typed readers share the node type and result it leaves.
 */
#include "util/HxXmlReader.h"
#include "util/HxOsPath.h"

#include "util/HxBufferGlobal.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxXmlFile.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Negative as an HRESULT, so a failed read cannot be mistaken for 1, which stands for the end of
// the input.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// Every external entity or DTD that a document names is refused: no file and
// no network address is ever opened on a document's behalf.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The entity loader is a process-wide libxml2 setting: once the first reader is initialised, other
// libxml2 users in the process get the refusing loader too. The once flag keeps readers on several
// threads from running the setup twice.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternal);
  });
}

xmlTextReaderPtr Reader(void* p) { return static_cast<xmlTextReaderPtr>(p); }

// libxml2 gives null for a node without a name or value; that becomes an empty string here.
std::u16string FromUtf8(const unsigned char* s) {
  return s ? HxU16FromUtf8(reinterpret_cast<const char*>(s)) : std::u16string();
}

// Bytes of a whole character at the front of [p, end) in the code page; 0 when incomplete.
size_t CharLength(int codePage, const unsigned char* p, const unsigned char* end) {
  size_t need = 1;
  // Lead bytes decide the length. In EUC-JP 0x8F opens three bytes, 0x8E or 0xA1 to 0xFE opens
  // two, and other bytes stand alone. With 0xA4 as the last byte of a block, need is 2 but one
  // byte is left, so the answer is 0 and Refill carries it over.
  if (codePage == 932)
    need = HxIsLeadByte(932, *p) ? 2 : 1;
  else
    need = *p == 0x8F ? 3 : (*p == 0x8E || (*p >= 0xA1 && *p <= 0xFE)) ? 2 : 1;
  return static_cast<size_t>(end - p) >= need ? need : 0;
}

}  // namespace

// The reader's input: a file or a memory copy, converted from Shift_JIS or
// EUC-JP to UTF-8 block by block when asked.
class HxXmlReaderInput {
public:
  ~HxXmlReaderInput() {
    if (ownedBlock) HxGlobalFree(ownedBlock);
  }
  std::unique_ptr<CFile> file;
  std::string memory;
  HGLOBAL ownedBlock = nullptr;  // freed with the input
  size_t memoryPos = 0;
  int convert = 0;  // 932 or 20932
  // Source bytes taken so far, counted before conversion and without the wrapper tags, so it is in
  // the same unit as size. The parser reads ahead in blocks, so this can be well past the current
  // node.
  uint64_t consumed = 0;
  uint64_t size = 0;

  // Fragment mode: the wrapper's start tag goes in after `wrapAt` bytes of
  // the (converted) text, its end tag after the last byte.
  std::string wrapStart, wrapEnd;
  uint64_t wrapAt = 0;

  void Rewind() {
    if (file) file->SeekToBegin();
    memoryPos = 0;
    consumed = 0;
    m_pending.clear();
    m_carry.clear();
    m_eof = false;
    m_out = 0;
    m_wrapState = 0;
  }

  // Fills the parser's buffer from up to three sources in turn: text up to wrapAt, the start tag,
  // the remaining text, then the end tag. An empty wrapStart means no fragment framing. A return
  // of 0 tells the parser that the input has ended, so a short piece from Plain makes the loop go
  // on instead of returning.
  int Read(char* buffer, int length) {
    if (length <= 0) return 0;
    if (wrapStart.empty()) return Plain(buffer, length);
    int done = 0;
    while (done < length) {
      if (m_wrapState == 0 && m_out == wrapAt) {
        m_extra = wrapStart;
        m_wrapState = 1;
      }
      // A tag may be longer than the room left in the buffer; the part that did not fit stays in
      // m_extra for the next call.
      if (!m_extra.empty()) {
        size_t n = std::min(m_extra.size(), static_cast<size_t>(length - done));
        std::memcpy(buffer + done, m_extra.data(), n);
        m_extra.erase(0, n);
        done += static_cast<int>(n);
        continue;
      }
      int want = length - done;
      // Stops exactly at the insertion point, so the start tag can go in there even when it falls
      // in the middle of a buffer. With wrapAt 21 and m_out 16, at most 5 bytes are asked for.
      if (m_wrapState == 0) want = static_cast<int>(std::min<uint64_t>(want, wrapAt - m_out));
      int n = Plain(buffer + done, want);
      if (n > 0) {
        m_out += static_cast<uint64_t>(n);
        done += n;
        continue;
      }
      if (m_wrapState == 0) {
        // Moving the insertion point to the end of the text makes the next pass insert the start
        // tag, after which the end tag follows as usual. Without this the loop would never leave
        // state 0.
        wrapAt = m_out;  // the text ended inside its declaration
        continue;
      }
      // Text has run out inside the wrapper. The end tag is queued once; when Plain gives 0 again
      // in state 2, the loop ends.
      if (m_wrapState == 1) {
        m_extra = wrapEnd;
        m_wrapState = 2;
        continue;
      }
      break;
    }
    return done;
  }

private:
  // Unconverted input goes straight to the caller's buffer. Converted input is collected in
  // m_pending first, because a source block and its UTF-8 form differ in length; what does not fit
  // waits there for the next call.
  int Plain(char* buffer, int length) {
    if (!convert) return static_cast<int>(Raw(buffer, static_cast<size_t>(length)));
    while (m_pending.size() < static_cast<size_t>(length) && !m_eof) Refill();
    size_t n = std::min(m_pending.size(), static_cast<size_t>(length));
    std::memcpy(buffer, m_pending.data(), n);
    m_pending.erase(0, n);
    return static_cast<int>(n);
  }

  size_t Raw(char* buffer, size_t length) {
    size_t n = 0;
    if (file) {
      n = file->Read(buffer, static_cast<unsigned>(length));
    } else {
      n = std::min(length, memory.size() - memoryPos);
      std::memcpy(buffer, memory.data() + memoryPos, n);
      memoryPos += n;
    }
    consumed += n;
    return n;
  }

  // Converts one block of up to 65536 source bytes, put behind whatever the last block left over.
  // Only a read of 0 bytes counts as the end, since a short read may still be followed by more.
  void Refill() {
    std::string chunk = m_carry;
    m_carry.clear();
    size_t have = chunk.size();
    chunk.resize(have + 65536);
    size_t n = Raw(chunk.data() + have, 65536);
    chunk.resize(have + n);
    if (n == 0) m_eof = true;
    // Keep an incomplete last character for the next block.
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const auto* end = p + chunk.size();
    const unsigned char* q = p;
    // Steps over whole characters from the front, since a trail byte cannot be told from a lead
    // byte by looking at the end of the block alone.
    while (q < end) {
      size_t len = CharLength(convert, q, end);
      if (len == 0) break;
      q += len;
    }
    size_t whole = static_cast<size_t>(q - p);
    if (!m_eof) m_carry = chunk.substr(whole);
    // At the end of the input no further bytes can complete a cut character, so the leftover is
    // passed to the conversion as it is rather than held back.
    std::string_view text(chunk.data(), m_eof ? chunk.size() : whole);
    std::u16string wide;
    if (convert == 932)
      wide = HxToWString(text, 932);
    else
      HxEucToCString(text.data(), static_cast<int>(text.size()), wide);
    m_pending += HxUtf8FromU16(wide);
  }

  std::string m_pending;
  std::string m_carry;
  bool m_eof = false;
  // Text bytes handed out in fragment mode, counted after conversion and without the wrapper tags,
  // for comparison with wrapAt.
  uint64_t m_out = 0;
  int m_wrapState = 0;  // 0 before the start tag, 1 inside, 2 end tag given
  std::string m_extra;
};

namespace {

int ReadCallback(void* context, char* buffer, int length) {
  return static_cast<HxXmlReaderInput*>(context)->Read(buffer, length);
}
// The parser does not own the input: HxXmlReader holds it in m_input, so closing has nothing to
// release.
int CloseCallback(void*) { return 0; }

void ErrorCallback(void* arg, xmlErrorPtr error) {
  if (!error || error->level < XML_ERR_ERROR) return;
  auto* text = static_cast<std::u16string*>(arg);
  std::u16string message = FromUtf8(reinterpret_cast<const unsigned char*>(error->message ? error->message : ""));
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
  *text = HxFormat(u"line %d: %s", error->line, message.c_str());
}

// ReadNode recognises the wrapper by its depth and not by this name, so a document may use the
// same name itself. It holds no line break, which keeps reported line numbers true to the
// document.
constexpr char kWrapper[] = "hx-fragment";

// Where the wrapper of a fragment goes: after the byte-order mark and the XML
// declaration when there is one. Units of two bytes for UTF-16 heads.
void PlanWrapper(const std::string& head, int convert, int codePage, HxXmlReaderInput& input) {
  auto byte = [&](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
  int wide = byte(0) == 0xFF && byte(1) == 0xFE ? 1 : byte(0) == 0xFE && byte(1) == 0xFF ? 2 : 0;
  size_t skip = wide ? 2 : head.compare(0, 3, "\xEF\xBB\xBF") == 0 && !convert ? 3 : 0;
  if (!wide && codePage == 1200) wide = 1;  // UTF-16 without a mark
  if (!wide && codePage == 1201) wide = 2;
  // The head as one byte a unit.
  std::string narrow;
  // Units outside the one-byte range become '?', keeping one char for each unit so that positions
  // found in narrow can be scaled back to bytes.
  for (size_t i = skip; i + (wide ? 1 : 0) < head.size(); i += wide ? 2 : 1)
    narrow += wide ? static_cast<char>(wide == 1 ? (byte(i + 1) ? '?' : head[i]) : (byte(i) ? '?' : head[i + 1])) : head[i];
  size_t at = 0;
  if (narrow.compare(0, 5, "<?xml") == 0) {
    size_t end = narrow.find("?>");
    at = end == std::string::npos ? narrow.size() : end + 2;
  }
  // The tags must be in the encoding of the text around them, so for UTF-16 each letter gets a
  // zero byte on the side that the byte order calls for.
  auto encode = [&](const std::string& text) {
    if (!wide) return text;
    std::string out;
    for (char c : text) {
      if (wide == 1) { out += c; out += '\0'; }
      else { out += '\0'; out += c; }
    }
    return out;
  };
  input.wrapAt = skip + at * (wide ? 2 : 1);
  input.wrapStart = encode(std::string("<") + kWrapper + ">");
  input.wrapEnd = encode(std::string("</") + kWrapper + ">");
}

// Accepts the declaration in single bytes, with or without a UTF-8 mark, and in little-endian
// UTF-16, with or without its mark. The length is given for the wide literal because it contains
// zero bytes.
bool StartsWithDeclaration(const std::string& head) {
  size_t skip = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (head.compare(skip, 5, "<?xml") == 0) return true;
  size_t wide = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFE ? 2 : 0;
  return head.size() >= wide + 10 && head.compare(wide, 10, std::string("<\0?\0x\0m\0l\0", 10)) == 0;
}

}  // namespace

HxXmlReader::HxXmlReader() = default;

HxXmlReader::~HxXmlReader() {
  // Must come before the members are destroyed, since the parser still holds pointers to m_input
  // and m_parserMessage.
  if (m_reader) xmlFreeTextReader(Reader(m_reader));
}

// The first argument is ignored. A second call deletes the earlier resolver. Until this has run,
// the Open methods return 0.
int HxXmlReader::Init(int, HxXmlResolver* resolver) {
  m_resolver.reset(resolver);
  InitLibrary();
  m_initialised = 1;
  return 1;
}

int HxXmlReader::Open(const std::u16string& path, int codePage) {
  if (!m_initialised) return 0;
  auto input = std::make_unique<HxXmlReaderInput>();
  input->file = HxXmlOpenRead(path);
  if (!input->file) return 0;
  m_path = path;
  input->size = input->file->GetLength();
  return Start(std::move(input), codePage);
}

int HxXmlReader::OpenMemory(const void* bytes, size_t count, int codePage) {
  // No bytes (an empty vector's null data) open as an empty document does.
  if (!m_initialised || (!bytes && count)) return 0;
  auto input = std::make_unique<HxXmlReaderInput>();
  if (count) input->memory.assign(static_cast<const char*>(bytes), count);
  input->size = count;
  return Start(std::move(input), codePage);
}

// The block is copied, so it is unlocked again before parsing. When this returns 0 for an invalid
// or unlockable block, the caller still owns it; once ownedBlock is set, the block goes with the
// input, even if Start then fails.
int HxXmlReader::OpenGlobal(HGLOBAL block, int freeWithStream, int codePage) {
  if (!m_initialised || !HxGlobalValid(block)) return 0;
  auto input = std::make_unique<HxXmlReaderInput>();
  const void* bytes = GlobalLock(block);
  if (!bytes) return 0;
  input->memory.assign(static_cast<const char*>(bytes), GlobalSize(block));
  GlobalUnlock(block);
  input->size = input->memory.size();
  if (freeWithStream) input->ownedBlock = block;
  return Start(std::move(input), codePage);
}

// Asking for the mode already set succeeds at any time. A real change after the first read is
// refused, because nodes have already been given out under the old framing.
int HxXmlReader::SetFragmentMode(int on) {
  on = on ? 1 : 0;
  if (on == m_fragment) return 1;
  if (m_readSinceOpen) return 0;
  m_fragment = on;
  if (!m_input) return 1;
  // Start the input again with the new framing.
  std::unique_ptr<HxXmlReaderInput> input = std::move(m_input);
  input->Rewind();
  input->wrapStart.clear();
  input->wrapEnd.clear();
  // Start works out the conversion again. It gets m_codePage, the value the caller first asked
  // for, so a -1 leads to fresh sniffing.
  input->convert = 0;
  return Start(std::move(input), m_codePage);
}

// Common end of the Open methods and of a mode change. The requested code page is stored before
// sniffing replaces -1. The head is read from the file directly and not through the input, so
// consumed stays at 0. The limit of 4094 bytes is even, which keeps UTF-16 units whole.
int HxXmlReader::Start(std::unique_ptr<HxXmlReaderInput> input, int codePage) {
  m_codePage = codePage;
  // Look at the head, then start again from the first byte.
  std::string head(4096, '\0');
  size_t got = 0;
  if (input->file) {
    got = input->file->Read(head.data(), 4094);
    input->file->SeekToBegin();
  } else {
    got = std::min<size_t>(input->memory.size(), 4094);
    std::memcpy(head.data(), input->memory.data(), got);
  }
  head.resize(got);
  if (codePage == -1) codePage = HxXmlSniffEncoding(head.data(), head.size());
  const char* encoding = nullptr;
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // Catches both converted code pages: 932 % 1000 and 20932 % 1000 are both 932. The parser then
  // receives UTF-8 while the declaration still names the old encoding, so it is told to ignore
  // that name. For 1200, 1201 and 0 no encoding is passed and libxml2 detects it from the bytes.
  if (codePage % 1000 == 932) {
    input->convert = codePage;
    encoding = "UTF-8";
    options |= XML_PARSE_IGNORE_ENC;
  } else if (codePage == 65001) {
    encoding = "UTF-8";
  }
  if (m_fragment) PlanWrapper(head, input->convert, codePage, *input);
  // The old parser goes first, because it holds a raw pointer to the input that the next line
  // destroys.
  if (m_reader) xmlFreeTextReader(Reader(m_reader));
  m_input = std::move(input);
  m_reader = xmlReaderForIO(ReadCallback, CloseCallback, m_input.get(), nullptr, encoding, options);
  if (!m_reader) return 0;
  xmlTextReaderSetStructuredErrorHandler(Reader(m_reader), ErrorCallback, &m_parserMessage);
  // libxml2's reader does not report the XML declaration as a node, so it is noted here and
  // ReadNode gives it out as the first one.
  m_pendingDeclaration = StartsWithDeclaration(head) ? 1 : 0;
  m_result = 0;
  m_nodeType = 0;
  m_readSinceOpen = 0;
  return 1;
}

// Clears m_last, so text from the getters is gone after each read. In fragment mode elements at
// depth 0 are passed over: for the input "a<b/>" the wrapper is at depth 0, while the text and b
// are at depth 1 and get through.
HRESULT HxXmlReader::ReadNode(int* type) {
  if (!m_reader) {
    m_result = kFail;
    return m_result;
  }
  ++m_nodeCount;
  m_readSinceOpen = 1;
  m_last.clear();
  if (m_pendingDeclaration) {
    m_pendingDeclaration = 0;
    m_nodeType = HXXML_NODE_XML_DECLARATION;
    m_result = 0;
  } else {
    int r = xmlTextReaderRead(Reader(m_reader));
    // The wrapper of a fragment is not part of the document.
    while (r == 1 && m_fragment && xmlTextReaderDepth(Reader(m_reader)) == 0 &&
           (xmlTextReaderNodeType(Reader(m_reader)) == XML_READER_TYPE_ELEMENT ||
            xmlTextReaderNodeType(Reader(m_reader)) == XML_READER_TYPE_END_ELEMENT))
      r = xmlTextReaderRead(Reader(m_reader));
    if (r == 1) {
      int t = xmlTextReaderNodeType(Reader(m_reader));
      // Both kinds of whitespace are reported as one type, so whitespace between tags does not
      // count as text in ReadAll or in the typed readers.
      m_nodeType = t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ? HXXML_NODE_WHITESPACE : t;
      m_result = 0;
    } else {
      m_nodeType = HXXML_NODE_NONE;
      // libxml2 gives 0 at the end and -1 on failure; callers see 1 and kFail.
      m_result = r == 0 ? 1 : kFail;
    }
  }
  if (type) *type = m_nodeType;
  return m_result;
}

void HxXmlReader::ReportError() {
  m_errorText = m_parserMessage.empty() ? u"XML parse error" : m_parserMessage;
  if (m_errorText.size() > 4095) m_errorText.resize(4095);
}

// End tags, whitespace and document types reach no handler. Handlers may read on themselves; the
// loop continues after whatever node they stopped at. A negative answer ends the loop with -1 and
// leaves the error text alone.
int HxXmlReader::ReadAll() {
  if (!m_reader) return 0;
  for (;;) {
    HRESULT r = ReadNode();
    if (r == 1) return 1;
    if (r != 0) {
      ReportError();
      return 0;
    }
    int answer = 0;
    switch (m_nodeType) {
      case HXXML_NODE_ELEMENT: answer = OnElement(); break;
      case HXXML_NODE_TEXT: answer = OnText(); break;
      case HXXML_NODE_CDATA: answer = OnCData(); break;
      case HXXML_NODE_PROCESSING_INSTRUCTION: answer = OnProcessingInstruction(); break;
      case HXXML_NODE_COMMENT: answer = OnComment(); break;
      case HXXML_NODE_XML_DECLARATION: answer = OnXmlDeclaration(); break;
      default: break;
    }
    if (answer < 0) return -1;
  }
}

// Returns 1 at a start tag and 2 at an end tag. An element written as <a/> gives only the 1. -1
// covers both the end and an error; GetResult tells them apart, 1 for the end and negative for an
// error.
int HxXmlReader::NextBoundary() {
  for (;;) {
    if (ReadNode() != 0) return -1;
    if (m_nodeType == HXXML_NODE_ELEMENT) return 1;
    if (m_nodeType == HXXML_NODE_END_ELEMENT) return 2;
  }
}

int HxXmlReader::NextElement() {
  for (;;) {
    if (ReadNode() != 0) return -1;
    if (m_nodeType == HXXML_NODE_ELEMENT) return 1;
  }
}

int HxXmlReader::NextEndElement() {
  for (;;) {
    if (ReadNode() != 0) return -1;
    if (m_nodeType == HXXML_NODE_END_ELEMENT) return 2;
  }
}

// Looks at the current node before reading, so a second call without a read in between finds the
// same element again. Names match without regard to case; with byLocalName a prefix is ignored.
int HxXmlReader::FindElement(const char16_t* name, int byLocalName) {
  if (!m_reader) return -1;
  for (;;) {
    if (m_nodeType == HXXML_NODE_ELEMENT) {
      const char16_t* n = byLocalName ? GetLocalName() : GetQualifiedName();
      if (!n) return -1;
      if (HxEqualsNoCase(HxView(n), HxView(name))) return 1;
    }
    if (ReadNode() != 0) return -1;
  }
}

int HxXmlReader::FindEndElement(const char16_t* name, int byLocalName) {
  if (!m_reader) return -1;
  for (;;) {
    if (m_nodeType == HXXML_NODE_END_ELEMENT) {
      const char16_t* n = byLocalName ? GetLocalName() : GetQualifiedName();
      if (!n) return -1;
      if (HxEqualsNoCase(HxView(n), HxView(name))) return 2;
    }
    if (ReadNode() != 0) return -1;
  }
}

// Calls the function for each start tag until the end tag with the current element's name. Deeper
// elements are passed to it as well, unless the function reads past them. The current element
// needs a child element, since the first step takes the next start tag wherever it is. The result
// is 1 at the end tag, a positive answer as given, and 0 for a negative answer, the end or an
// error.
int HxXmlReader::ForEachChild(ChildFunction function, void* argument, void* user) {
  const char16_t* own = GetQualifiedName();
  if (!own || !function) return 0;
  // A copy is needed because the next read and the next getter call both overwrite the text that
  // own points to.
  std::u16string remembered(own);
  if (remembered.size() > 1023) remembered.resize(1023);
  int state = NextElement();
  while (state == 1 || state == 2) {
    const char16_t* name = GetQualifiedName();
    if (!name) return 0;
    if (state == 1) {
      int answer = function(name, argument, user);
      if (answer < 0) return 0;
      if (answer > 0) return answer;
    } else if (HxEqualsNoCase(HxView(name), remembered)) {
      return 1;
    }
    state = NextBoundary();
  }
  return 0;
}

// Value and name getters share this one buffer, so a second getter call invalidates the pointer
// from the first, even on the same node. Copy the text to keep both.
const char16_t* HxXmlReader::Keep(const unsigned char* text) {
  if (!text) return nullptr;
  m_last = FromUtf8(text);
  return m_last.c_str();
}

// Null means that no parser is open; a node without a value gives an empty string. The declaration
// is not a libxml2 node, so it is answered here without asking the parser.
const char16_t* HxXmlReader::GetValue() {
  if (!m_reader) return nullptr;
  if (m_nodeType == HXXML_NODE_XML_DECLARATION) return Keep(reinterpret_cast<const unsigned char*>(""));
  const xmlChar* v = xmlTextReaderConstValue(Reader(m_reader));
  return Keep(v ? v : reinterpret_cast<const unsigned char*>(""));
}

const char16_t* HxXmlReader::GetLocalName() {
  if (!m_reader) return nullptr;
  if (m_nodeType == HXXML_NODE_XML_DECLARATION) return Keep(reinterpret_cast<const unsigned char*>("xml"));
  const xmlChar* v = xmlTextReaderConstLocalName(Reader(m_reader));
  return Keep(v ? v : reinterpret_cast<const unsigned char*>(""));
}

const char16_t* HxXmlReader::GetQualifiedName() {
  if (!m_reader) return nullptr;
  if (m_nodeType == HXXML_NODE_XML_DECLARATION) return Keep(reinterpret_cast<const unsigned char*>("xml"));
  const xmlChar* v = xmlTextReaderConstName(Reader(m_reader));
  return Keep(v ? v : reinterpret_cast<const unsigned char*>(""));
}

int HxXmlReader::IsEmptyElement() const {
  if (!m_reader || m_nodeType != HXXML_NODE_ELEMENT) return 0;
  return xmlTextReaderIsEmptyElement(Reader(m_reader)) == 1 ? 1 : 0;
}

// Compares the full name with its prefix, and unlike FindElement it is case-sensitive. A null name
// looks for "idref". The value is left as it was when nothing matches.
int HxXmlReader::FindAttribute(const char16_t* name, std::u16string& value) {
  if (!m_reader || m_nodeType != HXXML_NODE_ELEMENT) return 0;
  std::u16string wanted = name ? name : u"idref";
  xmlTextReaderPtr r = Reader(m_reader);
  int found = 0;
  for (int ok = xmlTextReaderMoveToFirstAttribute(r); ok == 1; ok = xmlTextReaderMoveToNextAttribute(r)) {
    if (FromUtf8(xmlTextReaderConstName(r)) == wanted) {
      value = FromUtf8(xmlTextReaderConstValue(r));
      found = 1;
      break;
    }
  }
  // Needed on both outcomes: otherwise the parser would stay on an attribute and the getters would
  // return that attribute's name and value.
  xmlTextReaderMoveToElement(r);
  return found;
}

// This is the parser's position, which may be beyond the current node. In fragment mode the 13
// characters of the start tag count towards the column on the line where they were inserted.
int HxXmlReader::GetLineNumber(int* column) {
  if (!m_reader) return 0;
  if (column) *column = xmlTextReaderGetParserColumnNumber(Reader(m_reader));
  return xmlTextReaderGetParserLineNumber(Reader(m_reader));
}

uint64_t HxXmlReader::GetStreamPos() const { return m_input ? m_input->consumed : 0; }
uint64_t HxXmlReader::GetStreamSize() const { return m_input ? m_input->size : 0; }

// Always moves on one node, even when it fails. In <a></a> the next node is the end tag, so the
// result is 0, the end tag is used up and out keeps its old value. A comment before the text fails
// in the same way.
int HxXmlReader::ReadValueNode(int allowCData, std::u16string& out) {
  if (ReadNode() != 0) return 0;
  if (!(m_nodeType == HXXML_NODE_TEXT || (allowCData && m_nodeType == HXXML_NODE_CDATA))) return 0;
  const xmlChar* v = xmlTextReaderConstValue(Reader(m_reader));
  if (!v) return 0;
  out = FromUtf8(v);
  return 1;
}

int HxXmlReader::ReadText(std::u16string& out) { return ReadValueNode(0, out); }
int HxXmlReader::ReadTextOrCData(std::u16string& out) { return ReadValueNode(1, out); }

// As in the other number readers, 1 says that a text node was there, not that it held a valid
// number.
int HxXmlReader::ReadInt(int& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxXmlToInt(v);
  return 1;
}

int HxXmlReader::ReadUInt(unsigned& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxStrToUL(v);
  return 1;
}

int HxXmlReader::ReadInt64(int64_t& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxXmlToInt64(v);
  return 1;
}

int HxXmlReader::ReadDouble(double& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxXmlToDouble(v);
  return 1;
}

// Only "true" in any case gives 1; other text, "1" included, sets out to 0 and still counts as
// read.
int HxXmlReader::ReadBool(int& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxEqualsNoCase(v, u"true") ? 1 : 0;
  return 1;
}

// "3, 4.5" gives 3 and 4.5. Runs of separators count as one, pieces after the second are ignored,
// and x and y stay untouched unless two pieces are found. Text is cut to 255 units before it is
// split.
int HxXmlReader::ReadPoint(double& x, double& y) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  if (v.size() > 255) v.resize(255);
  double p[2] = {0, 0};
  // Blanks and commas separate the pieces.
  std::vector<std::u16string> pieces;
  size_t i = 0;
  while (i < v.size() && pieces.size() < 2) {
    while (i < v.size() && (v[i] == u' ' || v[i] == u',')) ++i;
    size_t start = i;
    while (i < v.size() && v[i] != u' ' && v[i] != u',') ++i;
    if (i > start) pieces.push_back(v.substr(start, i - start));
  }
  if (pieces.size() < 2) return 0;
  p[0] = HxXmlToDouble(pieces[0]);
  p[1] = HxXmlToDouble(pieces[1]);
  x = p[0];
  y = p[1];
  return 1;
}

int HxXmlReader::ReadColor(COLORREF& out) {
  std::u16string v;
  if (!ReadValueNode(0, v)) return 0;
  out = HxParseColorList(v);
  return 1;
}

int HxXmlReaderAvailable() {
  HxXmlReader r;
  return r.Init(0, nullptr);
}

COLORREF HxParseColorList(const std::u16string& text) { return HxParseColor(text); }

// Byte-order marks are checked before the declaration, so a mark wins over a declared name. 0
// means that nothing was recognised, including heads under two bytes or starting with a zero byte.
int HxXmlSniffEncoding(const void* bytes, size_t count) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b || count <= 1 || b[0] == 0) return 0;
  if (b[0] == 0xFF && b[1] == 0xFE) return 1200;
  if (b[0] == 0xFE && b[1] == 0xFF) return 1201;
  if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 65001;
  if (HxXmlHasWideDeclaration(b, count)) return 1200;
  std::u16string value = HxXmlDeclaredEncoding(b, count);
  if (HxEqualsNoCase(value, u"UTF-8")) return 65001;
  if (HxEqualsNoCase(value, u"EUC-JP")) return 20932;
  if (HxEqualsNoCase(value, u"Shift_JIS") || HxEqualsNoCase(value, u"Shift-JIS")) return 932;
  return 0;
}

std::u16string HxXmlHeadToWide(const void* bytes, size_t count, int codePage) {
  std::u16string out;
  if (!bytes || count == 0) return out;
  const char* c = static_cast<const char*>(bytes);
  if (codePage == 65001) {
    out = HxUtf8DecodeString(std::string_view(c, strnlen(c, count)));
  } else if (codePage == 932) {
    HxNarrowToCStringN(c, static_cast<int>(strnlen(c, count)), out);
  } else {
    const auto* b = static_cast<const unsigned char*>(bytes);
    // Units are built low byte first: 0x42 0x30 becomes 0x3042. Reading stops at a zero unit, a
    // mark is dropped only in first place, and an odd last byte is ignored.
    for (size_t i = 0; i + 1 < count; i += 2) {
      char16_t u = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
      if (u == 0) break;
      if (!(i == 0 && u == 0xFEFF)) out.push_back(u);
    }
  }
  return out;
}

int HxXmlReadFileHead(const std::u16string& path, std::u16string& out, int capacity) {
  if (capacity <= 7) return 0;
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  // Two bytes for each wanted unit are enough for UTF-16. In UTF-8 that can be too many: a
  // capacity of 100 reads up to 200 ASCII characters, which are cut to 99 below.
  std::vector<char> buffer(static_cast<size_t>(capacity) * 2, 0);
  unsigned got = file->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
  // A head that names no encoding is read as UTF-8 (ASCII-compatible), not as UTF-16.
  int codePage = HxXmlSniffEncoding(buffer.data(), got);
  out = HxXmlHeadToWide(buffer.data(), got, codePage == 0 ? 65001 : codePage);
  if (out.size() > static_cast<size_t>(capacity - 1)) out.resize(static_cast<size_t>(capacity - 1));
  return 1;
}

namespace {

void WriteWide(CFile* file, std::string_view narrow, uint32_t codePage) {
  std::u16string w = HxToWString(narrow, codePage);
  // Units are written as they lie in memory, which agrees with the FF FE mark on a little-endian
  // machine. Write takes bytes, hence the factor of 2.
  if (!w.empty()) file->Write(w.data(), static_cast<unsigned>(w.size() * 2));
}

// The declaration must close within the first 70000 bytes and name its encoding in double quotes
// before that; otherwise it returns 0 before anything is written.
int ConvertToUtf16(CFile* in, CFile* out) {
  uint32_t cp = HxGetSystemCodePage();
  std::string head(70000, '\0');
  head.resize(in->Read(head.data(), 70000));
  size_t end = head.find("?>");
  size_t enc = head.find("encoding=\"");
  if (end == std::string::npos || enc == std::string::npos || enc > end) return 0;
  // In encoding=" the quote is at offset 9, so open is the opening quote. Everything up to and
  // including it is copied, then the new name, then the rest from the closing quote through "?>".
  size_t open = enc + 9;
  size_t close = head.find('"', open + 1);
  if (close == std::string::npos || close > end) return 0;
  out->Write("\xFF\xFE", 2);
  WriteWide(out, std::string_view(head).substr(0, open + 1), cp);
  out->Write(u"UTF-16", 12);
  WriteWide(out, std::string_view(head).substr(close, end + 2 - close), cp);
  // The head read went far past the declaration, so the file is set back to the first byte after
  // "?>".
  in->Seek(static_cast<int64_t>(end + 2), CFile::begin);
  std::string carry;
  for (;;) {
    std::string chunk = carry;
    size_t have = chunk.size();
    chunk.resize(have + 60000);
    unsigned n = in->Read(chunk.data() + have, 60000);
    chunk.resize(have + n);
    if (chunk.empty()) return 1;
    size_t whole = 0;
    // As in Refill, a lead byte at the end of a block is carried into the next one, so that no
    // double-byte character is split between two conversions.
    while (whole < chunk.size()) {
      size_t len = HxIsLeadByte(cp, static_cast<unsigned char>(chunk[whole])) ? 2 : 1;
      if (whole + len > chunk.size()) break;
      whole += len;
    }
    // With no more input a lone lead byte is converted as it stands, which also empties the carry.
    if (n == 0) whole = chunk.size();
    WriteWide(out, std::string_view(chunk).substr(0, whole), cp);
    carry = chunk.substr(whole);
    if (n == 0) return 1;
  }
}

}  // namespace

// Failing to open the source or create the target returns before the removal step. A file
// exception during conversion counts as a failed conversion, so it ends in removal of the target
// too.
int HxXmlToUtf16File(const std::u16string& source, const std::u16string& target) {
  std::unique_ptr<CFile> in = HxXmlOpenRead(source);
  if (!in) return 0;
  std::unique_ptr<HxXmlSaveFile> out = HxXmlSaveFile::Create(target);
  if (!out) return 0;
  int ok = 0;
  try {
    ok = ConvertToUtf16(in.get(), out.get());
  } catch (const CFileException&) {
    ok = 0;
  }
  if (ok) return out->Commit();
  // The save object is released before the path is unlinked, so nothing still holds the target
  // when it is removed.
  out.reset();
  ::unlink(HxOsPath(target).c_str());
  return 0;
}
