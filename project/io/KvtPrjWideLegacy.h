// The wide-area members in project files of the older forms: the image
// catalogue and the slot set, each read from a bounded copy of its section.
#pragma once

#include <cstdint>

class CFile;
class KvtMgr;

// Reads the catalogue (what: 0) or the slot set (1) of the project from the
// section at the file's position, `length` bytes long (0 or more than the
// file holds: up to the file's end). A section that does not read is logged
// as skipped under its entry number. 1 when it read.
int KvtPrjReadLegacyWide(KvtMgr& mgr, CFile* file, int64_t length, int what, int entry);
