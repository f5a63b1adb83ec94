// The scale range in which a styled item shows: carried by every pen, brush
// and point-pattern entry and stored with them as these 12 bytes.
#pragma once

#include <cstdint>

#pragma pack(push, 4)
struct ScaleDispControl {
  int32_t Ctrl = 0;         // 0: no scale control; else the range below applies
  float MinDenomi = 0.0f;   // largest denominator at which the item shows (<= 0: no bound)
  float MaxDenomi = 0.0f;   // smallest denominator at which the item shows (<= 0: no bound)
};
#pragma pack(pop)

static_assert(sizeof(ScaleDispControl) == 12, "ScaleDispControl is stored as 12 bytes");
