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
  constexpr std::string_view prefix(kHxSaveTempPrefix), suffix(kHxSaveTempSuffix);
  if (name.size() < prefix.size() + 6 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return false;
  for (const char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::u16string HxMakeSaveTempFile(const std::u16string& folder) {
  return HxMakeTempFile(HxU16FromUtf8(kHxSaveTempPrefix), HxU16FromUtf8(kHxSaveTempSuffix), folder);
}
