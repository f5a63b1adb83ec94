// What a start sweeps from the administrator's temporary folder: picture
// temporary files no save wrote for a minute (a fresh one, still being
// written, stays), and saved pictures and quick-shape session files past the
// ages the settings give; with no age set both are kept. Files of other
// names stay whatever their age.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "ServerTestKit.h"
#include "util/HxTestDir.h"

namespace {

class TempSweep : public ::testing::Test {
protected:
  // A file in the temporary folder last written `minutes` ago.
  void Put(const std::string& name, int minutes) {
    temp.Write(name, "bytes");
    const timespec when{std::time(nullptr) - minutes * 60, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, temp.Path(name).c_str(), times, 0), 0);
  }
  void Start(const std::string& ages) {
    server = std::make_unique<servertest::StartedModule>("[SvApp]\r\nTempFolders=" + temp.Path() + "\r\n" + ages);
    ASSERT_TRUE(server->started);
  }
  HxTestDir temp;
  std::unique_ptr<servertest::StartedModule> server;
};

struct Case {
  const char* name;
  int minutes;
  bool keptWithAges, keptWithout;
};
const Case kCases[] = {
    {".kvtsv-pic-Ab12Cd.png", 5, false, false},     // a picture's temporary file a killed save left
    {"..kvtsv-pic-Ab12Cd.png.tmp", 5, false, false},  // the safe saver's own beside it
    {".kvtsv-pic-Xy34Zw.jpg", 0, true, true},        // one being written now
    {"20260101-101010-0001.png", 30, false, true},  // a saved picture past its age
    {"20260101-101010-0002.jpg", 2, true, true},    // one within it
    {"sess-4.qshp", 30, false, true},               // a session's quick shapes past their age
    {"sess-5.qshp", 2, true, true},
    {"keep.png", 30, true, true},  // not a name the server makes
    {"notes-Ab12Cd.kvt", 30, true, true},
};

}  // namespace

TEST_F(TempSweep, AStartRemovesWhatTheServerLeftAndWhatIsPastItsAge) {
  for (const Case& c : kCases) Put(c.name, c.minutes);
  Start("SavedPictureMaxAgeMinutes=10\r\nSessionFileMaxAgeMinutes=10\r\n");
  for (const Case& c : kCases) EXPECT_EQ(temp.Exists(c.name), c.keptWithAges) << c.name;
}

TEST_F(TempSweep, WithoutAgesSavedPicturesAndSessionFilesStay) {
  for (const Case& c : kCases) Put(c.name, c.minutes);
  Start("");
  for (const Case& c : kCases) EXPECT_EQ(temp.Exists(c.name), c.keptWithout) << c.name;
}
