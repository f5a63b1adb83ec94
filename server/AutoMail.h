// Mail that pages send: one plain-text message to one recipient through the
// SMTP dialogue with the mail server the page names (no authentication, no
// encryption). The server must be one the settings allow: section "Mail",
// "SmtpServer" (the server of the settings file) and "SmtpAllow" (more
// servers, separated by ";"); "SmtpPort" (25) and "SmtpTimeout" (seconds,
// 30) set the port and the limit on connecting and on each reply.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

struct SmtpOptions {
  int port = 25;
  int timeoutMs = 30000;
};

// A mail as it goes on the wire: narrow texts, checked and encoded.
struct SmtpMail {
  std::string from, to, subject, body, contentType;
};

// The dialogue with narrow texts; TRUE when the server accepted every step.
// The sender and recipient must be plain addresses (FALSE before connecting
// otherwise); an empty content type gives the default line. The header block
// and the body go out as data lines: every line end made CR LF, a leading
// period doubled.
BOOL SmtpSendMailA(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& body, const std::string& server, const std::string& contentType,
                   const SmtpOptions& options);

// A page's mail: texts checked (no line break in a header text, plain
// addresses), the server checked against the settings, then sent. A null or
// empty content type gives the default line, a bare media type gets
// "Content-Type: " in front. The body goes out in the charset the content
// type declares (the narrow code page when it declares none), and a subject
// that is not ASCII as RFC 2047 encoded words in that charset. On refusal
// `reason` says why.
BOOL SendMailSmtp(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                  const char16_t* server, const char16_t* contentType, std::u16string* reason = nullptr);

// The checks and encoding of SendMailSmtp (all but the server's): false,
// with `reason` when given, for texts it refuses.
bool SmtpPrepareMail(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                     const char16_t* contentType, SmtpMail* mail, std::u16string* reason = nullptr);

// The text sent after "DATA": the header block (an empty content type gives
// the default line) and the body as data lines, then the final ".".
std::string SmtpMessageData(const SmtpMail& mail, const std::string& date);

// The date line's text: "%a, %d %b %y %X GMT%+05ld" of the local time.
std::string SmtpDateText();
