// Codecs keep their state per call: many threads encoding and decoding at
// once get their own pictures back.
#include "ImageTestUtil.h"
#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/TgaCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using imgtest::Image;

// Threads differ in width (31 to 38) and in pixel value (10 to 17), so state shared between calls
// would show as a wrong pixel. A mismatch only raises an atomic counter, which the main thread
// checks once all have joined.
TEST(ParallelCodecs, EveryThreadGetsItsOwnPictureBack) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; failures is shared and outlives the
    // threads, which are joined below.
    threads.emplace_back([t, &failures] {
      Image img(31 + t, 17, 8);
      std::memset(img.d.lpBits, 10 + t, img.d.nRowBytes * 17);
      img.d.nFlags = 0;
      const std::string tag = std::to_string(t);
      for (int round = 0; round < 5; ++round) {
        RASTERDESC d;
        // The tag keeps threads off each other's files; the five rounds of one thread overwrite
        // its own.
        const std::u16string gif = imgtest::TempPath("par" + tag + ".gif");
        if (SaveGifToFile(gif.c_str(), img.Dib(), nullptr, GIF_INTERLACE, 0) != 0 ||
            LoadGifFromFile(gif.c_str(), &d, nullptr, nullptr) != 0 || RasterRow(&d, 9)[3] != 10 + t)
          ++failures;
        RasterFreeImage(&d);
        const std::u16string pcx = imgtest::TempPath("par" + tag + ".pcx");
        if (SavePcxToFile(pcx.c_str(), img.Dib(), nullptr, nullptr) != 0 ||
            LoadPcxFromFile(pcx.c_str(), &d, nullptr, nullptr) != 0 || RasterRow(&d, 9)[3] != 10 + t)
          ++failures;
        RasterFreeImage(&d);
        void* block = nullptr;
        std::vector<uint8_t> png;
        if (SavePngToBytes(png, img.Dib(), 3, 0, nullptr) != 0) ++failures;
        // The width is checked as well, so a picture of another thread's size fails before its
        // pixels are read.
        if (LoadPngFromMemory(png.data(), png.size(), &d, nullptr, nullptr) != 0 || d.lpHeader->biWidth != 31 + t ||
            RasterRow(&d, 9)[3] != 10 + t)
          ++failures;
        RasterFreeImage(&d);
        if (SaveBmpMemory(&block, &img.d, 1) != 0) ++failures;
        const auto bmp = imgtest::TakeBlock(block);
        if (LoadBmpMemory(bmp.data(), bmp.size(), &d) != 0 || RasterRow(&d, 9)[3] != 10 + t) ++failures;
        RasterFreeImage(&d);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
