#include "platform/inet/InetSession.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/lazy/LazyLibrary.h"
#include "platform/win/WinAsciiCase.h"

namespace {

std::once_flag g_init;

using Clock = std::chrono::steady_clock;

// The time limits of one transfer, watched from libcurl's progress calls;
// `ended` names the one that ended it.
struct Limits {
  Clock::time_point start;
  Clock::time_point total = Clock::time_point::max();  // start + the total time
  Clock::time_point deadline = Clock::time_point::max();
  Clock::time_point page = Clock::time_point::max();
  const std::atomic<bool>* stop[2] = {nullptr, nullptr};
  long totalMs = 0;
  long floorBytes = 0, floorWindowMs = 0;
  // The floor's window starts once the answer does: the wait for it is the
  // read time-out's and the total time's.
  bool answered = false;
  Clock::time_point windowStart;
  curl_off_t windowBytes = 0;
  std::string ended;

  Clock::time_point Earliest() const { return std::min({total, deadline, page}); }
  // The text of the time limit that has passed at `now` (the earliest), or empty.
  std::string Passed(Clock::time_point now) const {
    if (now < Earliest()) return {};
    if (page <= total && page <= deadline) return "the page's time limit ended the transfer";
    if (deadline <= total) return "the request's time limit ended the transfer";
    return "the transfer passed its time limit of " + std::to_string(totalMs) + " ms (Inet TotalTimeout)";
  }
  // The limit libcurl's own clock ended the transfer by, when it has about
  // passed (libcurl may end it a few milliseconds before ours): told only
  // once it holds, so that a page told its time ended the transfer finds its
  // time ended when the member returns.
  std::string PassedByLibcurl() const {
    std::string text = Passed(Clock::now() + std::chrono::milliseconds(50));
    if (!text.empty()) std::this_thread::sleep_until(Earliest());
    return text;
  }
};

struct Transfer {
  const InetSession* session;
  CURL* handle;
  bool denied = false;
  const std::function<bool(const char*, size_t)>* sink;
  uint64_t received = 0;
  uint64_t cap = 0;
  bool tooLarge = false;
  InetResponse* response;
  bool started = false;
  const InetBodySource* source = nullptr;
  bool sourceAborted = false;
  Limits* limits = nullptr;
};

constexpr size_t kPiece = 8192;

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = (*t->source)(buffer, std::min(size * count, kPiece));
  if (n == kInetAbort) {
    t->sourceAborted = true;
    return CURL_READFUNC_ABORT;
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->started) {
    t->started = true;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->response->status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      t->response->contentLength = length;
  }
  if (t->cap && t->received + n > t->cap) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->received += n;
  if (n && *t->sink && !(*t->sink)(data, n)) return 0;
  return n;
}

// libcurl's progress call (often while bytes flow, about once a second
// while none do): non-zero ends the transfer once a limit is passed.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  Limits& l = *static_cast<Transfer*>(user)->limits;
  for (const std::atomic<bool>* flag : l.stop)
    if (flag && flag->load()) {
      l.ended = "the transfer was stopped: its page was ended";
      return 1;
    }
  const Clock::time_point now = Clock::now();
  l.ended = l.Passed(now);
  if (!l.ended.empty()) return 1;
  if (l.floorBytes > 0 && l.floorWindowMs > 0) {
    const curl_off_t bytes = dlnow + ulnow;
    if (!l.answered) {
      l.windowStart = now;
      l.windowBytes = bytes;
      return 0;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - l.windowStart).count();
    if (spent >= l.floorWindowMs) {
      // Fewer bytes over the window than the floor asks for it.
      if ((bytes - l.windowBytes) * 1000 < static_cast<curl_off_t>(l.floorBytes) * spent) {
        l.ended = "the transfer stayed under " + std::to_string(l.floorBytes) + " bytes a second for " +
                  std::to_string(l.floorWindowMs) + " ms (Inet MinSpeed)";
        return 1;
      }
      l.windowStart = now;
      l.windowBytes = bytes;
    }
  }
  return 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string line(data, n);
  // A new status line starts the headers of the next response (redirects).
  if (line.rfind("HTTP/", 0) == 0) t->response->headers.clear();
  if (t->limits) t->limits->answered = true;
  t->response->headers.append(line);
  return n;
}

// Whether the URL libcurl is on now (a redirect's target once it follows
// one) may be reached; a refusal is kept for the response.
bool CurrentHostAllowed(Transfer* t) {
  char* url = nullptr;
  curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &url);
  if (url && t->session->HostAllowed(url)) return true;
  t->denied = true;
  return false;
}

// Before every connection is opened, redirects included: no socket for a
// host that is not allowed, so a redirect cannot even probe a port.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  if (!CurrentHostAllowed(static_cast<Transfer*>(user))) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Before every request, also on a connection kept from an earlier one.
int OnPrereq(void* user, char*, char*, int, int) {
  return CurrentHostAllowed(static_cast<Transfer*>(user)) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

InetError ErrorOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return InetError::none;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return InetError::badUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return InetError::connect;
    case CURLE_OPERATION_TIMEDOUT: return InetError::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return InetError::tls;
    case CURLE_FILESIZE_EXCEEDED: return InetError::tooLarge;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return InetError::aborted;
    default: return InetError::protocol;
  }
}

int CodeOf(CURLcode rc, bool tooLarge, bool denied) {
  if (tooLarge || denied) return 12004;
  switch (rc) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_PEER_FAILED_VERIFICATION: return 12045;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return 12157;
    case CURLE_FILESIZE_EXCEEDED: return 12004;
    case CURLE_TOO_MANY_REDIRECTS: return 12156;
    default: return 12152;
  }
}

}  // namespace

InetSession::InetSession(InetOptions options) : m_options(std::move(options)) {
  std::call_once(g_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_curl = curl_easy_init();
}

InetSession::~InetSession() {
  if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

bool InetSession::Get(const std::string& url, InetResponse& response,
                      const std::function<bool(const char*, size_t)>& sink) {
  return Perform(url, nullptr, std::string(), response, sink);
}

bool InetSession::Post(const std::string& url, const std::string& body, const std::string& contentType,
                       InetResponse& response, const std::function<bool(const char*, size_t)>& sink) {
  Body b;
  b.bytes = &body;
  return Perform(url, &b, contentType, response, sink);
}

bool InetSession::PostStream(const std::string& url, uint64_t length, const InetBodySource& source,
                             const std::string& contentType, InetResponse& response,
                             const std::function<bool(const char*, size_t)>& sink) {
  Body b;
  b.source = &source;
  b.length = length;
  return Perform(url, &b, contentType, response, sink);
}

bool InetSession::Perform(const std::string& url, const Body* postBody, const std::string& contentType,
                          InetResponse& response, const std::function<bool(const char*, size_t)>& sink) {
  response = InetResponse{};
  CURL* c = static_cast<CURL*>(m_curl);
  if (!c) {
    response.error = InetError::protocol;
    // Most often libcurl itself is missing: it is opened at the first transfer.
    const std::string missing = LazyCurl().Error();
    response.errorText = missing.empty() ? "no transfer handle" : missing;
    response.code = 12152;
    return false;
  }
  curl_easy_reset(c);
  Transfer t{this, c, false, &sink, 0, m_options.maxBytes, false, &response};
  if (!HostAllowed(url)) {
    response.error = InetError::denied;
    response.errorText = "host not allowed";
    response.code = 12004;
    return false;
  }
  if (!m_options.allowedHosts.empty()) {
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnPrereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, m_options.protocols.c_str());
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, m_options.protocols.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, m_options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, m_options.maxRedirects);
  Limits limits;
  limits.start = limits.windowStart = Clock::now();
  limits.totalMs = m_options.totalTimeoutMs;
  if (m_options.totalTimeoutMs > 0) limits.total = limits.start + std::chrono::milliseconds(m_options.totalTimeoutMs);
  limits.deadline = m_options.deadline;
  limits.page = m_options.pageDeadline;
  limits.stop[0] = m_options.stop[0];
  limits.stop[1] = m_options.stop[1];
  limits.floorBytes = m_options.minBytesPerSecond;
  limits.floorWindowMs = m_options.minSpeedWindowMs;
  t.limits = &limits;
  if (const std::string passed = limits.Passed(limits.start); !passed.empty()) {
    response.error = InetError::timeout;
    response.errorText = passed;
    response.code = 12002;
    return false;
  }
  long connectMs = m_options.connectTimeoutMs;
  if (limits.Earliest() != Clock::time_point::max()) {
    // libcurl's own clock ends the transfer at the earliest limit too, so a
    // limit holds between two progress calls.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.Earliest() - limits.start).count();
    const long ms = static_cast<long>(std::clamp<int64_t>(left, 1, 0x7FFFFFFF));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    if (connectMs <= 0 || connectMs > ms) connectMs = ms;
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  long readSeconds = (m_options.readTimeoutMs + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, readSeconds < 1 ? 1L : readSeconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, m_options.verifyTls ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, m_options.verifyTls ? 2L : 0L);
  if (!m_options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_options.caFile.c_str());
  if (m_options.maxBytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBytes));
  if (m_options.proxyOff)
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // an empty proxy turns the environment's off
  else if (!m_options.proxy.empty())
    curl_easy_setopt(c, CURLOPT_PROXY, m_options.proxy.c_str());
  std::string noProxy;
  if (m_options.noProxy) {
    noProxy = *m_options.noProxy;
  } else {
    // Loopback never goes through a proxy; the environment's exceptions stay.
    noProxy = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"})
      if (const char* v = std::getenv(name); v && *v) noProxy += std::string(",") + v;
  }
  curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  if (!m_options.httpUser.empty() || !m_options.httpPassword.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(c, CURLOPT_USERNAME, m_options.httpUser.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_options.httpPassword.c_str());
    // Never to the host a redirect leads to.
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  if (!m_options.proxyUser.empty()) curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, m_options.proxyUser.c_str());
  if (!m_options.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, m_options.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive FTP
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary transfers
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  // Large receive blocks: fewer calls per megabyte on fast links.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_slist* headers = nullptr;
  // The request goes to the server, not to a cache on the way.
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  if (postBody) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    if (postBody->source) {
      t.source = postBody->source;
      curl_easy_setopt(c, CURLOPT_READFUNCTION, OnRead);
      curl_easy_setopt(c, CURLOPT_READDATA, &t);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->length));
    } else {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->bytes->size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->bytes->data());
    }
    if (!contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    // No "Expect: 100-continue" round trip before the body.
    headers = curl_slist_append(headers, "Expect:");
  }
  if (m_options.userAgent.empty()) headers = curl_slist_append(headers, "User-Agent:");
  for (const auto& h : m_options.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.error = t.tooLarge ? InetError::tooLarge : t.denied ? InetError::denied : ErrorOf(rc);
  if (t.sourceAborted) response.error = InetError::aborted;
  response.code = CodeOf(rc, t.tooLarge, t.denied);
  if (rc != CURLE_OK) response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
  if (t.denied) response.errorText = "a redirect led to a host that is not allowed";
  if (rc == CURLE_OPERATION_TIMEDOUT && limits.ended.empty()) {
    // libcurl's clock: the earliest limit, else the stall or connect time-out.
    limits.ended = limits.PassedByLibcurl();
    if (limits.ended.empty() && response.errorText.rfind("Operation too slow", 0) == 0)
      limits.ended = "no byte arrived for " + std::to_string(readSeconds * 1000) + " ms (Inet ReadTimeout)";
  }
  if ((rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT) && !limits.ended.empty()) {
    response.error = InetError::timeout;
    response.code = 12002;
    response.errorText = limits.ended;
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  return rc == CURLE_OK;
}

bool InetSession::HostAllowed(const std::string& url) const { return InetHostAllowed(url, m_options.allowedHosts); }

bool InetHostAllowed(const std::string& url, const std::vector<std::string>& allowedHosts) {
  if (allowedHosts.empty()) return true;
  CURLU* u = curl_url();
  char* host = nullptr;
  bool ok = false;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
    std::string h = host;
    WinAsciiMakeLower(h);
    for (std::string a : allowedHosts) {
      WinAsciiMakeLower(a);
      if (a.empty()) continue;
      if (a == h || (a[0] == '.' && (h == a.substr(1) || (h.size() > a.size() && h.compare(h.size() - a.size(), a.size(), a) == 0)))) {
        ok = true;
        break;
      }
    }
  }
  curl_free(host);
  curl_url_cleanup(u);
  return ok;
}

bool InetSession::Get(const std::string& url, InetResponse& response, std::string& body) {
  body.clear();
  return Get(url, response, [&body](const char* data, size_t n) {
    body.append(data, n);
    return true;
  });
}
