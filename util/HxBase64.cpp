#include "util/HxBase64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const unsigned char* in, size_t length) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = length - i) {
    uint32_t v = in[i] << 16;
    if (rest == 2) v |= in[i + 1] << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int Value(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

template <class Char, class Put>
void Decode(const Char* text, size_t length, Put put) {
  uint32_t bits = 0;
  int pending = 0;
  for (size_t i = 0; i < length; ++i) {
    int v = Value(static_cast<std::make_unsigned_t<Char>>(text[i]));
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      put(static_cast<unsigned char>((bits >> pending) & 0xFF));
    }
  }
}

}  // namespace

int64_t HxBase64Encode(const void* bytes, size_t length, HxArray<unsigned char>& out) {
  std::string text = Encode(static_cast<const unsigned char*>(bytes), bytes ? length : 0);
  out.SetSize(static_cast<int64_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) out.GetData()[i] = static_cast<unsigned char>(text[i]);
  return static_cast<int64_t>(text.size());
}

int64_t HxBase64EncodeStr(const void* bytes, size_t length, std::string& out) {
  out = Encode(static_cast<const unsigned char*>(bytes), bytes ? length : 0);
  return static_cast<int64_t>(out.size());
}

int64_t HxBase64Decode(const char16_t* text, HxArray<unsigned char>& out) {
  out.RemoveAll();
  if (!text) return 0;
  Decode(text, std::char_traits<char16_t>::length(text), [&out](unsigned char b) { out.Add(b); });
  return out.GetSize();
}

int64_t HxBase64DecodeA(const char* text, size_t length, std::vector<unsigned char>& out) {
  out.clear();
  if (!text) return 0;
  Decode(text, length, [&out](unsigned char b) { out.push_back(b); });
  return static_cast<int64_t>(out.size());
}
