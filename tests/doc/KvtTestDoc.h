// A small document class for the tests: its binary image is the magic text
// "TDOC", a 32-bit length and that many bytes of payload.
#pragma once

#include <cstring>
#include <string>

#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
// The project class itself, which registers itself as the owner of its
// documents (every test program links it; a stand-in of the same name would be
// a second class KvtMgr in one program).
#include "project/KvtMgr.h"
#include "util/HxFileBase.h"

class KvtTestDoc : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtTestDoc)

public:
  std::string payload;
  bool failWrite = false;

  BOOL WriteBinary(CFile* file, int* error, HxProgress*) override {
    if (failWrite) {
      if (error) *error = KvtErrCreate;
      return FALSE;
    }
    uint32_t size = static_cast<uint32_t>(payload.size());
    file->Write("TDOC", 4);
    file->Write(&size, 4);
    if (size) file->Write(payload.data(), size);
    return TRUE;
  }

  BOOL ReadBinary(CFile* file, int* error, HxProgress*) override {
    char magic[4] = {};
    uint32_t size = 0;
    if (file->Read(magic, 4) != 4 || std::memcmp(magic, "TDOC", 4) != 0) {
      if (error) *error = KvtErrBadBlock;
      return FALSE;
    }
    if (file->Read(&size, 4) != 4 || size > file->GetLength() - 8)
      CFileException::Throw(CFileException::endOfFile);
    std::string data(size, '\0');
    if (size && file->Read(data.data(), size) != size) CFileException::Throw(CFileException::endOfFile);
    payload = data;
    return TRUE;
  }
};


// A class known by its run-time record but not created by class.
class KvtTestAbstractDoc : public KvtTestDoc {
  KVT_DECLARE_DYNAMIC(KvtTestAbstractDoc)

public:
  explicit KvtTestAbstractDoc(int) {}
};
