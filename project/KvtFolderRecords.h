// The two records that store the shape of a project's folder tree: the
// folder record (title and counts, one per folder in pre-order) and the
// folder-object record (each folder's own document, nested with offsets).
// KvtFolder<T> reads and writes its tree through these helpers; every count
// and length is checked against what remains in the file.
#pragma once

#include <cstdint>
#include <string>

class CFile;

#pragma pack(push, 4)
struct _FOLDERREC {
  int32_t nSize;      // 64
  int32_t nFolders;   // direct sub-folders
  int32_t nItems;     // items held directly
  int32_t nTitleLen;  // UTF-16 units of the title that follows
  int32_t nVersion;   // 1
  uint8_t reserved[44];
};
struct _FOLDEROBJREC {
  int32_t nSize;     // 64
  int32_t nFolders;  // direct sub-folders
  uint8_t reserved[56];
};
#pragma pack(pop)
static_assert(sizeof(_FOLDERREC) == 64, "_FOLDERREC is stored as 64 bytes");
static_assert(sizeof(_FOLDEROBJREC) == 64, "_FOLDEROBJREC is stored as 64 bytes");

// Deepest folder nesting the readers follow (a deeper record fails).
constexpr int kKvtFolderMaxDepth = 64;

// Writes a folder record head and the title at the file's position.
void KvtWriteFolderRec(CFile* file, int folders, int items, const std::u16string& title);
// Reads a folder record: 0 when the head is short or not 64 bytes, a count
// is negative, the sub-folders could not fit in what remains (64 bytes each)
// or the title runs past the end of the file.
int KvtReadFolderRec(CFile* file, _FOLDERREC& head, std::u16string& title);

// Reads a 256-byte folder record of the older project layout (counts, then
// a NUL-terminated narrow title): 0 when short, not 256 bytes, a count is
// negative or the sub-folders could not fit in what remains.
int KvtReadOldFolderRec(CFile* file, int32_t& folders, int32_t& items, std::u16string& title);

// Writes a zeroed folder-object head with the sub-folder count.
void KvtWriteFolderObjHead(CFile* file, int folders);
// 0 when short, not 64, or the count is negative or cannot fit.
int KvtReadFolderObjHead(CFile* file, _FOLDEROBJREC& head);
// Reads `count` offsets of sub-records; 0 when they do not fit in the file.
int KvtReadFolderObjOffsets(CFile* file, int count, int32_t* offsets);
