/*
 * Runs the HTTP client against small local services that record each request and answer from a
 * lambda. The tests compare the posted form fields, the returned file, the status word and the
 * progress calls with what a given reply should cause. They mostly share the global client, which
 * the fixture loads again before each test, while limits such as MaxDownloadKB are changed through
 * the settings in the middle of a test and take effect on the next download. Status words combine
 * the HTTP status, or 999 when the exchange itself failed, with 0x1000 or 0x2000 for the kind of
 * failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/NetTestKit.h"
#include "net/http/HxHttpClient.h"
#include "net/http/HxHttpClientRequest.h"
#include "support/PeakMemory.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxProgressLog.h"

using nettest::RecordingService;
using nettest::SettingsScope;

namespace {

std::string ValueOf(const std::string& body, const std::string& key) {
  for (const auto& [k, v] : nettest::SplitForm(body))
    if (k == key) return v;
  return "<none>";
}

InetTestReply Reply(const std::string& status, const std::string& body) {
  InetTestReply r;
  r.status = status;
  r.body = body;
  return r;
}

class HttpClient : public ::testing::Test {
protected:
  // m_settings is a member and so already exists when SetUp runs; the shared client therefore
  // loads its settings inside that scope.
  void SetUp() override { theHttpClient.LoadSettings(); }
  SettingsScope m_settings;
};

// Flag 0x1 does two things that belong together: it posts Compress=1 and makes the client inflate
// the reply, so the service has to deflate its body.
TEST_F(HttpClient, GetFilePostsTheFormAndInflatesTheReply) {
  const std::string plain(5000, 'k');
  RecordingService service([&](const InetTestRequest&) { return Reply("200 OK", nettest::Deflate(plain)); });
  int status = -1;
  std::u16string fetched;
  std::unique_ptr<CFile> file(theHttpClient.GetFile(service.WUrl("/svc/main.aspx").c_str(), u"", u"", 0x1,
                                                    u"maps/a b.kvt", u"maps/org.kvt", nullptr, nullptr, &fetched,
                                                    &status));
  ASSERT_NE(file, nullptr);
  // GetFile reports 0 on success, whereas Download leaves the HTTP status, such as 200. Starting
  // from -1 proves that the value was written.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fetched, u"maps/a b.kvt");
  EXPECT_EQ(nettest::FileBytes(file.get()), plain);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const InetTestRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/svc/main.aspx");
  EXPECT_NE(r.headers.find("User-Agent: Ondrivelia/KVT7\r\n"), std::string::npos) << r.headers;
  EXPECT_NE(r.headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  // Empty credentials, a path with a space and flags 0x1003: four pairs.
  const nettest::FormPairs pairs = nettest::SplitForm(r.body);
  // ASSERT, because the checks below index up to pairs[4]. The empty user and password add no
  // fields to the form.
  ASSERT_EQ(pairs.size(), 5u) << r.body;
  // The path is percent-encoded in full: the slash becomes %2F and the space %20 rather than a
  // plus sign.
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"FilePath", "maps%2Fa%20b.kvt"}));
  EXPECT_EQ(pairs[1].first, "RefPath");
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"Compress", "1"}));
  EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"KVTTYPE", "KVT"}));
  EXPECT_EQ(pairs[4].first, "TT");
  // Checked apart from the digits, since find_first_not_of also gives npos for an empty string.
  EXPECT_FALSE(pairs[4].second.empty());
  EXPECT_EQ(pairs[4].second.find_first_not_of("0123456789"), std::string::npos);
}

// With no path given, the client first posts QueryDefaultFile=1 and then downloads the file that
// the reply names. That name is also what the caller gets back in fetched.
TEST_F(HttpClient, DefaultFileIsAskedForFirst) {
  RecordingService service([](const InetTestRequest& r) {
    // The length 21 counts 16 characters of path, the zero byte and "junk". The name must end at
    // the zero byte, so "junk" may not show up in the second request.
    if (ValueOf(r.body, "QueryDefaultFile") == "1") return Reply("200 OK", std::string("data/default.kvt\0junk", 21));
    return Reply("200 OK", "payload");
  });
  std::u16string fetched;
  std::unique_ptr<CFile> file(theHttpClient.GetFile(service.WUrl("/svc").c_str(), nullptr, nullptr, 0, nullptr,
                                                    nullptr, nullptr, nullptr, &fetched, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(nettest::FileBytes(file.get()), "payload");
  EXPECT_EQ(fetched, u"data/default.kvt");
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(ValueOf(requests[0].body, "KVTTYPE"), "KVT");
  EXPECT_NE(ValueOf(requests[0].body, "TT"), "<none>");
  EXPECT_EQ(ValueOf(requests[1].body, "FilePath"), "data%2Fdefault.kvt");
}

// The low part of the word is the HTTP status. 0x2000 marks a download that gave no usable body
// and 0x1000 a body that would not inflate, so the cases give 8392, 8596 and 4296.
TEST_F(HttpClient, StatusWordsOfFailedDownloads) {
  struct Case {
    const char* status;
    std::string body;
    uint32_t flags;
    int word;
  };
  const Case cases[] = {
      {"200 OK", "", 0, 200 | 0x2000},                 // no body
      {"404 Not Found", "missing", 0, 404 | 0x2000},   // another status: the body is not read
      {"200 OK", "not a zlib stream", 0x1, 200 | 0x1000},
  };
  for (const Case& c : cases) {
    RecordingService service([&](const InetTestRequest&) { return Reply(c.status, c.body); });
    int status = 0;
    std::unique_ptr<CFile> file(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, c.flags, u"f",
                                                       nullptr, nullptr, nullptr, &status));
    EXPECT_EQ(file, nullptr) << c.status;
    EXPECT_EQ(status, c.word) << c.status;
  }
}

TEST_F(HttpClient, ServerDownAndLimitsFailTheFetch) {
  int status = 0;
  std::unique_ptr<CFile> file;
  // Nothing is expected to listen on port 1, so the connection fails. As no HTTP status ever
  // arrives, 999 takes its place.
  file.reset(theHttpClient.Download(u"http://127.0.0.1:1/s", nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr,
                                    &status));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(status, 999 | 0x2000);
  EXPECT_FALSE(theHttpClient.GetLastError().empty());

  // MaxDownloadKB caps the reply and its inflation alike.
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 64);
  // 200 KiB is over the 64 KiB cap. Sent as it is, it breaks the cap during the transfer;
  // deflated, it arrives whole and breaks the cap when inflated. The two status words below tell
  // these apart.
  const std::string big(200 << 10, 'z');
  RecordingService service([&](const InetTestRequest& r) {
    return Reply("200 OK", ValueOf(r.body, "Compress") == "1" ? nettest::Deflate(big) : big);
  });
  file.reset(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr,
                                    &status));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(status, 999 | 0x2000);
  file.reset(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0x1, u"f", nullptr, nullptr,
                                    nullptr, &status));
  EXPECT_EQ(file, nullptr);  // 200 KiB of inflation from a small reply
  EXPECT_EQ(status, 200 | 0x1000);
  // Lifts the cap again, so that the next failure can come from the host rule alone.
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 262144);

  // A host outside AllowedHosts is never asked.
  HxConfWriteString(u"Inet", u"AllowedHosts", u".example.org");
  file.reset(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr,
                                    &status));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(status, 999 | 0x2000);
  // The two requests are the plain and the compressed download above; the attempt with the host
  // not allowed added none.
  EXPECT_EQ(service.Requests().size(), 2u);
  HxConfWriteString(u"Inet", u"AllowedHosts", u"");
}

// Login and the lock calls return 1 for a 200 reply, even with an empty body, and 0 for the 403
// given to UnlockFile. The ftp and empty URLs fail without a request, which the count of five
// further down depends on.
TEST_F(HttpClient, ServiceRequestsAndKeepAlive) {
  RecordingService service([](const InetTestRequest& r) {
    return Reply(r.body.find("UnlockFile") != std::string::npos ? "403 Forbidden" : "200 OK", "");
  });
  const std::u16string url = service.WUrl("/svc");
  EXPECT_EQ(theHttpClient.Login(url.c_str(), u"hanako", u"pw"), 1);
  EXPECT_EQ(theHttpClient.LockFile(url.c_str(), nullptr, nullptr, u"a.kvt", u"b.kvt"), 1);
  EXPECT_EQ(theHttpClient.UnlockFile(url.c_str(), nullptr, nullptr, u"a.kvt", u"b.kvt"), 0);
  EXPECT_EQ(theHttpClient.Login(u"ftp://127.0.0.1/", u"u", u"p"), 0);
  EXPECT_EQ(theHttpClient.Login(u"", u"u", u"p"), 0);
  // With 1 as the second argument the call waits and returns the HTTP status, or 999 if nobody
  // answers. With 0 it returns 1 at once and the request is sent from another thread.
  EXPECT_EQ(theHttpClient.SendAlive(url.c_str(), 1), 200);
  EXPECT_EQ(theHttpClient.SendAlive(u"http://127.0.0.1:1/svc", 1), 999);
  EXPECT_EQ(theHttpClient.SendAlive(url.c_str(), 0), 1);
  // Waits up to 2 seconds (200 times 10 ms) for the request from that thread. The five are Login,
  // LockFile, UnlockFile and two keep-alives.
  for (int i = 0; i < 200 && service.Requests().size() < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(nettest::SplitForm(requests[0].body).size(), 3u);  // User, Passwd, Login
  EXPECT_EQ(ValueOf(requests[0].body, "Login"), "1");
  // The user name must not appear in the form as plain text.
  EXPECT_EQ(requests[0].body.find("hanako"), std::string::npos);
  EXPECT_EQ(ValueOf(requests[1].body, "LockFile"), "1");
  // Unlike a download, a lock request carries neither the TT nor the KVTTYPE field.
  EXPECT_EQ(ValueOf(requests[1].body, "TT"), "<none>");
  EXPECT_EQ(ValueOf(requests[1].body, "KVTTYPE"), "<none>");
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].target, "/svc?ALIVE=1");
  }
  // Give the keep-alive thread time to delete its request.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Records the calls that the base class does not keep in the form needed here; steps and texts,
// which the tests also read, come from HxProgressLog.
class CountingProgress : public HxProgressLog {
public:
  void SetTotalUnknown() override { ++unknown; }
  void SetCaption(const std::u16string& text) override { captions.push_back(text); }
  void SetMessage(const std::u16string& text) override { messages.push_back(text); }
  int unknown = 0;
  std::vector<std::u16string> captions, messages;
};

class StoppingProgress : public CountingProgress {
public:
  // Returning 1 asks the client to stop. The position is not passed on to the base class, so steps
  // stays empty for this type.
  int Step(int, int) override { return 1; }
};

TEST_F(HttpClient, ProgressOfKnownAndUnknownLengths) {
  const std::string payload(3 << 20, 'p');
  // The service reads this by reference, so clearing it later makes the same service leave out the
  // length.
  bool withLength = true;
  RecordingService service([&](const InetTestRequest&) {
    InetTestReply r = Reply("200 OK", payload);
    r.sendLength = withLength;
    return r;
  });
  {
    CountingProgress progress;
    std::unique_ptr<CFile> file(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f",
                                                       nullptr, nullptr, &progress, nullptr));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(progress.unknown, 0);
    ASSERT_FALSE(progress.steps.empty());
    // The last step must reach the full length: 3145728 of 3145728 bytes.
    EXPECT_EQ(progress.steps.back(), std::make_pair(3 << 20, 3 << 20));
  }
  {
    // A progress object that answers a position with "stop" abandons the request.
    StoppingProgress stop;
    int status = 0;
    std::unique_ptr<CFile> file(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f",
                                                       nullptr, nullptr, &stop, &status));
    EXPECT_EQ(file, nullptr);
    // The status line had already arrived when the progress object stopped the transfer, so the
    // word holds 200 and not 999.
    EXPECT_EQ(status, 200 | 0x2000);
  }
  {
    // Without a length: told once, then the running kilobytes as text.
    withLength = false;
    CountingProgress progress;
    std::unique_ptr<CFile> file(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f",
                                                       nullptr, nullptr, &progress, nullptr));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), payload.size());
    EXPECT_EQ(progress.unknown, 1);
    EXPECT_TRUE(progress.steps.empty());
    ASSERT_FALSE(progress.texts.empty());
    // 3 MiB are 3072 KB; the two leading spaces are part of the text.
    EXPECT_EQ(progress.texts.back(), u"  3072 KB");
  }
  // Inflating shows its caption.
  CountingProgress decompress;
  RecordingService zipped([&](const InetTestRequest&) { return Reply("200 OK", nettest::Deflate("abc")); });
  std::unique_ptr<CFile> file(theHttpClient.Download(zipped.WUrl("/s").c_str(), nullptr, nullptr, 0x1, u"f", nullptr,
                                                     nullptr, &decompress, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(nettest::FileBytes(file.get()), "abc");
  ASSERT_EQ(decompress.captions.size(), 1u);
  // The caption depends on the language in use, so either wording is accepted.
  EXPECT_TRUE(decompress.captions[0] == u"Decompressing..." ||
              decompress.captions[0] == u"ダウンロードファイルを解凍中．．．");
}

// With the in-memory size set to 1 MiB: a reply announced as larger goes
// straight into the temporary reply file, one without a length moves there
// when it outgrows memory, and a smaller one stays in a memory buffer of
// exactly the announced length.
TEST_F(HttpClient, LargeRepliesGoIntoTheReplyFile) {
  // The limit belongs to the class and not to one client, so it would carry over into later tests.
  // The destructor sets it back to 0 on each way out, including the early return of a failed
  // ASSERT.
  struct InMemoryLimit {
    InMemoryLimit() { HxHttpClient::SetReplyInMemoryForTest(1 << 20); }
    ~InMemoryLimit() { HxHttpClient::SetReplyInMemoryForTest(0); }
  } limit;
  // The limit is inclusive: exactly 1 MiB stays in memory, while one byte more goes into the file.
  // The cases without a length reach the same outcome by counting what arrives.
  const struct {
    size_t bytes;
    bool sendLength, inFile;
  } cases[] = {
      {3 << 20, true, true}, {3 << 20, false, true}, {(1 << 20) + 1, true, true},
      {1 << 20, true, false}, {512 << 10, true, false}, {512 << 10, false, false},
  };
  for (const auto& c : cases) {
    std::string payload(c.bytes, '\0');
    // The i / 4099 term shifts the pattern from block to block: byte 4099 is 138 instead of 137. A
    // piece lost or put in the wrong place while the reply moves from memory to the file would
    // therefore show.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 131 + i / 4099);
    RecordingService service([&](const InetTestRequest&) {
      InetTestReply r = Reply("200 OK", payload);
      r.sendLength = c.sendLength;
      return r;
    });
    int status = 0;
    std::unique_ptr<CFile> file(theHttpClient.Download(service.WUrl("/s").c_str(), nullptr, nullptr, 0, u"f",
                                                       nullptr, nullptr, nullptr, &status));
    ASSERT_NE(file, nullptr) << c.bytes << " " << c.sendLength;
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(nettest::FileBytes(file.get()) == payload) << c.bytes << " " << c.sendLength;
    // The type tells where the reply ended up: an HxFile that is not a memory file, or an
    // HxMemFile.
    const auto* hx = dynamic_cast<const HxFile*>(file.get());
    const auto* memory = dynamic_cast<const HxMemFile*>(file.get());
    if (c.inFile) {
      EXPECT_TRUE(hx && !hx->IsMemory()) << c.bytes << " " << c.sendLength;
    } else {
      ASSERT_NE(memory, nullptr) << c.bytes << " " << c.sendLength;
      // Checked only with an announced length, since otherwise the client cannot know the size in
      // advance.
      if (c.sendLength) EXPECT_EQ(memory->GetBufferSize(), c.bytes);
    }
  }
}

// A reply that never ends is refused at the download cap with at most the
// cap (and a small constant) in memory, and a slow one by the total time.
TEST_F(HttpClient, EndlessAndTricklingRepliesEndWithinTheirLimits) {
  constexpr int kCapKiB = 32 * 1024;
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", kCapKiB);
  RecordingService endless(InetTestEndless);
  auto download = [&](const std::u16string& url, int* status) {
    return std::unique_ptr<CFile>(
        theHttpClient.Download(url.c_str(), nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr, status));
  };
  // The first callable is the endless download, and its answer says whether a file came back. The
  // second performs the same kind of download with a tiny reply.
  const testproc::PeakGrowth peak = testproc::PeakGrowthOf(
      [&] {
        int status = 0;
        return download(endless.WUrl("/s"), &status) != nullptr;
      },
      [&] {
        RecordingService small([](const InetTestRequest&) { return Reply("200 OK", "small"); });
        int status = 0;
        download(small.WUrl("/s"), &status);
      });
  ASSERT_TRUE(peak.ran);
  EXPECT_FALSE(peak.answer) << "refused at the cap";
  // 32 MiB for the cap plus 16 MiB of allowance gives 48 MiB. Both terms are widened to 64 bits
  // before they are shifted.
  EXPECT_LT(peak.bytes, (int64_t{kCapKiB} << 10) + (int64_t{16} << 20)) << "peak rise " << (peak.bytes >> 20) << " MiB";

  HxConfWriteInt(u"Inet", u"TotalTimeout", 1000);
  // With a minimum of 0 no speed is too low, so the total time has to end the slow reply. The
  // check for "TotalTimeout" in the error text confirms which limit it was.
  HxConfWriteInt(u"Inet", u"MinSpeed", 0);
  RecordingService trickle(InetTestTrickle);
  int status = 0;
  EXPECT_EQ(download(trickle.WUrl("/s"), &status), nullptr);
  EXPECT_EQ(status, 999 | 0x2000);
  EXPECT_NE(theHttpClient.GetLastError().find(u"TotalTimeout"), std::u16string::npos);
  // Raises the cap and restores stricter time and speed values once both limits have been tried.
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 262144);
  HxConfWriteInt(u"Inet", u"TotalTimeout", 20000);
  HxConfWriteInt(u"Inet", u"MinSpeed", 1024);
}

TEST_F(HttpClient, AgentNameAndLoading) {
  EXPECT_EQ(theHttpClient.GetAgentName(), u"Ondrivelia/KVT7");
  theHttpClient.SetAgentName(u"Other/1");
  EXPECT_EQ(theHttpClient.GetAgentName(), u"Other/1");
  // Null brings back the default name. It also matters to other tests, since the client is shared
  // and GetFilePostsTheFormAndInflatesTheReply expects that name in its User-Agent header.
  theHttpClient.SetAgentName(nullptr);
  EXPECT_EQ(theHttpClient.GetAgentName(), u"Ondrivelia/KVT7");
  EXPECT_TRUE(theHttpClient.IsLoaded());
  HxHttpClient fresh;  // not loaded: nothing is sent
  EXPECT_EQ(fresh.Download(u"http://127.0.0.1:1/", nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr, nullptr),
            nullptr);
  int status = 5;
  EXPECT_EQ(fresh.GetFile(u"http://127.0.0.1:1/", nullptr, nullptr, 0, u"f", nullptr, nullptr, nullptr, nullptr,
                          &status),
            nullptr);
  // The 5 is still there: a client that was not loaded returns before it writes a status, so
  // callers cannot rely on the word in that case.
  EXPECT_EQ(status, 5);
  // The result is 0, not the 999 that a loaded client gives for the same unreachable port, which
  // shows that no connection was tried.
  EXPECT_EQ(fresh.SendAlive(u"http://127.0.0.1:1/", 1), 0);
  // Releasing a null file must simply return; the test would crash here otherwise.
  HxReleaseFile(nullptr);
}

}  // namespace
