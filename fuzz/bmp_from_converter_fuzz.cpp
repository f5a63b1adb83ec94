// libFuzzer harness of what the PDF converter leaves behind: any bytes as
// its BMP output, read the way the rasteriser reads it (KvtImage::LoadFile
// with the BMP codec's size checks) from a file in a folder of its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "image/KvtImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  const std::u16string path = kvtfuzz::TempFile("out.bmp", data, size);
  KvtImage image;
  if (image.LoadFile(path) && KvtImage::GetDib(&image)) image.GetWidth();
  return 0;
}
