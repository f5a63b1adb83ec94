// libFuzzer harness of the WMTS client's stored XML form: the bytes read as a
// client; a client read is written and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzMemFile.h"
#include "FuzzSupport.h"
#include "util/HxMemFile.h"
#include "web/wmts/KvtWMTSclient.h"
#include "web/wmts/WMTSParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  const auto in = kvtfuzz::MemFileOf(data, size);
  KvtWMTSclient client;
  if (!client.Read(in.get(), size)) return 0;
  double column, row;
  client.LonLatToTile(139.7, 35.7, client.ChooseMatrix(0.01, 256), column, row);
  CMemFile out;
  client.Write(&out);
  const uint64_t n = out.GetLength();
  out.SeekToBegin();
  KvtWMTSclient back;
  if (n <= WmtsMaxDocumentBytes() && !back.Read(&out, n)) std::abort();
  return 0;
}
