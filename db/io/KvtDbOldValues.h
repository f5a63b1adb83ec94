// Cells and texts of the two oldest table forms: legacy cells converted to
// the current cell layouts, oldest cells adjusted to legacy ones, narrow
// texts, and the legacy DAO link block.
#pragma once

#include <cstdint>
#include <string>

class CFile;
class KvtDb;

// Converts a legacy cell of the storage class into `cell`, which the caller
// has zeroed (the cell has the class's current size, the legacy cell its
// legacy size); bytes a conversion does not set stay zero.
void ConvertLegacyValue(int storageClass, void* cell, const void* legacyCell);
// Adjusts an oldest cell (320-byte Circle cells, ArcArrow codes) and converts
// it as ConvertLegacyValue does.
void ConvertOldestValue(int storageClass, void* cell, const void* oldestCell);
// The size of a Circle cell in the oldest form.
constexpr int kOldestCircleSize = 320;

// A narrow text of at most `bytes` bytes (up to its first NUL), widened.
std::u16string OldNarrowText(const void* bytes, size_t count);
// Reads `count` bytes at an absolute position and widens them (empty when
// they are not in the file).
std::u16string OldReadNarrowText(CFile* file, int64_t position, int64_t count);
// The legacy DAO link block {int32 56, Mode, six zero-terminated narrow
// texts} at an absolute position: sets the table's DAO link, defined and
// active. 0 when the block is not one.
int OldReadDaoBlock(CFile* file, KvtDb& table, int64_t position, int64_t length);
// Bounds the stored row count of an older form by the file's length:
// `cellBytes` is the largest stored cell of the fields (0: no columns), whose
// column must fit in the file.
bool OldRowCountFits(int64_t rows, uint64_t cellBytes, uint64_t fileBytes);
