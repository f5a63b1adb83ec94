#include "ImageTestUtil.h"
#include "image/PngDeflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// zlib's inflate of a raw deflate stream; false unless it ends with its last
// byte at the end of a final block.
bool InflateRaw(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out) {
  return imgtest::ZlibInflateWhole(stream, -15, out);
}

// Rows of rowBytes (0: none known) one after another.
PngRowLayout Rows(int pixelBytes, int rowBytes) {
  PngRowLayout layout;
  layout.pixelBytes = pixelBytes;
  layout.passes = rowBytes ? 1 : 0;
  layout.passRowBytes[0] = rowBytes;
  return layout;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in, const PngRowLayout& layout, bool last = true,
                             size_t offset = 0) {
  std::vector<uint8_t> out(in.size() + in.size() / 8 + 1024);
  const size_t n = PngDeflateRows(in.data(), in.size(), offset, layout, last, out.data(), out.size());
  out.resize(n);
  return out;
}

// Rows as a filtered map picture has them: a filter byte, long runs of zero
// and of one pixel, rows like the one above, edges of noise, and a label's
// bytes that come again further on.
std::vector<uint8_t> MapLikeRows(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t rowBytes = 3 * size_t(width) + 1;
  std::vector<uint8_t> rows(rowBytes * height);
  std::vector<uint8_t> label(90);
  for (auto& b : label) b = static_cast<uint8_t>(rng());
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + rowBytes * y;
    row[0] = static_cast<uint8_t>(rng() % 5);
    for (size_t x = 1; x < rowBytes;) {
      const size_t n = std::min<size_t>(rowBytes - x, 1 + rng() % 400);
      switch (rng() % 6) {
        case 0:
          for (size_t i = 0; i < n; ++i) row[x + i] = static_cast<uint8_t>(rng());
          break;
        case 1: {
          const uint8_t pixel[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
          for (size_t i = 0; i < n; ++i) row[x + i] = pixel[(x + i) % 3];
          break;
        }
        case 2:
          if (y > 0) {
            std::memcpy(row + x, row + x - rowBytes, n);
            break;
          }
          [[fallthrough]];
        case 3:
          std::memcpy(row + x, label.data(), std::min(n, label.size()));
          break;
        default:
          std::memset(row + x, 0, n);
          break;
      }
      x += n;
    }
  }
  return rows;
}

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  PngRowLayout layout = Rows(3, 0);
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::mt19937 rng(41);
  auto noise = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  cases.push_back({"nothing", {}});
  cases.push_back({"one byte", {7}});
  cases.push_back({"three bytes", {1, 1, 1}});
  cases.push_back({"a run of 258 and one", std::vector<uint8_t>(259, 0)});
  cases.push_back({"zeros over many blocks", std::vector<uint8_t>(size_t(12) << 20, 0)});
  // Stored blocks, more than one of 65,535 bytes.
  cases.push_back({"noise", noise(200000)});
  // The same 1,000 bytes again at the window's far end and just past it.
  {
    std::vector<uint8_t> v = noise(1000), gap = noise(32768 - 1000);
    v.insert(v.end(), gap.begin(), gap.end());
    v.insert(v.end(), v.begin(), v.begin() + 1000);
    std::vector<uint8_t> far = noise(1000), after = noise(32769 - 1000);
    v.insert(v.end(), far.begin(), far.end());
    v.insert(v.end(), after.begin(), after.end());
    v.insert(v.end(), far.begin(), far.end());
    cases.push_back({"repeats at the window's edge", v});
  }
  // Bytes counted as the Fibonacci numbers, shuffled, in one block: their
  // minimum-redundancy code would be 20 bits deep, past the format's 15.
  {
    std::vector<uint8_t> v;
    uint32_t a = 1, b = 1;
    for (int s = 0; s < 21; ++s) {
      v.insert(v.end(), a, static_cast<uint8_t>(s * 11));
      const uint32_t c = a + b;
      a = b;
      b = c;
    }
    std::shuffle(v.begin(), v.end(), rng);
    cases.push_back({"codes deeper than the format's", v});
  }
  // Every length from 3 to 260 at distances of every code.
  {
    std::vector<uint8_t> v = noise(40000);
    for (size_t len = 3, dist = 1; len <= 260; ++len, dist = dist * 3 % 32749 + 1) {
      const size_t from = v.size() - std::min(dist, v.size());
      for (size_t i = 0; i < len; ++i) v.push_back(v[from + i]);
      v.push_back(static_cast<uint8_t>(rng()));
    }
    cases.push_back({"every length and distance code", v});
  }
  cases.push_back({"map-like rows", MapLikeRows(1024, 300, 5), Rows(3, 3 * 1024 + 1)});
  cases.push_back({"map-like rows, grey", MapLikeRows(333, 200, 6), Rows(1, 3 * 333 + 1)});
  cases.push_back({"map-like rows, rows unknown", MapLikeRows(700, 100, 7), Rows(4, 0)});
  // Passes of other row lengths one after another, as Adam7's are, the
  // last of rows longer than the window.
  {
    Case c{"passes", {}, Rows(3, 0)};
    const int widths[] = {40, 81, 200, 12000};
    for (int width : widths) {
      c.layout.passBegin[c.layout.passes] = c.bytes.size();
      c.layout.passRowBytes[c.layout.passes++] = 3 * width + 1;
      const std::vector<uint8_t> rows = MapLikeRows(width, 30, static_cast<uint32_t>(width));
      c.bytes.insert(c.bytes.end(), rows.begin(), rows.end());
    }
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

// zlib reads every stream back to its bytes, ending on its last byte.
TEST(PngDeflate, ZlibReadsEveryStreamBack) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = Deflate(c.bytes, c.layout);
    ASSERT_FALSE(stream.empty());
    std::vector<uint8_t> back;
    ASSERT_TRUE(InflateRaw(stream, &back));
    EXPECT_TRUE(back == c.bytes);
  }
}

// Streams ended open follow one another as one, whatever bit each ends on.
TEST(PngDeflate, OpenStreamsFollowOneAnother) {
  std::vector<Case> cases = Cases();
  cases.erase(std::remove_if(cases.begin(), cases.end(), [](const Case& c) { return c.bytes.size() > (1u << 20); }),
              cases.end());
  std::vector<uint8_t> joined, want;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<uint8_t> stream = Deflate(cases[i].bytes, cases[i].layout, i + 1 == cases.size());
    ASSERT_FALSE(stream.empty()) << cases[i].name;
    joined.insert(joined.end(), stream.begin(), stream.end());
    want.insert(want.end(), cases[i].bytes.begin(), cases[i].bytes.end());
  }
  std::vector<uint8_t> back;
  ASSERT_TRUE(InflateRaw(joined, &back));
  EXPECT_TRUE(back == want);
}

// A picture's passes cut into pieces at any byte, each deflated from where
// it lies among the rows, read back as one stream.
TEST(PngDeflate, PiecesOfPassesReadBackAsOne) {
  const std::vector<Case> cases = Cases();
  const Case& c = cases.back();
  std::mt19937 rng(3);
  for (int round = 0; round < 4; ++round) {
    std::vector<size_t> cuts = {0, c.bytes.size()};
    for (int k = 0; k < 5; ++k) cuts.push_back(rng() % c.bytes.size());
    std::sort(cuts.begin(), cuts.end());
    std::vector<uint8_t> joined;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const std::vector<uint8_t> piece(c.bytes.begin() + cuts[k], c.bytes.begin() + cuts[k + 1]);
      const std::vector<uint8_t> stream = Deflate(piece, c.layout, k + 2 == cuts.size(), cuts[k]);
      ASSERT_FALSE(stream.empty());
      joined.insert(joined.end(), stream.begin(), stream.end());
    }
    std::vector<uint8_t> back;
    ASSERT_TRUE(InflateRaw(joined, &back));
    EXPECT_TRUE(back == c.bytes);
  }
}

// A room too small gives 0 and nothing written past it.
TEST(PngDeflate, TooLittleRoomGivesNothing) {
  for (const Case& c : Cases()) {
    const std::vector<uint8_t> stream = Deflate(c.bytes, c.layout);
    for (size_t room : {size_t(0), stream.size() / 2, stream.size() - 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", room " << room);
      std::vector<uint8_t> out(room + 64, 0xEE);
      EXPECT_EQ(PngDeflateRows(c.bytes.data(), c.bytes.size(), 0, c.layout, true, out.data(), room), 0u);
      for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    }
  }
}

// On the rows of a real map picture (the railway sample, unfiltered and
// Sub-filtered), the stream stays within a tenth of libdeflate's level 6.
TEST(PngDeflate, MapRowsComeCloseToLibdeflatesLevelSix) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFixture("map-rail-1024x512.png"), &w, &h, &rgba));
  const size_t rowBytes = 3 * size_t(w) + 1;
  std::vector<uint8_t> plain(rowBytes * h), sub(rowBytes * h);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = plain.data() + rowBytes * y;
    uint8_t* s = sub.data() + rowBytes * y;
    p[0] = 0;
    s[0] = 1;
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const uint8_t v = rgba[4 * (size_t(y) * w + x) + k];
        p[1 + 3 * x + k] = v;
        s[1 + 3 * x + k] = static_cast<uint8_t>(v - (x ? rgba[4 * (size_t(y) * w + x - 1) + k] : 0));
      }
  }
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  ASSERT_NE(c, nullptr);
  for (const auto* rows : {&plain, &sub}) {
    SCOPED_TRACE(rows == &plain ? "unfiltered" : "Sub");
    std::vector<uint8_t> theirs(libdeflate_deflate_compress_bound(c, rows->size()));
    const size_t theirSize = libdeflate_deflate_compress(c, rows->data(), rows->size(), theirs.data(), theirs.size());
    const std::vector<uint8_t> ours = Deflate(*rows, Rows(3, static_cast<int>(rowBytes)));
    std::vector<uint8_t> back;
    ASSERT_TRUE(InflateRaw(ours, &back));
    EXPECT_TRUE(back == *rows);
    EXPECT_LE(ours.size(), theirSize + theirSize / 10) << ours.size() << " beside " << theirSize;
  }
  libdeflate_free_compressor(c);
}
