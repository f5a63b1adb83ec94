// KvtDb: writing chosen fields and records as delimited text (comma or TAB,
// with the type file that the text import reads back), as TAB-separated text
// on the clipboard, and as HTML table rows appended to a text.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

int ExportCsvFile(KvtDb& table, const std::u16string& path, int header, int link, unsigned flags,
                         const std::vector<int>* fields, int* error, HxProgress* progress);
int ExportCsvToFile(KvtDb& table, CFile* file, int header, int link, unsigned flags,
                           const std::vector<int>* fields, int* error, HxProgress* progress);
int ExportCsv(KvtDb& table, CFile* file, CFile* typeFile, int header, int link, unsigned flags,
                     const std::vector<int>* fields, int* error, HxProgress* progress);
// TAB-separated text on the process's clipboard (the window is not used).
int CopyToClipboard(KvtDb& table, void* window, int header, int link, unsigned flags,
                           const std::vector<int>* fields, HxProgress* progress);
// Appends <tr> rows to `text`.
int ExportHtmlTable(KvtDb& table, std::u16string& text, int header, int link, unsigned flags,
                           const std::vector<int>* fields, HxProgress* progress);
