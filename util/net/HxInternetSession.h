// The proxy settings that every web request of the network clients is made
// with, section "InternetSession": AccessType (0 the environment's proxy, 1
// direct, 3 the proxy named by ProxyName), ProxyName ("host:port"),
// ProxyBypass (hosts reached without the proxy, separated by blanks or ";")
// and Flags (read and kept; no flag changes a request).
#pragma once

#include <string>

#include "platform/inet/InetSession.h"

enum : int { kInetAccessDefault = 0, kInetAccessDirect = 1, kInetAccessProxy = 3 };

// Reads the four settings (each out-parameter may be null); returns Flags.
int InternetSessionSettings(int* accessType, std::u16string* proxyName, std::u16string* proxyBypass, int* flags);
// Applies them to session options.
void HxApplyInternetSession(InetOptions& options);
// The download limits of HxInetOptionsFromSettings with the proxy settings applied.
InetOptions HxInetSessionOptions();
// A bypass list as libcurl's no-proxy list: "a b;c" -> "a,b,c", "*.name" -> ".name", "<local>" -> "localhost".
std::string HxNoProxyList(const std::u16string& bypass);
