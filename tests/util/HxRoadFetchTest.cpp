// The road's fetch entry against a real nginx on loopback ports: the scheme,
// the "Inet" caps (hosts, size, redirects, time-outs), the deadline and the
// credentials rule, each decided before or during a real request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HxTestDir.h"
#include "net/NetServers.h"
#include "platform/inet/InetTestServer.h"
#include "support/PeakMemory.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"
#include "util/net/HxOpenUrl.h"
#include "util/net/HxRoadFetch.h"

namespace {

using testproc::SilentServer;

// The locations of both servers: a redirect chain, a redirect to the other
// server, a page that asks for a login and shows the one it got, and a page
// whose backend never answers.
std::string Locations(int silentPort) {
  // Reaching small.txt from /r1 takes three redirects, so a cap of 3 passes and a cap of 2 fails.
  // @OTHER@ is a placeholder for the other server's port. The word "always" is needed because
  // nginx otherwise leaves added headers off a 401 reply.
  return "    location = /r1 { return 302 /r2; }\n"
         "    location = /r2 { return 302 /r3; }\n"
         "    location = /r3 { return 302 /small.txt; }\n"
         "    location = /away { return 302 http://127.0.0.1:@OTHER@/whoami; }\n"
         "    location = /whoami {\n"
         "      if ($http_authorization = \"\") { add_header WWW-Authenticate 'Basic realm=\"t\"' always; return 401; }\n"
         "      return 200 \"auth=[$http_authorization]\";\n"
         "    }\n"
         "    location = /stall { proxy_pass http://127.0.0.1:" + std::to_string(silentPort) + "; }\n";
}

// The address is a function because the port is known only once nginx runs. The adjust function
// sets what a caller would set on the request, as opposed to what comes from the settings.
struct FetchCase {
  const char* name;
  const char* settings;  // lines of the "Inet" section
  std::function<std::string(const nettest::Nginx&)> url;
  std::function<void(HxFetchRequest&)> adjust;
  InetError error;  // none: the transfer completes
  // Coarser than the error: a denied host and an oversized body both give 12004, so the test
  // compares the two fields separately.
  int code;
  // With an expected error, 0 here means that the status is not compared.
  long status;
  const char* bodyHas;   // text the body holds ("" nothing asked)
  const char* bodyLacks; // text the body must not hold
  bool sent;             // whether the request reached nginx
};

// Spells the host as 127.0.0.1. The host list treats localhost as a different host, although both
// lead to the same machine, and the redirect case depends on that.
std::string At(const nettest::Nginx& n, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(n.StaticPort()) + path;
}

}  // namespace

TEST(HxRoadFetch, RefusesAndCapsAsTheSettingsSay) {
  HxTestDir dir;
  dir.Write("small.txt", "small body\n");
  // 200 KiB lies between the two caps tried below, 64 and 256.
  dir.Write("big.bin", std::string(200 * 1024, 'b'));
  // Started before nginx, because its port is written into the nginx configuration.
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  nettest::Nginx nginx(dir.Path("nginx"), dir.Path(), nullptr, 0, Locations(silent.Port()));
  ASSERT_TRUE(nginx.Up());
  // Wraps a path into a function that builds the full address later. It keeps only the pointer,
  // which is fine for string literals because they last as long as the program.
  auto path = [](const char* p) { return [p](const nettest::Nginx& n) { return At(n, p); }; };
  auto none = [](HxFetchRequest&) {};
  auto login = [](HxFetchRequest& r) {
    r.user = "user";
    r.password = "secret";
  };
  const FetchCase cases[] = {
      {"plain fetch", "", path("/small.txt"), none, InetError::none, 0, 200, "small body", "", true},
      {"ftp refused", "", [](const nettest::Nginx& n) { return "ftp://127.0.0.1:" + std::to_string(n.StaticPort()) + "/small.txt"; },
       none, InetError::badUrl, 12152, 0, "", "", false},
      {"file refused", "", [](const nettest::Nginx&) { return std::string("file:///etc/passwd"); }, none,
       InetError::badUrl, 12152, 0, "", "root:", false},
      {"gopher refused", "", [](const nettest::Nginx& n) { return "gopher://127.0.0.1:" + std::to_string(n.StaticPort()) + "/"; },
       none, InetError::badUrl, 12152, 0, "", "", false},
      {"host outside AllowedHosts", "AllowedHosts=example.org, .example.net\n", path("/small.txt"), none,
       InetError::denied, 12004, 0, "", "small", false},
      {"host in AllowedHosts", "AllowedHosts=example.org,127.0.0.1\n", path("/small.txt"), none, InetError::none, 0,
       200, "small body", "", true},
      {"redirect to a host outside AllowedHosts",  "AllowedHosts=localhost\n",
       [](const nettest::Nginx& n) { return "http://localhost:" + std::to_string(n.StaticPort()) + "/away"; }, login,
       InetError::denied, 12004, 0, "", "auth=", true},
      {"size under the cap", "MaxDownloadKB=256\n", path("/big.bin"), none, InetError::none, 0, 200, "bbbb", "", true},
      {"size over the cap", "MaxDownloadKB=64\n", path("/big.bin"), none, InetError::tooLarge, 12004, 200, "", "", true},
      {"size over the caller's cap", "", path("/big.bin"), [](HxFetchRequest& r) { r.maxBytes = 1000; },
       InetError::tooLarge, 12004, 200, "", "", true},
      {"redirects within the cap", "MaxRedirects=3\n", path("/r1"), none, InetError::none, 0, 200, "small body", "", true},
      {"redirects over the cap", "MaxRedirects=2\n", path("/r1"), none, InetError::protocol, 12156, 302, "", "small", true},
      {"redirects over the caller's cap", "", path("/r1"), [](HxFetchRequest& r) { r.maxRedirects = 1; },
       InetError::protocol, 12156, 302, "", "small", true},
      {"stalled server past the read time-out", "ReadTimeout=1000\n", path("/stall"), none, InetError::timeout, 12002,
       0, "", "", true},
      {"stalled server past the deadline", "", path("/stall"),
       [](HxFetchRequest& r) { r.deadline = HxFetchClock::now() + std::chrono::milliseconds(1500); },
       InetError::timeout, 12002, 0, "", "", true},
      {"deadline already passed", "", path("/small.txt"),
       [](HxFetchRequest& r) { r.deadline = HxFetchClock::now() - std::chrono::milliseconds(1); }, InetError::timeout,
       12002, 0, "", "small", false},
      {"login to its own host", "", path("/whoami"), login, InetError::none, 0, 200, "auth=[Basic dXNlcjpzZWNyZXQ=]",
       "", true},
      {"login never sent to a redirected-to host", "", path("/away"), login, InetError::none, 0, 401, "", "Basic",
       true},
  };
  const std::string access = dir.Path("nginx/logs/access.log");
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is rewritten and set as the target again for each case, so no setting of the
    // previous case carries over.
    dir.Write("fetch.ini", std::string("[Inet]\n") + c.settings);
    HxConfSetTarget(dir.WPath("fetch.ini").c_str());
    HxFetchRequest request;
    request.url = c.url(nginx);
    c.adjust(request);
    // The access log grows across the cases, so its length is noted here and only text after this
    // point is searched below.
    const size_t before = nettest::ReadText(access).size();
    InetResponse response;
    std::string body;
    const bool complete = HxRoadFetch(request, response, body);
    // Put back right after the fetch, before the checks, so that later code does not run under
    // this case's settings.
    HxConfSetTarget(u"@None");
    EXPECT_EQ(complete, c.error == InetError::none) << response.errorText;
    EXPECT_EQ(response.error, c.error) << response.errorText;
    EXPECT_EQ(response.code, c.code);
    if (c.error == InetError::none || c.status) EXPECT_EQ(response.status, c.status);
    if (*c.bodyHas) EXPECT_NE(body.find(c.bodyHas), std::string::npos) << body;
    if (*c.bodyLacks) EXPECT_EQ(body.find(c.bodyLacks), std::string::npos) << body;
    if (!c.sent) {
      // What an earlier case's stalled connection logs may come late; only a
      // line of this request's own address counts.
      const std::string& url = request.url;
      const std::string target = url.substr(url.find('/', url.find("//") + 2));
      const std::string logged = nettest::ReadText(access);
      // In a logged request line the target stands between spaces, as in "GET /small.txt
      // HTTP/1.1". Including them keeps a longer path that merely contains this one from matching.
      EXPECT_EQ(logged.find(" " + target + " ", before), std::string::npos) << "no request may reach the server";
    }
  }
}

// A page's deadline holds for every fetch made on its thread, and only there
// while the page runs.
TEST(HxRoadFetch, ThePagesDeadlineEndsItsFetches) {
  HxTestDir dir;
  dir.Write("small.txt", "small body\n");
  SilentServer silent;
  nettest::Nginx nginx(dir.Path("nginx"), dir.Path(), nullptr, 0, Locations(silent.Port()));
  ASSERT_TRUE(nginx.Up());
  HxConfSetTarget(u"@None");
  HxFetchRequest stall;
  stall.url = At(nginx, "/stall");
  InetResponse response;
  std::string body;
  {
    // The deadline is bound to this object's lifetime. The request carries none of its own, so the
    // fetch has to pick it up from the thread.
    const HxFetchPageDeadline page(HxFetchClock::now() + std::chrono::milliseconds(1500));
    EXPECT_FALSE(HxRoadFetch(stall, response, body));
    EXPECT_EQ(response.error, InetError::timeout);
    EXPECT_EQ(response.code, 12002);
  }
  // The block has ended and the previous state is back, with the largest time point meaning that
  // no deadline is set.
  EXPECT_EQ(HxFetchPageDeadline::Current(), HxFetchClock::time_point::max());
  HxFetchRequest small;
  small.url = At(nginx, "/small.txt");
  {
    // Already in the past, so the fetch fails at once. The same request succeeds after the block,
    // which shows that the page scope and not the server caused the failure.
    const HxFetchPageDeadline page(HxFetchClock::now() - std::chrono::milliseconds(1));
    EXPECT_FALSE(HxRoadFetch(small, response, body));
    EXPECT_EQ(response.error, InetError::timeout);
  }
  EXPECT_TRUE(HxRoadFetch(small, response, body));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body, "small body\n");
}

// Each time limit ends a trickling transfer by itself, and the failure names it.
TEST(HxRoadFetch, ATricklingPeerIsEndedByEachTimeLimitWithItsName) {
  HxTestDir dir;
  InetTestServer trickle(InetTestTrickle);
  std::atomic<bool> stop{false};
  // The page scope is made by a function and not stored ready-made, because its time must count
  // from just before the fetch and it applies to the thread while it exists. Scopes built along
  // with the table would all be active together and would expire during the earlier cases.
  struct Case {
    const char* name;
    const char* settings;
    std::function<std::unique_ptr<HxFetchPageDeadline>()> page;
    const char* text;
  };
  // Where a row tests one limit, the other configured ones are set to 0, which turns them off, so
  // the name in the error text can come from a single source. The fourth row leaves a total of
  // 20000 ms in force to show that the nearer page deadline of 1000 ms wins and is the one named.
  // The last row has no time limit at all and ends only through the stop flag.
  const Case cases[] = {
      {"the total time", "TotalTimeout=1000\nMinSpeed=0\n", [] { return nullptr; }, "TotalTimeout"},
      {"the low-speed floor", "TotalTimeout=0\nMinSpeed=100\nMinSpeedTime=1000\n", [] { return nullptr; },
       "under 100 bytes a second for 1000 ms"},
      {"the page's deadline", "TotalTimeout=0\nMinSpeed=0\n",
       [] { return std::make_unique<HxFetchPageDeadline>(HxFetchClock::now() + std::chrono::milliseconds(1000)); },
       "the page's time limit"},
      {"the page's deadline before the total", "TotalTimeout=20000\n",
       [] { return std::make_unique<HxFetchPageDeadline>(HxFetchClock::now() + std::chrono::milliseconds(1000)); },
       "the page's time limit"},
      {"the page ended", "TotalTimeout=0\nMinSpeed=0\n",
       [&stop] { return std::make_unique<HxFetchPageDeadline>(HxFetchClock::time_point::max(), &stop); },
       "its page was ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("fetch.ini", std::string("[Inet]\n") + c.settings);
    HxConfSetTarget(dir.WPath("fetch.ini").c_str());
    stop = false;
    // Runs in every case for simplicity of the loop, but only the scope of the last case is given
    // the flag. Elsewhere setting it has no effect on the fetch.
    std::thread ender([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      stop = true;
    });
    HxFetchRequest request;
    request.url = trickle.Url("/slow");
    InetResponse response;
    std::string body;
    bool complete = false;
    {
      // Lives in an inner block so that the scope is gone before the checks and before the next
      // case makes its own.
      const std::unique_ptr<HxFetchPageDeadline> page = c.page();
      complete = HxRoadFetch(request, response, body);
    }
    // Must come before the next round clears the flag. A thread still sleeping could otherwise set
    // it during the following case and end that page too early.
    ender.join();
    HxConfSetTarget(u"@None");
    EXPECT_FALSE(complete);
    EXPECT_EQ(response.error, InetError::timeout) << response.errorText;
    EXPECT_EQ(response.code, 12002);
    EXPECT_NE(response.errorText.find(c.text), std::string::npos) << response.errorText;
    // The first two bytes arrived, so the limit cut off a running transfer and not a connection
    // that never answered.
    EXPECT_EQ(body.substr(0, 2), "tr") << "the transfer had begun";
  }
  // The defaults end it too: a floor of 1024 bytes a second is far above 2.
  const InetOptions defaults = [&] {
    // The last case's settings are set aside first, so the values read here are the built-in
    // defaults.
    HxConfSetTarget(u"@None");
    return HxInetOptionsFromSettings();
  }();
  EXPECT_GT(defaults.totalTimeoutMs, 0);
  EXPECT_LT(defaults.totalTimeoutMs, 30000) << "under a page's time";
  EXPECT_GT(defaults.minBytesPerSecond, 2);
  EXPECT_GT(defaults.minSpeedWindowMs, 0);
}

// A body that never ends is refused at the cap with at most the cap (and a
// small constant) in memory, wherever it is kept.
TEST(HxRoadFetch, AnEndlessBodyStaysWithinTheCapInMemory) {
  HxTestDir dir;
  InetTestServer endless(InetTestEndless);
  // 32 * 1024 KiB is 32 MiB. With the 16 MiB of slack below, the peak may rise by less than 48
  // MiB.
  constexpr int64_t kCapKiB = 32 * 1024;
  constexpr int64_t kSlack = int64_t{16} << 20;
  dir.Write("fetch.ini", "[Inet]\nMaxDownloadKB=" + std::to_string(kCapKiB) + "\n");
  HxConfSetTarget(dir.WPath("fetch.ini").c_str());
  const std::u16string url = HxU16FromUtf8(endless.Url("/endless"));
  struct Case {
    const char* name;
    std::function<bool()> fetch;
  };
  const Case cases[] = {
      {"a data fetch", [&] {
         std::vector<uint8_t> body;
         // The caller allows 2^40 bytes, far above the configured cap, so it must be the setting
         // that stops the transfer.
         return HxFetchDataUrl(url, uint64_t{1} << 40, body);
       }},
      {"a URL opened as a file", [&] {
         // A refused download gives a null file, which turns into the same false answer as in the
         // case above.
         std::unique_ptr<CFile> file(HxOpenHttpFile(url.c_str()));
         return file != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A first small fetch pays what the transfer library costs once.
    const testproc::PeakGrowth peak = testproc::PeakGrowthOf(c.fetch, [&] {
      std::vector<uint8_t> small;
      // The limit of 4096 bytes ends this fetch early, so the warm-up itself adds little to the
      // memory in use.
      HxFetchDataUrl(url, 4096, small);
    });
    ASSERT_TRUE(peak.ran);
    EXPECT_FALSE(peak.answer) << "refused at the cap";
    // Shifting KiB left by 10 gives bytes, the unit of both the slack and the measured peak.
    EXPECT_LT(peak.bytes, (kCapKiB << 10) + kSlack) << "peak rise " << (peak.bytes >> 20) << " MiB";
  }
  HxConfSetTarget(u"@None");
}

// A redirect to a host outside the road's host lists (the settings' list,
// or a caller's own when the settings have none) is refused before any
// connection to that host is opened: the refused port's listener counts none.
TEST(HxRoadFetch, ARedirectLeavingTheHostListsReachesNoOtherHost) {
  HxTestDir dir;
  InetTestCountingListener refused;
  // Built before the server below, whose handler keeps a reference to this string. It is also
  // destroyed after that server, since locals go in reverse order.
  const std::string away = "http://localhost:" + std::to_string(refused.Port()) + "/internal";
  InetTestServer allowed([&away](const InetTestRequest& r) {
    InetTestReply reply;
    // This redirect stays on the allowed host, and the next one leaves it. A check made only on
    // the first address or the first redirect would miss that, so every step has to be tested.
    if (r.target == "/hop") {
      reply.status = "302 Found";
      reply.extraHeaders = "Location: /away\r\n";
    } else {
      reply.status = "302 Found";
      reply.extraHeaders = "Location: " + away + "\r\n";
    }
    return reply;
  });
  const struct {
    const char* name;
    const char* settings;
    std::vector<std::string> callerHosts;
    const char* path;
  } cases[] = {
      {"the settings' list", "AllowedHosts=127.0.0.1\n", {}, "/away"},
      {"the settings' list after a redirect inside it", "AllowedHosts=127.0.0.1\n", {}, "/hop"},
      {"the caller's list", "", {"127.0.0.1"}, "/away"},
      {"both lists", "AllowedHosts=127.0.0.1, .example.org\n", {"127.0.0.1"}, "/hop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("fetch.ini", std::string("[Inet]\n") + c.settings);
    HxConfSetTarget(dir.WPath("fetch.ini").c_str());
    HxFetchRequest request;
    request.url = allowed.Url(c.path);
    // Empty in the first two cases, where the settings alone name the permitted hosts. In the
    // third the settings name none and this list has to hold by itself.
    request.allowedHosts = c.callerHosts;
    InetResponse response;
    std::string body;
    EXPECT_FALSE(HxRoadFetch(request, response, body));
    HxConfSetTarget(u"@None");
    EXPECT_EQ(response.error, InetError::denied) << response.errorText;
    EXPECT_EQ(response.code, 12004);
    // The listener is shared by all cases and its count is not reset, so one connection would fail
    // this case and the ones after it.
    EXPECT_EQ(refused.Accepted(), 0) << "a connection reached the refused host";
  }
}

// The fetches of one view run side by side, never more than the bound to
// one host at once, each in a page scope of the caller's deadline and the
// batch's; every job runs once.
TEST(HxRoadFetchAll, JobsRunSideBySideBoundedPerHostUnderTheBatchDeadline) {
  // The page allows 60 seconds and the batch 30, so the jobs must see the nearer of the two, which
  // is what they compare against below.
  const HxFetchClock::time_point page = HxFetchClock::now() + std::chrono::seconds(60);
  const HxFetchClock::time_point batch = HxFetchClock::now() + std::chrono::seconds(30);
  const HxFetchPageDeadline scope(page);
  std::mutex lock;
  std::map<std::string, int> now, most;
  std::vector<int> runs(16, 0);
  std::atomic<bool> scoped{true};
  std::vector<HxFetchJob> jobs;
  for (int i = 0; i < 16; ++i) {
    // Twelve jobs go to one host and four to the other, so the first has far more than its bound
    // of three. The addresses also carry a user part, which does not belong to the host.
    const std::string host = i < 12 ? "a.test" : "B.test:8080";
    jobs.push_back({"http://user@" + host + "/tile/" + std::to_string(i), [&, i, host] {
                      // Written from several threads without the mutex, which is why the flag is
                      // atomic.
                      if (HxFetchPageDeadline::Current() != batch) scoped = false;
                      std::string key = host;
                      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      {
                        // Held only while counting. If it were kept through the sleep below, the
                        // jobs would run one after another and the test for overlap would fail.
                        std::lock_guard<std::mutex> g(lock);
                        // The count is raised first and then compared, so the highest number of
                        // simultaneous jobs includes this one.
                        most[key] = std::max(most[key], ++now[key]);
                        ++runs[static_cast<size_t>(i)];
                      }
                      // Keeps the job open long enough for others to start. With three at a time,
                      // twelve jobs need at least four rounds, about 240 ms.
                      std::this_thread::sleep_for(std::chrono::milliseconds(60));
                      std::lock_guard<std::mutex> g(lock);
                      --now[key];
                    }});
  }
  // The 3 is the bound per host. The call has to return only after the jobs are done, since the
  // counters are read below without the lock.
  HxRoadFetchAll(jobs, batch, 3, 8);
  for (int n : runs) EXPECT_EQ(n, 1);
  // Side by side, and never more than three to one host.
  EXPECT_GE(most["a.test"], 2);
  EXPECT_LE(most["a.test"], 3);
  EXPECT_LE(most["b.test:8080"], 3);
  EXPECT_TRUE(scoped) << "a job ran outside the batch's deadline";
  // The batch's nearer deadline must not stay behind on the calling thread, which is still inside
  // its own page scope.
  EXPECT_EQ(HxFetchPageDeadline::Current(), page);
}
