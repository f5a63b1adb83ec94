// Map-sheet numbers of the large-scale base maps of the plane-rectangular
// zones (1:5000, 1:2500, 1:1000, 1:500), e.g. "09ld162", and their rectangles.
#pragma once

#include "util/HxRecords.h"

#include <string>

// Rectangle of a sheet in integer metres.
struct SheetRect {
  int west = 0, south = 0, east = 0, north = 0;
};

// 1 for a valid number (read case-insensitively, trailing blanks ignored,
// at most 1023 characters); 0 and nothing written otherwise.
int ParseSheetNumber(const char16_t* text, SheetRect& rect, int* zone, int* scale);
int ParseSheetNumber(const char16_t* text, _FRECT& rect, int* zone, int* scale);

// The number of the sheet holding (x, y); buffers hold at least 10
// characters. 0 when a block letter falls outside 'A'..'Z' (written all the same).
int SheetNumberFromPlane(int zone, int x, int y, int scale, char16_t* buffer);
int SheetNumber5000(int zone, int x, int y, char16_t* buffer);
int SheetNumber2500(int zone, int x, int y, char16_t* buffer);
int SheetNumber1000(int zone, int x, int y, char16_t* buffer);
int SheetNumber500(int zone, int x, int y, char16_t* buffer);
std::u16string SheetNumberString(int zone, int x, int y, int scale);
