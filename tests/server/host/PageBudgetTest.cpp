// The budgets a served process keeps across its pages, measured on a real
// `kvtsv serve` on loopback from its /proc status: the memory of sixteen page
// threads drawing large pictures at once stays within the picture memory
// budget and goes back once the server is idle; a picture that finds no room
// in time is answered "service unavailable" with its reason; a page that
// saves pictures in a loop stops at the page's count, and the folder at its
// own. KVT_BUDGET_PICTURE sets the large pictures' side (4096 by default).
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServedSite.h"

namespace fs = std::filesystem;

namespace {

using servedsite::WriteText;
using testproc::HttpGet;

// Saves up to `count` tiny pictures; answers how many got a name, and the last message.
const char kSavePage[] = R"(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "minimal.kvt";
map.width = 8;
map.height = 8;
map.TempFolder = Request("tmp");
map.SetViewRect(-180, -90, 180, 90);
var saved = 0, count = Number(Request("count"));
for (var i = 0; i < count; ++i) if (map.SavePicturePng() != "") ++saved;
Response.ContentType = "text/plain";
Response.Write(saved + "|" + map.GetMessage());
)";

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when absent.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A served site of the two pages with the given module settings.
class ServedSite : public servedsite::ServedSite {
public:
  ServedSite(const std::string& name, const std::string& settings, const std::vector<std::string>& options,
             std::vector<std::string> env = {})
      : servedsite::ServedSite(name, settings,
                               {{"picture.js", servedsite::kWorldPicturePage}, {"save.js", kSavePage}}, options,
                               std::move(env)) {}
};

// Sixteen clients asking for one picture each at once; the statuses.
std::vector<int> SixteenAtOnce(const ServedSite& site, int side) {
  std::vector<int> statuses(16, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i) clients.emplace_back([&, i] { site.Picture(side, &statuses[i]); });
  for (std::thread& c : clients) c.join();
  return statuses;
}

}  // namespace

TEST(PageBudget, SixteenLargePicturesStayWithinThePictureMemoryAndIdleMemoryGoesBack) {
  const int side = EnvInt("KVT_BUDGET_PICTURE", 4096);
  constexpr long kBudgetMb = 400;
  // The checked build's allocator holds freed blocks back (its quarantine)
  // until it passes its size: a small one, so that the process's memory is
  // the server's own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                                  "quarantine_size_mb=16";
  ServedSite site("page-budget-memory",
                  "[SvApp]\r\nPictureBudgetMB=" + std::to_string(kBudgetMb) + "\r\nPictureWaitMs=600000\r\n",
                  {"--threads", "16", "--idle-release-ms", "200", "--page-seconds", "600"}, {asanOptions});
  ASSERT_TRUE(site.Up()) << site.Log();
  int status = 0;
  // Start-up: the project loaded by a first small picture.
  ASSERT_FALSE(site.Picture(64, &status).empty()) << status << site.Log();
  const long startKb = StatusKb(site.Pid(), "VmRSS");
  ASSERT_GT(startKb, 0);

  // Every picture waits its turn, however slowly a loaded machine draws.
  for (int s : SixteenAtOnce(site, side)) EXPECT_EQ(s, 200) << site.Log();
  // Sixteen pictures of 4096 x 4096 at once hold about 2.3 GB without the
  // budget; within it, the peak passes the start-up memory by the budget
  // and what the allocator has not yet given back.
  const long peakKb = StatusKb(site.Pid(), "VmHWM");
  EXPECT_LT(peakKb - startKb, 2 * kBudgetMb * 1024) << "start " << startKb << " kB";

  // Idle: back under twice the start-up memory.
  long idleKb = StatusKb(site.Pid(), "VmRSS");
  for (int i = 0; i < 100 && idleKb >= 2 * startKb; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    idleKb = StatusKb(site.Pid(), "VmRSS");
  }
  EXPECT_LT(idleKb, 2 * startKb) << "start " << startKb << " kB, peak " << peakKb << " kB";
  printf("resident memory: start-up %ld kB, peak %ld kB, idle %ld kB (budget %ld MB)\n", startKb, peakKb, idleKb,
         kBudgetMb);
}

TEST(PageBudget, APictureThatFindsNoRoomIsAnsweredBusyWithItsReason) {
  // Room for one 2048 x 2048 picture (36 MB) at a time, and no waiting.
  ServedSite site("page-budget-busy", "[SvApp]\r\nPictureBudgetMB=40\r\nPictureWaitMs=0\r\n", {"--threads", "16"});
  ASSERT_TRUE(site.Up()) << site.Log();
  int ok = 0, busy = 0;
  for (int s : SixteenAtOnce(site, 2048)) {
    EXPECT_TRUE(s == 200 || s == 503) << s;
    ok += s == 200;
    busy += s == 503;
  }
  EXPECT_GE(ok, 1);
  EXPECT_GE(busy, 1);
  const std::string log = site.Log();
  EXPECT_NE(log.find("503 Service Unavailable GET /picture.js"), std::string::npos) << log;
  EXPECT_NE(log.find("of the picture memory budget of 40 MB, and a picture of 2048 x 2048 needs 36 MB"),
            std::string::npos)
      << log;

  // Larger than the whole budget: the page fails at once with the reason.
  int status = 0;
  site.Picture(4096, &status);
  EXPECT_EQ(status, 500);
  EXPECT_NE(site.Log().find("MakePicture failed: a picture of 4096 x 4096 needs 144 MB, more than the picture memory "
                            "budget of 40 MB"),
            std::string::npos)
      << site.Log();
}

TEST(PageBudget, SavedPicturesStopAtThePagesCountAndTheFoldersCount) {
  const int count = EnvInt("KVT_BUDGET_SAVES", 5000);
  ServedSite site("page-budget-saves", "[SvApp]\r\nMaxSavedPerPage=40\r\nMaxSavedPerFolder=60\r\n", {});
  ASSERT_TRUE(site.Up()) << site.Log();
  const fs::path pictures = site.Root() / "pictures";
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string query = "/save.js?count=" + std::to_string(count) + "&dir=" + std::string(data) +
                            "/project&tmp=" + pictures.string();
  auto files = [&] {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(pictures)) n += entry.is_regular_file();
    return n;
  };
  int status = 0;
  const std::string first = HttpGet(site.Port(), query, &status);
  ASSERT_EQ(status, 200) << site.Log();
  EXPECT_EQ(first, "40|the page has saved its limit of 40 pictures (SvApp MaxSavedPerPage)");
  EXPECT_EQ(files(), 40u);
  // The next page has its own count; the folder stops it at 60.
  const std::string second = HttpGet(site.Port(), query, &status);
  ASSERT_EQ(status, 200) << site.Log();
  EXPECT_EQ(second, "20|the folder holds its limit of 60 saved pictures (SvApp MaxSavedPerFolder)");
  EXPECT_EQ(files(), 60u);
}

// The module's settings are read by each page as they are when it starts:
// a count changed between two pages holds from the second on, on the one
// page thread that runs both.
TEST(PageBudget, ASettingChangedBetweenTwoPagesHoldsFromTheNextPage) {
  const auto settings = [](int perPage, const std::string& note) {
    return note + "[SvApp]\r\nMaxSavedPerPage=" + std::to_string(perPage) + "\r\nMaxSavedPerFolder=1000\r\n";
  };
  ServedSite site("page-budget-settings", settings(3, ""), {"--threads", "1"});
  ASSERT_TRUE(site.Up()) << site.Log();
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string query =
      "/save.js?count=20&dir=" + std::string(data) + "/project&tmp=" + (site.Root() / "pictures").string();
  // Each version of the file has a length of its own.
  const struct {
    int perPage;
    std::string note;
  } steps[] = {{3, ""}, {12, ""}, {2, "; two\r\n"}, {5, "; five, again\r\n"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.perPage);
    WriteText(site.Root() / "module" / "KvtSv1.ini", settings(step.perPage, step.note));
    int status = 0;
    const std::string answer = HttpGet(site.Port(), query, &status);
    ASSERT_EQ(status, 200) << site.Log();
    EXPECT_EQ(answer, std::to_string(step.perPage) + "|the page has saved its limit of " +
                          std::to_string(step.perPage) + " pictures (SvApp MaxSavedPerPage)")
        << site.ModuleLog();
  }
}
