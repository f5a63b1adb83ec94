// Opening "http:", "https:" and "ftp:" names: the body is downloaded whole
// (within the limits of the settings section "Inet") and read from memory.
// The utility library opens files by path only; it reaches these through the
// URL opener of the service record (EngineServices::UrlOpener), which the
// start-up sets to HxOpenUrlFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/inet/InetSession.h"
#include "util/HxFileBase.h"

// Download limits read from the settings section "Inet": ConnectTimeout and
// ReadTimeout (ms, 15000 and 60000), TotalTimeout (ms, 20000; 0: none),
// MinSpeed (bytes a second, 1024) over MinSpeedTime (ms, 10000; either 0:
// no floor), MaxRedirects (5), MaxDownloadKB (262144),
// Proxy (empty: the environment's), CaFile (empty: the system's store),
// AllowedHosts (comma-separated host names, ".name" for a domain; empty: all).
// TLS certificates are always verified. The caller deletes the file; null
// when the name has another scheme or the download fails (an HTTP status
// other than 200 fails).
CFile* HxOpenHttpFile(const char16_t* url);
inline constexpr int kInetDefaultTotalMs = 20000;
inline constexpr int kInetDefaultMinSpeed = 1024;
inline constexpr int kInetDefaultMinSpeedMs = 10000;
// Those limits as session options (read at every call).
InetOptions HxInetOptionsFromSettings();
// A comma-separated host list of a settings key, names trimmed, empty ones dropped.
std::vector<std::string> HxHostListFromSettings(const char16_t* section, const char16_t* key);
// The IPv4 address of a dotted address, else of the name's first address;
// false (errno EINVAL) when the name cannot be resolved.
bool HxResolveIPv4(const std::string& host, uint32_t& networkOrder);
CFile* HxOpenFtpFile(const char16_t* url);

// The URL opener of the service record: HxOpenHttpFile, else HxOpenFtpFile.
CFile* HxOpenUrlFile(const char16_t* url);
