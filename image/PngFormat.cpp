/*
 * Holds the PNG signature, the Adam7 pass table and a detail code kept per thread, so parallel
 * decodes cannot overwrite each other's.
 */
#include "image/PngFormat.h"

#include "image/PngCodec.h"

namespace png {

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

const Pass kAdam7[7] = {
    {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2},
};

namespace {
thread_local int t_detail = 0;
}

void SetDetail(int detail) { t_detail = detail; }

}  // namespace png

int GetPngError() { return png::t_detail; }
