// The element records of a vector layer (arcs, nodes, polygons, points,
// normal points, unions, mesh cells), the element references handed between
// layers, searches and highlights, and the kind codes with their table
// indexes. A record's image without its trailing list pointer is its stored
// form in the binary layer file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "util/HxRecords.h"

static_assert(sizeof(void*) == 8, "record layouts assume a 64-bit little-endian platform");

// Element kinds.
enum : int {
  KIND_ARC = 1,
  KIND_NODE = 2,
  KIND_POL = 3,
  KIND_PNT = 4,
  KIND_MESH = 5,
  KIND_NRMPNT = 8,
  KIND_SPLINE = 11,
  KIND_UNION_ARC = 21,
  KIND_UNION_NODE = 22,
  KIND_UNION_POL = 23,
  KIND_UNION_PNT = 24,
};

// Arcs, nodes, polygons and points; and the unions of each of them.
constexpr bool IsPlainKind(int kind) { return kind >= KIND_ARC && kind <= KIND_PNT; }
constexpr bool IsUnionKind(int kind) { return kind >= KIND_UNION_ARC && kind <= KIND_UNION_PNT; }

// Flag bits with a fixed meaning.
enum : uint32_t {
  ELEM_SELECTED = 0x1,
  ELEM_ERROR = 0x4,
  ELEM_EXCLUDED = 0x8,  // polygons
  ELEM_FORBIDDEN = 0x10,
};

// The per-kind arrays of a layer are ordered by table index: 0 node, 1 arc,
// 2 polygon, 3 point, 4 mesh cell. Any other kind gives -1.
inline int KindToIndex(int kind) {
  switch (kind) {
    case KIND_ARC: return 1;
    case KIND_NODE: return 0;
    case KIND_POL: return 2;
    case KIND_PNT: return 3;
    case KIND_MESH: return 4;
    default: return -1;
  }
}
// The kind of a table index; -1 outside 0..4.
inline int LayerKindByIndex(int index) {
  static const int kinds[5] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_MESH};
  return (index >= 0 && index < 5) ? kinds[index] : -1;
}

// The arc number of a signed arc reference (+ID forwards, -ID backwards); 0
// for a reference no arc can have.
inline int ArcNumber(int32_t ref) { return ref == INT32_MIN ? 0 : (ref < 0 ? -ref : ref); }

struct _ARC {
  uint8_t Status;
  uint8_t reserved[3];
  uint32_t Flag;
  int32_t TM;
  int32_t N1;
  int32_t N2;
  int32_t RA;
  int32_t LA;
  int32_t nAP;
  _FRECT Box;
  _FPOINT CP;
  _FPOINT* AP;
};

struct _NODE {
  uint8_t Status;
  uint8_t Mark;
  uint8_t reserved[2];
  uint32_t Flag;
  int32_t TM;
  int32_t nA;
  _FPOINT P;
  int32_t* A;
};

struct _POL {
  uint8_t Status;
  uint8_t reserved[3];
  uint32_t Flag;
  int32_t TM;
  int32_t PAR;
  int32_t nPBA;
  int32_t nPCH;
  _FRECT Box;
  _FPOINT CP;
  int32_t* PBA;
  int32_t* PCH;
};

// Points and normal points are packed: their P is not aligned, so it is
// read and written through GetP and SetP (never bound to a reference); their
// points are plain triples (_PACKEDFPOINT), so that a record can be cleared
// (`_PNT{}`), copied or made in an array at any 4-aligned place.
#pragma pack(push, 4)
struct _PNT {
  uint8_t Status;
  uint8_t reserved[3];
  uint32_t Flag;
  int32_t TM;
  _PACKEDFPOINT P;

  _FPOINT GetP() const { return PackedPointGet(&P); }
  void SetP(const _FPOINT& v) { PackedPointSet(&P, v); }
};

struct _NRMPNT {
  uint8_t Status;
  uint8_t CoordType;
  uint8_t reserved[2];
  uint32_t Flag;
  int32_t TM;
  _PACKEDFPOINT P;
  _PACKEDFPOINT R;
  double W;
  uint8_t reserved2[8];

  _FPOINT GetP() const { return PackedPointGet(&P); }
  void SetP(const _FPOINT& v) { PackedPointSet(&P, v); }
};
#pragma pack(pop)
// Clearing, copying and array-making of the packed records construct nothing.
static_assert(std::is_trivial_v<_PNT> && std::is_trivial_v<_NRMPNT>);

struct _UNION {
  uint8_t Status;
  uint8_t reserved[3];
  uint32_t Flag;
  int32_t TM;
  int32_t Pilot;
  uint8_t reserved2[12];
  int32_t nMember;
  uint32_t* Member;
};

// A mesh cell: column and row of the layer's grid; a column below 0 marks a
// removed cell.
struct _MESHCELL {
  int32_t column;
  int32_t row;
};

// The common head every element record begins with.
struct _ELEMHEAD {
  uint8_t Status;
  uint8_t reserved[3];
  uint32_t Flag;
  int32_t TM;
};

// Reference to a layer element: kind, layer, element, vertex or segment.
// Sub names where the layer lives (0 the project, n a wide-area slot n - 1)
// or, in results of the search around a point, 0 a vertex hit, 1 a segment hit.
struct _ITEMID {
  uint8_t Type = 0;
  uint8_t Flag = 0;
  int16_t Sub = 0;
  int32_t LayerID = 0;
  int32_t ID = 0;
  int32_t Index = 0;

  _ITEMID() = default;
  _ITEMID(int layerId, int kind, int id) : Type(static_cast<uint8_t>(kind & 0xFF)), LayerID(layerId), ID(id) {}
};

// A reference with the hit position and its distance from the search point
// (in units of the layer's x axis), as the search around a point keeps it.
// Packed on 4 bytes: Pos is not aligned and is read and written through
// GetPos and SetPos, like the points of the packed element records.
#pragma pack(push, 4)
struct _ITEMIDEx {
  uint8_t Type;
  uint8_t Flag;
  int16_t Sub;
  int32_t LayerID;
  int32_t Reserved;
  int32_t ID;
  int32_t Index;
  _PACKEDFPOINT Pos;
  double Dist;
  double Reserved2;

  _ITEMIDEx()
      : Type(0), Flag(0), Sub(0), LayerID(0), Reserved(0), ID(0), Index(0), Pos{0, 0, 0}, Dist(0), Reserved2(0) {}
  // Reserved is left as it was.
  _ITEMIDEx(int layerId, int kind, int id)
      : Type(static_cast<uint8_t>(kind & 0xFF)), Flag(0), Sub(0), LayerID(layerId), ID(id), Index(0),
        Pos{0, 0, 0}, Dist(0), Reserved2(0) {}

  _FPOINT GetPos() const { return PackedPointGet(&Pos); }
  void SetPos(const _FPOINT& p) { PackedPointSet(&Pos, p); }

  // The plain reference: position and distance are dropped.
  _ITEMID ToItemId() const {
    _ITEMID r;
    r.Type = Type;
    r.Flag = Flag;
    r.Sub = Sub;
    r.LayerID = LayerID;
    r.ID = ID;
    r.Index = Index;
    return r;
  }
};
#pragma pack(pop)

// Union member reference of the older layer images.
struct _UNIONID6 {
  uint8_t Type;
  uint8_t reserved[3];
  int32_t ID;
};

// Stored sizes (the record without its list pointers).
constexpr int kStoredArcSize = 88;
constexpr int kStoredNodeSize = 40;
constexpr int kStoredPolSize = 80;
constexpr int kStoredPntSize = 36;
constexpr int kStoredNrmPntSize = 76;
constexpr int kStoredUnionSize = 32;

static_assert(offsetof(_ARC, AP) == kStoredArcSize && sizeof(_ARC) == 96);
static_assert(offsetof(_ARC, Box) == 32 && offsetof(_ARC, CP) == 64);
static_assert(offsetof(_NODE, A) == kStoredNodeSize && sizeof(_NODE) == 48);
static_assert(offsetof(_NODE, P) == 16);
static_assert(offsetof(_POL, PBA) == kStoredPolSize && sizeof(_POL) == 96);
static_assert(offsetof(_POL, Box) == 24 && offsetof(_POL, CP) == 56);
static_assert(sizeof(_PNT) == kStoredPntSize && offsetof(_PNT, P) == 12);
static_assert(sizeof(_NRMPNT) == kStoredNrmPntSize && offsetof(_NRMPNT, W) == 60);
static_assert(offsetof(_UNION, Member) == kStoredUnionSize && offsetof(_UNION, nMember) == 28);
static_assert(sizeof(_MESHCELL) == 8);
static_assert(sizeof(_ITEMID) == 16 && offsetof(_ITEMID, Index) == 12);
static_assert(sizeof(_ITEMIDEx) == 60 && offsetof(_ITEMIDEx, Pos) == 20 && offsetof(_ITEMIDEx, Dist) == 44);
static_assert(std::is_trivially_copyable_v<_ITEMID> && std::is_trivially_copyable_v<_ITEMIDEx>);
static_assert(sizeof(_UNIONID6) == 8);
static_assert(offsetof(_ELEMHEAD, Flag) == 4 && offsetof(_ELEMHEAD, TM) == 8);
