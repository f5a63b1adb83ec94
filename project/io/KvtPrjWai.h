// The image catalogue section of a project file: the block of the project's
// own catalogue. Its bytes stay with the catalogue when it would write them
// otherwise, and go back as they came while it is unchanged.
#pragma once

#include <cstdint>

class CFile;
class KvtMgr;
struct _MGRHEADER;

// Reads the section into the project's catalogue (base: the project block's
// start); always 1, as a section that does not read leaves the load going.
int KvtPrjReadWai(KvtMgr& mgr, CFile* file, uint64_t base, const _MGRHEADER& header);
// Writes the project's catalogue as the section at the file's position; 1,
// or 0 when the file fails.
int KvtPrjWriteWai(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header);
