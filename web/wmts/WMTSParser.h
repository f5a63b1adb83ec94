// Reader of WMTS capabilities documents (1.0.0 with OWS common elements):
// layers, tile matrix sets, the service title and the GetTile address. Each
// top-level section is read when its end tag has been parsed and then
// dropped from the tree. Names are compared without case and without their
// namespace prefix.
#pragma once

#include <string>
#include <vector>

#include "util/HxXmlParser.h"
#include "web/wmts/WmtsTypes.h"

class WMTSParser : public HxXmlParser {
public:
  // Most elements one document may hold.
  static constexpr int kMaxElements = 200000;

  WMTSParser() = default;
  ~WMTSParser() override = default;

  // Parses a document in memory (at most "WMTS" "MaxCapabilitiesKB", no
  // DTD); 1 on success. A failed parse leaves the results empty.
  int ParseBytes(const void* bytes, size_t length);
  int ParsePath(const std::u16string& path);

  std::vector<WmtsLayer> m_layers;
  std::vector<WmtsTileMatrixSet> m_tileSets;
  std::u16string m_strTitle;
  std::u16string m_strGetTileUrl;

protected:
  int OnStartElement(COXParserElement* element, int depth) override;
  int OnElement(COXParserElement* element, int depth) override;

private:
  void Clear();
  int m_nElements = 0;
};

// The local part of an element name (after the last ":").
std::u16string_view WmtsLocalName(const std::u16string& name);
// The two numbers of a corner text split at the delimiters; missing ones read 0.
// Returns how many pieces there were.
int WmtsCornerNumbers(const std::u16string& text, const char16_t* delimiters, double& a, double& b);
// The axis rule of tile matrix corners: (a, b) as written -> x, y.
void WmtsTopLeftCorner(double a, double b, _FPOINT& out);
// 1 when the bytes hold a document type declaration (refused).
int WmtsHasDoctype(const void* bytes, size_t length);
// "WMTS" "MaxCapabilitiesKB" (default 8,192) in bytes.
uint64_t WmtsMaxDocumentBytes();
