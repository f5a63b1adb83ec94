// The library's XML reader for whole documents: the tolerant parser over the
// parser kit, with encoding detection, error lines written to a file, a stack
// of the open element names and three element hooks for event-style readers.
// HxXmlParserEx adds a stream mode that reads a file of any size in 64 KB blocks.
#pragma once

#include "util/HxXmlFile.h"
#include "util/HxXmlKit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Encoding kinds, shared with the XML writer.
enum {
  HXXML_ENC_NONE = 0,
  HXXML_ENC_SJIS = 1,
  HXXML_ENC_UTF8 = 2,
  HXXML_ENC_UTF16 = 3,
  HXXML_ENC_EUCJP = 4,
};

class HxXmlParser : public COXParser {
public:
  HxXmlParser();
  ~HxXmlParser() override;

  // File that receives one UTF-16 line per reported error (not owned; null: none).
  void SetErrorFile(CFile* file) { m_errorFile = file; }
  void SetProgress(HxProgress* progress) { m_progress = progress; }

  // Parses a terminated UTF-16 text; 1 on success. The tree stays in the parser.
  int ParseText(const char16_t* text);

  std::u16string GetErrorText(int code) const override;
  // 1 when one of the n innermost open elements has that name (exact comparison).
  int IsInElement(std::u16string_view name, int n) const;
  const std::vector<std::u16string>& GetNameStack() const { return m_names; }

  // Hooks. OnStartElement: nonzero skips the element's content. OnElement:
  // nonzero drops the completed element. OnEndElement: its content loop ended.
  virtual int OnStartElement(COXParserElement* element, int depth);
  virtual int OnElement(COXParserElement* element, int depth);
  virtual void OnEndElement(COXParserElement* element, int depth);

protected:
  int ParseContent(COXParserElement* element, int depth) override;
  void ReportError(int code, const std::u16string& text, int line, int column) override;

  CFile* m_errorFile = nullptr;
  std::vector<std::u16string> m_names;

private:
  int ParseContentStep(COXParserElement* element, int depth, Position& saved, int& closed, int& failed);
};

// Stream parse of a file: decodes 64 KB blocks as the parser asks for text.
class HxXmlParserEx : public HxXmlParser {
public:
  HxXmlParserEx();
  ~HxXmlParserEx() override;
  // Stream parse of the file at path; 0 when it does not open.
  int ParsePath(const std::u16string& path);
  // The same over a file the caller opened (read from position 0, not closed).
  int ParseFile(CFile* file);

  // During a stream parse (from the hooks): moves the stream to a byte offset,
  // dropping every decoded unit not yet taken; 0 when no stream parse runs or
  // the file cannot seek there.
  int SeekStream(uint64_t offset);
  // The byte offset of the next unit the parser takes (the file position less
  // the bytes still buffered or decoded but not taken); 0 outside a stream parse.
  uint64_t GetStreamPos() const;

protected:
  int FillInput() override;

private:
  int NextByte();
  int DecodeBlock(std::u16string& out, size_t limit);

  CFile* m_file = nullptr;
  int m_encoding = 0;
  uint64_t m_fileLength = 0;
  std::vector<unsigned char> m_bytes;
  size_t m_bytePos = 0;
  size_t m_byteCount = 0;
  int m_eof = 0;
  bool m_bigEndian = false;
  std::u16string m_window;
};

// The value of the first encoding="..." (or '...') of a buffer that contains
// "<?xml"; empty when there is none or it is 1,000 or more characters long.
std::u16string HxXmlDeclaredEncoding(const void* bytes, size_t length);
// 1 when the first 2,000 bytes, read as UTF-16, contain "<?xml".
int HxXmlHasWideDeclaration(const void* bytes, size_t length);
// Encoding kind (0..4) of a byte buffer; big-endian UTF-16 is turned into
// little-endian in place.
int HxXmlDetectEncoding(void* bytes, size_t length);
// UTF-16 form of a byte buffer (kind 0 read as UTF-8), without a byte-order mark.
std::u16string HxXmlToWide(const void* bytes, size_t length);
int HxXmlLoadBuffer(HxXmlParser* parser, const void* bytes, size_t length);
// Reads length bytes (0: the whole file) from the file's current position.
int HxXmlLoadFile(HxXmlParser* parser, CFile* file, uint64_t length);
int HxXmlLoadPath(HxXmlParser* parser, const std::u16string& path);
// The largest document the loaders above and HxXmlObject read whole
// (setting "Xml" "MaxBufferMB", default 256, at most 1024); a larger file is
// refused before it is read.
uint64_t HxXmlMaxBufferBytes();
// The first n - 1 characters of a file, decoded; 0 when it does not open.
int HxXmlReadHead(const std::u16string& path, std::u16string& out, int n);
