// A page sends mail through `kvtsv run` to a real SMTP server (aiosmtpd): the
// content type left out, null, undefined, empty and declared, a Japanese
// subject and body, a body line that is a single period, and a recipient
// that tries to add a second one; and a page whose mail server answers late
// is held no longer than its own limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/SmtpServer.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Subject "地図のお知らせ", body "地図を添えます。" / "." / "以上".
const char kMailPage[] = R"js(var map = Server.CreateObject("KvtSv1.Auto");
var from = "map@example.org", to = "user@example.org", smtp = "127.0.0.1";
var subject = "\u5730\u56f3\u306e\u304a\u77e5\u3089\u305b";
var body = "\u5730\u56f3\u3092\u6dfb\u3048\u307e\u3059\u3002\r\n.\r\n\u4ee5\u4e0a";
var sent = [
  map.SendMailEx(from, to, subject, body, smtp),
  map.SendMailEx(from, to, subject, body, smtp, null),
  map.SendMailEx(from, to, subject, body, smtp, undefined),
  map.SendMailEx(from, to, subject, body, smtp, ""),
  map.SendMailEx(from, to, subject, body, smtp, "Content-Type: text/plain; charset=UTF-8"),
  map.SendMailEx(from, to + ">, <evil@example.org", subject, body, smtp, "")
];
Response.Write(sent.join(","));
)js";

}  // namespace

TEST(MailPage, APageSendsMailWithOrWithoutAContentType) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("mail-page-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "module");
  testsmtp::Server smtpd(root / "smtpd");
  ASSERT_TRUE(smtpd.Ready()) << "aiosmtpd did not start (scripts/install-deps.sh installs python3-aiosmtpd): "
                             << smtpd.Log();
  std::ofstream(root / "module" / "KvtSv1.ini")
      << "[Mail]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=" << smtpd.port << "\r\nSmtpTimeout=10\r\n";
  std::ofstream(root / "mail.js") << kMailPage;
  const fs::path out = root / "answer.txt";
  ASSERT_EQ(testproc::Run({kKvtsvPath, "run", (root / "mail.js").string(), "--module-dir", (root / "module").string()},
                          out),
            0)
      << testsmtp::Slurp(out);
  EXPECT_EQ(testsmtp::Slurp(out), "true,true,true,true,true,false");
  ASSERT_EQ(smtpd.MessageCount(), 5) << smtpd.Log();
  EXPECT_EQ(smtpd.Dialogue().find("evil"), std::string::npos);
  const std::string subject = "\xe5\x9c\xb0\xe5\x9b\xb3\xe3\x81\xae\xe3\x81\x8a\xe7\x9f\xa5\xe3\x82\x89\xe3\x81\x9b";
  const std::string body = "\xe5\x9c\xb0\xe5\x9b\xb3\xe3\x82\x92\xe6\xb7\xbb\xe3\x81\x88\xe3\x81\xbe\xe3\x81\x99"
                           "\xe3\x80\x82\r\n.\r\n\xe4\xbb\xa5\xe4\xb8\x8a\r\n";
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const char* line = n == 5 ? "Content-Type: text/plain; charset=UTF-8\r\n"
                              : "Content-Type: text/plain; charset=Shift_JIS\r\n";
    EXPECT_EQ(smtpd.Message(n, "raw.eml").rfind(line, 0), 0u);
    EXPECT_EQ(smtpd.Message(n, "charset.txt"), n == 5 ? "utf-8" : "shift_jis");
    const std::string headers = smtpd.Message(n, "headers.txt");
    EXPECT_NE(headers.find("\nSubject: " + subject + "\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nTo: user@example.org\n"), std::string::npos) << headers;
    EXPECT_EQ(smtpd.Message(n, "body.txt"), body);
    EXPECT_EQ(smtpd.Message(n, "defects.txt"), "");
  }
  fs::remove_all(root);
}

// Every answer of the mail server 20 s late (each within "SmtpTimeout"):
// the page's own limit of 2 s ends the dialogue, before the greeting.
TEST(MailPage, ASlowMailServerHoldsThePageNoLongerThanItsLimit) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("mail-page-slow-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "module");
  testsmtp::LateServer server(20000);
  std::ofstream(root / "module" / "KvtSv1.ini") << "[Mail]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=" << server.port
                                                << "\r\nSmtpTimeout=30\r\nTotalTimeout=600\r\n";
  std::ofstream(root / "slow.js") << "var map = Server.CreateObject('KvtSv1.Auto');\n"
                                     "Response.Write(map.SendMailEx('map@example.org', 'user@example.org', 's', 'x', "
                                     "'127.0.0.1') + ' ' + map.GetMessage());\n";
  const fs::path out = root / "answer.txt";
  testproc::Run({kKvtsvPath, "run", (root / "slow.js").string(), "--page-seconds", "2", "--module-dir",
                 (root / "module").string()},
                out);
  EXPECT_TRUE(server.ClientLeftEarly()) << testsmtp::Slurp(out);
  EXPECT_EQ(server.answers, 0);
  fs::remove_all(root);
}
