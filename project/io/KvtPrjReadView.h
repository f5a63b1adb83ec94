// A project file as its block reader sees it: the length taken once when the
// read starts and the position kept here, so that the reader's many bounds
// checks and position look-ups cost no call to the system. Every read and
// every seek still goes to the file, in order: the file's own position stays
// the true one, a read past a file cut meanwhile comes back short and fails
// as it would without the view. Reads only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/HxFileBase.h"

class KvtPrjReadView final : public CFile {
public:
  // The view of `file` (which outlives it) from its current position, or
  // null where it would save nothing (a file in memory) or the file cannot
  // tell its length or position.
  static std::unique_ptr<KvtPrjReadView> Over(CFile* file);

  uint64_t GetPosition() const override;
  std::u16string GetFilePath() const override { return m_file.GetFilePath(); }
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

  CFile& m_file;
  uint64_t m_length;
  uint64_t m_position;
  // False after a seek or read whose end the view cannot be sure of: the
  // position is then asked of the file until a seek settles it again.
  bool m_known = true;
};
