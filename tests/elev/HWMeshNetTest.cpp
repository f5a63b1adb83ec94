// Block files read in byte ranges from a small HTTP server on 127.0.0.1 that
// can misbehave: every block it answers wrongly reads as absent, in bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "HMeshTestKit.h"
#include "elev/HWMeshHttpRange.h"
#include "elev/KvtHWMesh.h"
#include "util/HxPath.h"
#include "platform/inet/InetSession.h"
#include "tests/platform/inet/InetTestServer.h"
#include "util/HxEncoding.h"
#include "util/EngineServices.h"

namespace {

enum class RangeServerMode { good, whole, shortBody, wrongRange, stall };

// The test thread changes this while the server answers from another thread, hence the atomic.
std::atomic<RangeServerMode> g_rangeMode{RangeServerMode::good};
// Read by the RangeOpen hook, which captures nothing, so it must be filled before a mesh is
// opened.
InetOptions g_rangeOptions;

InetTestReply RangeServerAnswer(const std::string& file, const InetTestRequest& r) {
  InetTestReply reply;
  unsigned long long a = 0, b = 0;
  if (!InetTestByteRange(r, file.size(), &a, &b)) {
    reply.status = "416 Range Not Satisfiable";
    return reply;
  }
  // Both ends of the range are inclusive: 0 to 4095 is 4096 bytes.
  std::string part = file.substr(a, b - a + 1);
  std::string range = "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(file.size());
  switch (g_rangeMode.load()) {
    case RangeServerMode::whole:
      // Leaves before the 206 status and the Content-Range header are set, as a server that
      // ignores ranges would.
      reply.body = file;
      return reply;
    case RangeServerMode::shortBody: part.pop_back(); break;
    case RangeServerMode::wrongRange:
      // Both ends move by one, so the length still fits the body and just the position is wrong.
      range = "bytes " + std::to_string(a + 1) + "-" + std::to_string(b + 1) + "/" + std::to_string(file.size());
      break;
    // Three times the client's read timeout of 500 ms; the answer that follows is correct but too
    // late.
    case RangeServerMode::stall: std::this_thread::sleep_for(std::chrono::milliseconds(1500)); break;
    default: break;
  }
  reply.status = "206 Partial Content";
  reply.body = part;
  reply.extraHeaders = "Content-Range: " + range + "\r\n";
  return reply;
}

}  // namespace

TEST(HWMeshNet, RangeNamesOfAddressesRoundTrip) {
  // Offset and length go in as hexadecimal, 4096 as 1000 and 65536 as 10000, before the last dot;
  // the dot in "area.v2" stays part of the name.
  const std::u16string name = HxRangeName(u"http://127.0.0.1:8080/dem/area.v2.bin", 4096, 65536);
  EXPECT_EQ(name, u"http://127.0.0.1:8080/dem/area.v2$1000$10000.bin");
  std::u16string path;
  uint64_t offset = 0;
  uint32_t length = 0;
  ASSERT_EQ(HxParseRangeName(name, &path, &offset, &length), 1);
  EXPECT_EQ(path, u"http://127.0.0.1:8080/dem/area.v2.bin");
}

TEST(HWMeshNet, BlocksOverHttpAndAnswersThatAreNotTheRange) {
  std::signal(SIGPIPE, SIG_IGN);  // the stalled answer goes to a client that left
  HMeshScratch dir;
  auto m = std::make_unique<KvtHMesh>();
  m->Create(1, _FRECT(0, 0, 200, 10), 0.01, 1.0, nullptr, 200, 10, nullptr);
  // Each height tells its own index: column c of row r holds 200 r + c - 700.
  for (int i = 0; i < 2000; ++i) m->GetData()[i] = i - 700;
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("net.bin"), {m.get()}, nullptr), 1);
  const std::string file = HMeshReadBytes(dir.Path("net.bin"));
  InetTestServer server([&file](const InetTestRequest& r) { return RangeServerAnswer(file, r); });
  g_rangeMode = RangeServerMode::good;
  g_rangeOptions = InetOptions{};
  g_rangeOptions.readTimeoutMs = 500;
  g_rangeOptions.connectTimeoutMs = 2000;
  g_rangeOptions.allowedHosts = {"127.0.0.1"};
  EngineServicesScope scope;
  scope.Set(&EngineServices::RangeNetLinked, [](KvtBase*) { return 1; });
  scope.Set(&EngineServices::RangeOpen,
            [](KvtBase*, const std::u16string& name, int) { return HWMeshOpenHttpRange(g_rangeOptions, name); });

  KvtHWMesh net;
  ASSERT_EQ(net.OpenRemote(HxToWString(server.Url("/net.bin"), 65001)), 1);
  EXPECT_EQ(net.GetWidth(), 200);
  EXPECT_EQ(net.GetMinHeight(), 0.0) << "a network mesh keeps no extremes";
  EXPECT_EQ(net.GetMaxHeight(), 0.0);
  EXPECT_EQ(net.GetHeightFactor(), 1.0);
  std::vector<int32_t> cells;
  // Blocks are 128 cells wide, so block 1 starts at column 128. Its rows keep that stride though
  // the mesh has just 72 columns left: cells[128 + 5] is row 1, column 133.
  ASSERT_EQ(net.ReadBlock(1, 0, cells), 1);
  EXPECT_EQ(cells[0], 128 - 700);
  EXPECT_EQ(cells[128 + 5], 200 + 133 - 700);

  // The mesh was opened in good mode, so just the block read meets the bad answer. At first
  // cells[0] still holds -572, which shows that a failed read overwrites the buffer.
  for (RangeServerMode mode : {RangeServerMode::whole, RangeServerMode::shortBody, RangeServerMode::wrongRange,
                               RangeServerMode::stall}) {
    g_rangeMode = mode;
    EXPECT_EQ(net.ReadBlock(0, 0, cells), 0) << static_cast<int>(mode);
    EXPECT_EQ(cells[0], kHMeshAbsent);
  }
  KvtHWMesh refused;
  // Here the opening itself gets the whole file for a range, and must fail too.
  g_rangeMode = RangeServerMode::whole;
  EXPECT_EQ(refused.OpenRemote(HxToWString(server.Url("/net.bin"), 65001)), 0);
}
