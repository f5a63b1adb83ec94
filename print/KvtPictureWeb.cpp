/*
 * Fetches a picture from a web address, writes the body to a temporary file and lets KvtImage
 * decode it from there. Download follows redirects itself, checking the time left and the host's
 * addresses before each request. The file is named by the address's extension or, when that is
 * unusable, by the leading bytes of the body. Downloads on one thread share a time budget while a
 * KvtPictureWebBudget object lives; once it is found spent, further fetches are skipped until a
 * new outermost object starts it afresh.
 */
#include "print/KvtPictureWeb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "image/KvtImage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/net/HxRoadFetch.h"

namespace {

constexpr const char16_t* kSection = u"Picture";
constexpr int kMaxRedirects = 5;
constexpr size_t kMaxExtension = 16;

using Clock = std::chrono::steady_clock;

// The time account of one thread. depth counts the living KvtPictureWebBudget objects; start and
// exhausted have meaning while it is above 0.
struct PaintBudget {
  int depth = 0;
  Clock::time_point start;
  bool exhausted = false;
};

thread_local PaintBudget t_budget;

// Seconds left of the paint's budget; a negative value when it is spent.
// Outside a paint every download has the whole budget.
double SecondsLeft() {
  int seconds = HxConfGetInt(kSection, u"PaintDownloadSec", 20);
  // A setting of 0 or less falls back to 20, so it cannot switch downloads off. With 20 seconds
  // and 15 used, 5 are returned.
  if (seconds <= 0) seconds = 20;
  const double budget = seconds;
  if (t_budget.depth == 0) return budget;
  const double used = std::chrono::duration<double>(Clock::now() - t_budget.start).count();
  return budget - used;
}

// Takes the address in host byte order, so the top byte is the first number. The masks select
// ranges of the second number: (b1 & 0xF0) == 16 holds for 16 to 31, and (b1 & 0xC0) == 64 for 64
// to 127. From 224 upwards lie multicast and reserved addresses.
bool IsPrivateV4(uint32_t a) {
  const uint8_t b0 = static_cast<uint8_t>(a >> 24);
  const uint8_t b1 = static_cast<uint8_t>(a >> 16);
  return b0 == 0 || b0 == 10 || b0 == 127 || (b0 == 169 && b1 == 254) || (b0 == 172 && (b1 & 0xF0) == 16) ||
         (b0 == 192 && b1 == 168) || (b0 == 100 && (b1 & 0xC0) == 64) || b0 >= 224;
}

bool IsPrivateAddress(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return IsPrivateV4(ntohl(in->sin_addr.s_addr));
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const uint8_t* b = in6->sin6_addr.s6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) return true;
    // The mask 0xFE lets both 0xFC and 0xFD match, the unique local range; 0xFF is multicast.
    if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) || (b[0] & 0xFE) == 0xFC || b[0] == 0xFF) return true;
    // A mapped address carries an IPv4 address in its last four bytes, which must pass the IPv4
    // test; otherwise a private host could be reached in IPv6 notation.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      uint32_t v4 = 0;
      std::memcpy(&v4, b + 12, 4);
      return IsPrivateV4(ntohl(v4));
    }
    return false;
  }
  // An address family other than these two counts as private and is therefore refused.
  return true;
}

// The host of an http or https address; empty for any other text.
std::string HostOf(const std::string& url) {
  size_t at = 0;
  if (url.compare(0, 7, "http://") == 0) at = 7;
  else if (url.compare(0, 8, "https://") == 0) at = 8;
  else return {};
  size_t end = url.find_first_of("/?#", at);
  std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // The last "@" ends the user part, so "user@host:8080" becomes "host:8080" and, with the port
  // cut below, "host".
  const size_t userEnd = authority.rfind('@');
  if (userEnd != std::string::npos) authority = authority.substr(userEnd + 1);
  // An IPv6 host stands in brackets because it contains colons itself; it is returned without
  // them, the form getaddrinfo takes.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

// Whether the address may be fetched: http or https, and a host whose
// addresses are all public (or private ones allowed by the settings).
bool AddressAllowed(const std::string& url) {
  const std::string host = HostOf(url);
  if (host.empty()) return false;
  // Here the lookup is skipped altogether, so a host that cannot be resolved passes too and fails
  // in the download.
  if (HxConfGetInt(kSection, u"AllowPrivate", 0) == 1) return true;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool allowed = true;
  // One private address among several refuses the host. The loop runs to its end so that the list
  // is freed in one place.
  for (addrinfo* ai = list; ai; ai = ai->ai_next)
    if (!ai->ai_addr || IsPrivateAddress(ai->ai_addr)) allowed = false;
  freeaddrinfo(list);
  return allowed;
}

// The Location header of the last response, made absolute against `url`.
std::string RedirectTarget(const std::string& headers, const std::string& url) {
  size_t pos = 0;
  std::string location;
  // The loop does not stop at the first match: a later Location line replaces an earlier one.
  while (pos < headers.size()) {
    size_t end = headers.find('\n', pos);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
      location = line.substr(9);
      const size_t first = location.find_first_not_of(" \t");
      location = first == std::string::npos ? std::string() : location.substr(first);
    }
    pos = end + 1;
  }
  // A target with a scheme is returned as it is; an empty one makes Download give up.
  if (location.empty() || location.find("://") != std::string::npos) return location;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  const size_t pathStart = url.find('/', schemeEnd + 3);
  const std::string origin = url.substr(0, pathStart);
  if (location[0] == '/') return origin + location;
  const size_t lastSlash = url.rfind('/');
  // A relative target replaces what follows the last slash: "b.png" against a path "/dir/a.png"
  // gives "/dir/b.png". When the last slash belongs to "://", the address has no path and the
  // target goes below the origin.
  return (lastSlash == std::string::npos || lastSlash < schemeEnd + 3 ? origin + "/" : url.substr(0, lastSlash + 1)) +
         location;
}

// Downloads the body, following at most kMaxRedirects redirects that stay on
// http or https. False with a log line on any refusal or failure.
bool Download(const std::string& first, std::string& body) {
  HxFetchRequest request;
  // Redirects are left to the loop below, so that each new target passes AddressAllowed before it
  // is requested.
  request.maxRedirects = 0;
  int capKb = HxConfGetInt(kSection, u"MaxDownloadKB", 32768);
  if (capKb <= 0) capKb = 32768;
  // Widened before the multiplication, so a large setting does not overflow int; 32768 KB gives
  // 33554432 bytes.
  request.maxBytes = static_cast<uint64_t>(capKb) * 1024;
  std::string url = first;
  // Hop 0 is the first address, so five redirects mean at most six requests.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const double left = SecondsLeft();
    if (left <= 0) {
      // Remembered for the rest of this budget, so later pictures are skipped before a request is
      // prepared.
      t_budget.exhausted = true;
      HxLogPrint(u"KvtPicture: download time of this paint spent, %hs skipped", url.c_str());
      return false;
    }
    if (!AddressAllowed(url)) {
      HxLogPrint(u"KvtPicture: address refused: %hs", url.c_str());
      return false;
    }
    const long leftMs = static_cast<long>(left * 1000);
    request.url = url;
    // Both timeouts follow the time left but do not go below a second: 0.3 seconds left still
    // gives 1000 ms.
    request.readTimeoutMs = request.connectTimeoutMs = leftMs < 1000 ? 1000 : leftMs;
    InetResponse response;
    if (!HxRoadFetch(request, response, body) || response.error != InetError::none) {
      HxLogPrint(u"KvtPicture: download failed (%d): %hs", response.code, url.c_str());
      return false;
    }
    if (response.status >= 300 && response.status < 400) {
      url = RedirectTarget(response.headers, url);
      if (url.empty()) return false;
      continue;
    }
    // Other success codes are refused as well, such as 206, which delivers part of a file.
    if (response.status != 200) {
      HxLogPrint(u"KvtPicture: HTTP status %d: %hs", static_cast<int>(response.status), url.c_str());
      return false;
    }
    return true;
  }
  HxLogPrint(u"KvtPicture: too many redirects: %hs", first.c_str());
  return false;
}

// The extension by the leading bytes of an image file; empty when unknown.
const char16_t* ExtensionByContent(const std::string& bytes) {
  // The length is tested first, so a short body is not read past its end. It is passed explicitly
  // because the TIFF marks contain a zero byte.
  auto starts = [&](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  if (starts("\x89PNG", 4)) return u".png";
  if (starts("\xFF\xD8\xFF", 3)) return u".jpg";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return u".tif";
  if (starts("GIF8", 4)) return u".gif";
  if (starts("BM", 2)) return u".bmp";
  return nullptr;
}

// Writes the bytes to a new temporary file (0600, created exclusively);
// the file's name, or empty when it cannot be made.
std::u16string WriteTemporary(const std::string& bytes, const std::u16string& extension) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::u16string name = HxUniqueTempFileName(u"pic", extension.c_str());
    if (name.empty()) return {};
    const std::string native = HxOsPath(name);
    if (native.empty()) return {};
    // O_EXCL makes the opening fail when the name already exists; another name is then tried, up
    // to eight times. Other errors give up at once.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      // A short write continues with the remainder; an error leaves done too small, which is
      // caught after the close.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Some write errors show up only at close, so a failed close also discards the file.
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed) {
      ::unlink(native.c_str());
      return {};
    }
    return name;
  }
  return {};
}

bool IsNameChar(char16_t c) {
  return c > 0x20 && c != u'/' && c != u'\\' && c != u':' && c != u'*' && c != u'?' && c != u'"' && c != u'<' &&
         c != u'>' && c != u'|' && c != u'%' && c != u'#' && c != u'&' && c != u'=';
}

}  // namespace

std::u16string KvtPictureSafeExtension(const std::u16string& extension) {
  // The limit of 16 includes the dot. An address ending in ".png?x=1" fits the length but fails on
  // "?", so the result is empty and the content decides instead.
  if (extension.size() < 2 || extension.size() > kMaxExtension || extension[0] != u'.') return {};
  if (extension.find(u"..") != std::u16string::npos) return {};
  for (size_t i = 1; i < extension.size(); ++i)
    if (!IsNameChar(extension[i]) || extension[i] == u'.') return {};
  return extension;
}

KvtPictureWebBudget::KvtPictureWebBudget() {
  // Only the outermost object starts the clock; nested ones share its remaining time. Since the
  // counter is per thread, an object must end on the thread that made it.
  if (t_budget.depth++ == 0) {
    t_budget.start = Clock::now();
    t_budget.exhausted = false;
  }
}

KvtPictureWebBudget::~KvtPictureWebBudget() { --t_budget.depth; }

int KvtPictureFetchWebImage(const std::u16string& url, const std::u16string& extension, KvtImage& image,
                            KvtPictureWebResult& out) {
  // Cleared first, so after a failure the caller does not see values of an earlier fetch.
  out = KvtPictureWebResult{};
  if (HxUrlScheme(url.c_str()) != 2) return 0;
  if (t_budget.depth > 0 && t_budget.exhausted) {
    HxLogPrint(u"KvtPicture: download time of this paint spent, %s skipped", url.c_str());
    return 0;
  }
  std::string body;
  if (!Download(HxUtf8EncodeString(url), body)) return 0;

  // First road: the address's own extension when it is a plain one.
  const std::u16string safe = KvtPictureSafeExtension(extension);
  if (!safe.empty()) {
    const std::u16string temp = WriteTemporary(body, safe);
    if (!temp.empty()) {
      const BOOL loaded = image.LoadFile(temp, nullptr, nullptr);
      HxDeleteFile(temp.c_str(), 0);
      // A file that was written but does not decode ends the fetch. The second road is for an
      // unusable extension or a temporary file that could not be made.
      if (!loaded) return 0;
      out.transparentKnown = true;
      out.transparent = image.GetTransparent();
      out.transparentColor = image.GetTransparentColor();
      return 1;
    }
  }
  // Second road: the file is decoded by what it holds.
  const char16_t* byContent = ExtensionByContent(body);
  if (!byContent) return 0;
  const std::u16string temp = WriteTemporary(body, byContent);
  if (temp.empty()) return 0;
  const BOOL loaded = image.LoadFile(temp, nullptr, nullptr);
  HxDeleteFile(temp.c_str(), 0);
  if (!loaded) return 0;
  out.transparentKnown = true;
  out.secondRoad = true;
  out.transparent = image.GetTransparent();
  // The colour is kept only for a transparent image here, whereas the first road passes it on
  // regardless.
  out.transparentColor = out.transparent ? image.GetTransparentColor() : 0;
  return 1;
}
