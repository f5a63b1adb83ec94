// libFuzzer harness of the GI XML import: any document gives records and a
// drawing layer built from them, or a refusal, never a crash or a hang; the
// layer holds no more elements than features were read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "shape/gixml/GsiCJImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 1);
  if (in.mode < 0) return 0;
  CJShape::GsiCJImport im;
  im.ReadMemory(in.data, in.size, u"/fuzz/drawing.xml", nullptr);
  size_t features = 0;
  for (const auto& layer : im.Layers()) features += layer->features.size();
  const std::unique_ptr<CJShape> shape = im.CreateShape();
  if (!shape || static_cast<size_t>(shape->GetElementCount()) > features) std::abort();
  return 0;
}
