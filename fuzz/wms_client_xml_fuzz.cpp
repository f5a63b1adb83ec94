// libFuzzer harness of the WMS client's stored XML form: the bytes read as a
// client; a client read is written and must read back, its text then stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzMemFile.h"
#include "FuzzSupport.h"
#include "util/HxMemFile.h"
#include "web/wms/KvtWMSclient.h"

namespace {

std::string Text(const KvtWMSclient& c) {
  CMemFile out(1024);
  c.Write(&out);
  const auto n = static_cast<size_t>(out.GetLength());
  out.SeekToBegin();
  std::string bytes(n, '\0');
  out.Read(bytes.data(), static_cast<unsigned>(n));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  const auto in = kvtfuzz::MemFileOf(data, size);
  KvtWMSclient client;
  if (!client.Read(in.get(), size)) return 0;
  // The address it would ask for is built whatever the fields hold.
  client.MakeMapUrl(_FRECT(139, 35, 140, 36), 256, 256);
  // What it wrote reads back, and from then on the text stays the same
  // (the first reading may have dropped what the lenient parser let through).
  std::string text = Text(client);
  for (int round = 0; round < 2; ++round) {
    std::string copy = text;
    HxMemFile back(reinterpret_cast<BYTE*>(copy.data()), static_cast<unsigned>(copy.size()), 0, FALSE);
    KvtWMSclient again;
    if (!again.Read(&back, copy.size())) std::abort();
    const std::string next = Text(again);
    if (round == 1 && next != text) std::abort();
    text = next;
  }
  return 0;
}
