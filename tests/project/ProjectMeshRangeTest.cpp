// Block meshes of a network-linked project read their byte ranges through the
// hooks the project library installs at start-up: a block file at a web
// address is read in Range requests from its server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

#include "elev/KvtHMesh.h"
#include "elev/KvtHWMesh.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMgr.h"
#include "tests/platform/inet/InetTestServer.h"
#include "util/HxEncoding.h"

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
