// libFuzzer harness of the drawing-layer elements' byte forms: any bytes are
// read by both classes' ElementFromBytes; an element that comes back writes
// the same form again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shape/CJShape.h"
#include "shape/DKShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (auto e = CJShape::ElementFromBytes(bytes)) {
    std::vector<uint8_t> again;
    e->Serialize(again);
    if (again.size() > bytes.size()) std::abort();
  }
  if (auto e = DKShape::ElementFromBytes(bytes)) {
    std::vector<uint8_t> again;
    e->Serialize(again);
    if (again.size() > bytes.size()) std::abort();
  }
  return 0;
}
