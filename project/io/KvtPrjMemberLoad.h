// The one member loader of the project readers. Every reader version
// (current, 6, 5, 4) says what it read of a layer or table: the member's
// bytes are embedded at the file position, or a stored path names its file
// and the version's way of loading it. The loader makes, loads and checks the
// member and keeps it owned; the reader's member list holds it until the
// project's tree takes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/KvtFolder.h"

class HxProgress;
class KvtMgr;
struct KvtFileStatus;

// How a reader version loads a member by path.
enum class KvtPrjPathLoad {
  // The current reader: information readers, deferred loading of hidden
  // members, the lock request, paths made absolute unless the project keeps
  // relative ones.
  Current,
  // The older readers: a local load into the member made, else (network-
  // linked project) a fresh member read from the fetched file; the lock of
  // KvtPrjLockOlderMember after a local load.
  Older,
};

// What a reader version read of one member.
template <class T>
struct KvtPrjMemberRef {
  // Embedded: reads the member's bytes at the file position into the member
  // made; nonzero keeps it (marked untitled). Empty for a member by path.
  std::function<int(T&, int*)> readEmbedded;
  // By path: the stored reference and the version's way of loading it.
  std::u16string strStored;
  KvtPrjPathLoad load = KvtPrjPathLoad::Older;
  int nKind = 0;            // the file status kind (older loads)
  bool bNumbered = false;   // older loads: the numbered copy of the project's number first
  int nVisible = 0;         // current loads: visibility and lock mode of the item head
  int nLockMode = 0;
  int nInfo = 0;            // current loads: information readers
  HxProgress* pProgress = nullptr;       // the member's reader
  HxProgress* pFetchProgress = nullptr;  // older loads: the network fetch and its read
};

// Loads one member. `made` is the member the version made to read into
// (null for a current load by path, which makes its own). Null when nothing
// was kept; `error` has the reader's code (kPrjErrStopped: the read was
// stopped). A member by path fills `status` (the caller records it).
template <class T>
std::unique_ptr<T> KvtPrjLoadMember(KvtMgr& mgr, std::unique_ptr<T> made, const KvtPrjMemberRef<T>& ref,
                                    KvtFileStatus& status, int& error);

// KvtPrjLoadMember for a member embedded at the file position, read by `read`.
template <class T>
std::unique_ptr<T> KvtPrjLoadEmbedded(KvtMgr& mgr, std::unique_ptr<T> made, std::function<int(T&, int*)> read,
                                      int& error);

// A member by path the older way (see KvtPrjPathLoad::Older) without the
// status's lock fields: the member, perhaps a fresh object; null when nothing
// loaded. `local` says whether the local load did it.
template <class T>
std::unique_ptr<T> KvtPrjLoadOlder(KvtMgr& mgr, std::unique_ptr<T> doc, const std::u16string& stored, bool numbered,
                                   int fetchFlags, HxProgress* progress, HxProgress* fetchProgress,
                                   KvtFileStatus& status, int& error, bool& local);

// The members a section read, in file order (a null keeps its place so that
// later members keep their folders). They stay owned here until HandOver.
template <class T>
class KvtPrjMemberList {
public:
  void Add(std::unique_ptr<T> member) { m_members.push_back(std::move(member)); }
  size_t size() const { return m_members.size(); }

  // Gives the members to the project's tree: `place(items, refused)` takes
  // what the tree keeps out of `items` (erasing it or setting it null) and
  // may move members into `refused`. Every member left in either list is
  // destroyed. The result of `place`.
  template <class Place>
  auto HandOver(Place&& place) {
    std::vector<T*> items;
    items.reserve(m_members.size());
    for (std::unique_ptr<T>& member : m_members) items.push_back(member.release());
    m_members.clear();
    std::vector<T*> refused;
    struct Reclaim {
      std::vector<T*>& a;
      std::vector<T*>& b;
      ~Reclaim() {
        for (T* item : a) std::unique_ptr<T> owned(item);
        for (T* item : b) std::unique_ptr<T> owned(item);
      }
    } reclaim{items, refused};
    return place(items, refused);
  }

private:
  std::vector<std::unique_ptr<T>> m_members;
};

// Adds the members of `items` to `root` in order: each one taken is set to
// null, each one the root refuses moves to `refused`. The number added.
template <class T>
int KvtPrjAddToRoot(KvtFolder<T>* root, std::vector<T*>& items, std::vector<T*>& refused) {
  int added = 0;
  for (T*& item : items) {
    if (!item) continue;
    if (root->Add(item)) ++added;
    else refused.push_back(item);
    item = nullptr;
  }
  return added;
}
