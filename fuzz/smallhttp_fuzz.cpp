// libFuzzer harness of the small web server's request handling: request
// texts answered from a temporary document root, with a secret file beside
// the root and a link inside it pointing there. The secret must never be served.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "net/sockserver/CHTTPServer.h"

namespace {

const char kSecret[] = "SECRET-7f3a9c";

// The server never listens here: requests go straight to HandleRequest.
CHTTPServer& Server() {
  static CHTTPServer* web = [] {
    const std::filesystem::path base = kvtfuzz::TempDir();
    std::filesystem::create_directories(base / "root" / "sub");
    std::ofstream(base / "root" / "index.html") << "home";
    std::ofstream(base / "root" / "sub" / "a b.txt") << "spaced";
    std::ofstream(base / "secret") << kSecret;
    std::filesystem::create_symlink(base / "secret", base / "root" / "link");
    auto* server = new CHTTPServer;
    server->SetDocumentRoot((base / "root").string(), "index.html");
    return server;
  }();
  return *web;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  CHTTPServer& web = Server();
  const std::string request(reinterpret_cast<const char*>(data), size);
  if (web.IsRequestComplete(request) != 1) return 0;
  ServerBuffer reply;
  int keepAlive = 0;
  web.HandleRequest(request, reply, keepAlive, "127.0.0.1");
  const std::string text(reply.begin(), reply.end());
  if (text.find(kSecret) != std::string::npos) std::abort();
  return 0;
}
