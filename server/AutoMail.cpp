// The SMTP dialogue of pages' mail over a socket of its own, with limits on
// connecting and on every reply.
#include "server/AutoMail.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "server/CKvtSvAuto.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"

namespace {

constexpr size_t kReplySize = 4096;
const char16_t kDefaultContentType[] = u"Content-Type: text/plain; charset=Shift_JIS";

class SmtpConnection {
public:
  explicit SmtpConnection(int timeoutMs) : m_timeoutMs(timeoutMs) {}
  ~SmtpConnection() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  bool Connect(const std::string& server, int port) {
    in_addr address{};
    if (::inet_pton(AF_INET, server.c_str(), &address) != 1) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (::getaddrinfo(server.c_str(), nullptr, &hints, &found) != 0 || !found) {
        errno = EINVAL;
        return false;
      }
      address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      ::freeaddrinfo(found);
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
      if (errno != EINPROGRESS || !Wait(POLLOUT)) return false;
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    return true;
  }

  // The code of the next reply (its first three characters); -1 on failure.
  int Reply() {
    if (!Wait(POLLIN)) return -1;
    char buffer[kReplySize];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 3) return -1;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      if (buffer[i] < '0' || buffer[i] > '9') return -1;
      code = code * 10 + (buffer[i] - '0');
    }
    return code;
  }

  bool Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      if (!Wait(POLLOUT)) return false;
      const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return false;
      }
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  bool Close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
  }

private:
  bool Wait(short events) {
    pollfd p{m_fd, events, 0};
    int rc;
    do rc = ::poll(&p, 1, m_timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }

  int m_fd = -1;
  int m_timeoutMs;
};

// Every line that begins with a period gets one more in front of it.
std::string DotStuffed(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Narrow(const char16_t* text) {
  if (!text || !*text) return {};
  const size_t units = std::char_traits<char16_t>::length(text);
  std::vector<char> buffer(units * 4 + 4, '\0');
  HxToNarrowZ(text, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

bool HasLineBreak(const char16_t* text) {
  for (const char16_t* p = text; p && *p; ++p)
    if (*p == u'\r' || *p == u'\n') return true;
  return false;
}

// Whether the settings let pages use this mail server.
bool IsAllowedServer(const std::u16string& server) {
  if (server.empty()) return false;
  std::u16string list = HxConfGetString(u"Mail", u"SmtpServer", u"");
  list += u";" + HxConfGetString(u"Mail", u"SmtpAllow", u"");
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    if (end > at && HxEqualsNoCase(std::u16string_view(list).substr(at, end - at), server)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string SmtpDateText() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C locale's English names, whatever locale the process runs in.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char text[64] = {};
  if (c) {
    strftime_l(text, sizeof text, "%a, %d %b %y %X", &local, c);
    freelocale(c);
  }
  const long z = timezone;  // seconds west of UTC, standard time
  const long offset = (z % 3600) / -60 - (z / 3600) * 100;
  char line[96];
  std::snprintf(line, sizeof line, "%s GMT%+05ld", text, offset);
  return line;
}

BOOL SmtpSendMailA(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& body, const std::string& server, const std::string& contentType,
                   const SmtpOptions& options) {
  SmtpConnection smtp(options.timeoutMs);
  if (!smtp.Connect(server, options.port)) return FALSE;
  const std::string header = contentType + "\r\nDate: " + SmtpDateText() + "\r\nFrom: " + from +
                             "\r\nSubject: " + subject + "\r\nTo: " + to + "\r\n\r\n";
  struct Step {
    std::string text;
    int code, alternative;
  } steps[] = {
      {"", 220, 220},
      {"HELO " + from + "\r\n", 250, 250},
      {"MAIL FROM:<" + from + ">\r\n", 250, 250},
      {"RCPT TO:<" + to + ">\r\n", 250, 251},
      {"DATA\r\n", 354, 354},
      {DotStuffed(header) + DotStuffed(body + "\r\n") + ".\r\n", 250, 250},
      {"QUIT\r\n", 221, 221},
  };
  for (const Step& step : steps) {
    if (!step.text.empty() && !smtp.Send(step.text)) return FALSE;
    const int code = smtp.Reply();
    if (code != step.code && code != step.alternative) return FALSE;
  }
  return smtp.Close() ? TRUE : FALSE;
}

BOOL SendMailSmtp(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                  const char16_t* server, const char16_t* contentType, std::u16string* reason) {
  auto refuse = [reason](const char16_t* why) {
    if (reason) *reason = why;
    return FALSE;
  };
  // A line break in a header text would start commands or headers of its own.
  if (HasLineBreak(from) || HasLineBreak(to) || HasLineBreak(subject) || HasLineBreak(contentType))
    return refuse(u"SendMail: a line break in the sender, recipient, subject or content type");
  if (!IsAllowedServer(server ? server : u"")) return refuse(u"SendMail: the mail server is not allowed");
  SmtpOptions options;
  options.port = HxConfGetInt(u"Mail", u"SmtpPort", 25);
  options.timeoutMs = 1000 * std::max(1, std::min(HxConfGetInt(u"Mail", u"SmtpTimeout", 30), 3600));
  const BOOL sent = SmtpSendMailA(Narrow(from), Narrow(to), Narrow(subject), Narrow(body), Narrow(server),
                                  Narrow(contentType ? contentType : kDefaultContentType), options);
  if (!sent) return refuse(u"SendMail: the mail server did not take the mail");
  return TRUE;
}

BOOL CKvtSvAuto::SendMailEx(const std::u16string& from, const std::u16string& to, const std::u16string& subject,
                            const std::u16string& body, const std::u16string& server,
                            const std::u16string& contentType) {
  std::u16string reason;
  const BOOL sent = SendMailSmtp(from.c_str(), to.c_str(), subject.c_str(), body.c_str(), server.c_str(),
                                 contentType.c_str(), &reason);
  if (!sent) SysPrint(reason);
  return sent;
}
