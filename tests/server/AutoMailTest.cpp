// Pages' mail: the SMTP dialogue byte for byte against a scripted server
// thread (with its failure codes, a silent server and a dropped connection),
// a real SMTP server (aiosmtpd) receiving the message, and the refusals of
// header injection and of servers the settings do not allow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AutoTestKit.h"
#include "server/AutoMail.h"
#include "util/HxConf.h"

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
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(m_listen, 4);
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
    pollfd p{m_listen, POLLIN, 0};
    while (!m_stop && ::poll(&p, 1, 100) == 0) {
    }
    if (m_stop) return;
    const int fd = ::accept(m_listen, nullptr, nullptr);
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

// A free loopback port (bound and let go).
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// aiosmtpd on a loopback port, with a handler that logs the envelope
// commands and keeps the message as received.
class Aiosmtpd {
public:
  explicit Aiosmtpd(const std::string& dir) : m_dir(dir), port(FreePort()) {
    std::ofstream(dir + "/smtpd.py") << R"(import sys, time
from aiosmtpd.controller import Controller
port, folder = int(sys.argv[1]), sys.argv[2]
log = open(folder + '/dialogue.txt', 'w')
class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        log.write('HELO ' + hostname + '\n'); log.flush()
        return '250 ' + server.hostname
    async def handle_MAIL(self, server, session, envelope, address, options):
        envelope.mail_from = address
        log.write('MAIL ' + address + '\n'); log.flush()
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, options):
        envelope.rcpt_tos.append(address)
        log.write('RCPT ' + address + '\n'); log.flush()
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        open(folder + '/message.eml', 'wb').write(envelope.original_content)
        log.write('DATA\n'); log.flush()
        return '250 Message accepted'
controller = Controller(Handler(), hostname='127.0.0.1', port=port)
controller.start()
open(folder + '/ready', 'w').close()
while True:
    time.sleep(1)
)";
    const std::string command = "/usr/bin/python3 " + dir + "/smtpd.py " + std::to_string(port) + " " + dir +
                                " >" + dir + "/smtpd.log 2>&1 & echo $! >" + dir + "/smtpd.pid";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(dir + "/ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = std::filesystem::exists(dir + "/ready");
  }
  ~Aiosmtpd() {
    const int pid = std::atoi(SlurpFile(m_dir + "/smtpd.pid").c_str());
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  std::string m_dir;
  int port;
  bool ready = false;
};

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

}  // namespace

TEST(AutoMail, TheDialogueByteForByteWithDotStuffing) {
  ScriptedSmtp server("220 hello\r\n", {"250", "250", "251", "354", "250", "221"});
  const BOOL sent = SmtpSendMailA("a@b", "c@d", "Hi", "one\r\n.\r\n.two", "127.0.0.1", "Content-Type: text/plain",
                                  Options(server.port));
  EXPECT_EQ(sent, TRUE);
  const std::string got = server.Received();
  const size_t date = got.find("Date: ");
  ASSERT_NE(date, std::string::npos);
  const size_t dateEnd = got.find("\r\n", date);
  EXPECT_EQ(got.substr(0, date),
            "HELO a@b\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\nContent-Type: text/plain\r\n");
  EXPECT_EQ(got.substr(dateEnd),
            "\r\nFrom: a@b\r\nSubject: Hi\r\nTo: c@d\r\n\r\none\r\n..\r\n..two\r\n.\r\nQUIT\r\n");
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
  EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "no-such-host.invalid", "", Options(FreePort())), FALSE);
  EXPECT_EQ(SmtpSendMailA("a@b", "c@d", "s", "b", "127.0.0.1", "", Options(FreePort())), FALSE);
}

TEST(AutoMail, ARealServerReceivesTheMessage) {
  const std::string dir = TempDir("mail-aiosmtpd");
  Aiosmtpd smtpd(dir);
  ASSERT_TRUE(smtpd.ready) << SlurpFile(dir + "/smtpd.log");
  MailSettings settings(dir, smtpd.port);
  LogCapture log;
  AutoObject page;
  VARIANT r = page.Call(u"SendMailEx", {Text(u"map@example.org"), Text(u"user@example.org"), Text(u"Your map"),
                                        Text(u"Hello\r\n.\r\n.hidden\r\nBye"), Text(u"127.0.0.1"),
                                        Text(u"Content-Type: text/plain; charset=UTF-8")});
  EXPECT_EQ(r.boolVal, VARIANT_TRUE) << SlurpFile(dir + "/smtpd.log");
  EXPECT_EQ(SlurpFile(dir + "/dialogue.txt"), "HELO map@example.org\nMAIL map@example.org\nRCPT user@example.org\nDATA\n");
  const std::string message = SlurpFile(dir + "/message.eml");
  EXPECT_EQ(message.substr(0, 41), "Content-Type: text/plain; charset=UTF-8\r\n");
  const size_t from = message.find("\r\nFrom: ");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(message.substr(from),
            "\r\nFrom: map@example.org\r\nSubject: Your map\r\nTo: user@example.org\r\n\r\n"
            "Hello\r\n.\r\n.hidden\r\nBye\r\n");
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

TEST(AutoMail, TheDateLineInAPinnedZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "JST-9", 1);
  const std::string date = SmtpDateText();
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  // "Mon, 14 Dec 26 22:43:43 GMT+0900"
  ASSERT_EQ(date.size(), 32u) << date;
  EXPECT_EQ(date.substr(23), " GMT+0900");
  EXPECT_EQ(date[3], ',');
  EXPECT_EQ(date[17], ':');
}
