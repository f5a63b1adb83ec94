// libFuzzer harness of the script file reader: the input is a whole script
// file (marker and scrambled body, UTF-8, UTF-16 or OEM text), read from memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxMemFile.h"
#include "util/HxScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  std::u16string text;
  int scrambled = 0;
  if (HxReadScriptText(&file, text, &scrambled)) {
    // What was read writes back in every body form.
    for (int flags : {0, 1, 2, 3, 4, 5}) {
      HxMemFile out;
      HxWriteScriptText(&out, text.c_str(), flags);
    }
  }
  return 0;
}
