// Writers on a full disk say so: SavePicturePng answers an empty name with
// the reason in GetMessage and in the daily log, and SaveFile logs the reason
// beside its code; neither leaves a file behind, and the project file stays
// as it was. The disk is a small tmpfs the test mounts when it runs as root;
// otherwise the process's file size limit (RLIMIT_FSIZE) stands for a full
// disk while the write runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"

using namespace autotest;
using namespace extest;

namespace {

namespace fs = std::filesystem;

// A folder whose writes fail for want of room while a Full scope is open:
// a tmpfs of its own filled to the last byte, or, for a process that may not
// mount, the file size limit lowered for the scope.
class SmallDisk {
public:
  explicit SmallDisk(const std::string& folder) : m_folder(folder) {
    fs::create_directories(folder);
    if (::geteuid() == 0) {
      m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") == 0;
      m_why = m_mounted ? "" : std::string("mount of a tmpfs failed: ") + std::strerror(errno);
    } else {
      m_why = "not root: the file size limit stands for a full disk";
    }
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  const std::string& Folder() const { return m_folder; }
  bool Mounted() const { return m_mounted; }
  // Why the folder is no tmpfs of its own (empty when it is).
  const std::string& How() const { return m_why; }

  // The disk is full while this lives: the tmpfs filled, or no file may grow past 64 bytes.
  class Full {
  public:
    explicit Full(SmallDisk& disk) : m_disk(disk) {
      if (disk.m_mounted) {
        std::ofstream filler(disk.m_folder + "/filler", std::ios::binary);
        const std::vector<char> block(64 * 1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
        return;
      }
      ::getrlimit(RLIMIT_FSIZE, &m_limit);
      m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
      rlimit small = m_limit;
      small.rlim_cur = 64;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Full() {
      if (m_disk.m_mounted) {
        fs::remove(m_disk.m_folder + "/filler");
        return;
      }
      ::setrlimit(RLIMIT_FSIZE, &m_limit);
      ::signal(SIGXFSZ, m_oldHandler);
    }
    Full(const Full&) = delete;
    Full& operator=(const Full&) = delete;

  private:
    SmallDisk& m_disk;
    rlimit m_limit{};
    sighandler_t m_oldHandler = SIG_DFL;
  };

private:
  std::string m_folder;
  bool m_mounted = false;
  std::string m_why;
};

// The words a full disk is said with: the tmpfs's, or the size limit's.
std::string FullDiskWords(const SmallDisk& disk) {
  return disk.Mounted() ? std::strerror(ENOSPC) : std::strerror(EFBIG);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

}  // namespace

TEST(FullDisk, SavePicturePngAnswersAnEmptyNameAndSaysWhy) {
  const std::string dir = TempDir("full-disk-picture");
  WriteFixtureProject(dir, "map.kvt");
  SmallDisk disk(dir + "/pictures");
  if (::geteuid() == 0) ASSERT_TRUE(disk.Mounted()) << disk.How();
  LogCapture log;
  AutoObject page;
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(u"map.kvt"));
  page.Put(u"width", Int(400));
  page.Put(u"height", Int(300));
  page.Put(u"TempFolder", Text(U16(disk.Folder()).c_str()));
  ASSERT_NE(page.Call(u"SavePicturePng").bstrVal, u"") << "room at first";
  const std::vector<std::string> before = FilesIn(disk.Folder());
  log.Clear();
  std::u16string name;
  {
    SmallDisk::Full full(disk);
    name = page.Call(u"SavePicturePng").bstrVal;
  }
  EXPECT_EQ(name, u"");
  const std::string message = Utf8(page.Call(u"GetMessage").bstrVal);
  EXPECT_NE(message.find("the picture could not be saved in " + disk.Folder() + ": " + FullDiskWords(disk)),
            std::string::npos)
      << message;
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged = logged || (line.find(" NG (") != std::string::npos && line.find(FullDiskWords(disk)) != std::string::npos);
  EXPECT_TRUE(logged) << "a log line names the full disk";
  EXPECT_EQ(FilesIn(disk.Folder()), before) << Listed(FilesIn(disk.Folder()));
}

TEST(FullDisk, SaveFileLogsTheReasonBesideItsCode) {
  LogCapture log;
  SmallDisk disk(TempDir("full-disk-project") + "/disk");
  if (::geteuid() == 0) ASSERT_TRUE(disk.Mounted()) << disk.How();
  const std::string path = WriteExProject(disk.Folder());
  const std::string stored = SlurpFile(path);
  ASSERT_FALSE(stored.empty());
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  int saved = 1;
  {
    SmallDisk::Full full(disk);
    saved = page.Int(u"SaveFile", {Text(u""), Int(0)});
  }
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(SlurpFile(path) == stored) << "the project file stays as it was";
  EXPECT_EQ(FilesIn(disk.Folder()), std::vector<std::string>{"ex.kvt"}) << Listed(FilesIn(disk.Folder()));
  bool logged = false;
  std::string lines;
  for (const std::string& line : log.Lines()) {
    lines += line + "\n";
    logged = logged || (line.find("SaveFile:") != std::string::npos && line.find("Result:0(") != std::string::npos &&
                        line.find(FullDiskWords(disk)) != std::string::npos);
  }
  EXPECT_TRUE(logged) << lines;
}
