// libFuzzer harness of the network source record: mode 0 reads the stored
// block (and writes what it read), mode 1 reads the XML form (and writes it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  NetConnectParams record;
  if (in.mode == 0) {
    if (record.Read(&file, static_cast<int>(bytes.size()))) {
      HxMemFile out;
      record.Write(&out);
    }
  } else if (record.ReadXmlFile(&file, static_cast<int>(bytes.size()))) {
    HxMemFile out;
    HxXmlWriter writer;
    writer.SetFile(&out);
    record.WriteXml(&writer, 0);
  }
  return 0;
}
