#include "project/io/KvtPrjReadView.h"

#include "util/HxFile.h"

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
    : m_file(file), m_length(length), m_position(position) {
  SetFilePath(file.GetFilePath());
}

uint64_t KvtPrjReadView::GetPosition() const { return m_known ? m_position : m_file.GetPosition(); }

uint64_t KvtPrjReadView::Seek(int64_t offset, unsigned from) {
  if (m_known && from == current) {
    if (offset == 0) return m_position;
    if (offset > 0 || static_cast<uint64_t>(-offset) <= m_position) {
      offset += static_cast<int64_t>(m_position);
      from = begin;
    }
  }
  if (m_known && from == begin && offset >= 0 && static_cast<uint64_t>(offset) == m_position) return m_position;
  m_known = false;
  const uint64_t at = m_file.Seek(offset, from);
  // The plain file answers a failed seek with ~0 and stays where it was.
  if (at != ~uint64_t{0}) {
    m_position = at;
    m_known = true;
  }
  return at;
}

unsigned KvtPrjReadView::Read(void* buffer, unsigned count) {
  const unsigned got = m_file.Read(buffer, count);
  // A short read may have moved the file by more than it reports (a read
  // error after some bytes): the file is asked next time.
  if (got == count) m_position += got;
  else m_known = false;
  return got;
}

void KvtPrjReadView::SetLength(uint64_t) { CFileException::Throw(CFileException::accessDenied, -1, GetFilePath()); }

void KvtPrjReadView::Write(const void*, unsigned) {
  CFileException::Throw(CFileException::accessDenied, -1, GetFilePath());
}
