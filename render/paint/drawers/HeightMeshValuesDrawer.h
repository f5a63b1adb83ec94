// The values of the elevation cells in view (draw codes 1991 and 1992 of the
// current layer, when the display mode's cell-label byte is set): a small
// square at each cell centre with its height below it, and with an
// attribute table the selected fields of the cell's record above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KvtDb;
class PaintDrawers;
struct PaintDrawArgs;

// Draws nothing when the label byte is 0, without meshes, when the view
// misses them or when more cells lie in view than the least device size
// per labelled cell (settings HMeshTextPX, HMeshTextPY) allows.
void DrawHeightMeshValues(const PaintDrawArgs& a);

// The field numbers the label byte selects: bit i + 1 selects field i.
std::vector<int> HeightMeshLabelFields(uint8_t labelByte);
// The text below a cell: "none", "water" or the height with two decimals;
// without an attribute table (or with label byte 1) empty for the first two.
std::u16string HeightMeshValueText(int32_t value, double heightFactor, bool withTable);
// The text above a cell of record `record` of the table: "[n]" with field 0
// as an integer when no field is selected, else "[text]" per selected field.
std::u16string HeightMeshRecordText(KvtDb& table, int record, const std::vector<int>& fields);

void RegisterHeightMeshValuesDrawer(PaintDrawers& table);
