// libFuzzer harness of the stand-alone vector-symbol file: whatever the
// file's two words say, reading takes no more than the file holds and at
// most 16 MiB, and what it gives is written back only when it is a whole
// symbol, which then reads back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "style/VSymbol.h"
#include "style/VSymbolFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::u16string path = kvtfuzz::TempFile("in.vsym", data, size);
  const StyleBlock read = ReadVSymbolFile(path);
  const StyleBlock same = ReadVSymbolBytes(data, size);
  if (read.Size() != same.Size() || (read && std::memcmp(read.Data(), same.Data(), read.Size()) != 0)) std::abort();
  if (!read) return 0;
  if (read.Size() <= kVSymbolHeaderSize || read.Size() > kVSymbolFileMaxSize) std::abort();
  const std::u16string out = path + u".out";
  const int written = WriteVSymbolFile(out, read.Data(), read.Size());
  if (written != (VSymbolCheck(read.Data(), read.Size()) > kVSymbolHeaderSize ? 1 : 0)) std::abort();
  if (written) {
    const StyleBlock back = ReadVSymbolFile(out);
    const uint32_t symbol = VSymbolCheck(read.Data(), read.Size());
    if (back.Size() != symbol || std::memcmp(back.Data(), read.Data(), symbol) != 0) std::abort();
  }
  return 0;
}
