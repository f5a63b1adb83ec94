// A test program's golden pictures checked once more on a server with more
// fonts: the program runs again under a fontconfig configuration of its own
// that adds a folder of extra fonts, copies of DejaVu Serif under the family
// names stored faces once went to through fontconfig (Liberation Sans,
// Arial, MS Gothic, IPAGothic, ...). Pictures are drawn from the files the
// font map names, so every golden must still match.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace extrafonts {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the folder of extra fonts and the configuration adding it to the
// system's under `root`; the configuration file's path.
inline fs::path WriteExtraFontsConfig(const fs::path& root) {
  const fs::path fonts = root / "fonts";
  fs::create_directories(fonts);
  fs::create_directories(root / "cache");
  const char* const families[] = {"Arial",           "Liberation Sans", "Liberation Serif", "Liberation Mono",
                                  "Times New Roman", "Courier New",     "DejaVu Sans",      "MS Gothic",
                                  "MS UI Gothic",    "IPAGothic",       "IPAPGothic",       "Noto Sans"};
  // Its own cache folder first: the first writable one is where fontconfig
  // writes, and the system's must not learn of this folder.
  std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig>\n  <cachedir>" + (root / "cache").string() + "</cachedir>\n"
                     "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                     "  <dir>" + fonts.string() + "</dir>\n";
  int n = 0;
  for (const char* family : families) {
    for (const char* style : {"", "-Bold"}) {
      const fs::path file = fonts / ("extra-" + std::to_string(n++) + ".ttf");
      fs::copy_file(std::string("/usr/share/fonts/truetype/dejavu/DejaVuSerif") + style + ".ttf", file,
                    fs::copy_options::overwrite_existing);
      conf += "  <match target=\"scan\">\n    <test name=\"file\"><string>" + file.string() +
              "</string></test>\n    <edit name=\"family\" mode=\"assign_replace\"><string>" + family +
              "</string></edit>\n  </match>\n";
    }
  }
  conf += "</fontconfig>\n";
  std::ofstream(root / "fonts.conf", std::ios::binary) << conf;
  return root / "fonts.conf";
}

// Runs this program's tests matching `filter` under the extra fonts; they
// must all pass, and fontconfig must see the extra fonts.
inline void ExpectGoldensMatchWithExtraFonts(const std::string& filter) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("extra-fonts-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path conf = WriteExtraFontsConfig(root);
  const std::vector<std::string> env{"FONTCONFIG_FILE=" + conf.string()};
  // fontconfig's own tool (package fontconfig) sees the renamed copies.
  for (const char* family : {"Liberation Sans", "Arial", "MS Gothic"}) {
    ASSERT_EQ(testproc::Run({"/usr/bin/fc-match", "-f", "%{file}", family}, root / "match.out", env), 0)
        << "fc-match failed (scripts/install-deps.sh installs fontconfig)";
    EXPECT_EQ(Slurp(root / "match.out").rfind((root / "fonts").string(), 0), 0u) << family;
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const int status = testproc::Run({self.string(), "--gtest_filter=" + filter + "-ExtraFonts.*", "--gtest_brief=1"},
                                   root / "run.out", env);
  const std::string out = Slurp(root / "run.out");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] "), std::string::npos) << out;
  EXPECT_EQ(out.find("[  PASSED  ] 0 tests"), std::string::npos) << out;
  if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace extrafonts
