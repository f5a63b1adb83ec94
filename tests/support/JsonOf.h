// JSON that an outside tool printed (gdalinfo -json, qpdf --json) or that a
// test's data holds (the world atlas), read with the product's own JSON
// library. The parsed document lives as long as the returned object.
#pragma once

#include <simdjson.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testjson {

struct Parsed {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::string error;  // empty when the text parsed
  explicit operator bool() const { return error.empty(); }
};

// The document of `text`; from its first "{" when `fromBrace` (a tool's
// warnings before the document are passed over).
inline std::unique_ptr<Parsed> Parse(std::string_view text, bool fromBrace = false) {
  auto out = std::make_unique<Parsed>();
  if (fromBrace) text.remove_prefix(std::min(text.find('{'), text.size()));
  const simdjson::error_code code = out->parser.parse(text.data(), text.size()).get(out->root);
  if (code) out->error = simdjson::error_message(code);
  return out;
}

inline std::unique_ptr<Parsed> ParseFile(const std::string& path) {
  auto out = std::make_unique<Parsed>();
  const simdjson::error_code code = out->parser.load(path).get(out->root);
  if (code) out->error = path + ": " + simdjson::error_message(code);
  return out;
}

// A number of the document, integer or not; 0 for anything else (as a
// missing member reads), so a test's comparison names what it expected.
inline double Number(simdjson::simdjson_result<simdjson::dom::element> e) {
  double v = 0;
  if (!e.error()) {
    simdjson::dom::element value = e.value_unsafe();
    if (value.is_double() || value.is_int64() || value.is_uint64()) (void)value.get_double().get(v);
  }
  return v;
}

inline std::string Text(simdjson::simdjson_result<simdjson::dom::element> e) {
  std::string_view v;
  if (e.error() || e.get_string().get(v)) return {};
  return std::string(v);
}

// The elements of an array, none for anything else.
inline std::vector<simdjson::dom::element> Items(simdjson::simdjson_result<simdjson::dom::element> e) {
  std::vector<simdjson::dom::element> out;
  simdjson::dom::array a;
  if (e.error() || e.get_array().get(a)) return out;
  for (simdjson::dom::element item : a) out.push_back(item);
  return out;
}

inline double Number(simdjson::dom::element e) { return Number(simdjson::simdjson_result<simdjson::dom::element>(std::move(e))); }
inline std::string Text(simdjson::dom::element e) { return Text(simdjson::simdjson_result<simdjson::dom::element>(std::move(e))); }
inline std::vector<simdjson::dom::element> Items(simdjson::dom::element e) {
  return Items(simdjson::simdjson_result<simdjson::dom::element>(std::move(e)));
}

// A JSON string literal of UTF-8 text.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace testjson
