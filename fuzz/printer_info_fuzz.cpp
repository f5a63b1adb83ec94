// libFuzzer harness of the printer descriptions: the block form (XML text
// with DEVNAMES and DEVMODE blobs, first byte 0) read and written again, and
// the narrow DEVMODE (1) and DEVNAMES (2) records converted to their wide
// forms, and the list's block form (3: its binary form, else XML); any
// input ends with a result and reads no byte it was not given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "print/PrinterInfo.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (!in.data) return 0;
  const int mode = in.mode;
  std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  PrinterInfo info;
  if (mode == 0) {
    HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
    info.Read(&file, static_cast<int>(bytes.size()));
    HxMemFile out;
    info.Write(&out);
    info.GetDeviceName();
  } else if (mode == 1) {
    info.SetDevModeA(bytes.data(), bytes.size());
  } else if (mode == 2) {
    info.SetDevNamesA(bytes.data(), bytes.size());
    info.GetDeviceName();
  } else {
    PrinterInfos list;
    HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
    list.Read(&file, static_cast<int>(bytes.size()));
    HxMemFile out;
    list.Write(&out);
  }
  return 0;
}
