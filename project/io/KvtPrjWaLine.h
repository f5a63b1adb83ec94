// The slot-set section of a project file, read into the project's slot set.
// A section that does not read keeps its bytes and goes back as it came.
#pragma once

#include <cstdint>

class CFile;
class KvtMgr;
struct _MGRHEADER;

// Fills the project's slot set from the kept section; 1 when it read, 0
// when there was none or it did not read (the load goes on either way).
int KvtPrjReadWaLine(KvtMgr& mgr);
// Writes the kept section, or else the set when a slot holds entries, at
// the file's position; 0 when the file fails.
int KvtPrjWriteWaLine(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header);
