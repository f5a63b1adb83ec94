// Eight client processes edit one layer on one server at once: their own
// arcs under locks, new points, and a race for one shared arc.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "net/layerserver/KvtSockServer.h"
#include "net/layerserver/LayerServerKit.h"

namespace {

constexpr int kClients = 8;
constexpr int kArcsEach = 50;
constexpr int kPointsEach = 10;
constexpr int kSharedArc = kClients * kArcsEach + 1;

// One client's work; the exit status tells what went wrong (0: nothing) and
// the byte written to `out` whether it won the shared arc.
int ClientWork(int port, int client, int out) {
  const double dx = 1000.0 * (client + 1);
  for (int i = 0; i < kArcsEach; ++i) {
    const int arc = client * kArcsEach + i + 1;
    if (Ask(port, LayerRequest(kSockLockItem, u"shared", KIND_ARC, arc)) != 1) return 2;
    SockPacketPtr move = WithArc(LayerRequest(kSockUpdateItem, u"shared", KIND_ARC, arc), {{0, 0, 0}, {0, 1, 0}});
    SetPacketInt(move.get(), kSockMode, 1);
    SetPacketDouble(move.get(), kSockDx, dx);
    if (Ask(port, move) != 1) return 3;
    if (Ask(port, LayerRequest(kSockUnlockItem, u"shared", KIND_ARC, arc)) != 1) return 4;
  }
  for (int i = 0; i < kPointsEach; ++i) {
    SockPacketPtr reply;
    if (Ask(port, WithPoint(LayerRequest(kSockAddItem, u"shared", KIND_PNT, 0), {dx, double(i), 0}), &reply) != 1)
      return 5;
    if (GetPacketInt(reply.get(), kSockKind) <= 0) return 6;
  }
  // The lock is the only guard: whoever does not get it leaves the arc alone.
  const int lock = Ask(port, LayerRequest(kSockLockItem, u"shared", KIND_ARC, kSharedArc));
  const char won = lock == 1 ? 1 : 0;
  if (::write(out, &won, 1) != 1) return 7;
  if (lock != 1) return lock == 2 ? 0 : 9;
  SockPacketPtr move = WithArc(LayerRequest(kSockUpdateItem, u"shared", KIND_ARC, kSharedArc), {{0, 0, 0}, {0, 1, 0}});
  SetPacketInt(move.get(), kSockMode, 1);
  SetPacketDouble(move.get(), kSockDy, 1.0);
  return Ask(port, move) == 1 ? 0 : 8;
}

}  // namespace

TEST(LayerServerProcesses, EightClientsRaceWithoutLosingAChange) {
  const std::string dir = LayerServerTempDir("processes");
  const std::string path = dir + "/shared.nav";
  {
    KvtLayer layer;
    for (int i = 0; i <= kClients * kArcsEach; ++i) {
      const _FPOINT v[2] = {_FPOINT(i, 0, 0), _FPOINT(i, 1, 0)};
      ASSERT_TRUE(layer.AddArc(v, 2, 0));
    }
    ASSERT_TRUE(layer.Save(Wide(path)));
  }
  // The clients are forked before the server has any thread; each waits for the port.
  std::vector<pid_t> pids;
  std::vector<int> portPipes, resultPipes;
  for (int c = 0; c < kClients; ++c) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      int port = 0;
      if (::read(toChild[0], &port, sizeof port) != sizeof port) ::_exit(1);
      ::_exit(ClientWork(port, c, fromChild[1]));
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    pids.push_back(pid);
    portPipes.push_back(toChild[1]);
    resultPipes.push_back(fromChild[0]);
  }
  {
    KvtSockServer server;
    server.AddLayer(u"shared", Wide(path));
    ASSERT_EQ(server.Start(0, 30000), 1);
    const int port = server.GetPort();
    ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"shared")), 656);
    for (int fd : portPipes) {
      ASSERT_EQ(::write(fd, &port, sizeof port), static_cast<ssize_t>(sizeof port));
      ::close(fd);
    }
    int winners = 0;
    for (size_t c = 0; c < pids.size(); ++c) {
      int status = 0;
      ASSERT_EQ(::waitpid(pids[c], &status, 0), pids[c]);
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "client " << c;
      char won = 0;
      if (::read(resultPipes[c], &won, 1) == 1) winners += won;
      ::close(resultPipes[c]);
    }
    EXPECT_EQ(winners, 1);
    // Once the winner's lock is gone, an update is refused.
    EXPECT_EQ(Ask(port, LayerRequest(kSockUnlockItem, u"shared", KIND_ARC, kSharedArc)), 1);
    SockPacketPtr late = WithArc(LayerRequest(kSockUpdateItem, u"shared", KIND_ARC, kSharedArc), {{0, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(Ask(port, late), 2);
    SockPacketPtr save = LayerRequest(kSockSave, u"shared", 1);
    EXPECT_EQ(Ask(port, save), 1);
    EXPECT_EQ(server.GetLayerSerial(0), kClients * (kArcsEach + kPointsEach) + 1);
    EXPECT_EQ(server.Shutdown(), 1);
  }
  KvtLayer saved;
  ASSERT_TRUE(saved.LoadFile(Wide(path)));
  EXPECT_EQ(saved.GetTableCount(KIND_PNT), kClients * kPointsEach);
  for (int c = 0; c < kClients; ++c)
    for (int i = 0; i < kArcsEach; ++i) {
      const int arc = c * kArcsEach + i + 1;
      ASSERT_TRUE(saved.GetArc(arc));
      EXPECT_EQ(saved.GetArc(arc)->AP[0].x, arc - 1 + 1000.0 * (c + 1)) << arc;
    }
  ASSERT_TRUE(saved.GetArc(kSharedArc));
  EXPECT_EQ(saved.GetArc(kSharedArc)->AP[0].y, 1.0);  // moved once
}
