#include "util/HxSafeCopy.h"

#include <cstring>

int HxSafeCopy(char16_t* destination, const char16_t* source, int capacity) {
  if (capacity < 1 || !destination) return 0;
  if (!source || !*source || capacity == 1) {
    if (!*destination) return 0;
    *destination = 0;
    return 1;
  }
  // Equal texts, compared without reading past the destination's capacity.
  for (int i = 0; i < capacity; ++i) {
    if (destination[i] != source[i]) break;
    if (!source[i]) return 0;
  }
  int n = 0;
  while (n < capacity - 1 && source[n]) ++n;
  // A cut between the two halves of a surrogate pair would leave half a character.
  if (source[n] && n > 0 && source[n - 1] >= 0xD800 && source[n - 1] <= 0xDBFF) --n;
  std::memmove(destination, source, static_cast<size_t>(n) * sizeof(char16_t));
  destination[n] = 0;
  return 1;
}
