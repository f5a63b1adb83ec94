// Two page hosts behind nginx on loopback, sharing one data, temporary and
// log folder as a scaled-out site does: both answer the same bytes, both see
// a replaced project, saved pictures never share a name, and the shared daily
// log holds whole lines only. Skipped where nginx is not installed (the
// README's test command installs it).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

using testproc::Child;
using testproc::StartOnFreePort;
using testproc::StartOnFreePorts;

const char kNginx[] = "/usr/sbin/nginx";

std::string SlurpText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed, and so flushed, before the function returns.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using testproc::HttpGet;

void SetWriteTime(const fs::path& path, time_t seconds) {
  // The first entry is the access time, the second the write time.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Puts `from` in place of `to` through a rename, with a fixed write time.
void ReplaceFile(const fs::path& from, const fs::path& to, time_t seconds) {
  // The copy lies beside the target, so the rename stays within one file system and swaps the file
  // in one step: a reader opens either the old project or the new one, never half of one.
  const fs::path part = to.string() + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing);
  // Set before the rename, so the file never appears under its final name with another time.
  SetWriteTime(part, seconds);
  fs::rename(part, to);
}

// Nothing in the page depends on the host that runs it, so answers can be compared byte for byte.
const char kMapPage[] = R"(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "map.kvt";
map.width = 160;
map.height = 80;
map.bits = 24;
map.SetViewRect(-180, -90, 180, 90);
if (!map.MakePicture()) throw new Error("MakePicture failed");
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
)";

// Each request saves one picture in the folder given as tmp and answers what SavePicturePng
// returned, which the test collects as the picture's name.
const char kSavePage[] = R"(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "map.kvt";
map.width = 64;
map.height = 32;
map.TempFolder = Request("tmp");
map.SetViewRect(-180, -90, 180, 90);
if (!map.MakePicture()) throw new Error("MakePicture failed");
Response.ContentType = "text/plain";
Response.Write(map.SavePicturePng());
)";

std::string UrlEscape(const std::string& text) {
  std::string out;
  char hex[4];
  // The unsigned type matters: a negative char would be undefined for isalnum and would print more
  // than two hex digits.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Four chars hold the percent sign, two digits and the closing null; a space becomes %20.
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

TEST(ScaleOut, TwoHostsBehindNginxShareTheirFolders) {
  if (access(kNginx, X_OK) != 0) GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("scale-out-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* sub : {"module/log", "data", "pictures", "site", "nginx/logs"}) fs::create_directories(root / sub);
  // The shared settings: the daily log in the shared folder.
  WriteText(root / "module" / "KvtSv1.ini", "[SvApp]\r\nLogFile=log/\r\nDebugLevel=2\r\n");
  const fs::path samples = kSamplesDir;
  // The three replacements in this test carry rising write times, 1700000000, 1800000000 and
  // 1900000000, so each one is newer than the last however fast the test runs.
  ReplaceFile(samples / "world" / "world.kvt", root / "data" / "map.kvt", 1700000000);
  WriteText(root / "site" / "map.js", kMapPage);
  WriteText(root / "site" / "save.js", kSavePage);

  int hostPort[2] = {0, 0};
  std::vector<std::unique_ptr<Child>> hosts;
  for (int h = 0; h < 2; ++h) {
    hosts.push_back(StartOnFreePort(hostPort[h],
                                    {kKvtsvPath, "serve", "--root", (root / "site").string(), "--port", "@PORT@",
                                     "--module-dir", (root / "module").string()},
                                    root / ("host" + std::to_string(h) + ".out")));
    ASSERT_TRUE(hosts.back()) << SlurpText(root / ("host" + std::to_string(h) + ".out"));
  }
  ASSERT_NE(hostPort[0], hostPort[1]);
  // Writes the configuration anew on each call because the listening port is part of it. The host
  // ports are read here too, so both hosts must be up first.
  const auto startFront = [&](const std::vector<int>& ports) {
    // With daemon and master_process off, nginx stays one foreground process, the one that Child
    // started. The temporary paths point into the test's folder, so the defaults of the installed
    // nginx are not needed. The upstream block names no method, so nginx takes its servers in
    // turn.
    const std::string conf =
        "daemon off;\nmaster_process off;\npid " + (root / "nginx" / "nginx.pid").string() +
        ";\nerror_log " + (root / "nginx" / "logs" / "error.log").string() +
        ";\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
        "  client_body_temp_path " + (root / "nginx" / "body").string() + ";\n"
        "  proxy_temp_path " + (root / "nginx" / "proxy").string() + ";\n"
        "  fastcgi_temp_path " + (root / "nginx" / "fastcgi").string() + ";\n"
        "  uwsgi_temp_path " + (root / "nginx" / "uwsgi").string() + ";\n"
        "  scgi_temp_path " + (root / "nginx" / "scgi").string() + ";\n"
        "  upstream kvtsv { server 127.0.0.1:" + std::to_string(hostPort[0]) + "; server 127.0.0.1:" +
        std::to_string(hostPort[1]) + "; }\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(ports[0]) + ";\n"
        "    location / { proxy_pass http://kvtsv; proxy_http_version 1.1; proxy_read_timeout 120s; }\n  }\n}\n";
    WriteText(root / "nginx" / "nginx.conf", conf);
    return std::make_unique<Child>(
        std::vector<std::string>{kNginx, "-p", (root / "nginx").string(), "-c", (root / "nginx" / "nginx.conf").string()},
        root / "nginx.out");
  };
  std::vector<int> front;
  const std::unique_ptr<Child> nginx =
      StartOnFreePorts(front, 1, startFront, {root / "nginx.out", root / "nginx" / "logs" / "error.log"});
  ASSERT_TRUE(nginx) << SlurpText(root / "nginx.out");
  const int frontPort = front[0];

  const std::string query = "?dir=" + UrlEscape((root / "data").string());
  // Equal bytes from both hosts and through the front.
  const std::string first = HttpGet(hostPort[0], "/map.js" + query);
  // Stops here on a short answer, as compare below throws if its start lies past the end of the
  // string.
  ASSERT_GT(first.size(), 8u);
  // A PNG file starts with byte 0x89, followed by the letters PNG.
  EXPECT_EQ(first.compare(1, 3, "PNG"), 0);
  EXPECT_EQ(HttpGet(hostPort[1], "/map.js" + query), first);
  // Several requests, so that with nginx taking turns both hosts get to answer through the front.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HttpGet(frontPort, "/map.js" + query), first) << i;

  // A replaced project is seen by both.
  const char* data = getenv("KVT_TEST_DATA");
  // Must hold before the next line, since a path can't be built from a null pointer.
  ASSERT_NE(data, nullptr);
  ReplaceFile(fs::path(data) / "project" / "minimal.kvt", root / "data" / "map.kvt", 1800000000);
  const std::string replaced0 = HttpGet(hostPort[0], "/map.js" + query);
  const std::string replaced1 = HttpGet(hostPort[1], "/map.js" + query);
  ASSERT_GT(replaced0.size(), 8u);
  EXPECT_EQ(replaced0, replaced1);
  // Equal answers alone would also come from two hosts that both still drew the old project; this
  // rules that out.
  EXPECT_NE(replaced0, first);

  // Saved pictures from both hosts at once never share a name.
  ReplaceFile(samples / "world" / "world.kvt", root / "data" / "map.kvt", 1900000000);
  const std::string saveQuery = query + "&tmp=" + UrlEscape((root / "pictures").string());
  std::mutex namesMutex;
  std::vector<std::string> names;
  std::vector<std::thread> clients;
  // 8 threads with 5 requests each make 40 saves.
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        const std::string name = HttpGet(frontPort, "/save.js" + saveQuery);
        // Taken only after the answer is in, so the requests themselves overlap.
        std::lock_guard<std::mutex> lock(namesMutex);
        names.push_back(name);
      }
    });
  }
  // After the joins no other thread touches names, so it is read without the lock from here on.
  for (std::thread& c : clients) c.join();
  const std::set<std::string> unique(names.begin(), names.end());
  // The set drops duplicates, so the sizes match only if all names differ.
  EXPECT_EQ(unique.size(), names.size());
  // A single empty answer would still count as unique, so it is checked on its own.
  EXPECT_EQ(unique.count(""), 0u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "pictures")) files += entry.is_regular_file();
  // One file for each answered name: no save replaced another's picture and none left an extra
  // file behind.
  EXPECT_EQ(files, names.size());

  // Stop the hosts so their last lines are written, then read the shared log.
  hosts.clear();
  // Date, time, a space and then the text. As regex_match has to cover the full line, a stray
  // carriage return or line feed inside it fails.
  const std::regex whole(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^\r\n]*)");
  size_t lines = 0;
  for (const auto& entry : fs::directory_iterator(root / "module" / "log")) {
    const std::string text = SlurpText(entry.path());
    ASSERT_TRUE(text.empty() || text.size() >= 2) << entry.path();
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << entry.path();
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find("\r\n", pos);
      // Text without a closing line end stops the test here, which also keeps npos out of the sums
      // below.
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(pos, end - pos);
      EXPECT_TRUE(std::regex_match(line, whole)) << line;
      ++lines;
      // Steps over the two characters of the line end, so pos equals the size after the last line
      // and the loop ends.
      pos = end + 2;
    }
  }
  EXPECT_GT(lines, 4u);  // both hosts' start and end lines at least
  // An ASSERT that fails returns earlier and leaves the folder for a look at its logs; a failed
  // EXPECT does not.
  fs::remove_all(root);
}
