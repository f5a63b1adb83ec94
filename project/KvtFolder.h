// KvtFolder<T>: a node of a project's named tree of documents of one class
// (layers, tables, render parameters, display modes, sub-projects, pictures,
// print layouts). A folder holds its own items in order and its sub-folders
// in order; the tree order is a folder's own items, then each sub-folder's
// tree, depth first. Every index-based operation counts in that order.
//
// Depth arguments: 0 or less covers the folder's own items (and, for the
// sub-folder searches, its direct sub-folders); d > 0 goes d levels further
// down; kKvtFolderWholeTree (9999) covers the whole tree.
//
// Items are KvtBase documents (GetId, GetTitle, SetMgr, IsModified,
// SetModified, ClearModified). A folder is used on the thread that uses its
// project; only the folder registry of the class is shared, under its lock.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "doc/KvtFolderPath.h"
#include "doc/KvtIdRegistry.h"
#include "project/KvtFolderRecords.h"
#include "util/HxFileBase.h"
#include "util/HxArray.h"
#include "util/HxPath.h"

class KvtMgr;

// Constructor flag: make no folder document (the sub-project tree's root).
enum : unsigned { kKvtFolderNoDoc = 0x1 };
// The depth argument that covers the whole tree.
inline constexpr int kKvtFolderWholeTree = 9999;

template <class T>
class KvtFolder {
public:
  // The registry of the folders of this class: IDs from 1 per class.
  static KvtIdRegistry<KvtFolder>& Registry() {
    static KvtIdRegistry<KvtFolder> registry;
    return registry;
  }

  explicit KvtFolder(unsigned flags = 0) {
    m_nId = Registry().Register(this);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      if (!(flags & kKvtFolderNoDoc)) m_pFolderDoc = std::make_unique<T>();
    }
  }
  KvtFolder(const KvtFolder&) = delete;
  KvtFolder& operator=(const KvtFolder&) = delete;

  virtual ~KvtFolder() {
    Registry().Remove(this);
    m_folders.clear();
    m_pFolderDoc.reset();
    if (m_bOwnItems)
      for (T* item : m_items) delete item;
  }

  // ---- identity and naming --------------------------------------------------
  int GetId() const { return m_nId; }
  std::u16string GetName() const { return m_strTitle; }
  const std::u16string& GetTitle() const { return m_strTitle; }
  void SetName(const char16_t* name) {
    m_strTitle = name ? name : u"";
    m_bModified = 1;
  }
  void SetName(const std::u16string& name) { SetName(name.c_str()); }
  KvtMgr* GetOwner() const { return m_pOwner; }
  // The project of this folder, every folder below it and every item of the
  // tree (the folder documents keep theirs).
  void SetOwner(KvtMgr* owner) {
    m_pOwner = owner;
    for (T* item : m_items) item->SetMgr(owner);
    for (const auto& folder : m_folders) folder->SetOwner(owner);
  }
  KvtFolder* GetParent() const { return m_pParent; }
  T* GetFolderDoc() const { return m_pFolderDoc.get(); }
  int GetOwnItems() const { return m_bOwnItems; }

  // ---- items ------------------------------------------------------------------
  // 0 for null or an ID already in this subtree.
  int Add(T* item) { return InsertAt(static_cast<int>(m_items.size()), item); }
  // Appends an item made just now, which no folder can hold yet: Add's look-up
  // of its ID scans the whole tree, which made reading many members quadratic.
  void AppendNew(std::unique_ptr<T> item) {
    if (!item) return;
    item->SetMgr(m_pOwner);
    m_items.push_back(item.release());
    m_bModified = 1;
  }
  int InsertAt(int index, T* item) {
    if (!item || FindById(item->GetId())) return 0;
    index = std::clamp(index, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + index, item);
    item->SetMgr(m_pOwner);
    m_bModified = 1;
    return 1;
  }

  // Hands the folder's own items over, in order, and leaves it without them
  // (sub-folders keep theirs); the caller owns them.
  std::vector<T*> TakeOwnItems() {
    std::vector<T*> out;
    out.swap(m_items);
    m_bModified = 1;
    return out;
  }

  int GetCount(int depth) const {
    int count = static_cast<int>(m_items.size());
    if (depth > 0)
      for (const auto& folder : m_folders) count += folder->GetCount(depth - 1);
    return count;
  }

  T* GetAt(int index) const {
    if (index < 0) return nullptr;
    const int own = static_cast<int>(m_items.size());
    if (index < own) return m_items[static_cast<size_t>(index)];
    index -= own;
    for (const auto& folder : m_folders) {
      if (T* item = folder->GetAt(index)) return item;
      index -= folder->GetCount(9999);
      if (index < 0) return nullptr;
    }
    return nullptr;
  }

  T* FindById(int id) const {
    const KvtFolder* holder = FindFolderOf(id);
    return holder ? holder->m_items[static_cast<size_t>(holder->OwnIndexOf(id))] : nullptr;
  }
  T* Get(int value, int byIndex) const { return byIndex ? GetAt(value) : FindById(value); }

  int IndexOf(int id) const {
    int before = 0;
    return IndexIn(id, before) ? before : -1;
  }

  T* GetFirst() const {
    if (!m_items.empty()) return m_items.front();
    for (const auto& folder : m_folders)
      if (T* item = folder->GetFirst()) return item;
    return nullptr;
  }

  int CollectAll(std::vector<T*>& out) const {
    out.insert(out.end(), m_items.begin(), m_items.end());
    for (const auto& folder : m_folders) folder->CollectAll(out);
    return static_cast<int>(out.size());
  }

  // Exact (case-sensitive) title match: own items, then each sub-folder's tree.
  T* FindByName(const char16_t* name, int depth) const {
    if (!name) return nullptr;
    for (T* item : m_items)
      if (item->GetTitle() == name) return item;
    if (depth > 0)
      for (const auto& folder : m_folders)
        if (T* item = folder->FindByName(name, depth - 1)) return item;
    return nullptr;
  }

  // "a\b\x": item x of sub-folder b of sub-folder a of this folder. Empty
  // parts are skipped (leading and doubled separators do not count); a part
  // in double quotes may hold a separator. The root's own title is never part
  // of a path.
  T* FindByPath(const char16_t* path) const {
    if (!path || !*path) return nullptr;
    CStringArray parts;
    if (HxSplitFolders(path, parts) <= 0) return nullptr;
    const KvtFolder* folder = this;
    for (int i = 0; i + 1 < parts.GetSize(); ++i) {
      folder = folder->FindSubFolderByName(parts[i].c_str(), 0);
      if (!folder) return nullptr;
    }
    return folder->FindByName(parts[parts.GetSize() - 1].c_str(), 0);
  }

  int Remove(int value, int byIndex, int deleteItem) {
    return byIndex ? RemoveAt(value, deleteItem) : RemoveById(value, deleteItem);
  }
  // Takes the first item with the ID out of the folder that holds it.
  int RemoveById(int id, int deleteItem) {
    KvtFolder* holder = FindFolderOf(id);
    if (!holder) return 0;
    const int index = holder->OwnIndexOf(id);
    T* item = holder->m_items[static_cast<size_t>(index)];
    holder->m_items.erase(holder->m_items.begin() + index);
    holder->m_bModified = 1;
    if (deleteItem) delete item;
    return 1;
  }
  int RemoveAt(int index, int deleteItem) {
    T* item = GetAt(index);
    return item ? RemoveById(item->GetId(), deleteItem) : 0;
  }
  // Puts `item` where the item with the ID stands; the old one is neither
  // destroyed nor released from its project, the new one's project is left.
  int ReplaceById(int id, T* item) {
    KvtFolder* holder = FindFolderOf(id);
    if (!holder || !item) return 0;
    holder->m_items[static_cast<size_t>(holder->OwnIndexOf(id))] = item;
    holder->m_bModified = 1;
    return 1;
  }
  int Swap(int a, int b) {
    const int n = static_cast<int>(m_items.size());
    if (a == b || a < 0 || b < 0 || a >= n || b >= n) return 0;
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
    return 1;
  }

  // Moves the item at tree index `source` among the root's own items: to the
  // position, within its own folder, of the item at tree index `target` (0
  // for a negative target, after the root's own items for one past the end).
  // An item of a sub-folder leaves it without being destroyed.
  int MoveItem(int target, int source) {
    T* item = GetAt(source);
    if (!item) return 0;
    KvtFolder* from = FindFolderOf(item->GetId());
    int local = static_cast<int>(m_items.size());
    if (target < 0) {
      local = 0;
    } else if (T* at = GetAt(target)) {
      const KvtFolder* holder = FindFolderOf(at->GetId());
      local = holder->OwnIndexOf(at->GetId());
    }
    const int index = from->OwnIndexOf(item->GetId());
    from->m_items.erase(from->m_items.begin() + index);
    from->m_bModified = 1;
    local = std::clamp(local, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + local, item);
    m_bModified = 1;
    return 1;
  }

  // ---- sub-folders ---------------------------------------------------------------
  KvtFolder* FindFolderById(int id) const {
    if (id == m_nId) return const_cast<KvtFolder*>(this);
    for (const auto& folder : m_folders)
      if (KvtFolder* found = folder->FindFolderById(id)) return found;
    return nullptr;
  }
  KvtFolder* FindSubFolder(int value, int byIndex) const {
    if (byIndex)
      return value >= 0 && value < static_cast<int>(m_folders.size()) ? m_folders[static_cast<size_t>(value)].get()
                                                                         : nullptr;
    if (value == m_nId) return const_cast<KvtFolder*>(this);
    for (const auto& folder : m_folders)
      if (folder->m_nId == value) return folder.get();
    for (const auto& folder : m_folders)
      if (KvtFolder* found = folder->FindSubFolder(value, 0)) return found;
    return nullptr;
  }
  KvtFolder* FindSubFolderByName(const char16_t* name, int depth) const {
    if (!name) return nullptr;
    for (const auto& folder : m_folders)
      if (folder->m_strTitle == name) return folder.get();
    if (depth > 0)
      for (const auto& folder : m_folders)
        if (KvtFolder* found = folder->FindSubFolderByName(name, depth - 1)) return found;
    return nullptr;
  }
  // The folder at or below this one that directly holds the first item with
  // the ID in tree order; null when none.
  KvtFolder* FindFolderOf(int id) const {
    if (OwnIndexOf(id) >= 0) return const_cast<KvtFolder*>(this);
    for (const auto& folder : m_folders)
      if (KvtFolder* found = folder->FindFolderOf(id)) return found;
    return nullptr;
  }

  // A new sub-folder titled `name`, appended and owned; it takes this
  // folder's owner and item ownership.
  KvtFolder* AddFolder(const char16_t* name) {
    auto folder = std::make_unique<KvtFolder>(0);
    folder->m_strTitle = name ? name : u"";
    folder->m_bOwnItems = m_bOwnItems;
    folder->m_pOwner = m_pOwner;
    folder->SetParent(this);
    m_folders.push_back(std::move(folder));
    m_bModified = 1;
    return m_folders.back().get();
  }
  // Adds `folder` (null: a new one with its folder document) as the last
  // sub-folder; it takes this folder's kind, parent link and owner. The new
  // folder's ID, or 0 when that folder is already in this tree.
  int AddFolder(KvtFolder* folder) {
    if (folder && FindFolderById(folder->m_nId)) return 0;
    return AdoptFolder(folder ? std::unique_ptr<KvtFolder>(folder) : std::make_unique<KvtFolder>(0))->m_nId;
  }
  // Takes out, at every level, the sub-folders whose trees hold no item;
  // the number of folders taken out.
  int RemoveEmptyFolders() {
    int removed = 0;
    for (auto it = m_folders.begin(); it != m_folders.end();) {
      removed += (*it)->RemoveEmptyFolders();
      if ((*it)->GetCount(kKvtFolderWholeTree) > 0) {
        ++it;
        continue;
      }
      it = m_folders.erase(it);
      ++removed;
      m_bModified = 1;
    }
    return removed;
  }
  // The sub-folder with a tree index: the direct sub-folders first, then each
  // one's own numbering in turn; null outside.
  KvtFolder* GetFolderAt(int index) const {
    if (index < 0) return nullptr;
    const int own = static_cast<int>(m_folders.size());
    if (index < own) return m_folders[static_cast<size_t>(index)].get();
    index -= own;
    for (const auto& folder : m_folders) {
      const int below = folder->GetFolderCount(9999);
      if (index < below) return folder->GetFolderAt(index);
      index -= below;
    }
    return nullptr;
  }
  // Direct sub-folders (depth 0) or every folder below down to `depth` levels.
  int GetFolderCount(int depth) const {
    int count = static_cast<int>(m_folders.size());
    if (depth > 0)
      for (const auto& folder : m_folders) count += folder->GetFolderCount(depth - 1);
    return count;
  }
  // Owning (non-zero) or non-owning items for this folder and every one below.
  void SetKind(int ownItems) {
    m_bOwnItems = ownItems;
    for (const auto& folder : m_folders) folder->SetKind(ownItems);
  }
  void SetParent(KvtFolder* parent) { m_pParent = parent; }

  // "\" for the root, "\A\B\" for folder B in folder A; "\A\Roads" for item Roads.
  std::u16string GetPath() const { return KvtFolderGetPath(this); }
  std::u16string GetItemPath(int id) const { return KvtFolderGetItemPath(this, id); }

  // ---- modified state ----------------------------------------------------------------
  int IsModified(int depth) const {
    if (m_bModified) return 1;
    if (depth >= 0)
      for (const T* item : m_items)
        if (item->IsModified()) return 1;
    if (depth > 0)
      for (const auto& folder : m_folders)
        if (folder->IsModified(depth - 1)) return 1;
    return m_pFolderDoc && m_pFolderDoc->IsModified() ? 1 : 0;
  }
  // Setting stops at this folder's flag; clearing also clears the own items
  // (with `items` and depth >= 0), the sub-folders (depth > 0) and the folder
  // document.
  void SetModified(int flag, int items, int depth) {
    m_bModified = flag;
    if (flag) return;
    if (items && depth >= 0)
      for (T* item : m_items) item->SetModified(0);
    if (depth > 0)
      for (const auto& folder : m_folders) folder->SetModified(0, items, depth - 1);
    if (m_pFolderDoc) m_pFolderDoc->SetModified(0);
  }
  void ClearModified() {
    m_bModified = 0;
    for (T* item : m_items) item->ClearModified();
    for (const auto& folder : m_folders) folder->ClearModified();
    if (m_pFolderDoc) m_pFolderDoc->ClearModified();
  }

  // ---- stored tree records -----------------------------------------------------
  // This folder's record, then those of its sub-folders in pre-order.
  int WriteTree(CFile* file) {
    KvtWriteFolderRec(file, static_cast<int>(m_folders.size()), static_cast<int>(m_items.size()), m_strTitle);
    for (const auto& folder : m_folders) folder->WriteTree(file);
    SetFolderFlags(0);
    return 1;
  }
  // Reads a record tree into this folder, dealing `items` from the front
  // (a null keeps its place). Items Add refuses go to `refused` when given
  // (else they are deleted when the folder owns its items); what is left in
  // `items` afterwards was placed nowhere. 0 when this folder's own record is
  // unreadable; a failing sub-folder stays (untitled) and ends its parent's loop.
  int ReadTree(CFile* file, std::vector<T*>& items, std::vector<T*>* refused = nullptr) {
    size_t next = 0;
    const int ok = ReadTreeAt(file, items, next, refused, 0);
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(next));
    return ok;
  }
  // Reads a tree of the 256-byte folder records of the older project layout
  // into this folder, dealing `items` from the front as ReadTree does (nulls
  // keep their places; what Add refuses goes to `refused`). 0 when this
  // folder's own record is unreadable.
  int ReadV5Tree(CFile* file, std::vector<T*>& items, std::vector<T*>& refused) {
    size_t next = 0;
    const int ok = ReadV5TreeAt(file, items, next, refused, 0);
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(next));
    SetModified(0, 0, 9999);
    return ok;
  }
  // The ID of the item at a tree index (own items first, then each
  // sub-folder's tree in turn); 0 outside the tree.
  int GetItemIdAt(int index) const {
    if (index < 0) return 0;
    const int own = static_cast<int>(m_items.size());
    if (index < own) return m_items[static_cast<size_t>(index)]->GetId();
    index -= own;
    for (const auto& folder : m_folders) {
      if (const int id = folder->GetItemIdAt(index)) return id;
      index -= folder->GetCount(9999);
      if (index < 0) return 0;
    }
    return 0;
  }

  // This folder's folder-object record with the records of its sub-folders.
  int WriteFolderObjects(CFile* file) {
    const uint64_t start = file->GetPosition();
    const int n = static_cast<int>(m_folders.size());
    KvtWriteFolderObjHead(file, n);
    if (m_pFolderDoc) m_pFolderDoc->WriteBinary(file, nullptr, nullptr);
    if (n > 0) {
      const uint64_t table = file->GetPosition();
      std::vector<int32_t> offsets(static_cast<size_t>(n), 0);
      file->Write(offsets.data(), static_cast<unsigned>(n * 4));
      for (int i = 0; i < n; ++i) {
        offsets[static_cast<size_t>(i)] = static_cast<int32_t>(file->GetPosition() - start);
        m_folders[static_cast<size_t>(i)]->WriteFolderObjects(file);
      }
      const uint64_t end = file->GetPosition();
      file->Seek(static_cast<int64_t>(table), CFile::begin);
      file->Write(offsets.data(), static_cast<unsigned>(n * 4));
      file->Seek(static_cast<int64_t>(end), CFile::begin);
    }
    SetFolderFlags(0);
    return 1;
  }
  int ReadFolderObjects(CFile* file) { return ReadFolderObjectsAt(file, 0); }

private:
  // Appends `folder` as the last sub-folder, owned; it takes this folder's
  // kind, parent link and owner.
  KvtFolder* AdoptFolder(std::unique_ptr<KvtFolder> folder) {
    folder->m_bOwnItems = m_bOwnItems;
    folder->SetParent(this);
    folder->SetOwner(m_pOwner);
    m_folders.push_back(std::move(folder));
    m_bModified = 1;
    return m_folders.back().get();
  }
  int ReadTreeAt(CFile* file, std::vector<T*>& items, size_t& next, std::vector<T*>* refused, int depth) {
    _FOLDERREC head;
    std::u16string title;
    if (depth > kKvtFolderMaxDepth || !KvtReadFolderRec(file, head, title)) return 0;
    m_strTitle = title;
    for (int32_t i = 0; i < head.nItems && next < items.size(); ++i) {
      T* item = items[next++];
      if (item && (Root()->FindById(item->GetId()) || !Add(item))) {
        if (refused) refused->push_back(item);
        else if (m_bOwnItems) delete item;
      }
    }
    for (int32_t i = 0; i < head.nFolders; ++i) {
      KvtFolder* folder = AdoptFolder(std::make_unique<KvtFolder>(0));
      if (!folder->ReadTreeAt(file, items, next, refused, depth + 1)) break;
    }
    SetFolderFlags(0);
    return 1;
  }
  int ReadV5TreeAt(CFile* file, std::vector<T*>& items, size_t& next, std::vector<T*>& refused, int depth) {
    int32_t folders = 0, itemCount = 0;
    std::u16string title;
    if (depth > kKvtFolderMaxDepth || !KvtReadOldFolderRec(file, folders, itemCount, title)) return 0;
    m_strTitle = title;
    for (int32_t i = 0; i < itemCount && next < items.size(); ++i) {
      T* item = items[next++];
      if (item && (Root()->FindById(item->GetId()) || !Add(item))) refused.push_back(item);
    }
    for (int32_t i = 0; i < folders; ++i) {
      KvtFolder* folder = AdoptFolder(std::make_unique<KvtFolder>(0));
      // A sub-folder whose record is unreadable ends the loop (the rest
      // could only be unreadable too).
      if (!folder->ReadV5TreeAt(file, items, next, refused, depth + 1)) break;
    }
    return 1;
  }
  int ReadFolderObjectsAt(CFile* file, int depth) {
    const uint64_t start = file->GetPosition();
    _FOLDEROBJREC head;
    if (depth > kKvtFolderMaxDepth || !KvtReadFolderObjHead(file, head)) return 0;
    if (m_pFolderDoc) m_pFolderDoc->ReadBinary(file, nullptr, nullptr);
    const int n = head.nFolders;
    std::vector<int32_t> offsets;
    if (n > 0 && n == static_cast<int>(m_folders.size())) {
      offsets.resize(static_cast<size_t>(n));
      if (KvtReadFolderObjOffsets(file, n, offsets.data())) {
        for (int i = 0; i < n; ++i) {
          const int32_t at = offsets[static_cast<size_t>(i)];
          if (at < 0 || start + static_cast<uint64_t>(at) > file->GetLength()) continue;
          file->Seek(static_cast<int64_t>(start) + at, CFile::begin);
          m_folders[static_cast<size_t>(i)]->ReadFolderObjectsAt(file, depth + 1);
        }
      }
    }
    SetFolderFlags(0);
    return 1;
  }
  const KvtFolder* Root() const {
    const KvtFolder* root = this;
    while (root->m_pParent) root = root->m_pParent;
    return root;
  }
  // The modified flag of this folder and of every folder below (items keep theirs).
  void SetFolderFlags(int flag) {
    m_bModified = flag;
    for (const auto& folder : m_folders) folder->SetFolderFlags(flag);
  }

  int OwnIndexOf(int id) const {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i]->GetId() == id) return static_cast<int>(i);
    return -1;
  }
  // Adds to `before` the items ahead of the ID; true when found.
  bool IndexIn(int id, int& before) const {
    const int own = OwnIndexOf(id);
    if (own >= 0) {
      before += own;
      return true;
    }
    before += static_cast<int>(m_items.size());
    for (const auto& folder : m_folders)
      if (folder->IndexIn(id, before)) return true;
    return false;
  }

  int m_bOwnItems = 1;
  int m_nId = 0;
  std::u16string m_strTitle;
  KvtFolder* m_pParent = nullptr;
  int m_bModified = 0;
  std::vector<T*> m_items;
  std::vector<std::unique_ptr<KvtFolder>> m_folders;
  KvtMgr* m_pOwner = nullptr;
  std::unique_ptr<T> m_pFolderDoc;
};
