// libFuzzer harness of the project environment block's binary reader: a
// block it takes must write again and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "project/KvtSysEnv.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtSysEnv env;
  if (env.Read(&file, static_cast<int>(size))) {
    std::string again = env.ToBytes();
    HxMemFile back(reinterpret_cast<BYTE*>(again.data()), static_cast<unsigned>(again.size()), 0, FALSE);
    KvtSysEnv copy;
    if (!copy.Read(&back, static_cast<int>(again.size())) || !copy.IsEqual(env)) std::abort();
  }
  return 0;
}
