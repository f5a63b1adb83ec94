#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "net/FakeFileService.h"
#include "net/NetServers.h"
#include "net/filesvc/HxHttpRequest.h"
#include "net/filesvc/NetConnectParams.h"
#include "net/http/HxCacheFolder.h"
#include "util/HxFile.h"
#include "util/HxProgressLog.h"
#include "util/HxWideText.h"

using nettest::FakeFileService;
using nettest::SettingsScope;

namespace {

namespace fs = std::filesystem;

class SessionClient : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 1);
    HxConfWriteString(u"HxHttpRequest", u"CacheDir", HxU16FromUtf8(CacheDir()).c_str());
    HxHttpRequest::ResetCacheState();
  }
  void TearDown() override { HxHttpRequest::ResetCacheState(); }

  std::string CacheDir() const { return m_settings.Dir().Path("cache"); }
  std::vector<std::string> CacheNames() const {
    std::vector<std::string> names;
    if (!fs::exists(CacheDir())) return names;
    for (const auto& e : fs::directory_iterator(CacheDir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A logged-in client of the service.
  std::unique_ptr<HxHttpRequest> LoggedIn(const char16_t* user = u"user", const char16_t* password = u"pass") {
    auto client = std::make_unique<HxHttpRequest>();
    EXPECT_EQ(client->GetSession(m_service.WUrl().c_str()), 1);
    EXPECT_EQ(client->Login(m_service.WUrl("/svc/command.ashx").c_str(), user, password), 1);
    return client;
  }
  CFile* Get(HxHttpRequest& client, const char16_t* path, int crypt = 1, int* status = nullptr, int foreground = 0) {
    return client.GetFile(m_service.WUrl("/svc/command.ashx").c_str(), path, u"/maps/org.kvt", crypt, 1, foreground,
                          nullptr, status);
  }

  SettingsScope m_settings;
  FakeFileService m_service;
};

TEST_F(SessionClient, LoginRepliesAndTheirResults) {
  const struct {
    const char* reply;
    int result;
  } cases[] = {{"OK", 1}, {"NG", -1}, {"UserNotFound", -1}, {"PasswordNG", -2}, {"ServiceInvalidity", -3},
               {"OK\r\n", -9999}, {"ok", -9999}};
  for (const auto& c : cases) {
    m_service.SetLoginReply(c.reply);
    HxHttpRequest client;
    ASSERT_EQ(client.GetSession(m_service.WUrl().c_str()), 1);
    EXPECT_EQ(client.Login(m_service.WUrl().c_str(), u"user", u"pass"), c.result) << c.reply;
    EXPECT_EQ(client.IsLoggedIn(), c.result == 1 ? 1 : 0) << c.reply;
  }
  // No answer at all.
  m_service.SetStatus("login=1", "500 Internal Server Error");
  HxHttpRequest client;
  client.GetSession(m_service.WUrl().c_str());
  EXPECT_EQ(client.Login(m_service.WUrl().c_str(), u"u", u"p"), 0);
  EXPECT_EQ(client.m_strUser, u"u");
  EXPECT_EQ(client.m_strPasswd, u"p");
}

TEST_F(SessionClient, LoginFieldsDecipherWithTheOpensslCommand) {
  auto client = LoggedIn(u"ユーザー1", u"pa ss+/");
  ASSERT_EQ(client->m_strSessionId, u"SID-0123456789");
  const fs::path dir = m_settings.Dir().Path("oracle");
  fs::create_directories(dir);
  nettest::WriteText(dir / "key", nettest::Utf16Bytes(client->m_strSessionKey));
  ASSERT_EQ(testproc::Run({"/usr/bin/openssl", "dgst", "-sha1", "-binary", "-out", (dir / "digest").string(),
                           (dir / "key").string()},
                          dir / "dgst.out"),
            0);
  const std::string digest = nettest::ReadText(dir / "digest");
  ASSERT_EQ(digest.size(), 20u);
  std::string hex;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(digest[i]));
    hex += buf;
  }
  const std::string body = m_service.Requests().back().body;
  const struct {
    const char* field;
    std::u16string plain;
  } fields[] = {{"user", u"ユーザー1"}, {"passwd", u"pa ss+/"}};
  for (const auto& f : fields) {
    nettest::WriteText(dir / "field.b64", nettest::FormValue(body, f.field) + "\n");
    ASSERT_EQ(testproc::Run({"/usr/bin/openssl", "enc", "-d", "-a", "-rc4", "-K", hex, "-provider", "legacy",
                             "-provider", "default", "-in", (dir / "field.b64").string(), "-out",
                             (dir / "field.bin").string()},
                            dir / "enc.out"),
              0)
        << nettest::ReadText(dir / "enc.out");
    EXPECT_EQ(nettest::ReadText(dir / "field.bin"), nettest::Utf16Bytes(f.plain)) << f.field;
  }
}

TEST_F(SessionClient, OfflineClientSendsNothing) {
  HxHttpRequest client;
  client.SetOffline(1);
  const std::u16string url = m_service.WUrl();
  EXPECT_EQ(client.GetSession(url.c_str()), 1);
  EXPECT_EQ(client.Login(url.c_str(), u"u", u"p"), 1);
  EXPECT_EQ(client.LockFile(url.c_str(), u"a", u"b"), 0);
  EXPECT_EQ(client.UnlockFile(url.c_str(), u"a", u"b"), 0);
  EXPECT_EQ(client.Logout(url.c_str(), 0), 0);
  EXPECT_EQ(client.Alive(url.c_str()), 0);
  EXPECT_EQ(client.GetFile(url.c_str(), u"a.kvt", nullptr, 1, 1, 0, nullptr, nullptr), nullptr);
  EXPECT_TRUE(m_service.Requests().empty());
}

TEST_F(SessionClient, PlainHttpIsRefusedUnlessAllowed) {
  HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 0);
  HxHttpRequest client;
  EXPECT_EQ(client.GetSession(m_service.WUrl().c_str()), 0);
  EXPECT_EQ(client.Login(m_service.WUrl().c_str(), u"u", u"p"), 0);
  EXPECT_TRUE(m_service.Requests().empty());
}

TEST_F(SessionClient, FetchesDecipherAndTheCacheAnswersYoungCopies) {
  const std::string bytes(30000, 'm');
  m_service.Put("a.kvt", bytes);
  auto client = LoggedIn();
  for (int crypt : {1, 2, 0}) {
    int status = 0;
    std::unique_ptr<CFile> file(Get(*client, u"a.kvt", crypt, &status));
    ASSERT_NE(file, nullptr) << crypt << " status " << status;
    EXPECT_TRUE(nettest::FileBytes(file.get()) == bytes) << crypt;
  }
  // Three downloads, each stored over the same entry; the last one came from the cache.
  EXPECT_EQ(m_service.Count("getFileData=1"), 1);
  EXPECT_EQ(CacheNames(), std::vector<std::string>{"a-kvt1.kvtcp7"});
  const std::string body = m_service.Requests().back().body;
  EXPECT_NE(body.find("crypt=1&compress=1&foreground=0"), std::string::npos);
}

TEST_F(SessionClient, NoCryptSettingAndAgedCopies) {
  m_service.Put("b.kvt", "bbbb");
  HxConfWriteInt(u"HxHttpRequest", u"NoCrypt", 1);
  auto client = LoggedIn();
  std::unique_ptr<CFile> file(Get(*client, u"b.kvt", 1));
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(static_cast<HxFile*>(file.get())->IsMemory());  // a temporary file
  EXPECT_NE(m_service.Requests().back().body.find("&crypt=0&"), std::string::npos);
  // A day-old copy and a span of one day: the service is asked first.
  HxHttpRequest::SetCacheSettings(0, 1, nullptr, 0, 1);
  const std::string local = CacheDir() + "/b-kvt1.kvtcp7";
  ASSERT_TRUE(fs::exists(local));
  const timespec old[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), old, 0), 0);
  // The first copy carries no file time of the service: downloaded again,
  // now with the time the information gave.
  file.reset(Get(*client, u"b.kvt", 1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_service.Count("getFileInfo=1"), 1);
  EXPECT_EQ(m_service.Count("getFileData=1"), 2);
  ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), old, 0), 0);
  file.reset(Get(*client, u"b.kvt", 1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_service.Count("getFileInfo=1"), 2);
  EXPECT_EQ(m_service.Count("getFileData=1"), 2);  // confirmed by its file time
  EXPECT_EQ(nettest::FileBytes(file.get()), "bbbb");
  // A newer file on the service: downloaded again.
  m_service.Put("b.kvt", "new!", 5000);
  ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), old, 0), 0);
  file.reset(Get(*client, u"b.kvt", 1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(nettest::FileBytes(file.get()), "new!");
  EXPECT_EQ(m_service.Count("getFileData=1"), 3);
}

TEST_F(SessionClient, RefusedInformationDropsTheCopyAndRefusedLockStoresNothing) {
  m_service.Put("c.kvt", "cccc");
  HxConfWriteInt(u"HxHttpRequest", u"CacheSpan", 3);  // cache mode off: every fetch asks
  HxHttpRequest::ResetCacheState();
  auto client = LoggedIn();
  std::unique_ptr<CFile> file(Get(*client, u"c.kvt"));
  ASSERT_NE(file, nullptr);
  file.reset(Get(*client, u"c.kvt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_service.Count("getFileInfo=1"), 1);
  m_service.SetStatus("getFileInfo=1", "910 Refused");
  int status = 0;
  EXPECT_EQ(Get(*client, u"c.kvt", 1, &status), nullptr);
  EXPECT_EQ(status, 910);
  EXPECT_TRUE(CacheNames().empty());

  m_service.SetStatus("lockFile=1", "403 Forbidden");
  status = 0;
  EXPECT_EQ(Get(*client, u"c.kvt", 1, &status, 1), nullptr);
  EXPECT_EQ(status, 912);
  EXPECT_TRUE(CacheNames().empty());
}

TEST_F(SessionClient, CacheFileNamesAndForeignFiles) {
  m_service.Put("D:\\maps\\readme", "r");
  m_service.Put("\\data\\v1.2\\city.dat", "c");
  auto client = LoggedIn();
  fs::create_directories(CacheDir());
  // Files of another format under the first names: skipped, their numbers stay taken. Each
  // header is a session cache header but for one field: its size, its magic, its version.
  const auto header = [](uint32_t size, uint32_t magic, uint32_t version) {
    std::string h(160, '\0');
    std::memcpy(h.data(), &size, 4);
    std::memcpy(h.data() + 4, &magic, 4);
    std::memcpy(h.data() + 8, &version, 4);
    return h;
  };
  nettest::WriteText(fs::path(CacheDir()) / "readme-1.kvtcp7", header(156, 0x03B59CF7, 10201987));
  nettest::WriteText(fs::path(CacheDir()) / "readme-2.kvtcp7", header(160, 0x03B59CF8, 10201987));
  nettest::WriteText(fs::path(CacheDir()) / "readme-3.kvtcp7", header(160, 0x03B59CF7, 10201988));
  std::unique_ptr<CFile> file(Get(*client, u"D:\\maps\\readme"));
  ASSERT_NE(file, nullptr);
  HxConfWriteInt(u"HxHttpRequest", u"CacheNameFolder", 1);
  file.reset(Get(*client, u"\\data\\v1.2\\city.dat"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(CacheNames(), (std::vector<std::string>{"YdataYv1_2Y-city-dat1.kvtcp7", "readme-1.kvtcp7",
                                                     "readme-2.kvtcp7", "readme-3.kvtcp7", "readme-4.kvtcp7"}));
  // The copy is only the client's: another user gets no copy and downloads.
  auto other = LoggedIn(u"someone", u"else");
  HxConfWriteInt(u"HxHttpRequest", u"CacheNameFolder", 0);
  const int before = m_service.Count("getFileData=1");
  file.reset(Get(*other, u"D:\\maps\\readme"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_service.Count("getFileData=1"), before + 1);
}

TEST_F(SessionClient, CacheTotalAndPruning) {
  fs::create_directories(CacheDir());
  nettest::WriteText(fs::path(CacheDir()) / "old.bin", std::string(3000, 'o'));
  HxHttpRequest::ResetCacheState();
  HxHttpRequest first;
  uint32_t total = 0, count = 0;
  EXPECT_EQ(HxHttpRequest::MeasureCache(&total, &count), 3u);
  EXPECT_EQ(count, 1u);
  HxHttpRequest::SetCacheSettings(0, -1, nullptr, -1, 0);  // size 0 is not taken
  m_service.Put("d.kvt", std::string(5000, 'd'));
  HxConfWriteInt(u"HxHttpRequest", u"CacheSize", 0);
  HxHttpRequest::ResetCacheState();
  auto client = LoggedIn();
  std::unique_ptr<CFile> file(Get(*client, u"d.kvt"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(CacheNames().empty());  // the new entry and the old file pruned at once
}

// The first client of the process counts the files already in the folder: a
// 3 KiB file there and a 1 KiB entry pass a 3 KiB budget, so the older file goes.
TEST_F(SessionClient, FirstClientCountsTheFilesAlreadyInTheFolder) {
  fs::create_directories(CacheDir());
  const fs::path old = fs::path(CacheDir()) / "old.bin";
  nettest::WriteText(old, std::string(3000, 'o'));
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), past, 0), 0);
  HxConfWriteInt(u"HxHttpRequest", u"CacheSize", 3);
  HxHttpRequest::ResetCacheState();
  m_service.Put("small.kvt", std::string(500, 's'));
  auto client = LoggedIn();
  std::unique_ptr<CFile> file(Get(*client, u"small.kvt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(CacheNames(), (std::vector<std::string>{"small-kvt1.kvtcp7"}));
}

TEST_F(SessionClient, UploadsReportProgressAndTheServiceReadsThePackage) {
  auto client = LoggedIn();
  HxFile source(HxFile::typeMemory);
  std::string bytes(20000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  source.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  HxProgressLog progress;
  uint32_t status = 0;
  ASSERT_EQ(client->UploadFile(m_service.WUrl("/svc/command.ashx").c_str(), u"up.kvt", u"/maps/org.kvt", &source,
                               &progress, &status),
            1);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(progress.steps, (std::vector<std::pair<int, int>>{{0, 20000}, {8192, 20000}, {16384, 20000}}));
  EXPECT_TRUE(m_service.Uploaded() == bytes);

  ASSERT_EQ(client->UploadFileCompressed(m_service.WUrl("/svc/command.ashx").c_str(), u"up.kvt", nullptr, &source,
                                         nullptr, &status),
            1);
  std::string sealed = m_service.Uploaded();
  HxCryptEx crypt;
  const std::u16string key = client->m_strSessionKey;
  crypt.Init(key.data(), static_cast<int>(key.size() * 2));
  crypt._Decrypt(sealed.data(), static_cast<int64_t>(sealed.size()));
  std::string plain(bytes.size(), '\0');
  uLongf n = static_cast<uLongf>(plain.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &n, reinterpret_cast<const Bytef*>(sealed.data()),
                       static_cast<uLong>(sealed.size())),
            Z_OK);
  EXPECT_TRUE(plain == bytes);

  const size_t before = m_service.Requests().size();
  EXPECT_EQ(client->UploadFile(u"ftp://127.0.0.1/x", u"up.kvt", nullptr, &source, nullptr, &status), 0);
  EXPECT_EQ(m_service.Requests().size(), before);
}

TEST_F(SessionClient, SecretsNeverReachTheLogForm) {
  EXPECT_EQ(HxMaskFormSecrets(u"getFileData=1&sid=S1&file=a&ref=&crypt=1"),
            u"getFileData=1&sid=***&file=a&ref=&crypt=1");
  EXPECT_EQ(HxMaskFormSecrets(u"login=1&sid=S&user=U&passwd=P"), u"login=1&sid=***&user=***&passwd=***");
  EXPECT_EQ(HxMaskUrlSecrets(u"https://u:p@svc.example/a@b"), u"https://***@svc.example/a@b");
  EXPECT_EQ(HxMaskUrlSecrets(u"https://svc.example/a@b"), u"https://svc.example/a@b");
}

TEST_F(SessionClient, RequestFormOfANetworkSourceLogsInAndFetches) {
  m_service.Put("/maps/city.kvt", "city data");
  NetConnectParams p;
  p.SetRequestParams(m_service.WUrl().c_str(), u"user", u"pass", u"/maps/org.kvt", nullptr, 2);
  std::unique_ptr<CFile> file(p.Open(u"/maps/city.kvt", 0, nullptr));
  ASSERT_NE(file, nullptr) << p.m_nLastError;
  EXPECT_EQ(nettest::FileBytes(file.get()), "city data");
  NetConnectParams copy;
  copy.CopyFrom(p);
  EXPECT_EQ(copy.m_pHttp.get(), p.m_pHttp.get());
  file.reset(copy.Open(u"/maps/city.kvt", 0, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_service.Count("GetSession=1"), 1);
  EXPECT_EQ(m_service.Count("getFileData=1"), 1);  // the second from the cache

  m_service.SetLoginReply("PasswordNG");
  NetConnectParams refused;
  refused.SetRequestParams(m_service.WUrl().c_str(), u"user", u"bad", u"/maps/org.kvt", nullptr, 2);
  EXPECT_EQ(refused.Open(u"/maps/city.kvt", 0, nullptr), nullptr);
  EXPECT_EQ(refused.m_nLastError, NetConnectParams::kErrPassword);
}

// A fetch that brings no file, or an empty one, answers null and leaves the
// no-data code; one that works clears the code again.
TEST_F(SessionClient, FetchWithoutDataLeavesTheNoDataCode) {
  m_service.Put("/maps/empty.kvt", "");
  m_service.Put("/maps/city.kvt", "city data");
  NetConnectParams p;
  p.SetRequestParams(m_service.WUrl().c_str(), u"user", u"pass", u"/maps/org.kvt", nullptr, 2);
  const struct {
    const char16_t* path;
    bool file;
    int error;
  } cases[] = {{u"/maps/missing.kvt", false, NetConnectParams::kErrNoData},
               {u"/maps/empty.kvt", false, NetConnectParams::kErrNoData},
               {u"/maps/city.kvt", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(HxUtf8FromU16(c.path));
    std::unique_ptr<CFile> file(p.Open(c.path, 0, nullptr));
    EXPECT_EQ(file != nullptr, c.file);
    EXPECT_EQ(p.m_nLastError, c.error);
  }
}

}  // namespace

namespace {

TEST(SessionReplies, SessionIdsAndUploadPaths) {
  std::u16string id;
  EXPECT_TRUE(HxSessionIdOfReply("SID-1", id));
  EXPECT_EQ(id, u"SID-1");
  EXPECT_FALSE(HxSessionIdOfReply("", id));
  EXPECT_FALSE(HxSessionIdOfReply(std::string(1025, 's'), id));
  EXPECT_TRUE(HxSessionIdOfReply(std::string(1024, 's'), id));
  const struct {
    const char* reply;
    bool ok;
  } paths[] = {{"/upload/obj.ashx?x=1", true}, {"http://evil/x", false}, {"//evil/x", false},
               {"/a//b", false},               {"relative", false},     {"/a b", false},
               {"/a\r\nHost: x", false},       {"", false}};
  for (const auto& p : paths) {
    std::string object;
    EXPECT_EQ(HxUploadObjectOfReply(p.reply, object), p.ok) << p.reply;
  }
}

}  // namespace
