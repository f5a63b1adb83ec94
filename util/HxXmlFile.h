// The file operations the XML classes read and write through: an open file of
// the operating system, or a growing memory file. Shaped like the file classes'
// CFile (Read, Write, Seek, GetLength, SetLength, GetPosition, GetFilePath) so
// that callers can hand either in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class HxXmlFile {
public:
  enum SeekFrom { begin = 0, current = 1, end = 2 };
  virtual ~HxXmlFile() = default;
  virtual unsigned Read(void* buffer, unsigned count) = 0;
  virtual void Write(const void* buffer, unsigned count) = 0;
  virtual uint64_t Seek(int64_t offset, int from) = 0;
  virtual uint64_t GetLength() const = 0;
  virtual void SetLength(uint64_t length) = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual std::u16string GetFilePath() const { return {}; }
  virtual void Close() {}
  uint64_t SeekToBegin() { return Seek(0, begin); }
};

// Memory file: grows as it is written.
class HxXmlMemFile : public HxXmlFile {
public:
  HxXmlMemFile() = default;
  HxXmlMemFile(const void* bytes, size_t count);
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  uint64_t Seek(int64_t offset, int from) override;
  uint64_t GetLength() const override { return m_data.size(); }
  void SetLength(uint64_t length) override;
  uint64_t GetPosition() const override { return m_pos; }
  const std::vector<uint8_t>& Data() const { return m_data; }

private:
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
};

// A file of the operating system. Opened for writing it writes a temporary file
// beside the target and renames it into place on Close (nothing half-written
// is left under the target's name); destroyed without Close, the temporary goes.
class HxXmlDiskFile : public HxXmlFile {
public:
  ~HxXmlDiskFile() override;
  static std::unique_ptr<HxXmlDiskFile> OpenRead(const std::u16string& path);
  static std::unique_ptr<HxXmlDiskFile> Create(const std::u16string& path);
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  uint64_t Seek(int64_t offset, int from) override;
  uint64_t GetLength() const override;
  void SetLength(uint64_t length) override;
  uint64_t GetPosition() const override;
  std::u16string GetFilePath() const override { return m_path; }
  // Writing: 1 when the data reached the target's name.
  void Close() override;
  int CloseOk();

private:
  HxXmlDiskFile() = default;
  FILE* m_fp = nullptr;
  std::u16string m_path;
  std::string m_temp;  // temporary name while writing
  bool m_failed = false;
};

// Opens a path for reading (null when it cannot be opened) or creates it for writing.
std::unique_ptr<HxXmlFile> HxXmlOpenRead(const std::u16string& path);
std::unique_ptr<HxXmlDiskFile> HxXmlOpenWrite(const std::u16string& path);
