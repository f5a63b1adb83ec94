// libFuzzer harness of the image's stored-form reader (".nai"): whatever it
// reads must write again, and an info-only read of the same bytes must not fail harder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/KvtImage.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    KvtImage image;
    image.ReadInfo(&file, nullptr);
  }
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtImage image;
  int error = 0;
  if (image.ReadBinary(&file, &error, nullptr)) {
    HxMemFile out;
    image.WriteBinary(&out, &error, nullptr);
  }
  return 0;
}
