// What a picture element asks of the projects above it: a picture may hold a
// whole project (a project view) and refers to palettes and tables of the
// loaded projects, but the project library stands on a higher floor. The
// project library serves this interface through the service record
// (util/EngineServices.h, member PictureDocs); a picture that needs it while
// it is unset reports the missing service and carries on without a project.
#pragma once

#include <memory>
#include <string>

#include "coord/CoordInfo.h"

class CFile;
class HxProgress;
class HxRoadFile;
class KvtBase;
class KvtDb;
class KvtMgr;
class RenderParams;
struct HxRotRect;

class KvtPictureServices {
public:
  virtual ~KvtPictureServices() = default;

  // ---- a project held as content ----
  // A new project without a parent; the caller owns it.
  virtual std::unique_ptr<KvtBase> NewProject() = 0;
  // Loads the new project from the file the road holds open, found as
  // `path`, with what it finds beside it, beneath the road's folder (the
  // project library's KvtPrjLoadBeneath); 0 when it cannot be loaded.
  virtual int LoadProjectBeneath(KvtBase* project, const HxRoadFile& checked, const std::u16string& path, int* error,
                                 HxProgress* progress) const = 0;
  // Whether the document is a project (a KvtMgr).
  virtual int IsProject(const KvtBase* document) const = 0;
  // The frame block of the project's base layer; 0 (out untouched) without one.
  virtual int GetBaseFrame(KvtBase* project, _COORDINFO& out) const = 0;
  // The whole area of the project; 0 when it has none.
  virtual int GetAllArea(KvtBase* project, HxRotRect& out) const = 0;
  // Brings the project's lists up to date after it was read or attached.
  virtual void Refresh(KvtBase* project) const = 0;
  // The older project form held inside the oldest picture blocks.
  virtual int ReadLegacyProject(KvtBase* project, CFile* file, int* error, HxProgress* progress) const = 0;
  // The title of the loaded project with that ID; 0 when there is none.
  virtual int GetProjectTitle(int projectId, std::u16string& out) const = 0;

  // ---- the project that owns the picture ----
  virtual int IsNetLinked(const KvtMgr* project) const = 0;
  // A file of the project's network source (the caller deletes it), or null.
  virtual std::unique_ptr<CFile> OpenNetFile(KvtMgr* project, const std::u16string& path, int flags) const = 0;
  // A copy of a file of the network source in the temporary folder; empty
  // when it could not be fetched. The caller deletes the copy.
  virtual std::u16string DownloadNetFile(KvtMgr* project, const std::u16string& path) const = 0;

  // ---- references to documents of loaded projects ----
  // The reference of a palette that belongs to a project: two backslashes,
  // the project's title, the palette's item path in its palette folder. 0
  // (out untouched) when the palette belongs to no project.
  virtual int GetPaletteRef(const RenderParams* palette, std::u16string& out) const = 0;
  // The palette of that item path in the palette folder of the given project
  // when its title is the title given; with a null project, the first loaded
  // project of that title that holds one.
  virtual RenderParams* FindPalette(KvtMgr* project, const std::u16string& projectTitle,
                                    const std::u16string& itemPath) const = 0;
  // The table a project finds under a title or item path, made ready for use.
  virtual KvtDb* FindDb(KvtMgr* project, const std::u16string& ref) const = 0;
  // The two item paths by which a table of a project is named: through its
  // layer (the layer's item path, a backslash, the table's title) and in the
  // table folder. Each is empty when it does not apply.
  virtual void GetDbRefs(const KvtDb* table, std::u16string& layerRef, std::u16string& folderRef) const = 0;
};

// The served interface, or null after reporting it missing.
KvtPictureServices* KvtGetPictureServices();
