// The sections of a project block in the order the writer emits them, with
// their mask bits, and the helpers the reader and the writer share for the
// sections kept as bytes.
#pragma once

#include <cstdint>
#include <span>

class CFile;
class KvtPrjStore;
struct _MGRHEADER;

struct KvtPrjSectionInfo {
  int nEntry;
  uint32_t nMask;  // 0: no bit, always handled
  bool bKept;      // kept as bytes (its class is not part of this build)
};

// Every entry the writer emits, in its order.
std::span<const KvtPrjSectionInfo> KvtPrjSectionOrder();

// Reads the section of a kept entry at block start `base` into the store.
// 0 (nothing kept, a log line) when its offset or length does not lie inside
// the file; the length of a section whose entry gives none runs to the
// next section or the end of the file.
int KvtPrjReadKept(CFile* file, uint64_t base, const _MGRHEADER& header, int entry, KvtPrjStore& store);
// Writes a kept section at the file position and fills its entry; member
// offsets in its table move with the section. 0 when nothing is kept.
int KvtPrjWriteKept(CFile* file, uint64_t base, _MGRHEADER& header, int entry, const KvtPrjStore& store);
