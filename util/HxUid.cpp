#include "util/HxUid.h"

#include "platform/win/WinTime.h"
#include "util/HxTiming.h"

namespace {

// The C run-time's linear congruential generator, kept per thread so that
// identifiers made on one thread never disturb another's sequence.
thread_local uint32_t t_seed = 1;

void Seed(uint32_t s) { t_seed = s; }
int NextRandom() {
  t_seed = t_seed * 214013u + 2531011u;
  return static_cast<int>((t_seed >> 16) & 0x7FFF);
}

}  // namespace

int64_t HxNewUid() {
  int64_t counter = HxPerfCounter();
  DWORD t = GetTickCount();
  Seed(t);
  uint32_t acc = 0;  // 32-bit signed arithmetic, wrapping as the original's did
  for (DWORD i = (t % 256) + 17; i > 0; --i) acc = (acc + static_cast<uint32_t>(NextRandom())) * 2u;
  if (counter == 0) counter = static_cast<int64_t>(static_cast<uint64_t>(t) << 32);
  return counter + static_cast<int32_t>(acc);
}
