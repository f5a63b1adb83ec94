#include "util/net/HxRoadFetch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "util/net/HxInternetSession.h"
#include "util/net/HxOpenUrl.h"
#include "platform/win/WinAsciiCase.h"
#include "util/HxConf.h"

namespace {

thread_local HxFetchPageLimits t_page;

bool SchemeAllowed(const std::string& url, bool ftp) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  WinAsciiMakeLower(scheme);
  if (url.compare(colon, 3, "://") != 0) return false;
  return scheme == "http" || scheme == "https" || (ftp && scheme == "ftp");
}

void Refuse(InetResponse& response, InetError error, int code, const char* text) {
  response = InetResponse{};
  response.error = error;
  response.code = code;
  response.errorText = text;
}

// The options of one request: the settings' caps with the caller's lower
// ones, the deadline, the proxy and the credentials; false (and the
// response filled) when the request is refused.
bool OptionsOf(const HxFetchRequest& request, InetOptions& o, InetResponse& response) {
  if (!SchemeAllowed(request.url, request.ftp)) {
    Refuse(response, InetError::badUrl, 12152, "scheme not allowed");
    return false;
  }
  o = request.sessionProxy ? HxInetSessionOptions() : HxInetOptionsFromSettings();
  o.protocols = request.ftp ? "http,https,ftp" : "http,https";
  o.verifyTls = true;
  if (request.maxBytes) o.maxBytes = std::min(o.maxBytes, request.maxBytes);
  if (request.maxRedirects >= 0) o.maxRedirects = std::min(o.maxRedirects, request.maxRedirects);
  if (request.connectTimeoutMs > 0) o.connectTimeoutMs = std::min(o.connectTimeoutMs, request.connectTimeoutMs);
  if (request.readTimeoutMs > 0) o.readTimeoutMs = std::min(o.readTimeoutMs, request.readTimeoutMs);
  if (o.allowedHosts.empty()) o.allowedHosts = request.allowedHosts;
  if (!request.proxy.empty()) {
    o.proxy = request.proxy;
    o.proxyOff = false;
  }
  o.proxyUser = request.proxyUser;
  if (request.userAgent) o.userAgent = *request.userAgent;
  o.headers = request.headers;
  o.httpUser = request.user;
  o.httpPassword = request.password;
  if (!InetHostAllowed(request.url, o.allowedHosts) || !InetHostAllowed(request.url, request.allowedHosts)) {
    Refuse(response, InetError::denied, 12004, "host not allowed");
    return false;
  }
  // The session ends the transfer by the earliest of the total time, the
  // caller's deadline and the page's, each with a text of its own.
  o.deadline = request.deadline;
  o.pageDeadline = t_page.deadline;
  o.stop[0] = t_page.stop[0];
  o.stop[1] = t_page.stop[1];
  const HxFetchClock::time_point now = HxFetchClock::now();
  if (o.pageDeadline <= now || o.deadline <= now) {
    Refuse(response, InetError::timeout, 12002,
           o.pageDeadline <= o.deadline ? "the page's time limit ended the transfer"
                                        : "the request's time limit ended the transfer");
    return false;
  }
  return true;
}

}  // namespace

bool HxRoadFetch(const HxFetchRequest& request, InetResponse& response, const HxFetchSink& sink) {
  InetOptions o;
  if (!OptionsOf(request, o, response)) return false;
  InetSession session(o);
  return session.Get(request.url, response, sink);
}

bool HxRoadFetch(const HxFetchRequest& request, InetResponse& response, std::string& body) {
  body.clear();
  return HxRoadFetch(request, response, [&body](const char* data, size_t n) {
    body.append(data, n);
    return true;
  });
}

bool HxRoadPost(const HxFetchRequest& request, const std::string& body, const std::string& contentType,
                InetResponse& response, const HxFetchSink& sink) {
  InetOptions o;
  if (!OptionsOf(request, o, response)) return false;
  InetSession session(o);
  return session.Post(request.url, body, contentType, response, sink);
}

bool HxRoadPostStream(const HxFetchRequest& request, uint64_t length, const InetBodySource& source,
                      const std::string& contentType, InetResponse& response, const HxFetchSink& sink) {
  InetOptions o;
  if (!OptionsOf(request, o, response)) return false;
  InetSession session(o);
  return session.PostStream(request.url, length, source, contentType, response, sink);
}

bool HxRoadFetchAllows(const std::string& url, bool ftp) {
  if (!SchemeAllowed(url, ftp)) return false;
  return InetHostAllowed(url, HxHostListFromSettings(u"Inet", u"AllowedHosts"));
}

bool HxRoadHostAllowed(const std::string& host) {
  return HxRoadHostAllowed(host, HxHostListFromSettings(u"Inet", u"AllowedHosts"));
}

bool HxRoadHostAllowed(const std::string& host, const std::vector<std::string>& allowedHosts) {
  if (allowedHosts.empty()) return true;
  return !host.empty() && InetHostAllowed("http://" + host + "/", allowedHosts);
}

uint64_t HxRoadFetchCap() { return HxInetOptionsFromSettings().maxBytes; }

uint64_t HxFetchRoom(const InetResponse& response, uint64_t cap) {
  const uint64_t road = HxRoadFetchCap();
  cap = cap ? std::min(cap, road) : road;
  if (response.contentLength >= 0) return std::min(static_cast<uint64_t>(response.contentLength), cap);
  return cap;
}

HxFetchPageDeadline::HxFetchPageDeadline(HxFetchClock::time_point deadline, const std::atomic<bool>* stop,
                                         const std::atomic<bool>* stop2)
    : m_previous(t_page) {
  t_page.deadline = std::min(t_page.deadline, deadline);
  // The nearer scope's flags; an outer scope's stay while it has no own.
  if (stop || stop2) {
    t_page.stop[0] = stop;
    t_page.stop[1] = stop2;
  }
}

HxFetchPageDeadline::HxFetchPageDeadline(const HxFetchPageLimits& limits)
    : HxFetchPageDeadline(limits.deadline, limits.stop[0], limits.stop[1]) {}

HxFetchPageDeadline::~HxFetchPageDeadline() { t_page = m_previous; }

HxFetchClock::time_point HxFetchPageDeadline::Current() { return t_page.deadline; }

HxFetchPageLimits HxFetchPageDeadline::Limits() { return t_page; }

namespace {

// The host (and port) of a URL, lower case, the whole text when it has none.
std::string HostKey(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string host = url.substr(start, end - start);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  WinAsciiMakeLower(host);
  return host;
}

}  // namespace

HxFetchClock::time_point HxFetchBatchDeadline(size_t transfers) {
  const HxFetchClock::time_point now = HxFetchClock::now();
  HxFetchClock::time_point deadline = HxFetchClock::time_point::max();
  const int64_t eachMs = HxInetOptionsFromSettings().totalTimeoutMs;
  if (eachMs > 0) deadline = now + std::chrono::milliseconds(eachMs * static_cast<int64_t>(std::max<size_t>(1, transfers)));
  const HxFetchClock::time_point page = t_page.deadline;
  if (page != HxFetchClock::time_point::max()) {
    const auto left = page > now ? page - now : HxFetchClock::duration::zero();
    const auto margin = std::min<HxFetchClock::duration>(
        std::chrono::milliseconds(std::max(0, HxConfGetInt(u"Inet", u"DrawMarginMs", 2000))), left / 4);
    deadline = std::min(deadline, page - margin);
  }
  return deadline;
}

void HxRoadFetchAll(std::vector<HxFetchJob>& jobs, HxFetchClock::time_point deadline, int perHost, int threads) {
  if (jobs.empty()) return;
  perHost = std::max(1, perHost);
  const HxFetchPageLimits limits = HxFetchPageDeadline::Limits();
  std::mutex lock;
  std::condition_variable changed;
  std::vector<bool> taken(jobs.size(), false);
  std::map<std::string, int> busy;
  std::vector<std::string> hosts;
  hosts.reserve(jobs.size());
  for (const HxFetchJob& job : jobs) hosts.push_back(HostKey(job.url));
  size_t left = jobs.size();
  auto work = [&] {
    const HxFetchPageDeadline outer(limits);
    const HxFetchPageDeadline scope(deadline);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      if (left == 0) return;
      size_t pick = jobs.size();
      for (size_t i = 0; i < jobs.size() && pick == jobs.size(); ++i)
        if (!taken[i] && busy[hosts[i]] < perHost) pick = i;
      if (pick == jobs.size()) {
        changed.wait(guard);
        continue;
      }
      taken[pick] = true;
      --left;
      ++busy[hosts[pick]];
      guard.unlock();
      if (jobs[pick].run) jobs[pick].run();
      guard.lock();
      --busy[hosts[pick]];
      changed.notify_all();
    }
  };
  const size_t extra = std::min(jobs.size(), static_cast<size_t>(std::max(1, threads))) - 1;
  std::vector<std::thread> pool;
  pool.reserve(extra);
  for (size_t i = 0; i < extra; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}
