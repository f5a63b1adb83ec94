// Tiles of a commercial web map service (road map, terrain, satellite) by
// column, row and zoom of its spherical Mercator grid, kept in the private
// cache folder "KvtGM" with a world file beside each tile fetched singly.
//
// The service is off unless it is configured: its hosts, its path forms and
// its request word are settings of section "Google" without defaults
// (HostRoad, HostTerrain, HostSatellite with "{n}" for the server number;
// PathRoad, PathTerrain, PathSatellite, PathPlaceholder with "{v}", "{x}",
// "{y}", "{z}" and "{s}"; Word). Requests carry our own agent text, and a
// block of tiles is fetched by at most kWorkers threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class GoogleMapsRequest {
public:
  static constexpr int kWorkers = 8;
  using Picture = std::shared_ptr<BITMAPINFOHEADER>;

  // Reads "Google" "VerNum" (34) and "VerNum1" (89).
  GoogleMapsRequest();

  // Kind: bit 1 terrain, else bit 0 satellite, else the road map; bit 0
  // also means JPEG (".jpg", world file ".jgw"), else PNG (".png", ".pgw").
  Picture GetTile(int column, int row, int zoom, int kind);
  // The tiles of the block row by row; null for one that failed. The count.
  int GetTiles(int column1, int row1, int column2, int row2, int zoom, int kind, std::vector<Picture>& out);
  // Empty when the service is not configured.
  std::u16string BuildTileUrl(int column, int row, int zoom, int kind) const;
  // The cache file of a tile.
  static std::u16string TilePath(int column, int row, int zoom, int kind);
  // 1 when the URL's body is in the file; else 0 with the error text.
  static int HttpRead(const std::u16string& url, class HxFile* file, std::u16string* error);
  static Picture LoadTile(const std::u16string& path, int kind);
  // Six lines placing a tile of that many pixels over the box (degrees).
  static int WriteWorldFile(const std::u16string& path, int width, int height, const _FRECT& box);

  // The grid of the service.
  static double LonToTileX(double lon, int zoom);
  static double LatToTileY(double lat, int zoom);
  static int LonLatToTile(double lon, double lat, int zoom, double& x, double& y);
  static int TileToLonLat(int column, int row, int zoom, _FRECT& box);
  static int ZoomForSpan(double span, int pixels, int kind);

  const std::vector<std::u16string>& Paths() const { return m_paths; }

  std::u16string m_strLastError;
  std::u16string VerNum;
  std::u16string VerNum1;

private:
  std::vector<std::u16string> m_paths;  // tiles fetched singly
};

// "Google" "CacheFolder", by default "<temp>KvtGM-<uid>/", private to this user.
std::u16string GmCacheFolder();
