// One HTTP or HTTPS download of a KML reference, with the download limits
// of the settings. A user name and password go along only over https (or
// over http when `AllowPlainAuth` of section "KMLImport" is 1), and never to
// another host after a redirect; the reader hands them only to the host of
// the reference it was opened on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The HTTP status (200: `body` holds the reply), 0 for a name that is not
// http or https, a refused host or a failed transfer.
int KmlHttpGet(std::vector<uint8_t>& body, std::u16string_view url, const std::u16string& user,
               const std::u16string& password, uint64_t maxBytes);
// "scheme://host:port" of an http or https name (lower case, the default
// port filled in); empty for anything else.
std::string KmlUrlOrigin(std::u16string_view url);
