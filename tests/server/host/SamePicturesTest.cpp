// Two page hosts, one on a machine with more fonts (copies named Arial,
// Liberation Sans, MS Gothic, ... added to fontconfig) and one where
// fontconfig sees no font at all, draw byte-identical pictures of a labelled
// map: faces are drawn from the files the font map names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ExtraFonts.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The world sample with labels in Latin and Japanese over it (the overlay's
// text is drawn in the default GUI face).
const char kLabelledPage[] = R"(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = "world.kvt";
map.width = 480;
map.height = 240;
map.bits = 24;
map.SetViewRect(-180, -90, 180, 90);
if (Request("labels") == "1") {
  map.AddText(-40, 30, "Atlantic Ocean", 4);
  map.AddText(140, 36, "\u65e5\u672c \u6771\u4eac", 5);
  map.AddText(-150, -10, "Pacific 0123456789", 3);
  map.AddText(20, -30, "\uff21\uff22\uff23 \u30a2\u30d5\u30ea\u30ab", 4);
}
if (!map.MakePicture()) throw new Error("MakePicture failed");
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
)";

}  // namespace

TEST(SamePictures, HostsWithAndWithoutMoreFontsDrawTheSameBytes) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("same-pictures-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* sub : {"module", "site", "bare-cache"}) fs::create_directories(root / sub);
  std::ofstream(root / "site" / "map.js", std::ios::binary) << kLabelledPage;
  const fs::path more = extrafonts::WriteExtraFontsConfig(root / "more");
  // No font folder at all: as if no font package were installed.
  std::ofstream(root / "bare.conf", std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
         "  <cachedir>" + (root / "bare-cache").string() + "</cachedir>\n</fontconfig>\n";
  const std::vector<std::string> configs = {"FONTCONFIG_FILE=" + more.string(),
                                            "FONTCONFIG_FILE=" + (root / "bare.conf").string()};
  // fontconfig's own listing agrees: the extra copies in one, nothing in the other.
  ASSERT_EQ(testproc::Run({"/usr/bin/fc-list", ":", "family"}, root / "more.list", {configs[0]}), 0)
      << "fc-list failed (scripts/install-deps.sh installs fontconfig)";
  ASSERT_EQ(testproc::Run({"/usr/bin/fc-list"}, root / "bare.list", {configs[1]}), 0);
  EXPECT_NE(extrafonts::Slurp(root / "more.list").find("Liberation Sans"), std::string::npos);
  EXPECT_EQ(extrafonts::Slurp(root / "bare.list"), "");

  std::vector<std::unique_ptr<testproc::Child>> hosts;
  std::vector<int> ports;
  for (size_t h = 0; h < configs.size(); ++h) {
    ports.push_back(0);
    hosts.push_back(testproc::StartOnFreePort(ports.back(),
                                              {kKvtsvPath, "serve", "--root", (root / "site").string(), "--port",
                                               "@PORT@", "--module-dir", (root / "module").string()},
                                              root / ("host" + std::to_string(h) + ".out"), {configs[h]}));
    ASSERT_TRUE(hosts.back()) << extrafonts::Slurp(root / ("host" + std::to_string(h) + ".out"));
  }
  const std::string query = "/map.js?dir=" + (fs::path(kSamplesDir) / "world").string();
  const std::string labelled = testproc::HttpGet(ports[0], query + "&labels=1");
  ASSERT_GT(labelled.size(), 8u);
  EXPECT_EQ(labelled.compare(1, 3, "PNG"), 0);
  EXPECT_EQ(testproc::HttpGet(ports[1], query + "&labels=1"), labelled);
  // The labels are in the picture.
  const std::string plain = testproc::HttpGet(ports[1], query + "&labels=0");
  ASSERT_GT(plain.size(), 8u);
  EXPECT_NE(plain, labelled);
  EXPECT_EQ(testproc::HttpGet(ports[0], query + "&labels=0"), plain);
  hosts.clear();
  if (!::testing::Test::HasFailure()) fs::remove_all(root);
}
