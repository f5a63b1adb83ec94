// The process-wide catalogue of the tile service's z/x/y tile sets: 28
// built-in sets, extended or replaced by the lines of "CJBKDef.txt" beside the
// settings file, looked up per zoom level by the tile painter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class COXParserElement;
class HxXmlWriter;

struct CJCatalogue {
  std::u16string sid;
  std::u16string src;
  std::u16string title;
  std::u16string url;  // tile address = url + zoom "/" column "/" row "." ext
  std::u16string ext;
  std::array<uint8_t, 20> zoom{};
  int32_t blend = 0;
  int32_t alpha = 0;

  CJCatalogue() = default;
  CJCatalogue(const std::u16string& sid, const std::u16string& src, int minZoom, int maxZoom,
              const std::u16string& title, const std::u16string& url, const std::u16string& ext, int blend,
              int alpha);
  void WriteXml(HxXmlWriter* writer, int depth = 0) const;
  // Bits of what was found: 1 sid, 2 src, 4 title, 8 url, 16 ext, 32 zoom.
  int ReadXml(const COXParserElement* element);
};

// Fills the table once per process (the first caller fills it, later ones
// find it filled, also when they come at the same time).
void BuildDefaultCatalogue();
void AddCatalogueEntry(const std::u16string& sid, const std::u16string& src, int minZoom, int maxZoom,
                       const std::u16string& title, const std::u16string& url, const std::u16string& ext, int blend,
                       int alpha);
int GetCatalogueForZoom(int zoom, std::vector<CJCatalogue>& out);
// Every entry in catalogue order.
std::vector<CJCatalogue> GetCatalogueEntries();
// One "CJBKDef.txt" line after the header: 1 when it made an entry.
int AddCatalogueLine(const std::u16string& line);
// The entry a line describes (at most 4,096 characters and 20 fields are
// read); 0 for a line of fewer than 7 fields.
int ParseCatalogueLine(const std::u16string& line, CJCatalogue& out);
// Settings "CJBK" "UrlBase" (the service's root ending in "/").
std::u16string GetCatalogueBaseUrl();
