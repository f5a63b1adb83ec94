// libFuzzer harness of the network readers. The first byte chooses the
// reader: 0 the binary image (current form, then V6), 1 the legacy form, 2
// the XML form, 3 the triangle text, 4 the ".prj" text beside it. Whatever is read must keep its corners
// on its points and write again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "elev/KvtTin.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 5;
  std::vector<uint8_t> bytes(data + 1, data + size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtTin tin;
  int error = 0;
  switch (mode) {
    case 0: tin.ReadBinary(&file, &error, nullptr); break;
    case 1: tin.ReadLegacy(&file, &error, nullptr); break;
    case 2: tin.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr); break;
    case 3: tin.ImportTextData(std::string(bytes.begin(), bytes.end()), 0, nullptr); break;
    default: tin.ApplyProjectionText(std::string(bytes.begin(), bytes.end())); break;
  }
  for (int i = 1; i <= tin.m_nTri; ++i)
    for (int c : tin.m_pTri[i].corner)
      if (tin.m_pTri[i].key > 0 && (c < 1 || c > tin.m_nPoint)) std::abort();
  HxMemFile out;
  tin.WriteBinary(&out, &error, nullptr);
  if (tin.m_nTri > 0 && tin.m_nTri < 2000) {
    double z = 0;
    tin.HeightAt(tin.m_pTri[1].centre, &z);
  }
  return 0;
}
