#include "project/io/KvtPrjReadView.h"

#include <algorithm>
#include <cstring>

#include "util/HxFile.h"

namespace {

constexpr unsigned kWindow = 64u << 10;
// Reads of this size or more go straight to the file.
constexpr unsigned kDirect = 16u << 10;
constexpr uint64_t kFailed = ~uint64_t{0};

}  // namespace

std::unique_ptr<KvtPrjReadView> KvtPrjReadView::Over(CFile* file) {
  const auto* os = dynamic_cast<const HxFile*>(file);
  if (!os || os->IsMemory() || os->GetType() != HxFile::typePlain || !os->IsOpen()) return nullptr;
  try {
    const uint64_t length = file->GetLength();
    const uint64_t position = file->GetPosition();
    return std::unique_ptr<KvtPrjReadView>(new KvtPrjReadView(*file, length, position));
  } catch (const CFileException&) {
    return nullptr;
  }
}

KvtPrjReadView::KvtPrjReadView(CFile& file, uint64_t length, uint64_t position)
    : m_file(file), m_length(length), m_position(position), m_fileAt(position) {
  SetFilePath(file.GetFilePath());
}

KvtPrjReadView::~KvtPrjReadView() {
  try {
    if (m_known) PlaceFile();
  } catch (const CFileException&) {
  }
}

bool KvtPrjReadView::PlaceFile() {
  if (m_fileAt == m_position) return true;
  const uint64_t at = m_file.Seek(static_cast<int64_t>(m_position), begin);
  if (at != m_position) {
    m_known = false;
    return false;
  }
  m_fileAt = at;
  return true;
}

uint64_t KvtPrjReadView::GetPosition() const { return m_known ? m_position : m_file.GetPosition(); }

uint64_t KvtPrjReadView::Seek(int64_t offset, unsigned from) {
  if (!m_known) {
    const uint64_t at = m_file.Seek(offset, from);
    // The plain file answers a failed seek with ~0 and stays where it was.
    if (at != kFailed) {
      m_position = m_fileAt = at;
      m_known = true;
    }
    return at;
  }
  if (from == current) {
    if (offset < 0 && static_cast<uint64_t>(-offset) > m_position) return kFailed;
    offset += static_cast<int64_t>(m_position);
    from = begin;
  }
  if (from == begin) {
    // Any place from the start on is a place a plain file takes.
    if (offset < 0) return kFailed;
    m_position = static_cast<uint64_t>(offset);
    return m_position;
  }
  const uint64_t at = m_file.Seek(offset, from);
  if (at != kFailed) m_position = m_fileAt = at;
  return at;
}

unsigned KvtPrjReadView::Read(void* buffer, unsigned count) {
  if (count == 0) return 0;
  if (!m_known) return m_file.Read(buffer, count);
  if (count < kDirect) return ReadWindowed(static_cast<uint8_t*>(buffer), count);
  if (!PlaceFile()) return m_file.Read(buffer, count);
  const unsigned got = m_file.Read(buffer, count);
  // A short read may have moved the file by more than it reports (a read
  // error after some bytes): the file is asked next time.
  if (got == count) m_position = m_fileAt = m_position + got;
  else m_known = false;
  return got;
}

unsigned KvtPrjReadView::ReadWindowed(uint8_t* out, unsigned count) {
  unsigned done = 0;
  while (done < count) {
    if (m_position >= m_windowAt && m_position < m_windowAt + m_windowFill) {
      const uint64_t take = std::min<uint64_t>(count - done, m_windowAt + m_windowFill - m_position);
      std::memcpy(out + done, m_window.data() + (m_position - m_windowAt), static_cast<size_t>(take));
      done += static_cast<unsigned>(take);
      m_position += take;
      continue;
    }
    if (!PlaceFile()) return done + m_file.Read(out + done, count - done);
    if (m_window.empty()) m_window.resize(kWindow);
    const unsigned got = m_file.Read(m_window.data(), kWindow);
    m_windowAt = m_position;
    m_windowFill = got;
    if (got < kWindow) {
      // The end of the file, or a read error after some bytes: ask the file
      // where it stands.
      try {
        m_fileAt = m_file.GetPosition();
      } catch (const CFileException&) {
        m_known = false;
        m_windowFill = 0;
        return done;
      }
      if (got == 0) break;
    } else {
      m_fileAt = m_position + got;
    }
  }
  return done;
}

void KvtPrjReadView::SetLength(uint64_t) { CFileException::Throw(CFileException::accessDenied, -1, GetFilePath()); }

void KvtPrjReadView::Write(const void*, unsigned) {
  CFileException::Throw(CFileException::accessDenied, -1, GetFilePath());
}
