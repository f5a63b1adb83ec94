/*
 * Implements the byte streams over file descriptors, borrowed memory and a growing buffer, and the
 * global blocks that memory outputs are handed out in. RasterFile has two modes told apart by
 * m_created: a file opened for reading owns m_fd itself, while for a created file the FsSafeSave
 * object owns it. A short count from Read or Write signals the end or an error. The memory writer
 * remembers a failed allocation, so ToGlobal and TakeBytes refuse the incomplete output.
 */
#include "image/RasterIo.h"

#include "image/RasterDesc.h"
#include "platform/fs/FsSafeSave.h"
#include "platform/win/WinGlobal.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

std::filesystem::path RasterPath(const char16_t* path) {
  if (!path) return {};
  // Stored Windows paths (drives, shares, "\\") become Linux paths here.
  return std::filesystem::path(HxOsPath(path));
}

RasterFile::RasterFile() = default;
RasterFile::~RasterFile() { Close(); }

bool RasterFile::OpenRead(const std::filesystem::path& path) {
  Close();
  if (path.empty()) return false;
  m_fd = HxRoadOpenName(path.string(), O_RDONLY);
  if (m_fd < 0) return false;
  struct stat st;
  // Directories, pipes and devices can be opened too, but only a regular file has the fixed size
  // and free seeking that the stream offers.
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

bool RasterFile::Create(const std::filesystem::path& path) {
  Close();
  if (path.empty()) return false;
  auto save = std::make_unique<FsSafeSave>();
  if (!save->Begin(path.string())) return false;
  // m_fd is only borrowed here; it must not be closed while m_created holds its owner.
  m_fd = save->Fd();
  m_created = std::move(save);
  return true;
}

bool RasterFile::Commit() {
  if (!m_created) return false;
  // The descriptor is given up whether or not the commit succeeds, so IsOpen is false afterwards.
  // A file opened for reading has already returned above and stays open.
  m_fd = -1;
  bool ok = m_created->Commit();
  m_created.reset();
  return ok;
}

// Exactly one owner closes the descriptor: closing it here as well for a created file could hit a
// number already reused elsewhere. A second call does nothing.
void RasterFile::Close() {
  if (m_created) {
    m_created.reset();  // closes and removes the unfinished file
  } else if (m_fd >= 0) {
    ::close(m_fd);
  }
  m_fd = -1;
}

void RasterFile::Discard() { Close(); }

int64_t RasterFile::Size() {
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

uint32_t RasterFile::Read(void* buffer, uint32_t count) {
  if (m_fd < 0) return 0;
  uint32_t done = 0;
  // One read may deliver less than asked or be interrupted by a signal, so the loop goes on until
  // the count is reached, the file ends or an error occurs.
  while (done < count) {
    ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t RasterFile::Write(const void* buffer, uint32_t count) {
  if (m_fd < 0) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int64_t RasterFile::Seek(int64_t distance, int origin) {
  if (m_fd < 0) return -1;
  // Any origin other than set or current counts from the end, unlike the memory streams, which
  // then stay where they are.
  int whence = origin == RASTER_SEEK_SET ? SEEK_SET : origin == RASTER_SEEK_CUR ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(m_fd, static_cast<off_t>(distance), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

uint32_t MemStreamReader::Read(void* buffer, uint32_t count) {
  // Seek may leave the position beyond the end; testing it first keeps the subtraction below from
  // wrapping.
  if (m_pos >= m_size) return 0;
  size_t n = std::min<size_t>(count, m_size - m_pos);
  std::memcpy(buffer, m_data + m_pos, n);
  m_pos += n;
  return static_cast<uint32_t>(n);
}

static int64_t SeekTarget(int64_t pos, int64_t size, int64_t distance, int origin) {
  switch (origin) {
    case RASTER_SEEK_SET: return distance;
    case RASTER_SEEK_CUR: return pos + distance;
    case RASTER_SEEK_END: return size + distance;
    default: return pos;
  }
}

int64_t MemStreamReader::Seek(int64_t distance, int origin) {
  int64_t target = SeekTarget(static_cast<int64_t>(m_pos), static_cast<int64_t>(m_size), distance, origin);
  // Only positions before the start are refused.
  if (target < 0) return -1;
  m_pos = static_cast<size_t>(target);
  return target;
}

uint32_t MemStreamWriter::Write(const void* buffer, uint32_t count) {
  if (m_failed) return 0;
  if (count == 0) return 0;
  try {
    // Grows only when the write passes the end, and fills a gap left by a seek with zeros: with 10
    // bytes held and the position at 14, writing 4 bytes gives 18, with bytes 10 to 13 zero.
    if (m_bytes.size() < m_pos + count) m_bytes.resize(m_pos + count);
  } catch (const std::bad_alloc&) {
    // The failure is permanent, so later writes cannot produce an output with a hole in it.
    m_failed = true;
    return 0;
  }
  std::memcpy(m_bytes.data() + m_pos, buffer, count);
  m_pos += count;
  return count;
}

void MemStreamWriter::Expect(size_t bytes) {
  // The second test keeps the sum below from wrapping.
  if (m_failed || bytes > SIZE_MAX - m_pos) return;
  try {
    // Reserving changes the capacity but not the size, so an estimate that is too large adds
    // nothing to the output.
    m_bytes.reserve(m_pos + bytes);
  } catch (const std::exception&) {
    // Only a hint: the writes grow the bytes themselves.
  }
}

int64_t MemStreamWriter::Seek(int64_t distance, int origin) {
  int64_t target = SeekTarget(static_cast<int64_t>(m_pos), static_cast<int64_t>(m_bytes.size()), distance, origin);
  if (target < 0) return -1;
  m_pos = static_cast<size_t>(target);
  return target;
}

int MemStreamWriter::ToGlobal(void** block) const {
  if (m_failed) {
    if (block) *block = nullptr;
    return RASTER_ENOMEM;
  }
  return RasterBytesToGlobal(m_bytes, block);
}

int RasterBytesToGlobal(const std::vector<uint8_t>& bytes, void** block) {
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  if (bytes.empty()) return RASTER_ENOMEM;
  HGLOBAL h = GlobalAlloc(GPTR, bytes.size());
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return RASTER_ENOMEM;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  *block = h;
  return RASTER_OK;
}

// Moves the buffer instead of copying it as ToGlobal does. The output is cleared first, so it is
// empty after a failure.
int MemStreamWriter::TakeBytes(std::vector<uint8_t>& out) {
  out.clear();
  if (m_failed || m_bytes.empty()) return RASTER_ENOMEM;
  out = std::move(m_bytes);
  m_bytes.clear();
  m_pos = 0;
  return RASTER_OK;
}

void* RasterGlobalAlloc(size_t size) { return GlobalAlloc(GPTR, size); }

size_t RasterGlobalSize(void* block) { return block ? GlobalSize(block) : 0; }

void RasterGlobalFree(void* block) {
  if (block) GlobalFree(block);
}
