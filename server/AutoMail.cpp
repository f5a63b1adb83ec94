// The SMTP dialogue of pages' mail over a socket of its own, with limits on
// connecting, on every reply and on the whole dialogue.
#include "server/AutoMail.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "util/net/HxRoadFetch.h"

namespace {

constexpr size_t kReplySize = 4096;
const char16_t kDefaultContentType[] = u"Content-Type: text/plain; charset=Shift_JIS";
// The longest header line the encoded words of a subject make (RFC 2047).
constexpr size_t kHeaderLine = 76;

using Clock = std::chrono::steady_clock;

// A wait on the socket is cut into slices of this length, so that the
// page's stop flags end it soon after they are set.
constexpr int kStopSliceMs = 200;

class SmtpConnection {
public:
  explicit SmtpConnection(const SmtpOptions& options) : m_options(options) {}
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
        return Fail(SmtpFailure::connect);
      }
      address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      ::freeaddrinfo(found);
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return Fail(SmtpFailure::connect);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
      if (errno != EINPROGRESS || !Wait(POLLOUT)) return Fail(SmtpFailure::connect);
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return Fail(SmtpFailure::connect);
    }
    return true;
  }

  // The code of the next reply (its first three characters); -1 on failure.
  int Reply() {
    if (!Wait(POLLIN)) return -1;
    char buffer[kReplySize];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 3) return Fail(SmtpFailure::io), -1;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      if (buffer[i] < '0' || buffer[i] > '9') return Fail(SmtpFailure::code), -1;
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
        return Fail(SmtpFailure::io);
      }
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  bool Close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 || Fail(SmtpFailure::io);
  }

  // What ended the dialogue first (none while it runs).
  SmtpFailure Failure() const { return m_failure; }
  bool Fail(SmtpFailure failure) {
    if (m_failure == SmtpFailure::none) m_failure = failure;
    return false;
  }

private:
  bool Stopped() const {
    for (const std::atomic<bool>* flag : m_options.stop)
      if (flag && flag->load()) return true;
    return false;
  }

  // Waits for the socket within the limit of one step and the deadline of
  // the whole dialogue.
  bool Wait(short events) {
    const Clock::time_point step = Clock::now() + std::chrono::milliseconds(m_options.timeoutMs);
    const Clock::time_point until = std::min(step, m_options.deadline);
    for (;;) {
      if (Stopped()) return Fail(SmtpFailure::stopped);
      const Clock::time_point now = Clock::now();
      if (now >= until) return Fail(until == m_options.deadline ? SmtpFailure::deadline : SmtpFailure::io);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      pollfd p{m_fd, events, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopSliceMs)));
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) return Fail(SmtpFailure::io);
      if (rc > 0) return (p.revents & (events | POLLHUP | POLLERR)) || Fail(SmtpFailure::io);
    }
  }

  const SmtpOptions& m_options;
  int m_fd = -1;
  SmtpFailure m_failure = SmtpFailure::none;
};

// A control character (C0, DEL or C1) or a NUL.
bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Where a header text has a control character: none but a tab, and, with
// `folded`, the CR LF of a fold (a blank after it); npos when it has none.
template <class Char>
size_t ControlAt(std::basic_string_view<Char> text, bool folded) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::make_unsigned_t<Char>>(text[i]);
    if (c == '\t') continue;
    if (folded && c == '\r' && i + 2 < text.size() && text[i + 1] == '\n' && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      i += 2;
      continue;
    }
    // Narrow texts carry code-page bytes, whose high half is no control.
    if (sizeof(Char) == 1 ? (c < 0x20 || c == 0x7F) : IsControl(c)) return i;
  }
  return std::basic_string_view<Char>::npos;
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

// RFC 2045 token characters: printable ASCII but blanks and tspecials.
bool IsTokenChar(char16_t c) {
  return c > 0x20 && c < 0x7F && std::u16string_view(u"()<>@,;:\\\"/[]?=").find(c) == std::u16string_view::npos;
}

// The content-type text of a page as the first header line: the default
// line when the text is empty; else a Content-Type value, with or without
// "Content-Type: " in front ("text/plain; charset=UTF-8"): a media type of
// two tokens, then what follows it on the same line. Empty for any other
// text (another header, such as "Bcc: ...", or no media type).
std::u16string ContentTypeLine(std::u16string_view given) {
  if (given.empty()) return kDefaultContentType;
  constexpr std::u16string_view field = u"Content-Type:";
  std::u16string_view value = given;
  if (HxStartsWithNoCase(value, field)) value.remove_prefix(field.size());
  while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
  size_t at = 0;
  for (int part = 0; part < 2; ++part) {
    const size_t start = at;
    while (at < value.size() && IsTokenChar(value[at])) ++at;
    if (at == start) return {};
    if (part == 0 && (at >= value.size() || value[at++] != u'/')) return {};
  }
  if (at < value.size() && value[at] != u';' && value[at] != u' ' && value[at] != u'\t') return {};
  return u"Content-Type: " + std::u16string(value);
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

std::string Narrow(std::u16string_view text) {
  if (text.empty()) return {};
  const std::u16string copy(text);  // whole, with its terminator
  std::vector<char> buffer(copy.size() * 4 + 4, '\0');
  HxToNarrowZ(copy.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

// Whether the settings let pages use this mail server.
bool IsAllowedServer(std::u16string_view server) {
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

std::string SmtpDataLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 8);
  // The first line is a line too: a period that begins it is doubled.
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

std::string SmtpDateText() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C locale's English names, whatever locale the process runs in; the
  // zone as the offset in force at that time ("+0900", "-0500").
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char text[64] = {};
  if (c) {
    strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local, c);
    freelocale(c);
  }
  return text;
}

BOOL SmtpSendMailA(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& body, const std::string& server, const std::string& contentType,
                   const SmtpOptions& options, SmtpFailure* failure) {
  SmtpConnection smtp(options);
  const auto result = [&](BOOL sent) {
    if (failure) *failure = sent ? SmtpFailure::none : smtp.Failure();
    return sent;
  };
  if (!IsPlainAddress(std::string_view(from)) || !IsPlainAddress(std::string_view(to)) ||
      ControlAt(std::string_view(subject), true) != std::string_view::npos ||
      ControlAt(std::string_view(contentType), true) != std::string_view::npos) {
    smtp.Fail(SmtpFailure::refused);
    return result(FALSE);
  }
  if (!smtp.Connect(server, options.port)) return result(FALSE);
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
    if (!step.text.empty() && !smtp.Send(step.text)) return result(FALSE);
    const int code = smtp.Reply();
    if (code < 0) return result(FALSE);
    if (code != step.code && code != step.alternative) return smtp.Fail(SmtpFailure::code), result(FALSE);
  }
  return result(smtp.Close() ? TRUE : FALSE);
}

std::string SmtpMessageData(const SmtpMail& mail, const std::string& date) {
  const std::string header = (mail.contentType.empty() ? Narrow(kDefaultContentType) : mail.contentType) +
                             "\r\nMIME-Version: 1.0\r\nDate: " + date + "\r\nFrom: " + mail.from +
                             "\r\nSubject: " + mail.subject + "\r\nTo: " + mail.to + "\r\n\r\n";
  return SmtpDataLines(header + mail.body + "\r\n") + ".\r\n";
}

bool SmtpPrepareMail(std::u16string_view from, std::u16string_view to, std::u16string_view subject,
                     std::u16string_view body, std::u16string_view contentType, SmtpMail* mail,
                     std::u16string* reason) {
  auto refuse = [reason](const char16_t* why) {
    if (reason) *reason = why;
    return false;
  };
  // A line break in a header text would start commands or headers of its
  // own; other controls (a NUL that ends the text early, VT, FF, ESC) have
  // no place in a header either.
  const auto hasBreak = [](std::u16string_view text) { return text.find_first_of(u"\r\n") != text.npos; };
  if (hasBreak(from) || hasBreak(to) || hasBreak(subject) || hasBreak(contentType))
    return refuse(u"SendMail: a line break in the sender, recipient, subject or content type");
  const auto hasControl = [](std::u16string_view text) { return ControlAt(text, false) != text.npos; };
  if (hasControl(from) || hasControl(to) || hasControl(subject) || hasControl(contentType))
    return refuse(u"SendMail: a control character in the sender, recipient, subject or content type");
  if (body.find(u'\0') != body.npos) return refuse(u"SendMail: a NUL character in the body");
  if (!IsPlainAddress(from) || !IsPlainAddress(to))
    return refuse(u"SendMail: the sender or recipient is not a plain mail address");
  const std::u16string line = ContentTypeLine(contentType);
  if (line.empty()) return refuse(u"SendMail: the content type is not a Content-Type value (such as text/plain)");
  // The body and a non-ASCII subject go out in the charset the content type
  // declares; without one, in the narrow code page.
  const std::u16string declared = DeclaredCharset(line);
  const uint32_t codePage =
      declared.empty() ? HxNarrowCodePageInUse() : IsAscii(declared) ? HxCodePageOfCharset(Narrow(declared)) : 0;
  mail->body = HxToString(body, codePage);
  if (codePage == 0 || (mail->body.empty() && !body.empty()))
    return refuse(u"SendMail: the content type names a character set the server can't write");
  const char* named = HxCharsetOfCodePage(codePage);
  const std::string charset = declared.empty() ? (named ? named : "") : Narrow(declared);
  if (IsAscii(subject)) mail->subject = Narrow(subject);
  else if (!charset.empty()) mail->subject = EncodedWords(subject, codePage, charset, sizeof "Subject: " - 1);
  else mail->subject = HxToString(subject, codePage);
  mail->from = Narrow(from);
  mail->to = Narrow(to);
  mail->contentType = Narrow(line);
  return true;
}

BOOL SendMailSmtp(std::u16string_view from, std::u16string_view to, std::u16string_view subject,
                  std::u16string_view body, std::u16string_view server, std::u16string_view contentType,
                  std::u16string* reason) {
  SmtpMail mail;
  if (!SmtpPrepareMail(from, to, subject, body, contentType, &mail, reason)) return FALSE;
  auto refuse = [reason](const char16_t* why) {
    if (reason) *reason = why;
    return FALSE;
  };
  if (!IsAllowedServer(server)) return refuse(u"SendMail: the mail server is not allowed");
  SmtpOptions options;
  options.port = HxConfGetInt(u"Mail", u"SmtpPort", 25);
  options.timeoutMs = 1000 * std::clamp(HxConfGetInt(u"Mail", u"SmtpTimeout", 30), 1, 3600);
  // The whole dialogue within "TotalTimeout" and the page's own deadline.
  const int totalSeconds = std::clamp(HxConfGetInt(u"Mail", u"TotalTimeout", 60), 1, 3600);
  const HxFetchPageLimits page = HxFetchPageDeadline::Limits();
  options.deadline = std::min(Clock::now() + std::chrono::seconds(totalSeconds), page.deadline);
  options.stop[0] = page.stop[0];
  options.stop[1] = page.stop[1];
  SmtpFailure failure = SmtpFailure::none;
  if (SmtpSendMailA(mail.from, mail.to, mail.subject, mail.body, Narrow(server), mail.contentType, options,
                    &failure))
    return TRUE;
  switch (failure) {
    case SmtpFailure::deadline:
      return refuse(options.deadline == page.deadline
                        ? u"SendMail: the page's time ran out before the mail server finished"
                        : u"SendMail: the mail server did not finish within Mail TotalTimeout");
    case SmtpFailure::stopped: return refuse(u"SendMail: the page was stopped while the mail was sent");
    case SmtpFailure::connect: return refuse(u"SendMail: the mail server could not be reached");
    default: return refuse(u"SendMail: the mail server did not take the mail");
  }
}

BOOL CKvtSvAuto::SendMailEx(const std::u16string& from, const std::u16string& to, const std::u16string& subject,
                            const std::u16string& body, const std::u16string& server,
                            const std::u16string& contentType) {
  std::u16string reason;
  const BOOL sent = SendMailSmtp(from, to, subject, body, server, contentType, &reason);
  if (!sent) SysPrint(reason);
  return sent;
}
