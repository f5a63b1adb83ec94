// Helpers of the project's folder families (inside the project library).
#pragma once

#include <memory>

#include "project/KvtFolder.h"
#include "project/KvtMgr.h"

// Makes `folder` the root of a family: it takes the project's title, the
// project as owner and item ownership; the previous root goes back to the
// caller. Null changes nothing and gives null.
template <class T>
KvtFolder<T>* KvtMgrSwapRoot(KvtMgr& project, std::unique_ptr<KvtFolder<T>>& root, KvtFolder<T>* folder) {
  if (!folder) return nullptr;
  folder->SetName(project.GetTitle());
  folder->SetOwner(&project);
  folder->SetKind(1);
  KvtFolder<T>* previous = root.release();
  root.reset(folder);
  return previous;
}

// The folder of an ID for the insert operations: 0 stands for the root when
// `zeroIsRoot`.
template <class T>
KvtFolder<T>* KvtMgrInsertFolder(KvtFolder<T>& root, int folderId, int zeroIsRoot) {
  if (folderId == 0 && zeroIsRoot) return &root;
  return root.FindFolderById(folderId);
}
