// The classic map page end to end through `kvtsv serve` and curl: a click
// position goes to "KvtSv1.Auto", FindByPos picks the country under it and
// GetFieldValue answers its name; a search by name finds the same country.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The search may find several items of the same name, so the page compares item ids with the
// clicked one before it writes "found again".
const char kClickPage[] = R"js(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "world.kvt";
map.width = 1024;
map.height = 512;
map.SetViewRect(-180, -90, 180, 90);
Response.ContentType = "text/plain";
if (map.FindByPos(3, Number(Request("x")), Number(Request("y")), 0)) {
  var name = map.GetFieldValue(map.FindLayerIndex, map.FindLayerType, 0, map.FindItemID);
  var found = map.SearchItem(0, 3, 0, true, name, true);
  var same = false;
  for (var i = 0; i < found; i++) if (map.SearchResultID(i) == map.FindItemID) same = true;
  Response.Write(name + (same ? " (found again)" : " (not found again)"));
} else {
  Response.Write("nothing");
}
)js";

// A file that can't be opened gives an empty string, not an error.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(QueryPage, AClickOnTheMiddleOfAustraliaNamesAustralia) {
  if (access("/usr/bin/curl", X_OK) != 0) FAIL() << "curl is missing (scripts/install-deps.sh installs it)";
  const char* tmp = getenv("KVT_TEST_TMP");
  // The process id keeps test runs at the same time out of each other's folders.
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("query-page-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "site");
  fs::create_directories(root / "module");
  // The temporary stream closes at the end of the statement, so the page is on disk before the
  // host starts.
  std::ofstream(root / "site" / "click.js") << kClickPage;
  int port = 0;
  const std::unique_ptr<testproc::Child> host = testproc::StartOnFreePort(
      port, {kKvtsvPath, "serve", "--root", (root / "site").string(), "--port", "@PORT@", "--module-dir",
             (root / "module").string()},
      root / "host.out");
  ASSERT_TRUE(host) << Slurp(root / "host.out");
  auto click = [&](double lon, double lat) {
    // Must match the page's 1024 by 512 picture and whole-world view. Rows count down from the
    // north, hence 90 - lat: 134, -25 becomes x 893, y 327.
    const int x = static_cast<int>((lon + 180) / 360 * 1024), y = static_cast<int>((90 - lat) / 180 * 512);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/click.js?dir=" +
                            (fs::path(kSamplesDir) / "world").string() + "&x=" + std::to_string(x) +
                            "&y=" + std::to_string(y);
    const fs::path out = root / "answer.txt";
    // Without -f, curl also exits with 0 on an HTTP error status, so a failing page shows up in
    // the compared text instead.
    EXPECT_EQ(testproc::Run({"/usr/bin/curl", "-s", "-S", "-o", out.string(), url}, root / "curl.out"), 0)
        << Slurp(root / "curl.out");
    return Slurp(out);
  };
  EXPECT_EQ(click(134, -25), "Australia (found again)");
  // A point in the open Pacific, at x 85, y 256, takes the page's else branch.
  EXPECT_EQ(click(-150, 0), "nothing");
  // Here the country's name is left open; only the search has to lead back to the clicked item.
  EXPECT_EQ(click(20, 5).find("(found again)") != std::string::npos, true);
}
