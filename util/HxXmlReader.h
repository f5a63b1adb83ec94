// The library's forward-only (pull) XML reader over libxml2's text reader: a
// push loop (ReadAll) calling one handler per node kind, and pull steps with
// typed value readers for subclasses that walk their own elements. Files are
// read as the parser needs them; Shift_JIS and EUC-JP are converted to UTF-8
// on the way with the library's own code-page tables. External entities, DTD
// loading and network access are never used.
#pragma once

#include "platform/win/WinGlobal.h"
#include "platform/win/WinTypes.h"
#include "util/HxXmlFile.h"

#include <cstdint>
#include <memory>
#include <string>

class HxXmlReaderInput;

// An entity resolver handed to HxXmlReader::Init; the reader keeps it and
// deletes it with itself. External entities and DTDs are refused before any
// resolver could be asked (no file or network address is ever opened on a
// document's behalf), so a resolver changes nothing about what is read.
class HxXmlResolver {
public:
  virtual ~HxXmlResolver() = default;
};

// Node types as the reader reports them.
enum {
  HXXML_NODE_NONE = 0,
  HXXML_NODE_ELEMENT = 1,
  HXXML_NODE_TEXT = 3,
  HXXML_NODE_CDATA = 4,
  HXXML_NODE_PROCESSING_INSTRUCTION = 7,
  HXXML_NODE_COMMENT = 8,
  HXXML_NODE_DOCUMENT_TYPE = 10,
  HXXML_NODE_WHITESPACE = 13,
  HXXML_NODE_END_ELEMENT = 15,
  HXXML_NODE_XML_DECLARATION = 17,
};

class HxXmlReader {
public:
  using ChildFunction = int (*)(const char16_t* name, void* argument, void* user);

  HxXmlReader();
  virtual ~HxXmlReader();
  HxXmlReader(const HxXmlReader&) = delete;
  HxXmlReader& operator=(const HxXmlReader&) = delete;

  // 1 when ready. The reader takes over the resolver (may be null).
  int Init(int randomAccess = 0, HxXmlResolver* resolver = nullptr);
  HxXmlResolver* GetResolver() const { return m_resolver.get(); }
  // Fragment mode: the input may hold several top-level elements and text
  // between them (conformance level "fragment"). Set it before or right after
  // Open, before the first read; 0 when it can no longer change.
  int SetFragmentMode(int on);
  int GetFragmentMode() const { return m_fragment; }
  // Code page -1 finds it out (HxXmlSniffEncoding); 932 and 20932 are converted to UTF-8.
  int Open(const std::u16string& path, int codePage = -1);
  // A copy of the bytes becomes the input.
  int OpenMemory(const void* bytes, size_t count, int codePage = -1);
  // The bytes of a global memory block become the input; with freeWithStream
  // the reader frees the block when it lets the input go.
  int OpenGlobal(HGLOBAL block, int freeWithStream, int codePage = -1);

  // 1 at the end of the input, 0 on a parser error (error text filled), -1 when a handler stopped.
  int ReadAll();
  // One read: 0 node read, 1 end of input, negative on error.
  HRESULT ReadNode(int* type = nullptr);
  virtual int NextBoundary();
  int NextElement();
  int NextEndElement();
  int FindElement(const char16_t* name, int byLocalName);
  int FindEndElement(const char16_t* name, int byLocalName);
  int ForEachChild(ChildFunction function, void* argument, void* user);

  // The current node's value or names; valid until the next read.
  const char16_t* GetValue();
  const char16_t* GetLocalName();
  const char16_t* GetQualifiedName();
  int FindAttribute(const char16_t* name, std::u16string& value);
  // 1 when the current node is an element written as an empty-element tag
  // (no text, no children and no end tag follow).
  int IsEmptyElement() const;
  int GetLineNumber(int* column = nullptr);
  uint64_t GetStreamPos() const;
  uint64_t GetStreamSize() const;
  int GetNodeType() const { return m_nodeType; }
  HRESULT GetResult() const { return m_result; }
  int GetNodeCount() const { return m_nodeCount; }
  const std::u16string& GetErrorText() const { return m_errorText; }
  const std::u16string& GetPath() const { return m_path; }

  // Typed values of the next node (which must be a text node).
  int ReadText(std::u16string& out);
  int ReadTextOrCData(std::u16string& out);
  int ReadInt(int& out);
  int ReadUInt(unsigned& out);
  int ReadInt64(int64_t& out);
  int ReadDouble(double& out);
  int ReadBool(int& out);
  int ReadPoint(double& x, double& y);
  int ReadColor(COLORREF& out);

  virtual int OnXmlDeclaration() { return 0; }
  virtual int OnElement() { return 0; }
  virtual int OnText() { return 0; }
  virtual int OnCData() { return 0; }
  virtual int OnProcessingInstruction() { return 0; }
  virtual int OnComment() { return 0; }

  void* GetHandle() const { return m_reader; }

private:
  int Start(std::unique_ptr<HxXmlReaderInput> input, int codePage);
  void ReportError();
  int ReadValueNode(int allowCData, std::u16string& out);
  const char16_t* Keep(const unsigned char* text);

  void* m_reader = nullptr;  // xmlTextReader
  std::unique_ptr<HxXmlReaderInput> m_input;
  std::unique_ptr<HxXmlResolver> m_resolver;
  int m_fragment = 0;
  int m_readSinceOpen = 0;
  int m_codePage = -1;
  int m_initialised = 0;
  int m_nodeType = 0;
  HRESULT m_result = 0;
  int m_nodeCount = 0;
  int m_pendingDeclaration = 0;
  std::u16string m_path;
  std::u16string m_last;
  std::u16string m_errorText;
  std::u16string m_parserMessage;
};

// 1 when the reader can be made.
int HxXmlReaderAvailable();
// Red | green << 8 | blue << 16 | alpha << 24 from "r,g,b[,a]" (or a "#" text).
COLORREF HxParseColorList(const std::u16string& text);
// A Windows code page for a file head: 1200, 1201, 65001, 20932, 932, or 0.
int HxXmlSniffEncoding(const void* bytes, size_t count);
// The head of a file as text: at most capacity - 1 units; 0 for a capacity of 7
// or less or a file that cannot be opened.
int HxXmlReadFileHead(const std::u16string& path, std::u16string& out, int capacity);
std::u16string HxXmlHeadToWide(const void* bytes, size_t count, int codePage);
// Rewrites an XML file in the narrow code page as UTF-16 with its declaration
// naming UTF-16; the target is removed when the conversion fails.
int HxXmlToUtf16File(const std::u16string& source, const std::u16string& target);
