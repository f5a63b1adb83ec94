// Bounded copy of a wide text into a fixed-size buffer of capacity units.
#pragma once

// 1 when the destination changed, 0 when it did not (capacity below 1, equal
// texts, or an empty source over an empty destination). A source that does
// not fit is cut to capacity - 1 units, never inside a surrogate pair.
int HxSafeCopy(char16_t* destination, const char16_t* source, int capacity);
