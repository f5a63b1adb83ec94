// HxStringArray: an array of UTF-16 strings with the array template's set
// operations (exact, case-sensitive equality) and a sort by the user's
// locale collation.
#pragma once

#include "util/HxArray.h"

class HxStringArray : public CStringArray {
public:
  using CStringArray::CStringArray;

  // Ascending by the locale's collation; descending when the argument is exactly 1.
  void Sort(int descending = 0);
  // Each distinct string once (exact equality), sorted by collation.
  void Unique();
};
