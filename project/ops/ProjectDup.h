// Duplicating a project: the chosen sections go through a scratch project
// file (a temporary file, else memory) and are read back into a new project;
// layers and tables can be copied in memory into trees of the same shape.
#pragma once

#include "platform/win/WinTypes.h"

class CFile;
class KvtMgr;

// The bits of a duplication's mode.
inline constexpr int kPrjDupEmbed = 1;         // members of the mask written into the scratch file
inline constexpr int kPrjDupCopyInMemory = 2;  // layers (tables) left out of the mask copied in memory

// Writes the project for a copy: the layers with kPrjMaskLayers in
// `sections`, the tables with kPrjMaskDbs, embedded (`embed`) or referred
// to by absolute path. The project, its members' paths and modified flags
// and its password come back as they were.
BOOL KvtPrjWriteForDup(KvtMgr& project, CFile* file, int embed, unsigned sections);
// The duplicate read back from `file` (written first); null when nothing
// was written. The caller owns the duplicate.
KvtMgr* KvtPrjDupThrough(KvtMgr& project, int mask, int mode, CFile* file);
// A temporary file first, then a memory file; the caller owns the duplicate.
KvtMgr* KvtPrjDup(KvtMgr& project, int mask, int mode);
