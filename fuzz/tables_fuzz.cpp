// libFuzzer harness of the attribute table readers (first byte: entry
// point): 0 the ".ndv" image whole (with the older forms behind it), 1 its
// head information, 2 its structure, 3 the head-only reader, 4 the older
// image forms directly, 5 the ".ndvex" XML form, 6 a field schema imported
// into a table, 7 a field schema for an export, 8 the record window over a
// file in the harness's temporary folder. A table read whole is written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "db/KvtDb.h"
#include "db/io/KvtDbFileParts.h"
#include "db/KvtDbSchema.h"
#include "doc/KvtBaseParser.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "db/io/KvtDbWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 9);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtDb table;
  int error = 0;
  BOOL read = FALSE;
  switch (in.mode) {
    case 0: read = table.ReadBinary(&file, &error, nullptr); break;
    case 1: table.ReadNdv(&file, &error, nullptr, kNdvReadInfo); break;
    case 2: table.ReadNdv(&file, &error, nullptr, kNdvReadStructure); break;
    case 3: table.ReadInfo(&file, &error); break;
    case 4:
      if (!table.ReadLegacy(&file, &error, nullptr, kNdvReadAll)) {
        KvtDb oldest;
        file.SeekToBegin();
        oldest.ReadOldest(&file, &error, nullptr);
      }
      break;
    case 5: {
      const std::u16string text = HxU16FromUtf8(std::string(bytes.begin(), bytes.end()));
      KvtBaseParser parser(1);
      parser.PushTarget(&table);
      read = parser.ParseText(text.c_str());
      break;
    }
    case 6: {
      table.AddFieldNamed(1, u"Name", 0, 20);
      FieldSchema schema(FieldSchema::kImport);
      if (schema.Prepare()) schema.ApplyImportBytes(bytes.data(), bytes.size(), &table);
      break;
    }
    case 7: {
      table.AddFieldNamed(1, u"Name", 0, 20);
      FieldSchema schema(FieldSchema::kExport);
      if (schema.Prepare()) schema.ApplyExportBytes(bytes.data(), bytes.size(), &table, 0);
      break;
    }
    default: {
      const std::u16string path = kvtfuzz::TempFile("table.ndv", bytes.data(), bytes.size());
      if (OpenRecordWindow(table, path, &error) > 0) {
        FindWindowRecordByInt(table, 1);
        FindWindowRecordByText(table, u"a");
      }
      break;
    }
  }
  if (read) {
    HxMemFile out;
    table.WriteNdv(&out, &error, nullptr, kNdvWriteAll);
  }
  return 0;
}
