// libFuzzer harness of the stored documents' byte reader: the first four
// bytes give the length asked for, the rest is the file. What it takes must
// be exactly the bytes that follow, and write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "project/KvtMemberDocs.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t length = 0;
  std::memcpy(&length, data, 4);
  std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtStoredDoc doc;
  if (doc.ReadStored(&file, length)) {
    if (length > bytes.size() ||
        (length && std::memcmp(doc.GetStoredBytes().data(), bytes.data(), length) != 0))
      std::abort();
    HxMemFile out;
    doc.WriteStored(&out);
    if (out.GetLength() != length) std::abort();
  } else if (length <= bytes.size()) {
    std::abort();
  }
  return 0;
}
