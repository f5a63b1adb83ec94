// Sampling a mesh for the elevation renderers: a block of heights and flags
// over the part of a mesh a view shows, with a one-sample border taken from
// same-size neighbours of a tiled project; and the small helpers the
// renderers share (a 4 x 4 matrix product, rectangles, bitmap row lengths).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtHMesh;

// The nine meshes around one, in the order south-west, south, south-east,
// west, centre, east, north-west, north, north-east (each may be null; the
// centre is not read).
struct MeshNeighbours {
  KvtHMesh* mesh[9] = {};
};

// Sample flags: no value, a height, no data (or a height below -30000 m).
enum : uint8_t { kHMeshFlagNone = 0, kHMeshFlagHeight = 1, kHMeshFlagNoData = 2 };

// columns x rows samples (row 0 the southern one) with 16 spare samples each,
// zero-filled before sampling; the caller owns both blocks.
struct HMeshRenderBlock {
  std::unique_ptr<double[]> heights;
  std::unique_ptr<uint8_t[]> flags;
};

void Matrix4Multiply(double out[16], const double a[16], const double b[16]);
_FRECT* FRectFromRect(_FRECT* out, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Bytes of one row of a packed bitmap: width x bits rounded up to 32-bit words.
uint32_t DibHeaderRowBytes(const BITMAPINFOHEADER* header);
