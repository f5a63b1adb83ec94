// libFuzzer harness of the CJShape KML reader (every element is written).
#include "fuzz/ShapeKmlFuzz.h"
#include "shape/CJShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShapeKmlRoundTrip<CJShape>(data, size, [](const CJShape& l) { return l.GetElementCount(); });
  return 0;
}
