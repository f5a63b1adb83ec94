// KvtDb: writing chosen fields and records as delimited text (comma or TAB,
// with the type file that the text import reads back), as TAB-separated text
// on the clipboard, and as HTML table rows appended to a text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbDate.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/KvtDbTextExport.h"
#include "db/link/KvtDbRefresh.h"
#include "db/exchange/KvtDbExportList.h"
#include "db/exchange/KvtDbTextTypes.h"
#include "doc/DocError.h"
#include "platform/clip/Clipboard.h"
#include "platform/win/WinGlobal.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxRoad.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {


enum : unsigned {
  kCsvUtf16 = 0x4,
  kCsvQuoteAll = 0x8,
  kCsvUtf8 = 0x10,
  kCsvFormulaText = 0x1000,
  kCsvTypeFile = 0x2000,
  kCsvTab = 0x4000,
};

constexpr int kCsvCellCapacity = 65001;
constexpr int kClipCellCapacity = 8192;

bool NeedsCsvEscape(const std::u16string& text) {
  return text.find_first_of(u"\",\r\n") != std::u16string::npos;
}

// The text in double quotes with quotes doubled, CR dropped and LF written as backslash n.
std::u16string CsvEscape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out.push_back(u'"');
  for (char16_t c : text) {
    if (c == u'"') out.append(u"\"\"");
    else if (c == u'\n') out.append(u"\\n");
    else if (c != u'\r') out.push_back(c);
  }
  out.push_back(u'"');
  return out;
}

// The header rule, also for data cells: escaped when needed, else quoted
// with kCsvQuoteAll or when it is a first cell reading "ID".
std::u16string CsvCell(const std::u16string& text, unsigned flags, bool first) {
  if (NeedsCsvEscape(text)) return CsvEscape(text);
  if ((flags & kCsvQuoteAll) || (first && HxEqualsNoCase(text, u"ID"))) return u"\"" + text + u"\"";
  return text;
}

// Writes texts in the export's encoding.
class CsvOutput {
public:
  CsvOutput(CFile* file, unsigned flags) : m_file(file) {
    m_mode = (flags & kCsvUtf8) ? 2 : (flags & kCsvUtf16) ? 1 : 0;
  }
  void WriteMark() {
    static const unsigned char utf8[] = {0xEF, 0xBB, 0xBF};
    static const unsigned char utf16[] = {0xFF, 0xFE};
    if (m_mode == 2) m_file->Write(utf8, 3);
    else if (m_mode == 1) m_file->Write(utf16, 2);
  }
  void Write(const std::u16string& text) {
    if (text.empty()) return;
    if (m_mode == 1) {
      m_file->Write(text.data(), static_cast<unsigned>(text.size() * sizeof(char16_t)));
      return;
    }
    const std::string bytes = HxToString(text, m_mode == 2 ? HX_CP_UTF8 : HxNarrowCodePageInUse());
    m_file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  }

private:
  CFile* m_file;
  int m_mode = 0;  // 0 legacy code page, 1 UTF-16 LE, 2 UTF-8
};

// The type line's text in the type file's encoding (no byte-order mark; the
// OEM code page when neither UTF mode is chosen).
void WriteTypeLine(CFile* file, const std::u16string& line, unsigned flags) {
  if (flags & kCsvUtf8) {
    const std::string bytes = HxToString(line, HX_CP_UTF8);
    file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  } else if (flags & kCsvUtf16) {
    file->Write(line.data(), static_cast<unsigned>(line.size() * sizeof(char16_t)));
  } else {
    const std::string bytes = HxToString(line, HX_CP_OEMCP);
    file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
}

// A clipboard cell: TABs become blanks; a text with a line break has its
// breaks made LF and is put in double quotes.
std::u16string ClipboardCellText(std::u16string text) {
  std::replace(text.begin(), text.end(), u'\t', u' ');
  if (text.find_first_of(u"\r\n") == std::u16string::npos) return text;
  std::u16string out;
  out.push_back(u'"');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  if (out.size() > kClipCellCapacity - 2) out.resize(kClipCellCapacity - 2);
  out.push_back(u'"');
  return out;
}

// CR, LF and TAB become blanks.
std::u16string FlattenCellText(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return text;
}

// &, < and > as character references.
std::u16string HtmlCellText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'&') out.append(u"&amp;");
    else if (c == u'<') out.append(u"&lt;");
    else if (c == u'>') out.append(u"&gt;");
    else out.push_back(c);
  }
  return out;
}

// A date, time or date-time cell in the form GDAL reads with the type file
// ("2024/03/05", "10:20:30", "2024/03/05 10:20:30"); empty for no value.
std::u16string CsvDateText(KvtDb& table, int field, int record) {
  const KvtDbField* f = table.GetField(field);
  if (!f || f->IsNull(record)) return {};
  const double x = table.GetDouble(field, record);
  DateTimeParts p;
  if (x == 0.0 || !SplitDateTime(x, p)) return {};
  if (f->DateTimeType == 2) return HxFormat(u"%02d:%02d:%02d", p.hour, p.minute, p.second);
  if ((f->DateTimeType & 0x0F) == 0) return HxFormat(u"%04d/%02d/%02d", p.year, p.month, p.day);
  return HxFormat(u"%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// The width and the most decimals of a Real column's written texts.
void MeasureReals(KvtDb& table, int field, const std::vector<int>& records, unsigned flags, int link, int& width,
                  int& precision) {
  width = 1, precision = 0;
  for (int record : records) {
    const std::u16string text = KvtDbCellText(table, field, record, flags, link, kCsvCellCapacity);
    width = std::max(width, static_cast<int>(text.size()));
    const size_t dot = text.find(u'.');
    if (dot != std::u16string::npos) precision = std::max(precision, static_cast<int>(text.size() - dot - 1));
  }
}

}  // namespace

int ExportCsvFile(KvtDb& table, const std::u16string& path, int header, int link, unsigned flags,
                                      const std::vector<int>* fields, int* error, HxProgress* progress) {
  return KvtDbWriteReplacing(path, error, [&](CFile& file, int* code) {
    std::unique_ptr<CFile> types;
    // The column types beside the file, as GDAL reads them (".csvt"),
    // whenever there is a header to name the columns.
    if (header) types.reset(HxOpenWriteFile((HxRoadCallerName(path) + u"t").c_str()));
    const int ok =
        ExportCsv(table, &file, types.get(), header, link, flags, fields, code, progress);
    if (types) types->Close();
    return ok;
  });
}

int ExportCsvToFile(KvtDb& table, CFile* file, int header, int link, unsigned flags,
                                        const std::vector<int>* fields, int* error, HxProgress* progress) {
  return ExportCsv(table, file, nullptr, header, link, flags, fields, error, progress);
}

int ExportCsv(KvtDb& table, CFile* file, CFile* typeFile, int header, int link, unsigned flags,
                                  const std::vector<int>* fields, int* error, HxProgress* progress) {
  if (error) *error = 0;
  if (!file) {
    if (error) *error = KvtErrWriteTable;
    return 0;
  }
  const std::vector<int> list = KvtDbExportFields(table, fields, flags);
  Refresh(table, 0xFFFF);
  const std::u16string separator = (flags & kCsvTab) ? u"\t" : u",";
  CsvOutput out(file, flags);
  try {
    out.WriteMark();
    if (header) {
      std::u16string line, types;
      for (size_t i = 0; i < list.size(); ++i) {
        if (i) line += separator, types += separator;
        const KvtDbField* f = table.GetField(list[i]);
        line += CsvCell(f->Name, flags, i == 0);
        int width = 0, precision = 0;
        if (typeFile && f->Type == kFtReal) MeasureReals(table, list[i], KvtDbExportRecords(table, flags), flags, link,
                                                          width, precision);
        types += u"\"" + KvtDbTextTypeWord(f, width, precision) + u"\"";
      }
      out.Write(line + u"\r\n");
      if (typeFile) WriteTypeLine(typeFile, types + u"\r\n", flags);
    }
    const std::vector<int> records = KvtDbExportRecords(table, flags);
    const int total = static_cast<int>(records.size());
    const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(total)) : 0;
    std::u16string line;
    for (int k = 0; k < total; ++k) {
      const int record = records[static_cast<size_t>(k)];
      line.clear();
      for (size_t i = 0; i < list.size(); ++i) {
        if (i) line += separator;
        // With the types beside the file, dates go out in the form the type file promises.
        const bool date = typeFile && table.GetField(list[i])->Type == kFtDateTime;
        const std::u16string text = date ? CsvDateText(table, list[i], record)
                                         : KvtDbCellText(table, list[i], record, flags, link, kCsvCellCapacity);
        if ((flags & kCsvFormulaText) && table.GetField(list[i])->Type == kFtString)
          line += u"=\"" + text + u"\"";
        else line += CsvCell(text, flags, i == 0);
      }
      line += u"\r\n";
      out.Write(line);
      const unsigned number = static_cast<unsigned>(k + 1);
      if (mask && (number & mask) == 1 && progress->Step(k + 1, total)) {
        if (error) *error = KvtErrStopped;
        return 0;
      }
    }
  } catch (const CFileException&) {
    if (error) *error = KvtErrWriteTable;
    return 0;
  }
  return 1;
}

int CopyToClipboard(KvtDb& table, void* /*window*/, int header, int link, unsigned flags,
                                        const std::vector<int>* fields, HxProgress* /*progress*/) {
  const std::vector<int> list = KvtDbExportFields(table, fields, flags);
  Refresh(table, 0xFFFF);
  std::u16string text;
  if (header) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) text += u'\t';
      text += table.GetField(list[i])->Name;
    }
    text += u"\r\n";
  }
  for (int record : KvtDbExportRecords(table, flags)) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) text += u'\t';
      text += ClipboardCellText(KvtDbCellText(table, list[i], record, flags, link, kClipCellCapacity));
    }
    text += u"\r\n";
  }
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return 0;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, text.c_str(), bytes);
    GlobalUnlock(block);
  }
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return 0;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
  return 1;
}

int ExportHtmlTable(KvtDb& table, std::u16string& text, int header, int link, unsigned flags,
                                        const std::vector<int>* fields, HxProgress* /*progress*/) {
  const std::vector<int> list = KvtDbExportFields(table, fields, flags);
  Refresh(table, 0xFFFF);
  if (header) {
    text += u"<tr>";
    for (int i : list) text += u"<td>" + HtmlCellText(table.GetField(i)->Name) + u"</td>";
    text += u"</tr>\r\n";
  }
  for (int record : KvtDbExportRecords(table, flags)) {
    text += u"<tr>";
    for (int i : list)
      text += u"<td>" + HtmlCellText(FlattenCellText(KvtDbCellText(table, i, record, flags, link, kClipCellCapacity))) +
              u"</td>";
    text += u"</tr>\r\n";
  }
  return 1;
}
