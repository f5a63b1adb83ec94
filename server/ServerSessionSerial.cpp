#include "server/ServerSessionSerial.h"

#include <atomic>

uint32_t ServerNextSessionSerial() {
  static std::atomic<uint32_t> counter{0};
  uint32_t serial;
  do {
    serial = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (serial == 0);  // after 2^32 - 1 keys the count wraps past 0
  return serial;
}
