#include "util/HxConf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/reg/RegKeyTree.h"
#include "util/HxBlobText.h"
#include "util/HxWideText.h"
#include "util/HxIniFile.h"
#include "util/HxNumber.h"
#include "util/HxPath.h"
#include "util/HxScrambler.h"

namespace {

constexpr size_t kTargetMax = 2047;
constexpr size_t kTextMax = 8191;  // a text read fills an 8,192-character buffer
// The key name of scrambled settings values (fixed: it must be the same for
// writing and reading).
constexpr char kSettingsKey[] = "HxConf@Kvt7";
static_assert(sizeof(kSettingsKey) == 12, "the settings key name has 11 characters");

// Set at start-up, or on first reading from whichever thread reads first.
std::mutex g_targetLock;
std::u16string g_target;
std::u16string g_company = u"Ondrivelia";
std::u16string g_application = u"Kvt7App";

enum class Kind { none, reg, ini };

bool SameNoCase(const std::u16string& a, const char16_t* b) { return HxEqualsNoCase(a, b); }

Kind TargetKind(std::u16string& target) {
  target = HxConfGetTarget();
  if (SameNoCase(target, u"@None")) return Kind::none;
  if (SameNoCase(target, u"@Reg")) return Kind::reg;
  return Kind::ini;
}

std::u16string S(const char16_t* s) { return s ? s : u""; }

std::u16string RegKey(const char16_t* section) { return u"Software\\" + g_company + u"\\" + g_application + u"\\" + S(section); }

// The stored text, or nothing when missing.
std::optional<std::u16string> ReadRaw(const char16_t* section, const char16_t* key) {
  std::u16string target;
  switch (TargetKind(target)) {
    case Kind::none: return std::nullopt;
    case Kind::reg: return RegKeyTree::User().GetValue(RegKey(section), S(key));
    default: return HxIniRead(target, S(section), S(key));
  }
}

// The text read with an empty default, cut to the read buffer.
std::u16string ReadText(const char16_t* section, const char16_t* key, size_t max = kTextMax) {
  std::u16string v = ReadRaw(section, key).value_or(u"");
  if (v.size() > max) v.resize(max);
  return v;
}

BOOL WriteRaw(const char16_t* section, const char16_t* key, const std::u16string* value) {
  std::u16string target;
  switch (TargetKind(target)) {
    case Kind::none: return TRUE;
    case Kind::reg:
      return value ? RegKeyTree::User().SetValue(RegKey(section), S(key), *value)
                   : RegKeyTree::User().DeleteValue(RegKey(section), S(key));
    default: return HxIniWrite(target, S(section), S(key), value);
  }
}

std::u16string Ascii(const char* s) {
  std::u16string w;
  for (; *s; ++s) w += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return w;
}

std::string Narrow(const std::u16string& s) {
  std::string n;
  for (char16_t c : s) n += c < 0x80 ? static_cast<char>(c) : '?';
  return n;
}

// The C library's decimal conversion with clamping to the range of T.
template <typename T>
T DecimalValue(const std::u16string& text) {
  std::string n = Narrow(text);
  errno = 0;
  long long v = std::strtoll(n.c_str(), nullptr, 10);
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

double DoubleValue(const std::u16string& text) { return std::strtod(Narrow(text).c_str(), nullptr); }

// Doubles are written with the library's number text, 15 decimals at most.
std::u16string NumberText(double v) { return HxFormatNumber(v, 15); }

int HexValue(const std::u16string& text) { return static_cast<int>(HxHexToIntW(text.c_str())); }

bool IsColorDelimiter(char16_t c) {
  return std::u16string_view(u"ARGBCMYK(,)").find(c) != std::u16string_view::npos;
}

std::u16string Escape(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (out.size() >= 8190) break;
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\r': out += u"\\r"; break;
      case u'\n': out += u"\\n"; break;
      case u' ': out += u"\\t"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::u16string Unescape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size() && out.size() < kTextMax; ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      char16_t n = text[i + 1];
      if (n == u'r') { out += u'\r'; ++i; continue; }
      if (n == u'n') { out += u'\n'; ++i; continue; }
      if (n == u'\\') { out += u'\\'; ++i; continue; }
      if (n == u't') { out += u' '; ++i; continue; }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

namespace {

// Under g_targetLock.
void SetTargetLocked(const char16_t* target) {
  if (!target || !*target) {
    g_target = HxModulePath(nullptr, u".ini", 0);
  } else {
    g_target = target;
  }
  if (g_target.size() > kTargetMax) g_target.resize(kTargetMax);
}

}  // namespace

void HxConfSetTarget(const char16_t* target) {
  std::u16string set;
  {
    const std::lock_guard<std::mutex> hold(g_targetLock);
    SetTargetLocked(target);
    set = g_target;
  }
  // A target named anew is read afresh: its first read takes the file as it
  // is then, whatever was in use for it before.
  if (!set.empty() && set[0] != u'@') HxIniForget(set);
}

std::u16string HxConfGetTarget() {
  const std::lock_guard<std::mutex> hold(g_targetLock);
  if (g_target.empty()) SetTargetLocked(nullptr);
  return g_target;
}

std::u16string HxConfGetTargetText() { return HxConfGetTarget(); }

BOOL HxConfReload() {
  std::u16string target;
  return TargetKind(target) == Kind::ini ? HxIniReload(target) : TRUE;
}

uint64_t HxConfVersion() {
  std::u16string target;
  switch (TargetKind(target)) {
    case Kind::none: return UINT64_MAX;  // the defaults, always the same
    case Kind::reg: return 0;
    default: return HxIniVersion(target);
  }
}

void HxConfSetProfile(const char16_t* company, const char16_t* application) {
  g_company = S(company);
  g_application = S(application);
}

std::u16string HxConfGetApplication() { return g_application; }

std::u16string HxConfGetString(const char16_t* section, const char16_t* key, const char16_t* defaultText) {
  std::u16string target;
  if (TargetKind(target) == Kind::none) return {};
  std::u16string v = ReadRaw(section, key).value_or(S(defaultText));
  if (v.size() > kTextMax) v.resize(kTextMax);
  return v;
}

int HxConfGetInt(const char16_t* section, const char16_t* key, int defaultValue) {
  std::u16string v = ReadText(section, key);
  return v.empty() ? defaultValue : DecimalValue<int>(v);
}

int64_t HxConfGetInt64(const char16_t* section, const char16_t* key, int64_t defaultValue) {
  std::u16string v = ReadText(section, key);
  return v.empty() ? defaultValue : DecimalValue<int64_t>(v);
}

int HxConfGetHex(const char16_t* section, const char16_t* key, int defaultValue) {
  std::u16string v = ReadText(section, key);
  return v.empty() ? defaultValue : HexValue(v);
}

double HxConfGetDouble(const char16_t* section, const char16_t* key, double defaultValue) {
  std::u16string v = ReadText(section, key);
  if (v.empty()) return defaultValue;
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : v) {
    if (c == u'(' || c == u')') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (parts.empty()) return defaultValue;
  if (parts.size() > 1 && HxBlobTextDecode(parts[1].c_str(), nullptr) == 8) {
    BYTE bytes[8];
    HxBlobTextDecode(parts[1].c_str(), bytes);
    double d;
    std::memcpy(&d, bytes, 8);
    return d;
  }
  return DoubleValue(parts[0]);
}

COLORREF HxConfCmykToColor(int c, int m, int y, int k) {
  double kk = k / 100.0;
  auto channel = [&](int v) {
    double x = 1.0 - std::min(1.0, (v / 100.0) * (1.0 - kk) + kk);
    int t = static_cast<int>(x * 255.0 + 0.5);
    return static_cast<COLORREF>(t <= 0 ? 0 : t >= 255 ? 255 : t);
  };
  return channel(c) | (channel(m) << 8) | (channel(y) << 16);
}

COLORREF HxConfGetColor(const char16_t* section, const char16_t* key, COLORREF defaultValue) {
  std::u16string v = ReadText(section, key);
  if (v.empty()) return defaultValue;
  HxMakeUpperAscii(v);
  size_t i = 0;
  while (i < v.size() && IsColorDelimiter(v[i])) ++i;
  if (i < v.size() && v[i] == u'#') {
    size_t e = v.find_first_of(u"(,)", i);
    return HxParseColorText(v.substr(i, e == std::u16string::npos ? std::u16string::npos : e - i).c_str());
  }
  // The first number ends at a prefix letter or a delimiter; the later ones
  // only at a delimiter, so a letter inside them ends no number.
  std::vector<std::u16string> tokens;
  std::u16string cur;
  for (; i < v.size(); ++i) {
    const bool ends = tokens.empty() ? IsColorDelimiter(v[i])
                                     : std::u16string_view(u"(,)").find(v[i]) != std::u16string_view::npos;
    if (ends) {
      if (!cur.empty()) tokens.push_back(cur);
      cur.clear();
    } else {
      cur += v[i];
    }
  }
  if (!cur.empty()) tokens.push_back(cur);
  if (tokens.size() < 3) return defaultValue;
  auto percent = [&](size_t n) {
    return n < tokens.size() ? static_cast<int>(static_cast<long long>(DoubleValue(tokens[n]) + 0.5) % 256) : 0;
  };
  auto number = [&](size_t n) { return n < tokens.size() ? DecimalValue<int>(tokens[n]) : 0; };
  if (v.find(u"CMYK") != std::u16string::npos) return HxConfCmykToColor(percent(0), percent(1), percent(2), percent(3));
  if (v.find(u"CMY") != std::u16string::npos) return HxConfCmykToColor(percent(0), percent(1), percent(2), 0);
  auto byte = [](int x) { return static_cast<COLORREF>(((x % 256) + 256) % 256); };
  if (v.find(u"ARGB") != std::u16string::npos)
    return (static_cast<COLORREF>(number(0)) << 24) | byte(number(1)) | (byte(number(2)) << 8) | (byte(number(3)) << 16);
  return byte(number(0)) | (byte(number(1)) << 8) | (byte(number(2)) << 16);
}

int HxConfGetBinary(const char16_t* section, const char16_t* key, BYTE* buffer, int capacity) {
  if (!buffer || capacity < 0) return 0;
  std::u16string v = ReadText(section, key, static_cast<size_t>(capacity) * 4 + 255);
  int64_t n = HxBlobTextDecode(v.c_str(), nullptr);
  if (n > capacity) return 0;
  HxBlobTextDecode(v.c_str(), buffer);
  return static_cast<int>(n);
}

BYTE* HxConfGetBlock92(BYTE* destination, const char16_t* section, const char16_t* key, const BYTE* defaultBlock) {
  BYTE work[92];
  if (HxConfGetBinary(section, key, work, 92) == 92)
    std::memcpy(destination, work, 92);
  else if (defaultBlock)
    std::memcpy(destination, defaultBlock, 92);
  return destination;
}

std::u16string HxConfGetScrambled(const char16_t* section, const char16_t* key, int scrambled,
                                  const char16_t* defaultText) {
  std::u16string stored;
  if (scrambled) {
    std::vector<BYTE> bytes(16383);
    int n = HxConfGetBinary(section, key, bytes.data(), 16383);
    if (n <= 0) return S(defaultText);
    HxUnscrambleBuffer(bytes.data(), n, kSettingsKey, 11);
    for (int i = 0; i + 1 < n; i += 2) stored += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  } else {
    stored = HxConfGetString(section, key, defaultText);
  }
  if (stored.empty()) return S(defaultText);
  return Unescape(stored);
}

std::u16string HxConfGetSection(const char16_t* section) {
  std::u16string target;
  switch (TargetKind(target)) {
    case Kind::none: return {};
    case Kind::reg: {
      std::u16string out;
      for (auto& [name, value] : RegKeyTree::User().Values(RegKey(section))) out += name + u"=" + value + u"\r\n";
      return out;
    }
    default: return HxIniReadSection(target, S(section));
  }
}

HxConfValues HxConfGetSectionValues(const char16_t* section) {
  std::u16string target;
  switch (TargetKind(target)) {
    case Kind::none: return {};
    case Kind::reg: return RegKeyTree::User().Values(RegKey(section));
    default: return HxIniReadValues(target, S(section));
  }
}

int HxConfSectionInt(const HxConfValues& values, const char16_t* key, int defaultValue) {
  // The first entry of the key, as a lookup of the key alone finds it.
  const std::u16string want = S(key);
  for (const auto& [name, text] : values) {
    if (!HxEqualsNoCase(name, want)) continue;
    if (text.empty()) return defaultValue;
    return DecimalValue<int>(text.size() > kTextMax ? text.substr(0, kTextMax) : text);
  }
  return defaultValue;
}

std::vector<BYTE> HxConfGetGlobalMem(const char16_t* section, const char16_t* key, BOOL* found) {
  std::u16string target;
  if (found) *found = TargetKind(target) != Kind::none;
  std::u16string v = ReadText(section, key, 4194559);
  std::vector<BYTE> out(static_cast<size_t>(HxBlobTextDecode(v.c_str(), nullptr)));
  HxBlobTextDecode(v.c_str(), out.data());
  return out;
}

BOOL HxConfWriteString(const char16_t* section, const char16_t* key, const char16_t* text) {
  if (!text) return WriteRaw(section, key, nullptr);
  std::u16string v = text;
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteInt(const char16_t* section, const char16_t* key, int value) {
  std::u16string v = Ascii(std::to_string(value).c_str());
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteInt64(const char16_t* section, const char16_t* key, int64_t value) {
  std::u16string v = Ascii(std::to_string(value).c_str());
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteHex(const char16_t* section, const char16_t* key, uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  std::u16string v = Ascii(buf);
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteDouble(const char16_t* section, const char16_t* key, double value) {
  std::u16string blob;
  HxBlobTextEncode(&value, 8, blob, 0);
  std::u16string v = NumberText(value) + u"(" + blob + u")";
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteColor(const char16_t* section, const char16_t* key, COLORREF value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  std::u16string v = Ascii(buf);
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteBinary(const char16_t* section, const char16_t* key, const BYTE* bytes, int count) {
  std::u16string v;
  HxBlobTextEncode(bytes, count, v, 0);
  return WriteRaw(section, key, &v);
}

BOOL HxConfWriteBlock92(const char16_t* section, const char16_t* key, const BYTE* record) {
  return HxConfWriteBinary(section, key, record, 92);
}

BOOL HxConfWriteScrambled(const char16_t* section, const char16_t* key, const char16_t* text, int scrambled) {
  if (!text) return WriteRaw(section, key, nullptr);
  std::u16string escaped = Escape(text);
  if (!scrambled) return WriteRaw(section, key, &escaped);
  std::vector<BYTE> bytes;
  for (char16_t c : escaped) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  HxScrambleBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), kSettingsKey, 11);
  return HxConfWriteBinary(section, key, bytes.data(), static_cast<int>(bytes.size()));
}

BOOL HxConfWriteGlobalMem(const char16_t* section, const char16_t* key, const std::vector<BYTE>* block) {
  if (!block) return WriteRaw(section, key, nullptr);
  return HxConfWriteBinary(section, key, block->data(), static_cast<int>(block->size()));
}

