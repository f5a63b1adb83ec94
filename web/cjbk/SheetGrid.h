// The grid of the national map sheets: square cells of 7.5 x m arc seconds
// (3 seconds at level 0), 300 pixels wide and 300 / cos(south edge) pixels
// high, named by their south-west corner in hundredths of an arc second;
// and the four local sheet sets a project can take from a folder.
#pragma once

#include <string>

#include "util/HxRecords.h"

// Sheet side in arc seconds of a level.
double SheetSide(int level);
// Corner code of column or row `index`: 50 x (int)(2 x index x side + 0.5).
int SheetCornerCode(int index, double side);
// Height in pixels of sheet row k: 300 / cos of its south latitude,
// truncated, or rounded (halves away from zero).
int SheetRowHeight(int row, double side, bool rounded);

// The sheets of a box in degrees: columns l0 .. l1 - 1, rows k0 .. k1 - 1.
struct SheetRange {
  int l0 = 0, l1 = 0, k0 = 0, k1 = 0;
  long long Count() const { return static_cast<long long>(l1 - l0) * (k1 - k0); }
};
SheetRange SheetRangeOf(const _FRECT& box, double side);
// The box in degrees of the range.
_FRECT SheetRangeBox(const SheetRange& r, double side);

// A local sheet set's product at a level: product folder, sub-folder (may
// be empty), the kind word of the names and the extension; rows rounded for
// the small-scale products. False when the set has none at that level (a
// set number other than 1 to 4 has every level, with empty names).
struct LocalSheetProduct {
  std::u16string folder, sub, kind, ext;
  bool rounded = false;
};
bool GetLocalSheetProduct(int set, int level, LocalSheetProduct& out);
// "<root><folder>\<sub>\<lonCode>\<lonCode>-<latCode>-<kind><ext>" with the
// separator given (the root ends in it).
std::u16string LocalSheetPath(const std::u16string& root, const LocalSheetProduct& p, int lonCode, int latCode,
                              char16_t separator);
