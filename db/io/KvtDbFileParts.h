// The pieces of the table file (".ndv") that its writer, its reader and the
// record window share: the 1636-byte table head with its entries, the flag
// bits, the font record, the link blocks of outside databases and the checks
// that keep counts read from a file within what the file can hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

class CFile;
class KvtDb;
class KvtDbField;

// Flag bits of KvtDb::WriteNdv and KvtDb::ReadNdv.
enum : int {
  kNdvFlagRecords = 0x01,      // records (entries 2, 21, and 5 when writing); clear: head information only
  kNdvFlagSelection = 0x02,    // entry 6
  kNdvFlagLinkCaches = 0x04,   // entry 5 when reading (with kNdvFlagRecords)
  kNdvFlagSearch = 0x08,       // entry 7
  kNdvFlagSpecialRows = 0x10,  // entries 3 and 22
  kNdvFlagStores = 0x20,       // entries 8, 9 and 16
  kNdvFlagScript = 0x40,       // entry 11
  // Writing only (outside kNdvWriteAll): an image for a copy, which leaves
  // the table as it is (its modified flag kept, no outside table written).
  kNdvFlagAside = 0x100,
  // Writing only: the records entry holds row 0 alone (a copy of the fields).
  kNdvFlagRowZeroOnly = 0x200,
};
constexpr unsigned kNdvWriteAll = 255;
constexpr unsigned kNdvWriteSelected = 49;
constexpr int kNdvReadAll = -1;
constexpr int kNdvReadInfo = -2;
constexpr int kNdvReadStructure = -24;

// Rows that the files store below row 0 (the columns keep more in memory).
constexpr int kNdvSpecialRows = 16;

// Entries of the table head.
enum NdvEntry : int {
  kNdvTitle = 0,
  kNdvFields = 1,
  kNdvRecordsEntry = 2,
  kNdvSpecial = 3,
  kNdvDao = 4,
  kNdvCaches = 5,
  kNdvSelect = 6,
  kNdvSearchEntry = 7,
  kNdvBlobs = 8,
  kNdvNamedBlobs = 9,
  kNdvFont = 10,
  kNdvScriptEntry = 11,
  kNdvKeyList = 12,
  kNdvAdo = 13,
  kNdvKeyText = 14,
  kNdvXml = 15,
  kNdvStringMap = 16,
  kNdvAccess = 17,
  kNdvMultiUser = 18,
  kNdvPairs = 19,
  kNdvLinkBuffer = 20,
  kNdvNulls = 21,
  kNdvSpecialNulls = 22,
};

#pragma pack(push, 4)
struct KvtDbNdvHead {
  int32_t nSize;  // 1636
  int32_t zero1[3];
  int32_t nLockField;
  int32_t nDispMode;
  int32_t nLockFlags;
  int32_t nLinkActive;
  int32_t nOptionValue;
  uint8_t byDispOption;
  uint8_t zero2[63];
  _FILEPTR entries[64];
};

struct KvtDbFontRecord {
  int32_t nSize;   // 236
  int32_t nFlags;  // bit 0: the font flag
  int32_t nValue1;
  int32_t nValue2;
  LOGFONTW lf;
  uint8_t zero[128];
};

// One pair of the pair map as stored.
struct KvtDbPairRecord {
  int64_t key;
  int32_t value;
  int32_t zero;
};
#pragma pack(pop)
static_assert(sizeof(KvtDbNdvHead) == 1636, "the table head is 1636 bytes");
static_assert(sizeof(KvtDbFontRecord) == 236, "the font record is 236 bytes");
static_assert(sizeof(KvtDbPairRecord) == 16, "a stored pair is 16 bytes");

constexpr int kNdvLinkBlockSize = 384;   // 16 _FILEPTR
constexpr int kCircleFileSize = 480;     // a Circle cell as stored
constexpr int kNdvFormatVersion = 1792;

// ---- what the writer, reader and window share --------------------------------------

// Pins the header's write time of table images written on this thread (tests
// compare images byte for byte); nullopt restores the clock.
void KvtDbPinWriteTime(std::optional<int64_t> seconds);
std::optional<int64_t> KvtDbPinnedWriteTime();

// The narrow key of protected text columns (setting "DocKeys" ProtectedColumn).
const std::string& KvtDbProtectedColumnKey();

// Bytes a column of `rows` rows of the field takes in the file at least: the
// bound that a row count read from a file must respect before rows are made.
uint64_t NdvMinColumnBytes(const KvtDbField* field, uint64_t rows);
// Whether a table of these fields can have `rows` stored rows in a file of
// `fileBytes` bytes: the columns' least sizes together fit in it (a table
// without stored columns: at most 16M rows).
bool NdvRowCountFits(const KvtDb& table, int64_t rows, uint64_t fileBytes);

// The font record of the table, and taking one back (a font height of 0 leaves
// the table's font alone; withValues takes the two font values too).
KvtDbFontRecord NdvFontRecord(const KvtDb& table);
void NdvTakeFontRecord(KvtDb& table, const KvtDbFontRecord& record, bool withValues);

// Whether the table has a DAO or ADO link definition to store.
bool NdvDaoDefined(const KvtDb& table);
bool NdvAdoDefined(const KvtDb& table);
// The multi-user states, 24 bytes each (entry 18); reading them sets
// multi-user mode when the whole block came.
void NdvWriteMultiUser(CFile* file, KvtDb& table, _FILEPTR* entry, uint64_t base);
void NdvReadMultiUser(CFile* file, KvtDb& table, const _FILEPTR& entry, uint64_t base);
// The refresh of an active outside-database link after a ".ndv" read: the
// ODBC link (a refused login 1005, another failure 1012), or the ADO-style
// link (the bulk path first when its option bit 0 is set; a failure 1012).
// 0 when the read fails; the stored records stay.
int NdvRefreshLinks(KvtDb& table, int* error);
// The same after reading an older form: an ODBC failure other than a refused
// login sets 1012 and reading goes on; an ADO-style failure fails the read
// without a code.
int NdvRefreshLinksOld(KvtDb& table, int* error);

// Link blocks (head entries 4 and 13). The writers place the block at the
// file's position and fill the head entry; the readers set the table's link.
void NdvWriteDaoBlock(CFile* file, KvtDb& table, _FILEPTR* entry, uint64_t base);
void NdvWriteAdoBlock(CFile* file, KvtDb& table, _FILEPTR* entry, uint64_t base);
int NdvReadDaoBlock(CFile* file, KvtDb& table, const _FILEPTR& entry, uint64_t base);
int NdvReadAdoBlock(CFile* file, KvtDb& table, const _FILEPTR& entry, uint64_t base);

// Reads a column offset table of `fields` int64 at base + offset; false when
// it does not lie in the file.
bool NdvReadOffsetTable(CFile* file, uint64_t base, int64_t offset, int fields, std::vector<int64_t>& out);
// The field table of head entry 1 and the definition blocks, replacing the
// table's fields; a definition that does not read ends the list. False
// (fields untouched) when the field table itself is malformed, or, with
// `rows` of 0 or more, when the file cannot hold a column of that many rows
// for every field it names (checked before a field is made).
bool NdvReadFieldDirectory(KvtDb& table, CFile* file, uint64_t base, const _FILEPTR& entry, int64_t rows = -1);
// Seeks to base + offset when it lies within the file.
bool NdvSeek(CFile* file, uint64_t base, int64_t offset);

// The common sections every reader of the current form takes after the
// records: selection, search options, stores, font, script, key list, key
// text, XML object, string map and access record (by the flags).
void NdvReadSections(CFile* file, KvtDb& table, const KvtDbNdvHead& head, uint64_t base, int flags,
                     const char16_t* scriptBase);
