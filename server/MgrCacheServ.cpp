// The project cache: lookups, loading, release and refresh.
#include "server/MgrCacheServ.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "doc/DocLoadReason.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "server/MgrCache.h"
#include "server/QSCache.h"
#include "server/ServerLog.h"
#include "util/HxConf.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

std::mutex g_startedLock;
// The started instance, owned from InitServ to RestServ (like Static(), it is
// not destroyed at exit when RestServ is never called).
std::atomic<MgrCacheServ*> g_started{nullptr};

bool IsEmpty(const char16_t* path) { return !path || !*path; }

// What this thread's last lookup should tell its page (MgrCacheServ::LastLookupNote).
thread_local std::u16string t_lookupNote;

}  // namespace

// Log lines made under the array lock and written after it: a line opens,
// writes and closes the day's file, which no other lookup or release should
// wait for.
class MgrCacheServ::DeferredLog {
 public:
  DeferredLog() = default;
  DeferredLog(const DeferredLog&) = delete;
  DeferredLog& operator=(const DeferredLog&) = delete;
  // Declared before the lock guard it outlives, so the lines go out after the unlock.
  ~DeferredLog() {
    for (const std::u16string& line : m_lines) WriteLogText(line);
  }
  template <class... Args>
  void Add(HxFormatString<Args...> format, Args... args) {
    m_lines.push_back(HxFormat(format, args...));
  }

 private:
  std::vector<std::u16string> m_lines;
};

namespace {

int64_t SteadySeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// The bytes of the files a project loaded, its own first.
uint64_t ProjectBytes(KvtMgr& project, const MgrFileStamp& stamp) {
  uint64_t bytes = stamp.size;
  for (const KvtFileStatus& status : project.GetFileStatusList()) {
    struct stat st {};
    const std::string os = status.bLoaded ? HxOsPath(status.strRealPath) : std::string();
    if (!os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += static_cast<uint64_t>(st.st_size);
  }
  return bytes;
}

}  // namespace

std::string MgrCacheCanonicalPath(const std::u16string& path, bool foldCase) {
  std::string mapped = foldCase ? HxOsPath(path) : HxOsPathAsWritten(path);
  if (mapped.empty()) return HxUtf8FromU16(path);
  // The road's resolved path (a file not there yet, such as a new quick-shape
  // set: its folder's canonical form and its name, as it will be once written).
  std::string canonical = HxRoadCanonical(mapped);
  return canonical.empty() ? mapped : canonical;
}

int MgrCacheFileTime(const std::string& osPath, uint64_t* time) {
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0) {
    if (time) *time = 0;
    return 0;
  }
  if (time)
    *time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec);
  return 1;
}

MgrCacheLimits MgrCacheLimitsFromSettings() {
  MgrCacheLimits limits;
  limits.idleSeconds = std::max(0, HxConfGetInt(u"SvApp", u"CacheIdleSeconds", limits.idleSeconds));
  limits.maxProjects = std::max(0, HxConfGetInt(u"SvApp", u"CacheMaxProjects", limits.maxProjects));
  const int mb = HxConfGetInt(u"SvApp", u"CacheMaxMB", static_cast<int>(limits.maxBytes >> 20));
  limits.maxBytes = static_cast<uint64_t>(std::max(0, mb)) << 20;
  limits.qshapeIdleSeconds = std::max(0, HxConfGetInt(u"SvApp", u"QShapeIdleSeconds", limits.qshapeIdleSeconds));
  return limits;
}

MgrCacheServ::MgrCacheServ() : m_clock(&SteadySeconds) {}

MgrCacheServ::~MgrCacheServ() { StopIdleTimer(); }

void MgrCacheServ::StartIdleTimer() {
  std::lock_guard<std::mutex> lock(m_timerLock);
  if (m_timer.joinable()) return;
  m_timerStop = false;
  m_timer = std::thread([this] {
    std::unique_lock<std::mutex> held(m_timerLock);
    while (!m_timerWake.wait_for(held, std::chrono::seconds(1), [this] { return m_timerStop; })) {
      held.unlock();
      RefreshCache();
      SweepWhenDue();
      held.lock();
    }
  });
}

namespace {

// The folders and set files a cache keeps for its sweeps: enough for every
// folder a server serves from, bounded against names made up by pages.
constexpr size_t kMaxOpenedNoted = 4096;

}  // namespace

void MgrCacheServ::NoteOpened(const std::string& canonical, bool set) {
  const size_t slash = canonical.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  if (m_openedFolders.size() < kMaxOpenedNoted) m_openedFolders.insert(canonical.substr(0, slash));
  if (set && m_openedSets.size() < kMaxOpenedNoted) m_openedSets.insert(canonical);
}

MgrCacheServ::SweepList MgrCacheServ::SweepFolders() const {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  SweepList list;
  list.folders.assign(m_openedFolders.begin(), m_openedFolders.end());
  for (const std::string& file : m_openedSets)
    if (!m_qshapes.count(file)) list.idleSetFiles.push_back(file);
  return list;
}

void MgrCacheServ::SetSweep(Sweep sweep, int everySeconds) {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  m_sweep = std::move(sweep);
  m_sweepSeconds = std::max(1, everySeconds);
  m_sweepDue = Now() + m_sweepSeconds;
}

void MgrCacheServ::SweepWhenDue() {
  Sweep sweep;
  {
    std::lock_guard<std::mutex> lock(m_arrayLock);
    const int64_t now = Now();
    if (!m_sweep || now < m_sweepDue) return;
    m_sweepDue = now + m_sweepSeconds;
    sweep = m_sweep;
  }
  // Outside the lock: a sweep reads folders, which no lookup waits for.
  sweep(*this);
}

void MgrCacheServ::StopIdleTimer() {
  std::thread timer;
  {
    std::lock_guard<std::mutex> lock(m_timerLock);
    m_timerStop = true;
    timer.swap(m_timer);
  }
  m_timerWake.notify_all();
  if (timer.joinable()) timer.join();
}

MgrCacheServ& MgrCacheServ::Static() {
  // Never destroyed: the document registries its projects unregister from
  // may already be gone when static objects are torn down.
  static MgrCacheServ* instance = new MgrCacheServ;
  return *instance;
}

void MgrCacheServ::InitServ() {
  {
    std::lock_guard<std::mutex> lock(g_startedLock);
    if (!g_started.load()) g_started.store(std::make_unique<MgrCacheServ>().release());
  }
  WriteLog(u"MgrCacheServ::InitServ()");
}

void MgrCacheServ::RestServ() {
  std::unique_ptr<MgrCacheServ> instance;
  {
    std::lock_guard<std::mutex> lock(g_startedLock);
    instance.reset(g_started.exchange(nullptr));
  }
  instance.reset();
  WriteLog(u"MgrCacheServ::RestServ()");
}

MgrCacheServ* MgrCacheServ::Started() { return g_started.load(); }

MgrCache* MgrCacheServ::FindEnabled(const std::string& canonical) const {
  for (const auto& entry : m_entries)
    if (!entry->IsDisabled() && entry->GetCanonical() == canonical) return entry.get();
  return nullptr;
}

const std::u16string& MgrCacheServ::LastLookupNote() { return t_lookupNote; }

void MgrCacheServ::ClearLookupNote() { t_lookupNote.clear(); }

KvtMgr* MgrCacheServ::Hand(MgrCache& entry, uint32_t key) {
  entry.AddSession(key);
  entry.Touch(Now());
  t_lookupNote = entry.GetNotes();
  return entry.GetMgr();
}

KvtMgr* MgrCacheServ::GetMgrCache(const char16_t* path, uint32_t key) {
  t_lookupNote.clear();
  if (IsEmpty(path)) return nullptr;
  RefreshCache();
  const std::u16string asked(path);
  const std::string canonical = MgrCacheCanonicalPath(asked);

  bool replacing = false;
  {
    std::unique_lock<std::mutex> lock(m_arrayLock);
    for (;;) {
      MgrCache* entry = FindEnabled(canonical);
      if (m_loading.count(canonical)) {
        // Another caller loads this file. While it waits for the file's
        // writer, the project loaded before serves; a first load is waited for.
        if (entry) {
          ++m_counts.hits;
          return Hand(*entry, key);
        }
        m_loadDone.wait(lock);
        continue;
      }
      if (entry && !entry->IsStale()) {
        ++m_counts.hits;
        return Hand(*entry, key);
      }
      replacing = entry != nullptr;
      break;  // not loaded, or its file changed: this caller loads it
    }
    m_loading.insert(canonical);
  }

  MgrFileStamp seen;
  std::unique_ptr<MgrCache> loaded = LoadEntry(asked, canonical, replacing, &seen);
  // What the caps let go is destroyed after the lock is released (declared before it).
  std::vector<std::unique_ptr<MgrCache>> gone;
  std::vector<std::unique_ptr<QSCache>> goneSets;
  DeferredLog log;
  std::lock_guard<std::mutex> lock(m_arrayLock);
  m_loading.erase(canonical);
  m_loadDone.notify_all();
  MgrCache* previous = FindEnabled(canonical);
  if (!loaded) {
    if (!previous) return nullptr;
    // A file that does not load (half written, damaged, changing while it
    // was read) never replaces the project loaded before: that one serves
    // until the file is no longer in the state the failed load read. The
    // stamp is the one read before that load, not a fresh one: a writer that
    // finished in between must still be loaded on the next request.
    previous->KeepFor(seen);
    log.Add(u"GetMgrCache: Reload failed, serving the project loaded before %s", previous->GetPath().c_str());
    const std::u16string& reason = DocLoadReason();
    KvtMgr* project = Hand(*previous, key);
    const std::u16string failure = HxFormat(u"reload of %s failed (%s): the project loaded before serves",
                                            asked.c_str(), reason.empty() ? u"not loaded" : reason.c_str());
    t_lookupNote = t_lookupNote.empty() ? failure : failure + u"; " + t_lookupNote;
    return project;
  }
  if (previous) {
    if (previous->GetSessionCount() == 0) {
      log.Add(u"GetMgrCache: Removed %s", previous->GetPath().c_str());
      for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].get() == previous) {
          RemoveAt(i);
          break;
        }
    } else {
      log.Add(u"GetMgrCache: Disabled %s", previous->GetPath().c_str());
      previous->Disable();
    }
  }
  ++m_counts.loads;
  KvtMgr* project = Hand(*loaded, key);
  NoteOpened(loaded->GetCanonical(), false);
  m_entries.push_back(std::move(loaded));
  // The new project may take the cache past its caps.
  Evict(Now(), false, &gone, &goneSets, log);
  return project;
}

namespace {

// A file written in the last second may still be being written: wait until
// two stamps a short interval apart agree (at most about two seconds).
MgrFileStamp QuietStamp(const std::string& canonical) {
  using namespace std::chrono;
  MgrFileStamp stamp;
  if (!MgrCacheFileStamp(canonical, &stamp)) return stamp;
  const int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  if (now - std::max(stamp.modified, stamp.changed) > 1000000000) return stamp;
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(milliseconds(50));
    MgrFileStamp later;
    if (!MgrCacheFileStamp(canonical, &later) || later == stamp) break;
    stamp = later;
  }
  return stamp;
}

// A file that replaces a project being served is trusted only once nothing
// has written it for longer than a writer pauses between two writes of one
// save (a busy disk, a copy over the network): until then the project loaded
// before serves. Waits at most kMostWait; a file that is written all that
// time is read and judged by its stamps as any other.
constexpr std::chrono::milliseconds kWriterPause{1500};
constexpr std::chrono::milliseconds kMostWait{6000};

void WaitUntilWritersPaused(const std::string& canonical) {
  using namespace std::chrono;
  const auto until = steady_clock::now() + kMostWait;
  for (;;) {
    MgrFileStamp stamp;
    if (!MgrCacheFileStamp(canonical, &stamp)) return;
    const int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // A write time ahead of the clock was set after the last write (a copy
    // that keeps its source's times): nothing is writing.
    const nanoseconds quiet(now - stamp.modified);
    if (quiet >= kWriterPause || quiet.count() < 0 || steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::min<nanoseconds>(kWriterPause - quiet, milliseconds(50)));
  }
}

}  // namespace

std::unique_ptr<MgrCache> MgrCacheServ::LoadEntry(const std::u16string& path, const std::string& canonical,
                                                   bool replacing, MgrFileStamp* seen) {
  // The stamp is read before the file and again after it, on every read: a
  // read that overlapped a write may hold the start of one version and the
  // rest of another, which can parse as a map that was never on disk, so it
  // is never kept. The file is read again once it is quiet; when it changes
  // during that read too, the load fails and the project loaded before, if
  // any, serves on.
  constexpr int kReads = 2;
  for (int attempt = 0;; ++attempt) {
    if (replacing) WaitUntilWritersPaused(canonical);
    const MgrFileStamp before = QuietStamp(canonical);
    *seen = before;
    auto project = std::make_unique<KvtMgr>(nullptr, 1);
    WriteLog(u"GetMgrCache: Loading Start %s", path.c_str());
    if (m_readHook) m_readHook(false);
    const BOOL read = project->LoadFile(path, nullptr, nullptr);
    if (m_readHook) m_readHook(true);
    if (!read) {
      // The reason stays recorded for this thread's caller.
      WriteLog(u"GetMgrCache: Load failed %s: %s", path.c_str(), DocLoadReason().c_str());
      return nullptr;
    }
    // A path with no stamp (not a plain file) has none before either.
    MgrFileStamp after;
    if (!MgrCacheFileStamp(canonical, &after)) after = MgrFileStamp{};
    if (!(after == before)) {
      WriteLog(u"GetMgrCache: Changed while loading %s", path.c_str());
      if (attempt + 1 < kReads) continue;
      DocSetLoadReason(u"the file changed each time it was read");
      WriteLog(u"GetMgrCache: Load failed %s: %s", path.c_str(), DocLoadReason().c_str());
      return nullptr;
    }
    MergeAddFolder(*project, path);
    project->SetPathName(path);
    // Tables whose outside database did not answer are served from the rows
    // stored with them: the log says so, once a table.
    std::u16string notes;
    for (const KvtFileStatus& status : project->GetFileStatusList())
      if (status.nError == kPrjErrDbLink && !status.strReason.empty()) {
        WriteLog(u"GetMgrCache: %s: %s", path.c_str(), status.strReason.c_str());
        notes += (notes.empty() ? u"" : u"; ") + status.strReason;
      }
    WriteLog(u"GetMgrCache: Loading OK %s", path.c_str());
    auto entry = std::make_unique<MgrCache>();
    entry->SetNotes(std::move(notes));
    entry->SetBytes(ProjectBytes(*project, before));
    entry->SetMgr(project.release(), path, canonical, before);
    return entry;
  }
}

void MgrCacheServ::SetReadHook(ReadHook hook) { m_readHook = std::move(hook); }

void MgrCacheServ::ReleaseMgr(const char16_t* path, uint32_t key) {
  if (IsEmpty(path)) return;
  const std::u16string asked(path);
  const std::string canonical = MgrCacheCanonicalPath(asked);
  DeferredLog log;
  std::lock_guard<std::mutex> lock(m_arrayLock);
  // The entry of that path holding the key, else the first of that path. A
  // file gone since loading no longer resolves: the path as asked finds it.
  size_t found = m_entries.size();
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const MgrCache* entry = m_entries[i].get();
    if (entry->GetCanonical() != canonical && entry->GetPath() != asked) continue;
    if (entry->HasSession(key)) {
      found = i;
      break;
    }
    if (found == m_entries.size()) found = i;
  }
  if (found != m_entries.size()) ReleaseAt(found, key, log);
}

void MgrCacheServ::ReleaseMgr(const KvtMgr* project, uint32_t key) {
  if (!project) return;
  DeferredLog log;
  std::lock_guard<std::mutex> lock(m_arrayLock);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i]->GetMgr() == project && m_entries[i]->HasSession(key)) return ReleaseAt(i, key, log);
}

void MgrCacheServ::ReleaseAt(size_t index, uint32_t key, DeferredLog& log) {
  MgrCache* entry = m_entries[index].get();
  log.Add(u"ReleaseMgr: ID[%05d] %s <%d>", static_cast<int>(key), entry->GetPath().c_str(),
          entry->GetSessionCount() - 1);
  entry->RemoveSession(key);
  entry->Touch(Now());
  if (entry->GetSessionCount() == 0 && entry->IsDisabled()) {
    log.Add(u"GetMgrCache: Disabled->Removed %s", entry->GetPath().c_str());
    RemoveAt(index);
  }
}

MgrProjectLock::MgrProjectLock(HxSharedMutex& lock, MgrUse use) {
  if (use == MgrUse::kRead) m_read = std::shared_lock<HxSharedMutex>(lock);
  else m_change = std::unique_lock<HxSharedMutex>(lock);
}

void MgrProjectLock::unlock() {
  if (m_read.owns_lock()) m_read.unlock();
  if (m_change.owns_lock()) m_change.unlock();
}

MgrProjectLock MgrCacheServ::LockProject(const KvtMgr* project, MgrUse kind) {
  HxSharedMutex* use = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_arrayLock);
    for (const auto& entry : m_entries)
      if (project && entry->GetMgr() == project) {
        use = &entry->UseLock();
        break;
      }
  }
  // Taken outside the array lock: a long render never holds up lookups.
  return use ? MgrProjectLock(*use, kind) : MgrProjectLock();
}

void MgrCacheServ::RenewStamp(const KvtMgr* project) {
  if (!project) return;
  std::string canonical;
  {
    std::lock_guard<std::mutex> lock(m_arrayLock);
    for (const auto& entry : m_entries)
      if (entry->GetMgr() == project && !entry->IsDisabled()) canonical = entry->GetCanonical();
  }
  MgrFileStamp written;
  if (canonical.empty() || !MgrCacheFileStamp(canonical, &written)) return;
  std::lock_guard<std::mutex> lock(m_arrayLock);
  for (const auto& entry : m_entries)
    if (entry->GetMgr() == project && !entry->IsDisabled()) entry->KeepFor(written);
}

void MgrCacheServ::RemoveAt(size_t index) {
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void MgrCacheServ::RefreshCache() {
  if (m_refreshing.test_and_set()) return;
  // The files are looked at outside the array lock (only one refresh runs at
  // a time): lookups and releases of other sessions do not wait for them.
  struct Looked {
    const MgrCache* entry;
    std::string canonical;
    MgrFileStamp stamp;
  };
  std::vector<Looked> looked;
  {
    std::lock_guard<std::mutex> lock(m_arrayLock);
    for (const auto& entry : m_entries)
      if (!entry->IsDisabled()) looked.push_back(Looked{entry.get(), entry->GetCanonical(), entry->GetStamp()});
  }
  std::vector<const MgrCache*> changed;
  for (const Looked& l : looked) {
    // Any other state of the file (newer, older, same time and another
    // size or inode) is loaded on the next request; a file gone is not.
    MgrFileStamp now;
    if (MgrCacheFileStamp(l.canonical, &now) && !(now == l.stamp)) changed.push_back(l.entry);
  }
  std::vector<std::unique_ptr<MgrCache>> gone;
  std::vector<std::unique_ptr<QSCache>> goneSets;
  DeferredLog log;
  {
    std::lock_guard<std::mutex> lock(m_arrayLock);
    for (size_t i = m_entries.size(); i-- > 0;) {
      MgrCache* entry = m_entries[i].get();
      if (entry->IsDisabled()) {
        if (entry->GetSessionCount() == 0) {
          log.Add(u"GetMgrCache: Disabled->Removed %s", entry->GetPath().c_str());
          RemoveAt(i);
        }
        continue;
      }
      // An entry looked at above that is still here and still stands for the
      // stamp it was compared with (a session's own save renews it). A
      // session that holds the project alone may be between placing its own
      // save and renewing the stamp: the first refresh after it let go judges
      // the file.
      const auto seen = std::find_if(looked.begin(), looked.end(), [&](const Looked& l) { return l.entry == entry; });
      if (std::find(changed.begin(), changed.end(), entry) != changed.end() && seen != looked.end() &&
          seen->stamp == entry->GetStamp() && !HeldForChange(*entry))
        entry->MarkStale();
    }
    const int64_t now = Now();
    const bool idle = now >= m_idleDue;
    if (idle) m_idleDue = now + 1;
    Evict(now, idle, &gone, &goneSets, log);
    if (m_limits.figuresSeconds > 0 && now >= m_figuresDue) {
      m_figuresDue = now + m_limits.figuresSeconds;
      if (ServerLogLevel() >= 10) {
        const MgrCacheFigures f = FiguresLocked();
        log.Add(u"MgrCacheServ: projects %d (%llu bytes), hits %llu, loads %llu, let go %llu; "
                u"quick-shape sets %d, hits %llu, let go %llu",
                f.projects, static_cast<unsigned long long>(f.bytes), static_cast<unsigned long long>(f.hits),
                static_cast<unsigned long long>(f.loads), static_cast<unsigned long long>(f.evictions), f.qshapes,
                static_cast<unsigned long long>(f.qshapeHits), static_cast<unsigned long long>(f.qshapeEvictions));
      }
    }
  }
  m_refreshing.clear();
}

bool MgrCacheServ::HeldForChange(MgrCache& entry) {
  // A try never waits: a thread that holds the lock itself only fails it.
  std::shared_lock held(entry.UseLock(), std::try_to_lock);
  return !held.owns_lock();
}

bool MgrCacheServ::InUse(MgrCache& entry) const {
  if (entry.GetSessionCount() > 0) return true;
  // A session that holds the entry's lock uses it whatever its count says.
  std::unique_lock held(entry.UseLock(), std::try_to_lock);
  return !held.owns_lock();
}

void MgrCacheServ::Evict(int64_t now, bool idle, std::vector<std::unique_ptr<MgrCache>>* projects,
                         std::vector<std::unique_ptr<QSCache>>* sets, DeferredLog& log) {
  const auto takeOut = [&](size_t i, const char16_t* why) {
    log.Add(u"GetMgrCache: %s, let go %s", why, m_entries[i]->GetPath().c_str());
    projects->push_back(std::move(m_entries[i]));
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    ++m_counts.evictions;
  };
  if (idle && m_limits.idleSeconds > 0)
    for (size_t i = m_entries.size(); i-- > 0;)
      if (now - m_entries[i]->LastUsed() >= m_limits.idleSeconds && !InUse(*m_entries[i])) takeOut(i, u"Unused");
  const auto over = [&] {
    uint64_t bytes = 0;
    for (const auto& entry : m_entries) bytes += entry->GetBytes();
    return (m_limits.maxProjects > 0 && m_entries.size() > static_cast<size_t>(m_limits.maxProjects)) ||
           (m_limits.maxBytes > 0 && bytes > m_limits.maxBytes);
  };
  while (over()) {
    size_t oldest = m_entries.size();
    for (size_t i = 0; i < m_entries.size(); ++i)
      if ((oldest == m_entries.size() || m_entries[i]->LastUsed() < m_entries[oldest]->LastUsed()) &&
          !InUse(*m_entries[i]))
        oldest = i;
    if (oldest == m_entries.size()) break;  // every project left is in use
    takeOut(oldest, u"Past the cache's size");
  }
  for (auto it = m_qshapes.begin(); idle && it != m_qshapes.end();) {
    QSCache& set = *it->second;
    const bool idle = set.GetSessionCount() == 0 && now - set.LastUsed() >= m_limits.qshapeIdleSeconds;
    if (!idle || set.HasUnsaved()) {
      ++it;
      continue;
    }
    log.Add(u"KvtQShape Cache: Unused, let go %s", set.GetPath().c_str());
    sets->push_back(std::move(it->second));
    it = m_qshapes.erase(it);
    ++m_counts.qshapeEvictions;
  }
}

void MgrCacheServ::SetLimits(const MgrCacheLimits& limits) {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  m_limits = limits;
}

void MgrCacheServ::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  m_clock = clock ? clock : &SteadySeconds;
  // Times due on the old clock mean nothing on the new one.
  m_idleDue = 0;
  m_figuresDue = 0;
  m_sweepDue = 0;
}

MgrCacheFigures MgrCacheServ::FiguresLocked() const {
  MgrCacheFigures f = m_counts;
  f.projects = static_cast<int>(m_entries.size());
  for (const auto& entry : m_entries) f.bytes += entry->GetBytes();
  f.qshapes = static_cast<int>(m_qshapes.size());
  return f;
}

MgrCacheFigures MgrCacheServ::Figures() const {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  return FiguresLocked();
}

int MgrCacheServ::GetEntryCount() const {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  return static_cast<int>(m_entries.size());
}

int MgrCacheServ::GetQShapeEntryCount() const {
  std::lock_guard<std::mutex> lock(m_arrayLock);
  return static_cast<int>(m_qshapes.size());
}

int MgrCacheServ::GetSessionCount(const char16_t* path) const {
  if (IsEmpty(path)) return -1;
  const std::string canonical = MgrCacheCanonicalPath(path);
  std::lock_guard<std::mutex> lock(m_arrayLock);
  const MgrCache* entry = FindEnabled(canonical);
  return entry ? entry->GetSessionCount() : -1;
}
