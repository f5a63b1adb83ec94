// HTTP, HTTPS and FTP downloads over libcurl, always with a connect time-out,
// a read time-out (no byte for that long ends the transfer), a redirect limit,
// TLS verification and a size cap. Only http, https and ftp are spoken, also
// after a redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct InetOptions {
  long connectTimeoutMs = 15000;
  long readTimeoutMs = 60000;
  long maxRedirects = 5;
  uint64_t maxBytes = 256ull << 20;
  bool verifyTls = true;       // peer certificate and host name
  std::string proxy;           // empty: the proxy of the environment (http_proxy, ...)
  std::string proxyUser;       // "user:password"; never logged
  std::string caFile;          // empty: the system's certificate store
  std::string userAgent = "Ondrivelia-MapServer/7";
  std::vector<std::string> headers;  // extra request headers "Name: value"
  // Hosts that may be reached (also by a redirect): "name" matches that host,
  // ".name" it and every host below it. Empty: every host.
  std::vector<std::string> allowedHosts;
};

enum class InetError { none, badUrl, connect, timeout, tls, tooLarge, aborted, protocol, denied };

struct InetResponse {
  long status = 0;        // HTTP status, or the last FTP reply code
  std::string headers;    // raw response headers of the last response
  InetError error = InetError::none;
  std::string errorText;  // libcurl's text, without credentials
};

class InetSession {
public:
  explicit InetSession(InetOptions options = {});
  ~InetSession();
  InetSession(const InetSession&) = delete;
  InetSession& operator=(const InetSession&) = delete;

  // GET of the URL; every block of the body goes to sink (false stops the
  // transfer). True when the transfer completed (whatever the status).
  bool Get(const std::string& url, InetResponse& response, const std::function<bool(const char*, size_t)>& sink);
  // The same into a byte string.
  bool Get(const std::string& url, InetResponse& response, std::string& body);
  // POST of a request body (a form body with the type
  // "application/x-www-form-urlencoded"); the reply body goes to sink as with
  // Get. A redirect answered with 301, 302 or 303 continues as a GET.
  bool Post(const std::string& url, const std::string& body, const std::string& contentType, InetResponse& response,
            const std::function<bool(const char*, size_t)>& sink);

  const InetOptions& Options() const { return m_options; }
  // Whether the host of the URL is allowed by the options.
  bool HostAllowed(const std::string& url) const;

private:
  bool Perform(const std::string& url, const std::string* postBody, const std::string& contentType,
               InetResponse& response, const std::function<bool(const char*, size_t)>& sink);

  InetOptions m_options;
  void* m_curl;
};
