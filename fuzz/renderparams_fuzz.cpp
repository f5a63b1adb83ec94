// libFuzzer harness of the style table's binary block reader: whatever it
// reads must write again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "style/RenderParams.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  RenderParams rp;
  int error = 0;
  if (rp.ReadBlock(&file, &error, nullptr, kRenderParamsAll)) {
    HxMemFile out;
    rp.WriteBlock(&out, &error, nullptr, kRenderParamsAll);
  }
  return 0;
}
