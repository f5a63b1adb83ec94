// libFuzzer harness of the DKShape KML reader (deleted elements are not written).
#include "fuzz/ShapeKmlFuzz.h"
#include "shape/DKShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShapeKmlRoundTrip<DKShape>(data, size, [](const DKShape& l) { return l.CountLiveElements(); });
  return 0;
}
