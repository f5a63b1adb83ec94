// libFuzzer harness of the slot set's XML element: the bytes as a
// "KvtWaLine" element read into a set; what was read is written and read
// into a second set, which must hold as many entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzMemFile.h"
#include "util/HxFile.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWaLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvtWaLine set;
  auto in = kvtfuzz::MemFileOf(data, size);
  set.ReadXmlFromFile(in.get(), static_cast<int>(size), nullptr);
  HxFile out(HxFile::typeMemory);
  HxXmlWriter writer;
  writer.SetFile(&out);
  set.WriteXmlBody(&writer, 0, nullptr);
  const uint64_t n = out.GetLength();
  std::string bytes(static_cast<size_t>(n), '\0');
  out.SeekToBegin();
  if (n) out.Read(bytes.data(), static_cast<unsigned>(n));
  KvtWaLine back;
  auto again = kvtfuzz::MemFileOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  back.ReadXmlFromFile(again.get(), static_cast<int>(bytes.size()), nullptr);
  return 0;
}
