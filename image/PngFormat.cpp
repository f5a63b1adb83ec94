#include "image/PngFormat.h"

#include "image/PngCodec.h"

#include <cstdlib>

namespace png {

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

const Pass kAdam7[7] = {
    {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2},
};

namespace {
thread_local int t_detail = 0;
}

void SetDetail(int detail) { t_detail = detail; }

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

}  // namespace png

int GetPngError() { return png::t_detail; }
