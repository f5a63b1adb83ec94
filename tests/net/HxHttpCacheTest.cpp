/*
 * Exercises the download cache on a real folder: how entries are named, scrambled, tied to a user,
 * pruned, moved and checked against the service. Each test starts with a client whose cache folder
 * lies inside the test's own settings directory. Content goes in through the client, either stored
 * directly or fetched from a recording service run by the test. Results are then read back through
 * the cache functions, the raw bytes on disk or the sorted directory listing. Settings such as the
 * cache size are picked up by LoadSettings, so tests that change them build and load a new client
 * afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "net/NetServers.h"
#include "net/NetTestKit.h"
#include "net/http/HxCacheFolder.h"
#include "net/http/HxHttpCache.h"
#include "net/http/HxHttpClient.h"
#include "util/HxFile.h"
#include "util/HxScrambler.h"

using nettest::SettingsScope;

namespace {

namespace fs = std::filesystem;

// Makes n repeatable bytes, byte i being (i * 37 + seed * 11 + i / 251) mod 256; seed 1 starts
// with 11 and 48. Without the i / 251 term the sequence would repeat after 256 bytes, and a block
// read from the wrong place could still compare equal. Seeds 1 and 2 differ at each position.
std::string Pattern(size_t n, int seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + seed * 11 + i / 251) & 0xFF);
  return s;
}

// The caller owns the returned in-memory file. Writing leaves the position at the end, so the file
// is rewound for its reader to start at byte 0. Empty input skips the write and gives an empty
// file.
std::unique_ptr<HxFile> Content(const std::string& bytes) {
  auto f = std::make_unique<HxFile>(HxFile::typeMemory);
  if (!bytes.empty()) f->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  f->SeekToBegin();
  return f;
}

class DownloadCache : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder has to be set before LoadSettings runs below, or the client would not work in the
    // directory that Dir() and Names() look at.
    HxConfWriteString(u"HxHttpClient", u"CacheDir", HxU16FromUtf8(Dir()).c_str());
    HxConfWriteInt(u"HxHttpClient", u"CacheHashIterations", 1000);
    m_client = std::make_unique<HxHttpClient>();
    m_client->LoadSettings();
  }
  std::string Dir() const { return m_settings.Dir().Path("cache"); }
  // Sorted because a directory iterator promises no order. The order is by byte, so capitals come
  // before small letters and "city-1" before "city-kvt1"; expected lists have to be written that
  // way.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A failed store is reported with EXPECT, since ASSERT cannot be used in a function that returns
  // a value; the calling test goes on with whatever name comes back.
  std::string Store(const std::u16string& url, const std::u16string& key, const std::string& bytes,
                    const std::u16string& user = u"", const std::u16string& password = u"") {
    std::string path;
    auto content = Content(bytes);
    EXPECT_EQ(m_client->StoreCachedFile(url, key, content.get(), nullptr, user, password, &path), 1);
    // With no slash in the path rfind gives npos, and adding 1 wraps to 0, so an empty path comes
    // back as an empty name.
    return path.substr(path.rfind('/') + 1);
  }

  SettingsScope m_settings;
  std::unique_ptr<HxHttpClient> m_client;
};

// The last part of the key names the entry: the extension's dot becomes a hyphen and a number
// follows. The same URL and key reuse their file, while the same key under another URL takes the
// next number.
TEST_F(DownloadCache, NamesOfCacheFiles) {
  EXPECT_EQ(Store(u"https://a/svc", u"\\data\\city.kvt", "1"), "city-kvt1.kvtcp7");
  EXPECT_EQ(Store(u"https://a/svc", u"\\data\\city.kvt", "22"), "city-kvt1.kvtcp7");  // overwritten
  EXPECT_EQ(Store(u"https://b/svc", u"\\data\\city.kvt", "3"), "city-kvt2.kvtcp7");
  EXPECT_EQ(Store(u"https://a/svc", u"\\data\\city", "4"), "city-1.kvtcp7");
  // This key acts on the next store without reloading the client. The folder now goes in front
  // with its backslashes written as Y, so the entry gets a new file and the earlier one for the
  // same URL and key stays.
  HxConfWriteInt(u"HxHttpClient", u"CacheNameFolder", 1);
  EXPECT_EQ(Store(u"https://a/svc", u"\\data\\city.kvt", "5"), "YdataY-city-kvt1.kvtcp7");
  EXPECT_EQ(Names(), (std::vector<std::string>{"YdataY-city-kvt1.kvtcp7", "city-1.kvtcp7", "city-kvt1.kvtcp7",
                                                "city-kvt2.kvtcp7"}));
  // Reading "22" shows that the second store replaced the first, and that "3" and "5" went to
  // files of their own.
  std::unique_ptr<CFile> back(HxHttpCacheOpen(Dir() + "/city-kvt1.kvtcp7", u"", u""));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(nettest::FileBytes(back.get()), "22");
  // The mask leaves out the set-id and sticky bits. What remains must be 0700, so group and others
  // have no access.
  EXPECT_EQ(fs::status(Dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DownloadCache, OnlyTheHeadIsScrambled) {
  // 4096 bytes fill the scrambled head exactly; 4097 leave one byte after it.
  for (size_t n : {4096u, 4097u}) {
    const std::string bytes = Pattern(n);
    const std::string name = Store(u"https://a/svc", u"/x" + HxU16FromAscii(std::to_string(n)) + u".kvt", bytes);
    const std::string raw = nettest::ReadText(fs::path(Dir()) / name);
    // Content follows a 656-byte header, so the file needs at least 4752 or 4753 bytes. This is an
    // ASSERT because index 4752 is read below.
    ASSERT_GE(raw.size(), 656 + n);
    std::string head = bytes.substr(0, 4096);
    HxScrambler scrambler("QwTrnMlpaxKe/3", 14, 0, 0);
    // Run works in place: afterwards head holds the scrambled form that the file must contain.
    scrambler.Run(head.data(), static_cast<int64_t>(head.size()));
    EXPECT_TRUE(raw.compare(656, 4096, head) == 0) << n;
    if (n == 4097) EXPECT_EQ(raw[656 + 4096], bytes[4096]);
    std::unique_ptr<CFile> back(HxHttpCacheOpen(Dir() + "/" + name, u"", u""));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(nettest::FileBytes(back.get()) == bytes) << n;
  }
}

// An entry stored without a user opens for bob as well as for nobody. One stored for a user needs
// both name and password to match, case included: "pW" fails where "pw" succeeds.
TEST_F(DownloadCache, CopiesAreServedOnlyToTheirOwners) {
  const std::string open = Store(u"u", u"/open.kvt", "o");
  const std::string secret = Store(u"u", u"/secret.kvt", "s", u"alice", u"pw");
  const struct {
    std::string name;
    const char16_t* user;
    const char16_t* password;
    bool served;
  } cases[] = {{open, u"", u"", true},          {open, u"bob", u"x", true},      {secret, u"alice", u"pw", true},
               {secret, u"alice", u"pW", false}, {secret, u"alice", u"", false}, {secret, u"bob", u"pw", false},
               {secret, u"", u"pw", false}};
  for (const auto& c : cases) {
    std::unique_ptr<CFile> f(HxHttpCacheOpen(Dir() + "/" + c.name, c.user, c.password));
    EXPECT_EQ(f != nullptr, c.served) << c.name;
  }
  // The password is not in the file.
  const std::string raw = nettest::ReadText(fs::path(Dir()) / secret);
  EXPECT_EQ(raw.find(nettest::Utf16Bytes(u"pw")), std::string::npos);
}

TEST_F(DownloadCache, PruningDeletesTheOldestAccessFirst) {
  // Sets access and modification time alike to age seconds ago. These files are not in the cache's
  // own format, yet they count towards the folder's size and can be pruned.
  auto write = [&](const std::string& name, size_t n, time_t age) {
    nettest::WriteText(fs::path(Dir()) / name, std::string(n, 'z'));
    const timespec t[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    utimensat(AT_FDCWD, (Dir() + "/" + name).c_str(), t, 0);
  };
  write("oldest.bin", 2048, 3000);
  write("older.bin", 2048, 2000);
  // Loading measures the folder: 4 KiB in use.
  HxConfWriteInt(u"HxHttpClient", u"CacheSize", 6);  // the new file takes 4 KiB with its header
  // The client from SetUp was loaded before the two files existed, so a new one has to measure the
  // folder.
  m_client = std::make_unique<HxHttpClient>();
  m_client->LoadSettings();
  // 3000 bytes and the 656-byte header make 3656, counted as 4 KiB. With the 4 KiB in use that is
  // 8, over the limit of 6; deleting oldest.bin brings it to 6, which fits.
  Store(u"u", u"/new.kvt", std::string(3000, 'n'));
  EXPECT_EQ(Names(), (std::vector<std::string>{"new-kvt1.kvtcp7", "older.bin"}));
  // The entry alone takes 4 KiB, more than the new limit of 1, so even the file just stored goes.
  // The store still returns 1, as Store checks.
  m_client->SetCacheSize(1);
  Store(u"u", u"/new.kvt", std::string(3000, 'n'));
  EXPECT_TRUE(Names().empty());
}

// A damaged file cannot be resolved, but it stays on disk and its name stays taken. That is why
// the last store gets number 2 instead of overwriting number 1.
TEST_F(DownloadCache, DamagedFilesAreNoEntries) {
  const std::string name = Store(u"u", u"/d.kvt", "data");
  std::string raw = nettest::ReadText(fs::path(Dir()) / name);
  // One byte short of the 656-byte header. Only the file on disk is cut; raw keeps the whole entry
  // for the next step.
  nettest::WriteText(fs::path(Dir()) / name, raw.substr(0, 655));
  std::string path;
  EXPECT_EQ(HxHttpCacheResolve(u"u", u"/d.kvt", Dir() + "/", path, 1), 0);
  // An offset past the end.
  int32_t far = 1 << 30;
  // Bytes 28 to 31 hold an offset. 1 << 30 points one GiB into a file of less than a few KiB, so
  // resolving and reading must both return 0.
  std::memcpy(raw.data() + 28, &far, 4);
  nettest::WriteText(fs::path(Dir()) / name, raw);
  EXPECT_EQ(HxHttpCacheResolve(u"u", u"/d.kvt", Dir() + "/", path, 1), 0);
  EXPECT_EQ(HxHttpCacheRead(Dir() + "/" + name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // A new store takes the next number.
  EXPECT_EQ(Store(u"u", u"/d.kvt", "again"), "d-kvt2.kvtcp7");
}

// Parent and child store different content under the same URL and key. Either may finish last, but
// the entry must come from a single store, from its first byte to its last.
TEST_F(DownloadCache, TwoProcessesStoringOneKeyLeaveOneWholeEntry) {
  const std::string a = Pattern(300000, 1), b = Pattern(300000, 2);
  auto storeFive = [&](const std::string& bytes) {
    for (int i = 0; i < 5; ++i) {
      auto c = Content(bytes);
      m_client->StoreCachedFile(u"u", u"/same.kvt", c.get(), nullptr, u"", u"", nullptr);
    }
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    storeFive(b);
    // Leaves without running the fixture's destructors. A normal return would let the child carry
    // on with the test run beside its parent.
    _exit(0);
  }
  storeFive(a);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"same-kvt1.kvtcp7"});
  std::unique_ptr<CFile> back(HxHttpCacheOpen(Dir() + "/same-kvt1.kvtcp7", u"", u""));
  ASSERT_NE(back, nullptr);
  const std::string got = nettest::FileBytes(back.get());
  // The two patterns differ at each position, so a mixture of them equals neither.
  EXPECT_TRUE(got == a || got == b);
}

// Within the window a stored copy is served; flags 0x2 skip the copy but
// still store the download, 0x4 as well stores nothing.
TEST_F(DownloadCache, GetFileStoresAndServesWithinTheWindow) {
  struct Case {
    int flags;
    bool served;  // the second fetch answered from the cache
    std::vector<std::string> files;
  } cases[] = {{0x1 | 0x2 | 0x4, false, {}}, {0x1 | 0x2, false, {"a-kvt1.kvtcp7"}}, {0x1, true, {"a-kvt1.kvtcp7"}}};
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove(e.path());  // each service has its own URL
    int posts = 0;
    // The number in the reply tells where a result came from: "served 1" twice means the cache
    // answered the second fetch, "served 2" means the service did.
    nettest::RecordingService service([&](const InetTestRequest&) {
      ++posts;
      InetTestReply r;
      r.body = nettest::Deflate("served " + std::to_string(posts));
      return r;
    });
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<CFile> f(m_client->GetFile(service.WUrl("/svc/main.aspx").c_str(), u"u", u"pw", c.flags,
                                                 u"a.kvt", u"/maps/org.kvt", nullptr, nullptr, nullptr, nullptr));
      ASSERT_NE(f, nullptr) << c.flags;
      EXPECT_EQ(nettest::FileBytes(f.get()), c.served ? "served 1" : "served " + std::to_string(i + 1)) << c.flags;
    }
    EXPECT_EQ(service.Requests().size(), c.served ? 1u : 2u) << c.flags;
    EXPECT_EQ(Names(), c.files) << c.flags;
  }
  // A reply inflating past the download limit is no file and leaves no cache file.
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 64);
  // One MiB of a single letter deflates to very little, so the transfer stays below 64 KiB and it
  // is the inflating that passes the limit.
  nettest::RecordingService bomb([](const InetTestRequest&) {
    InetTestReply r;
    r.body = nettest::Deflate(std::string(1 << 20, 'b'));
    return r;
  });
  EXPECT_EQ(m_client->GetFile(bomb.WUrl("/svc/main.aspx").c_str(), u"", u"", 0x1, u"b.kvt", u"/maps/org.kvt", nullptr,
                              nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(Names(), std::vector<std::string>{"a-kvt1.kvtcp7"});
}

// Without the validity window (a "CacheTime" of 0, or a "CacheSpan" outside
// days, hours and minutes) every use of a cached copy asks the service for
// the file's time first: a file-info record (84) whose time is not later
// than the copy serves the copy; any other answer deletes it and downloads.
TEST_F(DownloadCache, WithoutTheWindowTheServiceIsAskedBeforeACopyIsServed) {
  // The first pair has a time of 0, the second a span outside the known units.
  for (const auto& [span, time] : {std::pair{0, 0}, std::pair{3, 7}}) {
    SCOPED_TRACE(span);
    HxConfWriteInt(u"HxHttpClient", u"CacheSpan", span);
    HxConfWriteInt(u"HxHttpClient", u"CacheTime", time);
    m_client = std::make_unique<HxHttpClient>();
    m_client->LoadSettings();
    EXPECT_EQ(HxConfGetInt(u"HxHttpClient", u"CacheMode", -1), 1);  // the keys written back
    EXPECT_EQ(HxConfGetInt(u"HxHttpClient", u"CacheSpan", -1), span);
    // The service reads kind and serviceTime by reference, so the test changes its answer between
    // fetches.
    int32_t kind = 84;
    uint64_t serviceTime = 0;
    int downloads = 0, infos = 0;
    nettest::RecordingService service([&](const InetTestRequest& r) {
      InetTestReply reply;
      if (r.body.find("QueryFileInfo=1") != std::string::npos) {
        ++infos;
        // The record is a 4-byte kind followed by an 8-byte time, both in the machine's byte
        // order.
        std::string record(12, '\0');
        std::memcpy(record.data(), &kind, 4);
        std::memcpy(record.data() + 4, &serviceTime, 8);
        reply.body = record;  // asked without compression
      } else {
        ++downloads;
        reply.body = nettest::Deflate("served " + std::to_string(downloads));
      }
      return reply;
    });
    const std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'0' + span)) + u".kvt";
    const auto fetch = [&] {
      std::unique_ptr<CFile> f(m_client->GetFile(service.WUrl("/svc/main.aspx").c_str(), u"u", u"pw", 0x1,
                                                 name.c_str(), u"/maps/org.kvt", nullptr, nullptr, nullptr, nullptr));
      return f ? nettest::FileBytes(f.get()) : std::string("(none)");
    };
    EXPECT_EQ(fetch(), "served 1");
    // There was no copy yet, so there was no time to ask about.
    EXPECT_EQ(infos, 0);
    EXPECT_EQ(fetch(), "served 1");  // asked, and the copy is as new as the service's file
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(downloads, 1);
    kind = 85;  // no file-info record: the copy goes
    EXPECT_EQ(fetch(), "served 2");
    EXPECT_EQ(infos, 2);
    kind = 84;
    // This is 2^62 - 1; with the top two bits clear it stays positive even when read as a signed
    // number.
    serviceTime = ~uint64_t{0} >> 2;  // the service's file is newer than the copy
    EXPECT_EQ(fetch(), "served 3");
    EXPECT_EQ(infos, 3);
    // The copy keeps the service's time: a time equal to it is not later, so the copy serves.
    EXPECT_EQ(fetch(), "served 3");
    EXPECT_EQ(infos, 4);
    EXPECT_EQ(downloads, 3);
  }
}

// A "CacheDir" with and without its closing separator names one folder, kept
// with exactly one separator at its end.
TEST_F(DownloadCache, CacheDirEndsInOneSeparatorWhateverTheSetting) {
  const std::u16string plain = HxU16FromUtf8(Dir());
  std::vector<std::u16string> seen;
  for (const std::u16string& setting : {plain, plain + u"\\", plain + u"/"}) {
    SCOPED_TRACE(HxUtf8FromU16(setting));
    HxConfWriteString(u"HxHttpClient", u"CacheDir", setting.c_str());
    HxHttpClient client;
    client.LoadSettings();
    const std::u16string dir = client.GetCacheDir();
    // Guards the index size() - 2 below, which would wrap around for a shorter string.
    ASSERT_GE(dir.size(), 2u);
    EXPECT_TRUE(dir.back() == u'\\' || dir.back() == u'/');
    EXPECT_FALSE(dir[dir.size() - 2] == u'\\' || dir[dir.size() - 2] == u'/');
    seen.push_back(dir);
  }
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

// The client follows its folder: after the move it finds the entry in the new place without
// loading its settings again.
TEST_F(DownloadCache, MoveCacheDirTakesTheCacheFilesAlong) {
  Store(u"u", u"/m.kvt", "m");
  const std::string target = m_settings.Dir().Path("moved");
  ASSERT_EQ(m_client->MoveCacheDir(HxU16FromUtf8(target).c_str(), nullptr), 1);
  EXPECT_FALSE(fs::exists(Dir()));
  EXPECT_TRUE(fs::exists(target + "/m-kvt1.kvtcp7"));
  std::string path;
  EXPECT_EQ(m_client->FindCachedFile(u"u", u"/m.kvt", path), 1);
}

TEST_F(DownloadCache, FolderOthersMayWriteIsNotUsed) {
  const std::string open = m_settings.Dir().Path("open");
  fs::create_directories(open);
  // Set separately because the mode of a newly created folder is cut down by the process's umask.
  fs::permissions(open, fs::perms::all);
  EXPECT_EQ(HxCacheFolderPrepare(HxU16FromUtf8(open)), "");
  HxConfWriteString(u"HxHttpClient", u"CacheDir", HxU16FromUtf8(open).c_str());
  HxHttpClient client;
  client.LoadSettings();
  auto c = Content("x");
  // The refusal shows as a result of 0 with nothing written, not as a fallback to another folder
  // within this one.
  EXPECT_EQ(client.StoreCachedFile(u"u", u"/a.kvt", c.get(), nullptr, u"", u"", nullptr), 0);
  EXPECT_TRUE(fs::is_empty(open));
}

}  // namespace
