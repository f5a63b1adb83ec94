// The project cache: every project a session asks for is loaded once per
// cache instance and shared by the sessions of that instance. A project whose
// file changes on disk (any change of its stamp: device, inode, size,
// modification or change time) is loaded again on the next request, once,
// when nothing has written the file for longer than a writer pauses (the old
// project serves every request until then); the old project is taken out of
// service and deleted when its last session lets go. A session's own save
// over the project's file renews the stamp and is not loaded again. A read during which the
// file changed is never served (it may hold parts of two versions). A reload
// that fails leaves the old project serving. The same object keeps the quick-shape sets
// the sessions share.
//
// The cache has a size and an age (MgrCacheLimits): a project no session
// holds is let go once it has been unused for the idle time, and the least
// recently used of them while the cache holds more projects or bytes than
// its caps; a project a session holds or has locked is never let go. A
// quick-shape set no session holds is let go after its own idle time (one
// whose changes could not be saved to its file stays). Lookups of a set go by a hash of its path.
// Requests let go of what is past its age; so does the idle timer, when
// started, with none coming. The timer also runs the sweep it is given
// (SetSweep) of the folders the cache has opened.
//
// Two instances: the started one (InitServ / RestServ / Started()) serves
// every class of a started server, "KvtSv1.Auto" included, so that one file
// is one entry whichever class names it; Static() serves the "KvtSv1.Auto"
// objects while none is started.
//
// Paths are compared in their canonical form (drive mapping, then the road's
// resolved path, HxRoadCanonical; the mapped path as given when it cannot be
// resolved), exactly: every
// spelling of one file shares an entry, two files that differ only in case
// never do. Log lines keep the path as it was asked for.
//
// Use by a session:
//   KvtMgr* project = cache.GetMgrCache(path, key);    // loads on a miss
//   { MgrProjectLock lock = cache.LockProject(project, MgrUse::kRead);  // paint / query
//     ... }
//   { MgrProjectLock lock = cache.LockProject(project);  // edit, save, merge: alone
//     ... }
//   cache.ReleaseMgr(path, key);
// The project stays alive between GetMgrCache and ReleaseMgr. A caller that
// asks for a path while another caller loads it waits for that load, or takes
// the project loaded before when one serves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/ProjectUse.h"
#include "util/HxSharedMutex.h"

class KvtMgr;
class KvtQShape;
class MgrCache;
struct MgrFileStamp;
class QSCache;
class HxRoadFile;

// A session's hold on one project entry's reader-writer lock, shared or
// alone; owns nothing when the project is not one of the cache's.
class MgrProjectLock {
public:
  MgrProjectLock() = default;
  MgrProjectLock(HxSharedMutex& lock, MgrUse use);
  bool owns_lock() const { return m_read.owns_lock() || m_change.owns_lock(); }
  // True while the hold excludes every other session.
  bool IsChange() const { return m_change.owns_lock(); }
  void unlock();

private:
  std::shared_lock<HxSharedMutex> m_read;
  std::unique_lock<HxSharedMutex> m_change;
};

// The size and age of a cache ("SvApp" settings, see MgrCacheLimitsFromSettings).
struct MgrCacheLimits {
  int idleSeconds = 1800;           // a project unused this long is let go; 0: never for its age
  int maxProjects = 200;            // projects kept; beyond, the least recently used go; 0: no cap
  uint64_t maxBytes = 4096ULL << 20;  // file bytes of the projects kept; 0: no cap
  int qshapeIdleSeconds = 60;       // a quick-shape set no session holds is let go after this; 0: at once
  int figuresSeconds = 60;          // the figures go to the daily log this often (at DebugLevel 10 and up)
};
// The limits as the settings give them ("SvApp": "CacheIdleSeconds",
// "CacheMaxProjects", "CacheMaxMB", "QShapeIdleSeconds").
MgrCacheLimits MgrCacheLimitsFromSettings();

// What a cache holds and has done.
struct MgrCacheFigures {
  int projects = 0;
  uint64_t bytes = 0;
  uint64_t hits = 0, loads = 0, evictions = 0;
  int qshapes = 0;
  uint64_t qshapeHits = 0, qshapeEvictions = 0;
};

class MgrCacheServ {
public:
  MgrCacheServ();
  ~MgrCacheServ();  // destroys every entry whatever its sessions
  MgrCacheServ(const MgrCacheServ&) = delete;
  MgrCacheServ& operator=(const MgrCacheServ&) = delete;

  // The instance of the "KvtSv1.Auto" objects. It lives until the process
  // ends; its projects are not destroyed at exit (they hold nothing unsaved).
  static MgrCacheServ& Static();
  // The started instance: InitServ makes it (once) and logs, RestServ
  // deletes it with all its entries and logs; Started() is null outside.
  static void InitServ();
  static void RestServ();
  static MgrCacheServ* Started();

  // The project of the path registered for the session, loading it on a
  // miss; null for a null or empty path or a project that does not load.
  KvtMgr* GetMgrCache(const char16_t* path, uint32_t key);
  // What the project this thread's last GetMgrCache handed out should be
  // told with: that it is the project loaded before because its changed file
  // did not load (and why), and the tables whose outside database did not
  // answer when it was loaded (and why); empty when there is nothing to say.
  static const std::u16string& LastLookupNote();
  // Forgets that note, before a page asks a project source for its project:
  // a source other than the cache leaves it as another project's lookup set it.
  static void ClearLookupNote();
  // Ends the session's use of the project of that path.
  void ReleaseMgr(const char16_t* path, uint32_t key);
  // Ends the session's use of a project this cache handed it, without
  // resolving its path again.
  void ReleaseMgr(const KvtMgr* project, uint32_t key);
  // Locks the entry of a project this cache handed out (the caller holds a
  // session on it): shared for paints, searches, tips and inquiries, alone
  // (the default) for members that change the project.
  MgrProjectLock LockProject(const KvtMgr* project, MgrUse use = MgrUse::kChange);

  // A session wrote the project this cache handed it over the project's own
  // file, holding the entry alone: the entry stands for the file as written
  // from now on, so the save is not taken for a change and loaded again.
  void RenewStamp(const KvtMgr* project);

  // Quick-shape sets: loaded or created once per path, kept until the
  // instance is deleted; made by the service record's maker
  // (EngineServices::QShapeSets), null while it has none.
  // With `readFrom`, a new set is read from that file the road opened (none
  // read when it is not open), never from `path` by its name.
  KvtQShape* GetQShapeCache(const char16_t* path, uint32_t key, const HxRoadFile* readFrom = nullptr);
  QSCache* FindQShapeCache(const char16_t* path, uint32_t key);
  void ReleaseQShape(const char16_t* path, uint32_t key);

  // Marks projects whose file changed since they were loaded, removes
  // the disabled ones no session holds, lets go of what the limits say and
  // logs the figures when they are due.
  void RefreshCache();

  // A thread that refreshes the cache once a second, so that what has been
  // idle past its time is let go with no request coming (a server starts
  // it); stopped by StopIdleTimer or the destructor. Starting it twice
  // keeps one.
  void StartIdleTimer();
  void StopIdleTimer();

  // What the idle timer sweeps: the folders of the projects and quick-shape
  // sets this cache has opened (canonical system paths, kept after they are
  // let go), and the files of the sets it has opened and holds no longer.
  struct SweepList {
    std::vector<std::string> folders;
    std::vector<std::string> idleSetFiles;
  };
  SweepList SweepFolders() const;
  // A sweep the idle timer runs on its own thread, once every `everySeconds`
  // of the cache's clock from now (at once after SetClock); null: none.
  using Sweep = std::function<void(const MgrCacheServ&)>;
  void SetSweep(Sweep sweep, int everySeconds);

  void SetLimits(const MgrCacheLimits& limits);
  MgrCacheFigures Figures() const;
  // Seconds of a steady clock; replaceable for tests (null: the real one).
  using Clock = int64_t (*)();
  void SetClock(Clock clock);

  // Called just before a project's file is read (false) and just after
  // (true), on the loading thread; for tests that change the file while it
  // is read. Set while no lookup runs; null: none.
  using ReadHook = std::function<void(bool after)>;
  void SetReadHook(ReadHook hook);

  // For tests and statistics.
  int GetEntryCount() const;
  int GetQShapeEntryCount() const;
  // The session count of the serving (enabled) entry of the path; -1 when none.
  int GetSessionCount(const char16_t* path) const;

private:
  class DeferredLog;
  MgrCache* FindEnabled(const std::string& canonical) const;
  // Registers the session on the entry and says the entry's notes to this thread.
  KvtMgr* Hand(MgrCache& entry, uint32_t key);
  // The session's release of entry `index` (the array lock held); its log
  // lines are written after the lock.
  void ReleaseAt(size_t index, uint32_t key, DeferredLog& log);
  QSCache* FindQShape(const std::string& canonical) const;
  // Loads outside every lock; the entry is filled, or null when loading failed.
  // `seen` is the file's stamp before the last read (what a failed load read).
  // `replacing`: a project of that file serves now and serves on while the
  // file is still being written.
  std::unique_ptr<MgrCache> LoadEntry(const std::u16string& path, const std::string& canonical, bool replacing,
                                      MgrFileStamp* seen);
  void MergeAddFolder(KvtMgr& project, const std::u16string& path);
  void RemoveAt(size_t index);
  bool InUse(MgrCache& entry) const;
  // A session holds the entry alone, or waits to.
  static bool HeldForChange(MgrCache& entry);
  // Under the array lock: takes out what the limits let go (destroyed by
  // the caller outside the lock): the projects past the caps, and with
  // `idle` the projects and sets unused for their idle times.
  void Evict(int64_t now, bool idle, std::vector<std::unique_ptr<MgrCache>>* projects,
             std::vector<std::unique_ptr<QSCache>>* sets, DeferredLog& log);
  MgrCacheFigures FiguresLocked() const;
  int64_t Now() const { return m_clock(); }

  // Runs the sweep when it is due (the timer's thread).
  void SweepWhenDue();
  // Notes the folder of a project or set file this cache opened, and the
  // file of a set (array lock held).
  void NoteOpened(const std::string& canonical, bool set);

  std::atomic_flag m_refreshing = ATOMIC_FLAG_INIT;
  std::mutex m_timerLock;
  std::condition_variable m_timerWake;
  bool m_timerStop = false;
  std::thread m_timer;
  std::vector<std::unique_ptr<MgrCache>> m_entries;
  std::unordered_map<std::string, std::unique_ptr<QSCache>> m_qshapes;  // by canonical path
  MgrCacheLimits m_limits;
  Clock m_clock;
  MgrCacheFigures m_counts;  // the counters (hits, loads, evictions)
  int64_t m_figuresDue = 0;
  int64_t m_idleDue = 0;  // the idle passes run at most once a second of the clock
  mutable std::mutex m_arrayLock;
  // Canonical paths being loaded now, and the signal that one finished.
  std::set<std::string> m_loading;
  std::condition_variable m_loadDone;
  ReadHook m_readHook;
  Sweep m_sweep;
  int m_sweepSeconds = 0;
  int64_t m_sweepDue = 0;
  std::set<std::string> m_openedFolders, m_openedSets;
};

// The canonical form of a path that the cache compares. With `foldCase` a
// name not found as written is looked for under another spelling (which
// reads its folder); without, the name is taken as written (quick-shape
// sets, whose files are made new for each session).
std::string MgrCacheCanonicalPath(const std::u16string& path, bool foldCase = true);
// The last-write time of a system path as nanoseconds since 1970; 0 when it
// cannot be read.
int MgrCacheFileTime(const std::string& osPath, uint64_t* time);
