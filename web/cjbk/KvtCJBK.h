// KvtCJBK: the background map a project draws from the national mapping
// agency's tile service: which tile series at which level, the look of the
// tiles, local or cached tiles, proxy and credentials, and the running tile
// downloads of the paints. Every project owns one. The tile painter reads it;
// the series tables, tile addresses, download pool, caches and tile
// preparation are free functions and members spread over this folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "style/ScaleDispControl.h"
#include "util/HxRecords.h"
#include "util/HxThreadPool.h"
#include "web/cjbk/CJKmlLink.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/TileCreditPick.h"

class CFile;
class HxFile;
struct TileDownloadRequest;

class KvtCJBK : public KvtBase {
public:
  KvtCJBK();
  ~KvtCJBK() override;

  // ---- stored form (KvtCJBKStore.cpp) ------------------------------------------
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // A new document equal in everything the stored form carries.
  std::unique_ptr<KvtCJBK> Clone();
  void SetKindAndSeries(uint8_t kind, int levelSeries, int webLevelSeries, int webStyle);
  void SetMapNumbers(int partnerMapNo, int erosionMapNo);

  // ---- accessors and predicates ---------------------------------------------------
  int GetLocalMode() const { return m_nLocalMode; }
  const std::u16string& GetLocalFolder() const { return m_strLocalFolder; }
  void SetLocalFolder(const char16_t* path, int mode);
  int IsFixedKind() const { return m_nKind >= 1 && m_nKind <= 9; }
  int IsLevelKind() const { return m_nKind == 10; }
  int IsCodedKind() const { return m_nKind == 10 || m_nKind == 20; }
  int IsWebStyle(int n) const { return IsLevelKind() && m_nWebStyle == n; }
  int IsXyzByZoom() const { return m_nKind == 20 && m_nXyzLayer == 20; }
  int IsXyzLayer(int n) const;
  int UsesLevelCodes() const;
  int GetOption() const { return m_bOption != 0; }
  void SetLevelOverride(int n) { m_nLevelOverride = n; }
  int ApplyLevelOverride(int level) const;
  void SetMaxZoom(int n) { m_nMaxZoom = n; }
  int GetMaxZoom(int& n) const {
    n = m_nMaxZoom;
    return m_nMaxZoom >= 1 && m_nMaxZoom <= 18;
  }
  int ApplyMaxZoom(int zoom) const;
  int IsMissingUrl(const std::u16string& url) const;
  // Vector tile addresses that answered 404 while this document lives: not
  // asked again. Neither stored nor cloned.
  int IsMissingVectorTile(const std::u16string& url) const;
  void AddMissingVectorTile(const std::u16string& url);
  void ClearMissingVectorTiles();

  // ---- second-unit series (TileSeries.cpp) ---------------------------------------
  int ChooseSecondLevel(int pixels, double degrees) const;
  // The series a tile request chose names the credit line: it goes to
  // *credit when given (a paint keeps its own), else to m_strSeriesTitle and
  // m_nLevel.
  int GetTileSeries(int level, std::u16string& product, std::u16string& edition, std::u16string& type,
                    std::u16string& extension, TileCreditPick* credit = nullptr);

  // ---- zoom tile URLs (TileUrls.cpp) ------------------------------------------------
  int MakeLegacyTileUrl(int x, int y, int zoom, std::u16string& url, std::u16string& key, std::u16string& series,
                        int codes, int style, TileCreditPick* credit = nullptr);
  int MakeZxyTileUrl(int x, int y, int zoom, std::u16string& url, std::u16string& layer, std::u16string& ext,
                     int layerCode, int bandCodes, TileCreditPick* credit = nullptr);

  // ---- download pool (TileDownload.cpp) -----------------------------------------------
  // Starts one paint's downloads: grows the process-wide pool to n workers
  // and returns the id that the paint's requests carry.
  int StartDownloadPool(int n);
  void QueueTileDownloads(const std::u16string& url, HxFile* file, int arg1, int arg2, int arg3, int arg4,
                          int paintId = 0);
  int CollectFinishedDownloads(TileDownloadRequest& out, int* busy, int paintId = 0);
  int CountPendingDownloads(int paintId = 0) const;
  // Collects until nothing is pending, at most PoolWaitMs in all; each
  // finished request goes to take (which closes its file). 1 when all came.
  template <class Take>
  int CollectAllDownloads(int paintId, Take take);
  void ClearDownloads(int paintId = 0);

  // ---- caches and preparation (TileCache.cpp, TilePrep.cpp) ---------------------------
  std::shared_ptr<BITMAPINFOHEADER> FindCachedTile(const std::u16string& path, int flags, int format, int* key);
  void StoreCachedTile(const std::u16string& path, std::shared_ptr<BITMAPINFOHEADER> dib, int key);
  // A new DIB with the look of the document applied, or the argument itself.
  std::shared_ptr<BITMAPINFOHEADER> AdjustTileImage(std::shared_ptr<BITMAPINFOHEADER> dib, int* flags) const;

  // ---- members, in the stored order of their meaning ---------------------------------
  uint8_t m_nKind = 0;
  uint8_t m_nVectorLayers = 0;
  int32_t m_nLevelSeries = 0x4430;
  int32_t m_nPartnerMapNo = 0;
  int32_t m_nErosionMapNo = 0;
  int32_t m_nWebLevelSeries = 0x410;
  int32_t m_nWebStyle = 0;
  int32_t m_nXyzLayer = 0x410;
  int32_t m_nXyzLevelSeries = 0;
  int32_t m_bOption = 0;
  int32_t m_nGrayMode = 0;
  int32_t m_nBrightness = 0;
  int32_t m_nFade = 0;
  int32_t m_nReserved1 = 1;
  int32_t m_nTileBlend = 0;
  int32_t m_nTileAlpha = 0;
  ScaleDispControl m_ScaleRange{};
  int32_t m_nLocalMode = 0;
  std::u16string m_strLocalFolder;
  std::u16string m_strProxy;
  std::u16string m_strProxyUser;
  std::u16string m_strProxyPassword;
  std::u16string m_strSeriesTitle;
  int32_t m_nLevel = 0;
  int32_t m_bTitleSec = 1;
  int32_t m_bTitleZoom = 1;
  int32_t m_nMaxZoom = -1;
  int32_t m_nLevelOverride = -1;
  std::set<std::u16string> m_MissingUrls;
  int64_t m_tCreated = 0;
  int32_t m_nMaxCacheDays = 30;
  int32_t m_nWorkers = 16;
  std::map<HxWorkerHandle, TileDownloadRequest*> m_RunningTasks;
  std::vector<HxWorkerHandle> m_RunningHandles;
  std::vector<TileDownloadRequest*> m_WaitingRequests;
  HxWorkerPool* m_pPool = nullptr;
  int32_t m_nRetries = 0;
  // The KML link records as stored (their count and bytes), written back
  // unchanged, and the links read from them (a document without stored
  // links writes m_KmlLinks).
  int32_t m_nKmlLinkCount = 0;
  std::vector<uint8_t> m_KmlLinkBytes;
  std::vector<CJKmlLink> m_KmlLinks;
  std::vector<CJMapSet> m_MapSets;

private:
  std::atomic<int> m_nextPaintId{1};
  std::set<std::u16string> m_MissingVectorTiles;
  mutable std::mutex m_missingVectorLock;  // m_MissingVectorTiles
  mutable std::mutex m_downloadLock;  // the three download containers
  // Hands a waiting request of any paint to a free worker; 1 when one started.
  int StartWaitingRequest();
  void ReleaseRequest(TileDownloadRequest* request);
};

// Titles of the second-unit series codes.
std::u16string GetSeriesTitle(int code, int partnerNo, int erosionNo);
// 1 when printed output of this size may carry tiles (inside an A3 sheet).
int IsImageSizeAllowed(int dpi, double width, double height);

// ---- zoom tile arithmetic (TileUrls.cpp) ----------------------------------------------
double LonToTileX(double lon, int zoom);
double LatToTileY(double lat, int zoom);
double TileYToLat(double row, int zoom);
int LonLatToTile(double lon, double lat, int zoom, double& column, double& row);
int TileToLonLatBox(int column, int row, int zoom, _FRECT& box);
int TileRowLatitudes(int row, int zoom, int n, std::vector<double>& out);
int ChooseZoomLevel(double degrees, int pixels, int flags);
// Base kind 1 "UrlBase4", 2 "UrlBase42", 3 "UrlBase43" of section "CJBK".
std::u16string GetTileBaseUrl(int kind);
std::u16string GetWebSeriesTitle(int code);
std::u16string GetWebStyleTitle(int code);

// The shared record initialisers.
void* ClearRecord24(void* record);
void* ClearRecord16(void* record);

#include "web/cjbk/TileDownload.h"
