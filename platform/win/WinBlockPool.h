// Large blocks kept between pictures: the pixels of a canvas and of the
// picture copied out of it are tens of megabytes, above the C library's mmap
// threshold, so a block freed after one picture goes back to the kernel and
// the next picture's first touch of fresh memory pays a page fault per page.
// Blocks of a megabyte or more freed at the top of a heap are trimmed away
// too (the host's trim threshold), with the same fault per page on reuse.
// A block given back here is kept for the whole process (kWinPoolBlocks
// blocks for each thread that draws at once, kWinPoolBytes bytes in all) and
// handed to the next request of its size or smaller, from whichever thread:
// a host hands each picture to the page thread that is free. A process of
// eight page threads so keeps what eight processes of one thread would,
// within the one byte limit. Blocks are plain malloc blocks: a block may also
// be released with std::free, and those kept when the process ends are freed
// then.
#pragma once

#include <cstddef>

// Blocks below this size are taken and freed as usual.
constexpr size_t kWinPoolMinBytes = size_t{1} << 20;
// Blocks kept for each drawing thread (a picture's canvas and its copy, and one more).
constexpr size_t kWinPoolBlocks = 3;
constexpr size_t kWinPoolBytes = size_t{256} << 20;
constexpr int kWinPoolMaxDrawers = 64;

// The threads that draw at once (a host's page threads; 1 until set, at
// most kWinPoolMaxDrawers): the pool keeps kWinPoolBlocks blocks for each.
// Blocks past a smaller count are freed.
void WinSetPoolDrawers(int threads);
// The blocks the pool may keep now.
size_t WinPoolPlaces();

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
