// libFuzzer harness of pages' mail texts as they go on the wire (first byte:
// the content type, 0 the fuzzed one, 1 none, 2-5 a declared UTF-8,
// Shift_JIS, ISO-2022-JP or EUC-JP): sender, recipient, subject, body and
// content type as UTF-16 texts split at U+0000. A mail that is taken must
// be plain addresses, six header lines (folded lines after the first of a
// header) with no control characters, the first a Content-Type, line ends
// that are all CR LF, and data that ends only at its final ".".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "server/AutoMail.h"

namespace {

bool IsPlain(const std::string& address) {
  return address.find_first_of("<>, \t\r\n") == std::string::npos &&
         address.find('@') != std::string::npos && address.find('@') == address.rfind('@');
}

void Check(const SmtpMail& mail) {
  if (!IsPlain(mail.from) || !IsPlain(mail.to)) std::abort();
  const std::string data = SmtpMessageData(mail, "Mon, 14 Dec 2026 22:43:43 +0900");
  if (data.compare(0, 14, "Content-Type: ") != 0) std::abort();
  if (data.size() < 5 || data.find("\r\n.\r\n") != data.size() - 5) std::abort();
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) std::abort();
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) std::abort();
  }
  // The header block: every line a "Name:" header or the folded rest of one.
  const size_t blank = data.find("\r\n\r\n");
  if (blank == std::string::npos) std::abort();
  int headers = 0;
  for (size_t at = 0; at < blank + 2;) {
    const size_t end = data.find("\r\n", at);
    const std::string line = data.substr(at, end - at);
    at = end + 2;
    for (unsigned char c : line)
      if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && headers > 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) std::abort();
    for (size_t i = 0; i < colon; ++i)
      if (static_cast<unsigned char>(line[i]) <= 0x20 || static_cast<unsigned char>(line[i]) >= 0x7F) std::abort();
    ++headers;
  }
  if (headers != 6) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 6);
  if (in.mode < 0 || in.size > (64u << 10)) return 0;
  std::vector<std::u16string> texts(5);
  size_t part = 0;
  for (size_t i = 0; i + 1 < in.size && part < texts.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(in.data[i] | in.data[i + 1] << 8);
    if (unit == 0) ++part;
    else texts[part].push_back(unit);
  }
  static const char16_t* const kDeclared[] = {
      u"Content-Type: text/plain; charset=UTF-8", u"Content-Type: text/plain; charset=Shift_JIS",
      u"text/plain; charset=\"ISO-2022-JP\"", u"Content-Type: text/plain; format=flowed; charset=euc-jp"};
  const std::u16string_view contentType = in.mode == 0 ? std::u16string_view(texts[4])
                                          : in.mode == 1 ? std::u16string_view()
                                                         : std::u16string_view(kDeclared[in.mode - 2]);
  SmtpMail mail;
  if (SmtpPrepareMail(texts[0], texts[1], texts[2], texts[3], contentType, &mail))
    Check(mail);
  return 0;
}
