// A layer's arcs or polygons as self-contained drawing records in one
// buffer: the stored form of each element's pen or brush with its colour
// and width from the render-key fields, and its points in sheet millimetres;
// elements drawn as circles reduced to centre and a point on the circle.
#pragma once

#include <cstdint>
#include <memory>

class KvtLayer;

// Record layout: int32 flags (1 arc, 2 polygon, + 0x10 circle, + 0x20 when
// the kind's display record has SizeFix clear), int32 point count n, the
// 108-byte style area, then n x, y, z doubles.
constexpr int kDrawRecordHead = 116;
enum : int32_t { kDrawRecordArc = 1, kDrawRecordPolygon = 2, kDrawRecordCircle = 0x10, kDrawRecordSizeFree = 0x20 };

struct DrawRecordBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t length = 0;
  int count = 0;
};

// Kind 1 arcs, kind 2 polygons (largest first). The bytes written, 0 when
// nothing was exported or the frame is neither plane metres (type 1) nor
// paper millimetres (type 3).
int64_t ExportDrawRecords(KvtLayer& layer, int kind, DrawRecordBuffer& out);
// Larger area first: negative when polygon a is the larger; 0 when equal or
// when either area cannot be had.
int ComparePolAreaDesc(const KvtLayer& layer, int a, int b);
