// The whole-file check of a binary project block, made before any section
// is read: every block the header's directory names, and every member its
// member tables name, must lie wholly inside the file, and a member table's
// count must fit in its block. A file cut short or with a directory that
// disagrees with its bytes is refused with the place where it stops, so a
// half-written project never loads as a smaller one.
#pragma once

#include <cstdint>
#include <string>

struct _MGRHEADER;
class CFile;

// Empty when every named block is present, else the reason ("file ends at
// byte N inside block K", ...). The file position is given back as it was.
std::u16string KvtPrjCheckBlocks(CFile* file, uint64_t base, const _MGRHEADER& head);
// One block of `length` bytes (0: not given) at `offset` from `base` in a file
// of `fileEnd` bytes, named as block `entry` (member `member` of it when 0 or
// more): empty when it lies inside the file, else the reason.
std::u16string KvtPrjCheckBlock(uint64_t fileEnd, uint64_t base, int64_t offset, int64_t length, int entry,
                                int member = -1);
