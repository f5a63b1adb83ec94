// libFuzzer harness of what the page host reads from a client, and of what
// the file-service client reads from its service: the first byte chooses the
// HTTP request reader (the input arrives on a socket, then the client stops
// sending), the query-string and form parser, the log-in answer, the session
// id or the object path of an upload.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "net/filesvc/HxHttpRequest.h"
#include "platform/asp/AspRequest.h"
#include "server/host/HttpRequestReader.h"

namespace {

void ReadRequest(const uint8_t* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  // Small enough for the socket's buffer: the whole input is there before reading.
  const size_t n = size < 60000 ? size : 60000;
  if (n && send(fds[0], data, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) std::abort();
  shutdown(fds[0], SHUT_WR);
  HostSettings settings;
  settings.ioTimeoutMs = 50;
  settings.maxRequestLine = 512;
  settings.maxHeaderBytes = 2048;
  settings.maxBody = 4096;
  HttpRequest request;
  const int code = ReadHttpRequest(fds[1], settings, &request);
  if (code == 0 && (request.target.empty() || request.target[0] != '/' || request.body.size() > settings.maxBody))
    std::abort();
  close(fds[0]);
  close(fds[1]);
}

void ParseValues(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  AspRequest request;
  request.SetQueryString(text);
  request.SetForm(text);
  std::u16string value;
  request.Item(u"w", &value);
  request.Form(u"name", &value);
}

void ServiceReply(int mode, const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  if (mode == 2) {
    const int r = HxLoginResult(reply);
    if (r != 1 && r != -1 && r != -2 && r != -3 && r != -9999) std::abort();
  } else if (mode == 3) {
    std::u16string id;
    if (HxSessionIdOfReply(reply, id) && (id.empty() || id.size() > 1024)) std::abort();
  } else {
    std::string object;
    if (HxUploadObjectOfReply(reply, object) && (object[0] != '/' || object.find("//") != std::string::npos))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode == 0) ReadRequest(in.data, in.size);
  if (in.mode == 1) ParseValues(in.data, in.size);
  if (in.mode >= 2) ServiceReply(in.mode, in.data, in.size);
  return 0;
}
