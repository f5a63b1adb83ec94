// The generic view of one element table that the flag and time-stamp code
// walks: every record begins with the status byte, the flag word at 4 and
// the time stamp at 8.
#pragma once

#include "layer/KvtLayer.h"

struct LayerFlagView {
  uint8_t* base = nullptr;
  size_t stride = 0;
  int count = 0;

  explicit operator bool() const { return base != nullptr; }
  _ELEMHEAD& Head(int id) const { return *reinterpret_cast<_ELEMHEAD*>(base + id * stride); }
  uint8_t Status(int id) const { return Head(id).Status; }
  uint32_t& Flag(int id) const { return Head(id).Flag; }
  int32_t& TM(int id) const { return Head(id).TM; }
  bool InRange(int id) const { return id >= 1 && id <= count; }
  bool Live(int id) const { return InRange(id) && Status(id) == 1; }
};
