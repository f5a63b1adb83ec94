// HxTextReader: a buffered line reader and writer over an attached CFile
// (256 KB buffer shared by both directions). The byte-order mark chooses the
// encoding: FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8, none the OEM code
// page (here the system code page, 932 by default), with lines that are no
// valid text there read as UTF-8. Also whole text files as UTF-16 in memory.
#pragma once

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "util/HxFileBase.h"
#include "util/HxFormat.h"

class HxTextReader {
public:
  explicit HxTextReader(CFile* file = nullptr);
  ~HxTextReader();
  HxTextReader(const HxTextReader&) = delete;
  HxTextReader& operator=(const HxTextReader&) = delete;

  CFile* Attach(CFile* file);
  CFile* Detach();
  int ReadLine(char* buffer, int size);
  int ReadLineUtf16(char16_t* buffer, int size);
  int ReadLineW(char16_t* buffer, int size);
  // 1 when the last line read stopped at the buffer's size before its line
  // end; SkipLine then drops the rest of that line.
  int IsLineCut() const { return m_bLineCut; }
  void SkipLine();
  // Exactly count bytes; 0 when the input ends first (what there was is copied).
  int ReadBytes(void* buffer, int count) {
    if (count >= 0 && count <= m_nReadFill - m_nReadPos) {
      std::memcpy(buffer, m_pBuffer.get() + m_nReadPos, static_cast<size_t>(count));
      m_nReadPos += count;
      return 1;
    }
    return ReadBytesRefilling(buffer, count);
  }
  int WriteBytes(const void* bytes, int count);
  int WriteText(const char* text);
  int WriteLine(const char16_t* text);
  // The arguments are checked against the format as HxFormat checks them.
  template <class... Args>
  int WriteFormat(HxFormatString<Args...> format, Args... args) {
    return WriteFormatArgs(format.Text(), args...);
  }
  int WriteFormatA(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FlushOutput();
  uint64_t Seek(int64_t offset, unsigned from);
  uint64_t GetPosition() const;
  void ResetBuffer() { m_nReadFill = m_nReadPos = m_nPending = 0; }
  int GetEncoding() const { return m_nEncoding; }
  void SetEncoding(int encoding) { m_nEncoding = encoding; }

  static constexpr int kBufferSize = 0x40000;

private:
  int WriteFormatArgs(const char16_t* format, ...);
  // Next byte of the input (refilling the buffer), or -1 at the end.
  int NextByte();
  int ReadBytesRefilling(void* buffer, int count);

  std::unique_ptr<char[]> m_pBuffer;
  int m_nReadFill = 0;
  int m_nPending = 0;
  int m_nReadPos = 0;
  int m_nReadChunk = kBufferSize;
  int m_nWriteSize = kBufferSize;
  std::unique_ptr<CFile> m_pFile;
  std::string m_conversion;
  int m_nEncoding = 0;  // 0 OEM, 1 UTF-16 LE, -1 UTF-16 BE, 2 UTF-8
  int m_bLineCut = 0;
};

// The file as UTF-16 LE text with one terminating NUL unit: the file itself
// when it already is (after its mark) or is shorter than 2 bytes, else a new
// HxMemFile. Null when the file cannot be read whole.
CFile* HxToUtf16File(CFile* file);
CFile* HxOpenReadTextFileW(const char16_t* path);
// The text of the file; returns the converted length in bytes (0 on failure).
uint64_t HxReadTextFileW(const char16_t* path, std::u16string& out);
