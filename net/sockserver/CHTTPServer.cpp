/*
 * Turns the text of one GET request into a complete HTTP/1.0 reply. IsRequestComplete decides when
 * the text has ended; HandleRequest then takes the path and tries, in this order, a command
 * number, a marked request, a dynamic request and a file below the root, and answers 404 when none
 * applies. The root, default document and size cap share m_rootLock and the command sink has
 * m_sinkLock, since both may be replaced while connection threads run. Commands are queued on
 * m_posted instead of running on the connection thread.
 */
#include "net/sockserver/CHTTPServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win/WinAsciiCase.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxRoad.h"

namespace {

constexpr size_t kMaxRequestLine = 8 * 1024;
constexpr size_t kMaxHeaders = 16 * 1024;
const char kServerName[] = "Ondrivelia/7S";

struct TypeRow {
  const char* extension;
  const char* type;
};
// In this order; the first row of an extension wins.
const TypeRow kTypes[] = {
    {"doc", "application/msword"}, {"bin", "application/octet-stream"}, {"dll", "application/octet-stream"},
    {"exe", "application/octet-stream"}, {"pdf", "application/pdf"}, {"p7c", "application/pkcs7-mime"},
    {"ai", "application/postscript"}, {"eps", "application/postscript"}, {"ps", "application/postscript"},
    {"rtf", "application/rtf"}, {"fdf", "application/vnd.fdf"}, {"arj", "application/x-arj"},
    {"gz", "application/x-gzip"}, {"class", "application/x-java-class"}, {"js", "application/x-javascript"},
    {"lzh", "application/x-lzh"}, {"lnk", "application/x-ms-shortcut"}, {"tar", "application/x-tar"},
    {"hlp", "application/x-winhelp"}, {"cert", "application/x-x509-ca-cert"}, {"zip", "application/zip"},
    {"cab", "application/x-compressed"}, {"arj", "application/x-compressed"}, {"aif", "audio/aiff"},
    {"aifc", "audio/aiff"}, {"aiff", "audio/aiff"}, {"au", "audio/basic"}, {"snd", "audio/basic"},
    {"mid", "audio/midi"}, {"rmi", "audio/midi"}, {"mp3", "audio/mpeg"}, {"vox", "audio/voxware"},
    {"wav", "audio/wav"}, {"ra", "audio/x-pn-realaudio"}, {"ram", "audio/x-pn-realaudio"}, {"bmp", "image/bmp"},
    {"gif", "image/gif"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"tif", "image/tiff"},
    {"tiff", "image/tiff"}, {"png", "image/png"}, {"xbm", "image/xbm"}, {"wrl", "model/vrml"},
    {"htm", "text/html"}, {"html", "text/html"}, {"c", "text/plain"}, {"cpp", "text/plain"}, {"def", "text/plain"},
    {"h", "text/plain"}, {"txt", "text/plain"}, {"rtx", "text/richtext"}, {"rtf", "text/richtext"},
    {"java", "text/x-java-source"}, {"css", "text/css"}, {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"},
    {"mpe", "video/mpeg"}, {"avi", "video/msvideo"}, {"mov", "video/quicktime"}, {"qt", "video/quicktime"},
    {"shtml", "wwwserver/html-ssi"}, {"asa", "wwwserver/isapi"}, {"asp", "wwwserver/isapi"},
    {"cfm", "wwwserver/isapi"}, {"dbm", "wwwserver/isapi"}, {"isa", "wwwserver/isapi"}, {"plx", "wwwserver/isapi"},
    {"url", "wwwserver/isapi"}, {"cgi", "wwwserver/isapi"}, {"php", "wwwserver/isapi"}, {"wcgi", "wwwserver/isapi"},
};
static_assert(sizeof kTypes / sizeof kTypes[0] == 72, "the content type table has 72 rows");

// "%a, %d %b %Y %H:%M:%S GMT" of the current UTC time, in English whatever the locale.
std::string HttpDate() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's struct, so connection threads that format a date at the same
  // moment do not share gmtime's static buffer.
  gmtime_r(&now, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

void Append(ServerBuffer& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Megabytes become bytes by the shift: 256 gives 268,435,456. Zero or a negative setting means
// 256, not "no limit".
int64_t MaxFileBytes() {
  const int64_t mb = HxConfGetInt64(u"SockServer", u"MaxFileMB", 256);
  return (mb > 0 ? mb : 256) << 20;
}

// The decoded path made safe to join to the root: separators as '/', no
// NUL, no "." or ".." component. False when it cannot be.
bool SafeRelative(const std::string& decoded, std::string& out) {
  if (decoded.find('\0') != std::string::npos) return false;
  std::string p = decoded;
  // HandleRequest passes paths with backslashes, so both separators count. Rebuilding from the
  // parts drops empty and "." ones: "\docs\.\a.htm" becomes "docs/a.htm", which can follow the
  // root and one '/'.
  std::replace(p.begin(), p.end(), '\\', '/');
  out.clear();
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(pos, end - pos);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      // A drive or share prefix is an absolute escape as well.
      if (part.find(':') != std::string::npos) return false;
      if (!out.empty()) out += '/';
      out += part;
    }
    pos = end + 1;
  }
  return !out.empty();
}

}  // namespace

int HttpHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Each pass replaces the first escape by one byte, so the text shrinks by two and the loop ends. A
// '%' with fewer than two characters behind it stays: "50%" comes back unchanged. Characters that
// are no hex digits count as 0, so "%zz" becomes a NUL, which SafeRelative refuses.
std::string HttpUrlDecode(std::string text) {
  for (;;) {
    size_t at = std::string::npos;
    for (size_t i = 0; i + 2 < text.size(); ++i)
      if (text[i] == '%') {
        at = i;
        break;
      }
    if (at == std::string::npos) return text;
    const char byte = static_cast<char>(16 * HttpHexDigit(text[at + 1]) + HttpHexDigit(text[at + 2]));
    text.replace(at, 3, 1, byte);
  }
}

// The match is exact, so the caller must lower-case the extension first. "rtf" stands in two rows
// and gives application/rtf, the earlier one.
const char* HttpContentType(const std::string& extension) {
  for (const TypeRow& row : kTypes)
    if (extension == row.extension) return row.type;
  return "";
}

CHTTPServer::CHTTPServer() : m_maxFileBytes(MaxFileBytes()) { SetBinaryMode(0); }

CHTTPServer::~CHTTPServer() {
  // Connection threads use this class's members and overrides, so they must be joined here; by the
  // time the base destructor runs, both are gone. Flushing afterwards covers the commands those
  // threads posted last.
  Shutdown();
  m_posted.Flush();
}

void CHTTPServer::SetDocumentRoot(const std::string& root, const std::string& defaultDocument) {
  std::string kept = root.substr(0, 259);
  if (!kept.empty() && (kept.back() == '\\' || kept.back() == '/')) kept.pop_back();
  // The setting is read before the lock is taken, so requests wait only for the three assignments.
  const int64_t maxFileBytes = MaxFileBytes();
  std::lock_guard<std::mutex> guard(m_rootLock);
  m_root = std::move(kept);
  m_defaultDocument = defaultDocument.substr(0, 259);
  m_maxFileBytes = maxFileBytes;
}

int CHTTPServer::Start(const std::string& root, const std::string& defaultDocument, int port, int clientTimeoutMs) {
  SetDocumentRoot(root, defaultDocument);
  return Run(port, clientTimeoutMs);
}

// An empty function switches commands off, and the marker is then treated as an ordinary path.
// Commands already queued keep the sink they were posted with.
void CHTTPServer::SetCommandSink(std::function<void(int)> sink) {
  std::lock_guard<std::mutex> guard(m_sinkLock);
  m_commandSink = std::move(sink);
}

int CHTTPServer::IsRequestComplete(const std::string& text) {
  const size_t lineEnd = text.find("\r\n");
  // Until the first line break arrives the whole text counts as request line, so an endless line
  // is refused at 8,193 bytes instead of being accumulated.
  if ((lineEnd == std::string::npos ? text.size() : lineEnd) > kMaxRequestLine) {
    LogEvent(u"request line over 8 KiB, connection closed", u"ParseRequest", 0);
    return kRequestRefused;
  }
  // The count starts at the request line's own CRLF; the 4 allows for that and for the closing
  // blank line. Header lines of exactly 16,384 bytes, their CRLFs included, still pass.
  if (lineEnd != std::string::npos && text.size() - lineEnd > kMaxHeaders + 4) {
    LogEvent(u"request headers over 16 KiB, connection closed", u"ParseRequest", 0);
    return kRequestRefused;
  }
  return text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0 ? 1 : 0;
}

bool CHTTPServer::ReadServedFile(const std::string& path, std::string& body) {
  std::string root;
  int64_t maxFileBytes = 0;
  {
    // The root may be set again while clients are served.
    std::lock_guard<std::mutex> guard(m_rootLock);
    root = m_root;
    maxFileBytes = m_maxFileBytes;
  }
  std::string relative;
  if (root.empty() || !SafeRelative(HttpUrlDecode(path), relative)) return false;
  // The served file lies inside the root after every link is followed, and
  // is a regular file within the cap (the road's test and opener).
  const std::string fileReal = HxRoadCanonical(root + "/" + relative);
  if (fileReal.empty() || !HxRoadInside(fileReal, root)) return false;
  int refusal = 0;
  // The opener gets one byte more than the cap, and the fstat test below sets the exact limit on
  // the descriptor that is then read. The max keeps a negative cap from turning into a huge
  // unsigned one.
  const int fd = HxRoadOpenRead(fileReal, static_cast<uint64_t>(std::max<int64_t>(maxFileBytes, 0)) + 1, &refusal);
  if (fd < 0) {
    if (refusal == kHxRoadTooLarge) HxLogPrintNarrow("small web server: %s is over MaxFileMB, not served", relative.c_str());
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > maxFileBytes) {
    HxLogPrintNarrow("small web server: %s is over MaxFileMB, not served", relative.c_str());
    ok = false;
  }
  if (ok) {
    body.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    // read may deliver less than asked for, hence the loop. If the file has shrunk since fstat,
    // the body is cut to what came, so the Content-Length built from its size still fits.
    while (have < body.size()) {
      const ssize_t n = ::read(fd, body.data() + have, body.size() - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    body.resize(have);
  }
  ::close(fd);
  return ok;
}

int CHTTPServer::HandleRequest(const std::string& request, ServerBuffer& reply, int& keepAlive,
                               const std::string& address) {
  reply.clear();
  keepAlive = 0;
  std::string status = "200 OK";
  const size_t space = request.find(' ');
  if (space == std::string::npos) {
    LogEvent(u"No 'space' found in Request String #2", u"ParseRequest", 0);
    return 0;
  }
  if (request.compare(0, space, "GET") != 0) {
    LogEvent(u"501 Not Implemented", u"ParseRequest", 0);
    return 0;
  }
  const size_t second = request.find(' ', space + 1);
  if (second == std::string::npos) {
    LogEvent(u"No 'space' found in Request String #1", u"ParseRequest", 0);
    return 0;
  }
  // For "GET /a.htm HTTP/1.0" the spaces are at 3 and 10, which leaves the six characters
  // "/a.htm".
  std::string path = request.substr(space + 1, second - space - 1);
  const std::string rest = request.substr(second + 1);
  if (path.empty() || path.back() == '/') {
    // The lock must end with this block: ReadServedFile takes the same non-recursive mutex further
    // down.
    std::lock_guard<std::mutex> guard(m_rootLock);
    path += m_defaultDocument;
  }
  // The leading newline ties the match to the start of a header line. Upper and lower case count,
  // so another spelling closes the connection after the reply.
  keepAlive = rest.find("\nConnection: Keep-Alive") != std::string::npos ? 1 : 0;
  std::string type;
  const size_t dot = path.rfind('.');
  // With no dot or an unknown extension the type stays empty; dynamic replies then fall back to
  // text/plain.
  if (dot != std::string::npos) {
    std::string extension = path.substr(dot + 1);
    WinAsciiMakeLower(extension);
    type = HttpContentType(extension);
  }
  const std::string date = HttpDate();
  std::replace(path.begin(), path.end(), '/', '\\');

  char head[1024];
  // Command requests.
  std::function<void(int)> sink;
  {
    std::lock_guard<std::mutex> guard(m_sinkLock);
    sink = m_commandSink;
  }
  static const char kCommand[] = "@@@command@@@";
  // Index 0 is the leading separator and the marker fills 1 to 13, so the digits start at 14.
  // Without a sink the path goes on to the tests below.
  if (sink && path.size() > 13 && strncasecmp(path.c_str() + 1, kCommand, 13) == 0) {
    // The number is the leading decimal digits after the marker (0 when
    // none; no sign or blanks), held at the int range.
    int number = 0;
    // At 214748364 a further 7 gives 2147483647, while an 8 exceeds (INT_MAX - 8) / 10 = 214748363
    // and yields INT_MAX without overflowing.
    for (size_t i = 14; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i)
      number = number > (INT_MAX - (path[i] - '0')) / 10 ? INT_MAX : number * 10 + (path[i] - '0');
    // The lambda holds its own copy of the sink, so the reply does not wait for the host and a
    // later SetCommandSink does not affect this call.
    m_posted.Post([sink, number] { sink(number); });
    std::snprintf(head, sizeof head,
                  "HTTP/1.0 %s\r\nContent-Length: %d\r\nContent-Type: text/html\r\nPragma: no-cache\r\n"
                  "Cache-Control: no-cache\r\nDate: %s\r\nExpires: 1\r\nServer: %s\r\n\r\n",
                  status.c_str(), 0, date.c_str(), kServerName);
    Append(reply, head);
    return 1;
  }
  // Marked requests: "?$$$text$$$...".
  if (UsesMarkedRequests() && path.size() > 9 && path.compare(1, 3, "$$$") == 0) {
    const size_t end = path.find("$$$", 4);
    if (end != std::string::npos) {
      const std::string text = HttpUrlDecode(path.substr(4, end - 4));
      return OnMarkedRequest(text, keepAlive, reply) ? 1 : 0;
    }
  }
  std::string body;
  bool found = false;
  // Here the subclass supplies the body alone and the headers are added below. It is asked before
  // the disk, so its answer hides a file of the same path.
  if (UsesDynamicRequests()) {
    ServerBuffer dynamic;
    if (OnDynamicRequest(HttpUrlDecode(path), keepAlive, dynamic, address)) {
      if (type.empty()) type = "text/plain";
      body.assign(dynamic.begin(), dynamic.end());
      found = true;
    }
  }
  if (!found) found = ReadServedFile(path, body);
  if (found) {
    std::snprintf(head, sizeof head,
                  "HTTP/1.0 %s\r\nDate: %s\r\nServer: %s\r\nAccept-Ranges: bytes\r\nContent-Length: %lld\r\n"
                  "Connection: %s\r\nContent-Type: %s\r\n\r\n",
                  status.c_str(), date.c_str(), kServerName, static_cast<long long>(body.size()),
                  keepAlive ? "Keep-Alive" : "close", type.c_str());
    Append(reply, head);
    Append(reply, body);
    return 1;
  }
  std::string page;
  // The root may hold its own page for this case; without one the 404 goes out with an empty body.
  if (!ReadServedFile("fnf.html", page)) page.clear();
  status = "404 Resource not found";
  keepAlive = 0;
  std::snprintf(head, sizeof head, "HTTP/1.0 %s\r\nContent-Length: %lld\r\nContent-Type: text/html\r\nDate: %s\r\nServer: %s\r\n\r\n",
                status.c_str(), static_cast<long long>(page.size()), date.c_str(), kServerName);
  Append(reply, head);
  Append(reply, page);
  return 1;
}
