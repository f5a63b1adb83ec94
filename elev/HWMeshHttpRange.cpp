/*
 * Fetches a byte range of a remote file over HTTP and hands it back as a memory file. A range name
 * is split into address, offset and length, and the request goes out with a Range header. The
 * answer counts only when status, Content-Range and body size agree with what was asked. Both ways
 * of opening end in the same fetch.
 */
#include "elev/HWMeshHttpRange.h"

#include <cinttypes>
#include <cstdio>

#include "elev/KvtHWMesh.h"
#include "util/HxPath.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
#include "util/net/HxRoadFetch.h"
#include "platform/win/WinAsciiCase.h"

namespace {

// The first and last byte of the answer's Content-Range ("bytes a-b/n").
bool HWMeshContentRange(const std::string& headers, uint64_t* first, uint64_t* last) {
  size_t pos = 0;
  while (pos < headers.size()) {
    const size_t end = headers.find("\r\n", pos);
    const std::string line = headers.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? headers.size() : end + 2;
    std::string lower = line;
    WinAsciiMakeLower(lower);
    // Header names ignore case, hence the lowered copy; the prefix is 14 characters long, which is
    // where sscanf starts.
    if (lower.rfind("content-range:", 0) != 0) continue;
    unsigned long long a = 0, b = 0;
    if (std::sscanf(lower.c_str() + 14, " bytes %llu-%llu", &a, &b) != 2) return false;
    *first = a;
    *last = b;
    return true;
  }
  return false;
}

}  // namespace

int HWMeshFetchRange(const InetOptions& limits, const std::string& url, uint64_t offset, uint32_t length,
                     std::string* bytes) {
  if (length == 0) return 0;
  HxFetchRequest request;
  request.url = url;
  request.maxBytes = length;
  request.connectTimeoutMs = limits.connectTimeoutMs;
  request.readTimeoutMs = limits.readTimeoutMs;
  request.allowedHosts = limits.allowedHosts;
  char range[80];
  // The last byte is inclusive: offset 100 and length 50 ask for 100-149. A length of 0 has no
  // such form and is refused above.
  std::snprintf(range, sizeof range, "Range: bytes=%" PRIu64 "-%" PRIu64, offset, offset + length - 1);
  request.headers.push_back(range);
  InetResponse response;
  bytes->clear();
  // A server that ignores Range answers 200 with the whole file, which must not pass for the
  // range.
  if (!HxRoadFetch(request, response, *bytes) || response.status != 206) return 0;
  uint64_t first = 0, last = 0;
  if (!HWMeshContentRange(response.headers, &first, &last) || first != offset || last != offset + length - 1)
    return 0;
  return bytes->size() == length ? 1 : 0;
}

CFile* HWMeshOpenHttpRange(const std::u16string& rangeName) {
  InetOptions none;
  none.connectTimeoutMs = 0;
  none.readTimeoutMs = 0;
  return HWMeshOpenHttpRange(none, rangeName);
}

CFile* HWMeshOpenHttpRange(const InetOptions& options, const std::u16string& rangeName) {
  std::u16string url;
  uint64_t offset = 0;
  uint32_t length = 0;
  if (!HxParseRangeName(rangeName, &url, &offset, &length)) return nullptr;
  std::string bytes;
  if (!HWMeshFetchRange(options, HxToString(url, 65001), offset, length, &bytes)) return nullptr;
  // The caller owns the file. It is rewound because writing leaves the position at the end.
  auto* file = new HxMemFile(TRUE);
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->SeekToBegin();
  return file;
}
