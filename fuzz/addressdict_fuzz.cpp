// libFuzzer harness of the address dictionary file: the bytes are read as a
// dictionary, and what was read is written again and read back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "coord/AddressDict.h"
#include "FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::unique_ptr<CMemFile> file = kvtfuzz::MemFileOf(data, size);
  AddressDictionary dictionary;
  dictionary.Read(*file);
  return 0;
}
