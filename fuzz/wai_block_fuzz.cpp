// libFuzzer harness of the image catalogue's binary block readers: the bytes
// as a catalogue block of any version, then as a level block (current and
// version 6, then version 5 or 1). A block read whole is written,
// read again and written again: the two writings are the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzMemFile.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"

namespace {

std::vector<uint8_t> Written(KvtBase& doc) {
  HxMemFile out;
  if (!doc.WriteBinary(&out, nullptr, nullptr)) std::abort();
  std::vector<uint8_t> bytes(static_cast<size_t>(out.GetLength()));
  out.SeekToBegin();
  if (!bytes.empty()) out.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

template <class Doc, BOOL (Doc::*Read)(CFile*, int*, HxProgress*) = &Doc::ReadBinary>
void Check(const uint8_t* data, size_t size) {
  auto file = kvtfuzz::MemFileOf(data, size);
  Doc doc;
  const BOOL whole = (doc.*Read)(file.get(), nullptr, nullptr);
  if (file->GetPosition() > size) std::abort();
  if (!whole) return;
  // What we wrote must read back whole and write again as it was written.
  const std::vector<uint8_t> first = Written(doc);
  auto again = kvtfuzz::MemFileOf(first.data(), first.size());
  Doc back;
  if (!back.ReadBinary(again.get(), nullptr, nullptr)) std::abort();
  if (Written(back) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check<KvtWai>(data, size);
  Check<KvtWaiLayer>(data, size);
  // Legacy levels are read only through their catalogues: version 5, and 1 behind it.
  Check<KvtWaiLayer, &KvtWaiLayer::ReadBinaryV5>(data, size);
  return 0;
}
