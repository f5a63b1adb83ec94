// KvtDb: writing chosen fields and records as one worksheet of an Excel 2003
// XML spreadsheet (SpreadsheetML), beside the target with "~" appended and
// then moved into place.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

// An Excel 2003 XML workbook of one worksheet.
int ExportExcelXmlFile(KvtDb& table, const std::u16string& path, int link, unsigned flags,
                              const std::vector<int>* fields, int* error, HxProgress* progress);
int ExportExcelXml(KvtDb& table, CFile* file, int link, unsigned flags, const std::vector<int>* fields,
                          int* error, HxProgress* progress);
