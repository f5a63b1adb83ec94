// libFuzzer harness of the file service's file-information reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "net/http/HttpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileInfoReply reply;
  const int parsed = ParseFileInfoReply(reply, data, size);
  if (parsed != reply.bParsed) std::abort();
  return 0;
}
