// URL fetches on the one road to outside resources (util/HxRoad.h): every
// download and upload of the system goes through here, over the one libcurl
// client (platform/inet). The road holds in one place:
//   the scheme   http and https only ("ftp:" only for a request that asks
//                for it: the URL opener's "ftp:" names), also after a redirect;
//   the caps     the settings section "Inet" (HxInetOptionsFromSettings):
//                connect and read time-outs, MaxRedirects, MaxDownloadKB,
//                AllowedHosts (also for every redirect), CaFile; a caller's
//                own cap only lowers them; TLS is always verified;
//   the time    "Inet" "TotalTimeout" for the whole transfer, the low-speed
//                floor "Inet" "MinSpeed" over "Inet" "MinSpeedTime", the
//                calling page's deadline and stop flags (HxFetchPageDeadline)
//                and the caller's own deadline: past a deadline nothing is
//                fetched, before it the transfer ends by it; the response's
//                text names the limit that ended a transfer;
//   credentials  sent to the URL's own host only, never to a host a redirect
//                leads to.
// Callers keep their own protocol (status codes, bodies, caches).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/inet/InetSession.h"

using HxFetchClock = std::chrono::steady_clock;
using HxFetchSink = std::function<bool(const char*, size_t)>;

struct HxFetchRequest {
  std::string url;  // UTF-8
  // "ftp:" besides "http:" and "https:".
  bool ftp = false;
  // Lower caps of the caller's own; 0 (or -1 for redirects) keeps the settings'.
  uint64_t maxBytes = 0;
  long maxRedirects = -1;
  long connectTimeoutMs = 0, readTimeoutMs = 0;
  // Hosts of the caller's own list ("name", ".name"): the URL must be in it
  // as well (and every redirect too when "Inet" "AllowedHosts" is empty).
  std::vector<std::string> allowedHosts;
  // The caller's own deadline; the page's applies as well.
  HxFetchClock::time_point deadline = HxFetchClock::time_point::max();
  // HTTP authentication, for the URL's own host only.
  std::string user, password;
  // The proxy: the "InternetSession" settings on top of "Inet" "Proxy" (the
  // network clients'), and a proxy of the caller's own over both.
  bool sessionProxy = false;
  std::string proxy;
  std::string proxyUser;
  // Unset: the client's own ("Ondrivelia-MapServer/7"); empty: none.
  std::optional<std::string> userAgent;
  std::vector<std::string> headers;  // "Name: value"
};

// GET: the body goes to sink; true when the transfer completed (whatever the
// status). A refused request is not sent: false with the reason in the
// response (InetError::badUrl for the scheme, InetError::denied for a host,
// InetError::timeout once the deadline passed).
bool HxRoadFetch(const HxFetchRequest& request, InetResponse& response, const HxFetchSink& sink);
bool HxRoadFetch(const HxFetchRequest& request, InetResponse& response, std::string& body);
// POST of a body in memory; a redirect answered with 301, 302 or 303 goes on as a GET.
bool HxRoadPost(const HxFetchRequest& request, const std::string& body, const std::string& contentType,
                InetResponse& response, const HxFetchSink& sink);
// POST of `length` bytes read from source.
bool HxRoadPostStream(const HxFetchRequest& request, uint64_t length, const InetBodySource& source,
                      const std::string& contentType, InetResponse& response, const HxFetchSink& sink);

// Whether the road would fetch the URL: its scheme, and its host under "Inet" "AllowedHosts".
bool HxRoadFetchAllows(const std::string& url, bool ftp = false);
// Whether a host may be reached at all under "Inet" "AllowedHosts" (for the
// socket clients that speak their own protocol to a host).
bool HxRoadHostAllowed(const std::string& host);
// The same against a host list of another section ("name", ".name" for a domain; empty allows all).
bool HxRoadHostAllowed(const std::string& host, const std::vector<std::string>& allowedHosts);
// The size cap of one download ("Inet" "MaxDownloadKB").
uint64_t HxRoadFetchCap();
// The room a body kept in memory is given at its first byte, so that it is
// never grown (and copied) on the way: its announced length when it has one
// within the cap, else the cap (`cap` 0: the settings' cap). The room is
// address space only until bytes arrive in it.
uint64_t HxFetchRoom(const InetResponse& response, uint64_t cap);

// What ends the fetches of the page running on a thread: its deadline and
// the flags that end it early (its client has gone, the server stops).
struct HxFetchPageLimits {
  HxFetchClock::time_point deadline = HxFetchClock::time_point::max();
  const std::atomic<bool>* stop[2] = {nullptr, nullptr};
};

// The deadline (and stop flags) of the page running on this thread while it
// lives; fetches made on the thread end by them. Scopes nest (the nearer
// deadline holds). Work a page hands to another thread takes Limits() along
// and opens a scope of them there.
class HxFetchPageDeadline {
public:
  explicit HxFetchPageDeadline(HxFetchClock::time_point deadline, const std::atomic<bool>* stop = nullptr,
                               const std::atomic<bool>* stop2 = nullptr);
  explicit HxFetchPageDeadline(const HxFetchPageLimits& limits);
  ~HxFetchPageDeadline();
  HxFetchPageDeadline(const HxFetchPageDeadline&) = delete;
  HxFetchPageDeadline& operator=(const HxFetchPageDeadline&) = delete;
  // The deadline in force on this thread (time_point::max() when none).
  static HxFetchClock::time_point Current();
  static HxFetchPageLimits Limits();

private:
  HxFetchPageLimits m_previous;
};

// The fetches of one view (the pieces of a wide picture, the tiles of a
// view) run side by side under one deadline, each through HxRoadFetch.
struct HxFetchJob {
  std::string url;            // its host bounds how many run at once
  std::function<void()> run;  // the fetch and whatever it does with the answer
};
// The deadline of a batch of `transfers` fetches: the earlier of the page's
// deadline less the time kept for drawing what arrived ("Inet" "DrawMarginMs",
// default 2,000, at most a quarter of the time the page has left) and the
// sum of the transfers' own caps ("Inet" "TotalTimeout" each) from now.
HxFetchClock::time_point HxFetchBatchDeadline(size_t transfers);
// Runs the jobs on at most `threads` threads, at most `perHost` of one host
// at a time, each in a page scope of the calling thread's limits and
// `deadline` (a job started after it is refused by the road at once);
// returns when every job has ended. One job runs on the calling thread.
void HxRoadFetchAll(std::vector<HxFetchJob>& jobs, HxFetchClock::time_point deadline, int perHost = 4,
                    int threads = 8);
