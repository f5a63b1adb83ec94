// The binary library file "kvt.sym": a 752-byte header (magic text, slot
// count, 155 list offsets) and the symbol lists written depth first, all
// integers and doubles little-endian. The reader trusts nothing of the file:
// counts are checked against the bytes left before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/sym/SymModel.h"

constexpr char kSymMagic[] = "LineSymbol_Parameter for Kvt4 Ver1.01";
constexpr int kSymHeaderBytes = 752;
constexpr int kSymHeaderOffsets = 155;
// The library's table of lists.
constexpr int kSymMaxLists = 30;

// Reads the bytes of a binary library into `lists` (emptied first). 1 when
// the bytes are a binary library, 0 for a short header or another magic text
// (lists empty) and for a zero offset among the first n slots (the lists
// before it kept). A list cut short or at an offset outside the file is
// dropped and the later ones shift down.
int ReadSymbolLibrary(const uint8_t* data, size_t size, std::vector<SYMLIST>& lists);
// The bytes of the binary form of `lists` (at most the first 30).
std::string WriteSymbolLibrary(const std::vector<SYMLIST>& lists);
// Writes the binary form to `path` through a temporary file beside it: the
// target is unchanged or complete. 1 when written.
int SaveSymbolFile(const std::u16string& path, const std::vector<SYMLIST>& lists);
