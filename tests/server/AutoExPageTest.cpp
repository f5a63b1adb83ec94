// Pages of "KvtSv1.AutoEx" and "KvtSv1.AutoRv" end to end through `kvtsv
// serve` and curl: pictures written to the handle the host opens for the
// page decode and carry the positions and marks the page set; answers come
// as the members format them; a handle number the host did not open writes
// nothing; the first class's click page names the country under the click.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AutoTestKit.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace autotest;

namespace {

// Four page scripts are written into a fresh site folder, a child server process runs them, and
// curl fetches them, so the checks see just what comes back over HTTP. Each script creates its own
// server object and opens world.kvt in the folder named by the dir query, which Host::Get puts
// into every request. The picture scripts throw when the project does not load, so a failed load
// shows up as an answer that does not decode. The server has to be started before the first Get,
// because the address is built from the port kept in Host.
const char kPicturePage[] = R"js(var map = Server.CreateObject("KvtSv1.AutoEx");
map.width = 512;
map.height = 256;
if (!map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "", 0)) throw new Error("no project");
if (Request("marks")) {
  map.arrayPosAdd(-100, -50);
  map.arrayPosAdd(100, 50);
  map.setAreaScan(1);
  map.markAdd(0, 0, 0, 0);
}
Response.ContentType = "image/png";
var n = map.WriteImage(Response.OpenHandle());
if (n <= 0) throw new Error("WriteImage wrote nothing");
)js";

// The answers are joined with "|" so that one string comparison covers them all. The search has to
// run before resultLayerItem, which reads back the first hit. WriteImage gets a plain 2 instead of
// a number from OpenHandle, and the expected 0 sits in the fifth place.
const char kAnswerPage[] = R"js(var map = Server.CreateObject("KvtSv1.AutoEx");
Response.ContentType = "text/plain";
map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "", 0);
var found = map.searchLayerItem("World", 3, "NAME", 0, 0, "Australia");
Response.Write(map.getLayerList(0) + "|" + map.getDispModeList(0) + "|" + found + "|" +
               map.resultLayerItem(0, 0) + "|" + map.WriteImage(2) + "|" + map.coordType + "|" +
               map.setDispModeByName("World", 0) + "|" +
               (map.getAttrInqStr(3, 134, -25, -1, 256).indexOf("Australia") >= 0) + "|" + map.getInfo(1, 0) + "|");
)js";

const char kViewerPage[] = R"js(var rv = Server.CreateObject("KvtSv1.AutoRv");
if (!rv.LoadKvtMgr(Request("dir") + "/world.kvt", 0)) throw new Error("no project");
Response.ContentType = "image/png";
rv.GetMap(Response.OpenHandle(), -180, -90, 0, 90, 0, 300, 300, true, "0x00FFCC", 0, "image/png", 0);
)js";

// The classic page of the first class: the country under a click.
const char kClickPage[] = R"js(var map = Server.CreateObject("KvtSv1.Auto");
Response.ContentType = "text/plain";
map.DataPath = Request("dir");
map.DataFileName = "world.kvt";
map.width = 1024;
map.height = 512;
map.SetViewRect(-180, -90, 180, 90);
if (map.FindByPos(3, parseInt(Request("x")), parseInt(Request("y")), 0))
  Response.Write(map.GetFieldValue(map.FindLayerIndex, map.FindLayerType, 0, map.FindItemID));
else
  Response.Write("-");
)js";

struct Host {
  fs::path root;
  int port = 0;
  std::unique_ptr<testproc::Child> child;
  std::string Get(const std::string& page, const std::string& query) {
    // The query is appended straight after the dir value, so it must be empty or begin with "&",
    // as in "&x=893&y=327".
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + page + "?dir=" +
                            (fs::path(kSamplesDir) / "world").string() + query;
    const fs::path out = root / "answer.bin";
    // Without this, a request that fails before curl writes its output would return the previous
    // page's answer.
    fs::remove(out);
    // curl runs without -f, so an HTTP error status still exits with 0 and its body is returned
    // for the caller's check to reject. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    EXPECT_EQ(testproc::Run({"/usr/bin/curl", "-s", "-S", "-o", out.string(), url}, root / "curl.out"), 0)
        << SlurpFile((root / "curl.out").string());
    return SlurpFile(out.string());
  }
};

}  // namespace

TEST(AutoExPage, PicturesAndAnswersThroughTheHost) {
  // FAIL also leaves the test, so a machine without curl reports a failure, not a skip.
  if (access("/usr/bin/curl", X_OK) != 0) FAIL() << "curl is missing (scripts/install-deps.sh installs it)";
  const char* tmp = getenv("KVT_TEST_TMP");
  Host host;
  // The process id keeps runs at the same time in separate folders.
  host.root = fs::path(tmp ? tmp : "/tmp") / ("autoex-page-" + std::to_string(getpid()));
  fs::remove_all(host.root);
  fs::create_directories(host.root / "site");
  fs::create_directories(host.root / "module");
  // Each temporary stream closes at the end of its statement, so the scripts are complete on disk
  // before the server starts.
  std::ofstream(host.root / "site" / "map.js") << kPicturePage;
  std::ofstream(host.root / "site" / "ask.js") << kAnswerPage;
  std::ofstream(host.root / "site" / "view.js") << kViewerPage;
  std::ofstream(host.root / "site" / "click.js") << kClickPage;
  host.child = testproc::StartOnFreePort(host.port,
                                         {kKvtsvPath, "serve", "--root", (host.root / "site").string(), "--port",
                                          "@PORT@", "--module-dir", (host.root / "module").string()},
                                         host.root / "host.out");
  ASSERT_TRUE(host.child) << SlurpFile((host.root / "host.out").string());

  DecodedPicture plain, marked;
  ASSERT_TRUE(DecodePng(host.Get("map.js", ""), plain)) << SlurpFile((host.root / "host.out").string());
  EXPECT_EQ(plain.width, 512);
  EXPECT_EQ(plain.height, 256);
  ASSERT_TRUE(DecodePng(host.Get("map.js", "&marks=1"), marked));
  int changed = 0;
  // This counts differing entries of rgb, not pixels, so one changed pixel can add more than 1.
  for (size_t i = 0; i < plain.rgb.size(); ++i) changed += plain.rgb[i] != marked.rgb[i];
  EXPECT_GT(changed, 100) << "the line and the mark change the picture";

  EXPECT_EQ(host.Get("ask.js", ""), "World|World|2|Australia|0|2|1|true||");

  // The middle of Australia at (134, -25) on the 1024 x 512 world, then the sea.
  EXPECT_EQ(host.Get("click.js", "&x=893&y=327"), "Australia");
  // Pixel (10, 256) is longitude 10 / 1024 * 360 - 180 = -176.5 and latitude 0, where FindByPos
  // finds nothing and the script writes "-".
  EXPECT_EQ(host.Get("click.js", "&x=10&y=256"), "-");

  DecodedPicture viewer;
  ASSERT_TRUE(DecodePng(host.Get("view.js", ""), viewer));
  EXPECT_EQ(viewer.width, 300);
  // In PNG, colour type 6 is truecolour with an alpha channel.
  EXPECT_EQ(viewer.colourType, 6);
}
