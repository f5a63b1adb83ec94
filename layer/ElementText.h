// Text helpers of element texts.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtLayer;

// Turns every backslash followed by the letter n into a line feed, in place;
// a backslash at the very end stays. Returns the text.
std::u16string& UnescapeNewlines(std::u16string& text);
char16_t* UnescapeNewlines(char16_t* text);

// The information text of a mesh cell: its column and row and its position
// when asked, then the listed values of its attribute row; 0 when empty.
int FormatMeshCellText(const KvtLayer& layer, int cell, const _FPOINT& p, int showCell, int showCoord,
                       const int* values, int* html, const char16_t* separator, std::u16string& out);
// The value type of a field of the kind's table, after one link; 0 without a table.
int GetFieldValueType(const KvtLayer& layer, int kind, int field);
