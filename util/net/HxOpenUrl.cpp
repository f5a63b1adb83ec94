#include "util/net/HxOpenUrl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <string>

#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "util/net/HxRoadFetch.h"

InetOptions HxInetOptionsFromSettings() {
  InetOptions o;
  o.connectTimeoutMs = std::max(1000, HxConfGetInt(u"Inet", u"ConnectTimeout", 15000));
  o.readTimeoutMs = std::max(1000, HxConfGetInt(u"Inet", u"ReadTimeout", 60000));
  // Well under a page's time, so that a slow peer ends the download before
  // it ends the page; 0 turns the total off.
  o.totalTimeoutMs = std::max(0, HxConfGetInt(u"Inet", u"TotalTimeout", kInetDefaultTotalMs));
  o.minBytesPerSecond = std::max(0, HxConfGetInt(u"Inet", u"MinSpeed", kInetDefaultMinSpeed));
  o.minSpeedWindowMs = std::max(0, HxConfGetInt(u"Inet", u"MinSpeedTime", kInetDefaultMinSpeedMs));
  o.maxRedirects = std::clamp(HxConfGetInt(u"Inet", u"MaxRedirects", 5), 0, 50);
  int64_t kb = HxConfGetInt64(u"Inet", u"MaxDownloadKB", 262144);
  o.maxBytes = static_cast<uint64_t>(kb > 0 ? kb : 262144) << 10;
  o.proxy = HxUtf8FromU16(HxConfGetString(u"Inet", u"Proxy", u""));
  o.caFile = HxUtf8FromU16(HxConfGetString(u"Inet", u"CaFile", u""));
  o.allowedHosts = HxHostListFromSettings(u"Inet", u"AllowedHosts");
  return o;
}

std::vector<std::string> HxHostListFromSettings(const char16_t* section, const char16_t* key) {
  std::vector<std::string> out;
  const std::string hosts = HxUtf8FromU16(HxConfGetString(section, key, u""));
  for (size_t pos = 0; pos <= hosts.size();) {
    size_t end = hosts.find(',', pos);
    if (end == std::string::npos) end = hosts.size();
    std::string h = hosts.substr(pos, end - pos);
    h.erase(0, h.find_first_not_of(' '));
    h.erase(h.find_last_not_of(' ') + 1);
    if (!h.empty()) out.push_back(h);
    pos = end + 1;
  }
  return out;
}

bool HxResolveIPv4(const std::string& host, uint32_t& networkOrder) {
  in_addr a{};
  if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
    networkOrder = a.s_addr;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    errno = EINVAL;
    return false;
  }
  networkOrder = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

namespace {

// The whole body in a memory file (room for it given at its first byte), or null.
CFile* Download(const char16_t* url, bool http) {
  HxFetchRequest request;
  request.url = HxUtf8FromU16(url);
  request.ftp = !http;
  auto mem = std::make_unique<CMemFile>(1024);
  InetResponse r;
  bool ok = false;
  try {
    ok = HxRoadFetch(request, r, [file = mem.get(), &r](const char* data, size_t n) {
      if (file->GetLength() == 0 && file->GetBufferSize() == 0) {
        try {
          file->Reserve(std::max<uint64_t>(HxFetchRoom(r, 0), n));
        } catch (const CMemoryException&) {
          // no room at once: it grows as it arrives
        }
      }
      file->Write(data, static_cast<unsigned>(n));
      return true;
    });
  } catch (...) {
    ok = false;
  }
  if (!ok || (http && r.status != 200)) {
    if (!ok) HxLogPrintNarrow("download failed: %s", r.errorText.c_str());
    return nullptr;
  }
  mem->SeekToBegin();
  return mem.release();
}

}  // namespace

CFile* HxOpenHttpFile(const char16_t* url) {
  if (!url || !*url || !(HxHasScheme(url, u"http:") || HxHasScheme(url, u"https:"))) return nullptr;
  return Download(url, true);
}

CFile* HxOpenFtpFile(const char16_t* url) {
  if (!url || !*url || !HxHasScheme(url, u"ftp:")) return nullptr;
  return Download(url, false);
}

CFile* HxOpenUrlFile(const char16_t* url) {
  if (CFile* f = HxOpenHttpFile(url)) return f;
  return HxOpenFtpFile(url);
}
