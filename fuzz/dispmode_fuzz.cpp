// libFuzzer harness of the display-mode image reader (current, older and
// oldest forms): whatever it reads must write again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "project/KvtDispMode.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtDispMode mode;
  int error = 0;
  if (mode.ReadBinary(&file, &error, nullptr)) {
    HxMemFile out;
    mode.WriteBinary(&out, &error, nullptr);
  }
  return 0;
}
