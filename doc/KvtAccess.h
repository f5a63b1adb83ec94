// The access record of attribute tables, layers and projects: the four user
// levels required to view, edit, edit by the second right and administer a
// document, and its access flags, with a SHA-1 digest of the record, the whole
// enciphered under the system's built-in key so that a record changed outside
// the system is recognised.
#pragma once

#include <cstdint>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

class CFile;
class KvtBase;

#pragma pack(push, 4)
struct KvtAccessRecord {
  int32_t nSize;          // 148
  int32_t nAccessFlags;   // bit 0: the rights of this document alone decide
  BYTE byLevel[4];        // view, edit, second edit right, administer
  BYTE zero[116];
  BYTE digest[20];        // SHA-1 of bytes 0 to 127
};
#pragma pack(pop)
static_assert(sizeof(KvtAccessRecord) == 148, "the access record is stored as 148 bytes");

// The level every right needs once a record has failed its check.
constexpr BYTE kAccessLevelRefused = 200;

// The stored form: the record with its digest, enciphered with the built-in
// key (plain when the cipher cannot be set up).
KvtAccessRecord KvtAccessEncode(const BYTE level[4], int32_t accessFlags);
// Checks a stored record, enciphered or plain. 1 with the record's levels and
// flags when its digest matches; otherwise 0 with every level 200 and flags 0.
int KvtAccessDecode(const KvtAccessRecord& stored, BYTE level[4], int32_t* accessFlags);

// Writes the record as one block (count 1, 148 bytes, not scrambled) at the
// file's position and fills the directory entry, offsets from `base`. Result 1.
int KvtWriteAccessSection(CFile* file, _FILEPTR* entry, uint64_t base, const BYTE level[4], int32_t accessFlags);
// Reads the block the entry describes: 0 and nothing changed when it cannot be
// read; otherwise as KvtAccessDecode, into level and accessFlags.
int KvtReadAccessSection(CFile* file, const _FILEPTR* entry, uint64_t base, BYTE level[4], int32_t* accessFlags);

// The same for a document's own levels and access flags (m_byLevel,
// m_nAccessFlags): what its block writer and reader call for its access block.
int KvtWriteAccessSection(const KvtBase& doc, CFile* file, _FILEPTR* entry, uint64_t base);
int KvtReadAccessSection(KvtBase& doc, CFile* file, const _FILEPTR* entry, uint64_t base);
