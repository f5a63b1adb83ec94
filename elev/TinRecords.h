// The records of a triangulated irregular network: the triangle record kept
// in memory and written as is by the binary form, its short 32-byte form,
// the building tables' edge and bucket-cell records, and the head and data
// records of the three binary file forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "util/HxRecords.h"

static_assert(sizeof(void*) == 8, "the records are laid out for little-endian x86-64");

// One triangle. Neighbour slot 0 lies across corners 0-1, slot 1 across
// 1-2, slot 2 across 2-0; a key of 0 or below marks a removed triangle.
struct _TINTRI {
  int32_t key;
  int32_t flag;
  int32_t corner[3];
  int32_t nb[3];
  _FPOINT centre;
  _FPOINT normal;
  double x1, y1, x2, y2;
  double zmin, zmax;
};
static_assert(sizeof(_TINTRI) == 128);
static_assert(offsetof(_TINTRI, centre) == 32 && offsetof(_TINTRI, normal) == 56);
static_assert(offsetof(_TINTRI, x1) == 80 && offsetof(_TINTRI, zmin) == 112);

// The short triangle record of files whose head says form 1 (read only).
struct _TINTRI_S {
  int32_t key;
  int32_t reserved;
  int32_t corner[3];
  int32_t nb[3];
};
static_assert(sizeof(_TINTRI_S) == 32);

// An edge of a network under construction: its two points (lower first), the
// keys of the triangles on it in order of registration, and its box.
struct _TINEDGE {
  int32_t a;
  int32_t b;
  int32_t count;
  int32_t keys[4];
  int32_t reserved;
  _FRECT box;
};
static_assert(sizeof(_TINEDGE) == 64);

// A bucket cell: the indexes of its points, ascending.
struct _TINCELL {
  int32_t count;
  int32_t* point;
};
static_assert(sizeof(_TINCELL) == 16);

// The worst cells of one triangle in a refinement pass of the mesh
// conversion (kept in memory only): the cell centres where the network lies
// furthest above and furthest below the grid, z the grid height.
struct _TINMESHERR {
  int32_t key;
  int32_t flags;  // 1 upper point recorded, 2 lower point recorded
  _FPOINT upper;
  _FPOINT lower;
  double upperDiff;  // network minus grid, above 0
  double lowerDiff;  // zero or below
  double centroidDist;  // of the point recorded last, to its triangle's centroid
};

#pragma pack(push, 4)
// Head of the current binary form (after the object file header).
struct _TINFILEHEAD {
  int32_t size;  // 468
  int32_t id;
  uint8_t zero0[8];
  int32_t disp;
  int32_t triForm;  // 0 _TINTRI, 1 _TINTRI_S
  uint8_t zero1[60];
  _FILEPTR entry[16];  // 0 title, 1 _TINDATA, 6 path name
};
// The frame and the two tables of the current form.
struct _TINDATA {
  int32_t size;  // 2116
  uint8_t zero0[12];
  _COORDINFO coord;
  uint8_t zero1[1024];
  _FILEPTR entry[16];  // 0 points, 1 triangles
};
// The V6 forms (read only); values of points and triangles in stored units.
struct _TINFILEHEAD6 {
  int32_t size;  // 3092
  uint8_t zero0[12];
  int32_t disp;
  uint8_t zero1[1024];
  _FILEPTR_S entry[128];  // 0 title, 1 _TINDATA6, 6 path name
};
struct _TINDATA6 {
  int32_t size;  // 1988
  uint8_t zero0[12];
  _COORDINFO coord;
  uint8_t zero1[1024];
  _FILEPTR_S entry[16];  // 0 points, 1 triangles
};
// The legacy forms (read only); offsets are absolute file positions.
struct _TINHEAD5 {
  int32_t size;  // 1540
  uint8_t zero0[8];
  int32_t unusedSection;
  uint8_t disp;
  uint8_t dispSet;
  uint8_t zero1[498];
  int32_t titleLength;
  int32_t titleOffset;
  int32_t hasData;
  int32_t dataOffset;
  uint8_t zero2[32];
  int32_t pathLength;
  int32_t pathOffset;
  uint8_t zero3[968];
};
struct _TINSECTION5 {
  int32_t count;
  int32_t offset;
  int32_t unused;
};
struct _TINDATA5 {
  int32_t size;  // 1672
  uint8_t coord[420];
  int32_t rawOffset;
  int32_t rawLength;
  _TINSECTION5 section[5];  // points, triangles, three unread
  uint8_t zero0[140];
  double zOffset;
  double zFactor;
  uint8_t zero1[1024];
};
#pragma pack(pop)
static_assert(sizeof(_TINFILEHEAD) == 468 && offsetof(_TINFILEHEAD, entry) == 84);
static_assert(sizeof(_TINDATA) == 2116 && offsetof(_TINDATA, entry) == 1732);
static_assert(sizeof(_TINFILEHEAD6) == 3092 && offsetof(_TINFILEHEAD6, entry) == 1044);
static_assert(sizeof(_TINDATA6) == 1988 && offsetof(_TINDATA6, entry) == 1732);
static_assert(sizeof(_TINHEAD5) == 1540 && offsetof(_TINHEAD5, titleLength) == 516);
static_assert(offsetof(_TINHEAD5, pathLength) == 564 && offsetof(_TINHEAD5, dataOffset) == 528);
static_assert(sizeof(_TINDATA5) == 1672 && offsetof(_TINDATA5, rawOffset) == 424);
static_assert(offsetof(_TINDATA5, section) == 432 && offsetof(_TINDATA5, zOffset) == 632);
