#include "util/HxXmlFile.h"

#include "util/HxXmlSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

HxXmlMemFile::HxXmlMemFile(const void* bytes, size_t count) {
  if (bytes && count) m_data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
}

unsigned HxXmlMemFile::Read(void* buffer, unsigned count) {
  if (m_pos >= m_data.size() || !buffer) return 0;
  size_t n = std::min<size_t>(count, m_data.size() - m_pos);
  std::memcpy(buffer, m_data.data() + m_pos, n);
  m_pos += n;
  return static_cast<unsigned>(n);
}

void HxXmlMemFile::Write(const void* buffer, unsigned count) {
  if (!buffer || count == 0) return;
  if (m_pos + count > m_data.size()) m_data.resize(m_pos + count);
  std::memcpy(m_data.data() + m_pos, buffer, count);
  m_pos += count;
}

uint64_t HxXmlMemFile::Seek(int64_t offset, int from) {
  int64_t base = from == begin ? 0 : from == current ? static_cast<int64_t>(m_pos) : static_cast<int64_t>(m_data.size());
  int64_t p = base + offset;
  m_pos = p < 0 ? 0 : static_cast<size_t>(p);
  return m_pos;
}

void HxXmlMemFile::SetLength(uint64_t length) {
  m_data.resize(static_cast<size_t>(length));
  if (m_pos > m_data.size()) m_pos = m_data.size();
}

HxXmlDiskFile::~HxXmlDiskFile() {
  if (m_fp) fclose(m_fp);
  if (!m_temp.empty()) unlink(m_temp.c_str());
}

std::unique_ptr<HxXmlDiskFile> HxXmlDiskFile::OpenRead(const std::u16string& path) {
  if (path.empty()) return nullptr;
  FILE* fp = fopen(HxXmlPathToNative(path).c_str(), "rb");
  if (!fp) return nullptr;
  std::unique_ptr<HxXmlDiskFile> f(new HxXmlDiskFile);
  f->m_fp = fp;
  f->m_path = path;
  return f;
}

std::unique_ptr<HxXmlDiskFile> HxXmlDiskFile::Create(const std::u16string& path) {
  if (path.empty()) return nullptr;
  std::string target = HxXmlPathToNative(path);
  std::string temp = target + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w+b");
  if (!fp) {
    close(fd);
    unlink(name.data());
    return nullptr;
  }
  std::unique_ptr<HxXmlDiskFile> f(new HxXmlDiskFile);
  f->m_fp = fp;
  f->m_path = path;
  f->m_temp = name.data();
  return f;
}

unsigned HxXmlDiskFile::Read(void* buffer, unsigned count) {
  if (!m_fp || !buffer) return 0;
  return static_cast<unsigned>(fread(buffer, 1, count, m_fp));
}

void HxXmlDiskFile::Write(const void* buffer, unsigned count) {
  if (!m_fp || !buffer || count == 0) return;
  if (fwrite(buffer, 1, count, m_fp) != count) m_failed = true;
}

uint64_t HxXmlDiskFile::Seek(int64_t offset, int from) {
  if (!m_fp) return 0;
  fseeko(m_fp, offset, from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END);
  return GetPosition();
}

uint64_t HxXmlDiskFile::GetLength() const {
  if (!m_fp) return 0;
  off_t here = ftello(m_fp);
  fseeko(m_fp, 0, SEEK_END);
  off_t len = ftello(m_fp);
  fseeko(m_fp, here, SEEK_SET);
  return len < 0 ? 0 : static_cast<uint64_t>(len);
}

void HxXmlDiskFile::SetLength(uint64_t length) {
  if (!m_fp) return;
  fflush(m_fp);
  if (ftruncate(fileno(m_fp), static_cast<off_t>(length)) != 0) m_failed = true;
}

uint64_t HxXmlDiskFile::GetPosition() const {
  if (!m_fp) return 0;
  off_t p = ftello(m_fp);
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

void HxXmlDiskFile::Close() { CloseOk(); }

int HxXmlDiskFile::CloseOk() {
  if (!m_fp) return 0;
  bool ok = fflush(m_fp) == 0 && !m_failed;
  if (!m_temp.empty() && fsync(fileno(m_fp)) != 0) ok = false;
  ok = fclose(m_fp) == 0 && ok;
  m_fp = nullptr;
  if (!m_temp.empty()) {
    if (ok) ok = rename(m_temp.c_str(), HxXmlPathToNative(m_path).c_str()) == 0;
    if (!ok) unlink(m_temp.c_str());
    m_temp.clear();
  }
  return ok ? 1 : 0;
}

std::unique_ptr<HxXmlFile> HxXmlOpenRead(const std::u16string& path) { return HxXmlDiskFile::OpenRead(path); }
std::unique_ptr<HxXmlDiskFile> HxXmlOpenWrite(const std::u16string& path) { return HxXmlDiskFile::Create(path); }
