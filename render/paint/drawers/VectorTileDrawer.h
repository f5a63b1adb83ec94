// The vector tiles of the background map (draw codes 801 to 899): the road,
// railway and river centre lines of the national tile service for the part
// of the map in view, fetched as GeoJSON per zoom-16 tile into the tile
// cache and filed as layers in the wide-area vector slots, whose drawer of
// the same code paints them. This drawer paints nothing itself.
#pragma once

#include <string>

struct PaintDrawArgs;
class PaintDrawers;

// One vector tile kind: its bit in the background map's vector-kind byte,
// the path under the tile host, the file stem and the slot title.
struct VectorTileKind {
  int bit;
  int theme;  // the import's theme number: 1 roads, 2 railways, 3 rivers
  const char16_t* path;
  const char16_t* stem;
  const char16_t* slot;
};
inline constexpr VectorTileKind kVectorTileKinds[3] = {
    {1, 1, u"/xyz/experimental_rdcl/", u"rdcl.geojson", u"道路中心線"},
    {2, 2, u"/xyz/experimental_railcl/", u"railcl.geojson", u"鉄道中心線"},
    {4, 3, u"/xyz/experimental_rvrcl/", u"rvrcl.geojson", u"河川中心線"},
};

// The tile host of the vector tiles ("VectorTiles" "UrlBase", no trailing
// "/"); the kind's path follows it.
std::u16string VectorTileHost();
// The names of one tile: its key (the layer's title), the request URL, and
// the cache file under a cache root.
std::u16string VectorTileKey(const VectorTileKind& kind, int zoom, int x, int y);
std::u16string VectorTileUrl(const VectorTileKind& kind, int zoom, int x, int y);
std::u16string VectorTileCacheFile(const std::u16string& root, const VectorTileKind& kind, int zoom, int x, int y);

void DrawVectorTiles(const PaintDrawArgs& a);
void RegisterVectorTileDrawer(PaintDrawers& table);
