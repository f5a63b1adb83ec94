// What picture elements ask of the projects: projects held as content,
// the network source of the owning project, and the palettes and tables
// that palette slaves and DB2 pictures refer to.
#include "project/KvtProjectServices.h"

#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "layer/KvtLayer.h"
#include "print/KvtPictureServices.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjNetLinked.h"
#include "project/io/ProjectFile.h"
#include "project/ops/ProjectExtent.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"

namespace {

class ProjectPictureServices final : public KvtPictureServices {
public:
  std::unique_ptr<KvtBase> NewProject() override { return std::make_unique<KvtMgr>(nullptr, 1); }

  int LoadProjectBeneath(KvtBase* project, const HxRoadFile& checked, const std::u16string& path, int* error,
                         HxProgress* progress) const override {
    auto* mgr = dynamic_cast<KvtMgr*>(project);
    return mgr && KvtPrjLoadBeneath(*mgr, checked, path, error, progress) ? 1 : 0;
  }

  int IsProject(const KvtBase* document) const override {
    return dynamic_cast<const KvtMgr*>(document) ? 1 : 0;
  }

  int GetBaseFrame(KvtBase* project, _COORDINFO& out) const override {
    auto* mgr = dynamic_cast<KvtMgr*>(project);
    KvtLayer* base = mgr ? mgr->GetBaseLayer() : nullptr;
    if (!base) return 0;
    out = base->GetCoordInfo();
    return 1;
  }

  int GetAllArea(KvtBase* project, HxRotRect& out) const override {
    auto* mgr = dynamic_cast<KvtMgr*>(project);
    return mgr ? KvtPrjFolderArea(*mgr, mgr->GetLayerFolder(), out) : 0;
  }

  void Refresh(KvtBase* project) const override {
    if (auto* mgr = dynamic_cast<KvtMgr*>(project)) mgr->Refresh(0);
  }

  int ReadLegacyProject(KvtBase* project, CFile* file, int* error, HxProgress* progress) const override {
    auto* mgr = dynamic_cast<KvtMgr*>(project);
    return mgr ? KvtPrjReadLegacy(*mgr, file, error, progress) : 0;
  }

  int GetProjectTitle(int projectId, std::u16string& out) const override {
    KvtMgr* mgr = KvtMgr::FromId(projectId);
    if (!mgr) return 0;
    out = mgr->GetTitle();
    return 1;
  }

  int IsNetLinked(const KvtMgr* project) const override { return project && project->IsNetLinked() ? 1 : 0; }

  std::unique_ptr<CFile> OpenNetFile(KvtMgr* project, const std::u16string& path, int flags) const override {
    if (!project) return nullptr;
    return std::unique_ptr<CFile>(project->OpenNetFile(path.c_str(), flags, nullptr));
  }

  std::u16string DownloadNetFile(KvtMgr* project, const std::u16string& path) const override {
    std::u16string out;
    if (!project || KvtPrjDownloadNetFile(*project, path.c_str(), out, 1, nullptr) <= 0) return {};
    return out;
  }

  int GetPaletteRef(const RenderParams* palette, std::u16string& out) const override {
    KvtMgr* mgr = palette ? palette->GetMgr() : nullptr;
    if (!mgr) return 0;
    out = u"\\\\" + mgr->GetTitle() + mgr->GetRenderParamsFolder()->GetItemPath(palette->GetId());
    return 1;
  }

  RenderParams* FindPalette(KvtMgr* project, const std::u16string& projectTitle,
                            const std::u16string& itemPath) const override {
    if (project) {
      if (project->GetTitle() != projectTitle) return nullptr;
      return project->GetRenderParamsFolder()->FindByPath(itemPath.c_str());
    }
    std::vector<KvtMgr*> all;
    KvtMgr::GetAllProjects(all);
    for (KvtMgr* mgr : all) {
      if (!mgr || mgr->GetTitle() != projectTitle) continue;
      if (RenderParams* palette = mgr->GetRenderParamsFolder()->FindByPath(itemPath.c_str())) return palette;
    }
    return nullptr;
  }

  KvtDb* FindDb(KvtMgr* project, const std::u16string& ref) const override {
    KvtDb* table = project ? project->FindDb(ref.c_str()) : nullptr;
    if (table) table->LoadDeferred(0, nullptr);
    return table;
  }

  void GetDbRefs(const KvtDb* table, std::u16string& layerRef, std::u16string& folderRef) const override {
    layerRef.clear();
    folderRef.clear();
    if (!table) return;
    if (KvtDbOwner* owner = table->GetLayer()) {
      KvtBase* layer = owner->GetOwnerDocument();
      KvtMgr* mgr = layer ? layer->GetMgr() : nullptr;
      if (mgr) layerRef = mgr->GetLayerFolder()->GetItemPath(layer->GetId()) + u"\\" + table->GetTitle();
    }
    if (KvtMgr* mgr = table->GetMgr()) folderRef = mgr->GetDbFolder()->GetItemPath(table->GetId());
  }
};

}  // namespace

KvtPictureServices& KvtProjectPictureServices() {
  static ProjectPictureServices services;
  return services;
}
