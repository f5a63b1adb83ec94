// The tables' catalogue with which a link field finds its table by a
// reference text (FindDbByRefEx): the registered tables, their layers and
// the item paths that the project answers through the services.
#include <mutex>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "doc/KvtUserLevel.h"

namespace {

class TableCatalog : public KvtDbRefCatalog {
public:
  void GetAllTables(std::vector<KvtBase*>& tables) const override {
    std::vector<KvtDb*> all;
    KvtDb::GetAllTables(all);
    tables.insert(tables.end(), all.begin(), all.end());
  }
  KvtBase* GetLayerOf(KvtBase* table) const override {
    if (!table || !table->IsKindOf(&KvtDb::classRuntimeKvtDb)) return nullptr;
    KvtDbOwner* layer = static_cast<KvtDb*>(table)->GetLayer();
    return layer ? layer->GetOwnerDocument() : nullptr;
  }
  bool IsLayerInLiveProject(KvtBase* layer) const override { return layer && layer->GetMgr() != nullptr; }
  std::u16string GetLayerItemPath(KvtBase* layer) const override {
    return KvtDbGetServices().GetLayerItemPath(layer);
  }
  std::u16string GetTableItemPath(KvtBase* table) const override {
    return KvtDbGetServices().GetTableItemPath(table);
  }
};

}  // namespace

// Installs the catalogue once, when the first table is made.
void KvtDbInstallRefCatalog() {
  static TableCatalog catalog;
  static std::once_flag once;
  std::call_once(once, [] { KvtSetDbRefCatalog(&catalog); });
}
