// New 64-bit identifiers for shapes, records and quick shapes: the
// high-resolution counter plus a value stirred from the tick count.
#pragma once

#include <cstdint>

int64_t HxNewUid();
