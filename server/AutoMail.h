// Mail that pages send: one plain-text message to one recipient through the
// SMTP dialogue with the mail server the page names (no authentication, no
// encryption). The server must be one the settings allow: section "Mail",
// "SmtpServer" (the server of the settings file) and "SmtpAllow" (more
// servers, separated by ";"); "SmtpPort" (25) and "SmtpTimeout" (seconds,
// 30) set the port and the limit on connecting and on each reply, and
// "TotalTimeout" (seconds, 60) the limit on the whole dialogue, which also
// ends by the deadline of the page that sends the mail.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

struct SmtpOptions {
  int port = 25;
  int timeoutMs = 30000;  // connecting, and each reply
  // The whole dialogue ends by then, and when a stop flag is set.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* stop[2] = {nullptr, nullptr};
};

// Why a dialogue failed, for the page's message.
enum class SmtpFailure { none, refused, connect, deadline, stopped, io, code };

// A mail as it goes on the wire: narrow texts, checked and encoded.
struct SmtpMail {
  std::string from, to, subject, body, contentType;
};

// The dialogue with narrow texts; TRUE when the server accepted every step.
// The sender and recipient must be plain addresses, and the subject and the
// content-type line free of control characters but for the folding of a
// header (CR LF and a blank); FALSE before connecting otherwise. An empty
// content type gives the default line. The header block and the body go out
// as data lines (SmtpDataLines). `failure`, when given, says what ended it.
BOOL SmtpSendMailA(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& body, const std::string& server, const std::string& contentType,
                   const SmtpOptions& options, SmtpFailure* failure = nullptr);

// The text as SMTP data lines: every line end (CR LF, a lone CR, a lone LF)
// made CR LF, and a period in front of every line that begins with one, the
// first line too.
std::string SmtpDataLines(std::string_view text);

// A page's mail: texts checked (plain addresses; no control character in a
// header text, nor a NUL in the body), the server checked against the
// settings, then sent within the page's deadline and "Mail" "TotalTimeout".
// An empty content type gives the default line; otherwise it must be a
// Content-Type value ("text/plain; charset=UTF-8"), with or without
// "Content-Type: " in front. The body goes out in the charset the content
// type declares (the narrow code page when it declares none), and a subject
// that is not ASCII as RFC 2047 encoded words in that charset. On refusal
// `reason` says why.
BOOL SendMailSmtp(std::u16string_view from, std::u16string_view to, std::u16string_view subject,
                  std::u16string_view body, std::u16string_view server, std::u16string_view contentType,
                  std::u16string* reason = nullptr);

// The checks and encoding of SendMailSmtp (all but the server's): false,
// with `reason` when given, for texts it refuses.
bool SmtpPrepareMail(std::u16string_view from, std::u16string_view to, std::u16string_view subject,
                     std::u16string_view body, std::u16string_view contentType, SmtpMail* mail,
                     std::u16string* reason = nullptr);

// The text sent after "DATA": the header block (an empty content type gives
// the default line; "MIME-Version: 1.0" follows it) and the body as data
// lines, then the final ".".
std::string SmtpMessageData(const SmtpMail& mail, const std::string& date);

// The date line's text as RFC 5322 writes it, of the local time with its
// numeric zone: "Tue, 29 Dec 2026 10:20:30 +0900".
std::string SmtpDateText();
