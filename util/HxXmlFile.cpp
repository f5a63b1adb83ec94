#include "util/HxXmlFile.h"

#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

std::unique_ptr<CFile> HxXmlOpenRead(const std::u16string& path) {
  if (path.empty()) return nullptr;
  auto file = std::make_unique<HxFile>(HxFile::typeBuffered);
  if (!file->Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return nullptr;
  return file;
}

namespace {

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

std::unique_ptr<HxXmlSaveFile> HxXmlSaveFile::Create(const std::u16string& path) {
  if (path.empty()) return nullptr;
  size_t slash = path.find_last_of(u"\\/");
  std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash + 1);
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  std::u16string temp = HxMakeTempFile(u"." + name + u"-", u".tmp", folder);
  if (temp.empty()) return nullptr;
  std::unique_ptr<HxXmlSaveFile> file(new HxXmlSaveFile);
  file->m_target = path;
  file->m_temp = temp;
  if (!file->Open(temp.c_str(), CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary)) {
    ::unlink(HxXmlNativePath(temp).c_str());
    file->m_temp.clear();
    return nullptr;
  }
  // The temporary name was made private; the finished file gets the usual mode.
  ::fchmod(file->GetHandle(), 0666 & ~CurrentUmask());
  return file;
}

HxXmlSaveFile::~HxXmlSaveFile() {
  if (m_temp.empty()) return;
  Abort();
  ::unlink(HxXmlNativePath(m_temp).c_str());
}

int HxXmlSaveFile::Commit() {
  if (m_temp.empty()) return 0;
  bool ok = true;
  try {
    Flush();
    if (::fsync(GetHandle()) != 0) ok = false;
    Close();
  } catch (const CFileException&) {
    ok = false;
    Abort();
  }
  std::string temp = HxXmlNativePath(m_temp);
  if (ok) ok = std::rename(temp.c_str(), HxXmlNativePath(m_target).c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  m_temp.clear();
  return ok ? 1 : 0;
}

std::string HxXmlNativePath(const std::u16string& path) { return HxOsPath(path); }

std::string_view HxXmlMemBytes(const CMemFile& file) {
  const BYTE* p = file.GetBufferPtr();
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(file.GetLength())) : std::string_view();
}

std::u16string HxXmlMemUnits(const CMemFile& file) {
  std::string_view b = HxXmlMemBytes(file);
  std::u16string s;
  s.reserve(b.size() / 2);
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    s.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
  return s;
}
