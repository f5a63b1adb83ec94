// Writes the program's XML texts to an open file in UTF-8, UTF-16 or code page
// 932, line by line with one indent character per level and CR LF line ends:
// the line way (printf-style lines) and the element way (a stack of open
// elements written as early as possible), plus the fixed pieces of every file.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxXmlFile.h"
#include "util/HxArray.h"
#include "util/HxFormat.h"
#include "util/HxRecords.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string_view>
#include <string>
#include <vector>

class HxXmlWriter {
public:
  struct Element {
    int raw = 0;      // 1: the text goes out unescaped
    int started = 0;  // 1: the start tag is out
    std::u16string name;
    std::u16string text;
    std::vector<std::u16string> attrNames;
    std::vector<std::u16string> attrValues;
  };

  HxXmlWriter();
  ~HxXmlWriter();
  HxXmlWriter(const HxXmlWriter&) = delete;
  HxXmlWriter& operator=(const HxXmlWriter&) = delete;

  void SetFile(CFile* file) { m_file = file; }
  void SetFileName(const std::u16string& path) { m_targetName = path; }
  // 1 code page 932 (declared "Shift_JIS"), 2 UTF-8, 3 UTF-16 little-endian.
  void SetEncoding(int encoding) { m_encoding = encoding; }
  void SetIndentChar(char16_t c) { m_indentChar = c; }
  void SetIndentBase(int levels) { m_indentBase = levels; }
  void SetLongForm(int flag) { m_longForm = flag; }
  void SetVersion(int major, int minor) {
    m_versionMajor = major;
    m_versionMinor = minor;
  }
  HxXmlWriter* SetChained(HxXmlWriter* writer);
  void SetMappedId(const std::u16string& name, int value) { m_mappedIds[name] = value; }
  int GetMappedId(const std::u16string& name) const;
  int GetEncoding() const { return m_encoding; }

  // Fixed pieces.
  void WriteHeader();
  void WriteVersion(int depth);
  void WriteGeneratedOn();
  void WriteGeneratedBy(const std::u16string& product, int withBuild);

  // The line way. The format is a program text, never data.
  template <class... Args>
  void WriteLine(int depth, HxFormatString<Args...> format, Args... args) {
    WriteLineArgs(depth, format.Text(), args...);
  }
  void WriteText(int depth, const std::u16string& text);
  // A line built by the caller: BeginLine gives the writer's emptied line
  // buffer, EndLine writes what was put into it (as WriteLine does). No other
  // call of the writer may come between the two.
  std::u16string& BeginLine();
  void EndLine(int depth);
  void WriteRaw(const void* bytes, unsigned count);
  uint64_t GetFilePosition() const;
  void WriteIntList(int depth, const int* values, int count);
  int WriteDoubleList(int depth, const double* values, int count);
  void WritePointList(int depth, const _FPOINT* points, int count);
  int WritePoint3List(int depth, const _FPOINT* points, int count);
  int WriteLPointList(int depth, const _LPOINT* points, int count);
  void WriteStringList(int depth, const std::vector<std::u16string>& items);
  void WriteFont(int depth, const LOGFONTW& font, COLORREF colour);
  void WriteCData(int depth, const std::u16string& text);
  // The bytes as blob text straight into the file (two bytes a letter in
  // UTF-16 mode), every line of it ended by CR LF; nothing without a file.
  void WriteBlob(const void* bytes, int64_t count, int compress, const char16_t* keyName, int lineLength);

  // The element way; each answers the stack size (0 when no element is open).
  int StartElement(const std::u16string& name);
  template <class... Args>
  int AddAttribute(const std::u16string& name, HxFormatString<Args...> format, Args... args) {
    return AddAttributeArgs(name, format.Text(), args...);
  }
  template <class... Args>
  int SetText(HxFormatString<Args...> format, Args... args) {
    return SetTextArgs(format.Text(), args...);
  }
  int SetCData(const std::u16string& text);
  int SetRawText(const std::u16string& text, int raw);
  int EndElement(int longForm = 0);
  template <class... Args>
  int TextElement(const std::u16string& name, HxFormatString<Args...> format, Args... args) {
    return TextElementArgs(name, format.Text(), args...);
  }
  template <class... Args>
  int AttributeElement(const std::u16string& name, const std::u16string& attrName, HxFormatString<Args...> format, Args... args) {
    return AttributeElementArgs(name, attrName, format.Text(), args...);
  }
  template <class... Args>
  int RawLine(HxFormatString<Args...> format, Args... args) {
    return RawLineArgs(format.Text(), args...);
  }
  // The same with texts already formatted (what a chained writer receives).
  int AddAttributeText(const std::u16string& name, const std::u16string& value);
  int SetTextText(const std::u16string& text);
  int RawLineText(const std::u16string& text);

  std::u16string GetTargetPath() const;
  // "<drive><folder><name>.Images\" of the target path, created when missing.
  std::u16string GetImagesFolder() const;

private:
  // The bodies of the formatting members, reading C variadic arguments.
  void WriteLineArgs(int depth, const char16_t* format, ...);
  int AddAttributeArgs(const std::u16string& name, const char16_t* format, ...);
  int SetTextArgs(const char16_t* format, ...);
  int TextElementArgs(const std::u16string& name, const char16_t* format, ...);
  int AttributeElementArgs(const std::u16string& name, const std::u16string& attrName, const char16_t* format, ...);
  int RawLineArgs(const char16_t* format, ...);
  void WriteIndented(int depth, int maxDepth, std::u16string_view text);
  void WriteElementLine(size_t index, int mode);
  void WriteItems(int depth, const std::vector<std::u16string>& items);
  template <class AppendItem>
  void WriteItemLines(int depth, int count, AppendItem appendItem);

  CFile* m_file = nullptr;
  std::u16string m_targetName;
  char16_t m_indentChar = u'\t';
  int m_encoding = 2;
  int m_versionMajor = 1;
  int m_versionMinor = 1;
  int m_versionWritten = 0;
  std::map<std::u16string, int> m_mappedIds;
  int m_longForm = 0;
  int m_indentBase = 0;
  HxXmlWriter* m_chained = nullptr;
  std::vector<Element> m_stack;
  std::u16string m_line;  // the line being built by the line way
  std::string m_bytes;    // the line in the file's encoding
};

// CDATA content: every "]]" stored as backslash, bracket, backslash, bracket.
std::u16string HxXmlCDataContent(const std::u16string& text);
// The generated-on comment for a local time.
std::u16string HxXmlGeneratedOnText(const std::tm& local);
// "Version %d.%d%d%d" of the program's file version, with " Build %d" when asked;
// empty when no version was set at start-up (HxSetProgramFileVersion).
std::u16string HxProgramVersionText(int withBuild);
// Start-up: the program's file version words (major<<16|minor, build<<16|revision).
void HxSetProgramFileVersion(uint32_t versionMS, uint32_t versionLS);
// Whole 15-minute periods from 1 January 2006 00:00 local time to the given time.
int HxXmlQuarterHoursSince2006(std::time_t when);
