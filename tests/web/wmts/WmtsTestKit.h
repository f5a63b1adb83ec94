// A WMTS client for the tests that need one without a capabilities
// document: one layer in Web Mercator (matrix set "GLOBAL_WEBMERCATOR",
// zoom levels 0 to 9 of 2^z x 2^z tiles) whose tiles are at a template URL.
#pragma once

#include <memory>
#include <string>

#include "web/WebTestKit.h"
#include "web/wmts/KvtWMTSclient.h"

namespace wmtstest {

// tmpl holds {TileMatrix}, {TileCol} and {TileRow}.
inline std::unique_ptr<KvtWMTSclient> WebMercatorClient(const std::u16string& title, const std::u16string& tmpl) {
  auto client = std::make_unique<KvtWMTSclient>();
  client->m_strTitle = title;
  WmtsLayer l;
  l.id = u"base";
  l.formats = {u"image/png"};
  l.tileSetIds = {u"GLOBAL_WEBMERCATOR"};
  l.tmpl = tmpl;
  client->m_layers = {l};
  WmtsTileMatrixSet s;
  s.id = u"GLOBAL_WEBMERCATOR";
  s.crs = u"EPSG:3857";
  for (int z = 0; z < 10; ++z) {
    WmtsTileMatrix m;
    m.id = webtest::W(std::to_string(z));
    m.matrixWidth = m.matrixHeight = 1 << z;
    m.topLeft = _FPOINT(-20037508.34278925, 20037508.34278925);
    s.matrices.push_back(m);
  }
  client->m_tileSets = {s};
  client->SetupFrame();
  return client;
}

}  // namespace wmtstest
