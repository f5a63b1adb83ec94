// The object file header that begins the binary image of every engine
// document (version 1792): a 96-byte head, a directory of 32 block entries,
// the header's own blocks (reserved values, application name, password, time
// stamps) and an 8-byte checksum. The document's own data follows the
// checksum, with offsets counted from the header's first byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/WinTypes.h"

class CFile;

// Document class codes written into the header's kind.
enum ObjectFileKind : int32_t {
  kObjectKindMgr = 1,
  kObjectKindLayer = 2,
  kObjectKindDb = 3,
  kObjectKindImage = 4,
  kObjectKindHMeshMgr = 5,
  kObjectKindTin = 8,
  kObjectKindRenderParams = 10,
  kObjectKindDispMode = 13,
};

// Sum of (byte AND 0xE7) over the bytes: the header checksum, which does not
// see bits 3 and 4 of any byte.
uint64_t ObjectFileChecksum(const void* data, uint64_t bytes);

class ObjectFileHeader {
public:
  static constexpr int32_t kHeadSize = 96;
  static constexpr int32_t kEntryCount = 32;
  static constexpr int32_t kVersion = 1792;
  // Directory entries of the header's own blocks.
  enum : int { kEntryValues = 0, kEntryBytes = 1, kEntryText0 = 10, kEntryPassword = 14, kEntryText7 = 17,
               kEntryTimes = 18 };

  explicit ObjectFileHeader(int32_t kind = 0);
  void Reset();
  // Text 4; null gives an empty password.
  void SetPassword(const char16_t* text);

  // The image and its checksum at the current position; 0 on a file exception.
  int Write(CFile* file);
  // Reads and checks an image at the current position: 1 with the file right
  // after the checksum, else 0 with 102 (short), 1003 (malformed) or 1006
  // (checksum; sum error set).
  int Read(CFile* file, int* error);
  // The image without its checksum.
  int Serialize(CFile* file);
  int Parse(CFile* file, int* error);

  // Writes stamp this time instead of the clock's (for byte-exact tests).
  void PinWriteTime(int64_t seconds) { m_pinnedTime = seconds; }

  int32_t m_nKind = 0;
  int32_t m_nVersion = kVersion;
  int32_t m_nValues[16] = {};
  BYTE m_bytes[8] = {};
  std::u16string m_texts[8];
  int64_t m_times[4] = {};
  int32_t m_nSumError = 0;

  // What differs between this form and the older one of version 1538.
  struct Form {
    int32_t version;
    int entrySize;                  // 24 (_FILEPTR) or 16 (_FILEPTR_S)
    const std::string& (*key)();    // block key of the form
    std::u16string (*application)();  // default of text 0
  };

protected:
  ObjectFileHeader(const Form& form, int32_t kind);

private:
  const Form* m_form;
  std::optional<int64_t> m_pinnedTime;
};
