// libFuzzer harness of the two ".kvtcp7" cache file forms read from disk:
// the first byte chooses the download client's form (read with its content,
// opened for a user with a password) or the session client's (read and
// opened under both cipher modes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "net/filesvc/HxHttpRequest.h"
#include "net/http/HxHttpCache.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxWideText.h"

namespace {

void Settings() {
  static const bool done = [] {
    const std::u16string ini = (kvtfuzz::TempDir() / "fuzz.ini").u16string();
    HxConfSetTarget(ini.c_str());
    HxConfWriteString(u"HxHttpRequest", u"CacheDir", (kvtfuzz::TempDir() / "cache").u16string().c_str());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  Settings();
  const std::string path = HxUtf8FromU16(kvtfuzz::TempFile("entry.kvtcp7", in.data, in.size));
  if (in.mode == 0) {
    HxFile content(HxFile::typeMemory);
    std::u16string url, key, user;
    std::string verifier;
    const int64_t n = HxHttpCacheRead(path, &url, &key, &user, &verifier, &content, nullptr);
    if (n > 0 && content.GetLength() != static_cast<uint64_t>(n)) std::abort();
    std::unique_ptr<CFile> open(HxHttpCacheOpen(path, u"user", u"password"));
  } else {
    HxHttpRequest client;
    client.SetUser(u"user", u"password");
    for (int mode : {1, 2}) {
      HxFile content(HxFile::typeMemory);
      std::u16string url, key, user, password;
      int flags = 0;
      uint64_t time = 0;
      const int64_t n = client.__ReadCache(path, &url, &key, &user, &password, &flags, &content, mode, &time);
      if (n > 0 && content.GetLength() != static_cast<uint64_t>(n)) std::abort();
      std::unique_ptr<CFile> open(client.ReadCache(path, mode));
    }
  }
  return 0;
}
