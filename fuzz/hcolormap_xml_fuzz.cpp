// libFuzzer harness of the colour map readers. The first byte chooses: 0
// LoadXml of the bytes, 1 ReadXml over the parsed document, 2 the binary
// record. Whatever is read is looked up, drawn as legends and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "elev/HColorMap.h"
#include "fuzz/FuzzSupport.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (!in.data) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HColorMap map;
  if (in.mode == 0) {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    map.LoadXml(&file, static_cast<int>(bytes.size()));
  } else if (in.mode == 1) {
    HxXmlParser parser;
    if (HxXmlLoadBuffer(&parser, bytes.data(), bytes.size())) {
      std::vector<__HCOLORMAP> list;
      if (map.ReadXml(parser.GetRoot(), list) && !list.empty() && list.size() <= static_cast<size_t>(kHColorMapMaxEntries))
        map.SetColorMap(list.data(), static_cast<int>(list.size()));
    }
  } else {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    map.Read(&file);
  }
  for (double h : {-1e9, -10.0, 0.0, 12.5, 1000.0, 1e12}) {
    BYTE r = 0, g = 0, b = 0;
    map.GetColor(h, &r, &g, &b);
    map.CalcColor(h, &r, &g, &b);
  }
  if (map.GetEntryCount() < 64) {
    if (BITMAPINFOHEADER* dib = map.MakeLegendH(16, 4, nullptr, nullptr)) std::free(dib);
    if (BITMAPINFOHEADER* dib = map.MakeLegendV(4, 16, nullptr, nullptr)) std::free(dib);
  }
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  map.WriteXml(&writer, 0);
  HxMemFile record;
  map.Write(&record);
  record.SeekToBegin();
  HColorMap back;
  if (!back.Read(&record) || back.GetEntryCount() != map.GetEntryCount()) std::abort();
  return 0;
}
