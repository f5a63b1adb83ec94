#include "project/KvtDispModeOrder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Background kinds first, then element kinds of the other layers and of the
// current layer (codes 1000-1999 are the current layer's twins), labels,
// charts, highlights and map furniture.
constexpr std::array<uint16_t, kDefaultDrawOrderCount> kDefaultCodes = {
    41,   31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,
    211,  411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401, 32,
    302,  1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,  321,
    121,  221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
    8001, 8201, 702,  701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};

_KvtPaintDrawOrder Entry(uint16_t code) { return _KvtPaintDrawOrder{0, 0, code}; }

}  // namespace

int GetDefaultDrawCode(int index) {
  return index >= 0 && index < kDefaultDrawOrderCount ? kDefaultCodes[static_cast<size_t>(index)] : 0;
}

void SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  order.clear();
  order.reserve(kDefaultDrawOrderCount);
  for (uint16_t code : kDefaultCodes) order.push_back(Entry(code));
}

void CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  if (order.empty()) {
    SetDefaultDrawOrder(order);
    return;
  }
  if (order.size() >= kDefaultDrawOrderCount) return;
  // Codes are 16 bits: one presence bit each.
  std::vector<bool> present(65536, false);
  for (const _KvtPaintDrawOrder& e : order) present[e.ID] = true;
  for (size_t i = 0; i < kDefaultCodes.size(); ++i) {
    const uint16_t code = kDefaultCodes[i];
    if (present[code]) continue;
    present[code] = true;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(i, order.size())), Entry(code));
  }
}
