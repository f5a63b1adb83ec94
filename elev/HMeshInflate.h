// Inflating a zlib stream of cells into a buffer of known size: output is
// capped at the buffer, and inflation stops as soon as it is full, so a
// stream that would inflate further costs no more than the buffer.
#pragma once

#include <cstdint>

// Whether a zlib stream of streamLength bytes can inflate to `bytes` (deflate's
// best ratio is about 1032 to 1): a head that names more cells than its
// stream can give is refused before the cells are allocated.
bool HMeshStreamCanInflate(uint64_t streamLength, uint64_t bytes);

// The bytes written (at most capacity); a broken stream gives what came before the break.
uint64_t HMeshInflate(const void* src, uint64_t srcLength, void* dst, uint64_t capacity);

class CFile;
// The same from the file's position, reading at most srcLength bytes of it
// in pieces. File errors end the stream (the file exception is caught).
uint64_t HMeshInflateFromFile(CFile* file, uint64_t srcLength, void* dst, uint64_t capacity);
