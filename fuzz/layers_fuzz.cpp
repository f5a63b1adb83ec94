// libFuzzer harness of the layer readers (first byte: entry point): 0 the
// binary image (current and older forms), 1 its head only, 2 the XML form,
// 3 the binary image packed on load, 4 the ".navzz" archive (from a file in
// the harness's temporary folder). A layer read whole is written again.
// Embedded background images are read as image documents, as at start-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "layer/KvtLayer.h"
#include "project/KvtProjectServices.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  static const bool services = (KvtProjectInstallServices(), true);
  (void)services;
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  KvtLayer layer;
  int error = 0;
  BOOL read = FALSE;
  switch (in.mode) {
    case 0:
    case 3: {
      layer.SetPackOnLoad(in.mode == 3 ? 1 : 0);
      HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
      read = layer.ReadBinary(&file, &error, nullptr);
      break;
    }
    case 1: {
      HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
      layer.ReadInfo(&file, &error);
      break;
    }
    case 2: {
      HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
      read = layer.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr);
      break;
    }
    default: {
      const std::u16string path = kvtfuzz::TempFile("layer.navzz", bytes.data(), bytes.size());
      read = layer.LoadFile(path, &error, nullptr);
      break;
    }
  }
  if (read) {
    HxMemFile out;
    layer.WriteBinary(&out, &error, nullptr);
  }
  return 0;
}
