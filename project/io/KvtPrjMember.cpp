#include "project/io/KvtPrjMember.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <type_traits>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "doc/DocError.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"
#include "util/HxFileSearch.h"
#include "util/HxNumberedName.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

std::u16string KvtPrjReadPath(const KvtMgr& mgr) {
  const std::u16string io = mgr.GetLastIoPath();
  return io.empty() ? mgr.GetPathName() : io;
}

std::u16string KvtPrjDbLinkText(KvtDb& table) {
  const KvtDbDaoLink& dao = table.GetDaoLink();
  if (dao.Mode != 0 || !dao.Path.empty()) return dao.Path;
  return table.GetAdoLink().Connect;
}

namespace {

// The path the project is read from or written to (its temporary file sits
// in the same folder).
std::u16string ProjectPath(const KvtMgr& mgr) { return KvtPrjReadPath(mgr); }

// The lock request after loading: the stored mode, or a shared probe.
void RequestLock(KvtBase& doc, int lockMode, KvtFileStatus& status) {
  status.nLockMode = lockMode;
  if (lockMode != 0) {
    status.nLockResult = doc.LockFile(lockMode);
    doc.SetLockModeValue(lockMode);
  } else {
    status.nLockResult = doc.LockFile(KvtLockShared);
    doc.LockFile(KvtLockNone);
  }
}

// A member of a network-linked project, read from the remote data its
// source gives for the path; 0 (error set) when nothing came back.
template <class T, class InfoReader>
int ReadFromNet(KvtMgr& mgr, T& doc, const std::u16string& path, int flags, int info, HxProgress* progress,
                int* error, InfoReader&& readInfo) {
  std::unique_ptr<CFile> file(mgr.OpenNetFile(path.c_str(), flags, progress));
  if constexpr (std::is_same_v<T, KvtLayer>)
    HxLogPrint(u"KvtMgr::_Read& GetDataByNet path=<%s> return pFile=%p", path.c_str(),
               static_cast<const void*>(file.get()));
  if (!file) {
    if (error) *error = KvtErrOpen;
    return 0;
  }
  file->SeekToBegin();
  const int ok = info ? readInfo(doc, file.get(), error) : doc.ReadBinary(file.get(), error, progress);
  if (ok) doc.SetPathName(path);
  return ok;
}

int NoInfoReader(KvtBase&, CFile*, int*) { return 0; }

// The lock of a member read by path the older way.
void LockOlder(KvtBase& doc, int lockMode, KvtFileStatus& status) {
  status.bLoaded = 1;
  status.nLockMode = lockMode;
  status.nLockResult = KvtPrjLockOlderMember(doc, lockMode);
}

// A layer or table by path, the current reader's way.
template <class T, class InfoLoader>
std::unique_ptr<T> LoadLayerOrTable(KvtMgr& mgr, const std::u16string& stored, int visible, int lockMode, int defer,
                                    int info, HxProgress* progress, KvtFileStatus& status, InfoLoader&& loadInfo) {
  const KvtResolvedPath resolved = KvtPrjResolveReference(mgr, stored, true, status);
  auto doc = std::make_unique<T>();
  doc->SetPassword(mgr.GetPassword(), mgr.GetProtectMode());
  int error = 0;
  if (mgr.IsNetLinked()) {
    auto readInfo = [](T& member, CFile* file, int* code) { return member.ReadInfo(file, code); };
    HxProgress* fetchProgress = std::is_same_v<T, KvtDb> ? nullptr : progress;
    if (!ReadFromNet(mgr, *doc, status.strRealPath, 0, info, fetchProgress, &error, readInfo)) {
      status.nError = error;
      return nullptr;
    }
    doc->SetVisible(visible);
    status.bLoaded = 1;
    return doc;
  }
  if (!KvtPrjMayOpen(resolved, &error)) {
    status.nError = error;
    return nullptr;
  }
  const KvtPrjOpenScope open(resolved);
  if (info || (defer && !visible)) {
    if (!loadInfo(*doc, status.strRealPath, &error)) {
      status.nError = error;
      return nullptr;
    }
    doc->SetVisible(visible);
    doc->SetPathName(stored);
    RequestLock(*doc, lockMode, status);
    if (!info) doc->SetLoadState(KvtLoadDeferred);
    status.bLoaded = 1;
    return doc;
  }
  const int ok = doc->LoadFile(status.strRealPath, &error, progress);
  if (!ok && !(std::is_same_v<T, KvtDb> && error == KvtErrDbRefresh)) {
    status.nError = error;
    return nullptr;
  }
  status.nError = ok ? 0 : error;
  if constexpr (std::is_same_v<T, KvtDb>) {
    // A table whose outside-database link was not refreshed names that
    // database in its status, not its own file.
    if (!ok) status.strPath = KvtPrjDbLinkText(*doc);
  }
  if (!ok) status.strReason = DbTakeStaleLink();
  if (!mgr.GetRelativePaths()) doc->MakePathAbsolute(ProjectPath(mgr));
  doc->SetVisible(visible);
  RequestLock(*doc, lockMode, status);
  status.bLoaded = 1;
  return doc;
}

std::unique_ptr<KvtLayer> LoadCurrent(KvtMgr& mgr, const KvtPrjMemberRef<KvtLayer>& ref, KvtFileStatus& status) {
  status.nKind = 2;
  return LoadLayerOrTable<KvtLayer>(mgr, ref.strStored, ref.nVisible, ref.nLockMode, mgr.GetDeferLayerLoad(),
                                    ref.nInfo, ref.pProgress, status,
                                    [](KvtLayer& layer, const std::u16string& path, int* error) {
                                      return layer.LoadInfoFile(path, 0, error);
                                    });
}

std::unique_ptr<KvtDb> LoadCurrent(KvtMgr& mgr, const KvtPrjMemberRef<KvtDb>& ref, KvtFileStatus& status) {
  status.nKind = 3;
  std::unique_ptr<KvtDb> db =
      LoadLayerOrTable<KvtDb>(mgr, ref.strStored, ref.nVisible, ref.nLockMode, mgr.GetDeferDbLoad(), ref.nInfo,
                              ref.pProgress, status, [](KvtDb& table, const std::u16string& path, int* error) {
                                return table.ReadInfoFromPath(path, error);
                              });
  if (db && (ref.nInfo || (mgr.GetDeferDbLoad() && !ref.nVisible))) db->SetPathName(status.strPath);
  return db;
}

// A fresh member of the class for a network fetch, with the project's password.
template <class T>
std::unique_ptr<T> NewFetched(KvtMgr& mgr) {
  std::unique_ptr<T> fresh;
  if constexpr (std::is_same_v<T, KvtMgr>) fresh = std::make_unique<KvtMgr>(nullptr, 1);
  else fresh = std::make_unique<T>();
  fresh->SetPassword(mgr.GetPassword(), mgr.GetProtectMode());
  return fresh;
}

}  // namespace

std::u16string KvtPrjStoredReference(const KvtMgr& mgr, const std::u16string& path, bool alias, bool relative) {
  std::u16string stored = alias ? mgr.GetStoredPathName(path) : path;
  if (relative && mgr.GetRelativePaths() && !stored.empty()) {
    const std::u16string base = ProjectPath(mgr);
    if (!base.empty()) stored = HxRelativePath(base.c_str(), 0, stored.c_str(), 0);
  }
  return stored;
}

namespace {

// A project read without a file of its own has no home: there a relative
// path (which would be taken from the process's current folder) is refused,
// an absolute one is not judged.
bool HomelessMayOpen(const std::u16string& stored, const std::string& os) {
  return !HxRoadCanonical(os).empty() && HxOsPath(stored).starts_with('/');
}

}  // namespace

KvtResolvedPath KvtPrjResolveReference(const KvtMgr& mgr, const std::u16string& stored, bool numbered,
                                       KvtFileStatus& status) {
  KvtResolvedPath resolved;
  resolved.strStored = stored;
  status.strPath = stored;
  if (numbered && mgr.GetGeneration() > 0) HxNumberedFileName(status.strPath, stored.c_str(), mgr.GetGeneration(), 1);
  if (HxIsUrl(status.strPath.c_str()) || mgr.IsNetLinked()) {
    status.strRealPath = status.strPath;
    resolved.strPath = status.strRealPath;
    return resolved;
  }
  const std::u16string base = ProjectPath(mgr);
  // The search's look-ups are kept, so the path it settles on is not looked up again.
  HxOsPathScope searched(true);
  status.strRealPath = HxSearchFile(status.strPath.c_str(), base.c_str());
  resolved.strPath = status.strRealPath;
  if (!resolved.strPath.empty() && !HxIsUrl(resolved.strPath.c_str())) {
    resolved.osPath = HxOsPath(resolved.strPath);
    resolved.bMapped = true;
    // A member outside the project's home (an absolute path elsewhere, a
    // relative one climbing out, or one with no project file to anchor it)
    // is a member that cannot be opened.
    //
    // With a project file, the road opens the member beneath the folder of
    // its home (the folder tree of the project's own file, its real folder
    // however the project was named, or a data folder: a folder a drive or
    // share is mapped to, a search folder) and holds it open; the reader
    // opens that very file by the road's name. A link on the way that leads
    // out, or appears after the check, and a file of several hard links are
    // refused. A member that is not there stays as it was (its load fails).
    if (!resolved.osPath.empty() && base.empty()) {
      if (!HomelessMayOpen(stored, resolved.osPath)) resolved.osPath.clear();
    } else if (!resolved.osPath.empty()) {
      int refusal = 0;
      auto road = std::make_shared<HxRoadFile>(
          HxRoadOpen(HxU16FromUtf8(resolved.osPath), HxRoadPurpose::kReadMember, {base, {}}, &refusal));
      if (*road) {
        resolved.osPath = road->Path();
        resolved.road = std::move(road);
      } else if (refusal != kHxRoadMissing) {
        HxLogPrint(u"KvtMgr: member %s is not opened: %s", resolved.strPath.c_str(), HxRoadRefusalText(refusal));
        resolved.osPath.clear();
      }
    }
  }
  return resolved;
}

int KvtPrjMayOpen(const KvtResolvedPath& path, int* error) {
  const std::u16string& real = path.strPath;
  if (real.empty() || HxIsUrl(real.c_str()) || !HxOsDriveMapped(real) ||
      (path.bMapped ? path.osPath.empty() : HxOsPath(real).empty())) {
    if (error) *error = KvtErrOpen;
    return 0;
  }
  return 1;
}

int KvtPrjLoadResolved(KvtBase& doc, const KvtResolvedPath& path, int* error) {
  const KvtPrjOpenScope open(path);
  return doc.LoadFile(path.strPath, error, nullptr);
}

CFile* KvtPrjOpenResolved(const KvtResolvedPath& path) {
  const KvtPrjOpenScope open(path);
  return HxOpenReadFile(path.strPath.c_str());
}

template <class T>
std::unique_ptr<T> KvtPrjLoadOlder(KvtMgr& mgr, std::unique_ptr<T> doc, const std::u16string& stored, bool numbered,
                                   int fetchFlags, HxProgress* progress, HxProgress* fetchProgress,
                                   KvtFileStatus& status, int& error, bool& local) {
  const KvtResolvedPath resolved = KvtPrjResolveReference(mgr, stored, numbered, status);
  error = 0;
  local = false;
  if (!mgr.IsNetLinked() && KvtPrjMayOpen(resolved, &error)) {
    const KvtPrjOpenScope open(resolved);
    if (doc->LoadFile(status.strRealPath, &error, progress)) {
      local = true;
      return doc;
    }
  }
  std::unique_ptr<CFile> remote(mgr.OpenNetFile(status.strRealPath.c_str(), fetchFlags, fetchProgress));
  doc.reset();
  if (!remote) return nullptr;
  std::unique_ptr<T> fresh = NewFetched<T>(mgr);
  int code = 0;
  try {
    remote->SeekToBegin();
    if (fresh->ReadBinary(remote.get(), &code, fetchProgress)) {
      error = 0;
      return fresh;
    }
  } catch (const CFileException&) {
    code = KvtErrRead;
  }
  error = code;
  return nullptr;
}

template <class T>
std::unique_ptr<T> KvtPrjLoadMember(KvtMgr& mgr, std::unique_ptr<T> made, const KvtPrjMemberRef<T>& ref,
                                    KvtFileStatus& status, int& error) {
  error = 0;
  if (ref.readEmbedded) {
    if (!ref.readEmbedded(*made, &error)) return nullptr;
    made->SetUntitled(1);
    return made;
  }
  if (ref.load == KvtPrjPathLoad::Current) {
    std::unique_ptr<T> doc = LoadCurrent(mgr, ref, status);
    error = status.nError;
    return doc;
  }
  status.nKind = ref.nKind;
  bool local = false;
  std::unique_ptr<T> doc = KvtPrjLoadOlder(mgr, std::move(made), ref.strStored, ref.bNumbered, 0, ref.pProgress,
                                           ref.pFetchProgress, status, error, local);
  if (!doc) status.nError = error;
  else if (local) LockOlder(*doc, ref.nLockMode, status);
  return doc;
}

template <class T>
std::unique_ptr<T> KvtPrjLoadEmbedded(KvtMgr& mgr, std::unique_ptr<T> made, std::function<int(T&, int*)> read,
                                      int& error) {
  KvtPrjMemberRef<T> ref;
  ref.readEmbedded = std::move(read);
  KvtFileStatus unused;
  return KvtPrjLoadMember(mgr, std::move(made), ref, unused, error);
}

template std::unique_ptr<KvtLayer> KvtPrjLoadEmbedded(KvtMgr&, std::unique_ptr<KvtLayer>,
                                                      std::function<int(KvtLayer&, int*)>, int&);
template std::unique_ptr<KvtDb> KvtPrjLoadEmbedded(KvtMgr&, std::unique_ptr<KvtDb>, std::function<int(KvtDb&, int*)>,
                                                   int&);
template std::unique_ptr<KvtLayer> KvtPrjLoadMember(KvtMgr&, std::unique_ptr<KvtLayer>,
                                                    const KvtPrjMemberRef<KvtLayer>&, KvtFileStatus&, int&);
template std::unique_ptr<KvtDb> KvtPrjLoadMember(KvtMgr&, std::unique_ptr<KvtDb>, const KvtPrjMemberRef<KvtDb>&,
                                                 KvtFileStatus&, int&);
template std::unique_ptr<RenderParams> KvtPrjLoadOlder(KvtMgr&, std::unique_ptr<RenderParams>, const std::u16string&,
                                                       bool, int, HxProgress*, HxProgress*, KvtFileStatus&, int&,
                                                       bool&);
template std::unique_ptr<KvtMgr> KvtPrjLoadOlder(KvtMgr&, std::unique_ptr<KvtMgr>, const std::u16string&, bool, int,
                                                 HxProgress*, HxProgress*, KvtFileStatus&, int&, bool&);
template std::unique_ptr<KvtPicture> KvtPrjLoadOlder(KvtMgr&, std::unique_ptr<KvtPicture>, const std::u16string&, bool,
                                                     int, HxProgress*, HxProgress*, KvtFileStatus&, int&, bool&);
template std::unique_ptr<KvtTin> KvtPrjLoadOlder(KvtMgr&, std::unique_ptr<KvtTin>, const std::u16string&, bool, int,
                                                 HxProgress*, HxProgress*, KvtFileStatus&, int&, bool&);
template std::unique_ptr<KvtQShape> KvtPrjLoadOlder(KvtMgr&, std::unique_ptr<KvtQShape>, const std::u16string&, bool,
                                                    int, HxProgress*, HxProgress*, KvtFileStatus&, int&, bool&);

int KvtPrjLoadDoc(KvtMgr& mgr, KvtBase& doc, const std::u16string& stored, int info, KvtFileStatus& status) {
  const KvtResolvedPath resolved = KvtPrjResolveReference(mgr, stored, false, status);
  int error = 0;
  if (mgr.IsNetLinked()) {
    // The area map and the shape sets are fetched with flag 1, the others with 0.
    const int flags = doc.IsKindOf(&KvtMgr::classRuntimeKvtMgr) || doc.IsKindOf(&KvtQShape::classRuntimeKvtQShape) ||
                              doc.IsKindOf(&KvtEShape::classRuntimeKvtEShape)
                          ? 1
                          : 0;
    if (!ReadFromNet(mgr, doc, status.strRealPath, flags, 0, nullptr, &error, &NoInfoReader)) {
      status.nError = error;
      return 0;
    }
    status.bLoaded = 1;
    return 1;
  }
  if (!KvtPrjMayOpen(resolved, &error) || !KvtPrjLoadResolved(doc, resolved, &error)) {
    status.nError = error;
    return 0;
  }
  if (info) doc.SetPathName(stored);
  else if (!mgr.GetRelativePaths()) doc.MakePathAbsolute(ProjectPath(mgr));
  status.bLoaded = 1;
  return 1;
}
