// The framework's disk file class and its file exception, over POSIX
// descriptors. Write, Flush, Close and SetLength raise CFileException; the
// library's HxFile (HxFile.h) derives from CFile and never raises from Read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class CFileException {
public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  CFileException() = default;
  CFileException(int cause, long osError, std::u16string fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

  static int OsErrorToException(long osError);
  [[noreturn]] static void ThrowOsError(long osError, const std::u16string& fileName = {});
  [[noreturn]] static void Throw(int cause, long osError = -1, const std::u16string& fileName = {});

  int m_cause = none;
  long m_lOsError = -1;
  std::u16string m_strFileName;
};

// Raised when a memory file cannot grow.
class CMemoryException {};

class CFile {
public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  enum SeekPosition : unsigned { begin = 0, current = 1, end = 2 };
  // Our own open flags: the last name is opened in its folder as written,
  // never through a symbolic link and only as a regular file (for files named
  // by stored data); with osCreateNew only a new file is created.
  static constexpr unsigned osNoFollow = 0x20000000u;
  static constexpr unsigned osCreateNew = 0x10000000u;

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual uint64_t GetPosition() const;
  std::u16string GetFileName() const;
  std::u16string GetFileTitle() const;
  virtual std::u16string GetFilePath() const { return m_strFileName; }
  virtual void SetFilePath(const std::u16string& path) { m_strFileName = path; }

  virtual BOOL Open(const char16_t* fileName, unsigned openFlags, CFileException* error = nullptr);
  virtual uint64_t Seek(int64_t offset, unsigned from);
  virtual void SetLength(uint64_t newLength);
  virtual uint64_t GetLength() const;
  virtual unsigned Read(void* buffer, unsigned count);
  virtual void Write(const void* buffer, unsigned count);
  virtual void Abort();
  virtual void Flush();
  virtual void Close();

  uint64_t SeekToBegin() { return Seek(0, begin); }
  uint64_t SeekToEnd() { return Seek(0, end); }
  bool IsHandleOpen() const { return m_hFile >= 0; }
  int GetHandle() const { return m_hFile; }
  // The descriptor of the system file whose bytes this object reads at its
  // own positions (for views of it), -1 when there is none.
  virtual int GetSystemFile() const { return m_hFile; }

protected:
  // The OS open shared by CFile and HxFile: flags as above; deleteOnClose
  // removes the file when the handle is closed.
  BOOL OpenHandle(const std::u16string& fileName, unsigned openFlags, bool deleteOnClose, CFileException* error);
  // Closes the handle without raising; returns the Win32 error (0 when fine).
  long CloseHandle();

  int m_hFile = -1;
  bool m_bCloseOnDelete = false;
  bool m_bDeleteOnClose = false;
  std::u16string m_strFileName;
  std::string m_osPath;
};
