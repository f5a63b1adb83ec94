// libFuzzer harness of the editing-shape element record: an element is made
// from the bytes, written, made again from what was written and written
// again; the two writes must be equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shape/EShapeElm.h"
#include "util/HxMemFile.h"

namespace {
std::vector<uint8_t> Written(const KvtEShapeElm& elm) {
  HxMemFile file;
  elm.Write(&file);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HxMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  std::unique_ptr<KvtEShapeElm> elm = KvtEShapeElm::ReadNew(&in);
  if (!elm) return 0;
  _FRECT box;
  elm->GetBounds(&box);
  std::vector<uint8_t> first = Written(*elm);
  HxMemFile again(first.data(), static_cast<unsigned>(first.size()), 0, FALSE);
  std::unique_ptr<KvtEShapeElm> back = KvtEShapeElm::ReadNew(&again);
  if (!back || Written(*back) != first) std::abort();
  return 0;
}
