// Shared layers: entering and leaving multi-user mode, the save that merges
// this layer into its shared file under the cross-process lock, and change
// tracking with the merge of a tracked copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbMultiUser.h"
#include "layer/KvtLayer.h"
#include "layer/io/LayerFiles.h"
#include "layer/multiuser/MergeUpdate.h"
#include "layer/multiuser/MultiUserSave.h"
#include "util/HxFileOps.h"
#include "util/HxFileSem.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

std::atomic<LayerFileReplace> g_replace{nullptr};

// The merged file `from` over the shared file `to`, both names in the held folder.
int ReplaceFile(const HxRoadFile& folder, const std::string& from, const std::string& to) {
  // Read once, so that the null test and the call see the same function even if
  // KvtLayerSetFileReplace exchanges it in between.
  const LayerFileReplace replace = g_replace.load();
  if (!replace) return ::renameat(folder.Folder(), from.c_str(), folder.Folder(), to.c_str());
  const std::string at = HxRoadFdPath(folder.Folder()) + "/";
  return replace((at + from).c_str(), (at + to).c_str());
}

// The polygon table gets the hidden DateTime field "@TimeStamp@" that its
// record-change stamping writes.
void AddTimeStampField(KvtLayer& layer) {
  KvtDb* table = layer.GetDb(KIND_POL);
  if (!table || table->FindField(u"@TimeStamp@") >= 0) return;
  table->AddFieldNamed(kFtDateTime, u"@TimeStamp@", 0, 16);
  if (KvtDbField* f = table->GetField(table->FindField(u"@TimeStamp@"))) {
    for (int view = 0; view < 4; ++view) f->Hide[view] = 1;  // window, inquiry, menu, search
    f->Qdisp = 1;
  }
}

constexpr int kBaselineKinds[] = {KIND_NODE, KIND_ARC, KIND_PNT, KIND_POL, KIND_NRMPNT,
                                  KIND_UNION_ARC, KIND_UNION_NODE, KIND_UNION_POL, KIND_UNION_PNT};
// The position in these two arrays is the slot in TrackingStart: counts[1] holds the arcs and
// unionCounts[1] the union nodes. StartTimeTracking writes by it and MergeTracked reads by it, so
// a new order must hold for both.
constexpr int kMarkKinds[4] = {KIND_NODE, KIND_ARC, KIND_PNT, KIND_POL};
constexpr int kUnionKinds[4] = {KIND_UNION_ARC, KIND_UNION_NODE, KIND_UNION_POL, KIND_UNION_PNT};

// A new GUID in registry form, braces included.
std::u16string NewGuidText() {
  std::random_device device;
  std::mt19937_64 mix((static_cast<uint64_t>(device()) << 32) ^ device() ^
                      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const uint64_t a = mix(), b = mix();
  const unsigned d1 = static_cast<unsigned>(a >> 32);
  const unsigned d2 = static_cast<unsigned>((a >> 16) & 0xFFFF);
  // The fixed top bits mark a random (version 4) GUID: a low part of 0xABCD keeps 0xBCD and
  // becomes 0x4BCD, and d4 falls in 0x8000 to 0xBFFF.
  const unsigned d3 = static_cast<unsigned>((a & 0x0FFF) | 0x4000);
  const unsigned d4 = static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000);
  const unsigned long long d5 = b & 0xFFFFFFFFFFFFull;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", d1, d2, d3, d4, d5);
  return std::u16string(text, text + 38);
}

int64_t PerformanceCounter() {
  return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// A byte copy of `from` at `to` with its mode (for folders that refuse hard
// links), both names beneath the folder descriptor, never through a link.
bool CopyWhole(int folder, const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with that name; fstat then turns away
  // whatever is not a regular file.
  const int in = HxRoadOpenBeneath(folder, from, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL refuses an existing name, so MakeBackup has to remove the old backup first.
  const int out = HxRoadOpenBeneath(folder, to, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  // fsync and close stand before `ok` in their tests, so both run after a failed copy as well, and
  // an error that shows up only there still spoils the result.
  ok = ::fsync(out) == 0 && ok;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlinkat(folder, to.c_str(), 0);
  return ok;
}

// The backup of the shared file: a hard link, or a copy where links are refused.
int MakeBackup(int folder, const std::string& shared, const std::string& backup) {
  ::unlinkat(folder, backup.c_str(), 0);
  // linkat fails on an existing name, hence the removal before it. The link shares the old file's
  // data, and since the save later replaces the name and does not write into the file, the backup
  // keeps the old content.
  if (::linkat(folder, shared.c_str(), folder, backup.c_str(), 0) == 0) return 1;
  return CopyWhole(folder, shared, backup) ? 1 : 0;
}

}  // namespace

void KvtLayerSetFileReplace(LayerFileReplace replace) { g_replace = replace; }

int BindMultiUserFile(KvtLayer& layer, const std::u16string& path) {
  if (path.empty()) {
    layer.SetPathName(u"");
    layer.SetMultiUserFlag(0);
    return 1;
  }
  // An existing file is never taken over.
  if (HxFileExists(path.c_str())) return 0;
  AddTimeStampField(layer);
  for (const int kind : kBaselineKinds)
    layer.SetStoredCount(kind, layer.GetTableCount(kind) > 0 ? layer.GetTableCount(kind) : 0);
  layer.SetMultiUserFlag(1);
  if (!layer.Save(path)) {
    layer.SetMultiUserFlag(0);
    return 0;
  }
  layer.SetPathName(path);
  return 1;
}

// Works in the order lock, read, merge, write aside, replace. Up to the replacement the shared
// file is only read, so an earlier failure leaves its content as it was. `layer` is the source of
// the merge and T the target: what gets written is T, and a caller that wants the combined layer
// asks for `merged`.
int MultiUserSave(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress, KvtLayer** merged) {
  if (error) *error = 0;
  if (merged) *merged = nullptr;
  MULog(progress, u"MU 開始");
  // Lives to the end of the function, so the lock spans the whole read, merge and replacement.
  HxSemaphore lock(path.c_str());
  if (!lock.IsHeld()) {
    MULog(progress, u"MU セマフォー[%s] 取得 NG", path.c_str());
    if (error) *error = 106;
    return 0;
  }
  MULog(progress, u"MU セマフォー[%s] 取得 OK", path.c_str());
  std::unique_ptr<HxFile> file(HxOpenReadHxFile(path.c_str(), kHxOpenReadExclusive));
  if (!file) {
    MULog(progress, u"MU OpenRead %s NG", path.c_str());
    if (error) *error = 106;
    return 0;
  }
  MULog(progress, u"MU OpenRead %s OK", path.c_str());

  // T: the shared file's copy, read with its element IDs as stored.
  auto T = std::make_unique<KvtLayer>();
  T->SetPackOnLoad(0);
  T->SetPathName(path);
  file->SeekToBegin();
  const BOOL read = ReadBinary(*T, file.get(), error, progress);
  // The exclusive handle is closed before T takes its own lock below; the semaphore covers the gap
  // between the two.
  file.reset();
  if (!read) {
    MULog(progress, u"MU pNew->Read %s NG", path.c_str());
    return 0;
  }
  MULog(progress, u"MU pNew->Read %s OK", path.c_str());
  T->SetPathName(path);
  if (!T->LockFile(KvtLockExclusive)) {
    MULog(progress, u"MU pNew->LockFile(2) %s NG", path.c_str());
    if (error) *error = 107;
    return 0;
  }
  MULog(progress, u"MU pNew->LockFile(2) %s OK", path.c_str());
  if (progress) progress->SetPos(0);
  if (!MergeUpdate(layer, *T, progress)) {
    MULog(progress, u"MU _MergeUpdate %s NG", path.c_str());
    T->LockFile(KvtLockNone);
    // Code 0 with a result of 0 tells the caller that the merge was stopped, not that a file
    // operation failed.
    if (error) *error = 0;
    return 0;
  }
  MULog(progress, u"MU _MergeUpdate %s OK", path.c_str());
  if (!CoordInfo::IsSameData(T->GetCoordInfo(), layer.GetCoordInfo(), 7)) T->CoordInfo::SetData(layer.GetCoordInfo());
  if (progress) progress->SetPos(0);
  T->SetMultiUserFlag(1);

  bool ok = false;
  {
    HxOpenWriteModeScope writeMode(1);
    HxPathParts parts(path.c_str());
    // Both names lie in the shared file's folder, with "-" or "-bak" put after the base name. The
    // replacement needs this: rename works only within one file system, and both names are
    // resolved beneath one folder descriptor.
    const std::u16string temp =
        HxFormat(u"%s%s%s-%s", parts.Drive(), parts.Folder(), parts.Name(), parts.Extension());
    const std::u16string backup =
        HxFormat(u"%s%s%s-bak%s", parts.Drive(), parts.Folder(), parts.Name(), parts.Extension());
    layer.SetCurrentFilePath(temp);
    if (!T->SaveByMode(temp, 0, error, progress)) {
      MULog(progress, u"MU pNew->_Save %s NG", temp.c_str());
      HxDeleteFile(temp.c_str(), 0);
    } else {
      MULog(progress, u"MU pNew->_Save %s OK", temp.c_str());
      T->SetSaveTime(KvtBase::NowAsOleDate());
      // The shared file's folder held once, opened without following a link:
      // the backup, the hand-over and the replacement happen beneath it.
      const std::string sharedOs = HxOsPath(path);
      const size_t cut = sharedOs.rfind('/');
      const HxRoadFile folder =
          cut == std::string::npos ? HxRoadFile() : HxRoadHoldFolder(HxU16FromUtf8(sharedOs.substr(0, cut + 1)));
      const auto lastName = [](const std::u16string& name) {
        const std::string os = HxOsPath(name);
        return os.substr(os.rfind('/') + 1);
      };
      // This `merged` is a file name and hides the parameter of that name until the block ends.
      const std::string shared = lastName(path), merged = lastName(temp), kept = lastName(backup);
      // The shared file's mode and owner go to the merged file.
      struct stat st {};
      // A link or a special file under the shared name leaves `known` false, which skips the
      // backup and the transfer of mode and owner.
      const bool known = folder && ::fstatat(folder.Folder(), shared.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(st.st_mode);
      // T's lock goes before the name is replaced; from here on the semaphore alone keeps other
      // multi-user saves out.
      const int unlocked = T->LockFile(KvtLockNone) ? 1 : 0;
      MULog(progress, u"MU pNew->LockFile(0) res = %d", unlocked);
      const int backedUp = known ? MakeBackup(folder.Folder(), shared, kept) : 0;
      MULog(progress, u"MU リネーム [%s]=>[%s] res = %d", path.c_str(), backup.c_str(), backedUp);
      if (known) {
        ::fchmodat(folder.Folder(), merged.c_str(), st.st_mode & 07777, 0);
        if (::fchownat(folder.Folder(), merged.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
          // Only the owner's group or a privileged process may hand a file on.
        }
      }
      // The merged file replaces the shared one in one step: the shared file
      // is whole, old or new, at every moment.
      if (!folder || ReplaceFile(folder, merged, shared) != 0) {
        MULog(progress, u"MU リネーム [%s]=>[%s] NG", temp.c_str(), path.c_str());
        if (error) *error = 111;
      } else {
        MULog(progress, u"MU リネーム [%s]=>[%s] OK", temp.c_str(), path.c_str());
        // Only now does the layer count as saved; its stamp is taken from the file that has just
        // come into place.
        layer.SetModified(FALSE);
        layer.SetPathName(path);
        layer.SetFileStamp(path);
        const std::u16string work = layer.GetWorkFile();
        if (!work.empty()) {
          MULog(progress, u"MU Delete Backup");
          HxDeleteFile(work.c_str(), 0);
          layer.SetWorkFile(u"");
        }
        ok = true;
      }
    }
  }
  if (!ok) {
    // Needed for a failed SaveByMode, which leaves T still locked; after a failed replacement the
    // lock has already been released.
    T->LockFile(KvtLockNone);
    MULog(progress, u"MU return NG");
    return 0;
  }
  T->LockFile(KvtLockNone);
  MULog(progress, u"MU pNew->LockFile(0)");
  if (merged) {
    // T was written under the temporary name, so path and stamp are set to the shared file before
    // the caller takes ownership. Without `merged`, T is destroyed on return.
    T->SetPathName(path);
    T->SetFileStamp(path);
    T->SetModified(FALSE);
    *merged = T.release();
  }
  MULog(progress, u"MU return OK");
  return 1;
}

int StartTimeTracking(KvtLayer& layer) {
  AddTimeStampField(layer);
  KvtLayer::TrackingStart start;
  // Whole seconds: two starts within one second get the same startTime, and the counter tells them
  // apart.
  start.startTime = static_cast<int64_t>(std::time(nullptr));
  start.counter = PerformanceCounter();
  for (int i = 0; i < 4; ++i) {
    start.counts[i] = std::max(0, layer.GetTableCount(kMarkKinds[i]));
    start.unionCounts[i] = std::max(0, layer.GetTableCount(kUnionKinds[i]));
  }
  layer.SetTrackingStart(start);
  layer.SetTimeTracking(1);
  layer.SetKey(u"@LTMID", NewGuidText().c_str());
  return 1;
}

int StopTimeTracking(KvtLayer& layer) {
  layer.SetTimeTracking(0);
  return 1;
}

int MergeTracked(KvtLayer& layer, KvtLayer* copy, HxProgress* progress) {
  if (!copy) return 0;
  if (!copy->IsTimeTracking()) return -9;
  // Equal time and counter show that both layers come from the same tracking start. The checks
  // come before any count is changed, so a refused merge leaves both layers untouched.
  if (copy->GetTrackStartTime() != layer.GetTrackStartTime()) return -2;
  if (copy->GetTrackCounter() != layer.GetTrackCounter()) return -3;
  for (KvtLayer* each : {&layer, copy}) {
    const KvtLayer::TrackingStart& marks = each->GetTrackingStart();
    // The stored counts go back to those at the start of tracking: with 100 arcs then and 120 now,
    // the stored count for arcs is 100, not 120.
    for (int i = 0; i < 4; ++i) each->SetStoredCount(kMarkKinds[i], marks.counts[i]);
  }
  const KvtLayer::TrackingStart& marks = layer.GetTrackingStart();
  for (int i = 0; i < 4; ++i) layer.SetStoredCount(kUnionKinds[i], marks.unionCounts[i]);
  // The copy is the source, the layer the target; MergeUpdate's 1 becomes 0 and its 0 becomes -1.
  return MergeUpdate(*copy, layer, progress) ? 0 : -1;
}
