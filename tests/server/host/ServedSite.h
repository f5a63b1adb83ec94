// A `kvtsv serve` of the tests' own on loopback: a module folder with the
// given settings ("KvtSv1.ini", the daily log beside it), a site of the given
// pages and a folder for pictures, all under the test temporary folder, and
// the host's standard error kept in a file. Stopped and removed at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace servedsite {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A page that draws the world sample (the folder in "dir") n pixels square and answers the PNG.
inline constexpr char kWorldPicturePage[] = R"(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "world.kvt";
map.width = Number(Request("n"));
map.height = Number(Request("n"));
map.bits = 24;
map.SetViewRect(-180, -90, 180, 90);
if (!map.MakePicture()) throw new Error("MakePicture failed: " + map.GetMessage());
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
)";

class ServedSite {
public:
  // `pages`: file name in the site and its script.
  ServedSite(const std::string& name, const std::string& settings, const std::map<std::string, std::string>& pages,
             const std::vector<std::string>& options, std::vector<std::string> env = {}) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("KVT_TEST_TMP");
    m_root = fs::path(tmp ? tmp : "/tmp") / (name + "-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    for (const char* sub : {"module", "site", "pictures"}) fs::create_directories(m_root / sub);
    WriteText(Settings(), settings);
    for (const auto& [file, script] : pages) WriteText(m_root / "site" / file, script);
    std::vector<std::string> args{kKvtsvPath, "serve", "--root", (m_root / "site").string(), "--port", "@PORT@",
                                  "--module-dir", (m_root / "module").string()};
    args.insert(args.end(), options.begin(), options.end());
    m_host = testproc::StartOnFreePort(m_port, args, m_root / "host.out", env);
  }
  ~ServedSite() {
    m_host.reset();
    std::filesystem::remove_all(m_root);
  }
  ServedSite(const ServedSite&) = delete;
  ServedSite& operator=(const ServedSite&) = delete;

  // Whether the host listens on Port() (it was started again on other ports
  // if another program took its first).
  bool Up() const { return m_host != nullptr; }
  int Port() const { return m_port; }
  pid_t Pid() const { return m_host ? m_host->Pid() : -1; }
  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path Settings() const { return m_root / "module" / "KvtSv1.ini"; }
  // The host's standard error so far.
  std::string Log() const { return Slurp(m_root / "host.out"); }
  // The module's daily logs so far, one after another.
  std::string ModuleLog() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "module"))
      if (entry.path().filename().string().rfind("KvtSv1-", 0) == 0) all += Slurp(entry.path());
    return all;
  }
  std::string Get(const std::string& target, int* status) const { return testproc::HttpGet(m_port, target, status); }
  // The world sample `side` pixels square from kWorldPicturePage served as "picture.js".
  std::string Picture(int side, int* status) const {
    return Get("/picture.js?n=" + std::to_string(side) + "&dir=" + std::string(kSamplesDir) + "/world", status);
  }

private:
  std::filesystem::path m_root;
  int m_port = 0;
  std::unique_ptr<testproc::Child> m_host;
};

}  // namespace servedsite
