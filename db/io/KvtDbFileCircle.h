// The stored form of Circle cells (storage class 17): the 492-byte cell holds
// a pen and a brush in their in-memory layout (with pointer slots for
// pictures that a cell never has); the table file stores 480 bytes with the
// pen and the brush in their file forms. Older table forms store 452 bytes.
#pragma once

#include <cstdint>

class CFile;

// Writes the 480-byte record of a 492-byte cell; 0 on a file exception.
int WriteCellRecord(CFile* file, const void* cell);
// Reads one 480-byte record into a 492-byte cell; 0 (cell untouched) when
// fewer bytes come.
int ReadCellRecord(CFile* file, void* cell);
// 1 when one of the next n blocks of 492 bytes begins with the int32 492 (a
// column of raw cells); the file's position is restored.
int ProbeRawCells(CFile* file, int n);

// The conversions themselves, on bytes.
void CircleCellToFile(const uint8_t* cell, uint8_t* record480);
void CircleFileToCell(const uint8_t* record480, uint8_t* cell);
// A 452-byte record of the version-1538 form into a 492-byte cell.
void CircleV6ToCell(const uint8_t* record452, uint8_t* cell);
