/*
 * Reduces a URL to an origin that can be compared as text, and downloads one URL into a buffer,
 * leaving out the user name and password where the scheme and settings do not allow them.
 */
#include "shape/kml/KmlHttpGet.h"

#include <algorithm>
#include <cctype>

#include "platform/win/WinAsciiCase.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

std::string KmlUrlOrigin(std::u16string_view url) {
  if (!HxIsHttpName(url)) return {};
  std::string s = HxUtf8FromU16(std::u16string(url));
  const size_t colon = s.find(':');
  std::string scheme = s.substr(0, colon);
  WinAsciiMakeLower(scheme);
  if (s.compare(colon, 3, "://") != 0) return {};
  std::string rest = s.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Drops user data before the host, so user@host and host give the same origin.
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  WinAsciiMakeLower(rest);
  const size_t bracket = rest.rfind(']');
  const size_t port = rest.rfind(':');
  if (port == std::string::npos || (bracket != std::string::npos && port < bracket))
    rest += scheme == "https" ? ":443" : ":80";
  return scheme + "://" + rest;
}

int KmlHttpGet(std::vector<uint8_t>& body, std::u16string_view url, const std::u16string& user,
               const std::u16string& password, uint64_t maxBytes) {
  body.clear();
  if (!HxIsHttpName(url)) return 0;
  HxFetchRequest request;
  const bool secure = HxStartsWithNoCase(url, u"https:");
  if (!user.empty() && (secure || HxConfGetInt(u"KMLImport", u"AllowPlainAuth", 0) == 1)) {
    request.user = HxUtf8FromU16(user);
    request.password = HxUtf8FromU16(password);
  }
  return HxFetchDataStatus(url, maxBytes, std::move(request), body);
}
