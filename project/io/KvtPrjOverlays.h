// The project's screen overlays (entry 46): a member table with one entry
// per overlay slot, each filled slot one overlay block. The section's bytes
// stay kept as they were read so that a save gives back every slot, also
// those no overlay could be read from; a project without kept overlay bytes
// (one an import built) writes its overlay list.
#pragma once

#include <cstdint>

class CFile;
class KvtMgr;
struct _MGRHEADER;

// Builds the project's overlay list from the kept section; the count read.
int KvtPrjReadOverlays(KvtMgr& mgr);
// Writes the kept section, else the project's overlays; fills the entry.
int KvtPrjWriteOverlays(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header);
