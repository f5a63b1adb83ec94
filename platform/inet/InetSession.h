// HTTP, HTTPS and FTP downloads over libcurl, always with a connect time-out,
// a read time-out (no byte for that long ends the transfer), a redirect limit,
// TLS verification and a size cap; optionally a total time, a low-speed floor,
// the deadline of the page the transfer is made for and flags that end it.
// Only http, https and ftp are spoken, also after a redirect. A transfer
// ended by one of its time limits fails with InetError::timeout and a text
// naming that limit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct InetOptions {
  long connectTimeoutMs = 15000;
  long readTimeoutMs = 60000;
  long totalTimeoutMs = 0;     // the whole transfer; 0: no limit of its own
  // The low-speed floor: once the answer has begun, fewer than
  // minBytesPerSecond bytes a second (body bytes both ways) over a window of
  // minSpeedWindowMs ends the transfer; 0 in either: no floor.
  long minBytesPerSecond = 0;
  long minSpeedWindowMs = 0;
  // The caller's own deadline, and the deadline of the page the transfer is
  // made for: each ends the transfer with a text of its own.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point pageDeadline = std::chrono::steady_clock::time_point::max();
  // Flags that end the transfer once set (the page was ended, the server is
  // stopping); null ones are ignored.
  const std::atomic<bool>* stop[2] = {nullptr, nullptr};
  long maxRedirects = 5;
  uint64_t maxBytes = 256ull << 20;
  bool verifyTls = true;       // peer certificate and host name
  std::string proxy;           // empty: the proxy of the environment (http_proxy, ...)
  bool proxyOff = false;       // no proxy at all, whatever the environment says
  // Hosts reached without the proxy ("host,host", "*" every host). Unset:
  // loopback and the environment's no_proxy list.
  std::optional<std::string> noProxy;
  std::string proxyUser;       // "user:password"; never logged
  // HTTP authentication (any scheme the server offers); sent to the URL's
  // own host only, never to the host of a redirect; never logged.
  std::string httpUser;
  std::string httpPassword;
  std::string caFile;          // empty: the system's certificate store
  std::string userAgent = "Ondrivelia-MapServer/7";  // empty: no User-Agent header
  std::vector<std::string> headers;  // extra request headers "Name: value"
  // Hosts that may be reached (also by a redirect): "name" matches that host,
  // ".name" it and every host below it. Empty: every host.
  std::vector<std::string> allowedHosts;
  // The schemes spoken, also after a redirect (libcurl's list).
  std::string protocols = "http,https,ftp";
};

// Whether the host of the URL is in the list ("name" that host, ".name" it
// and every host below it); an empty list allows every host.
bool InetHostAllowed(const std::string& url, const std::vector<std::string>& allowedHosts);

enum class InetError { none, badUrl, connect, timeout, tls, tooLarge, aborted, protocol, denied };

struct InetResponse {
  // Status and length are known before the first block of the body reaches
  // the sink (a sink may read them from the response it was given).
  long status = 0;        // HTTP status, or the last FTP reply code
  int64_t contentLength = -1;  // the reply's Content-Length; -1 when it has none
  std::string headers;    // raw response headers of the last response
  InetError error = InetError::none;
  std::string errorText;  // libcurl's text, without credentials
  // The failure as the internet error numbers the clients report: 12002
  // time-out, 12007 name not resolved, 12029 cannot connect, 12045
  // certificate not trusted, 12157 other TLS failure, 12004 size cap or
  // refused host, 12156 too many redirects, 12152 anything else; 0 after a
  // completed transfer.
  int code = 0;
};

// Where a streamed request body comes from: fills at most `size` bytes and
// returns how many (0 at the end); kInetAbort stops the transfer.
using InetBodySource = std::function<size_t(char* buffer, size_t size)>;
constexpr size_t kInetAbort = static_cast<size_t>(-1);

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

  // POST of a body of `length` bytes read from source in pieces of at most
  // 8,192 bytes; the reply as with Get.
  bool PostStream(const std::string& url, uint64_t length, const InetBodySource& source, const std::string& contentType,
                  InetResponse& response, const std::function<bool(const char*, size_t)>& sink);

  const InetOptions& Options() const { return m_options; }
  // Whether the host of the URL is allowed by the options.
  bool HostAllowed(const std::string& url) const;

private:
  struct Body {
    const std::string* bytes = nullptr;  // a body in memory
    const InetBodySource* source = nullptr;  // or a streamed one of `length` bytes
    uint64_t length = 0;
  };
  bool Perform(const std::string& url, const Body* body, const std::string& contentType, InetResponse& response,
               const std::function<bool(const char*, size_t)>& sink);

  InetOptions m_options;
  void* m_curl;
};
