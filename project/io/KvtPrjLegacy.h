// The project files of earlier versions, read only: the protected file head,
// the version 6 project header, and the version 5 and version 4 layouts that
// follow the 496-byte legacy header. A project read from any of them is saved
// in the current form. Also the helpers the three readers share: bounded
// reads of narrow texts and offset tables, member loads by path, and the
// nesting budgets they share with the current reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "project/io/KvtPrjFile.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "older project records are stored little-endian");

#pragma pack(push, 4)
// Head of a protected project file.
struct _PROTHEAD {
  int32_t nSize;  // 180
  uint8_t reserved1[8];
  int32_t nMarker;  // 5555
  uint8_t digest[20];  // SHA-1 of the deciphered image
  uint8_t reserved2[16];
  _FILEPTR_S fp[8];  // 0 check block or password, 1 sign block
};

// The version 6 project header, after the version 6 object file block.
struct _PROJHEAD6 {
  int32_t nSize;  // 1056
  int32_t reserved1;
  int32_t nLockMode;
  int32_t nMode;  // 0 full project, 1 network-linked stub
  uint8_t reserved2[16];
  _FILEPTR_S fp[64];
};

// A directory entry of the version 5 and version 4 layouts.
struct _FILEPTR4 {
  int32_t nSize;
  int32_t nOffset;
};

struct _PROJHEAD5 {
  int32_t nSize;  // 2576
  uint8_t reserved1[12];
  int32_t nDirectLink;
  int32_t nHttpLink;
  uint8_t reserved2[504];
  _FILEPTR4 fp[256];
};

struct _ITEMLIST5 {
  int32_t nSize;  // 528
  int32_t nCount;
  int32_t nCurrent;
  uint8_t reserved[516];
};

struct _DOCREF5 {
  int32_t nSize;  // 160
  int32_t bVisible;
  int32_t nLockMode;
  int32_t reserved1;
  int32_t nPathLen;
  uint8_t reserved2[12];
  uint8_t scaleControl[12];
  uint8_t reserved3[116];
};

struct _DBREF5 {
  int32_t nSize;  // 176
  int32_t bVisible;
  int32_t nLockMode;
  int32_t reserved1;
  int32_t nPathLen;
  uint8_t reserved2[12];
  int32_t bLink;
  int32_t nLinkSize;
  int32_t nLinkOffset;
  uint8_t reserved3[132];
};

struct _NETLINK5 {
  int32_t nSize;  // 400
  int32_t nPort;
  uint8_t reserved1[8];
  _FILEPTR4 fp[32];
  uint8_t reserved2[128];
};

struct _OLDFOLDERREC {
  int32_t nSize;  // 256
  int32_t nFolders;
  int32_t nItems;
  char title[244];
};

struct _BLOBENTRY5 {
  int32_t nId;
  int32_t nOffset;
  int32_t nSize;
  uint8_t reserved[20];
};

// The head of the linked-project and script sections.
struct _SECTIONHEAD5 {
  int32_t nSize;  // 528
  uint32_t nLength;
  uint8_t reserved1[8];
  int32_t nFlags;
  uint8_t reserved2[508];
};

struct _PROJHEAD4 {
  int32_t nSize;  // 1548
  int32_t nLockMode;
  int32_t nLayers;
  int32_t nCurrent;
  uint8_t reserved[508];
  _FILEPTR4 fp[128];
};

struct _LAYERREF4 {
  int32_t nSize;  // 496
  int32_t bVisible;
  char path[360];
  int32_t bEmbedded;
  int32_t nLockMode;
  uint8_t reserved[120];
};

struct _DBREF4 {
  int32_t nSize;  // 496
  char path[360];
  int32_t bEmbedded;
  int32_t nLockMode;
  int32_t bLink;
  int32_t nDispState;  // 2 hidden
  uint8_t reserved[116];
};

struct _PICREF4 {
  int32_t nSize;  // 488
  char path[360];
  int32_t bEmbedded;
  uint8_t reserved[120];
};
#pragma pack(pop)

static_assert(sizeof(_PROTHEAD) == 180);
static_assert(sizeof(_PROJHEAD6) == 1056);
static_assert(sizeof(_PROJHEAD5) == 2576);
static_assert(sizeof(_ITEMLIST5) == 528);
static_assert(sizeof(_DOCREF5) == 160);
static_assert(sizeof(_DBREF5) == 176);
static_assert(sizeof(_NETLINK5) == 400);
static_assert(sizeof(_OLDFOLDERREC) == 256);
static_assert(sizeof(_BLOBENTRY5) == 32);
static_assert(sizeof(_SECTIONHEAD5) == 528);
static_assert(sizeof(_PROJHEAD4) == 1548);
static_assert(sizeof(_LAYERREF4) == 496);
static_assert(sizeof(_DBREF4) == 496);
static_assert(sizeof(_PICREF4) == 488);

constexpr int32_t kProtectMarker = 5555;
// Size of the version 5 system-environment record.
constexpr int kSysEnvRec5Size = 936;
// The first bytes of a scrambled script, which is not taken.
inline constexpr char kScrambledScriptMagic[] = "Ondrivelia/Vbsript";
constexpr int kScrambledScriptMagicLength = 18;

// Error codes of the older readers besides those of the current one.
enum : int {
  kPrjErrNotOpened = 100, kPrjErrTempWrite = 105, kPrjErrHeader = 1001, kPrjErrPassword = 1005,
  kPrjErrDigest = 1015,
};

class CFile;
class HxProgress;
class KvtBase;
class KvtDb;
class KvtMgr;
class KvtSysEnv;
struct LegacyFileHeader;

// ---- nesting budgets shared by every project reader of a thread ----
// Area maps (linked projects) being read; nothing deeper than 5 is read.
int& KvtPrjAreaMapDepth();
constexpr int kPrjMaxAreaMapDepth = 5;
// Set while nested background projects (sub-projects) are read.
int& KvtPrjNestedDepth();

// ---- bounded reads ----
// A narrow text of `length` bytes at the file position, cut at its first NUL,
// into UTF-16. False (nothing read) when the length is negative or more than
// the file still holds.
bool KvtPrjReadNarrow(CFile* file, int64_t length, std::u16string& text);
// A narrow text from a fixed field, cut at its first NUL or the field's end.
std::u16string KvtPrjNarrowField(const char* field, size_t size);
// `count` int32 values at the file position; false when the count is
// negative or they do not fit in the file.
bool KvtPrjReadInts(CFile* file, int64_t count, std::vector<int32_t>& out);
// Seeks to base + offset when that lies inside the file (offset >= 0).
bool KvtPrjSeek(CFile* file, uint64_t base, int64_t offset);

// ---- small shared pieces ----
inline void KvtPrjSetError(int* error, int code) {
  if (error) *error = code;
}
// The project's password as narrow text of at most `limit` bytes.
std::string KvtPrjNarrowPassword(const KvtMgr& mgr, int limit);
// The status record of an embedded table whose database link could not be
// refreshed: kind 3, loaded, error 1012, and the link's database path as its
// reference.
KvtFileStatus KvtPrjDbLinkStatus(KvtDb& table);
// A new member table with the project's path, password and owner.
std::unique_ptr<KvtDb> KvtPrjNewMemberTable(KvtMgr& mgr);
// After an embedded table's read (`db` null when it was not kept): a link the
// table could not refresh is recorded in the file status list. False when
// the read was stopped.
bool KvtPrjKeepEmbeddedTable(KvtMgr& mgr, KvtDb* db, int error);
// A display mode read from a list: the first becomes the default display
// mode (copied; the object is deleted), the others join the display-mode tree.
class KvtDispMode;
void KvtPrjPlaceDispMode(KvtMgr& mgr, std::unique_ptr<KvtDispMode> mode, bool first);
// Clears the modified state of the display-mode tree and of the default display mode.
void KvtPrjDispModesRead(KvtMgr& mgr);
// A print layout read from a list: the first is copied into the project's
// current layout (left unmodified) and null comes back; any other comes back
// with the project as its owner, for the print-layout tree.
class KvtPrintInfo;
std::unique_ptr<KvtPrintInfo> KvtPrjPlaceLayout(KvtMgr& mgr, std::unique_ptr<KvtPrintInfo> layout, bool first);

// ---- the entries of the older images (KvtMgr::ReadLegacy picks one) ----
// A protected file (head with marker 5555) under the project's password.
int KvtPrjReadProtected(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// A version 6 image (its header and password checks), else the older layouts.
int KvtPrjReadV6Image(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// Script events 1, 2, 3 and 8 to 29 set to 1 for the bits set in the words.
void KvtPrjSetScriptFlagsV5(KvtMgr& project, const int32_t* flagWords);
// A section of a member class this build does not read: entry, mask bit, name.
struct KvtPrjSkippedSection {
  int entry;
  uint32_t mask;
  const char16_t* what;
};

// ---- members by path (the loader: KvtPrjMemberLoad.h) ----
// The lock a member read by path takes: LockFile(mode), or a probe of
// LockFile(1) then LockFile(0) for mode 0. The first call's result.
int KvtPrjLockOlderMember(KvtBase& doc, int mode);
// Logs that a section of a member class this build does not read was skipped.
void KvtPrjLogSkipped(const char16_t* reader, int entry, const char16_t* what);
// A TIN, picture or quick-shape set named by `stored`, loaded beside the
// project or fetched from its network source with `fetchFlags`; null when
// neither. `resolved` (when given) receives the path it was looked for at.
class KvtPicture;
class KvtQShape;
class KvtTin;
std::unique_ptr<KvtTin> KvtPrjLoadStoredTin(KvtMgr& mgr, const std::u16string& stored, int fetchFlags,
                                            std::u16string* resolved);
std::unique_ptr<KvtPicture> KvtPrjLoadStoredPicture(KvtMgr& mgr, const std::u16string& stored, int fetchFlags,
                                                    std::u16string* resolved);
std::unique_ptr<KvtQShape> KvtPrjLoadStoredQShape(KvtMgr& mgr, const std::u16string& stored, int fetchFlags);
// A quick-shape set of `length` bytes at the file position; null when they
// do not read.
std::unique_ptr<KvtQShape> KvtPrjReadEmbeddedQShape(CFile* file, int64_t length);
// Makes `shapes` the project's quick-shape set (owner set, not modified).
void KvtPrjInstallQShape(KvtMgr& mgr, std::unique_ptr<KvtQShape> shapes);
// An embedded TIN at the file position, untitled; null (logged by `reader`)
// when it does not read.
std::unique_ptr<KvtTin> KvtPrjReadEmbeddedTin(CFile* file, const char16_t* reader);

// ---- the version 5 and version 4 layouts ----
// Reads the sub-project record at the file position (status receives the
// outcome); a new project or null.
KvtMgr* ReadV5SubProject(KvtMgr* parent, CFile* file, KvtFileStatus* status);
// Reads and checks the two version 4 headers at the file position.
int ReadV4Headers(CFile* file, LegacyFileHeader* fileHead, _PROJHEAD4* projHead, int* error);
// Copies the script bytes unless they are a scrambled script; *encoding 0.
class HxMemFile;
int CopyProjectScript(CFile* src, HxMemFile* dst, int unused, int* encoding);
// Copies a version 5 system-environment record (936 bytes) into env.
void KvtSysEnvReadV5Record(KvtSysEnv& env, const uint8_t* record);
