// libFuzzer harness of the print frame records: the 388-byte frame record
// with its texts and pens (first byte 0), the 220-byte text record (1), the
// XML element (2) and the older 5136- and 5192-byte records (3): any input
// ends with a result, and what is read writes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "print/PrintFrameInfo.h"
#include "print/PrintFrameLegacy.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  HxMemFile out;
  if (mode == 0) {
    PrintFrameInfo frame;
    if (frame.Read(&file, static_cast<int>(bytes.size()))) frame.Write(&out);
  } else if (mode == 1) {
    PrintFrameText text;
    if (text.Read(&file, static_cast<int>(bytes.size()))) text.Write(&out);
  } else if (mode == 3) {
    PrintFrameInfo frame;
    if (ReadLegacyFrame(&file, frame)) frame.Write(&out);
  } else {
    HxXmlParserEx parser;
    PrintFrameInfo frame;
    if (parser.ParseFile(&file) == 1) frame.ReadXml(nullptr, parser.GetRoot());
    HxXmlWriter writer;
    writer.SetFile(&out);
    frame.WriteXml(&writer, 0);
  }
  return 0;
}
