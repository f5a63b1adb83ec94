#include "elev/HWMeshHttpRange.h"

#include <cinttypes>
#include <cstdio>

#include "elev/KvtHWMesh.h"
#include "platform/inet/InetSession.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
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

int HWMeshFetchRange(const InetOptions& options, const std::string& url, uint64_t offset, uint32_t length,
                     std::string* bytes) {
  if (length == 0) return 0;
  InetOptions o = options;
  o.maxBytes = length;
  char range[80];
  std::snprintf(range, sizeof range, "Range: bytes=%" PRIu64 "-%" PRIu64, offset, offset + length - 1);
  o.headers.push_back(range);
  InetSession session(o);
  InetResponse response;
  bytes->clear();
  if (!session.Get(url, response, *bytes) || response.status != 206) return 0;
  uint64_t first = 0, last = 0;
  if (!HWMeshContentRange(response.headers, &first, &last) || first != offset || last != offset + length - 1)
    return 0;
  return bytes->size() == length ? 1 : 0;
}

CFile* HWMeshOpenHttpRange(const InetOptions& options, const std::u16string& rangeName) {
  std::u16string url;
  uint64_t offset = 0;
  uint32_t length = 0;
  if (!HWMeshParseRangeName(rangeName, &url, &offset, &length)) return nullptr;
  std::string bytes;
  if (!HWMeshFetchRange(options, HxToString(url, 65001), offset, length, &bytes)) return nullptr;
  auto* file = new HxMemFile(TRUE);
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->SeekToBegin();
  return file;
}
