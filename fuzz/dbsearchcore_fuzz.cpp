// libFuzzer harness of the stored search conditions (the stand-alone XML
// document a table file carries as a section).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "db/search/DbSearchCore.h"
#include "FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::unique_ptr<CMemFile> file = kvtfuzz::MemFileOf(data, size);
  DbSearchCore core;
  core.LoadFromFile(*file, static_cast<int64_t>(size));
  CMemFile out(1024);
  core.SaveToFile(out);
  return 0;
}
