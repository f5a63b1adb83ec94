// Members of a project kept in files of their own: the reference string the
// writer stores for a member path, and the reader's way from a stored
// reference back to a loaded member (numbered copies, the search path, the
// drive map, deferred loading, lock probes and file statuses).
//
// A stored reference reaches the disk only through the path layer: a drive
// or share that the drive map does not name is not found, and a URL is never
// opened for a project that is not network-linked.
#pragma once

#include <memory>
#include <string>

#include "project/io/KvtPrjFile.h"
#include "util/HxRoad.h"
#include "util/HxOsPath.h"

class HxProgress;
class KvtBase;
class KvtDb;
class KvtMgr;

// The path the project is read from or written to (its path name when it
// has none): member references resolve against it, and the tables it reads
// take it as theirs.
std::u16string KvtPrjReadPath(const KvtMgr& mgr);

// The text that names the outside database of a table whose link could not
// be refreshed: the ODBC link's Path, else the ADO link's Connect string.
std::u16string KvtPrjDbLinkText(KvtDb& table);

// The string stored for a member path: the save-time alias of the path
// (with `alias`), made relative to the project file when the project keeps
// relative paths (with `relative`).
std::u16string KvtPrjStoredReference(const KvtMgr& mgr, const std::u16string& path, bool alias, bool relative);

// A member's path as the project resolved it, made once on its way from the
// project to the member's reader: the stored form, the path it was found at
// (numbered copy, search path) and that path's system form.
struct KvtResolvedPath {
  std::u16string strStored;
  std::u16string strPath;
  // The system path of strPath (empty: refused) when bMapped; a URL or a
  // path of a network-linked project is not mapped. For a member of a
  // project with a file of its own it is the road's name of the file the
  // road checked and holds open (`road`), so the reader opens that file.
  std::string osPath;
  bool bMapped = false;
  std::shared_ptr<const HxRoadFile> road;
};

// The path a stored reference is looked for at: the numbered copy of the
// project's number (with `numbered`) into status.strPath, then the search
// path into status.strRealPath; its system path is looked up once.
KvtResolvedPath KvtPrjResolveReference(const KvtMgr& mgr, const std::u16string& stored, bool numbered,
                                       KvtFileStatus& status);

// Whether a resolved path may be opened: not a URL, not on an unmapped
// drive or share. 0 with KvtErrOpen otherwise.
int KvtPrjMayOpen(const KvtResolvedPath& path, int* error);

// While alive, the file layer opens the resolved path at its system path
// without looking it up again.
class KvtPrjOpenScope {
public:
  explicit KvtPrjOpenScope(const KvtResolvedPath& path) {
    if (path.bMapped) m_scope.Know(path.strPath, path.osPath);
  }

private:
  HxOsPathScope m_scope{false};
};

// Loads `doc` from the resolved path (no progress object); the reader's result.
int KvtPrjLoadResolved(KvtBase& doc, const KvtResolvedPath& path, int* error);
// The resolved path opened for reading (HxOpenReadFile); null when it cannot be.
class CFile;
CFile* KvtPrjOpenResolved(const KvtResolvedPath& path);

// Any other document by reference (render parameters, a project): 1 when
// `doc` loaded from the resolved path.
int KvtPrjLoadDoc(KvtMgr& mgr, KvtBase& doc, const std::u16string& stored, int info, KvtFileStatus& status);
