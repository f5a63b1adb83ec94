#include "util/HxFileTemp.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/HxWideText.h"
#include "util/HxOsPath.h"

std::u16string HxTempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = t && *t ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return HxU16FromUtf8(dir);
}

std::u16string HxMakeTempFile(const std::u16string& prefix, const std::u16string& extension,
                              const std::u16string& folder) {
  std::string dir = folder.empty() ? HxUtf8FromU16(HxTempFolder()) : HxOsPath(folder);
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';
  std::string suffix = HxUtf8FromU16(extension);
  std::string name = dir + HxUtf8FromU16(prefix) + "XXXXXX" + suffix;
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  ::close(fd);
  if (folder.empty()) return HxU16FromUtf8(buf.data());
  // Keep the caller's form of the folder.
  std::u16string f = folder;
  if (f.back() != u'\\' && f.back() != u'/') f += f.find(u'\\') != std::u16string::npos ? u'\\' : u'/';
  return f + HxU16FromUtf8(std::string(buf.data() + dir.size()));
}

bool HxIsSaveTempName(std::string_view name) {
  constexpr std::string_view prefix(kHxSaveTempPrefix);
  if (!name.starts_with(prefix)) return false;
  const auto letterOrDigit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  size_t i = prefix.size();
  while (i < name.size() && letterOrDigit(name[i])) ++i;
  if (i - prefix.size() < 6) return false;
  if (i == name.size()) return true;
  // One extension: a dot and up to 16 characters of a name, no further dot.
  const std::string_view extension = name.substr(i + 1);
  if (name[i] != '.' || extension.empty() || extension.size() > 16) return false;
  for (const char c : extension)
    if (!letterOrDigit(c) && c != '_' && c != '$' && c != '-' && c != '~') return false;
  return true;
}

std::u16string HxMakeSaveTempFile(const std::u16string& folder, const std::u16string& extension) {
  return HxMakeTempFile(HxU16FromUtf8(kHxSaveTempPrefix), extension, folder);
}
