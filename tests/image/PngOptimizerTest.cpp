// The PNG optimiser with the real optipng and with stand-in tools that record
// their arguments or sleep.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../coord/ToolRunner.h"
#include "ImageTestUtil.h"
#include "image/PngOptimizer.h"

namespace {

std::filesystem::path OptFolder(const std::string& name) {
  const std::filesystem::path p = imgtest::TempDir() / ("pngopt-" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// A tool that appends one line of its arguments (separated by '|') to log.
std::filesystem::path RecordingTool(const std::filesystem::path& folder, const std::filesystem::path& log) {
  const std::filesystem::path tool = folder / "fake-optipng";
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" << log.string()
                      << "'\necho >> '" << log.string() << "'\n";
  ::chmod(tool.c_str(), 0755);
  return tool;
}

std::vector<std::string> Lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PngOptimizer, RealToolKeepsThePixels) {
  ASSERT_TRUE(ToolAvailable("optipng")) << "optipng is needed (scripts/install-deps.sh)";
  const std::filesystem::path dir = OptFolder("real");
  std::vector<std::vector<uint8_t>> rows(16, std::vector<uint8_t>(16 * 3));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(x < 24 ? 200 : 10);
  const std::vector<uint8_t> png = imgtest::LibpngEncode(16, 16, 2, 8, false, rows, {}, {}, 0x08);
  const std::filesystem::path file = dir / "a.png";
  imgtest::WriteFileBytes(file, png);
  PngOptimizer opt;
  ASSERT_EQ(opt.m_bAvailable, 1) << std::filesystem::path(opt.m_strToolPath).string();
  EXPECT_EQ(opt.PngOptimizerRun(file.u16string(), 1), 1);
  const std::vector<uint8_t> after = imgtest::ReadFileBytes(file);
  EXPECT_LE(after.size(), png.size());
  int w = 0, h = 0;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(png, &w, &h, &a));
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(after, &w, &h, &b));
  EXPECT_EQ(a, b);
}

// The tool sees private copies only: absolute, after "--", in a private
// folder; a relative or missing name is left out, and with none left the
// call fails without starting the tool.
TEST(PngOptimizer, LevelsQueueAndArguments) {
  const std::filesystem::path dir = OptFolder("args");
  const std::filesystem::path log = dir / "log.txt";
  PngOptimizer opt(RecordingTool(dir, log).u16string());
  ASSERT_EQ(opt.m_bAvailable, 1);
  auto file = [&dir](const std::string& name) {
    std::ofstream(dir / name) << "png";
    return (dir / name).u16string();
  };
  const std::u16string x = file("x.png");
  ASSERT_EQ(opt.PngOptimizerRun(x, 0x381), 1);
  ASSERT_EQ(opt.PngOptimizerRun(x, 0x81), 1);
  ASSERT_EQ(opt.PngOptimizerRun(x, 1), 1);
  // A name that looks like an option and carries quotes never reaches the tool.
  const std::u16string odd = file("-x\"; rm");
  ASSERT_EQ(opt.PngOptimizerRun(odd, 1), 1);
  EXPECT_EQ(opt.PngOptimizerRun(u"x.png", 1), 0);  // relative: nothing to anchor it
  EXPECT_EQ(opt.PngOptimizerRun((dir / "missing.png").u16string(), 1), 0);
  std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 4), "-o3|");
  EXPECT_EQ(lines[1].substr(0, 4), "-o0|");
  const std::regex privateCopy("-o2\\|-nb\\|-nc\\|-np\\|-nx\\|--\\|/[^|]*/kvtrun-[^/|]+/in0\\.png\\|");
  EXPECT_TRUE(std::regex_match(lines[2], privateCopy)) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], privateCopy)) << lines[3];
  // The other two command forms: -nx alone, and the plain one at level 5 whatever the flags ask.
  std::filesystem::remove(log);
  opt.m_bNxOnly = 1;
  ASSERT_EQ(opt.PngOptimizerRun(x, 0x381), 1);
  opt.m_bLevel5 = 1;
  ASSERT_EQ(opt.PngOptimizerRun(x, 0x381), 1);
  opt.m_bNxOnly = opt.m_bLevel5 = 0;
  lines = Lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("-o3\\|-nx\\|--\\|/[^|]*/in0\\.png\\|"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("-o5\\|--\\|/[^|]*/in0\\.png\\|"))) << lines[1];
  // Twenty queued files run as 1 + 8, 1 + 8, 1 + 1.
  std::filesystem::remove(log);
  for (int i = 0; i < 20; ++i) opt.Enqueue(file("f" + std::string(1, static_cast<char>('a' + i)) + ".png"));
  EXPECT_EQ(opt.RunQueued(1), 0);
  lines = Lines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Count(lines[0], ".png|"), 9);
  EXPECT_EQ(Count(lines[1], ".png|"), 9);
  EXPECT_EQ(Count(lines[2], ".png|"), 2);
  // Without waiting the run still ends and is reaped.
  EXPECT_EQ(opt.PngOptimizerRun(file("y.png"), 0), 1);
}

// The tool's work reaches the file only when it ended well.
TEST(PngOptimizer, TheCopyReplacesTheFileOnlyAfterASuccess) {
  const std::filesystem::path dir = OptFolder("copy-back");
  for (const int code : {0, 1}) {
    const std::filesystem::path tool = dir / ("tool" + std::to_string(code));
    std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\nprintf 'optimised' > \"$last\"\nexit " << code
                        << "\n";
    ::chmod(tool.c_str(), 0755);
    const std::filesystem::path file = dir / ("f" + std::to_string(code) + ".png");
    std::ofstream(file) << "original";
    PngOptimizer opt(tool.u16string());
    EXPECT_EQ(opt.PngOptimizerRun(file.u16string(), 1), 1);  // it ended by itself
    std::ifstream in(file);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, code == 0 ? "optimised" : "original") << code;
  }
}

TEST(PngOptimizer, TimeOutAndMissingTool) {
  const std::filesystem::path dir = OptFolder("slow");
  const std::filesystem::path tool = dir / "sleeping-optipng";
  std::ofstream(tool) << "#!/bin/sh\nsleep 30\n";
  ::chmod(tool.c_str(), 0755);
  PngOptimizer slow(tool.u16string());
  slow.m_nTimeoutSeconds = 1;
  std::ofstream(dir / "z.png") << "png";
  EXPECT_EQ(slow.PngOptimizerRun((dir / "z.png").u16string(), 1), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "z.png"), 3u);  // a stopped run puts nothing back
  EXPECT_EQ(PngOptimizer::CountRunningTools() >= 0, true);
  PngOptimizer missing((dir / "no-such-tool").u16string());
  EXPECT_EQ(missing.m_bAvailable, 0);
  EXPECT_EQ(missing.PngOptimizerRun(u"z.png", 1), 0);
  EXPECT_EQ(missing.GetQueueSize(), 0);
}

// With more than eight optipng processes about, a call that did not ask to wait
// either queues its file or waits for its own run.
TEST(PngOptimizer, ManyRunningToolsQueueOrWait) {
  const std::filesystem::path dir = OptFolder("busy");
  const std::filesystem::path sleeper = dir / "optipng";
  std::filesystem::copy_file("/bin/sleep", sleeper);
  ::chmod(sleeper.c_str(), 0755);
  // The sleepers end with the test, also when an assertion stops it early.
  struct Sleepers {
    std::vector<pid_t> pids;
    ~Sleepers() {
      for (const pid_t pid : pids) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } sleepers;
  std::vector<pid_t>& running = sleepers.pids;
  for (int i = 0; i < 9; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(sleeper.c_str(), "optipng", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    running.push_back(pid);
  }
  // Each child shows as optipng once its exec is done.
  for (int tries = 0; tries < 500 && PngOptimizer::CountRunningTools() < 9; ++tries) ::usleep(10000);
  ASSERT_GE(PngOptimizer::CountRunningTools(), 9);

  const std::filesystem::path log = dir / "log.txt";
  PngOptimizer opt(RecordingTool(dir, log).u16string());
  std::ofstream(dir / "q.png") << "png";
  opt.m_bQueue = 1;
  EXPECT_EQ(opt.PngOptimizerRun((dir / "q.png").u16string(), 0), 1);
  EXPECT_EQ(opt.GetQueueSize(), 1);
  EXPECT_FALSE(std::filesystem::exists(log));
  // Bit 0 asks to wait: the running tools are not counted, the run takes the queued file along.
  std::ofstream(dir / "n.png") << "png";
  EXPECT_EQ(opt.PngOptimizerRun((dir / "n.png").u16string(), 1), 1);
  EXPECT_EQ(opt.GetQueueSize(), 0);
  std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Count(lines[0], ".png|"), 2);
  // Not queueing: the run starts and the call waits for it.
  opt.m_bQueue = 0;
  std::ofstream(dir / "w.png") << "png";
  EXPECT_EQ(opt.PngOptimizerRun((dir / "w.png").u16string(), 0), 1);
  EXPECT_EQ(opt.GetQueueSize(), 0);
  lines = Lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Count(lines[1], ".png|"), 1);
}
