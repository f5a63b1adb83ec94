// The request values a page reads: the query string and the posted form,
// each a collection of names with one or more values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AspRequest {
public:
  // Parses "a=1&b=x%20y" (application/x-www-form-urlencoded: "+" is a
  // space, %XX a byte, the bytes UTF-8).
  void SetQueryString(std::string_view raw);
  void SetForm(std::string_view body);
  // One more query value as given (no decoding), as a command line passes it.
  void AddQueryValue(std::u16string name, std::u16string value);

  // The values of `name` (names compared without regard to case), joined by
  // ", " when there are several; false when there is none.
  bool QueryString(std::u16string_view name, std::u16string* value) const;
  bool Form(std::u16string_view name, std::u16string* value) const;
  // The query string's value, else the form's.
  bool Item(std::u16string_view name, std::u16string* value) const;

  const std::string& RawQueryString() const { return m_rawQuery; }

private:
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  static void Parse(std::string_view raw, Pairs* out);
  static bool Lookup(const Pairs& pairs, std::u16string_view name, std::u16string* value);

  std::string m_rawQuery;
  Pairs m_query;
  Pairs m_form;
};

// Decodes %XX and "+" of one form-encoded component (a bad escape stays as written).
std::string AspUrlDecode(std::string_view text);
