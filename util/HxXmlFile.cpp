/*
 * Opens XML files for reading, writes them through FsSafeSave, and exposes memory files as text.
 * Create starts a save and opens its temporary path, so ordinary HxFile writes land there, and
 * Commit or destruction ends it. A non-null m_save marks a save that is still pending.
 */
#include "util/HxXmlFile.h"

#include "platform/fs/FsSafeSave.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

#include <string>

std::unique_ptr<CFile> HxXmlOpenRead(const std::u16string& path) {
  if (path.empty()) return nullptr;
  auto file = std::make_unique<HxFile>(HxFile::typeBuffered);
  if (!file->Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return nullptr;
  return file;
}

std::unique_ptr<HxXmlSaveFile> HxXmlSaveFile::Create(const std::u16string& path) {
  std::string target = path.empty() ? std::string() : HxOsPath(path);
  if (target.empty()) return nullptr;
  std::unique_ptr<HxXmlSaveFile> file(new HxXmlSaveFile);
  // Set before the steps that can fail, so the destructor of a half-made file also ends its save.
  file->m_save = std::make_unique<FsSafeSave>();
  if (!file->m_save->Begin(target)) return nullptr;
  file->m_target = path;
  const std::u16string temp = HxU16FromUtf8(file->m_save->TempPath());
  if (!file->Open(temp.c_str(), CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary)) return nullptr;
  return file;
}

HxXmlSaveFile::HxXmlSaveFile() : HxFile(typeBuffered) {}

HxXmlSaveFile::~HxXmlSaveFile() {
  if (!m_save) return;
  Abort();
  m_save.reset();  // removes the temporary file
}

int HxXmlSaveFile::Commit() {
  if (!m_save) return 0;
  bool ok = true;
  try {
    // Buffered bytes must reach the temporary file before m_save->Commit renames it.
    Flush();
    Close();
  } catch (const CFileException&) {
    ok = false;
    Abort();
  }
  // The save syncs the bytes written through this file's own descriptor too.
  if (ok) ok = m_save->Commit();
  // Dropped after success and failure alike, so a second Commit answers 0.
  m_save.reset();
  return ok ? 1 : 0;
}


// The view points into the file's own buffer, so it must not outlive the file or a write that
// moves the buffer.
std::string_view HxXmlMemBytes(const CMemFile& file) {
  const BYTE* p = file.GetBufferPtr();
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(file.GetLength())) : std::string_view();
}

std::u16string HxXmlMemUnits(const CMemFile& file) {
  std::string_view b = HxXmlMemBytes(file);
  std::u16string s;
  s.reserve(b.size() / 2);
  // Low byte first: 41 00 becomes U+0041. An odd last byte is dropped.
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    s.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
  return s;
}
