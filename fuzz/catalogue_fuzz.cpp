// libFuzzer harness of the download catalogue reader: the bytes as a
// catalogue with a base URL; the tree read is written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "net/http/HttpClientCatalogue.h"
#include "util/HxFile.h"

namespace {

int Depth(const HttpClientCatalogue& node) {
  int deepest = 0;
  for (const auto& child : node.m_children) {
    const int d = Depth(*child) + 1;
    deepest = d > deepest ? d : deepest;
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto root = HttpClientCatalogueParse(data, size, u"https://svc.example/cat/list.xml");
  if (!root) return 0;
  if (Depth(*root) > HttpClientCatalogue::kMaxDepth + 1) std::abort();
  HxFile out(HxFile::typeMemory);
  HttpClientCatalogue::WriteDocument(root.get(), &out);
  const uint64_t n = out.GetLength();
  std::string bytes(static_cast<size_t>(n), '\0');
  out.SeekToBegin();
  out.Read(bytes.data(), static_cast<unsigned>(n));
  if (!HttpClientCatalogueParse(bytes.data(), bytes.size(), nullptr)) std::abort();
  return 0;
}
