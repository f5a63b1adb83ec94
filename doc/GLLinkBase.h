// The layer-link record a project keeps: who linked (user and computer
// name), when, and one further value. Stored in the project file with a
// 416-byte head (an older form has a 288-byte head and is read only).
#pragma once

#include <cstdint>
#include <string>

class CFile;

class GLLinkBase {
public:
  static constexpr int32_t kHeadSize = 416;
  static constexpr int32_t kHeadSizeV6 = 288;
  static constexpr int32_t kVersion = 1536;

  // Empty names, time and value 0, then Init.
  GLLinkBase();
  virtual ~GLLinkBase() = default;

  // Reads the current form: 0 for a short head or one not beginning with
  // 416 (or whose data block is unreadable); the record is then unchanged.
  virtual int Read(CFile* file, int length);
  virtual int Write(CFile* file);
  // The user and computer this process runs as, and the current time.
  virtual int Init();
  // Reads the older form with the 288-byte head.
  virtual int ReadV6(CFile* file, int length);

  int32_t m_nValid = 0;
  std::u16string m_strUser;
  std::u16string m_strComputer;
  int32_t m_nTime = 0;  // seconds since 1970-01-01 UTC
  int32_t m_nValue = 0;

private:
  int ReadForm(CFile* file, int32_t headSize);
  int ReadData(CFile* file, uint64_t base, int32_t count, int64_t offset);
};
