// The fixed blocks of the binary layer image (".nav" files, layers inside
// project files, duplication and clipboard images) and what the layer's
// readers and writers share: the list cursor over the bulk of variable data
// and the bulk-block limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

class KvtLayer;

class CFile;

static_assert(sizeof(_COORDINFO) == 692);

#pragma pack(push, 4)
struct _LAYERHEAD {
  int32_t nSize;
  int32_t nId;
  int32_t reserved0;
  int32_t nLockFlags;
  int32_t nOrder;
  int32_t nMultiUser;  // the multi-user flag
  uint8_t bShared;     // the shared flag
  uint8_t reserved1[7];
  _FILEPTR fp[128];
};

struct _LAYERINFO {
  int32_t nSize;
  _COORDINFO Coord;
  uint8_t PolType;
  uint8_t PolCPosType;
  uint8_t DataMode;
  uint8_t LayerFlag;
  int32_t PolFillLevel;
  uint8_t NoTextAlign;
  uint8_t TextInScreen;
  uint8_t NoAttrInq;
  uint8_t QDisp;  // kLayerNoQDisp bits
  int32_t reserved0;
  int64_t nBulkOffset;
  int64_t nBulkSize;
  _FILEPTR fp[16];
  uint8_t reserved1[64];
};

struct _LAYERDBINFO {
  int32_t nSize;
  uint8_t bTitleFixed[5];
  uint8_t reserved0[11];
  _FILEPTR fp[16];
  uint8_t reserved1[64];
};

// The shape of the background-image, mesh-cell and server blocks (176 bytes).
struct _LAYERBLOCK176 {
  int32_t nSize;
  int32_t nValue[3];
  _FILEPTR fp[4];
  uint8_t reserved[64];
};

struct _LAYERRENDER {
  int32_t nSize;
  uint8_t reserved0[12];
  _FILEPTR fp[16];
  uint8_t reserved1[64];
};

struct _LAYERTSINFO {
  int32_t nSize;
  int32_t bTracking;
  uint8_t reserved0[8];
  int32_t nCount[4];
  uint8_t UnionCounts[16];
  int64_t tStart;
  int64_t nCounter;
  uint8_t reserved1[32];
  _FILEPTR fp[8];
  uint8_t reserved2[64];
};
#pragma pack(pop)

static_assert(sizeof(_LAYERHEAD) == 3104 && offsetof(_LAYERHEAD, fp) == 32);
static_assert(sizeof(_LAYERINFO) == 1176 && offsetof(_LAYERINFO, PolType) == 696);
static_assert(offsetof(_LAYERINFO, PolFillLevel) == 700 && offsetof(_LAYERINFO, nBulkOffset) == 712);
static_assert(offsetof(_LAYERINFO, fp) == 728);
static_assert(sizeof(_LAYERDBINFO) == 468 && offsetof(_LAYERDBINFO, fp) == 20);
static_assert(sizeof(_LAYERBLOCK176) == 176 && offsetof(_LAYERBLOCK176, fp) == 16);
static_assert(sizeof(_LAYERRENDER) == 464);
static_assert(sizeof(_LAYERTSINFO) == 352 && offsetof(_LAYERTSINFO, tStart) == 48);
static_assert(offsetof(_LAYERTSINFO, fp) == 96);

// Bits of the info block's QDisp byte: no quick display (on the map, on the background).
enum : uint8_t { kLayerNoQDisp = 0x1, kLayerNoQDispBk = 0x2 };

// Head-block entries.
enum LayerEntry : int {
  kLayerTitle = 0,
  kLayerInfo = 1,
  kLayerDbInfo = 2,
  kLayerDisp = 3,
  kLayerBkInfo = 4,
  kLayerRender = 5,
  kLayerPath = 6,
  kLayerMemo = 7,
  kLayerScale = 8,
  kLayerSplines = 9,
  kLayerBlobs = 10,
  kLayerNamedBlobs = 11,
  kLayerKeyList = 12,
  kLayerStringMap = 13,
  kLayerXml = 14,
  kLayerMesh = 15,
  kLayerAccess = 17,
  kLayerServer = 18,
  kLayerTransaction = 19,
};

// Flag bits of the image reader and writer.
enum : int {
  kLayerFileElements = 0x1,
  kLayerFileTables = 0x2,
  kLayerFileBkImage = 0x4,
  kLayerFileSplines = 0x8,
  kLayerFileSections = 0x10,
  // Writing only (outside the 255 of a whole image): an image for a copy,
  // which only reads the layer (no flag cleared, nothing saved, the server
  // not asked; a changed background image is embedded).
  kLayerFileForCopy = 0x100,
  // Writing only: no mesh cells and tables with row 0 alone (with the
  // elements left out: an empty copy's image).
  kLayerFileNoRecords = 0x200,
};

// The arcs' spline fits go with the elements: both bits are needed, since
// the fits are keyed by arc ID.
inline bool LayerFileHasSplines(unsigned flags) {
  constexpr unsigned kBoth = kLayerFileElements | kLayerFileSplines;
  return (flags & kBoth) == kBoth;
}

// Element-directory entries of the info block, with their stored record sizes.
enum : int { kLayerNodes = 0, kLayerArcs = 1, kLayerPols = 2, kLayerPnts = 3, kLayerNrmPnts = 4, kLayerUnions = 5 };

// The largest bulk block a reader allocates in one piece; above it the lists
// are read one by one (process-wide, set at start-up or by tests).
void KvtLayerSetBulkBlockLimit(int64_t bytes);
int64_t KvtLayerGetBulkBlockLimit();

// The fewest vertex bytes a reader shows through a view of its file rather
// than reading them (process-wide, 1 MiB unless set; a negative value: never).
void KvtLayerSetViewMinBytes(int64_t bytes);
int64_t KvtLayerGetViewMinBytes();

// Header write time of the images this thread writes from now on, the
// headers of their attribute tables included (0: the clock's), so that tests
// can compare images byte for byte.
void KvtLayerPinWriteTime(int64_t seconds);

// A read position over the variable data: the lists come from the bulk
// block when it was loaded, else from the file; no list leaves the bulk's
// stored extent.
class LayerListCursor {
public:
  // `bulk` (may be null) holds `size` bytes read from file position `start`.
  LayerListCursor(CFile* file, const uint8_t* bulk, uint64_t start, uint64_t size)
      : m_file(file), m_bulk(bulk), m_start(start), m_size(size) {}
  // `count` elements of `elementSize` bytes: a pointer into the bulk block,
  // or a new allocation read from the file (owned by the caller). Null with
  // `bad` set when the list does not fit in what remains; null without it
  // for an empty list.
  void* Take(int64_t elementSize, int64_t count, bool& bad);
  bool FromBulk() const { return m_bulk != nullptr; }
  // The bulk's bytes from `start` on, `bytes` of them, are vertex lists shown
  // by `vertices`, and the bulk block holds the rest without them: a vertex
  // list is taken from there, any other list from the block; a list that
  // crosses the run's edge, or a list of another kind inside it, is bad.
  void SetVertexRun(uint8_t* vertices, uint64_t start, uint64_t bytes) {
    m_vertices = vertices;
    m_runStart = start;
    m_runBytes = bytes;
  }

private:
  CFile* m_file;
  const uint8_t* m_bulk;
  uint64_t m_start;
  uint64_t m_size;
  uint64_t m_used = 0;
  uint8_t* m_vertices = nullptr;
  uint64_t m_runStart = 0;
  uint64_t m_runBytes = 0;
};

// Bytes that remain after `base + offset` in the file, -1 when the offset is
// outside it.
int64_t LayerFileBytesAfter(CFile* file, uint64_t base, int64_t offset);

// Whether a boundary list names one arc (either way) more than twice: a
// boundary may pass an arc out and back, and more repeats only multiply the
// ring a reader would build.
bool LayerBoundaryRepeatsAnArc(const int32_t* arcs, int count);
// Whether the layer readers refuse the boundary: it repeats an arc more than
// twice and its ring would hold more vertices than twice all the live arcs of
// the layer together (a degenerate ring that passes a small arc three times
// is kept; one that multiplies the layer's points is not).
// The tally keeps the vertices of the arcs counted so far (one per read, so
// that many such boundaries do not each walk every arc).
struct LayerVertexTally {
  int arcs = 0;
  int64_t vertices = 0;
};
bool LayerBoundaryAmplifies(const KvtLayer& layer, const int32_t* arcs, int count, LayerVertexTally& tally);
