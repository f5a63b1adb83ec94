// Requests into a folder that holds many other files cost what they cost in
// an empty one: the page host, watched by strace, makes no more file system
// calls (and reads no folder listing) for more saved pictures or more new
// quick-shape sessions there. A folder's saved-picture count is read once and
// then kept; a new picture's or session file's name is looked at once as
// written, never searched for under another spelling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestPaths.h"
#include "util/HxTestDir.h"

namespace {

struct Calls {
  int getdents = 0, total = 0;
};

// The file system calls of one `kvtsv run` of `page` with `params`
// (name=value ...) that reach `folder`: names looked up or opened in it and
// reads of its listing (strace -y names a descriptor's file). The threads'
// and clocks' calls and what the process reads elsewhere (fonts, its own
// descriptors) vary from run to run; these are what the folder's size can change.
Calls RunCounted(HxTestDir& dir, const std::string& page, const std::string& params, const std::string& folder) {
  static int run = 0;
  const std::string name = "trace-" + std::to_string(++run), trace = dir.Path(name);
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -y -e trace=%file,getdents64 -o '" + trace +
                              "' '" + kKvtsvPath + "' run '" + dir.Path(page) + "' " + params + " folder='" + folder +
                              "' --module-dir '" + dir.Path("module") + "' > '" + dir.Path("answer") + "' 2> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(dir.Read("answer"), "ok") << command;
  Calls calls;
  std::istringstream lines(dir.Read(name));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(folder);
    if (at == std::string::npos) continue;
    const char after = at + folder.size() < line.size() ? line[at + folder.size()] : '\0';
    if (after != '/' && after != '>' && after != '"') continue;  // another folder that starts alike
    ++calls.total;
    if (line.find("getdents64(") != std::string::npos) ++calls.getdents;
  }
  return calls;
}

class FolderReads : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed (scripts/install-deps.sh)";
    dir.Write("module/KvtSv1.ini", "[SvApp]\n");
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(full);
    for (int i = 0; i < 10000; ++i) std::ofstream(full + "/other-" + std::to_string(i) + ".txt");
  }
  // A first run makes the module's log folder: the runs counted find it.
  void WarmUp(const std::string& page, const std::string& params) { RunCounted(dir, page, params + " n=1 k=w", empty); }
  // What `more` more requests cost in each folder: (empty, full).
  std::pair<Calls, Calls> More(const std::string& page, const std::string& params, int more) {
    std::pair<Calls, Calls> out;
    for (auto [folder, into] : {std::pair{empty, &out.first}, std::pair{full, &out.second}}) {
      const Calls one = RunCounted(dir, page, params + " n=1 k=a", folder);
      const Calls many = RunCounted(dir, page, params + " n=" + std::to_string(1 + more) + " k=b", folder);
      *into = Calls{many.getdents - one.getdents, many.total - one.total};
    }
    return out;
  }
  HxTestDir dir;
  const std::string empty = dir.Path("empty"), full = dir.Path("full");
};

}  // namespace

TEST_F(FolderReads, SavedPicturesCostTheSameBesideTenThousandFiles) {
  dir.Write("save.js",
            "var map = Server.CreateObject(\"KvtSv1.Auto\");\n"
            "map.DataPath = Request(\"dir\");\n"
            "map.DataFileName = \"world.kvt\";\n"
            "map.width = 64;\n"
            "map.height = 32;\n"
            "map.TempFolder = Request(\"folder\");\n"
            "var saved = 0;\n"
            "for (var i = 0; i < Number(Request(\"n\")); ++i) if (map.SavePicturePng()) ++saved;\n"
            "Response.Write(saved == Number(Request(\"n\")) ? \"ok\" : map.GetMessage());\n");
  WarmUp("save.js", "dir='" + std::string(kSamplesDir) + "/world'");
  const auto [inEmpty, inFull] = More("save.js", "dir='" + std::string(kSamplesDir) + "/world'", 20);
  EXPECT_GT(inEmpty.total, 0);
  EXPECT_LE(inFull.getdents, inEmpty.getdents) << "folder reads for 20 more saves";
  EXPECT_LE(inFull.total, inEmpty.total * 12 / 10) << "empty folder: " << inEmpty.total << ", full: " << inFull.total;
}

TEST_F(FolderReads, NewQuickShapeSessionsCostTheSameBesideTenThousandFiles) {
  for (const std::string& folder : {empty, full})
    std::filesystem::copy_file(std::string(kSamplesDir) + "/world/world.kvt", folder + "/world.kvt");
  dir.Write("session.js",
            "for (var i = 0; i < Number(Request(\"n\")); ++i) {\n"
            "  var map = Server.CreateObject(\"KvtSv1.AutoEx\");\n"
            "  map.width = 64;\n"
            "  map.height = 32;\n"
            "  if (!map.LoadKvtMgrEx(Request(\"folder\") + \"/world.kvt\", \"sess-\" + Request(\"k\") + \"-\" + i + "
            "\".qshp\", 0)) throw new Error(\"no project\");\n"
            "}\n"
            "Response.Write(\"ok\");\n");
  WarmUp("session.js", "");
  const auto [inEmpty, inFull] = More("session.js", "", 10);
  EXPECT_GT(inEmpty.total, 0);
  EXPECT_LE(inFull.getdents, inEmpty.getdents) << "folder reads for 10 more sessions: " << inEmpty.getdents << " " << inFull.getdents;
  EXPECT_LE(inFull.total, inEmpty.total * 12 / 10) << "empty folder: " << inEmpty.total << ", full: " << inFull.total;
}
