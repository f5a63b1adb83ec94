// The credit line of a background map as a tile request chose it: the
// series or set title and its level (zoom or sheet level). A paint keeps its
// own, so that pictures drawn side by side never write into their document.
#pragma once

#include <string>

struct TileCreditPick {
  std::u16string title;
  int level = 0;
};
