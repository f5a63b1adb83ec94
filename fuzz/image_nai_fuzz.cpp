// libFuzzer harness of the image's stored-form reader (".nai"): whatever it
// reads must write again, and an info-only read of the same bytes must not
// fail harder. Input beginning with '<' goes to the XML form (".naiex")
// instead, and an image it reads must write again as XML.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/KvtImage.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size > 0 && data[0] == '<') {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    KvtImage image;
    image.ReadXmlFromFile(&file, static_cast<int>(size), nullptr);
    if (image.GetXmlReadState() == 1) {
      HxMemFile out;
      HxXmlWriter writer;
      writer.SetFile(&out);
      image.WriteXmlBody(&writer, 0, nullptr);
    }
    return 0;
  }
  {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    KvtImage image;
    image.ReadInfo(&file, nullptr);
  }
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtImage image;
  int error = 0;
  if (image.ReadBinary(&file, &error, nullptr)) {
    HxMemFile out;
    image.WriteBinary(&out, &error, nullptr);
  }
  return 0;
}
