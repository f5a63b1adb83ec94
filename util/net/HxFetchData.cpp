#include "util/net/HxFetchData.h"

#include <algorithm>
#include <string>

#include "platform/inet/InetSession.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/net/HxOpenUrl.h"

bool HxIsHttpName(std::u16string_view name) {
  return HxStartsWithNoCase(name, u"http:") || HxStartsWithNoCase(name, u"https:");
}

int HxFetchDataStatus(std::u16string_view url, uint64_t maxBytes, const InetOptions& settings,
                      std::vector<uint8_t>& body) {
  body.clear();
  if (!HxIsHttpName(url) || maxBytes == 0) return 0;
  InetOptions options = settings;
  options.maxBytes = std::min(options.maxBytes, maxBytes);
  bool ok = false;
  InetResponse r;
  try {
    InetSession session(options);
    const std::string narrow = HxUtf8FromU16(std::u16string(url));
    if (!session.HostAllowed(narrow)) return 0;
    ok = session.Get(narrow, r, [&](const char* data, size_t n) {
      if (n > maxBytes - body.size()) return false;
      body.insert(body.end(), data, data + n);
      return true;
    });
  } catch (...) {
    ok = false;
  }
  if (!ok) HxLogPrintNarrow("fetch failed: %s", r.errorText.c_str());
  if (!ok || r.status != 200) body.clear();
  return ok ? static_cast<int>(r.status) : 0;
}

bool HxFetchDataUrl(std::u16string_view url, uint64_t maxBytes, std::vector<uint8_t>& body) {
  return HxFetchDataStatus(url, maxBytes, HxInetOptionsFromSettings(), body) == 200;
}
