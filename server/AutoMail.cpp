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
#include <string_view>
#include <type_traits>
#include <vector>

#include "server/CKvtSvAuto.h"
#include "util/HxBase64.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"

namespace {

constexpr size_t kReplySize = 4096;
const char16_t kDefaultContentType[] = u"Content-Type: text/plain; charset=Shift_JIS";
// The longest header line the encoded words of a subject make (RFC 2047).
constexpr size_t kHeaderLine = 76;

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

// The text as SMTP data lines: every line end (CR LF, a lone CR, a lone LF)
// becomes CR LF, and a line that begins with a period gets one more in front
// of it, so that no line of the text can end the message before its final
// ".".
std::string DataLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 8);
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

// A plain mail address: one "@" with text on both sides, printable ASCII
// only, and none of "<", ">" and "," (nor spaces and controls), which would
// end the SMTP path, add parameters to the command or a second address to
// the header.
template <class Char>
bool IsPlainAddress(std::basic_string_view<Char> address) {
  size_t at = std::basic_string_view<Char>::npos;
  for (size_t i = 0; i < address.size(); ++i) {
    const auto c = static_cast<std::make_unsigned_t<Char>>(address[i]);
    if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == ',') return false;
    if (c == '@') {
      if (at != std::basic_string_view<Char>::npos) return false;
      at = i;
    }
  }
  return at != std::basic_string_view<Char>::npos && at > 0 && at + 1 < address.size();
}

bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// The content-type text of a page as the first header line: the default
// line when the text is empty, and "Content-Type: " in front of a bare media
// type ("text/plain; charset=UTF-8"), so that the lines after it stay headers.
std::u16string ContentTypeLine(std::u16string_view given) {
  if (given.empty()) return kDefaultContentType;
  const size_t colon = given.find(u':');
  bool named = colon != std::u16string_view::npos && colon > 0;
  for (size_t i = 0; named && i < colon; ++i) named = given[i] > 0x20 && given[i] < 0x7F;
  return named ? std::u16string(given) : u"Content-Type: " + std::u16string(given);
}

// The "charset" parameter of a Content-Type line (quotes taken off); empty
// when the line declares none.
std::u16string DeclaredCharset(std::u16string_view line) {
  constexpr std::u16string_view field = u"Content-Type:";
  if (!HxStartsWithNoCase(line, field)) return {};
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t at = line.find(u';', field.size());
  while (at != std::u16string_view::npos) {
    size_t p = at + 1;
    while (p < line.size() && isBlank(line[p])) ++p;
    size_t end = line.find(u';', p);
    std::u16string_view parameter = line.substr(p, end == std::u16string_view::npos ? end : end - p);
    const size_t equals = parameter.find(u'=');
    std::u16string_view name = parameter.substr(0, equals);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    if (equals != std::u16string_view::npos && HxEqualsNoCase(name, u"charset")) {
      std::u16string_view value = parameter.substr(equals + 1);
      while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
      while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
      if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
      return std::u16string(value);
    }
    at = end;
  }
  return {};
}

// The text as RFC 2047 encoded words ("=?charset?B?...?="). Each word holds
// whole characters converted on their own, so that it decodes by itself
// (a shifting charset returns to ASCII within it); the words are folded onto
// lines of at most kHeaderLine characters, the first sharing its line with
// `used` characters before it.
std::string EncodedWords(std::u16string_view text, uint32_t codePage, const std::string& charset, size_t used) {
  const std::string head = "=?" + charset + "?B?";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t room = kHeaderLine - (out.empty() ? std::min(used, kHeaderLine) : 1);
    const size_t fits = room > head.size() + 2 ? (room - head.size() - 2) / 4 * 3 : 0;  // bytes in base64
    size_t end = at;
    std::string bytes;
    while (end < text.size()) {
      const size_t next = end + (HxIsPairAt(text, end) ? 2 : 1);
      std::string more = HxToString(text.substr(at, next - at), codePage);
      if (end > at && more.size() > fits) break;  // at least one character a word
      bytes = std::move(more);
      end = next;
    }
    std::string base64;
    HxBase64EncodeStr(bytes.data(), bytes.size(), base64);
    if (!out.empty()) out += "\r\n ";
    out += head + base64 + "?=";
    at = end;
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
  if (!IsPlainAddress(std::string_view(from)) || !IsPlainAddress(std::string_view(to))) return FALSE;
  SmtpConnection smtp(options.timeoutMs);
  if (!smtp.Connect(server, options.port)) return FALSE;
  const SmtpMail mail{from, to, subject, body, contentType};
  struct Step {
    std::string text;
    int code, alternative;
  } steps[] = {
      {"", 220, 220},
      {"HELO " + from + "\r\n", 250, 250},
      {"MAIL FROM:<" + from + ">\r\n", 250, 250},
      {"RCPT TO:<" + to + ">\r\n", 250, 251},
      {"DATA\r\n", 354, 354},
      {SmtpMessageData(mail, SmtpDateText()), 250, 250},
      {"QUIT\r\n", 221, 221},
  };
  for (const Step& step : steps) {
    if (!step.text.empty() && !smtp.Send(step.text)) return FALSE;
    const int code = smtp.Reply();
    if (code != step.code && code != step.alternative) return FALSE;
  }
  return smtp.Close() ? TRUE : FALSE;
}

std::string SmtpMessageData(const SmtpMail& mail, const std::string& date) {
  const std::string header = (mail.contentType.empty() ? Narrow(kDefaultContentType) : mail.contentType) +
                             "\r\nDate: " + date + "\r\nFrom: " + mail.from + "\r\nSubject: " + mail.subject +
                             "\r\nTo: " + mail.to + "\r\n\r\n";
  return DataLines(header + mail.body + "\r\n") + ".\r\n";
}

bool SmtpPrepareMail(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                     const char16_t* contentType, SmtpMail* mail, std::u16string* reason) {
  auto refuse = [reason](const char16_t* why) {
    if (reason) *reason = why;
    return false;
  };
  // A line break in a header text would start commands or headers of its own.
  if (HasLineBreak(from) || HasLineBreak(to) || HasLineBreak(subject) || HasLineBreak(contentType))
    return refuse(u"SendMail: a line break in the sender, recipient, subject or content type");
  if (!IsPlainAddress(HxView(from)) || !IsPlainAddress(HxView(to)))
    return refuse(u"SendMail: the sender or recipient is not a plain mail address");
  // The body and a non-ASCII subject go out in the charset the content type
  // declares; without one, in the narrow code page.
  const std::u16string line = ContentTypeLine(HxView(contentType));
  const std::u16string declared = DeclaredCharset(line);
  const uint32_t codePage =
      declared.empty() ? HxNarrowCodePageInUse() : IsAscii(declared) ? HxCodePageOfCharset(Narrow(declared.c_str())) : 0;
  const std::u16string_view bodyText = HxView(body), subjectText = HxView(subject);
  mail->body = HxToString(bodyText, codePage);
  if (codePage == 0 || (mail->body.empty() && !bodyText.empty()))
    return refuse(u"SendMail: the content type names a character set the server can't write");
  const char* named = HxCharsetOfCodePage(codePage);
  const std::string charset = declared.empty() ? (named ? named : "") : Narrow(declared.c_str());
  if (IsAscii(subjectText)) mail->subject = Narrow(subject);
  else if (!charset.empty()) mail->subject = EncodedWords(subjectText, codePage, charset, sizeof "Subject: " - 1);
  else mail->subject = HxToString(subjectText, codePage);
  mail->from = Narrow(from);
  mail->to = Narrow(to);
  mail->contentType = Narrow(line.c_str());
  return true;
}

BOOL SendMailSmtp(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                  const char16_t* server, const char16_t* contentType, std::u16string* reason) {
  SmtpMail mail;
  if (!SmtpPrepareMail(from, to, subject, body, contentType, &mail, reason)) return FALSE;
  auto refuse = [reason](const char16_t* why) {
    if (reason) *reason = why;
    return FALSE;
  };
  if (!IsAllowedServer(server ? server : u"")) return refuse(u"SendMail: the mail server is not allowed");
  SmtpOptions options;
  options.port = HxConfGetInt(u"Mail", u"SmtpPort", 25);
  options.timeoutMs = 1000 * std::max(1, std::min(HxConfGetInt(u"Mail", u"SmtpTimeout", 30), 3600));
  const BOOL sent =
      SmtpSendMailA(mail.from, mail.to, mail.subject, mail.body, Narrow(server), mail.contentType, options);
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
