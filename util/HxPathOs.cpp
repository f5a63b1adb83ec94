#include "util/HxPathOs.h"

#include "util/HxWideText.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsPair(std::u16string_view s, size_t i) {
  return s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
}

// Position of the next separator at or after pos, stepping over surrogate pairs.
size_t NextSep(std::u16string_view s, size_t pos) {
  while (pos < s.size() && !IsSep(s[pos])) pos += IsPair(s, pos) ? 2 : 1;
  return pos;
}

// Appends the components of s to stack, resolving "." and "..".
void Push(std::vector<std::u16string_view>& stack, std::u16string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t end = NextSep(s, pos);
    std::u16string_view comp = s.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == u".") continue;
    if (comp == u"..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(comp);
  }
}

bool LookUpEnv(std::u16string_view name, std::u16string& value) {
  std::string n = HxUtf8FromU16(name);
  if (n.empty()) return false;
  if (const char* v = std::getenv(n.c_str())) {
    value = HxU16FromUtf8(v);
    return true;
  }
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::u16string key = HxU16FromUtf8(entry.substr(0, eq));
    if (key.size() == name.size() && HxCompareNoCaseSimple(key, name) == 0) {
      value = HxU16FromUtf8(entry.substr(eq + 1));
      return true;
    }
  }
  return false;
}

}  // namespace

size_t HxPathRootLength(std::u16string_view p) {
  if (p.size() >= 2 && p[1] == u':') return (p.size() > 2 && IsSep(p[2])) ? 3 : 2;
  if (p.size() > 2 && IsSep(p[0]) && IsSep(p[1])) {
    size_t server = NextSep(p, 2);
    if (server >= p.size()) return p.size();
    size_t share = NextSep(p, server + 1);
    return share >= p.size() ? p.size() : share + 1;
  }
  if (!p.empty() && IsSep(p[0])) return 1;
  return 0;
}

std::u16string HxFullPathName(std::u16string_view path) {
  if (path.empty()) return {};
  size_t rootLen = HxPathRootLength(path);
  std::u16string root(path.substr(0, rootLen));
  std::u16string cwd;
  if (rootLen == 0) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::u16string(path);
    cwd = HxU16FromUtf8(buf);
    root.assign(1, u'/');
  }
  char16_t sep = (root == u"/") ? u'/' : u'\\';
  for (auto& c : root)
    if (IsSep(c)) c = sep;
  if (root.size() == 2 && root[1] == u':') root += sep;
  if (root.size() > 2 && root[0] == sep && root[1] == sep && root.back() != sep) root += sep;

  std::vector<std::u16string_view> stack;
  Push(stack, cwd);
  Push(stack, path.substr(rootLen));
  std::u16string out = root;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += sep;
    out += stack[i];
  }
  if (IsSep(path.back()) && !stack.empty()) out += sep;
  return out;
}

std::u16string HxHostExecutable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return HxU16FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
}

int HxExpandEnvText(std::u16string_view text, std::u16string& out, size_t maxUnits) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size() && out.size() < maxUnits) {
    size_t open = text.find(u'%', pos);
    size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    std::u16string value;
    if (close > open + 1 && LookUpEnv(text.substr(open + 1, close - open - 1), value))
      out += value;
    else
      out += text.substr(open, close - open + 1);  // unknown name: kept as written
    pos = close + 1;
  }
  if (out.size() >= maxUnits) {
    out.clear();
    return 0;
  }
  return 1;
}
