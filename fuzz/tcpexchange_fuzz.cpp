// libFuzzer harness of the direct exchange's client: the input is all the
// server ever sends (acknowledgements, the reply, the chunks) over a socket
// pair; the client's own messages go into the pair's buffer unread.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "net/filesvc/HxTcpExchange.h"
#include "util/HxConf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  static const bool settings = [] {
    const std::u16string ini = (kvtfuzz::TempDir() / "fuzz.ini").u16string();
    HxConfSetTarget(ini.c_str());
    HxConfWriteInt(u"Inet", u"MaxDownloadKB", 1024);  // a stated length above it is refused
    return true;
  }();
  (void)settings;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  const int room = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  const size_t n = size < 200000 ? size : 200000;
  if (n && send(fds[1], data, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) std::abort();
  shutdown(fds[1], SHUT_WR);  // the end of the input ends every wait at once
  std::vector<uint8_t> out;
  std::vector<uint8_t> record(kTcpLongRecord, 0);
  const int ok = HxTcpExchangeOnSocket(fds[0], out, u"name", kTcpRequestLong, record.data(), nullptr, nullptr, 0, 1);
  if (!ok && !out.empty()) std::abort();
  if (ok && out.size() > (1u << 20)) std::abort();
  close(fds[0]);
  close(fds[1]);
  return 0;
}
