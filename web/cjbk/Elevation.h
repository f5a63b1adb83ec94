// Elevation queries against the mapping agency's web services: a point
// query (also on a thread of its own that answers through a callback), a
// profile along a polyline, cached 10 m elevation tiles and the per-tile
// lists of the layers that exist at a place. Nothing in the painter or the
// automation members calls them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/HxRecords.h"

class CFile;
class CoordInfo;
class HxProgress;
class KvtCJBK;

// "CJBK" "UrlBaseH": the address of the elevation API.
std::u16string GetElevationApiUrl();
// 1 found, 2 the remembered answer reused, 0 none (no data, a failure, or
// within a second of the last failure).
int QueryElevation(const _FPOINT& point, double* elevation);
// Samples every `step` metres (adjusted) along the polyline, at most
// maxSamples (1,000); 1 when at least two came.
int GetElevationProfile(const CoordInfo& frame, const _FPOINT* points, int count, double* step, int maxSamples,
                        std::vector<_FPOINT>& out, HxProgress* progress);
// A 10 m elevation tile, from the cache folder "CJ4/dem10/" or downloaded
// into it; 1 when out holds the tile (rewound).
int DownloadDem10Tile(const std::u16string& url, CFile* out);
// The layer lists ("cocotile/z/x/y.csv" under the z/x/y root) of the zooms
// zFirst..zLast at a place; returns the number of zooms that answered.
int LoadCocoTiles(double lon, double lat, int zFirst, int zLast, int unused,
                  std::map<int, std::vector<std::u16string>>& out);

// The background query: result 1 found, 0 no data, -1 failed; the point's z
// holds the elevation.
using ElevationCallback = std::function<void(int result, const _FPOINT& point)>;
// 1 when the query thread was started (0 outside the ranges, or while one is held).
int StartElevationQuery(KvtCJBK* doc, ElevationCallback callback, double lon, double lat, double z);
int RunElevationQuery();
std::u16string GetElevationSource();
// Waits for the query thread and forgets it, so that another may start.
void CloseElevationQuery();

// The mapping service's layer list n ("layers_txt/layers%d.txt" under
// "CJBK" "UrlBaseLayers"): its byte count, or 0.
int DownloadLayerList(int n, std::string& out);
int DownloadLayerListText(int n, std::u16string& out);
