// The tile downloads of the background map: requests queued by a paint,
// run by the process-wide worker pool, collected by the painting thread; and
// the plain HTTP(S) GET into a file that the workers, the layer-list download
// and the elevation queries use.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/win/WinTypes.h"
#include "util/net/HxRoadFetch.h"
#include "web/cjbk/KvtCJBK.h"

class CFile;
class HxFile;

struct TileDownloadRequest {
  std::u16string strUrl;
  HxFile* pFile = nullptr;  // destination, opened by the caller; not owned
  int32_t nArg1 = 0;
  int32_t nArg2 = 0;
  int32_t nArg3 = 0;
  int32_t nArg4 = 0;
  int32_t nRetries = 2;
  int32_t nStatus = 0;
  int32_t nPaintId = 0;  // the paint that queued it
  // The deadline of the page the paint runs for, less the time it keeps for
  // drawing (HxFetchBatchDeadline): the worker's transfer ends by it, so a
  // paint that stops collecting never waits past it for a worker.
  HxFetchClock::time_point pageDeadline = HxFetchBatchDeadline(1);
};

// The worker's job: GETs until the file holds a body, the retries are spent
// or the server answered 404; returns the last status.
int HttpGetWithRetry(TileDownloadRequest* request);
// GET of an http or https URL into out: the HTTP status (the body is written
// only for 200 and only when complete), 0 for another scheme or a URL that
// does not parse (no traffic), minus the internet error number when the
// transfer failed (also for a body above "CJBK" "MaxTileKB").
int HttpGetFile(const std::u16string& url, CFile* out);
// The process-wide proxy settings of HttpGetFile, replaced under one lock.
void SetTileProxySettings(const std::u16string& proxy, const std::u16string& user, const std::u16string& password);
// The pause between attempts goes through this function (tests record it).
void SetTileDownloadSleep(std::function<void(int milliseconds)> sleep);
// "CJBK" "PoolWaitMs" (default 30,000): how long a paint collects in all.
int GetTilePoolWaitMs();
// When a paint stops collecting `pending` downloads: "CJBK" "PoolWaitMs"
// from now, or the deadline that leaves the page time to draw what arrived
// (HxFetchBatchDeadline) when that comes first.
HxFetchClock::time_point GetTilePoolDeadline(size_t pending);

template <class Take>
int KvtCJBK::CollectAllDownloads(int paintId, Take take) {
  const auto deadline = GetTilePoolDeadline(static_cast<size_t>(CountPendingDownloads(paintId)));
  for (;;) {
    TileDownloadRequest done;
    int busy = 0;
    bool any = false;
    while (CollectFinishedDownloads(done, &busy, paintId)) {
      take(done);
      any = true;
    }
    if (CountPendingDownloads(paintId) == 0) return 1;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
