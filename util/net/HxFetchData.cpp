#include "util/net/HxFetchData.h"

#include <algorithm>
#include <new>
#include <string>

#include "util/HxLog.h"
#include "util/HxWideText.h"

bool HxIsHttpName(std::u16string_view name) {
  return HxStartsWithNoCase(name, u"http:") || HxStartsWithNoCase(name, u"https:");
}

int HxFetchDataStatus(std::u16string_view url, uint64_t maxBytes, HxFetchRequest request, std::vector<uint8_t>& body) {
  body.clear();
  if (!HxIsHttpName(url) || maxBytes == 0) return 0;
  request.url = HxUtf8FromU16(std::u16string(url));
  request.maxBytes = request.maxBytes ? std::min(request.maxBytes, maxBytes) : maxBytes;
  if (!HxRoadFetchAllows(request.url)) return 0;
  bool ok = false;
  InetResponse r;
  try {
    ok = HxRoadFetch(request, r, [&](const char* data, size_t n) {
      if (n > maxBytes - body.size()) return false;
      if (n > body.capacity() - body.size()) {
        // One buffer for the whole body, sized at the first byte; only a body
        // longer than it announced gets the cap's room after it.
        const uint64_t room = body.empty() ? HxFetchRoom(r, maxBytes) : std::min(maxBytes, HxRoadFetchCap());
        try {
          body.reserve(static_cast<size_t>(std::max<uint64_t>(room, body.size() + n)));
        } catch (const std::bad_alloc&) {
          // no room at once: it grows as it arrives
        }
      }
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
  return HxFetchDataStatus(url, maxBytes, HxFetchRequest{}, body) == 200;
}
