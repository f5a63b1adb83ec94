// libFuzzer harness of the WMS capabilities reader: the bytes as a document
// read through the driver; every layer it lists has a name, and the layer
// cap holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WMSReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  KvtWMSclient client;
  std::vector<WmsLayerInfo> layers;
  std::vector<std::u16string> srs;
  std::u16string title;
  _FRECT box{};
  const int ok = KvtWMSclient::ParseCapabilitiesBytes(&client, data, size, layers, srs, title, box);
  if (ok != (layers.empty() ? 0 : 1)) std::abort();
  if (layers.size() > WMSReader::kMaxLayers) std::abort();
  for (const WmsLayerInfo& l : layers)
    if (l.Name.empty()) std::abort();
  if (ok && srs.empty()) std::abort();
  return 0;
}
