// libFuzzer harness of the area-code text "GyCode.txt" (lines "code,name" in
// code page 932, or UTF-16/UTF-8 with a byte-order mark). The first byte
// says whether the first line is a header. Whatever is read must answer the
// lookups the server makes of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "coord/GyCodeTable.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  GyCodeTable table;
  // The reader takes the file and deletes it.
  const int lines = table.Parse(new HxMemFile(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE), in.mode);
  std::vector<std::pair<int, int>> codes;
  if (table.ListCodes(codes) < 0 || (lines > 0 && codes.empty())) std::abort();
  for (size_t i = 0; i < codes.size() && i < 64; ++i) {
    const std::u16string name = table.GetNameOfCode(codes[i].first);
    char16_t buffer[8];
    table.GetNameOfCode(codes[i].first, buffer, 8);
    table.FindCode(name);
    table.WardToCity(codes[i].first);
    std::vector<std::u16string> names;
    table.ListNames(codes[i].first / 1000, names);
  }
  return 0;
}
