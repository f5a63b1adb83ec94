// libFuzzer harness of the WMTS capabilities parser; what it finds is set up
// as a client's frame and its tile arithmetic asked.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "web/wmts/KvtWMTSclient.h"
#include "web/wmts/WMTSParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  WMTSParser parser;
  if (!parser.ParseBytes(data, size)) return 0;
  KvtWMTSclient client;
  client.m_layers = parser.m_layers;
  client.m_tileSets = parser.m_tileSets;
  client.SetupFrame();
  const int m = client.ChooseMatrix(1.0, 256);
  double column = 0, row = 0;
  client.LonLatToTile(139.7, 35.7, m, column, row);
  _FRECT rect;
  client.GetTileRect(0, 0, m, rect, 1);
  return 0;
}
