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

// The dialogue with narrow texts; TRUE when the server accepted every step.
BOOL SmtpSendMailA(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& body, const std::string& server, const std::string& contentType,
                   const SmtpOptions& options);

// A page's mail: texts checked (no line break in a header text), the server
// checked against the settings, converted to the narrow code page and sent.
// A null content type gives the default line. On refusal `reason` says why.
BOOL SendMailSmtp(const char16_t* from, const char16_t* to, const char16_t* subject, const char16_t* body,
                  const char16_t* server, const char16_t* contentType, std::u16string* reason = nullptr);

// The date line's text: "%a, %d %b %y %X GMT%+05ld" of the local time.
std::string SmtpDateText();
