// Large heap blocks (whole pictures, compressed pixel blocks) filled right
// after they are allocated: asks the kernel to back them with huge pages, so
// that first touching tens of megabytes costs a few dozen page faults
// instead of thousands. Blocks below a few megabytes are left alone.
#pragma once

#include <cstdint>

void HxAdviseLargeBlock(void* block, uint64_t bytes);

// Makes the pages of a freshly allocated block present in one call, just
// before it is filled: no fault a page. Only whole pages inside the block;
// nothing happens where the kernel cannot do it.
void HxPrefaultBlock(void* block, uint64_t bytes);
