// The version-1538 object file header of the generation before: the shape of
// the current header with a directory of 32 short entries (_FILEPTR_S) and a
// block key of its own. Read by the older document readers; it can also be
// written. Also the block helpers of that layout.
#pragma once

#include <cstdint>
#include <string>

#include "doc/FilePtr.h"
#include "doc/ObjectFileHeader.h"

class CFile;
class KvtBlockData;

class ObjectFileHeaderV6 : public ObjectFileHeader {
public:
  static constexpr int32_t kVersion = 1538;

  // All fields reset (version 1538, text 0 "Kvt6App"), then kind set.
  explicit ObjectFileHeaderV6(int32_t kind = 0);
};

// What the object header that opens a section of the version-6 generation
// says about the section.
enum class SectionPrologueV6 {
  Fits,       // read, of the kind asked for, version 1536 or later
  Unread,     // not read (the header's error code went to readError)
  OtherKind,  // read, but of another kind or an older version
};
// Reads that header at the file's position into *header and checks it.
SectionPrologueV6 ReadSectionPrologueV6(CFile* file, int32_t kind, ObjectFileHeaderV6* header, int* readError);
// The same for a reader that hands any other image to the reader of the
// older form: true when it fits; otherwise false with the file back at start.
bool ReadSectionPrologueV6OrRewind(CFile* file, uint64_t start, int32_t kind);

// The _FILEPTR_S helpers of the block file layer with the version-1538 key.
void WriteBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count, uint64_t base,
                int flags);
int ReadBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count, uint64_t base,
              int flags);
int32_t WriteFileStringV6(CFile* file, const std::u16string& text, int flags);
int32_t ReadFileStringV6(CFile* file, std::u16string& text, int flags);
void WriteFilePtrSStringV6(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags);
int ReadFilePtrSStringV6(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags);
void WriteFilePtrSObjectV6(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags);
int ReadFilePtrSObjectV6(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags);

// Non-zero when the two differ in an exact, case-sensitive comparison (a null
// text counts as empty).
int IsDifferentPath(const std::u16string& a, const char16_t* b);
