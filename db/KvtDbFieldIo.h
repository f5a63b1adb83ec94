// Small reading helpers shared by the field block readers: exact reads that
// never throw, the bytes left in a file, and fixed texts taken from a block.
#pragma once

#include <cstddef>
#include <cstdint>

class CFile;

// Bytes between the position and the end of the file (0 past the end).
uint64_t FieldRemaining(CFile* file);
// Reads exactly `bytes` bytes; false (destination zero-filled) on a short
// read or a file exception.
bool FieldReadExact(CFile* file, void* data, size_t bytes);
// Moves to an absolute position; false on a file exception.
bool FieldSeek(CFile* file, uint64_t position);

// A UTF-16 text of `units` units at `offset` of a block, copied into dst of
// n units with at most n - 1 characters (stopping at the first NUL).
void FieldTakeText(char16_t* dst, int n, const uint8_t* block, int offset, int units);
// A narrow text of `bytes` bytes in the narrow code page, converted.
void FieldTakeNarrowText(char16_t* dst, int n, const uint8_t* block, int offset, int bytes);
