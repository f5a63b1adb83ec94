// The world sample drawn through the automation object at sizes from 256 x
// 256 to 8192 x 4096, on the road of the server's pictures (the default
// interlaced option word) and on the adaptive filter's road: the PNG bytes
// are those recorded (below), the same again when drawn a second time (on
// warm buffers), and libpng reads the picture at its size. Pictures drawn side by side on many threads each
// come out whole, with the bytes of the same picture drawn alone. The module
// is started in a folder of its own first, as a host starts it, so that what
// earlier tests of the program left set does not count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AutoTestKit.h"
#include "util/HxTestDir.h"
#include "platform/com/OleCoerce.h"
#include "server/ServerModule.h"
#include "util/HxConf.h"

using namespace autotest;

namespace {

std::string WorldDir() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : ".") + "/../../samples/world";
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t digest = 14695981039346656037ull;
  for (const char c : bytes) digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return digest;
}

// The PNG of the whole world at width x height with the given filter mode
// and interlace (the server's default when `mode` is negative).
std::string WorldPicture(int width, int height, int mode, bool interlace) {
  AutoObject page;
  OpenWorldPage(page, WorldDir(), width, height);
  if (mode >= 0) {
    page.Put(u"PngFilterMode", Int(mode));
    page.Put(u"PngInterlace", Int(interlace ? 1 : 0));
  }
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
  VARIANT made = page.Call(u"MakePicture");
  EXPECT_EQ(made.boolVal, VARIANT_TRUE) << width << " x " << height;
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  VariantClear(&v);
  return std::string(bytes.begin(), bytes.end());
}

struct Case {
  int width, height, mode;
  bool interlace;
  uint64_t digest;
};

// Recorded on the writer with the map rows' deflater (image/PngDeflate.h),
// whose pictures decode to the pixels of those libdeflate's level 6 wrote.
const Case kCases[] = {
    {256, 256, -1, true, 0x0f3b5fe381632ac4ull},  {1024, 512, -1, true, 0x8c121de45ba86b72ull},
    {4096, 4096, -1, true, 0x039fd6f0a2e7b6c7ull}, {8192, 4096, -1, true, 0xdeae17d7bf6bf04bull},
    {256, 256, 0, false, 0x0b304c32270d4338ull},  {1024, 512, 0, false, 0x41a7a326fd2c2ee8ull},
    {4096, 4096, 0, false, 0x1ecdcc9ea6f4156eull}, {8192, 4096, 0, false, 0xb5edd8cdb9ff21d5ull},
};

// The module started beside a settings file of its own, stopped afterwards.
class PictureBytes : public ::testing::Test {
protected:
  void SetUp() override {
    if (ServerModule::IsStarted()) ServerModule::Stop();
    dir.Write("KvtSv1.so", "module");
    ServerStartOptions options;
    options.modulePath = dir.WPath("KvtSv1.so");
    ASSERT_TRUE(ServerModule::Start(options));
  }
  void TearDown() override {
    ServerModule::Stop();
    HxConfSetTarget(nullptr);
  }
  HxTestDir dir;
  LogCapture log;
};

}  // namespace

// Under ThreadSanitizer, which looks for races between the threads that draw
// and encode a picture, the 4096 x 4096 pictures (a third of the test's
// pixels) are left out: the 8192 x 4096 ones of both roads are larger still,
// and the other builds check the bytes of every size.
TEST_F(PictureBytes, WorldPicturesKeepTheirBytesFrom256To8192) {
  for (const Case& c : kCases) {
#if defined(__SANITIZE_THREAD__)
    if (c.width == 4096) continue;
#endif
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " mode " + std::to_string(c.mode));
    const std::string first = WorldPicture(c.width, c.height, c.mode, c.interlace);
    EXPECT_EQ(Fnv1a(first), c.digest);
    EXPECT_EQ(WorldPicture(c.width, c.height, c.mode, c.interlace), first);  // on the buffers the first left
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(first, picture));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
  }
}

// Pictures drawn side by side on many threads, each on the blocks other
// pictures left: every one has the bytes of the same picture drawn alone.
TEST_F(PictureBytes, PicturesSideBySideKeepTheirBytes) {
  const Case* sizes[] = {&kCases[0], &kCases[1], &kCases[2], &kCases[5]};
  std::vector<int> same(8, 0);
  std::vector<std::thread> pages;
  for (int t = 0; t < 8; ++t)
    pages.emplace_back([&, t] {
      int ok = 0;
      for (int k = 0; k < 3; ++k) {
        const Case& c = *sizes[(t + k) % 4];
        ok += Fnv1a(WorldPicture(c.width, c.height, c.mode, c.interlace)) == c.digest;
      }
      same[t] = ok;
    });
  for (std::thread& p : pages) p.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(same[t], 3) << t;
}
