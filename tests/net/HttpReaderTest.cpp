#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "net/NetTestKit.h"
#include "support/ChildProcess.h"
#include "net/http/HttpReader.h"
#include "net/http/HxUrlEncode.h"
#include "util/HxCrypt.h"
#include "util/HxFile.h"
#include "util/HxProgressLog.h"

using nettest::RecordingService;
using nettest::SettingsScope;

namespace {

InetTestReply Reply(const std::string& status, const std::string& body, bool sendLength = true) {
  InetTestReply r;
  r.status = status;
  r.body = body;
  r.sendLength = sendLength;
  return r;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// The bytes enciphered as the service does: the UTF-16 bytes of the key.
std::string Encipher(const std::string& plain, const std::u16string& key, int mode) {
  HxCryptEx crypt;
  const int n = static_cast<int>(key.size() * 2);
  if (mode == HttpReader::kCryptEx)
    crypt.Init(key.data(), n);
  else
    crypt.InitScrambler(key.data(), n);
  std::string out = plain;
  crypt._Encrypt(out.data(), static_cast<int64_t>(out.size()), static_cast<int64_t>(out.size()));
  return out;
}

bool HasHeader(const InetTestRequest& r, const std::string& name) {
  std::string lower = r.headers;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\n" + name + ":") != std::string::npos || lower.rfind(name + ":", 0) == 0;
}

class ProgressRecord : public HxProgressLog {
public:
  void SetMessage(const std::u16string& text) override { messages.push_back(text); }
  int IsCancelled() override { return cancelAfterSteps > 0 && ++polls >= cancelAfterSteps; }
  std::vector<std::u16string> messages;
  int cancelAfterSteps = 0;
  int polls = 0;
};

class Reader : public ::testing::Test {
protected:
  SettingsScope m_settings;
};

TEST_F(Reader, GetSendsTheAgentOnlyAndPostAddsCharsetAndFormType) {
  RecordingService service([](const InetTestRequest&) { return Reply("200 OK", "x"); });
  struct Case {
    const char16_t* agent;
    const char16_t* body;
    bool agentHeader, charset;
  } cases[] = {{u"KvtHxHttpRequest.7", u"", true, false},
               {u"", u"", false, false},
               {u"KvtHxHttpRequest.7", u"GetSession=1", true, true}};
  for (const Case& c : cases) {
    HttpReader reader(c.agent, nullptr, nullptr);
    reader.m_strUrl = service.WUrl("/svc");
    reader.m_strPostData = c.body;
    HxFile target(HxFile::typeMemory);
    EXPECT_EQ(reader.Request(&target, nullptr), 1);
  }
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(HasHeader(requests[i], "user-agent"), cases[i].agentHeader) << i << requests[i].headers;
    EXPECT_EQ(HasHeader(requests[i], "accept-charset"), cases[i].charset) << i << requests[i].headers;
  }
  EXPECT_NE(requests[0].headers.find("User-Agent: KvtHxHttpRequest.7\r\n"), std::string::npos);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body, "GetSession=1");
  EXPECT_NE(requests[2].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
}

TEST_F(Reader, StatusWithoutTargetAndOtherStatusesReadNoBody) {
  RecordingService service([](const InetTestRequest& r) {
    return r.target == "/gone" ? Reply("404 Not Found", "nope") : Reply("200 OK", std::string(100000, 'b'));
  });
  HttpReader reader(u"a", nullptr, nullptr);
  reader.m_strUrl = service.WUrl("/ok");
  EXPECT_EQ(reader.Request(nullptr, nullptr), 1);
  EXPECT_EQ(reader.m_nStatus, 200);
  EXPECT_EQ(reader.m_nReadBytes, 0);

  HttpReader missing(u"a", nullptr, nullptr);
  missing.m_strUrl = service.WUrl("/gone");
  HxFile target(HxFile::typeMemory);
  EXPECT_EQ(missing.Request(&target, nullptr), 0);
  EXPECT_EQ(missing.m_nStatus, 404);
  EXPECT_EQ(target.GetLength(), 0u);
}

TEST_F(Reader, UrlsThatAreNotHttpSendNothing) {
  for (const char16_t* url : {u"ftp://127.0.0.1/a", u"file:///etc/passwd", u"", u"http:/x"}) {
    HttpReader reader(u"a", nullptr, nullptr);
    reader.m_strUrl = url;
    EXPECT_EQ(reader.CanRun(), 0);
    EXPECT_EQ(reader.Request(nullptr, nullptr), 0);
    EXPECT_EQ(reader.m_nStatus, 0);
  }
}

TEST_F(Reader, EncipheredRepliesDecipherWithAndWithoutLength) {
  const std::u16string key = u"session-id-and-constant";
  const std::string plain = Pattern(200000);
  for (int mode : {HttpReader::kCryptEx, HttpReader::kScrambled}) {
    for (bool length : {true, false}) {
      const std::string wire = Encipher(plain, key, mode);
      RecordingService service([&](const InetTestRequest&) { return Reply("200 OK", wire, length); });
      HttpReader reader(u"a", nullptr, nullptr);
      reader.m_strUrl = service.WUrl("/f");
      reader.m_strPostData = u"getFileData=1";
      reader.m_nCryptMode = mode;
      reader.m_strCryptKey = key;
      HxFile target(HxFile::typeMemory);
      ASSERT_EQ(reader.Request(&target, nullptr), 1) << mode << length;
      EXPECT_EQ(reader.m_nReadBytes, static_cast<int>(plain.size()));
      EXPECT_TRUE(nettest::FileBytes(&target) == plain) << "mode " << mode << " length " << length;
    }
  }
}

TEST_F(Reader, CompressedEncipheredReplyIsInflatedAtTheEnd) {
  const std::u16string key = u"k";
  const std::string plain = Pattern(50000);
  const std::string wire = Encipher(nettest::Deflate(plain), key, HttpReader::kCryptEx);
  RecordingService service([&](const InetTestRequest&) { return Reply("200 OK", wire, false); });
  HttpReader reader(u"a", nullptr, nullptr);
  reader.m_strUrl = service.WUrl("/f");
  reader.m_nCryptMode = HttpReader::kCryptEx;
  reader.m_strCryptKey = key;
  reader.m_bCompressed = 1;
  HxFile target(HxFile::typeMemory);
  ASSERT_EQ(reader.Request(&target, nullptr), 1);
  EXPECT_TRUE(nettest::FileBytes(&target) == plain);
}

TEST_F(Reader, RepliesThatDoNotInflateWholeFail) {
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 64);
  const std::string bomb = nettest::Deflate(std::string(1 << 20, 'z'));  // about 1 KiB
  ASSERT_LT(bomb.size(), 2048u);
  const std::string cut = nettest::Deflate(Pattern(50000));
  const struct {
    std::string wire;
    int status;
  } cases[] = {{bomb, 12004}, {"not a zlib stream", 200}, {cut.substr(0, cut.size() / 2), 200}};
  for (const auto& c : cases) {
    RecordingService service([&](const InetTestRequest&) { return Reply("200 OK", c.wire); });
    HttpReader reader(u"a", nullptr, nullptr);
    reader.m_strUrl = service.WUrl("/f");
    reader.m_bCompressed = 1;
    HxFile target(HxFile::typeMemory);
    EXPECT_EQ(reader.Request(&target, nullptr), 0) << c.status;
    EXPECT_EQ(reader.m_nStatus, c.status);
    EXPECT_EQ(target.GetLength(), 0u);  // nothing of a cut reply is handed on
  }
}

TEST_F(Reader, ReplyWithoutLengthShowsKilobytesAndCancelKeepsWhatArrived) {
  RecordingService service([](const InetTestRequest&) { return Reply("200 OK", std::string(150000, 'q'), false); });
  ProgressRecord progress;
  HttpReader reader(u"a", nullptr, nullptr);
  reader.m_strUrl = service.WUrl("/f");
  HxFile target(HxFile::typeMemory);
  ASSERT_EQ(reader.Request(&target, &progress), 1);
  ASSERT_FALSE(progress.texts.empty());
  EXPECT_EQ(progress.texts.back(), u"  146 KB");
  ASSERT_FALSE(progress.messages.empty());
  EXPECT_EQ(progress.messages.front(), u"HTTP_QUERY_CONTENT_LENGTH 0");

  ProgressRecord cancel;
  cancel.cancelAfterSteps = 1;
  HttpReader stopped(u"a", nullptr, nullptr);
  stopped.m_strUrl = service.WUrl("/f");
  HxFile part(HxFile::typeMemory);
  EXPECT_EQ(stopped.Request(&part, &cancel), 1);
  EXPECT_GT(part.GetLength(), 0u);
  EXPECT_LT(part.GetLength(), 150000u);
  EXPECT_EQ(static_cast<uint64_t>(stopped.m_nReadBytes), part.GetLength());
}

TEST_F(Reader, ProgressThatAsksToStopAbandonsTheRun) {
  RecordingService service([](const InetTestRequest&) { return Reply("200 OK", std::string(300000, 'q')); });
  HxProgressLog progress(1);
  HttpReader reader(u"a", nullptr, nullptr);
  reader.m_strUrl = service.WUrl("/f");
  HxFile target(HxFile::typeMemory);
  EXPECT_EQ(reader.Request(&target, &progress), 0);
  ASSERT_FALSE(progress.steps.empty());
  EXPECT_EQ(progress.steps[0].second, 300000);
}

TEST_F(Reader, TransportFailuresGiveInternetErrorNumbers) {
  InetTestServer server;  // "/hang" never answers
  HttpReader silent(u"a", nullptr, nullptr);
  silent.m_strUrl = HxU16FromUtf8(server.Url("/hang"));
  HxFile target(HxFile::typeMemory);
  ProgressRecord progress;
  EXPECT_EQ(silent.Request(&target, &progress), 0);
  EXPECT_EQ(silent.m_nStatus, 12002);
  EXPECT_FALSE(progress.messages.empty());

  HttpReader refused(u"a", nullptr, nullptr);
  const int closedPort = [] {
    InetTestServer gone;
    return gone.Port();
  }();
  refused.m_strUrl = u"http://127.0.0.1:" + HxU16FromUtf8(std::to_string(closedPort)) + u"/x";
  EXPECT_EQ(refused.Request(&target, nullptr), 0);
  EXPECT_EQ(refused.m_nStatus, 12029);

  HttpReader loop(u"a", nullptr, nullptr);
  loop.m_strUrl = HxU16FromUtf8(server.Url("/loop"));
  EXPECT_EQ(loop.Request(&target, nullptr), 0);
  EXPECT_EQ(loop.m_nStatus, 12156);

  HxConfWriteString(u"Inet", u"AllowedHosts", u"example.org");
  RecordingService service([](const InetTestRequest&) { return Reply("200 OK", "x"); });
  HttpReader denied(u"a", nullptr, nullptr);
  denied.m_strUrl = service.WUrl("/x");
  EXPECT_EQ(denied.Request(&target, nullptr), 0);
  EXPECT_EQ(denied.m_nStatus, 12004);
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(Reader, HttpAuthenticationAnswersTheChallenge) {
  RecordingService service([](const InetTestRequest& r) {
    // "user:secret" in base64.
    if (r.headers.find("Authorization: Basic dXNlcjpzZWNyZXQ=") != std::string::npos) return Reply("200 OK", "in");
    InetTestReply challenge = Reply("401 Unauthorized", "");
    challenge.extraHeaders = "WWW-Authenticate: Basic realm=\"svc\"\r\n";
    return challenge;
  });
  HttpReader reader(u"a", u"user", u"secret");
  reader.m_strUrl = service.WUrl("/x");
  HxFile target(HxFile::typeMemory);
  EXPECT_EQ(reader.Request(&target, nullptr), 1);
  EXPECT_EQ(nettest::FileBytes(&target), "in");
}

TEST_F(Reader, StartedReadersDeleteThemselvesAndTheirNumberIsCapped) {
  HxConfWriteInt(u"Inet", u"ReadTimeout", 1000);
  InetTestServer server;
  int started = 0;
  for (int i = 0; i < 5; ++i) {
    auto reader = std::make_unique<HttpReader>(u"a", nullptr, nullptr);
    reader->m_strUrl = HxU16FromUtf8(server.Url("/hang"));
    reader->m_bAutoDelete = 1;
    if (reader->Start(nullptr)) {
      reader.release();  // the thread owns it
      ++started;
    }
  }
  EXPECT_EQ(started, 4);
  // The threads end with the read time-out and free their places.
  RecordingService service([](const InetTestRequest&) { return Reply("200 OK", "x"); });
  auto reader = std::make_unique<HttpReader>(u"a", nullptr, nullptr);
  reader->m_strUrl = service.WUrl("/alive");
  reader->m_strPostData = u"alive=1";
  reader->m_bAutoDelete = 1;
  int started5th = 0;
  for (int i = 0; i < 200 && !started5th; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    started5th = reader->Start(nullptr);
  }
  ASSERT_EQ(started5th, 1);
  reader.release();
  for (int i = 0; i < 100 && service.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].body, "alive=1");
}

// Started readers are threads of the process, which waits for them at its
// end: none still runs while the exit handlers, and the leak check after
// them, do. Run by a process of its own (the program again, this test alone),
// which starts a reader on a server that never answers and ends at once; a
// handler registered before the reader's thread counts the threads left.
void ExitWithTheThreadsLeft() { ::_exit(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}) == 1 ? 0 : 3); }

TEST_F(Reader, StartedReaderIsWaitedForAtTheEndOfTheProcess) {
  if (const char* port = std::getenv("KVT_READER_EXIT_PORT")) {
    HxConfWriteInt(u"Inet", u"ReadTimeout", 500);
    std::atexit(ExitWithTheThreadsLeft);
    auto reader = std::make_unique<HttpReader>(u"a", nullptr, nullptr);
    reader->m_strUrl = u"http://127.0.0.1:" + HxU16FromUtf8(port) + u"/never";
    reader->m_bAutoDelete = 1;
    if (!reader->Start(nullptr)) ::_exit(2);
    reader.release();  // the thread owns it
    std::exit(0);
  }
  testproc::SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  const std::filesystem::path output = m_settings.Dir().Path("child.txt");
  const int status = testproc::Run({std::filesystem::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=Reader.StartedReaderIsWaitedForAtTheEndOfTheProcess"},
                                   output, {"KVT_READER_EXIT_PORT=" + std::to_string(silent.Port())});
  std::ifstream in(output);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << "3: a thread still ran at exit\n" << log;
}

TEST(ReaderHelpers, Utf8UrlEncoding) {
  std::u16string out = u"old";
  EXPECT_EQ(HxUrlEncodeUtf8(out, u"a b"), u"a%20b");
  EXPECT_EQ(HxUrlEncodeUtf8(out, u"*-._"), u"*-._");
  EXPECT_EQ(HxUrlEncodeUtf8(out, u"\u5730/"), u"%E5%9C%B0%2F");
  EXPECT_EQ(HxUrlEncodeUtf8(out, nullptr), u"");
  EXPECT_EQ(HxUrlEncodeUtf8(out, u""), u"");
}

TEST(ReaderHelpers, FileInformationReply) {
  struct Case {
    const char* xml;
    int result, parsed;
    uint64_t time, size;
  } cases[] = {
      {"<?xml version=\"1.0\"?><File FileTime=\"132000000000000000\" FileSize=\"4097\"/>", 1, 1, 132000000000000000ull,
       4097},
      {"<file FileTime=\"5\" FileSize=\"6\"/>", 1, 1, 5, 6},
      {"<Info FileTime=\"5\" FileSize=\"6\"/>", 1, 1, 0, 0},
      {"<File filetime=\"5\" FileSize=\"6\"/>", 1, 1, 0, 6},
      {"not xml at all", 0, 0, 0, 0},
      {"<!DOCTYPE r [<!ENTITY a \"aaaa\">]><File FileTime=\"5\" FileSize=\"6\"/>", 0, 0, 0, 0},
      {"<!doctype r><File FileTime=\"5\"/>", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FileInfoReply reply;
    EXPECT_EQ(ParseFileInfoReply(reply, c.xml, std::strlen(c.xml)), c.result) << c.xml;
    EXPECT_EQ(reply.bParsed, c.parsed) << c.xml;
    EXPECT_EQ(reply.ftFile, c.time) << c.xml;
    EXPECT_EQ(reply.nFileSize, c.size) << c.xml;
  }
}

TEST(ReaderHelpers, PositionedReadsAndTerminatedTexts) {
  HxFile file(HxFile::typeMemory);
  file.Write("HEAD", 4);
  EXPECT_EQ(WriteTextZ(&file, u"url"), 8);
  EXPECT_EQ(WriteTextZ(&file, u""), 0);
  std::string bytes = "x";
  std::u16string text = u"x";
  EXPECT_EQ(ReadBytesAt(&file, 0, 4, bytes), 0);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadTextAt(&file, 0, 8, text), 0);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(ReadTextAt(&file, 4, 8, text), 3);
  EXPECT_EQ(text, u"url");
  EXPECT_EQ(ReadBytesAt(&file, 2, 4, bytes), 4);
  EXPECT_EQ(bytes, std::string("AD") + std::string("u\0", 2));
  // A count past the end reads what is there.
  EXPECT_EQ(ReadBytesAt(&file, 10, 1000, bytes), 2);
  EXPECT_EQ(ReadBytesAt(&file, 12, 4, bytes), 0);
}

}  // namespace
