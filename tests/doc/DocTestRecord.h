// A small record for the block tests: a 32-byte head {32, value, 0, 0,
// _FILEPTR_S name} followed by the name string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "doc/BlockFile.h"
#include "doc/KvtBlockData.h"
#include "util/HxFileBase.h"

class DocTestRecord : public KvtBlockData {
public:
  int32_t value = 0;
  std::u16string name;

  struct Head {
    int32_t size = 32;
    int32_t value = 0;
    int32_t zero[2] = {0, 0};
    _FILEPTR_S name{};
  };
  static_assert(sizeof(Head) == 32);

  void Write(CFile* file) override {
    uint64_t base = file->GetPosition();
    Head head;
    head.value = value;
    file->Write(&head, sizeof head);
    WriteFilePtrSString(file, &head.name, name, base, 0);
    uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    file->Write(&head, sizeof head);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  }

  int Read(CFile* file, int length) override {
    if (length < static_cast<int>(sizeof(Head))) return 0;
    uint64_t base = file->GetPosition();
    Head head;
    if (!DocReadExact(file, &head, sizeof head) || head.size != 32) return 0;
    value = head.value;
    ReadFilePtrSString(file, &head.name, name, base, 0);
    return 1;
  }
};
