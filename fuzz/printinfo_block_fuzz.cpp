// libFuzzer harness of the print layout readers: the 420-byte layout header
// with its records (first byte 0 modulo 4), the 804-byte printer record
// alone (1), the layout's XML form (2) and the older fixed layout record of
// 208 + 30,808 bytes (3), a file of a list of layouts (4) and the printer
// record's own XML document (5): any input ends with a result, and what is
// read writes again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "print/KvtPrintInfo.h"
#include "print/KvtPrintInfoList.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size < 1) return 0;
  const int mode = data[0] % 6;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtPrintInfo layout;
  HxMemFile out;
  int error = 0;
  if (mode == 0) {
    if (layout.ReadBinary(&file, &error, nullptr)) layout.WriteBinary(&out, &error, nullptr);
  } else if (mode == 1) {
    WinPrintInfo record;
    if (record.Read(&file, static_cast<int>(bytes.size()))) record.Write(&out);
  } else if (mode == 3) {
    if (layout.ReadLegacy(&file, &error)) layout.WriteBinary(&out, &error, nullptr);
  } else if (mode == 5) {
    WinPrintInfo record;
    if (record.ReadXmlBuffer(&file, static_cast<int>(bytes.size()))) record.WriteXmlFile(&out);
  } else if (mode == 4) {
    std::vector<std::unique_ptr<KvtPrintInfo>> layouts;
    if (ReadPrintInfoList(&file, layouts)) {
      std::vector<KvtPrintInfo*> raw;
      for (const auto& l : layouts) raw.push_back(l.get());
      WritePrintInfoList(&out, raw);
    }
  } else {
    layout.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr);
    HxXmlWriter writer;
    writer.SetFile(&out);
    layout.WriteXmlBody(&writer, 0, nullptr);
  }
  return 0;
}
