// Saving pictures into a folder that holds many other files costs no more
// than into an empty one: the page host, watched by strace, reads the folder
// no more often for twenty more saves (the folder's count is read once and
// then kept, a new name is made beside the folder without looking it up).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestPaths.h"
#include "util/HxTestDir.h"

namespace {

// The getdents64 calls of one `kvtsv run` of a page that saves `saves` pictures into `folder`.
int FolderReads(HxTestDir& dir, const std::string& folder, int saves) {
  const std::string trace = dir.Path("trace-" + std::to_string(saves));
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -c -e trace=getdents64 -o '" + trace + "' '" +
                              kKvtsvPath + "' run '" + dir.Path("save.js") + "' dir='" + kSamplesDir +
                              "/world' pics='" + folder + "' n=" + std::to_string(saves) + " --module-dir '" +
                              dir.Path("module") + "' > '" + dir.Path("answer") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << dir.Read("answer");
  const std::string answer = dir.Read("answer");
  EXPECT_EQ(answer.find("|"), answer.size() - 1) << "a save failed: " << answer;
  std::istringstream lines(dir.Read("trace-" + std::to_string(saves)));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("getdents64") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string percent, seconds, usecs, calls;
    fields >> percent >> seconds >> usecs >> calls;
    return std::atoi(calls.c_str());
  }
  ADD_FAILURE() << "no getdents64 in the trace";
  return -1;
}

}  // namespace

TEST(SavedPictureFolder, TenThousandOtherFilesCostNoFolderReadsPerSave) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed (scripts/install-deps.sh)";
  HxTestDir dir;
  dir.Write("module/KvtSv1.ini", "[SvApp]\n");
  dir.Write("save.js",
            "var map = Server.CreateObject(\"KvtSv1.Auto\");\n"
            "map.DataPath = Request(\"dir\");\n"
            "map.DataFileName = \"world.kvt\";\n"
            "map.width = 64;\n"
            "map.height = 32;\n"
            "map.TempFolder = Request(\"pics\");\n"
            "var names = [];\n"
            "for (var i = 0; i < Number(Request(\"n\")); ++i) { var n = map.SavePicturePng(); if (n) names.push(n); }\n"
            "Response.Write((names.length == Number(Request(\"n\")) ? \"\" : map.GetMessage()) + \"|\");\n");
  const std::string empty = dir.Path("empty"), full = dir.Path("full");
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(full);
  for (int i = 0; i < 10000; ++i) std::ofstream(full + "/other-" + std::to_string(i) + ".txt");
  // What twenty more saves add, in each folder.
  const int emptyMore = FolderReads(dir, empty, 21) - FolderReads(dir, empty, 1);
  const int fullMore = FolderReads(dir, full, 21) - FolderReads(dir, full, 1);
  EXPECT_LE(fullMore, emptyMore * 12 / 10) << "empty folder: " << emptyMore << " more reads, full: " << fullMore;
  EXPECT_GE(emptyMore, 0);
}
