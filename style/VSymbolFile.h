// The vector symbol as a file of its own: the int32 56, the int32 size of
// the symbol (56 plus its data) and the symbol block of that size.
#pragma once

#include <string>

#include "doc/StyleBlock.h"

constexpr uint32_t kVSymbolFileMaxSize = 16777216;

// The symbol of the file: a new block of the stated size, which must be
// 57 to 16777216 bytes and all in the file; an empty block for a file that
// cannot be read, a first value other than 56 or a size out of range.
StyleBlock ReadVSymbolFile(const std::u16string& path);
// The same from bytes already read.
StyleBlock ReadVSymbolBytes(const void* bytes, size_t size);
// Writes the checked symbol (VSymbolCheck) as such a file, replacing the
// file in one step; 1, or 0 for a malformed symbol or a failed write (the
// old file then stays as it was).
int WriteVSymbolFile(const std::u16string& path, const void* symbol, size_t size);
