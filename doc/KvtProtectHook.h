// The calls through which the document base reads and writes protected
// containers and adds signature stamps, on the service record
// (EngineServices::Protect). Start-up sets the container code of this library
// (KvtContainerProtectHooks, doc/KvtProtect.h); tests may put others.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class CFile;
class HxProgress;
class KvtBase;

struct KvtProtectHooks {
  // Reads `doc` from the open file when it is a protected container: 0 when
  // it is none (the file may be anywhere afterwards), > 0 when the document
  // was read, < 0 on failure (-1 or -2: no or wrong password; otherwise
  // *error is set).
  int (*readProtected)(KvtBase& doc, CFile* file, const std::u16string& password, int* error,
                       HxProgress* progress);
  // Writes `doc` as a protected container to a new file at `path`; 1 or 0
  // with *error set.
  BOOL (*writeProtected)(KvtBase& doc, const std::u16string& path, unsigned flags, int* error,
                         HxProgress* progress);
  // Appends a stamp to the document's signature list (creating it) or
  // refreshes the last one; time 0 means now.
  BOOL (*addSign)(KvtBase& doc, int64_t time, BOOL newStamp);
};

// The hooks in force (never with null members): those of the service record,
// the container code for a null member. A record without them is reported
// as a missing service, and the container code serves.
KvtProtectHooks KvtGetProtectHooks();
