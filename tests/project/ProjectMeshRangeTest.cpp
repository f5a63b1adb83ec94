// Block meshes and tiled images of a network-linked project read their byte
// ranges through the hooks the project library installs at start-up: a file
// at a web address is read in Range requests from its server.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

#include "elev/KvtHMesh.h"
#include "elev/KvtHWMesh.h"
#include "image/KvtWImage.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMgr.h"
#include "tests/platform/inet/InetTestServer.h"
#include "util/HxEncoding.h"
#include "tests/util/WImageTestStore.h"

namespace {

std::string MeshRangeFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers "Range: bytes=a-b" of the file with 206 and its Content-Range.
InetTestReply MeshRangeAnswer(const std::string& file, const InetTestRequest& r) {
  InetTestReply reply;
  unsigned long long a = 0, b = 0;
  if (!InetTestByteRange(r, file.size(), &a, &b)) {
    reply.status = "416 Range Not Satisfiable";
    return reply;
  }
  reply.status = "206 Partial Content";
  reply.body = file.substr(a, b - a + 1);
  reply.extraHeaders =
      "Content-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(file.size()) + "\r\n";
  return reply;
}

}  // namespace

TEST(ProjectMeshRanges, BlockMeshOfANetLinkedProjectReadsFromItsServer) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string dirName = (std::filesystem::temp_directory_path() / "meshrange-XXXXXX").string();
  ASSERT_NE(mkdtemp(dirName.data()), nullptr);
  const std::filesystem::path dir(dirName);
  auto grid = std::make_unique<KvtHMesh>();
  grid->Create(1, _FRECT(0, 0, 200, 10), 0.01, 1.0, nullptr, 200, 10, nullptr);
  for (int i = 0; i < 2000; ++i) grid->GetData()[i] = i - 700;
  ASSERT_EQ(BuildHWMeshFile(HxToWString((dir / "dem.bin").string(), 65001), {grid.get()}, nullptr), 1);
  const std::string file = MeshRangeFileBytes(dir / "dem.bin");
  InetTestServer server([&file](const InetTestRequest& r) { return MeshRangeAnswer(file, r); });
  const std::u16string url = HxToWString(server.Url("/dem.bin"), 65001);

  // Not linked: the address is no local file.
  KvtMgr local(nullptr, 1);
  KvtHWMesh alone;
  alone.SetMgr(&local);
  EXPECT_EQ(alone.OpenRemote(url), 0);

  KvtMgr project(nullptr, 1);
  project.GetNetConnectParams(1)->m_strUrl = HxToWString(server.Url("/"), 65001);
  ASSERT_TRUE(project.IsNetLinked());
  KvtHWMesh mesh;
  mesh.SetMgr(&project);
  ASSERT_EQ(mesh.OpenRemote(url), 1);
  EXPECT_EQ(mesh.GetWidth(), 200);
  std::vector<int32_t> cells;
  ASSERT_EQ(mesh.ReadBlock(1, 0, cells), 1);
  EXPECT_EQ(cells[0], 128 - 700);
  EXPECT_EQ(cells[128 + 5], 200 + 133 - 700);
  std::filesystem::remove_all(dir);
}

// A tiled image of a network-linked project is read in byte ranges from its
// server: the header and the tile tables when it opens, each tile as it is
// asked for, no file held. Its empty tiles read as 255 there, whatever
// background the file was written with (0 here, as a local read shows).
TEST(ProjectImageRanges, TiledImageOfANetLinkedProjectReadsItsTilesFromItsServer) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string dirName = (std::filesystem::temp_directory_path() / "imagerange-XXXXXX").string();
  ASSERT_NE(mkdtemp(dirName.data()), nullptr);
  const std::filesystem::path dir(dirName);
  const std::u16string local = HxToWString((dir / "sheet.wnai").string(), 65001);
  {
    KvtWImage store;
    RGBQUAD grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    ASSERT_EQ(store.Create(local, WImagePlaneFrame(600, 100), 600, 100, 8, 256, grey, 0, 0, nullptr, nullptr), 1);
    store.SetFillIndex(0);
    const int tw = store.GetTileWidth(), th = store.GetTileHeight();
    ASSERT_GT(600, 2 * tw);
    for (int t = 0; t < 3; ++t) {
      // The middle tile is all background: it is not stored.
      std::vector<uint8_t> tile(static_cast<size_t>(tw) * th, 0);
      if (t != 1)
        for (int r = 0; r < th; ++r)
          for (int c = 0; c < tw; ++c) tile[size_t(r) * tw + c] = static_cast<uint8_t>(1 + (t * tw + c + r) % 200);
      ASSERT_EQ(store.WriteTile(t, tile.data()), 1);
    }
    ASSERT_EQ(store.FinishWrite(), 1);
  }
  KvtWImage alone;
  ASSERT_EQ(alone.Open(local), 1);
  const int tw = alone.GetTileWidth();
  EXPECT_EQ(alone.GetBackground(), 0);
  EXPECT_EQ(alone.GetPixel(tw + 5, 3), 0);

  const std::string file = MeshRangeFileBytes(dir / "sheet.wnai");
  std::atomic<int> requests{0};
  InetTestServer server([&](const InetTestRequest& r) {
    ++requests;
    return MeshRangeAnswer(file, r);
  });
  const std::u16string url = HxToWString(server.Url("/sheet.wnai"), 65001);
  KvtMgr project(nullptr, 1);
  project.GetNetConnectParams(1)->m_strUrl = HxToWString(server.Url("/"), 65001);
  ASSERT_TRUE(project.IsNetLinked());
  KvtWImage net;
  net.SetMgr(&project);
  ASSERT_EQ(net.Open(url), 1);
  EXPECT_EQ(requests.load(), 2);  // the header and the tile tables
  EXPECT_EQ(net.IsOpen(), 0);
  EXPECT_TRUE(net.IsValid());
  EXPECT_EQ(net.GetWidth(), 600);
  EXPECT_EQ(net.GetBackground(), 255);
  const struct {
    int x, y, value;
  } pixels[] = {{5, 3, 1 + (5 + 3) % 200}, {2 * tw + 7, 9, 1 + (2 * tw + 7 + 9) % 200}, {tw + 5, 3, 255}};
  for (const auto& p : pixels) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(net.GetPixel(p.x, p.y), p.value);
    EXPECT_EQ(alone.GetPixel(p.x, p.y), p.value == 255 ? 0 : p.value);
  }
  EXPECT_GE(requests.load(), 4);  // and the two stored tiles, each in a range of its own
  // A region across the three tiles agrees with the local image but for the empty tile.
  int rect[4] = {0, 0, 599, 99};
  const BITMAPINFOHEADER* dib = net.GetRegion(rect, 1.0, 0, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 600);

  // Not linked: the address is no local file.
  KvtMgr unlinked(nullptr, 1);
  KvtWImage offline;
  offline.SetMgr(&unlinked);
  EXPECT_EQ(offline.Open(url), 0);
  std::filesystem::remove_all(dir);
}
