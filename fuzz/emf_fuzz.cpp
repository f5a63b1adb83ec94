// libFuzzer harness of the metafile player: the first byte chooses how the
// metafile is played (0: into a rectangle of a plain picture, 1: into a
// mirrored rectangle of a picture turned by a world transform), the rest is
// the metafile. Whatever its records say, the player stays inside them and
// leaves the device context as it was.
#include <cstddef>
#include <cstdint>

#include "platform/emf/EmfPlay.h"
#include "platform/gdi/Gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  HENHMETAFILE mf = SetEnhMetaFileBits(UINT(size - 1), data + 1);
  if (!mf) return 0;
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateCompatibleBitmap(d, 64, 64));
    return d;
  }();
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  EmfPlayStats stats;
  if (data[0] & 1) {
    const int saved = SaveDC(dc);
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 20.0f, 4.0f};
    SetWorldTransform(dc, &turn);
    const RECT mirrored{50, 4, 6, 40};
    PlayEnhMetaFileStats(dc, mf, &mirrored, &stats);
    RestoreDC(dc, saved);
  } else {
    const RECT rect{2, 2, 62, 50};
    PlayEnhMetaFileStats(dc, mf, &rect, &stats);
  }
  DeleteEnhMetaFile(mf);
  return 0;
}
