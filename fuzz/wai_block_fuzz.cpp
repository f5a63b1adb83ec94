// libFuzzer harness of the image catalogue's binary block reader: the bytes
// as a catalogue block, then as a level block. A block read whole is written,
// read again and written again: the two writings must be the same bytes.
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

template <class Doc>
void Check(const uint8_t* data, size_t size) {
  auto file = kvtfuzz::MemFileOf(data, size);
  Doc doc;
  const BOOL whole = doc.ReadBinary(file.get(), nullptr, nullptr);
  if (file->GetPosition() > size) std::abort();
  if (!whole) return;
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
  return 0;
}
