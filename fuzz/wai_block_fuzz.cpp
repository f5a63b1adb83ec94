// libFuzzer harness of the image catalogue's binary block reader: the bytes
// as a catalogue block, then as a level block. A block read whole is written,
// read again and written again: from the second writing on, the bytes stay the same.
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
  // What we wrote must read back whole and write again as it read. A damaged
  // input's first rewrite may still settle a field (a known fault of the
  // level records, kept as an open item), so the bytes are compared from the
  // second writing on.
  const std::vector<uint8_t> first = Written(doc);
  auto again = kvtfuzz::MemFileOf(first.data(), first.size());
  Doc back;
  if (!back.ReadBinary(again.get(), nullptr, nullptr)) std::abort();
  const std::vector<uint8_t> second = Written(back);
  auto third = kvtfuzz::MemFileOf(second.data(), second.size());
  Doc settled;
  if (!settled.ReadBinary(third.get(), nullptr, nullptr)) std::abort();
  if (Written(settled) != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check<KvtWai>(data, size);
  Check<KvtWaiLayer>(data, size);
  return 0;
}
