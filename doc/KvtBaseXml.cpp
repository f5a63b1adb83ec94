// KvtBase: the XML form and deferred loading as the base provides them: a
// class without an XML form of its own neither reads nor writes one, and a
// document is loaded on demand through its own LoadDeferred.
#include "doc/KvtBase.h"

BOOL KvtBase::ReadXmlFromFile(CFile*, int, HxProgress*) { return FALSE; }

BOOL KvtBase::ReadXml(const std::u16string&, int* error, HxProgress*) {
  if (error) *error = KvtErrOpen;
  return FALSE;
}

BOOL KvtBase::SaveXml(const std::u16string&, int* error, HxProgress*, unsigned) {
  if (error) *error = KvtErrCreate;
  return FALSE;
}

BOOL KvtBase::LoadDeferred(int, HxProgress*) { return FALSE; }
