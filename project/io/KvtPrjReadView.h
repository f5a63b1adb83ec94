// A project file as its block reader sees it: the length taken once when the
// read starts, the position kept here and the small reads of headers, tables
// and strings served from a window of the file read ahead, so that the
// reader's many bounds checks, position look-ups, seeks and small reads cost
// no call to the system. Large reads (the lists of a layer) go straight to
// the file. A file cut meanwhile reads short as it would without the view;
// when the view goes, the file stands where the reader left it. Reads only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/HxFileBase.h"

class KvtPrjReadView final : public CFile {
public:
  // The view of `file` (which outlives it) from its current position, or
  // null where it would save nothing (a file in memory) or the file cannot
  // tell its length or position.
  static std::unique_ptr<KvtPrjReadView> Over(CFile* file);
  ~KvtPrjReadView() override;

  uint64_t GetPosition() const override;
  std::u16string GetFilePath() const override { return m_file.GetFilePath(); }
  int GetSystemFile() const override { return m_file.GetSystemFile(); }
  BOOL Open(const char16_t*, unsigned, CFileException* = nullptr) override { return FALSE; }
  uint64_t Seek(int64_t offset, unsigned from) override;
  void SetLength(uint64_t) override;
  uint64_t GetLength() const override { return m_length; }
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void*, unsigned) override;
  void Abort() override {}
  void Flush() override {}
  void Close() override {}

private:
  KvtPrjReadView(CFile& file, uint64_t length, uint64_t position);
  // Puts the file at the view's position; false when it cannot be put there.
  bool PlaceFile();
  unsigned ReadWindowed(uint8_t* out, unsigned count);

  CFile& m_file;
  uint64_t m_length;
  // The reader's position, and the file's own (they differ after reads
  // served from the window or seeks not yet made).
  uint64_t m_position;
  uint64_t m_fileAt;
  // False after a read or seek whose end the view cannot be sure of: every
  // call then goes to the file until a seek settles the position again.
  bool m_known = true;
  std::vector<uint8_t> m_window;
  uint64_t m_windowAt = 0;
  uint64_t m_windowFill = 0;
};
