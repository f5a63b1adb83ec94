// The project file forms until the project-file library defines them: the
// binary form is not read or written yet (error KvtErrUnsupported), and no
// project has a network source.
#include "doc/DocError.h"
#include "project/KvtMgr.h"

namespace {
BOOL Unsupported(int* error) {
  if (error) *error = KvtErrUnsupported;
  return FALSE;
}
}  // namespace

BOOL KvtMgr::ReadFile(CFile*, int* error, HxProgress*) { return Unsupported(error); }
BOOL KvtMgr::_Write(CFile*, int* error, HxProgress*, unsigned) { return Unsupported(error); }
BOOL KvtMgr::WriteNetLinked(CFile*, int* error, HxProgress*, int) { return Unsupported(error); }
BOOL KvtMgr::HasNetSource() const { return FALSE; }
