// libFuzzer harness of the bookmark list reader: the input is one stored
// list record at offset 0, read in both pointer forms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "project/KvtBookmark.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  const _FILEPTR entry{1, 0, static_cast<int64_t>(size), 0};
  KvtBookMarkList list;
  if (list.Read(&file, &entry, 0)) {
    HxMemFile out;
    _FILEPTR written{};
    list.Write(&out, &written, 0);
  }
  const _FILEPTR_S older{static_cast<int32_t>(size), 1, 0};
  KvtBookMarkList old;
  old.ReadV6(&file, &older, 0);
  return 0;
}
