// The quick-shape set of a project file: its section holds an item head and
// the set's XML text, or the reference of a set kept in a file of its own.
// Bytes that do not read as a set stay kept and are written back as they
// came, so nothing of the file is lost.
#pragma once

#include <cstdint>

class CFile;
class KvtMgr;
struct _MGRHEADER;

// Reads the section of the current format (base: the block's start; info:
// the information-only read); always 1.
int KvtPrjReadQShape(KvtMgr& mgr, CFile* file, uint64_t base, const _MGRHEADER& header, int info);
