// Writing and reading blocks, strings and embedded records through a CFile,
// described by _FILEPTR / _FILEPTR_S entries. `base` is the file position
// from which offsets count; flags bit 0 means the block is scrambled with the
// block key of the current (version 1792) form.
//
// Nothing read from a file is trusted: counts and lengths are checked against
// what the caller expects and against the bytes that remain in the file
// before anything is allocated or read.
#pragma once

#include <cstdint>
#include <string>

#include "doc/FilePtr.h"

class CFile;
class KvtBlockData;

enum : int { kBlockScrambled = 0x1 };

// Longest string a block may hold, in UTF-16 units. Reads refuse a longer
// prefix; writes store at most this many characters.
constexpr int32_t kMaxFileStringChars = 0x4000000;

// Bytes between the current position and the end of the file (0 when the
// position is past the end).
uint64_t DocRemaining(CFile* file);
// Reads exactly `bytes` bytes, or returns false having read what was there
// (the destination is then zero-filled). Never throws.
bool DocReadExact(CFile* file, void* data, uint64_t bytes);
// Seeks to base + offset when a block of `length` bytes there lies wholly
// inside the file; false (position unchanged) otherwise. Never throws.
bool DocSeekBlock(CFile* file, uint64_t base, int64_t offset, uint64_t length);
// Writes the bytes as they are, or with flags bit 0 scrambled with `key`
// piece by piece (the caller's bytes are not changed). Raises the file
// exception of the file.
void DocWriteBytes(CFile* file, const void* data, uint64_t bytes, int flags, const std::string& key);

void WriteFilePtrBlock(CFile* file, _FILEPTR* entry, const void* data, int elementSize, int count, uint64_t base,
                       int flags);
void WriteFilePtrSBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count,
                        uint64_t base, int flags);
int ReadFilePtrBlock(CFile* file, const _FILEPTR* entry, void* data, int elementSize, int count, uint64_t base,
                     int flags);
int ReadFilePtrSBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count,
                      uint64_t base, int flags);

int32_t WriteFileString(CFile* file, const std::u16string& text, int flags);
int32_t ReadFileString(CFile* file, std::u16string& text, int flags);

void WriteFilePtrString(CFile* file, _FILEPTR* entry, const std::u16string& text, uint64_t base, int flags);
void WriteFilePtrSString(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags);
int ReadFilePtrString(CFile* file, const _FILEPTR* entry, std::u16string& text, uint64_t base, int flags);
int ReadFilePtrSString(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags);

void WriteFilePtrObject(CFile* file, _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags);
void WriteFilePtrSObject(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags);
int ReadFilePtrObject(CFile* file, const _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags);
int ReadFilePtrSObject(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags);

// Count, length and offset of a short entry in a long one.
void ConvertFilePtrS(const _FILEPTR_S* in, _FILEPTR* out);

// The same helpers with the block key given: the older forms scramble with
// keys of their own (doc/DocKeys.h).
void WriteFilePtrBlock(CFile* file, _FILEPTR* entry, const void* data, int elementSize, int count, uint64_t base,
                       int flags, const std::string& key);
void WriteFilePtrSBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count,
                        uint64_t base, int flags, const std::string& key);
int ReadFilePtrBlock(CFile* file, const _FILEPTR* entry, void* data, int elementSize, int count, uint64_t base,
                     int flags, const std::string& key);
int ReadFilePtrSBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count,
                      uint64_t base, int flags, const std::string& key);
int32_t WriteFileString(CFile* file, const std::u16string& text, int flags, const std::string& key);
int32_t ReadFileString(CFile* file, std::u16string& text, int flags, const std::string& key);
void WriteFilePtrString(CFile* file, _FILEPTR* entry, const std::u16string& text, uint64_t base, int flags,
                        const std::string& key);
void WriteFilePtrSString(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags,
                         const std::string& key);
int ReadFilePtrString(CFile* file, const _FILEPTR* entry, std::u16string& text, uint64_t base, int flags,
                      const std::string& key);
int ReadFilePtrSString(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags,
                       const std::string& key);
void WriteFilePtrObject(CFile* file, _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags,
                        const std::string& key);
void WriteFilePtrSObject(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags,
                         const std::string& key);
int ReadFilePtrObject(CFile* file, const _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags,
                      const std::string& key);
int ReadFilePtrSObject(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags,
                       const std::string& key);
