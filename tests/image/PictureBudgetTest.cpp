// Decodes within the picture budget: a picture's pixel block is taken from
// the budget, by its header, before it is decoded, so that decodes at once
// hold no more than the budget, and a picture larger than the budget is
// refused with a reason before anything is allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image/PictureBudget.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "support/PeakMemory.h"
#include "support/PngBomb.h"
#include "util/HxTestSettings.h"
#include "util/HxWideText.h"

namespace {

constexpr int kBudgetMB = 200;

struct Decodes {
  int decoded = 0;
  int refused = 0;
  std::vector<std::string> reasons;
};

// `count` decodes of the same bytes at once, each on a thread of its own.
Decodes DecodeAtOnce(const std::string& png, int count) {
  Decodes out;
  std::vector<std::thread> threads;
  std::vector<int> results(count, 0);
  std::vector<std::string> reasons(count);
  std::atomic<int> ready{0};
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < count) std::this_thread::yield();
      RASTERDESC desc{};
      results[i] = LoadPngFromMemory(png.data(), png.size(), &desc, nullptr, nullptr);
      reasons[i] = HxUtf8FromU16(RasterDecodeRefusal());
      RasterFreeImage(&desc);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < count; ++i) {
    if (results[i] == RASTER_OK) ++out.decoded;
    if (!reasons[i].empty()) {
      ++out.refused;
      out.reasons.push_back(reasons[i]);
    }
  }
  return out;
}

}  // namespace

// Eight decodes at once of a picture of 144 MB (a 400 KB file) under a
// budget of 200 MB: one at a time holds its pixels, the others are refused
// with the budget named, and the process's peak grows by about one picture,
// not eight.
TEST(PictureBudget, DecodesAtOnceHoldNoMoreThanTheBudget) {
  HxTestSettingsScope settings;
  HxConfWriteInt(u"SvApp", u"PictureBudgetMB", kBudgetMB);
  HxConfWriteInt(u"SvApp", u"PictureWaitMs", 0);
  const std::string png = testpng::GreyBomb(12000, 12000);
  ASSERT_LT(png.size(), 1u << 20);
  Decodes seen;
  const testproc::PeakGrowth peak = testproc::PeakGrowthOf([&] {
    seen = DecodeAtOnce(png, 8);
    return seen.decoded >= 1 && seen.decoded + seen.refused == 8;
  }, [&] { DecodeAtOnce(testpng::GreyBomb(64, 64), 1); });
  ASSERT_TRUE(peak.ran);
  EXPECT_TRUE(peak.answer) << "every decode either decodes or is refused, and one decodes";
  EXPECT_LT(peak.bytes, (int64_t{kBudgetMB} + 48) << 20) << "peak rise " << (peak.bytes >> 20) << " MiB";
  // In this process (no fork): the refusals name the budget.
  seen = DecodeAtOnce(png, 8);
  EXPECT_GE(seen.decoded, 1);
  EXPECT_EQ(seen.decoded + seen.refused, 8);
  for (const std::string& reason : seen.reasons)
    EXPECT_NE(reason.find("picture memory budget of 200 MB"), std::string::npos) << reason;
  EXPECT_EQ(PictureMemoryInUse(), 0u) << "every share is given back";
}

// A picture larger than the whole budget is refused from its header at
// once, whatever its file's size; one within the budget decodes.
TEST(PictureBudget, APictureLargerThanTheBudgetIsRefusedFromItsHeader) {
  HxTestSettingsScope settings;
  HxConfWriteInt(u"SvApp", u"PictureBudgetMB", kBudgetMB);
  const struct {
    uint32_t side;
    bool decoded;
  } cases[] = {{30000, false}, {15000, false}, {14000, true}, {256, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const std::string png = testpng::GreyBomb(c.side, c.side);
    RASTERDESC desc{};
    const int rc = LoadPngFromMemory(png.data(), png.size(), &desc, nullptr, nullptr);
    const std::string reason = HxUtf8FromU16(RasterDecodeRefusal());
    EXPECT_EQ(rc == RASTER_OK, c.decoded);
    if (c.decoded) {
      EXPECT_EQ(desc.lpHeader->biWidth, static_cast<int>(c.side));
      EXPECT_TRUE(reason.empty()) << reason;
    } else {
      EXPECT_EQ(rc, RASTER_ENOMEM);
      EXPECT_NE(reason.find("more than the picture memory budget of 200 MB"), std::string::npos) << reason;
    }
    RasterFreeImage(&desc);
  }
  EXPECT_EQ(PictureMemoryInUse(), 0u);
}
