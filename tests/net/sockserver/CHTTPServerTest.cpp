// The small web server with curl as its client: documents, types, commands,
// not-found answers, and paths that try to leave the document root.
#include "net/sockserver/CHTTPServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/sockserver/RawClient.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before a request can ask for it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What curl prints for the URL path (headers and body, -i); the path goes as typed.
std::string Curl(int port, const std::string& path, const std::string& extra = "") {
  // Without --path-as-is curl would resolve "/../" itself and the server would never see it. The
  // single quotes keep the shell away from backslashes and other special characters, so a path
  // must not contain a single quote.
  const std::string command = "curl --http1.0 -i -s --path-as-is --max-time 20 " + extra + " 'http://127.0.0.1:" +
                              std::to_string(port) + path + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Answers "?" for a missing header, which keeps it apart from a header that is present with an
// empty value. The leading line break ties the name to the start of a line.
std::string Header(const std::string& response, const std::string& name) {
  const size_t at = response.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "?";
  // The 4 covers the line break before the name and the colon and space after it.
  const size_t start = at + name.size() + 4;
  return response.substr(start, response.find("\r\n", start) - start);
}

std::string Body(const std::string& response) {
  const size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? "" : response.substr(at + 4);
}

class WebServerTest : public ::testing::Test {
protected:
  // The two secret files lie beside the root, one ".." away from it, and the link inside the root
  // points at one of them. The files with a stray percent sign and the one named "A" serve the
  // decoding test.
  void SetUp() override {
    root = dir.Path("root");
    std::filesystem::create_directories(root + "/sub");
    WriteFile(root + "/index.html", "<p>home</p>");
    WriteFile(root + "/a b.txt", "spaced");
    WriteFile(root + "/A", "decoded twice");
    WriteFile(root + "/x.JPG", "jpeg bytes");
    WriteFile(root + "/data.xyz", "unknown");
    WriteFile(root + "/end%", "percent");
    WriteFile(root + "/end%4", "percent four");
    WriteFile(root + "/sub/index.html", "sub home");
    WriteFile(dir.Path("secret"), "TOP SECRET");
    WriteFile(dir.Path("secret.txt"), "TOP SECRET");
    ASSERT_EQ(::symlink(dir.Path("secret").c_str(), (root + "/link").c_str()), 0);
    // The root is passed with a trailing backslash on purpose, so the server has to cope with a
    // separator already at the end.
    ASSERT_EQ(server.Start(root + "\\", "index.html", 0, 10000), 1);
    port = server.GetPort();
  }
  void TearDown() override { EXPECT_EQ(server.Shutdown(), 1); }

  HxTestDir dir;
  std::string root;
  // Declared after the directory and so destroyed before it.
  CHTTPServer server;
  int port = 0;
};

}  // namespace

TEST_F(WebServerTest, DefaultDocumentWithConnectionClose) {
  const std::string r = Curl(port, "/");
  EXPECT_EQ(r.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_EQ(Header(r, "Connection"), "close");
  EXPECT_EQ(Header(r, "Server"), "Ondrivelia/7S");
  EXPECT_EQ(Header(r, "Content-Type"), "text/html");
  EXPECT_EQ(Header(r, "Content-Length"), "11");
  EXPECT_EQ(Body(r), "<p>home</p>");
  EXPECT_EQ(Body(Curl(port, "/sub/")), "sub home");
  // The date is English in the C form whatever the locale.
  const std::string date = Header(r, "Date");
  // The fixed-width form: weekday, day, month, year, time and zone with their separators come to
  // 29 characters.
  EXPECT_EQ(date.size(), 29u) << date;
  EXPECT_EQ(date.substr(date.size() - 4), " GMT");
}

TEST_F(WebServerTest, KeepAliveKeepsTheConnection) {
  // A raw client, because each Curl call opens a connection of its own.
  RawClient c(port);
  ASSERT_TRUE(c.Send("GET /index.html HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"));
  // Reads only as far as the body: the connection stays open, so there is no end of stream to wait
  // for yet.
  const std::string first = c.ReadUntil("<p>home</p>");
  EXPECT_NE(first.find("Connection: Keep-Alive"), std::string::npos);
  // This request does not ask for keep-alive, so the server closes after answering and ReadAll can
  // run to the end.
  ASSERT_TRUE(c.Send("GET /A HTTP/1.0\r\n\r\n"));
  bool closed = false;
  const std::string second = c.ReadAll(&closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(second.find("Connection: close"), std::string::npos);
  EXPECT_NE(second.find("decoded twice"), std::string::npos);
}

TEST_F(WebServerTest, PathsAreDecodedPassByPass) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {{"/a%20b.txt", "spaced"}, {"/%2541", "decoded twice"}, {"/end%", "percent"}, {"/end%4", "percent four"}};
  // "%2541" becomes "%41" in the first pass and "A" in the second. A percent sign without two
  // digits after it stays as it is.
  for (const Case& c : cases) EXPECT_EQ(Body(Curl(port, c.path)), c.body) << c.path;
  EXPECT_EQ(HttpUrlDecode("%2541"), "A");
  EXPECT_EQ(HttpUrlDecode("a%4"), "a%4");
  EXPECT_EQ(HttpHexDigit('f'), 15);
  // A character that is no hex digit gives 0, the same as '0', so the result alone does not tell
  // the two apart.
  EXPECT_EQ(HttpHexDigit('g'), 0);
}

TEST_F(WebServerTest, ContentTypesFromTheTable) {
  EXPECT_EQ(Header(Curl(port, "/x.JPG"), "Content-Type"), "image/jpeg");
  // An unknown extension still gets the header, with an empty value; a missing one would read "?"
  // here.
  EXPECT_EQ(Header(Curl(port, "/data.xyz"), "Content-Type"), "");
  EXPECT_STREQ(HttpContentType("arj"), "application/x-arj");
  EXPECT_STREQ(HttpContentType("rtf"), "application/rtf");
  EXPECT_STREQ(HttpContentType("wcgi"), "wwwserver/isapi");
}

TEST_F(WebServerTest, PostAndMalformedRequestsCloseWithoutAnswer) {
  // In turn: a method that is not served, a request line without a path, and one without the
  // protocol version.
  for (const char* request : {"POST / HTTP/1.0\r\n\r\n", "GET\r\n\r\n", "GET /nothing\r\n\r\n"}) {
    RawClient c(port);
    ASSERT_TRUE(c.Send(request));
    bool closed = false;
    EXPECT_EQ(c.ReadAll(&closed), "") << request;
    EXPECT_TRUE(closed);
  }
  // Over the request line cap.
  RawClient c(port);
  // No line end follows the 9005 bytes, so it is the length alone that makes the server give up.
  ASSERT_TRUE(c.Send("GET /" + std::string(9000, 'a')));
  bool closed = false;
  EXPECT_EQ(c.ReadAll(&closed), "");
  EXPECT_TRUE(closed);
}

TEST_F(WebServerTest, CommandPathCallsTheSink) {
  // The number is the leading decimal digits after the marker, 0 when none.
  const struct {
    const char* path;
    int number;
  } cases[] = {{"/@@@COMMAND@@@12", 12}, {"/@@@command@@@7x3", 7}, {"/@@@command@@@+5", 0},
               {"/@@@command@@@-3", 0},  {"/@@@command@@@x", 0},   {"/@@@command@@@99999999999", INT_MAX}};
  for (const auto& c : cases) {
    // Starts at -1, which no case expects, so a sink that was never called is not mistaken for the
    // number 0.
    std::atomic<int> got{-1};
    server.SetCommandSink([&](int n) { got = n; });
    const std::string r = Curl(port, c.path);
    EXPECT_EQ(r.substr(0, 15), "HTTP/1.0 200 OK") << c.path;
    EXPECT_EQ(Header(r, "Content-Length"), "0") << c.path;
    // Must come before the check: the sink writes to this pass's `got`, and the HTTP reply alone
    // does not show that it has run.
    server.FlushCommands();
    // The marker matches in either case. Digits end at the first other character, so "7x3" gives
    // 7, a sign counts as no digits, and a number too large for int stops at INT_MAX.
    EXPECT_EQ(got, c.number) << c.path;
  }
}

TEST_F(WebServerTest, NotFoundWithAndWithoutThePage) {
  std::string r = Curl(port, "/missing.html");
  EXPECT_EQ(r.substr(0, 31), "HTTP/1.0 404 Resource not found");
  EXPECT_EQ(Header(r, "Content-Length"), "0");
  // Written while the server runs: the next miss picks the page up without a restart.
  WriteFile(root + "/fnf.html", "<p>gone</p>");
  r = Curl(port, "/missing.html");
  EXPECT_EQ(Header(r, "Content-Length"), "11");
  EXPECT_EQ(Body(r), "<p>gone</p>");
}

TEST_F(WebServerTest, NothingOutsideTheRootIsServed) {
  // Plain, once-encoded and twice-encoded dots, backslashes, the symbolic link, an encoded zero
  // byte that could cut the name short, and absolute and drive paths.
  const char* paths[] = {"/../secret",  "/%2e%2e/secret", "/%252e%252e/secret", "/..%5csecret",
                         "/a/../../secret", "/link",      "/secret%00.txt",     "/%2fetc%2fpasswd",
                         "/..\\secret",  "/C:%5csecret"};
  for (const char* p : paths) {
    const std::string r = Curl(port, p);
    // Compares the status only; the next check makes sure that the file's text does not appear in
    // the answer either.
    EXPECT_EQ(r.substr(0, 12), "HTTP/1.0 404") << p << "\n" << r;
    EXPECT_EQ(r.find("TOP SECRET"), std::string::npos) << p;
  }
}

TEST_F(WebServerTest, FileOverTheSizeCapIsNotServed) {
  HxConfWriteInt(u"SockServer", u"MaxFileMB", 1);
  server.SetDocumentRoot(root, "index.html");  // the cap is read with the root
  // 1048577 bytes, a single byte over the cap of 1 MB.
  WriteFile(root + "/big.bin", std::string((1 << 20) + 1, 'b'));
  EXPECT_EQ(Curl(port, "/big.bin").substr(0, 12), "HTTP/1.0 404");
  HxConfWriteInt(u"SockServer", u"MaxFileMB", 256);
}
