// Large blocks kept between pictures: the pixels of a canvas and of the
// picture copied out of it are tens of megabytes, above the C library's mmap
// threshold, so a block freed after one picture goes back to the kernel and
// the next picture's first touch of fresh memory pays a page fault per page.
// A block given back here is kept for the whole process (at most
// kWinPoolBlocks blocks and kWinPoolBytes bytes in all, however many threads
// draw) and handed to the next request of its size or smaller, from whichever
// thread: a host hands each picture to the page thread that is free. Blocks
// are plain malloc blocks: a block may also be released with std::free, and
// those kept when the process ends are freed then.
#pragma once

#include <cstddef>

// Blocks below this size are taken and freed as usual.
constexpr size_t kWinPoolMinBytes = size_t{4} << 20;
constexpr size_t kWinPoolBlocks = 3;
constexpr size_t kWinPoolBytes = size_t{256} << 20;

// A block of at least `bytes` bytes, not cleared; *capacity (when given)
// gets its true size, the size to give back. Null when memory runs out.
void* WinTakeBlock(size_t bytes, size_t* capacity = nullptr);
// The same, cleared to zero.
void* WinTakeZeroedBlock(size_t bytes, size_t* capacity = nullptr);
// Keeps a block of `capacity` bytes for the next requests, or frees it (small
// blocks, or when the pool is full and every kept block is larger).
void WinGiveBlock(void* block, size_t capacity);
// The bytes the process keeps (for tests).
size_t WinPooledBytes();
// Frees every kept block (an idle process gives its memory back).
void WinReleasePooledBlocks();
// Hands the allocator's free memory back to the system: the free pages in
// the middle of every heap arena, and what the checked build's allocator
// holds back. Costs a walk of the heaps: for after large frees, not for
// every free.
void WinReturnFreeMemory();
