// libFuzzer harness of the folder-tree records: a record tree of any bytes
// deals a list of items without losing or leaking one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "project/KvtFolder.h"
#include "util/HxMemFile.h"

namespace {
struct Item : KvtBase {
  static inline int s_live = 0;
  Item() { ++s_live; }
  ~Item() override { --s_live; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  {
    KvtFolder<Item> root;
    std::vector<Item*> items;
    for (int i = 0; i < 8; ++i) {
      items.push_back(new Item);
      items.back()->SetId(i % 6 + 1);  // two duplicates
    }
    std::vector<Item*> refused;
    root.ReadTree(&file, items, &refused);
    for (Item* item : items) delete item;
    for (Item* item : refused) delete item;
    if (root.GetCount(9999) + static_cast<int>(refused.size() + items.size()) > 8) std::abort();
  }
  if (Item::s_live != 0) std::abort();
  return 0;
}
