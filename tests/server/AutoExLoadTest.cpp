// Load on one cached project: eight threads, each with its own
// "KvtSv1.AutoEx" objects, render, switch layers, search and mark at once;
// every picture decodes and the cache keeps one entry for the project.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "AutoExTestKit.h"
#include "server/MgrCacheServ.h"
#include "support/TestPaths.h"

using namespace autotest;
using namespace extest;

TEST(AutoExLoad, EightThreadsOnOneCachedProject) {
  const std::string world = (std::filesystem::path(kSamplesDir) / "world" / "world.kvt").string();
  // Atomic because all eight threads add to them. A failed search counts as a failure, yet its
  // round still goes on to draw.
  std::atomic<int> pictures{0}, failures{0};
  std::vector<std::thread> threads;
  // t is captured by value because the loop advances it while earlier threads run; the captured
  // references stay valid until the joins below.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        ExObject page(u"KvtSv1.AutoEx");
        // Widths run from 160 to 272 in steps of 16, so a picture drawn at another thread's size
        // fails the width check.
        page.Put(u"width", Int(160 + 16 * t));
        page.Put(u"height", Int(120));
        if (page.Int(u"LoadKvtMgrEx", {Text(U16(world).c_str()), Text(u""), Int(0)}) <= 0) {
          ++failures;
          continue;
        }
        // Neighbouring threads put opposite flags in the same round, and each thread flips its own
        // between rounds.
        page.Put(u"layerDispFlag", Int((t + round) % 2), {Text(u"World")});
        if (page.Int(u"searchLayerItem", {Text(u"World"), Int(3), Text(u"name"), Int(0), Int(3), Text(u"a")}) <= 0)
          ++failures;
        page.Call(u"markSearchItem", {Int(0)});
        page.Call(u"arrayPosAdd", {Num(-20.0 * t), Num(10)});
        page.Call(u"arrayPosAdd", {Num(30), Num(5.0 * t)});
        page.Call(u"setAreaScan", {Int(1 + round % 3)});
        page.Put(u"ColorMode", Int(round == 2 ? 1 : 0));
        HandleSink sink;
        DecodedPicture png;
        if (page.Int(u"WriteImage", {sink.Arg()}) > 0 && DecodePng(sink.bytes, png) && png.width == 160 + 16 * t)
          ++pictures;
        else
          ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 threads times 3 rounds.
  EXPECT_EQ(pictures.load(), 24);
  ASSERT_TRUE(MgrCacheServ::Started());
  // Each page is destroyed when its round ends, so no session remains after the joins.
  EXPECT_EQ(MgrCacheServ::Started()->GetSessionCount(U16(world).c_str()), 0);
}
