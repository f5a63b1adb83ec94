// HxLogBuffer: a log kept in memory (OEM code page text, each message after
// an optional time stamp) and saved to a file in one piece. HxDailyLog: a log
// object that appends each line to "<folder><prefix>YYYY-MM-DD.log", opening
// and closing the file per line so that several processes can share it.
#pragma once

#include <mutex>
#include <string>

#include "util/HxArray.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"

class HxLogBuffer {
public:
  HxLogBuffer() = default;
  // The arguments are checked against the format as HxFormat checks them.
  template <class... Args>
  void Print(HxFormatString<Args...> format, Args... args) {
    PrintArgs(format.Text(), args...);
  }
  void Append(const HxLogBuffer& other);
  int IsEmpty() const { return m_text.GetLength() == 0 ? 1 : 0; }
  void Clear() { m_text.SetLength(0); }
  // mode is a C open mode ("wb", "ab", ...); up to 20 tries, 150 ms apart.
  BOOL SaveToFile(const char16_t* path, const char16_t* mode);
  void GetText(std::u16string& out) const;
  void SetTimeStamp(int on) { m_bTimeStamp = on; }

private:
  void PrintArgs(const char16_t* format, ...);
  int m_bTimeStamp = 1;
  HxMemFile m_text{TRUE};
  mutable std::mutex m_lock;
};

class HxDailyLog {
public:
  HxDailyLog(const char16_t* folder, const char16_t* prefix);
  void SetTag(const char16_t* tag) { m_strTag = tag ? tag : u""; }
  template <class... Args>
  void Print(HxFormatString<Args...> format, Args... args) {
    PrintArgs(format.Text(), args...);
  }
  // Lines that found no open file (at most 100, oldest dropped first).
  const CStringArray& Unwritten() const { return m_unwritten; }

private:
  void PrintArgs(const char16_t* format, ...);
  std::u16string m_strFolder;
  std::u16string m_strPrefix;
  std::u16string m_strTag;
  CStringArray m_unwritten;
};
