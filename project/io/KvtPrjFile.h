// The binary project block: the object file block, the 1568-byte project
// header with its table of 64 section entries, and the sections. This header
// names the records, the entry numbers and the section mask bits that the
// project reader and writer share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "doc/FilePtr.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "project records are stored little-endian");

#pragma pack(push, 4)
struct _MGRHEADER {
  int32_t nSize;     // 1568
  int32_t nVersion;  // 0x7000
  int32_t nLockMode;
  int32_t nMode;     // 0 full project, 1 network-linked stub
  uint8_t bDeferHiddenLayers;
  uint8_t bDeferHiddenDbs;
  uint8_t bRelativePath;
  uint8_t reserved[13];
  _FILEPTR fp[64];
};

// The head before a member (or at the start of the layer section); which
// fields mean what depends on the use (see KvtPrjItemHead accessors below).
struct _ITEMHEAD {
  int32_t nSize;  // 64
  int32_t v[15];
};
#pragma pack(pop)
static_assert(sizeof(_MGRHEADER) == 1568, "_MGRHEADER is stored as 1568 bytes");
static_assert(sizeof(_ITEMHEAD) == 64, "_ITEMHEAD is stored as 64 bytes");

constexpr int32_t kMgrVersion = 0x7000;

// _MGRHEADER::nMode: the whole project, or the network-linked stub (its
// title, its network source and the local sections; the rest is read from
// the source).
enum : int32_t { kPrjModeFull = 0, kPrjModeNetLinked = 1 };

// Field positions of _ITEMHEAD::v (byte offset 4 + 4 x index).
enum : int {
  // layer section head
  kItemBaseLayer = 0, kItemCount = 1,
  // layer item
  kItemLayerVisible = 0, kItemLayerLockMode = 1, kItemLayerPathLen = 2, kItemLayerLockFlags = 4,
  kItemLayerStoredValue = 5,
  // table item
  kItemDbVisible = 0, kItemDbViewInfoLen = 1, kItemDbPathLen = 2, kItemDbLockMode = 3, kItemDbLockFlags = 4,
  // elevation project, TIN, area map; quick and editing shapes
  kItemPathLen = 0, kItemDataLen = 1,
};

// Section entries of _MGRHEADER::fp.
enum KvtPrjEntry : int {
  kPrjTitle = 0, kPrjLayers = 1, kPrjLayerTree = 2, kPrjRenderParams = 3, kPrjRenderParamsTree = 4,
  kPrjDispModes = 5, kPrjPalette = 6, kPrjSysEnv = 7, kPrjDbs = 8, kPrjDbTree = 9, kPrjIndexMap = 11,
  kPrjWai = 12, kPrjWaLine = 13, kPrjMemo = 14, kPrjHMesh = 15, kPrjPictures = 16, kPrjTin = 17,
  kPrjThumbnail = 18, kPrjExtraRenderParams = 19, kPrjAliases = 20, kPrjPrintInfos = 22, kPrjPrintInfoTree = 23,
  kPrjScript = 24, kPrjAreaMap = 25, kPrjBlobs = 26, kPrjNamedBlobs = 27, kPrjQShape = 28, kPrjBkProjects = 29,
  kPrjBkProjectTree = 30, kPrjNet = 31, kPrjKeyList = 33, kPrjStringMap = 34, kPrjXmlObject = 35,
  kPrjBookMarks = 36, kPrjLink = 37, kPrjEShape = 38, kPrjWms = 39, kPrjDbs2 = 40, kPrjPictureTree = 41,
  kPrjAccess = 42, kPrjWmts = 43, kPrjCjbk = 44, kPrjCjShapes = 45, kPrjOverlays = 46, kPrjDkShapes = 47,
};

// Section mask bits.
enum : uint32_t {
  kPrjMaskLayers = 0x1, kPrjMaskDbs = 0x2, kPrjMaskRenderParams = 0x4, kPrjMaskDispModes = 0x8,
  kPrjMaskPalette = 0x10, kPrjMaskSysEnv = 0x20, kPrjMaskIndexMap = 0x80, kPrjMaskWai = 0x100,
  kPrjMaskWaLine = 0x200, kPrjMaskMemo = 0x400, kPrjMaskHMesh = 0x800, kPrjMaskPictures = 0x1000,
  kPrjMaskTin = 0x2000, kPrjMaskExtraRenderParams = 0x4000, kPrjMaskThumbnail = 0x10000,
  kPrjMaskPrintInfos = 0x20000, kPrjMaskScript = 0x40000, kPrjMaskAreaMap = 0x80000, kPrjMaskMaps = 0x100000,
  kPrjMaskQShape = 0x400000, kPrjMaskBkProjects = 0x800000, kPrjMaskBookMarks = 0x1000000,
  kPrjMaskLink = 0x2000000, kPrjMaskEShape = 0x4000000, kPrjMaskClients = 0x8000000,
  kPrjMaskAll = 0xFFFFFFFFu,
};

// Load and save error codes of the project files.
enum : int {
  kPrjErrShort = 102, kPrjErrWrite = 103, kPrjErrKind = 1002, kPrjErrMalformed = 1003, kPrjErrNoLayer = 1010,
  kPrjErrDbLink = 1012, kPrjErrStopped = 9,
};

// Which entries sit behind a member table whose member offsets count from
// the block start (kept sections moved to another offset are rebased).
bool KvtPrjEntryHasMemberTable(int entry);

// One record per member reference handled while reading.
struct KvtFileStatus {
  int32_t nKind = 0;  // 1 area map or nested project, 2 layer, 3 table, 8 TIN, 10 render parameters, 13 display mode, 21 script
  int32_t bLoaded = 0;
  int32_t nError = 0;
  int32_t nLockMode = 0;
  int32_t nLockResult = 0;
  std::u16string strPath;      // as stored in the project file
  std::u16string strRealPath;  // where it was looked for
  std::u16string strReason;    // why a loaded table keeps its stored rows (error 1012)
};

// Writes this stamp into the project's object file block instead of the
// clock's (byte-exact tests); nullopt restores the clock. Per thread.
void KvtPrjPinWriteTime(std::optional<int64_t> seconds);

// The local sections a network-linked stub may carry (display modes,
// thumbnail, blob maps, quick shapes, bookmarks, editing shapes).
constexpr uint32_t kPrjStubLocalMask = 0x5510008;
class CFile;
class HxProgress;
class KvtMgr;
// Writes a network-linked stub of the project at the file position: the
// object file block, a header of mode 1, the network source (entry 31), the
// title and the local sections of `mask`. 0 without a network source.
int KvtPrjWriteStub(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask);
