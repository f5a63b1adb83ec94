// libFuzzer harness of the page host's script runner: the bytes up to the
// first zero are the request's query string, the rest the page's script. The
// page may make "KvtTest.Probe" objects, so the values a script hands to an
// automation member, and those it gets back, cross the host both ways. Each
// page runs on a small heap with a short time limit, as the host runs pages.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "server/host/PageRun.h"
#include "tests/server/host/ProbeClass.h"

// A page that builds ever longer strings frees as fast as it allocates; the
// sanitizer's default quarantine would hold on to every freed string. The
// leak check goes without its guess of a dynamic TLS block's bounds, as in
// every harness (FuzzSanitizerOptions.cpp).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:intercept_tls_get_addr=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterProbeClass(), true);
  (void)registered;
  kvtfuzz::TempDir();
  if (size > (1u << 16)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(text, 0, size);
  const size_t split = zero ? static_cast<const char*>(zero) - text : 0;
  AspRequest request;
  request.SetQueryString(std::string(text, split));
  size_t written = 0;
  AspResponse response([&](std::string_view bytes) { written += bytes.size(); });
  const std::string_view script(text + (zero ? split + 1 : 0), size - (zero ? split + 1 : 0));
  RunPage(script, "fuzz.js", request, response, 8u << 20, 200);
  return 0;
}
