// libFuzzer harness of the background map's stored form: the bytes read as a
// document; what was read is written, read back and written again, and the
// two writes must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzMemFile.h"
#include "FuzzSupport.h"
#include "util/HxMemFile.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

std::vector<uint8_t> Written(KvtCJBK& doc) {
  CMemFile out;
  if (!doc.WriteBinary(&out, nullptr, nullptr)) std::abort();
  return std::vector<uint8_t>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  const auto in = kvtfuzz::MemFileOf(data, size);
  KvtCJBK doc;
  if (!doc.ReadBinary(in.get(), nullptr, nullptr)) return 0;
  const std::vector<uint8_t> first = Written(doc);
  CMemFile again;
  again.Write(first.data(), static_cast<unsigned>(first.size()));
  again.SeekToBegin();
  KvtCJBK back;
  if (!back.ReadBinary(&again, nullptr, nullptr)) std::abort();
  if (Written(back) != first) std::abort();
  return 0;
}
