// libFuzzer harness of a JPEG 2000 picture loaded whole, as a project loads
// an image file: the bytes (no entry byte: the whole input is the picture)
// as a ".jp2" file read by the image object, whose picture, when it loads,
// is no larger than the file's header declares (a component sampled at a
// coarser grid gives fewer pixels). The windows the catalogue reads are the
// "jp2" harness's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "image/Jp2Region.h"
#include "image/KvtImage.h"
#include "util/HxConf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of up to 4 million samples decode whole here, so that one input
  // stays within the harness's time per input under the sanitizers.
  static const bool settings = [] {
    HxConfSetTarget((kvtfuzz::TempDir() / "fuzz.ini").u16string().c_str());
    HxConfWriteInt(u"KvtImageImpl", u"MaxJp2WholeMB", 16);
    return true;
  }();
  (void)settings;
  const std::u16string path = kvtfuzz::TempFile("whole.jp2", data, size);
  KvtImage image;
  int error = 0;
  const int loaded = image.LoadFile(path, &error, nullptr);
  if (!loaded) return 0;
  // The image object knows its drivers by content: bytes of another format
  // under the name load as that format, and are that harness's to judge.
  int w = 0, h = 0;
  if (!Jp2ImageSize(path.c_str(), &w, &h)) return 0;
  const int width = image.GetWidth(), height = KvtImage::GetHeight(&image);
  if (width <= 0 || height <= 0 || width > w || height > h) std::abort();
  return 0;
}
