// The document of the folder tests: counts the live ones of its kind.
#pragma once

#include "doc/KvtBase.h"
#include "project/KvtFolder.h"

namespace foldertest {

struct Doc : KvtBase {
  static inline int s_live = 0;
  Doc() { ++s_live; }
  Doc(int id, const char16_t* title) : Doc() {
    SetId(id);
    SetTitle(title);
  }
  ~Doc() override { --s_live; }
};
using Folder = KvtFolder<Doc>;

}  // namespace foldertest
