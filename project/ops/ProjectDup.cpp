// Duplicating a project: the chosen sections go through a scratch project
// file (a temporary file, else memory) and are read back into a new project;
// layers and tables can be copied in memory into trees of the same shape.
#include "project/ops/ProjectDup.h"
#include "project/ops/ProjectDupLayers.h"

#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/ProjectFile.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxTempCopy.h"

namespace {

// A member's path and modified flag, put back after the write.
struct SavedMember {
  KvtBase* doc;
  std::u16string path;
  BOOL modified;
};

template <class T>
void PrepareMembers(KvtFolder<T>* root, int embed, const std::u16string& projectPath, std::vector<SavedMember>& saved) {
  std::vector<T*> items;
  root->CollectAll(items);
  for (T* item : items) {
    saved.push_back({item, item->GetPathName(), item->IsModified()});
    if (embed) {
      if (item->GetLoadState() == KvtLoadDeferred) item->LoadDeferred(0, nullptr);
      item->SetPathName(u"");
    } else if (!saved.back().path.empty()) {
      item->SetPathName(HxCombinePath(saved.back().path.c_str(), projectPath.c_str()));
    }
  }
}

// A tree of the source's shape, titles and folder objects holding copies of
// its items (a member that cannot be copied leaves its place empty).
template <class T, class Copy>
std::unique_ptr<KvtFolder<T>> CopyTree(KvtFolder<T>* source, KvtMgr* owner, Copy&& copy) {
  std::vector<T*> items;
  source->CollectAll(items);
  KvtPrjMemberList<T> copies;
  for (T* item : items) {
    std::unique_ptr<T> dup(copy(*item));
    if (dup) dup->SetTitle(item->GetTitle());
    copies.Add(std::move(dup));
  }
  HxMemFile tree, objects;
  source->WriteTree(&tree);
  source->WriteFolderObjects(&objects);
  auto root = std::make_unique<KvtFolder<T>>(0);
  tree.SeekToBegin();
  objects.SeekToBegin();
  copies.HandOver([&](std::vector<T*>& pending, std::vector<T*>& refused) {
    if (root->ReadTree(&tree, pending, &refused)) root->ReadFolderObjects(&objects);
  });
  root->SetName(source->GetName());
  root->SetOwner(owner);
  root->SetKind(1);
  root->SetModified(0, 0, 9999);
  return root;
}

// Makes the copied tree the duplicate's root of its family as the copy left
// it: its title (the root setter gives the folder the project's title) and
// no modified marks. The tree read from the scratch file goes.
template <class T>
void InstallTree(KvtMgr& dup, std::unique_ptr<KvtFolder<T>> tree, KvtFolder<T>* (KvtMgr::*setRoot)(KvtFolder<T>*)) {
  const std::u16string name = tree->GetName();
  KvtFolder<T>* root = tree.get();
  std::unique_ptr<KvtFolder<T>> previous((dup.*setRoot)(tree.release()));
  root->SetName(name);
  root->SetModified(0, 0, 9999);
}

}  // namespace

void KvtPrjInstallLayerCopies(KvtMgr& target, KvtFolder<KvtLayer>& source, const KvtPrjLayerCopy& copy) {
  InstallTree(target, CopyTree(&source, &target, copy), &KvtMgr::SetLayerFolder);
  target.RebuildLayerList();
}

BOOL KvtPrjWriteForDup(KvtMgr& project, CFile* file, int embed, unsigned sections) {
  const int mask = static_cast<int>(sections);
  const std::u16string projectPath = project.GetPathName();
  std::vector<SavedMember> saved;
  if (mask & kPrjMaskLayers) PrepareMembers(project.GetLayerFolder(), embed, projectPath, saved);
  if (mask & kPrjMaskDbs) PrepareMembers(project.GetDbFolder(), embed, projectPath, saved);
  const BOOL modified = project.IsModified();
  const std::u16string password = project.GetPassword();
  const int protect = project.GetProtectMode();
  project.SetPassword(u"", protect);
  const int ok = KvtPrjWrite(project, file, nullptr, nullptr, mask);
  project.SetPassword(password, protect);
  project.SetModified(modified);
  for (SavedMember& m : saved) {
    m.doc->SetPathName(m.path);
    m.doc->SetModified(m.modified);
  }
  return ok;
}

KvtMgr* KvtPrjDupThrough(KvtMgr& project, int mask, int mode, CFile* file) {
  if (!file) return nullptr;
  NotifyLevelGuard quiet(0);
  const BOOL modified = project.IsModified();
  if (!KvtPrjWriteForDup(project, file, mode & kPrjDupEmbed, mask)) {
    project.SetModified(modified);
    return nullptr;
  }
  project.SetModified(modified);
  auto dup = std::make_unique<KvtMgr>(nullptr, 0);
  file->SeekToBegin();
  dup->ReadBinary(file, nullptr, nullptr);
  if ((mode & kPrjDupCopyInMemory) && !(mask & kPrjMaskLayers))
    KvtPrjInstallLayerCopies(*dup, *project.GetLayerFolder(),
                             [](KvtLayer& layer) { return std::unique_ptr<KvtLayer>(layer.Dup(KvtLayer::kDupEmpty)); });
  if ((mode & kPrjDupCopyInMemory) && !(mask & kPrjMaskDbs))
    InstallTree(*dup, CopyTree(project.GetDbFolder(), dup.get(), [](KvtDb& table) { return table.Dup(KvtDb::kDupStructure); }),
                &KvtMgr::SetDbFolder);
  dup->SetModified(TRUE);
  return dup.release();  // the caller owns the duplicate
}

KvtMgr* KvtPrjDup(KvtMgr& project, int mask, int mode) {
  KvtMgr* dup = nullptr;
  HxCopyThroughTempFile(u"KvtMgr::Dup", project.GetTitle(), [&](CFile* file) {
    dup = KvtPrjDupThrough(project, mask, mode, file);
    return dup ? TRUE : FALSE;
  });
  return dup;  // the caller owns the duplicate
}

KvtMgr* KvtPrjDupWithLayers(KvtMgr& project, int mask, const KvtPrjLayerCopy& copy) {
  std::unique_ptr<KvtMgr> dup(KvtPrjDup(project, mask & ~static_cast<int>(kPrjMaskLayers), 0));
  if (!dup) return nullptr;
  KvtPrjInstallLayerCopies(*dup, *project.GetLayerFolder(), copy);
  dup->SetModified(TRUE);
  return dup.release();  // the caller owns the duplicate
}
