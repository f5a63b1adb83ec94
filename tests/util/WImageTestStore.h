// A small tiled image store for the tests of its readers: 8-bit grey,
// level-0 tiles written with value(x, y) per pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtWImage.h"
#include "util/HxFileTemp.h"

// A plane frame of w x h units for a store of w x h pixels.
inline _COORDINFO WImagePlaneFrame(int w, int h) {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, w, h));
  return frame.GetCoordInfo();
}

// With `levels` the zoom-out levels are built as well (else level 0 alone).
inline std::u16string WriteGreyTestStore(const _COORDINFO& frame, int width, int height,
                                         const std::function<uint8_t(int, int)>& value, bool levels = false) {
  const std::u16string path = HxMakeTempFile(u"wimage-test-", u".wnai");
  KvtWImage store;
  RGBQUAD grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  EXPECT_EQ(store.Create(path, frame, width, height, 8, 256, grey, 0, 0, nullptr, nullptr), 1);
  const int tw = store.GetTileWidth(), th = store.GetTileHeight();
  const int across = (width - 1) / tw + 1, down = (height - 1) / th + 1;
  for (int ty = 0; ty < down; ++ty)
    for (int tx = 0; tx < across; ++tx) {
      std::vector<uint8_t> tile(static_cast<size_t>(tw) * th, 0);
      for (int r = 0; r < th; ++r)
        for (int c = 0; c < tw; ++c) tile[size_t(r) * tw + c] = value(tx * tw + c, ty * th + r);
      EXPECT_EQ(store.WriteTile(ty * across + tx, tile.data()), 1);
    }
  if (levels) EXPECT_EQ(store.BuildPyramid(nullptr), 1);
  EXPECT_EQ(store.FinishWrite(), 1);
  return path;
}
