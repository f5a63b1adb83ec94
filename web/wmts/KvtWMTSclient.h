// KvtWMTSclient: one OGC WMTS background layer of a project: the service's
// addresses and version, the layers and tile matrix sets its capabilities
// announced, the chosen ones, the display options and the frame its tiles
// are placed in; tile fetching with a memory cache per client and a disk
// cache shared by all clients (WmtsFetch.cpp).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/Mercator.h"
#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"
#include "web/wmts/WmtsTypes.h"

class CFile;
class COXParserElement;
class COXParserObject;
class KvtImage;

class KvtWMTSclient {
public:
  KvtWMTSclient();
  virtual ~KvtWMTSclient();
  KvtWMTSclient(const KvtWMTSclient&) = delete;
  KvtWMTSclient& operator=(const KvtWMTSclient&) = delete;

  // ---- stored form: one XML document -----------------------------------------------
  // Reads byteCount bytes from the stream's position; 1 when they parsed.
  int Read(CFile* file, uint64_t byteCount);
  int Write(CFile* file) const;
  int ReadXml(const COXParserObject* element);
  int ReadFile(const std::u16string& path);
  int WriteFile(const std::u16string& path) const;
  std::unique_ptr<KvtWMTSclient> Clone() const;

  // ---- choice and frame --------------------------------------------------------------
  const WmtsLayer* GetCurLayer() const;
  // How messages name the client: its title, else its layer's title or
  // name, else its address.
  std::u16string DisplayName() const;
  const WmtsTileMatrixSet* GetCurTileSet() const;
  int SetupFrame();
  // The AND of the frame bounds' outcodes against the view: 0 when the layer
  // may touch it; -1 without a layer.
  int TestView(const _FRECT& view) const;
  int ChooseMatrix(double viewWidth, int pixels) const;
  int LonLatToTile(double lon, double lat, int matrix, double& column, double& row) const;
  int GetTileRect(int column, int row, int matrix, _FRECT& out, int flags) const;

  // ---- capabilities -----------------------------------------------------------------------
  int LoadCapabilities(std::vector<WmtsLayer>& layers, std::vector<WmtsTileMatrixSet>& sets, std::u16string& title);
  int LoadCapabilitiesFile(const std::u16string& path, std::vector<WmtsLayer>& layers,
                           std::vector<WmtsTileMatrixSet>& sets, std::u16string& title);

  // ---- tiles (WmtsFetch.cpp) ----------------------------------------------------------------
  // The tile as an image the memory cache owns, or null. The reason of a
  // failed download goes to `reason` when one is given, else to m_strLastError.
  KvtImage* FetchTile(int column, int row, int matrix, std::u16string* reason = nullptr);
  // The tiles of one view: those not cached are downloaded side by side (at
  // most four at once) under one deadline (HxFetchBatchDeadline). Each ask
  // gets its tile (owned by the memory cache until the next fetch) or the
  // reason it has none (empty for a tile outside the layer).
  struct TileAsk {
    int column = 0, row = 0, matrix = 0;
    KvtImage* tile = nullptr;
    std::u16string reason;
    // Filled on the way.
    std::u16string url, path;
    std::unique_ptr<KvtImage> fetched;
  };
  void FetchTiles(std::vector<TileAsk>& asks);
  void ReleaseTile(KvtImage* image);
  // GET into target: 1 when the server answered 200 and the body was written.
  int HttpGet(const std::u16string& url, CFile* target, std::u16string& error, int flags, const std::u16string& user,
              const std::u16string& password) const;
  static int ExpandTemplate(const std::u16string& tmpl, const std::u16string& matrix, const std::u16string& row,
                            const std::u16string& column, std::u16string& url);
  static int ReplacePlaceholder(std::u16string& text, const std::u16string& placeholder, const std::u16string& value);
  KvtImage* CacheFind(const std::u16string& path);
  // A cached tile, moved to the young end; the cache is not trimmed.
  KvtImage* CacheHit(const std::u16string& path);
  void CacheAdd(std::unique_ptr<KvtImage> image, const std::u16string& path);
  uint64_t CacheTrim(uint64_t total, uint64_t budget);
  uint64_t CacheBytes() const { return m_cacheBytes; }
  void TrimCache();
  void ClearCache();
  size_t CacheCount() const { return m_tileCache.size(); }
  static std::u16string GetDiskCacheFolder();
  static std::u16string GetDiskCachePath(const std::u16string& cacheUrl, const std::u16string& extension);
  static void ClearDiskCache();

  // ---- members ----------------------------------------------------------------------------------
  std::vector<WmtsLayer> m_layers;
  std::vector<WmtsTileMatrixSet> m_tileSets;
  int32_t m_nCurLayer = 0;
  int32_t m_nCurTileSet = 0;
  std::u16string m_strCurImgType = u"image/png";
  CoordInfo m_coordInfo;
  _FRECT m_rcExtent;
  int32_t m_bWebMercator = 0;
  MercatorParams m_mercator;
  std::u16string m_strVersion = u"1.0.0";
  std::u16string m_strBaseUrl;
  std::u16string m_strGetTileUrl;
  std::u16string m_strTitle;
  int32_t m_bDisplay = 1;
  ScaleDispControl m_scaleCtrl{};
  int32_t m_bAlpha = 0;
  uint8_t m_nAlphaLevel = 255;
  int32_t m_bTransparent = 0;
  COLORREF m_crTpColor = 0xFFFFFF;
  int32_t m_bUseGdiP = 0;
  std::u16string m_strLastError;
  std::u16string m_strUser;
  std::u16string m_strPass;
  std::u16string m_strAuthorizeKey;
  int32_t m_nCacheMB = 256;

private:
  // The tile's address and its disk cache file; false for a tile outside the layer.
  bool TileAddress(int column, int row, int matrix, std::u16string& url, std::u16string& path);
  // One download of FetchTiles (on a pool thread): the tile decoded, or the reason.
  void DownloadTile(TileAsk& ask) const;
  struct CacheEntry {
    std::unique_ptr<KvtImage> image;
    std::u16string path;
    size_t bytes = 0;
  };
  // Oldest first; the map finds an entry by its path (case ignored).
  std::list<CacheEntry> m_tileCache;
  std::unordered_map<std::u16string, std::list<CacheEntry>::iterator> m_cacheIndex;
  uint64_t m_cacheBytes = 0;
};

// The key text of the stored password's scrambler: "WMTS" "PassKey".
std::u16string WmtsPassKey();
// The proxy of every WMTS client ("Proxy" "Name"), reloaded by each constructor.
std::u16string GetWmtsProxy();

// Web Mercator arithmetic (free functions).
_FPOINT WebMercatorFromLonLat(double lon, double lat);
_FPOINT LonLatFromWebMercator(double x, double y);
double WmtsLonToTileX(double lon, int z);
double WmtsLatToTileY(double lat, int z);
int LonLatToTileXY(double lon, double lat, int z, double& x, double& y);
int TileToLonLatRect(int x, int y, int z, _FRECT& out);
double MercatorYToLat(double v);
