// KvtDb: writing chosen fields and records as one worksheet of an Excel 2003
// XML spreadsheet (SpreadsheetML), beside the target with "~" appended and
// then moved into place.
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/KvtDbExcelXml.h"
#include "db/link/KvtDbRefresh.h"
#include "db/exchange/KvtDbExportList.h"
#include "doc/DocError.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "util/HxXmlWriter.h"

namespace {

// Counts the terminating null: KvtDbCellText yields at most capacity - 1 units, so a cell holds up
// to 4096 and a longer text is cut there.
constexpr int kExcelCellCapacity = 4097;

// An empty text still produces the Data element with its type, only without content.
void WriteData(HxXmlWriter& w, const char16_t* type, const std::u16string& text) {
  w.StartElement(u"Data");
  w.AddAttributeText(u"ss:Type", type);
  if (!text.empty()) w.SetTextText(text);
  w.EndElement(1);
}

// One Data element of a record cell, typed by the field's type.
void WriteRecordCell(KvtDb& table, HxXmlWriter& w, int field, int record, int link, unsigned flags) {
  // The depth goes to the type and value lookups below, while KvtDbCellText takes link itself.
  // Both must come from the same setting, or a linked cell could get its type from one field and
  // its text from another.
  const int depth = link ? 10 : 0;
  w.StartElement(u"Cell");
  // Display texts may carry formatting that is no plain number, so under kExportDisplay even
  // numeric fields go out as String.
  if (flags & kExportDisplay) {
    WriteData(w, u"String", KvtDbCellText(table, field, record, flags, link, kExcelCellCapacity));
  } else {
    switch (table.GetFieldType(field, 0, depth)) {
      case kFtInteger:
      case kFtInteger64:
      case kFtReal:
      case kFtRotation:
        WriteData(w, u"Number", KvtDbCellText(table, field, record, 0, link, kExcelCellCapacity));
        break;
      case kFtBool:
      case kFtMask: {
        _DBFIELD_DATA data;
        // GetInt is asked only when GetData answers 2 and the value is not null; otherwise the
        // cell gets an empty Boolean instead of a made-up 0.
        const bool has = table.GetData(field, record, &data, depth) == 2 && !data.byNull;
        WriteData(w, u"Boolean", has ? HxFormat(u"%d", table.GetInt(field, record, depth)) : std::u16string());
        break;
      }
      default: WriteData(w, u"String", KvtDbCellText(table, field, record, 0, link, kExcelCellCapacity)); break;
    }
  }
  w.EndElement(1);
}

void WriteDocumentHead(HxXmlWriter& w) {
  w.WriteHeader();
  // This processing instruction lets Windows open the .xml file with Excel rather than with the
  // general XML handler.
  w.RawLineText(u"<?mso-application progid=\"Excel.Sheet\"?>");
  // The Workbook start tag is raw text, so the writer does not count it as an open element. No
  // EndElement matches it, and ExportExcelXml has to write the end tag raw as well. The ss prefix
  // declared here is the one used by ss:Type and ss:Name.
  w.RawLineText(
      u"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
      u" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
      u" xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
      u" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
      u" xmlns:html=\"http://www.w3.org/TR/REC-html40\">");
  w.StartElement(u"DocumentProperties");
  w.AddAttributeText(u"xmlns", u"urn:schemas-microsoft-com:office:office");
  w.EndElement(1);
  w.StartElement(u"ExcelWorkbook");
  w.AddAttributeText(u"xmlns", u"urn:schemas-microsoft-com:office:excel");
  w.EndElement(1);
  w.StartElement(u"Styles");
  w.EndElement(1);
}

}  // namespace

// The result and code of ExportExcelXml decide whether KvtDbWriteReplacing moves the temporary
// file into place or removes it.
int ExportExcelXmlFile(KvtDb& table, const std::u16string& path, int link, unsigned flags,
                                           const std::vector<int>* fields, int* error, HxProgress* progress) {
  return KvtDbWriteReplacing(path, error, [&](CFile& file, int* code) {
    return ExportExcelXml(table, &file, link, flags, fields, code, progress);
  });
}

// Writes to a file the caller has opened and leaves closing it to the caller. A null file gives 0
// with the error left at 0. File exceptions raised while writing end here as KvtErrWriteTable.
int ExportExcelXml(KvtDb& table, CFile* file, int link, unsigned flags,
                                       const std::vector<int>* fields, int* error, HxProgress* progress) {
  if (error) *error = 0;
  if (!file) return 0;
  // The same list drives the header row and the record rows, which keeps names and values in
  // matching columns.
  const std::vector<int> list = KvtDbExportFields(table, fields, flags);
  Refresh(table, 0xFFFF);
  try {
    HxXmlWriter w;
    w.SetFile(file);
    w.SetFileName(file->GetFilePath());
    w.SetEncoding(2);
    w.SetLongForm(1);
    w.SetIndentChar(u' ');
    w.SetIndentBase(1);
    WriteDocumentHead(w);
    w.StartElement(u"Worksheet");
    w.AddAttributeText(u"ss:Name", table.GetTitle());
    w.StartElement(u"Table");
    w.StartElement(u"Row");
    for (int i : list) {
      w.StartElement(u"Cell");
      WriteData(w, u"String", table.GetField(i)->Name);
      w.EndElement(1);
    }
    w.EndElement(1);
    const std::vector<int> records = KvtDbExportRecords(table, flags);
    const int total = static_cast<int>(records.size());
    // Without progress the mask is 0, and the test in the loop then short-circuits before the null
    // pointer is used.
    const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(total)) : 0;
    for (int k = 0; k < total; ++k) {
      // Step is called only where the masked index equals 1; a mask of 15, for example, would give
      // k = 1, 17, 33. A nonzero answer ends only the row loop: the open elements are still closed
      // and the function returns 1 with the rows written so far.
      if (mask && (static_cast<unsigned>(k) & mask) == 1 && progress->Step(k, total)) break;
      w.StartElement(u"Row");
      for (int i : list) WriteRecordCell(table, w, i, records[static_cast<size_t>(k)], link, flags);
      w.EndElement(1);
    }
    w.EndElement(1);
    w.EndElement(1);
    w.RawLineText(u"</Workbook>");
  } catch (const CFileException&) {
    if (error) *error = KvtErrWriteTable;
    return 0;
  }
  return 1;
}
