/*
 * Fetches map tiles over HTTP for paints and keeps the books on them. A queued request goes
 * straight to a pool worker, or joins the waiting list when the pool gives no handle. The worker
 * runs the GET with its retries and fills the request's file and status; the collecting thread
 * polls the handles, copies a finished request out and starts a waiting one in its place. The
 * lists and the pool pointer are guarded by m_downloadLock, while the proxy settings and the
 * replaceable pause sit in one process-wide structure with a lock of its own.
 */
#include "web/cjbk/TileDownload.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "util/net/HxRoadFetch.h"
#include "platform/win/WinAsciiCase.h"
#include "platform/win/WinTime.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileBase.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// One lock covers the proxy, user and password together, so a transfer cannot pick up a new proxy
// with an old password.
struct ProxySettings {
  std::mutex lock;
  std::u16string proxy;
  std::u16string user;
  std::u16string password;
  std::function<void(int)> sleep;
};

ProxySettings& Proxy() {
  static ProxySettings settings;
  return settings;
}

void Pause(int milliseconds) {
  std::function<void(int)> sleep;
  {
    // The function is copied out under the lock and called after its release, so a pause of
    // seconds does not hold up threads that need the proxy settings.
    std::lock_guard<std::mutex> lock(Proxy().lock);
    sleep = Proxy().sleep;
  }
  if (sleep) sleep(milliseconds);
  else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool IsHttpUrl(const std::string& url) {
  auto starts = [&](const char* scheme) {
    const size_t n = std::char_traits<char>::length(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (WinAsciiLower(url[i]) != scheme[i]) return false;
    return true;
  };
  size_t hostAt;
  if (starts("http://")) hostAt = 7;
  else if (starts("https://")) hostAt = 8;
  else return false;
  // A host must follow.
  return hostAt < url.size() && url[hostAt] != '/' && url[hostAt] != '?' && url[hostAt] != '#';
}

// The pool passes one integer, so the request travels as a pointer cast to UINT_PTR. The deadline
// object stays alive across all attempts and the pauses between them.
void HttpGetJob(UINT_PTR argument) {
  auto* request = reinterpret_cast<TileDownloadRequest*>(argument);
  const HxFetchPageDeadline page(request->pageDeadline);
  HttpGetWithRetry(request);
}

}  // namespace

void SetTileProxySettings(const std::u16string& proxy, const std::u16string& user, const std::u16string& password) {
  std::lock_guard<std::mutex> lock(Proxy().lock);
  Proxy().proxy = proxy;
  Proxy().user = user;
  Proxy().password = password;
}

void SetTileDownloadSleep(std::function<void(int)> sleep) {
  std::lock_guard<std::mutex> lock(Proxy().lock);
  Proxy().sleep = std::move(sleep);
}

int GetTilePoolWaitMs() { return std::max(0, HxConfGetInt(u"CJBK", u"PoolWaitMs", 30000)); }

HxFetchClock::time_point GetTilePoolDeadline(size_t pending) {
  return std::min(HxFetchClock::now() + std::chrono::milliseconds(GetTilePoolWaitMs()), HxFetchBatchDeadline(pending));
}

// The body is gathered in memory and reaches the file only once the status and the end of the
// transfer are known, so a failed transfer writes nothing into out and a retry starts on the same
// file position.
int HttpGetFile(const std::u16string& url, CFile* out) {
  if (!out) return 0;
  const std::string narrow = HxUtf8EncodeString(url);
  if (!IsHttpUrl(narrow)) return 0;
  HxFetchRequest request;
  request.url = narrow;
  request.sessionProxy = true;
  {
    // Held just for the copying, not for the transfer, so workers can fetch side by side.
    std::lock_guard<std::mutex> lock(Proxy().lock);
    request.proxy = HxUtf8EncodeString(Proxy().proxy);
    request.user = HxUtf8EncodeString(Proxy().user);
    request.password = HxUtf8EncodeString(Proxy().password);
  }
  const int maxKB = HxConfGetInt(u"CJBK", u"MaxTileKB", 16384);
  // The setting is in KB: 16384 becomes 16,777,216 bytes. Zero or a negative value counts as 1 KB.
  request.maxBytes = static_cast<uint64_t>(std::max(1, maxKB)) << 10;
  std::string body;
  InetResponse response;
  const bool complete = HxRoadFetch(request, response, [&](const char* data, size_t size) {
    if (response.status != 200) return true;  // the body of another status is not kept
    if (body.empty()) body.reserve(std::max<size_t>(static_cast<size_t>(HxFetchRoom(response, request.maxBytes)), size));
    body.append(data, size);
    return true;
  });
  // An error without a number is reported as 12152, which keeps a failed transfer apart from 0,
  // the result for a refused URL.
  if (!complete || response.error != InetError::none) return -(response.code ? response.code : 12152);
  if (response.status != 200) return static_cast<int>(response.status);
  try {
    constexpr size_t kBlock = 0x100000;
    // Write takes an unsigned length, so the body goes out in blocks of 1 MiB. An empty body
    // writes nothing and still gives 200.
    for (size_t at = 0; at < body.size(); at += kBlock)
      out->Write(body.data() + at, static_cast<unsigned>(std::min(kBlock, body.size() - at)));
  } catch (const CFileException&) {
    return -12152;
  }
  return 200;
}

int HttpGetWithRetry(TileDownloadRequest* request) {
  for (int attempt = 1;; ++attempt) {
    request->nStatus = HttpGetFile(request->strUrl, request->pFile);
    const bool filled = request->pFile && request->pFile->GetLength() > 0;
    // The attempt number is compared after the GET, so nRetries = 2 allows three attempts. Success
    // is judged by the file's length, not by the status: a 200 with an empty body is tried again.
    if (request->nRetries < attempt || filled || request->nStatus == 404) break;
    // A spread of 0 to 4095 ms taken from the tick count keeps workers from retrying in step.
    // After a 503 both pauses apply: with r = 1000 on attempt 2 that is 4000 + 1200 = 5200 ms.
    const int r = static_cast<int>(GetTickCount() & 0xFFF);
    if (request->nStatus == 503) Pause(r + 3000);
    Pause(r + attempt * 100);
  }
  return request->nStatus;
}

// ---- the bookkeeping of KvtCJBK -------------------------------------------------------

int KvtCJBK::StartDownloadPool(int n) {
  std::lock_guard<std::mutex> lock(m_downloadLock);
  m_pPool = HxWorkerPoolGet(n);
  // Remembered for QueueTileDownloads, which gets the pool itself when there is none yet.
  m_nWorkers = n;
  // The increment is atomic and hands back the old value, so paints that start together get
  // different ids. Collecting, counting and clearing read id 0 as all paints.
  return m_nextPaintId.fetch_add(1);
}

void KvtCJBK::QueueTileDownloads(const std::u16string& url, HxFile* file, int arg1, int arg2, int arg3, int arg4,
                                 int paintId) {
  // Must come before Run, because a worker may read the proxy settings as soon as it has the
  // request. They are process-wide, so the latest call decides for transfers that start
  // afterwards.
  SetTileProxySettings(m_strProxy, m_strProxyUser, m_strProxyPassword);
  auto request = std::make_unique<TileDownloadRequest>();
  request->strUrl = url;
  request->pFile = file;
  request->nArg1 = arg1;
  request->nArg2 = arg2;
  request->nArg3 = arg3;
  request->nArg4 = arg4;
  request->nRetries = m_nRetries;
  request->nStatus = 0;
  request->nPaintId = paintId;
  std::lock_guard<std::mutex> lock(m_downloadLock);
  if (!m_pPool) m_pPool = HxWorkerPoolGet(m_nWorkers);
  // From here the lists own the request: CollectFinishedDownloads or ReleaseRequest deletes it.
  // The lock is held until the handle is in both the list and the map, so a collector meets them
  // in step.
  TileDownloadRequest* raw = request.release();
  const HxWorkerHandle handle = m_pPool->Run(HttpGetJob, reinterpret_cast<UINT_PTR>(raw));
  if (handle) {
    m_RunningHandles.push_back(handle);
    m_RunningTasks[handle] = raw;
  } else {
    m_WaitingRequests.push_back(raw);
  }
}

// Takes no lock itself; the caller must hold m_downloadLock. The oldest request goes first and
// leaves the queue only after the pool accepted it, so a refusal loses nothing.
int KvtCJBK::StartWaitingRequest() {
  if (m_WaitingRequests.empty() || !m_pPool) return 0;
  TileDownloadRequest* next = m_WaitingRequests.front();
  const HxWorkerHandle handle = m_pPool->Run(HttpGetJob, reinterpret_cast<UINT_PTR>(next));
  if (!handle) return 0;
  m_RunningHandles.push_back(handle);
  m_RunningTasks[handle] = next;
  m_WaitingRequests.erase(m_WaitingRequests.begin());
  return 1;
}

// Hands over at most one finished download per call, so callers loop until it returns 0. The scan
// stops at the first finished handle, which means busy is a full count just when nothing was
// found.
int KvtCJBK::CollectFinishedDownloads(TileDownloadRequest& out, int* busy, int paintId) {
  std::lock_guard<std::mutex> lock(m_downloadLock);
  int n = 0;
  TileDownloadRequest* found = nullptr;
  size_t at = 0;
  for (size_t i = 0; i < m_RunningHandles.size() && m_pPool; ++i) {
    const HxWorkerHandle handle = m_RunningHandles[i];
    auto task = m_RunningTasks.find(handle);
    if (task == m_RunningTasks.end() || (paintId && task->second->nPaintId != paintId)) continue;
    const int state = m_pPool->GetState(handle);
    if (state > 0) ++n;
    if (state > 2) {
      m_pPool->Release(handle);
      found = task->second;
      at = i;
      break;
    }
  }
  if (busy) *busy = n;
  if (!found) return 0;
  // The caller gets a copy and the request is deleted here, but the file object is not: pFile in
  // the copy is still open for the caller to deal with.
  out = *found;
  std::unique_ptr<TileDownloadRequest> owned(found);
  // The map entry goes first, because its key is read from the list slot that the next line
  // removes.
  m_RunningTasks.erase(m_RunningHandles[at]);
  m_RunningHandles.erase(m_RunningHandles.begin() + static_cast<std::ptrdiff_t>(at));
  StartWaitingRequest();
  if (out.nStatus == 404) m_MissingUrls.insert(out.strUrl);
  return 1;
}

int KvtCJBK::CountPendingDownloads(int paintId) const {
  std::lock_guard<std::mutex> lock(m_downloadLock);
  // A finished download counts as pending until it is collected, so a result of 0 means nothing is
  // left to take.
  if (!paintId) return static_cast<int>(m_WaitingRequests.size() + m_RunningHandles.size());
  int n = 0;
  for (const TileDownloadRequest* r : m_WaitingRequests) n += r->nPaintId == paintId;
  for (const auto& [handle, r] : m_RunningTasks) n += r->nPaintId == paintId;
  return n;
}

// Deletes both the request and its file object. The path has to be read before the object goes,
// and the object goes before the file on disk is deleted.
void KvtCJBK::ReleaseRequest(TileDownloadRequest* request) {
  std::unique_ptr<TileDownloadRequest> owned(request);
  std::unique_ptr<HxFile> file(request->pFile);
  if (file) {
    // A download nobody collects leaves no file behind, whole or not.
    const std::u16string path = file->GetFilePath();
    try {
      file->Close();
    } catch (const CFileException&) {
    }
    file.reset();
    if (!path.empty()) HxDeleteFile(path.c_str(), 0);
  }
}

void KvtCJBK::ClearDownloads(int paintId) {
  // The entries are moved out under the lock and waited for after its release, so other threads
  // can queue and collect meanwhile, and no collector can take a request that is being dropped.
  std::vector<std::pair<HxWorkerHandle, TileDownloadRequest*>> running;
  std::vector<TileDownloadRequest*> waiting;
  HxWorkerPool* pool;
  {
    std::lock_guard<std::mutex> lock(m_downloadLock);
    pool = m_pPool;
    for (size_t i = 0; i < m_RunningHandles.size();) {
      auto task = m_RunningTasks.find(m_RunningHandles[i]);
      TileDownloadRequest* r = task == m_RunningTasks.end() ? nullptr : task->second;
      if (paintId && r && r->nPaintId != paintId) {
        ++i;
        continue;
      }
      running.emplace_back(m_RunningHandles[i], r);
      if (task != m_RunningTasks.end()) m_RunningTasks.erase(task);
      m_RunningHandles.erase(m_RunningHandles.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = 0; i < m_WaitingRequests.size();) {
      if (paintId && m_WaitingRequests[i]->nPaintId != paintId) {
        ++i;
        continue;
      }
      waiting.push_back(m_WaitingRequests[i]);
      m_WaitingRequests.erase(m_WaitingRequests.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // A worker still on a request is waited for before the request goes: its
  // transfer ends at the latest with the read time-out.
  for (auto& [handle, request] : running) {
    if (pool) {
      for (int state = pool->GetState(handle); state == 1 || state == 2; state = pool->GetState(handle))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pool->Release(handle);
    }
    if (request) ReleaseRequest(request);
  }
  // These were not accepted by the pool, so there is no worker to wait for.
  for (TileDownloadRequest* request : waiting) ReleaseRequest(request);
}
