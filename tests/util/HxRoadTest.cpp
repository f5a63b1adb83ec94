// The road to outside resources: the confinement rule by purpose, the
// refusal of unanchored names, the regular-file check and the cap, and the
// private folder, time-out and copies of outside programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "HxTestDir.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxFileTemp.h"
#include "util/HxFileTree.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxRoadProgram.h"
#include "util/HxWideText.h"
#include "util/HxZipExtract.h"

namespace fs = std::filesystem;

namespace {

// A project folder with a file and a sub-folder, a temporary folder, a
// mapped drive, a secret beside them and a link leading out.
class Road : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* d : {"prj/sub", "temp", "c/data", "other"}) fs::create_directories(m_dir.Path(d));
    for (const char* f : {"prj/map.kvp", "prj/sub/a.png", "temp/t.png", "c/data/d.png", "secret.txt", "other/o.png"})
      m_dir.Write(f, "x");
    fs::create_symlink(m_dir.Path("secret.txt"), m_dir.Path("prj/link.png"));
    HxOsSetDriveMap(u"Q:", m_dir.WPath("c"));
    m_place = {m_dir.WPath("prj/map.kvp"), m_dir.WPath("temp")};
  }
  void TearDown() override { HxOsClearDriveMap(); }

  HxTestDir m_dir;
  HxRoadPlace m_place;
};

// An ended process not yet reaped by whoever inherited it.
bool Zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

TEST_F(Road, NamesResolveOnlyInsideTheFoldersOfTheirPurpose) {
  using P = HxRoadPurpose;
  const std::string prj = HxRoadCanonical(m_dir.Path("prj"));
  const struct Case {
    std::u16string name;
    P purpose;
    int refusal;  // kHxRoadOk: resolves
  } cases[] = {
      {u"sub\\a.png", P::kReadMember, kHxRoadOk},
      {u"sub/a.png", P::kWritePrint, kHxRoadOk},
      {m_dir.WPath("prj/sub/a.png"), P::kWriteProject, kHxRoadOk},
      {m_dir.WPath("prj/new/out.pdf"), P::kWritePrint, kHxRoadOk},  // need not exist yet
      {u"Q:\\data\\d.png", P::kReadMember, kHxRoadOk},
      {u"Q:\\data\\d.png", P::kWritePicture, kHxRoadOutside},  // data folders are read, not written
      {m_dir.WPath("temp/t.png"), P::kWritePicture, kHxRoadOk},
      {m_dir.WPath("temp/t.png"), P::kReadPicture, kHxRoadOk},
      {m_dir.WPath("temp/t.png"), P::kWriteProject, kHxRoadOutside},
      {m_dir.WPath("temp/t.png"), P::kReadMember, kHxRoadOutside},
      {u"..\\secret.txt", P::kReadMember, kHxRoadOutside},
      {u"sub/../../secret.txt", P::kWritePrint, kHxRoadOutside},
      {m_dir.WPath("secret.txt"), P::kWritePrint, kHxRoadOutside},
      {m_dir.WPath("other/o.png"), P::kReadPicture, kHxRoadOutside},
      {u"link.png", P::kReadMember, kHxRoadOutside},  // the link leads out
      {u"/etc/passwd", P::kReadPicture, kHxRoadOutside},
      {u"R:\\x.png", P::kReadMember, kHxRoadUnmapped},
      {u"http://example.test/a.png", P::kReadMember, kHxRoadScheme},
      {u"file:///etc/passwd", P::kReadMember, kHxRoadScheme},
      {u"", P::kReadMember, kHxRoadEmpty},
      {m_dir.WPath("prj"), P::kReadMember, kHxRoadOutside},  // the folder itself is not inside it
  };
  for (const Case& c : cases) {
    int refusal = -1;
    const std::string os = HxRoadResolve(c.name, c.purpose, m_place, &refusal);
    EXPECT_EQ(refusal, c.refusal) << HxUtf8FromU16(c.name) << " purpose " << static_cast<int>(c.purpose);
    EXPECT_EQ(os.empty(), c.refusal != kHxRoadOk) << HxUtf8FromU16(c.name);
    if (!os.empty()) EXPECT_EQ(os.front(), '/');
  }
  EXPECT_EQ(HxRoadResolve(u"sub\\a.png", P::kReadMember, m_place), prj + "/sub/a.png");
}

// A relative name with nothing to anchor it is refused, never taken from the
// process's current folder.
TEST_F(Road, AnUnanchoredRelativeNameIsRefused) {
  const std::string climb = "../../../../../../../../etc/passwd";
  const std::u16string stored = u"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd";
  int refusal = -1;
  EXPECT_EQ(HxRoadResolve(stored, HxRoadPurpose::kReadMember, {}, &refusal), "");
  EXPECT_EQ(refusal, kHxRoadUnanchored);
  EXPECT_EQ(HxRoadResolve(u"sub\\a.png", HxRoadPurpose::kWritePrint, {u"", m_dir.WPath("temp")}, &refusal), "");
  EXPECT_EQ(refusal, kHxRoadUnanchored);
  ASSERT_TRUE(fs::exists(fs::current_path() / climb));
  for (const std::u16string& name : {stored, HxU16FromUtf8(climb)}) {
    std::unique_ptr<CFile> f(HxOpenReadFile(name.c_str()));
    EXPECT_EQ(f, nullptr) << HxUtf8FromU16(name);
    std::unique_ptr<HxFile> h(HxOpenReadHxFile(name.c_str(), 1));
    EXPECT_EQ(h, nullptr) << HxUtf8FromU16(name);
  }
  // The same file by an absolute name still opens.
  std::unique_ptr<CFile> prj(HxOpenReadFile(m_dir.WPath("prj/map.kvp").c_str()));
  EXPECT_NE(prj, nullptr);
}

TEST_F(Road, OnlyRegularFilesWithinTheCapAreOpened) {
  ASSERT_EQ(::mkfifo(m_dir.Path("fifo").c_str(), 0600), 0);
  m_dir.Write("big", std::string(4096, 'b'));
  const struct {
    std::string path;
    uint64_t cap;
    int refusal;
  } cases[] = {{m_dir.Path("big"), 4096, kHxRoadOk},     {m_dir.Path("big"), 4095, kHxRoadTooLarge},
               {m_dir.Path("fifo"), 0, kHxRoadNotRegular}, {m_dir.Path("prj"), 0, kHxRoadNotRegular},
               {"/dev/zero", 0, kHxRoadNotRegular},       {m_dir.Path("missing"), 0, kHxRoadNotRegular}};
  for (const auto& c : cases) {
    int refusal = -1;
    const int fd = HxRoadOpenRead(c.path, c.cap, &refusal);
    EXPECT_EQ(refusal, c.refusal) << c.path;
    EXPECT_EQ(fd >= 0, c.refusal == kHxRoadOk) << c.path;
    if (fd >= 0) ::close(fd);
  }
}

TEST_F(Road, ProgramsRunInAPrivateFolderOnPrivateCopies) {
  std::string folder;
  {
    HxRoadCall call;
    ASSERT_TRUE(call.Ready());
    folder = call.Folder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    m_dir.Write("in.pdf", "%PDF-1.4 body");
    m_dir.Write("ps.pdf", "%!PS body");
    const std::string copy = call.CopyIn(m_dir.Path("in.pdf"), "in.pdf", "%PDF-");
    EXPECT_EQ(copy, folder + "/in.pdf");
    // A wrong start, a missing file, a device, a relative name and a name with a folder: no copy.
    EXPECT_EQ(call.CopyIn(m_dir.Path("ps.pdf"), "ps.pdf", "%PDF-"), "");
    EXPECT_FALSE(fs::exists(folder + "/ps.pdf"));
    EXPECT_EQ(call.CopyIn(m_dir.Path("none.pdf"), "none.pdf"), "");
    EXPECT_EQ(call.CopyIn("/dev/zero", "zero"), "");
    EXPECT_EQ(call.CopyIn("in.pdf", "rel.pdf"), "");
    EXPECT_EQ(call.CopyIn(m_dir.Path("in.pdf"), "../out.pdf"), "");
    EXPECT_EQ(call.CopyIn(m_dir.Path("in.pdf"), "in.pdf"), "");  // never over an existing file
    const std::string program = HxRoadFindProgram("sh");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    HxRoadRunOptions options;
    options.outputName = "out.txt";
    EXPECT_EQ(call.Run({program, "-c", "printf '%s %s %s %s' \"$PWD\" \"$TMPDIR\" \"$TEMP\" \"$TMP\"; exit 3"}, options), 3);
    std::ifstream out(folder + "/out.txt");
    const std::string seen((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, folder + " " + folder + "/tmp " + folder + "/tmp " + folder + "/tmp");
    EXPECT_FALSE(call.Stopped());
  }
  EXPECT_FALSE(fs::exists(folder));
  // A relative program or a missing one never starts.
  HxRoadCall call;
  EXPECT_FALSE(call.Start({"sh", "-c", "true"}));
  EXPECT_EQ(HxRoadFindProgram("no-such-program-here"), "");
  EXPECT_EQ(HxRoadFindProgram("./sh"), "");
}

// At the time-out the whole process group goes: the program and what it started.
TEST_F(Road, TheTimeOutStopsTheWholeGroup) {
  HxRoadCall call;
  HxRoadRunOptions options;
  options.timeoutMilliseconds = 300;
  const std::string pids = m_dir.Path("pids");
  ASSERT_TRUE(call.Start({HxRoadFindProgram("sh"), "-c", "sleep 30 & echo $! > '" + pids + "'; exec sleep 30"}, options));
  EXPECT_EQ(call.Wait(), -1);
  EXPECT_TRUE(call.Stopped());
  pid_t child = 0;
  for (int i = 0; i < 200 && child == 0; ++i) {
    std::ifstream(pids) >> child;
    if (!child) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(child, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ::kill(child, 0) != 0 || Zombie(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the program's own child outlived the time-out";
}

// The containment test is by whole components: a folder's name is no
// prefix of its siblings', the folder is not inside itself, and "/" holds
// every other path.
TEST_F(Road, InsideMeansBelowTheFolderByWholeComponents) {
  for (const char* d : {"x/prj/sub", "x/prj2", "x/prk", "x/pr"}) fs::create_directories(m_dir.Path(d));
  const std::string x = m_dir.Path("x");
  const struct {
    std::string path, folder;
    bool inside;
  } cases[] = {
      {x + "/prj/a.png", x + "/prj", true},
      {x + "/prj/sub/a.png", x + "/prj", true},
      {x + "/prj/sub", x + "/prj", true},
      {x + "/prj/a.png", x + "/prj/", true},
      {x + "/prj/new/later.png", x + "/prj", true},  // need not exist yet
      {x + "/prj", x + "/prj", false},
      {x + "/prj/", x + "/prj", false},
      {x + "/prj/.", x + "/prj", false},
      {x + "/prj2/a.png", x + "/prj", false},
      {x + "/prj2", x + "/prj", false},
      {x + "/prk/a.png", x + "/prj", false},
      {x + "/pr/a.png", x + "/prj", false},
      {x + "/pr", x + "/prj", false},
      {x + "/prj/../prj2/a.png", x + "/prj", false},
      {x + "/a.png", x + "/prj", false},
      {x, x + "/prj", false},
      {x + "/prj/a.png", "/", true},
      {"/etc", "/", true},
      {"/", "/", false},
      {"", x + "/prj", false},
      {x + "/prj/a.png", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HxRoadInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

namespace {

// Settings of one test: an INI file with the given text, the target put back after.
class Settings {
public:
  Settings(const HxTestDir& dir, const std::string& text) {
    dir.Write("road.ini", text);
    HxConfSetTarget(dir.WPath("road.ini").c_str());
  }
  ~Settings() { HxConfSetTarget(u"@None"); }
};

std::string ReadFd(int fd) {
  std::string bytes(64, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

// A folder inside the project's folder swapped with a link to an outside
// folder, over and over, while names beneath it are written and read: what
// the road checked is what it opens, so nothing lands outside and nothing
// outside is read, whichever writer or reader takes the road's name; a file
// swapped for a link after the check is not followed either (a copy reads
// the very file checked).
TEST_F(Road, AFolderSwappedForALinkLeadsNothingOutside) {
  fs::create_directories(m_dir.Path("prj/swap"));
  m_dir.Write("prj/swap/a.png", "inside");
  m_dir.Write("prj/swap/plain.bin", "inside");
  m_dir.Write("other/a.png", "OUTSIDE");
  m_dir.Write("other/plain.bin", "OUTSIDE");
  m_dir.Write("prj/plain.bin", "inside");
  fs::create_symlink(m_dir.Path("other"), m_dir.Path("prj/link"));
  // Inside it, held by its descriptor wherever it stands, a link to the outside file.
  fs::create_symlink(m_dir.Path("other/plain.bin"), m_dir.Path("prj/swap/plain-link.bin"));
  const int held = ::open(m_dir.Path("prj/swap").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  auto open = [this](const std::u16string& name, HxRoadPurpose purpose) {
    return HxRoadOpen(name, purpose, m_place, nullptr, HxRoadKind::kPicture);
  };
  auto readAll = [](const std::string& osPath) {
    std::string bytes;
    HxRoadReadName(osPath, bytes);
    return bytes;
  };
  // Each row: one write or read on round i; what a reader saw, empty when it saw nothing.
  const struct {
    const char* what;
    std::function<bool(int i, std::string* seen)> run;
  } ops[] = {
      {"road write", [&](int i, std::string*) {
         const HxRoadFile f = open(u"swap/w" + HxU16FromUtf8(std::to_string(i)) + u".png", HxRoadPurpose::kWritePicture);
         return f && HxRoadWrite(f, "\x89PNG\r\n\x1a\n");
       }},
      {"safe save", [&](int i, std::string*) {
         const HxRoadFile f = open(u"swap/s" + HxU16FromUtf8(std::to_string(i)) + u".png", HxRoadPurpose::kWritePicture);
         return f && FsSaveFile(f.Path(), "\x89PNG\r\n\x1a\n");
       }},
      {"copy", [&](int i, std::string*) {
         const HxRoadFile f = open(u"swap/c" + HxU16FromUtf8(std::to_string(i)) + u".png", HxRoadPurpose::kWritePicture);
         return f && HxCopyFileProgress(m_dir.WPath("prj/plain.bin").c_str(), f.WidePath().c_str(), nullptr, nullptr);
       }},
      {"packer", [&](int i, std::string*) {
         const HxRoadFile f = open(u"swap/p" + HxU16FromUtf8(std::to_string(i)) + u".navzz", HxRoadPurpose::kWriteProject);
         m_dir.Write("temp/member.bin", "packed");
         return f && PackZZFile(m_dir.WPath("temp/member.bin"), f.WidePath()) == 1;
       }},
      {"road read", [&](int, std::string* seen) {
         const HxRoadFile f = open(u"swap/a.png", HxRoadPurpose::kReadPicture);
         if (f) *seen = ReadFd(f.Fd());
         return bool(f);
       }},
      {"file layer read", [&](int, std::string* seen) {
         const HxRoadFile f = open(u"swap/a.png", HxRoadPurpose::kReadPicture);
         std::unique_ptr<CFile> byName(f ? HxOpenReadFile(f.WidePath().c_str()) : nullptr);
         char bytes[8] = {};
         const unsigned n = byName ? byName->Read(bytes, sizeof bytes) : 0;
         *seen = std::string(bytes, n);
         return n > 0;
       }},
      {"copy source", [&](int i, std::string* seen) {
         // After the check the file is swapped for a link to the outside one, and back after the copy.
         const HxRoadFile f = open(u"swap/plain.bin", HxRoadPurpose::kReadMember);
         if (!f) return false;
         ::renameat2(held, "plain.bin", held, "plain-link.bin", RENAME_EXCHANGE);
         const std::string copy = m_dir.Path("temp/copy" + std::to_string(i) + ".bin");
         const bool copied = HxCopyFileProgress(f.WidePath().c_str(), HxU16FromUtf8(copy).c_str(), nullptr, nullptr);
         ::renameat2(held, "plain.bin", held, "plain-link.bin", RENAME_EXCHANGE);
         if (copied) *seen = readAll(copy);
         return copied;
       }},
  };
  // In bursts with short rests, so that some opens find the way still.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string a = m_dir.Path("prj/swap"), b = m_dir.Path("prj/link");
    for (unsigned n = 1; !stop; ++n) {
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      if (n % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (const auto& op : ops) {
    int done = 0, outsideReads = 0;
    for (int i = 0; i < 200; ++i) {
      std::string seen;
      if (op.run(i, &seen)) ++done;
      if (seen == "OUTSIDE") ++outsideReads;
    }
    // Outside: the fixture's own files, and nothing a writer or its temporary files made.
    int landedOutside = 0;
    for (const auto& entry : fs::directory_iterator(m_dir.Path("other"))) {
      const std::string name = entry.path().filename().string();
      if (name != "a.png" && name != "o.png" && name != "plain.bin") ++landedOutside;
    }
    if (std::getenv("KVT_SWAP_ROUNDS"))
      std::printf("swap loop, %s: %d done, %d landed outside, %d read from outside\n", op.what, done, landedOutside,
                  outsideReads);
    EXPECT_EQ(landedOutside, 0) << op.what;
    EXPECT_EQ(outsideReads, 0) << op.what;
    // The loop let some through: the road did not refuse everything.
    EXPECT_GT(done, 0) << op.what;
  }
  stop = true;
  swapper.join();
  ::close(held);
}

// Opening beneath a folder descriptor: by openat2 and by the walk that stands
// in for it, a link on the way or a name climbing out is refused.
TEST_F(Road, OpensBeneathAFolderNeverFollowALink) {
  const int prj = ::open(m_dir.Path("prj").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(prj, 0);
  fs::create_symlink(m_dir.Path("other"), m_dir.Path("prj/out"));
  for (bool walk : {false, true}) {
    const struct {
      const char* relative;
      bool opens;
    } cases[] = {{"sub/a.png", true}, {"map.kvp", true},        {"link.png", false},  {"out/o.png", false},
                 {"../secret.txt", false}, {"sub/../map.kvp", false}, {"/etc/passwd", false}, {"", false}};
    for (const auto& c : cases) {
      const int fd = HxRoadOpenBeneath(prj, c.relative, O_RDONLY, 0, walk);
      EXPECT_EQ(fd >= 0, c.opens) << c.relative << (walk ? " (walk)" : "");
      if (fd >= 0) ::close(fd);
    }
  }
  ::close(prj);
}

// A file of more than one hard link is not read from the project's or the
// documents' folders: it may be another name of a file outside.
TEST_F(Road, AFileOfSeveralHardLinksIsNotRead) {
  m_dir.Write("other/secret.png", "OUTSIDE");
  ASSERT_EQ(::link(m_dir.Path("other/secret.png").c_str(), m_dir.Path("prj/sub/hard.png").c_str()), 0);
  for (HxRoadPurpose purpose : {HxRoadPurpose::kReadMember, HxRoadPurpose::kReadPicture}) {
    int refusal = -1;
    EXPECT_FALSE(HxRoadOpen(u"sub/hard.png", purpose, m_place, &refusal));
    EXPECT_EQ(refusal, kHxRoadLinked);
  }
  int refusal = -1;
  const HxRoadFile plain = HxRoadOpen(u"sub/a.png", HxRoadPurpose::kReadMember, m_place, &refusal);
  ASSERT_TRUE(plain);
  EXPECT_EQ(ReadFd(plain.Fd()), "x");
}

// The page's TempFolder counts only inside a folder the administrator lists,
// and never as the root, a system folder or a folder holding the module.
TEST_F(Road, TemporaryFoldersAreTheAdministrators) {
  const Settings settings(m_dir, "[SvApp]\nTempFolders=" + m_dir.Path("temp") + ";/;/etc\n");
  const struct {
    std::u16string folder;
    bool taken;
  } cases[] = {{m_dir.WPath("temp"), true},  {m_dir.WPath("temp/new"), true}, {m_dir.WPath("other"), false},
               {u"/", false},                {u"/etc", false},                {u"/usr/lib", false},
               {u"/proc/self", false},       {u"/var/tmp", false},            {u"/dev/shm", false},
               {u"relative/folder", false}};
  for (const auto& c : cases) {
    int refusal = -1;
    std::u16string why;
    EXPECT_EQ(!HxRoadTempFolder(c.folder, &refusal, &why).empty(), c.taken) << HxUtf8FromU16(c.folder);
    EXPECT_EQ(refusal, c.taken ? kHxRoadOk : kHxRoadTempFolder) << HxUtf8FromU16(c.folder);
    EXPECT_EQ(why.empty(), c.taken) << HxUtf8FromU16(c.folder);
  }
  // The module's own folder, and a folder holding it, are no page's, even inside a listed folder.
  {
    const Settings whole(m_dir, "[SvApp]\nTempFolders=" + m_dir.Path() + "\n");
    fs::create_directories(m_dir.Path("mod"));
    HxSetModulePath(m_dir.WPath("mod/KvtSv1.so").c_str());
    EXPECT_TRUE(HxRoadTempFolder(m_dir.WPath("mod")).empty());
    EXPECT_TRUE(HxRoadTempFolder(m_dir.WPath()).empty());
    EXPECT_FALSE(HxRoadTempFolder(m_dir.WPath("temp")).empty());
    HxSetModulePath(nullptr);
  }
  const Settings again(m_dir, "[SvApp]\nTempFolders=" + m_dir.Path("temp") + "\n");
  // A refused TempFolder opens nothing: not even "/" lets a picture out.
  int refusal = -1;
  EXPECT_FALSE(HxRoadOpen(m_dir.WPath("other/x.png"), HxRoadPurpose::kWritePicture, {m_place.anchor, u"/"}, &refusal));
  EXPECT_EQ(refusal, kHxRoadTempFolder);
  EXPECT_TRUE(HxRoadOpen(m_dir.WPath("temp/x.png"), HxRoadPurpose::kWritePicture, m_place, &refusal));
}

// A picture or print writer replaces only a file of the kind it writes.
TEST_F(Road, AWriterReplacesOnlyAPictureOfItsKind) {
  const std::string png = "\x89PNG\r\n\x1a\n", pdf = "%PDF-1.4\n";
  const struct {
    const char* name;
    std::string existing;
    bool replaced;
  } cases[] = {{"a.png", png, true},          {"b.png", "[SvApp]\nkey=1\n", false}, {"c.pdf", pdf, true},
               {"d.pdf", png, false},         {"e.jpg", "\xff\xd8\xff\xe0", true},  {"f.gif", "GIF89a", true},
               {"g.svg", "<?xml version=\"1.0\"?>\n<svg>", true}, {"h.svg", "<?xml version=\"1.0\"?><kvt/>", false},
               {"i.bmp", "BM", true},         {"j.kvt", png, false},                {"k.png", "", false}};
  for (const auto& c : cases) {
    m_dir.Write(std::string("temp/") + c.name, c.existing);
    int refusal = -1;
    const HxRoadFile file =
        HxRoadOpen(m_dir.WPath(std::string("temp/") + c.name), HxRoadPurpose::kWritePicture, m_place, &refusal,
                   HxRoadKind::kPicture);
    EXPECT_EQ(file.IsOpen(), c.replaced) << c.name;
    EXPECT_EQ(refusal, c.replaced ? kHxRoadOk : kHxRoadNotOurs) << c.name;
    if (file) EXPECT_TRUE(HxRoadWrite(file, c.existing + "new")) << c.name;
    EXPECT_EQ(m_dir.Read(std::string("temp/") + c.name), c.replaced ? c.existing + "new" : c.existing) << c.name;
  }
  // A file that was a picture when opened and is not one when written stays.
  const HxRoadFile late = HxRoadOpen(m_dir.WPath("temp/a.png"), HxRoadPurpose::kWritePicture, m_place, nullptr,
                                     HxRoadKind::kPicture);
  ASSERT_TRUE(late);
  m_dir.Write("temp/a.png", "settings");
  int refusal = -1;
  EXPECT_FALSE(HxRoadWrite(late, png, &refusal));
  EXPECT_EQ(refusal, kHxRoadNotOurs);
  EXPECT_EQ(m_dir.Read("temp/a.png"), "settings");
  // No temporary file is left.
  for (const auto& entry : fs::directory_iterator(m_dir.Path("temp")))
    EXPECT_FALSE(HxIsSaveTempName(entry.path().filename().string())) << entry.path();
}

// A rename of road names happens in the held folder, whatever its name leads
// to afterwards: the folder swapped for a link to an outside folder gets nothing.
TEST_F(Road, ARenameOfRoadNamesStaysInTheHeldFolder) {
  m_dir.Write("prj/sub/old.png", "x");
  int refusal = -1;
  const HxRoadFile target = HxRoadOpen(u"sub/new.png", HxRoadPurpose::kWritePicture, m_place, &refusal);
  ASSERT_TRUE(target) << refusal;
  fs::rename(m_dir.Path("prj/sub"), m_dir.Path("prj/held"));
  fs::create_directory_symlink(m_dir.Path("other"), m_dir.Path("prj/sub"));
  const std::string at = target.Path().substr(0, target.Path().rfind('/') + 1);
  EXPECT_EQ(HxRoadRenameName(at + "old.png", target.Path()), 0);
  EXPECT_TRUE(m_dir.Exists("prj/held/new.png"));
  EXPECT_FALSE(m_dir.Exists("other/new.png"));
  EXPECT_NE(HxRoadRenameName(at + "missing.png", at + "x.png"), 0);
}
