// Large heap blocks (whole pictures, compressed pixel blocks) filled right
// after they are allocated: asks the kernel to back them with huge pages, so
// that first touching tens of megabytes costs a few dozen page faults
// instead of thousands. Blocks below a few megabytes are left alone.
#pragma once

#include <cstdint>

void HxAdviseLargeBlock(void* block, uint64_t bytes);
