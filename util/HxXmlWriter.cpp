/*
 * Writes an XML file line by line through a file object, in one of three encodings chosen by
 * m_encoding. Text lines meet in WriteIndented, which adds indent and line end; raw bytes and
 * blobs go to the file directly. Elements are kept on a stack, and a start tag is held back until
 * a child, a raw line or the end of the element forces it out, so attributes and text must be set
 * before that moment. Element calls are repeated on the chained writer, which keeps its own stack.
 * The buffers m_line and m_bytes are reused from line to line.
 */
#include "util/HxXmlWriter.h"

#include "util/HxBlobText.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxXmlFile.h"
#include "util/HxFormat.h"
#include "util/HxTiming.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

#include <cstdio>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>

namespace {

// Both version words share one atomic value, high word first, so a reader cannot see one half
// without the other.
std::atomic<uint64_t> g_programVersion{0};  // set once at start-up; 0: none

// Uses localtime_r with its own buffer, because localtime returns a static one that other threads
// may overwrite.
std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::u16string VFormat(const char16_t* format, va_list args) { return HxFormatV(format, args); }

}  // namespace

HxXmlWriter::HxXmlWriter() = default;
HxXmlWriter::~HxXmlWriter() = default;

// Returns the previous writer so that a caller can restore it later. Elements already open are not
// replayed to the new writer, so its stack matches this one only when it is set before the first
// StartElement.
HxXmlWriter* HxXmlWriter::SetChained(HxXmlWriter* writer) {
  HxXmlWriter* previous = m_chained;
  m_chained = writer;
  return previous;
}

// An unknown name gives 0, so a stored id of 0 cannot be told from a name that is absent.
int HxXmlWriter::GetMappedId(const std::u16string& name) const {
  auto it = m_mappedIds.find(name);
  return it == m_mappedIds.end() ? 0 : it->second;
}

namespace {

// Code page 932 text; a character the code page lacks becomes a character
// reference, so that it is not lost.
void AppendCp932(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    size_t n = 1;
    char32_t code = c;
    // A surrogate pair is joined into one code point, so that it yields one reference instead of
    // two. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as "&#x1F600;".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      n = 2;
    }
    const std::u16string_view one = text.substr(i, n);
    const std::string bytes = n == 1 ? HxToString(one, 932u) : std::string();
    // The bytes count only if they decode back to the same character, since a converter may put in
    // a substitute for one it lacks. Pairs skip the conversion and leave bytes empty, as code page
    // 932 has nothing above U+FFFF.
    if (!bytes.empty() && HxToWString(bytes, 932u) == one) {
      out += bytes;
    } else {
      char ref[16];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(code));
      out += ref;
    }
    // Steps over the second half of a pair; the loop itself advances by one.
    i += n - 1;
  }
}

// Appends text in the file's encoding (see SetEncoding); text that is all
// ASCII is copied as it stands, everything else goes through the converter.
void AppendEncoded(std::string& out, std::u16string_view text, int encoding) {
  switch (encoding) {
    case 3:
      // UTF-16 goes out low byte first: "A" becomes 41 00.
      for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      break;
    case 2:
    case 1: {
      // ASCII has the same bytes in UTF-8 (2) and in code page 932 (1) here, so one test serves
      // both and saves the converter call.
      size_t ascii = 0;
      while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
      if (ascii == text.size()) {
        const size_t at = out.size();
        out.resize(at + text.size());
        for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<char>(text[i]);
      } else if (encoding == 2) {
        out += HxToString(text, 65001u);
      } else {
        AppendCp932(out, text);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// One line: the indent, the text and CR LF, handed to the file in one write.
void HxXmlWriter::WriteIndented(int depth, int maxDepth, std::u16string_view text) {
  // With no file, or an encoding outside 1 to 3, the whole line is dropped silently.
  if (!m_file || m_encoding < 1 || m_encoding > 3) return;
  m_bytes.clear();
  if (depth > 0) {
    // The indent stops growing at maxDepth, while the text is still written in full. Zero or
    // negative depths get no indent.
    const size_t indent = static_cast<size_t>(std::min(depth, maxDepth));
    // A single byte per indent character is right only for ASCII in the one-byte encodings; UTF-16
    // needs two, so it takes the other branch.
    if (m_indentChar < 0x80 && m_encoding != 3) {
      m_bytes.append(indent, static_cast<char>(m_indentChar));
    } else {
      AppendEncoded(m_bytes, std::u16string(indent, m_indentChar), m_encoding);
    }
  }
  AppendEncoded(m_bytes, text, m_encoding);
  AppendEncoded(m_bytes, u"\r\n", m_encoding);
  if (!m_bytes.empty()) m_file->Write(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
}

// The arguments must not point into m_line, because it is cleared before they are formatted.
void HxXmlWriter::WriteLineArgs(int depth, const char16_t* format, ...) {
  if (!m_file) return;
  va_list args;
  va_start(args, format);
  m_line.clear();
  HxAppendFormatV(m_line, format, args);
  va_end(args);
  WriteIndented(depth, 256, m_line);
}

// Hands out the shared line buffer, which EndLine then writes. Between the two calls, avoid other
// methods that use m_line, such as WriteLineArgs, the list writers or the element calls that write
// a tag: they would wipe the text gathered so far.
std::u16string& HxXmlWriter::BeginLine() {
  m_line.clear();
  return m_line;
}

void HxXmlWriter::EndLine(int depth) { WriteIndented(depth, 256, m_line); }

void HxXmlWriter::WriteText(int depth, const std::u16string& text) { WriteIndented(depth, 255, text); }

// No indent, line end or encoding is applied, so the bytes must already suit the file's encoding.
void HxXmlWriter::WriteRaw(const void* bytes, unsigned count) {
  if (m_file && bytes && count) m_file->Write(bytes, count);
}

uint64_t HxXmlWriter::GetFilePosition() const { return m_file ? m_file->GetPosition() : 0; }

// Only the declaration is written here, with no byte order mark. It takes its name from
// m_encoding, so the encoding has to be set before this call.
void HxXmlWriter::WriteHeader() {
  const char16_t* name = m_encoding == 3 ? u"UTF-16" : m_encoding == 2 ? u"utf-8" : u"Shift_JIS";
  WriteLine(0, u"<?xml version=\"1.0\" encoding=\"%s\"?>", name);
}

// Takes effect once per writer; later calls do nothing, even at another depth. The minor number is
// padded to two digits, so 3 and 5 give "3.05".
void HxXmlWriter::WriteVersion(int depth) {
  if (m_versionWritten) return;
  WriteLine(depth, u"<KvtEx Version=\"%d.%02d\" />", m_versionMajor, m_versionMinor);
  m_versionWritten = 1;
}

void HxXmlWriter::WriteGeneratedOn() { WriteText(0, HxXmlGeneratedOnText(LocalNow())); }

void HxXmlWriter::WriteGeneratedBy(const std::u16string& product, int withBuild) {
  std::tm t = LocalNow();
  std::u16string version = HxProgramVersionText(withBuild);
  WriteText(0, HxFormat(u"<!-- Generated by %s %s on %d/%02d/%04d %d:%02d -->", product.c_str(), version.c_str(),
                           t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min));
}

// tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900.
std::u16string HxXmlGeneratedOnText(const std::tm& t) {
  return HxFormat(u"<!-- Generated on %d/%02d/%04d %d:%02d -->", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                     t.tm_hour, t.tm_min);
}

// Ten items a line; every item but the very last is followed by ", ".
// appendItem(line, i) appends item i to the line.
template <class AppendItem>
void HxXmlWriter::WriteItemLines(int depth, int count, AppendItem appendItem) {
  if (!m_file) return;
  m_line.clear();
  for (int i = 0; i < count; ++i) {
    appendItem(m_line, i);
    if (i + 1 < count) m_line += u", ";
    // Flushes after each tenth item and after the last. Twelve items give two lines, the first
    // ending in ", " because more follow; a count of 0 writes nothing.
    if ((i + 1) % 10 == 0 || i + 1 == count) {
      WriteIndented(depth, 256, m_line);
      m_line.clear();
    }
  }
}

void HxXmlWriter::WriteItems(int depth, const std::vector<std::u16string>& items) {
  WriteItemLines(depth, static_cast<int>(items.size()), [&](std::u16string& line, int i) { line += items[static_cast<size_t>(i)]; });
}

void HxXmlWriter::WriteIntList(int depth, const int* values, int count) {
  if (!values || count <= 0) return;
  WriteItemLines(depth, count, [&](std::u16string& line, int i) { HxAppendFormat(line, u"%5d", values[i]); });
}

// Returns count unchanged, even when null values or a count of 0 or less mean that nothing was
// written.
int HxXmlWriter::WriteDoubleList(int depth, const double* values, int count) {
  if (!values || count <= 0) return count;
  WriteItemLines(depth, count, [&](std::u16string& line, int i) { HxAppendDoubleText(line, values[i]); });
  return count;
}

// Writes x and y only; z is dropped. WritePoint3List keeps all three.
void HxXmlWriter::WritePointList(int depth, const _FPOINT* points, int count) {
  if (!points || count <= 0) return;
  WriteItemLines(depth, count, [&](std::u16string& line, int i) {
    HxAppendDoubleText(line, points[i].x);
    line.push_back(u',');
    HxAppendDoubleText(line, points[i].y);
  });
}

int HxXmlWriter::WritePoint3List(int depth, const _FPOINT* points, int count) {
  if (!points || count <= 0) return count;
  WriteItemLines(depth, count, [&](std::u16string& line, int i) {
    HxAppendDoubleText(line, points[i].x);
    line.push_back(u',');
    HxAppendDoubleText(line, points[i].y);
    line.push_back(u',');
    HxAppendDoubleText(line, points[i].z);
  });
  return count;
}

int HxXmlWriter::WriteLPointList(int depth, const _LPOINT* points, int count) {
  if (!points || count <= 0) return count;
  WriteItemLines(depth, count, [&](std::u16string& line, int i) {
    HxAppendFormat(line, u"%d,%d,%d", points[i].x, points[i].y, points[i].z);
  });
  return count;
}

void HxXmlWriter::WriteStringList(int depth, const std::vector<std::u16string>& items) { WriteItems(depth, items); }

// A colour with its top bit set means "no colour" and leaves the Color attribute out. Otherwise
// red is the low byte: 0x00FF8000 gives "0,128,255".
void HxXmlWriter::WriteFont(int depth, const LOGFONTW& f, COLORREF colour) {
  std::u16string colourText;
  if (!(colour & 0x80000000u))
    colourText = HxFormat(u"Color=\"%d,%d,%d\"", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                             static_cast<int>((colour >> 16) & 0xFF));
  // The search is bounded by LF_FACESIZE, so a face name that fills the array without a terminator
  // is not read past its end.
  std::u16string face(f.lfFaceName, std::find(f.lfFaceName, f.lfFaceName + LF_FACESIZE, u'\0'));
  // Converts pixels at 96 per inch to points at 72 per inch and drops the sign, so a lfHeight of
  // -16 is written as 12.00.
  double height = std::fabs(static_cast<double>(f.lfHeight)) * 72.0 / 96.0;
  double width = std::fabs(static_cast<double>(f.lfWidth)) * 72.0 / 96.0;
  WriteText(depth, HxFormat(u"<Font Name=\"%s\" Height=\"%.2f\" Width=\"%.2f\" Escapement=\"%d\" Orientation=\"%d\" "
                               u"Weight=\"%d\" Italic=\"%d\" Underline=\"%d\" %s/>",
                               HxXmlEscape(face, 1).c_str(), height, width, f.lfEscapement, f.lfOrientation, f.lfWeight,
                               static_cast<int>(f.lfItalic), static_cast<int>(f.lfUnderline), colourText.c_str()));
}

std::u16string HxXmlCDataContent(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
    } else if (c == u']' && i + 1 < text.size() && text[i + 1] == u']') {
      out += u"\\]\\]";
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The markers stand on lines of their own, so the line breaks around the text and the indent
// before the end marker become part of the CDATA content. The text line has depth 0, which keeps
// an indent from being put before its first character. SetCData adds no such blanks.
void HxXmlWriter::WriteCData(int depth, const std::u16string& text) {
  if (text.empty()) return;
  WriteText(depth + 1, u" <![CDATA[");
  WriteText(0, HxXmlCDataContent(text));
  WriteText(depth + 1, u" ]]>");
}

// The codec writes straight to the file, in wide characters when the file is UTF-16 and in bytes
// otherwise. A null or empty keyName sets no key.
void HxXmlWriter::WriteBlob(const void* bytes, int64_t count, int compress, const char16_t* keyName, int lineLength) {
  if (!m_file || !bytes || count <= 0) return;
  HxBlobText codec;
  codec.SetCompress(compress ? 1 : 0);
  if (keyName && *keyName) codec.SetKey(keyName);
  if (m_encoding == 3)
    codec.WriteW(bytes, count, m_file, lineLength);
  else
    codec.WriteA(bytes, count, m_file, lineLength);
}

// Modes: 0 start tag only, 1 close short, 2 close long.
void HxXmlWriter::WriteElementLine(size_t index, int mode) {
  const Element& e = m_stack[index];
  // A start tag is written once only, so asking for it again does nothing. This method does not
  // set started; callers that use mode 0 must do so afterwards.
  if (!m_file || (e.started && mode == 0)) return;
  std::u16string& line = m_line;
  line.clear();
  auto endTag = [&] {
    line += u"</";
    line += e.name;
    line += u'>';
  };
  // Only the end tag is left to write here. Attributes or text added since the start tag went out
  // do not reach the file.
  if (e.started) {
    endTag();
  } else {
    line += u'<';
    line += e.name;
    for (size_t i = 0; i < e.attrNames.size(); ++i) {
      line += u' ';
      line += e.attrNames[i];
      line += u"=\"";
      HxAppendXmlEscaped(line, e.attrValues[i], 1);
      line += u'"';
    }
    // Without text the modes give "<a>", "<a/>" and "<a></a>" in turn. With text, both closing
    // modes give the same line.
    if (e.text.empty()) {
      if (mode == 0) line += u'>';
      else if (mode == 1) line += u"/>";
      else {
        line += u'>';
        endTag();
      }
    } else {
      line += u'>';
      if (e.raw) line += e.text;
      else HxAppendXmlEscaped(line, e.text, 1);
      if (mode != 0) endTag();
    }
  }
  WriteIndented(static_cast<int>(index) + m_indentBase, 255, line);
}

// Opens a child and, only now that the parent is known to have content, writes the parent's start
// tag. The new element writes nothing yet; it waits for its attributes and text. The parent is
// found at size - 2 because the child has already been pushed. Returns the new depth.
int HxXmlWriter::StartElement(const std::u16string& name) {
  Element e;
  e.name = name;
  m_stack.push_back(std::move(e));
  if (m_stack.size() > 1) {
    WriteElementLine(m_stack.size() - 2, 0);
    m_stack[m_stack.size() - 2].started = 1;
  }
  int size = static_cast<int>(m_stack.size());
  if (m_chained) m_chained->StartElement(name);
  return size;
}

// Names and values are parallel lists matched by index, so both must grow together. The value is
// escaped when the tag is written, so pass it unescaped; the name is written as given. A repeated
// name is not merged and would appear twice. With no open element the result is 0 and the chained
// writer is not called either.
int HxXmlWriter::AddAttributeText(const std::u16string& name, const std::u16string& value) {
  if (m_stack.empty()) return 0;
  m_stack.back().attrNames.push_back(name);
  m_stack.back().attrValues.push_back(value);
  if (m_chained) m_chained->AddAttributeText(name, value);
  return static_cast<int>(m_stack.size());
}

// Formats once and passes the finished text on, so the chained writer never has to read the
// argument list a second time.
int HxXmlWriter::AddAttributeArgs(const std::u16string& name, const char16_t* format, ...) {
  if (m_stack.empty()) return 0;
  va_list args;
  va_start(args, format);
  std::u16string value = VFormat(format, args);
  va_end(args);
  return AddAttributeText(name, value);
}

// Replaces any earlier text of the open element rather than adding to it.
int HxXmlWriter::SetTextText(const std::u16string& text) {
  if (m_stack.empty()) return 0;
  m_stack.back().text = text;
  if (m_chained) m_chained->SetTextText(text);
  return static_cast<int>(m_stack.size());
}

int HxXmlWriter::SetTextArgs(const char16_t* format, ...) {
  if (m_stack.empty()) return 0;
  va_list args;
  va_start(args, format);
  std::u16string text = VFormat(format, args);
  va_end(args);
  return SetTextText(text);
}

// With raw nonzero the text is written without escaping, so it must already be well-formed markup.
int HxXmlWriter::SetRawText(const std::u16string& text, int raw) {
  if (m_stack.empty()) return 0;
  m_stack.back().text = text;
  m_stack.back().raw = raw;
  if (m_chained) m_chained->SetRawText(text, raw);
  return static_cast<int>(m_stack.size());
}

// Marked raw because escaping would turn the "<" of the CDATA marker into a reference.
int HxXmlWriter::SetCData(const std::u16string& text) {
  if (m_stack.empty()) return 0;
  return SetRawText(u"<![CDATA[" + HxXmlCDataContent(text) + u"]]>", 1);
}

// The line is written before the pop, since WriteElementLine reads the entry from the stack. The
// chained writer gets the caller's longForm, not this writer's m_longForm, and combines it with
// its own setting. Returns the depth left, so 0 can mean that the last element was closed or that
// none was open.
int HxXmlWriter::EndElement(int longForm) {
  if (m_stack.empty()) return 0;
  WriteElementLine(m_stack.size() - 1, (m_longForm || longForm) ? 2 : 1);
  m_stack.pop_back();
  int size = static_cast<int>(m_stack.size());
  if (m_chained) m_chained->EndElement(longForm);
  return size;
}

// Opens and closes in one call, so the depth returned is the one that held before it.
int HxXmlWriter::TextElementArgs(const std::u16string& name, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = VFormat(format, args);
  va_end(args);
  StartElement(name);
  SetTextText(text);
  return EndElement(0);
}

int HxXmlWriter::AttributeElementArgs(const std::u16string& name, const std::u16string& attrName, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string value = VFormat(format, args);
  va_end(args);
  StartElement(name);
  AddAttributeText(attrName, value);
  return EndElement(0);
}

// The open element's start tag must go out first, or the line would land before its own parent.
// The text is not escaped and is cut to 8191 units; the chained writer receives the cut line as
// well.
int HxXmlWriter::RawLineText(const std::u16string& text) {
  if (!m_stack.empty()) {
    WriteElementLine(m_stack.size() - 1, 0);
    m_stack.back().started = 1;
  }
  std::u16string line = text.size() > 8191 ? text.substr(0, 8191) : text;
  WriteText(static_cast<int>(m_stack.size()), line);
  int size = static_cast<int>(m_stack.size());
  if (m_chained) m_chained->RawLineText(line);
  return size;
}

int HxXmlWriter::RawLineArgs(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = VFormat(format, args);
  va_end(args);
  return RawLineText(text);
}

// A target name that has been set wins over the path of the open file; with neither, the result is
// empty.
std::u16string HxXmlWriter::GetTargetPath() const {
  if (!m_targetName.empty()) return m_targetName;
  if (m_file) return m_file->GetFilePath();
  return {};
}

// Also creates the folder on each call, and returns the path without checking that this worked.
// Only the last extension is removed: "C:\out\plan.v2.xml" gives "C:\out\plan.v2.Images\". An
// empty target creates nothing.
std::u16string HxXmlWriter::GetImagesFolder() const {
  std::u16string target = GetTargetPath();
  if (target.empty()) return {};
  size_t slash = target.find_last_of(u"\\/");
  size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  // A drive-only path ("C:name") keeps the drive as its folder part.
  if (slash == std::u16string::npos && target.size() > 1 && target[1] == u':') nameStart = 2;
  std::u16string name = target.substr(nameStart);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  std::u16string folder = target.substr(0, nameStart) + name + u".Images\\";
  HxCreateFolderTree(folder.c_str());
  return folder;
}

// ---- Program version ----

void HxSetProgramFileVersion(uint32_t versionMS, uint32_t versionLS) {
  g_programVersion.store((static_cast<uint64_t>(versionMS) << 32) | versionLS);
}

int HxXmlQuarterHoursSince2006(std::time_t when) {
  // Both times as local dates and times (wall clock), as OLE dates: a
  // daylight-saving hour between them counts as it reads on the clock.
  std::tm local{};
  if (!localtime_r(&when, &local)) return 0;
  // The zeroed fields leave the month at January and the time at midnight, so this is the start of
  // 2006.
  std::tm start{};
  start.tm_year = 106;
  start.tm_mday = 1;
  constexpr double kUnixEpochOleSeconds = 25569.0 * 86400.0;  // 1899-12-30 to 1970-01-01
  // timegm reads the fields as if they were UTC, so no zone or daylight-saving offset is applied
  // and the clock reading is kept. mktime would bring that offset back.
  const double a = HxOleDateFromSeconds(static_cast<double>(timegm(&local)) + kUnixEpochOleSeconds);
  const double b = HxOleDateFromSeconds(static_cast<double>(timegm(&start)) + kUnixEpochOleSeconds);
  return static_cast<int>(HxQuarterHoursBetween(a, b));
}

// The four 16-bit halves are printed with a point after the first only: words 0x00030002 and
// 0x00010004 give "Version 3.214".
std::u16string HxProgramVersionText(int withBuild) {
  uint64_t v = g_programVersion.load();
  if (v == 0) return {};
  uint32_t ms = static_cast<uint32_t>(v >> 32), ls = static_cast<uint32_t>(v);
  std::u16string text = HxFormat(u"Version %d.%d%d%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                                    static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
  if (withBuild) {
    struct stat st {};
    // stat follows the link to the running executable, so the build number comes from that file's
    // modification time and changes when the file is touched. If stat fails, the text stays
    // without a build part.
    if (stat("/proc/self/exe", &st) == 0)
      text = HxFormat(u"%s Build %d", text.c_str(), HxXmlQuarterHoursSince2006(st.st_mtime));
  }
  return text;
}
