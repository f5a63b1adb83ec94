// libFuzzer harness of the label texts the painter reads from attribute
// values: "@@set@@code@R" symbol references (the bytes after the first are
// UTF-16 units, little-endian).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "render/paint/KvtPaintLabelArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 1);
  std::u16string text;
  for (size_t i = 0; i + 1 < in.size; i += 2) text.push_back(static_cast<char16_t>(in.data[i] | in.data[i + 1] << 8));
  PaintSymbolRef ref;
  if (ParseSymbolRef(text, ref) && ref.set.size() + 4 > text.size()) std::abort();  // the set lies inside the text
  return 0;
}
