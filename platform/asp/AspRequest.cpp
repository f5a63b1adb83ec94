/*
 * Turns form-encoded text into ordered name and value pairs and looks them up. The query string
 * and the form go through the same parser into separate lists, and lookups scan a list from the
 * front, so repeated names keep their order of arrival.
 */
#include "platform/asp/AspRequest.h"

#include "platform/win/WinUtf8.h"
#include "platform/win/WinAsciiCase.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) { return WinAsciiEqualsNoCase(a, b); }

}  // namespace

std::string AspUrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // "%2C" gives 2 * 16 + 12 = 44, a comma. An escape cut short, as in "100%", falls through to
      // the last branch and is copied as written.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

void AspRequest::Parse(std::string_view raw, Pairs* out) {
  while (!raw.empty()) {
    const size_t amp = raw.find('&');
    const std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    // Decoding comes after splitting, so an escaped "%26" or "%3D" stays data instead of acting as
    // a separator. The split is at the first "=": "a=b=c" gives "b=c", and a bare "a" gives an
    // empty value.
    out->emplace_back(WinU16FromUtf8(AspUrlDecode(name)), WinU16FromUtf8(AspUrlDecode(value)));
  }
}

bool AspRequest::Lookup(const Pairs& pairs, std::u16string_view name, std::u16string* value) {
  bool found = false;
  std::u16string joined;
  for (const auto& [key, v] : pairs) {
    if (!SameNameNoCase(key, name)) continue;
    if (found) joined += u", ";
    joined += v;
    found = true;
  }
  // The output is written only on a match, so a failed lookup leaves the caller's string alone.
  if (found && value) *value = std::move(joined);
  return found;
}

void AspRequest::SetQueryString(std::string_view raw) {
  m_rawQuery.assign(raw);
  m_query.clear();
  Parse(raw, &m_query);
}

void AspRequest::SetForm(std::string_view body) {
  m_form.clear();
  Parse(body, &m_form);
}

// Adds to the parsed list only: the raw query string does not show the value, and a later
// SetQueryString drops it.
void AspRequest::AddQueryValue(std::u16string name, std::u16string value) {
  m_query.emplace_back(std::move(name), std::move(value));
}

bool AspRequest::QueryString(std::u16string_view name, std::u16string* value) const {
  return Lookup(m_query, name, value);
}

bool AspRequest::Form(std::u16string_view name, std::u16string* value) const { return Lookup(m_form, name, value); }

bool AspRequest::Item(std::u16string_view name, std::u16string* value) const {
  // Presence decides, not content: an empty query value still hides the form's.
  return QueryString(name, value) || Form(name, value);
}
