// Path texts of project folders and of the documents in them: "\" for the
// root folder, "\A\B\" for folder B in folder A, "\A\Roads" for the item
// Roads in folder A. Written over any folder tree whose folders have
// GetParent() and GetTitle(), and FindFolderOf(id) and FindById(id) for the
// folder that directly holds an item and the item itself.
#pragma once

#include <string>

template <class Folder>
std::u16string KvtFolderGetPath(const Folder* folder) {
  if (!folder) return {};
  const auto* parent = folder->GetParent();
  if (!parent) return u"\\";
  std::u16string path = KvtFolderGetPath(parent);
  path += folder->GetTitle();
  path.push_back(u'\\');
  return path;
}

// The path of the item with `id` anywhere at or below `folder`; empty when no
// folder there holds it.
template <class Folder>
std::u16string KvtFolderGetItemPath(const Folder* folder, int id) {
  if (!folder) return {};
  const auto* holder = folder->FindFolderOf(id);
  if (!holder) return {};
  const auto* item = holder->FindById(id);
  if (!item) return {};
  return KvtFolderGetPath(holder) + item->GetTitle();
}
