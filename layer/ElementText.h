// Text helpers of element texts.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtDb;
class KvtLayer;
struct _FIELDROLES;

// The information text of a mesh cell: its column and row and its position
// when asked, then the listed values of its attribute row; 0 when empty.
int FormatMeshCellText(const KvtLayer& layer, int cell, const _FPOINT& p, int showCell, int showCoord,
                       const int* values, int* html, const char16_t* separator, std::u16string& out);
// The value type of a field of the kind's table, after one link; 0 without a table.
int GetFieldValueType(const KvtLayer& layer, int kind, int field);

// The field roles of the kind's table for drawing and the listed fields
// (at most capacity) whose values an element text shows, as the slot, the
// enable bytes, the hidden-field mask and the view level admit.
int GetFieldRoles(const KvtLayer& layer, int kind, _FIELDROLES& roles, int* values, int capacity, int slot,
                  const BYTE* enable, int hideMask, int level);
// The information text of an element: its ID, position, height, area and
// length as asked, then the listed values of its row in `table`.
int FormatElementText(const KvtLayer& layer, int id, const _FPOINT& p, int showId, int showCoord, int showHeight,
                      const double* area, const double* length, KvtDb* table, const int* values, int* html,
                      const char16_t* separator, int hideMask, std::u16string& out);
// A position in the layer's coordinate form (type 0: the layer's own) and
// a height in the project's height unit.
std::u16string& FormatCoord(const KvtLayer& layer, std::u16string& out, const _FPOINT& p, int type, int decimals,
                            int unit, int fixed);
std::u16string& FormatHeight(const KvtLayer& layer, std::u16string& out, double value, int unit, int fixed);
