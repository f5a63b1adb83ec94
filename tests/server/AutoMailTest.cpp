// Pages' mail: the SMTP dialogue byte for byte against a scripted server
// thread (with its failure codes, a silent server and a dropped connection),
// a real SMTP server (aiosmtpd) receiving the message as a mail reader reads
// it (content types, charsets, encoded subjects, line ends that try to end
// the message early), and the refusals of header injection, of addresses
// that are not plain and of servers the settings do not allow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AutoTestKit.h"
#include "server/AutoMail.h"
#include "support/PinnedZone.h"
#include "support/SmtpServer.h"
#include "util/HxConf.h"
#include "util/net/HxRoadFetch.h"

using namespace autotest;

namespace {

// A loopback server that greets with `greeting` and answers each command
// line (and the message, at its final ".") with the next code of `codes`;
// a code of 0 drops the connection instead, and an empty greeting keeps
// silent. Everything received is kept.
class ScriptedSmtp {
public:
  ScriptedSmtp(std::string greeting, std::vector<std::string> codes)
      : m_greeting(std::move(greeting)), m_codes(std::move(codes)) {
    m_listen = testsmtp::ListenOnLoopback(&port, 4);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedSmtp() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  std::string Received() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_received;
  }
  int port = 0;

private:
  void Serve() {
    const int fd = testsmtp::AcceptUnless(m_listen, m_stop);
    if (fd < 0) return;
    if (!m_greeting.empty()) ::send(fd, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
    size_t next = 0;
    bool inData = false;
    std::string pending;
    char buffer[4096];
    pollfd c{fd, POLLIN, 0};
    while (next < m_codes.size()) {
      if (::poll(&c, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      m_received.append(buffer, static_cast<size_t>(n));
      pending.append(buffer, static_cast<size_t>(n));
      // One answer per complete command line, or per message at its end.
      for (;;) {
        size_t end = inData ? pending.find("\r\n.\r\n") : pending.find("\r\n");
        if (end == std::string::npos) break;
        end += inData ? 5 : 2;
        const std::string line = pending.substr(0, end);
        pending.erase(0, end);
        const std::string& code = m_codes[next++];
        if (code == "0") {
          ::close(fd);
          return;
        }
        inData = line == "DATA\r\n" && code == "354";
        ::send(fd, (code + " ok\r\n").data(), code.size() + 5, MSG_NOSIGNAL);
        if (next >= m_codes.size()) break;
      }
    }
    // Wait for the client to close before closing (it reads the last reply first).
    ::poll(&c, 1, 2000);
    ::close(fd);
  }
  std::string m_greeting;
  std::vector<std::string> m_codes;
  int m_listen = -1;
  std::atomic<bool> m_stop{false};  // set by the test thread, read by the server thread
  std::string m_received;
  std::thread m_thread;
};

SmtpOptions Options(int port, int timeoutMs = 5000) {
  SmtpOptions o;
  o.port = port;
  o.timeoutMs = timeoutMs;
  return o;
}

// Settings in a file of the test's own, dropped afterwards.
class MailSettings {
public:
  MailSettings(const std::string& dir, int port) {
    const std::string ini = dir + "/mail.ini";
    std::ofstream(ini) << "[Mail]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=" << port << "\r\nSmtpTimeout=5\r\n";
    HxConfSetTarget(U16(ini).c_str());
  }
  ~MailSettings() { HxConfSetTarget(nullptr); }
};

// A loopback port that listens and never answers: a client that connects
// leaves a connection waiting in its queue.
class SilentListener {
public:
  SilentListener() {
    m_fd = testsmtp::ListenOnLoopback(&port, 16);
  }
  ~SilentListener() { ::close(m_fd); }
  bool Connected() const {
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  int port = 0;

private:
  int m_fd = -1;
};

// aiosmtpd for one test, with the settings naming it.
class AutoMailRealServer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(smtpd.Ready()) << "aiosmtpd did not start (scripts/install-deps.sh installs python3-aiosmtpd): "
                               << smtpd.Log();
  }
  // SendMailEx from a page; `contentType` left out when it is null.
  bool Send(const char16_t* subject, const char16_t* body, const VARIANT* contentType) {
    std::vector<VARIANT> args{Text(u"map@example.org"), Text(u"user@example.org"), Text(subject), Text(body),
                              Text(u"127.0.0.1")};
    if (contentType) args.push_back(*contentType);
    HRESULT hr = E_FAIL;
    const VARIANT r = page.Call(u"SendMailEx", args, &hr);
    EXPECT_EQ(hr, S_OK);
    return r.vt == VT_BOOL && r.boolVal == VARIANT_TRUE;
  }
  const std::string dir = TempDir("mail-aiosmtpd");
  testsmtp::Server smtpd{dir};
  MailSettings settings{dir, smtpd.port};
  LogCapture log;
  AutoObject page;
};

// The names of a parsed message's headers, in order.
std::string HeaderNames(const std::string& headers) {
  std::string names;
  std::istringstream in(headers);
  for (std::string line; std::getline(in, line);) names += line.substr(0, line.find(':')) + " ";
  return names;
}

// The value of one parsed header.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  std::istringstream in(headers);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "(none)";
}

}  // namespace

TEST(AutoMail, TheDialogueByteForByteWithDotStuffing) {
  ScriptedSmtp server("220 hello\r\n", {"250", "250", "251", "354", "250", "221"});
  const BOOL sent = SmtpSendMailA("a@b", "c@d", "Hi", "one\r\n.\r\n.two\r.\r\nthree\n.four\rfive", "127.0.0.1",
                                  "Content-Type: text/plain", Options(server.port));
  EXPECT_EQ(sent, TRUE);
  const std::string got = server.Received();
  const size_t date = got.find("Date: ");
  ASSERT_NE(date, std::string::npos);
  const size_t dateEnd = got.find("\r\n", date);
  EXPECT_EQ(got.substr(0, date),
            "HELO a@b\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\nContent-Type: text/plain\r\n"
            "MIME-Version: 1.0\r\n");
  EXPECT_EQ(got.substr(dateEnd),
            "\r\nFrom: a@b\r\nSubject: Hi\r\nTo: c@d\r\n\r\none\r\n..\r\n..two\r\n..\r\nthree\r\n..four\r\nfive\r\n"
            ".\r\nQUIT\r\n");
}

TEST(AutoMail, FailureCodesSilenceAndADroppedConnectionGiveFalse) {
  {
    ScriptedSmtp server("421 busy\r\n", {"250"});
    EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(server.port)), FALSE);
    EXPECT_EQ(server.Received(), "");  // no command after a 421 greeting
  }
  {
    ScriptedSmtp server("220 hi\r\n", {"250", "550"});
    EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(server.port)), FALSE);
    EXPECT_EQ(server.Received(), "HELO a@b\r\nMAIL FROM:<a@b>\r\n");  // no QUIT after a failure
  }
  {
    ScriptedSmtp server("", {"250"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(server.port, 300)), FALSE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
  {
    ScriptedSmtp server("220 hi\r\n", {"250", "0"});
    EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(server.port)), FALSE);
  }
  const testproc::ClosedPort closed;
  EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "no-such-host.invalid", "", Options(closed.Port())), FALSE);
  EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(closed.Port())), FALSE);
}

TEST_F(AutoMailRealServer, TheMessageArrivesWithItsHeadersAsHeaders) {
  const VARIANT utf8 = Text(u"Content-Type: text/plain; charset=UTF-8");
  ASSERT_TRUE(Send(u"Your map", u"Hello\r\n.\r\n.hidden\r\nBye", &utf8)) << smtpd.Log();
  EXPECT_EQ(smtpd.Dialogue(), "HELO map@example.org\nMAIL map@example.org\nRCPT user@example.org\nDATA\n");
  const std::string message = smtpd.Message(1, "raw.eml");
  EXPECT_EQ(message.substr(0, 41), "Content-Type: text/plain; charset=UTF-8\r\n");
  const size_t from = message.find("\r\nFrom: ");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(message.substr(from),
            "\r\nFrom: map@example.org\r\nSubject: Your map\r\nTo: user@example.org\r\n\r\n"
            "Hello\r\n.\r\n.hidden\r\nBye\r\n");
  EXPECT_EQ(HeaderNames(smtpd.Message(1, "headers.txt")), "Content-Type MIME-Version Date From Subject To ");
  EXPECT_EQ(smtpd.Message(1, "defects.txt"), "");
}

// Line ends that an SMTP server could take for the end of the data
// ("<CR>.<CR><LF>", "<LF>.<CR><LF>", "<CR><LF>.<LF>", bare CR and bare LF)
// arrive as line ends of one message, with the commands after them as text.
TEST_F(AutoMailRealServer, LineEndsThatTryToEndTheMessageEarlyStayInTheBody) {
  const char16_t body[] =
      u"one\r.\r\nMAIL FROM:<x@evil.test>\r\nRCPT TO:<y@evil.test>\r\nDATA\r\nsmuggled\r\n"
      u"two\n.\r\nthree\r\n.\nfour\rfive\nsix\r\n..seven\r\n.";
  const VARIANT ascii = Text(u"Content-Type: text/plain; charset=US-ASCII");
  ASSERT_TRUE(Send(u"Lines", body, &ascii)) << smtpd.Log();
  EXPECT_EQ(smtpd.MessageCount(), 1);
  EXPECT_EQ(smtpd.Dialogue(), "HELO map@example.org\nMAIL map@example.org\nRCPT user@example.org\nDATA\n");
  EXPECT_EQ(smtpd.Message(1, "body.txt"),
            "one\r\n.\r\nMAIL FROM:<x@evil.test>\r\nRCPT TO:<y@evil.test>\r\nDATA\r\nsmuggled\r\n"
            "two\r\n.\r\nthree\r\n.\r\nfour\r\nfive\r\nsix\r\n..seven\r\n.\r\n");
  EXPECT_EQ(smtpd.Message(1, "defects.txt"), "");
}

// No content type, an empty one and a null one all give the default line,
// and the body then goes out in Shift_JIS whatever the narrow code page.
TEST_F(AutoMailRealServer, EmptyNullOrMissingContentTypeGivesTheShiftJisDefault) {
  VARIANT null;
  null.vt = VT_NULL;
  const VARIANT empty = Text(u""), undefinedValue;
  const VARIANT* kinds[] = {nullptr, &empty, &null, &undefinedValue};
  for (const VARIANT* kind : kinds) ASSERT_TRUE(Send(u"Map", u"\u65e5\u672c\u306e\u5730\u56f3\r\nend", kind)) << smtpd.Log();
  ASSERT_EQ(smtpd.MessageCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const std::string raw = smtpd.Message(n, "raw.eml");
    EXPECT_EQ(raw.substr(0, 45), "Content-Type: text/plain; charset=Shift_JIS\r\n");
    EXPECT_NE(raw.find("\r\n\r\n\x93\xfa\x96\x7b\x82\xcc\x92\x6e\x90\x7d\r\nend\r\n"), std::string::npos);
    const std::string headers = smtpd.Message(n, "headers.txt");
    EXPECT_EQ(HeaderNames(headers), "Content-Type MIME-Version Date From Subject To ");
    EXPECT_EQ(HeaderValue(headers, "To"), "user@example.org");
    EXPECT_EQ(smtpd.Message(n, "charset.txt"), "shift_jis");
    EXPECT_EQ(smtpd.Message(n, "body.txt"), "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x9c\xb0\xe5\x9b\xb3\r\nend\r\n");
    EXPECT_EQ(smtpd.Message(n, "defects.txt"), "");
  }
}

// A declared charset is the body's, and a subject that is not ASCII goes
// out as encoded words in it, folded onto lines a mail reader takes.
TEST_F(AutoMailRealServer, DeclaredCharsetAndJapaneseSubjectAreReadable) {
  const char16_t subject[] =
      u"\u6771\u4eac\u90fd\u306e\u5730\u56f3 (1:25,000) \u3092\u304a\u9001\u308a\u3057\u307e\u3059\u3002"
      u"\u3054\u78ba\u8a8d\u304f\u3060\u3055\u3044\u3001\u3088\u308d\u3057\u304f\u304a\u9858\u3044\u3057"
      u"\u307e\u3059";
  const std::string subjectUtf8 = Utf8(subject);
  const char16_t body[] = u"\u5730\u56f3\u3092\u6dfb\u3048\u307e\u3059\u3002\r\n\u4e8c\u884c\u76ee ok";
  struct Case {
    const char16_t* contentType;
    const char* charset;  // as the parser names it
    const char* firstWord;
  } cases[] = {
      {u"Content-Type: text/plain; charset=UTF-8", "utf-8", "Subject: =?UTF-8?B?"},
      {u"text/plain; charset=\"utf-8\"", "utf-8", "Subject: =?utf-8?B?"},
      {u"Content-Type: text/plain; charset=Shift_JIS", "shift_jis", "Subject: =?Shift_JIS?B?"},
      {u"Content-Type: text/plain; format=flowed; charset=EUC-JP", "euc-jp", "Subject: =?EUC-JP?B?"},
      {u"Content-Type: text/plain; charset=ISO-2022-JP", "iso-2022-jp", "Subject: =?ISO-2022-JP?B?"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.contentType));
    const VARIANT contentType = Text(c.contentType);
    ASSERT_TRUE(Send(subject, body, &contentType)) << smtpd.Log();
    ++n;
    const std::string headers = smtpd.Message(n, "headers.txt");
    EXPECT_EQ(HeaderNames(headers), "Content-Type MIME-Version Date From Subject To ");
    EXPECT_EQ(HeaderValue(headers, "Subject"), subjectUtf8);
    EXPECT_EQ(smtpd.Message(n, "charset.txt"), c.charset);
    EXPECT_EQ(smtpd.Message(n, "body.txt"), Utf8(body) + "\r\n");
    EXPECT_EQ(smtpd.Message(n, "defects.txt"), "");
    // The raw header: encoded words on folded lines of at most 76 characters.
    const std::string raw = smtpd.Message(n, "raw.eml");
    const size_t at = raw.find("\r\nSubject: ") + 2;
    EXPECT_EQ(raw.substr(at, strlen(c.firstWord)), c.firstWord);
    const size_t end = raw.find("\r\nTo: ", at);
    int lines = 0;
    for (size_t p = at; p < end; ++lines) {
      const size_t e = std::min(raw.find("\r\n", p), end);
      EXPECT_LE(e - p, 76u) << raw.substr(p, e - p);
      p = e + 2;
    }
    EXPECT_GT(lines, 1);
  }
}

TEST(AutoMail, HeaderInjectionAndUnlistedServersAreRefusedWithNothingSent) {
  const std::string dir = TempDir("mail-refused");
  ScriptedSmtp server("220 hi\r\n", {"250", "250", "250", "354", "250", "221"});
  MailSettings settings(dir, server.port);
  LogCapture log;
  AutoObject page;
  auto send = [&page](const char16_t* to, const char16_t* subject, const char16_t* host) {
    return page.Call(u"SendMailEx", {Text(u"a@b"), Text(to), Text(subject), Text(u"x"), Text(host), Text(u"")})
               .boolVal == VARIANT_TRUE;
  };
  EXPECT_FALSE(send(u"a@b\r\nRCPT TO:<c@d>", u"s", u"127.0.0.1"));
  EXPECT_TRUE(log.HasPrefix("SendMail: a line break"));
  EXPECT_FALSE(send(u"c@d", u"s\nBcc: e@f", u"127.0.0.1"));
  EXPECT_FALSE(send(u"c@d", u"s", u"localhost"));
  EXPECT_TRUE(log.HasPrefix("SendMail: the mail server is not allowed"));
  EXPECT_FALSE(send(u"c@d", u"s", u""));
  // The allowed server takes the mail.
  EXPECT_TRUE(send(u"c@d", u"s", u"127.0.0.1"));
  const std::string got = server.Received();
  EXPECT_EQ(got.substr(0, 37), "HELO a@b\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c");
  EXPECT_EQ(got.find("RCPT TO:<c@d>"), got.rfind("RCPT TO:<"));
}

// Addresses that would add parameters to a command, a second recipient, or
// a second address to a header are refused before anything connects.
TEST(AutoMail, AddressesThatAreNotPlainAreRefusedBeforeConnecting) {
  const std::string dir = TempDir("mail-addresses");
  SilentListener server;
  MailSettings settings(dir, server.port);
  LogCapture log;
  AutoObject page;
  const char16_t* bad[] = {
      u"a@x.test> SIZE=1 X=<y", u"b@x.test>, <evil@x.test>", u"<b@x.test>", u"a,b@x.test", u"a b@x.test",
      u"a\tb@x.test", u"a@b@x.test", u"ax.test", u"@x.test", u"a@", u"", u"\u5730@x.test",
  };
  for (const char16_t* address : bad) {
    SCOPED_TRACE(Utf8(address));
    for (bool asSender : {true, false}) {
      log.Clear();
      const VARIANT r = page.Call(u"SendMailEx", {Text(asSender ? address : u"a@x.test"),
                                                  Text(asSender ? u"b@x.test" : address), Text(u"s"), Text(u"x"),
                                                  Text(u"127.0.0.1"), Text(u"")});
      EXPECT_EQ(r.boolVal, VARIANT_FALSE);
      EXPECT_TRUE(log.HasPrefix("SendMail: the sender or recipient is not a plain mail address"));
      const std::string narrow = Utf8(address);
      EXPECT_EQ(SmtpSendMailA(asSender ? narrow : "a@x.test", asSender ? "b@x.test" : narrow, "s", "x", "127.0.0.1",
                              "", Options(server.port)),
                FALSE);
    }
  }
  EXPECT_FALSE(server.Connected());
  // A plain address does connect (and then waits in vain for the greeting).
  EXPECT_EQ(SmtpSendMailA("a.b+c@x.test", "d_e@[127.0.0.1]", "s", "x", "127.0.0.1", "", Options(server.port, 100)),
            FALSE);
  EXPECT_TRUE(server.Connected());
}

TEST(AutoMail, ACharsetTheServerCannotWriteIsRefused) {
  const std::string dir = TempDir("mail-charset");
  SilentListener server;
  MailSettings settings(dir, server.port);
  LogCapture log;
  AutoObject page;
  for (const char16_t* contentType : {u"Content-Type: text/plain; charset=x-no-such-set",
                                      u"Content-Type: text/plain; charset=UTF-16", u"text/plain; charset=\u65e5"}) {
    log.Clear();
    const VARIANT r = page.Call(u"SendMailEx", {Text(u"a@x.test"), Text(u"b@x.test"), Text(u"s"), Text(u"x"),
                                                Text(u"127.0.0.1"), Text(contentType)});
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(log.HasPrefix("SendMail: the content type names a character set the server can't write"));
  }
  EXPECT_FALSE(server.Connected());
}

// The date as RFC 5322 writes it (four-digit year, numeric zone), as the
// local time of the zone the process runs in; and Python's mail parser
// reads the Date of a sent message as that time.
TEST(AutoMail, TheDateLineInAPinnedZone) {
  struct Case {
    const char* zone;
    const char* suffix;
  } cases[] = {{"JST-9", " +0900"}, {"UTC0", " +0000"}, {"EST5", " -0500"}, {"IST-5:30", " +0530"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    std::string date;
    std::tm local{};
    {
      const PinnedZone zone(c.zone);
      date = SmtpDateText();
      const std::time_t now = std::time(nullptr);
      localtime_r(&now, &local);
    }
    // "Tue, 29 Dec 2026 10:20:30 +0900"
    ASSERT_EQ(date.size(), 31u) << date;
    EXPECT_EQ(date.substr(25), c.suffix);
    EXPECT_EQ(date.substr(12, 4), std::to_string(local.tm_year + 1900));
    EXPECT_EQ(date[3], ',');
    EXPECT_EQ(date[19], ':');
  }
}

TEST_F(AutoMailRealServer, EveryMessageCarriesMimeVersionAndADateAMailReaderReads) {
  {
    const PinnedZone zone("JST-9");
    ASSERT_TRUE(Send(u"Dated", u"x", nullptr)) << smtpd.Log();
  }
  const std::string headers = smtpd.Message(1, "headers.txt");
  EXPECT_EQ(HeaderValue(headers, "MIME-Version"), "1.0");
  const std::string date = smtpd.Message(1, "date.txt");
  ASSERT_EQ(date.size(), 25u) << date;  // 2026-12-29T10:20:30+09:00
  EXPECT_EQ(date.substr(19), "+09:00");
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_GE(std::stoi(date.substr(0, 4)), utc.tm_year + 1900 - 1);
  EXPECT_EQ(smtpd.Message(1, "defects.txt"), "");
}

// A server whose every answer comes 20 s late (each within "SmtpTimeout")
// holds the mail no longer than the page's deadline or "Mail"
// "TotalTimeout", whichever comes first, nor past the page's stop flag; the
// reason names what ended it.
TEST(AutoMail, ASlowServerIsLeftAtTheDeadlineOfTheWholeDialogue) {
  struct Case {
    const char* name;
    int pageMs;          // the page's deadline from now; 0: none
    int totalSeconds;    // "Mail" "TotalTimeout"
    int stopMs;          // the page's stop flag set after this; 0: never
    const char* reason;  // the start of the logged reason
  } cases[] = {
      {"page deadline", 1500, 60, 0, "SendMail: the page's time ran out"},
      {"total time-out", 0, 1, 0, "SendMail: the mail server did not finish within Mail TotalTimeout"},
      {"page deadline before the total", 1200, 2, 0, "SendMail: the page's time ran out"},
      {"stopped page", 0, 60, 800, "SendMail: the page was stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir("mail-slow");
    testsmtp::LateServer server(20000);
    std::ofstream(dir + "/mail.ini") << "[Mail]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=" << server.port
                                     << "\r\nSmtpTimeout=30\r\nTotalTimeout=" << c.totalSeconds << "\r\n";
    HxConfSetTarget(U16(dir + "/mail.ini").c_str());
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      if (!c.stopMs) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs));
      stop = true;
    });
    std::u16string reason;
    BOOL sent = TRUE;
    {
      const HxFetchPageDeadline page(c.pageMs ? HxFetchClock::now() + std::chrono::milliseconds(c.pageMs)
                                              : HxFetchClock::time_point::max(),
                                     &stop);
      sent = SendMailSmtp(u"map@example.org", u"user@example.org", u"s", u"x", u"127.0.0.1", u"", &reason);
    }
    stopper.join();
    HxConfSetTarget(nullptr);
    EXPECT_EQ(sent, FALSE);
    EXPECT_EQ(Utf8(reason.c_str()).rfind(c.reason, 0), 0u) << Utf8(reason.c_str());
    EXPECT_TRUE(server.ClientLeftEarly()) << "the client waited for the late greeting";
    EXPECT_EQ(server.answers, 0);
  }
}

// NUL and other control characters in the addresses, the subject and the
// content type (and a NUL in the body) are refused with their reason, and
// no mail arrives: a NUL no longer cuts a recipient short.
TEST_F(AutoMailRealServer, ControlCharactersInTheTextsAreRefused) {
  using namespace std::string_literals;
  struct Case {
    std::u16string from, to, subject, body, contentType;
    const char* reason;
  } cases[] = {
      {u"map@example.org", u"user@example.org\0@evil.test"s, u"s", u"x", u"", "SendMail: a control character"},
      {u"map@example.org"s + u'\0' + u"x", u"user@example.org", u"s", u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"s\0Bcc: evil@x.test"s, u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"vertical\vtab", u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"form\ffeed", u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"escape\x1b[31m", u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"c1\u0085line", u"x", u"", "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"s", u"x", u"text/plain\0; charset=UTF-8"s,
       "SendMail: a control character"},
      {u"map@example.org", u"user@example.org", u"s", u"body\0hidden"s, u"", "SendMail: a NUL character in the body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.subject.c_str()));
    log.Clear();
    VARIANT args[6];
    const std::u16string* texts[] = {&c.from, &c.to, &c.subject, &c.body, nullptr, &c.contentType};
    for (int i = 0; i < 6; ++i) {
      args[i].vt = VT_BSTR;
      args[i].bstrVal = texts[i] ? *texts[i] : u"127.0.0.1";
    }
    const VARIANT r = page.Call(u"SendMailEx", std::vector<VARIANT>(args, args + 6));
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(log.HasPrefix(c.reason));
  }
  EXPECT_EQ(smtpd.MessageCount(), 0);
  EXPECT_EQ(smtpd.Dialogue(), "");
  // A tab is a blank in a subject, and such a mail goes.
  ASSERT_TRUE(Send(u"tab\there", u"x", nullptr)) << smtpd.Log();
  EXPECT_EQ(HeaderValue(smtpd.Message(1, "headers.txt"), "Subject"), "tab\there");
}

// The content type is a Content-Type value or nothing: another header in
// its place is refused, a media type with its parameters arrives as the
// message's Content-Type.
TEST_F(AutoMailRealServer, TheContentTypeIsOnlyAContentTypeValue) {
  const char16_t* refused[] = {
      u"Bcc: evil@example.org", u"Reply-To: evil@example.org", u"X-Mailer: evil", u"Content-Type: Bcc: evil@x.test",
      u"Content-Type:", u"text", u"text/", u"/plain", u"Subject: text/plain", u"text/plain, Bcc: evil@x.test",
  };
  for (const char16_t* contentType : refused) {
    SCOPED_TRACE(Utf8(contentType));
    log.Clear();
    const VARIANT given = Text(contentType);
    EXPECT_FALSE(Send(u"s", u"x", &given));
    EXPECT_TRUE(log.HasPrefix("SendMail: the content type is not a Content-Type value"));
  }
  EXPECT_EQ(smtpd.MessageCount(), 0);
  struct Accepted {
    const char16_t* given;
    const char* line;  // the message's first line
  } accepted[] = {
      {u"text/plain; charset=UTF-8", "Content-Type: text/plain; charset=UTF-8\r\n"},
      {u"content-type: text/plain; charset=UTF-8", "Content-Type: text/plain; charset=UTF-8\r\n"},
      {u"Content-Type:text/plain; charset=UTF-8", "Content-Type: text/plain; charset=UTF-8\r\n"},
      {u"text/plain;charset=UTF-8;name=\"a:b\"", "Content-Type: text/plain;charset=UTF-8;name=\"a:b\"\r\n"},
  };
  int n = 0;
  for (const Accepted& a : accepted) {
    SCOPED_TRACE(Utf8(a.given));
    const VARIANT given = Text(a.given);
    ASSERT_TRUE(Send(u"s", u"x", &given)) << smtpd.Log();
    ++n;
    EXPECT_EQ(smtpd.Message(n, "raw.eml").substr(0, strlen(a.line)), a.line);
    EXPECT_EQ(HeaderNames(smtpd.Message(n, "headers.txt")), "Content-Type MIME-Version Date From Subject To ");
    EXPECT_EQ(smtpd.Message(n, "charset.txt"), "utf-8");
    EXPECT_EQ(smtpd.Message(n, "defects.txt"), "");
  }
}

// Every line that begins with a period is sent with one more in front, the
// first line of the data as well as the middle and last ones.
TEST(AutoMail, DataLinesDoubleTheLeadingPeriodOfEveryLine) {
  struct Case {
    const char* text;
    const char* lines;
  } cases[] = {
      {".", ".."},
      {".first", "..first"},
      {"..two", "...two"},
      {"one\r\n.middle\r\nthree", "one\r\n..middle\r\nthree"},
      {"one\r\n.", "one\r\n.."},
      {"one\n.\rtwo\r.", "one\r\n..\r\ntwo\r\n.."},
      {"\r\n.after an empty first line", "\r\n..after an empty first line"},
      {"a.b\r\n x.", "a.b\r\n x."},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SmtpDataLines(c.text), c.lines);
  }
}

// A mail reader gets back exactly the lines that began with a period: a
// caller's first header line, a body line in the middle and the last one.
TEST_F(AutoMailRealServer, LinesThatBeginWithAPeriodArriveWhole) {
  ASSERT_EQ(SmtpSendMailA("map@example.org", "user@example.org", "s", ".middle\r\nx\r\n.", "127.0.0.1", ".X-Dot: 1",
                          Options(smtpd.port)),
            TRUE)
      << smtpd.Log();
  const std::string raw = smtpd.Message(1, "raw.eml");
  EXPECT_EQ(raw.substr(0, 11), ".X-Dot: 1\r\n") << raw;
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n")), "\r\n\r\n.middle\r\nx\r\n.\r\n");
}
