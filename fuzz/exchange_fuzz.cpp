// libFuzzer harness of the table exchange readers (first byte: entry point):
// 0 a dBASE file (a table read is exported again as dBASE), 1 delimited text
// with a header line (read tables are exported again as delimited text and
// as an Excel workbook), 2 delimited text without a header, 3 a type file
// and a data file (the bytes before the first NUL are the type file), 4 an
// HTML table file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "db/KvtDb.h"
#include "db/exchange/HtmlTableReader.h"
#include "util/HxMemFile.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/exchange/KvtDbExcelXml.h"
#include "db/exchange/KvtDbTextImport.h"
#include "db/exchange/KvtDbTextExport.h"

namespace {

void ExportAgain(KvtDb& table) {
  HxMemFile csv;
  int error = 0;
  ExportCsv(table, &csv, nullptr, 1, 0, 0x1000, nullptr, &error, nullptr);
  HxMemFile xml;
  ExportExcelXml(table, &xml, 0, 0, nullptr, &error, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  KvtDb table;
  int error = 0;
  switch (in.mode) {
    case 0: {
      const std::u16string path = kvtfuzz::TempFile("t.dbf", bytes.data(), bytes.size());
      if (table.ImportDbf(path, &error, nullptr)) {
        const std::u16string out = (kvtfuzz::TempDir() / "o.dbf").u16string();
        ExportDbf(table, out, 0, 0, nullptr, &error, nullptr);
      }
      break;
    }
    case 1:
    case 2: {
      HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
      if (ImportTextFromFile(table, &file, in.mode == 1 ? 1 : 0, &error, nullptr)) ExportAgain(table);
      break;
    }
    case 3: {
      size_t split = 0;
      while (split < bytes.size() && bytes[split] != 0) ++split;
      kvtfuzz::TempFile("t.csvt", bytes.data(), split);
      const size_t rest = split < bytes.size() ? split + 1 : split;
      const std::u16string path = kvtfuzz::TempFile("t.csv", bytes.data() + rest, bytes.size() - rest);
      if (table.ImportText(path, 1, &error, nullptr)) ExportAgain(table);
      break;
    }
    default: {
      const std::u16string path = kvtfuzz::TempFile("t.html", bytes.data(), bytes.size());
      HtmlTableReader reader;
      reader.Read(path, nullptr);
      break;
    }
  }
  return 0;
}
