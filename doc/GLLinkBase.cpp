#include "doc/GLLinkBase.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"

namespace {

// The names fill buffers of 1024 characters, terminator included.
constexpr size_t kMaxName = 1023;
constexpr size_t kAtEntry = 32;

std::u16string Capped(std::u16string text) {
  if (text.size() > kMaxName) text.resize(kMaxName);
  return text;
}

std::u16string UserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return Capped(HxU16FromUtf8(found->pw_name));
  if (const char* name = ::getenv("USER")) return Capped(HxU16FromUtf8(name));
  return {};
}

// The host name without its domain, as a computer name is.
std::u16string ComputerName() {
  char name[1024] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string host(name);
  host = host.substr(0, host.find('.'));
  return Capped(HxU16FromUtf8(host));
}

}  // namespace

GLLinkBase::GLLinkBase() { Init(); }

int GLLinkBase::Init() {
  m_strUser = UserName();
  m_strComputer = ComputerName();
  m_nTime = static_cast<int32_t>(std::time(nullptr));
  m_nValid = 1;
  return 1;
}

int GLLinkBase::Write(CFile* file) {
  BYTE head[kHeadSize] = {};
  std::memcpy(head, &kHeadSize, 4);
  std::memcpy(head + 4, &kVersion, 4);
  uint64_t base = file->GetPosition();
  file->Write(head, kHeadSize);
  WriteFileString(file, m_strUser, 0);
  WriteFileString(file, m_strComputer, 0);
  file->Write(&m_nTime, 4);
  file->Write(&m_nValue, 4);
  uint64_t end = file->GetPosition();
  _FILEPTR data{};
  data.count = 1;
  data.length = static_cast<int64_t>(end - base - kHeadSize);
  data.offset = kHeadSize;
  std::memcpy(head + kAtEntry, &data, sizeof data);
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  file->Write(head, kHeadSize);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  return 1;
}

// The data block: both names, the time and the value. Nothing changes unless
// all of it reads.
int GLLinkBase::ReadData(CFile* file, uint64_t base, int32_t count, int64_t offset) {
  if (count != 1) return 1;
  if (!DocSeekBlock(file, base, offset, 0)) return 0;
  std::u16string user, computer;
  ReadFileString(file, user, 0);
  ReadFileString(file, computer, 0);
  int32_t values[2] = {};
  if (!DocReadExact(file, values, sizeof values)) return 0;
  m_strUser = Capped(std::move(user));
  m_strComputer = Capped(std::move(computer));
  m_nTime = values[0];
  m_nValue = values[1];
  return 1;
}

// Reads a head of either form (the current one has a long entry, the older
// one a short entry at the same place), then the data block.
int GLLinkBase::ReadForm(CFile* file, int32_t headSize) {
  if (!file) return 0;
  uint64_t base = file->GetPosition();
  BYTE head[kHeadSize];
  int32_t size = 0;
  if (!DocReadExact(file, head, static_cast<uint64_t>(headSize))) return 0;
  std::memcpy(&size, head, 4);
  if (size != headSize) return 0;
  _FILEPTR data{};
  if (headSize == kHeadSize) {
    std::memcpy(&data, head + kAtEntry, sizeof data);
  } else {
    _FILEPTR_S shortData{};
    std::memcpy(&shortData, head + kAtEntry, sizeof shortData);
    ConvertFilePtrS(&shortData, &data);
  }
  if (!ReadData(file, base, data.count, data.offset)) return 0;
  m_nValid = 1;
  return 1;
}

int GLLinkBase::Read(CFile* file, int) { return ReadForm(file, kHeadSize); }

int GLLinkBase::ReadV6(CFile* file, int) { return ReadForm(file, kHeadSizeV6); }
