// Internal helpers of the layer's file readers and writers (not for other
// folders): the element tables and lists as the binary image stores them.
#pragma once

#include <cstdint>
#include <string>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerFileBlocks.h"

struct KvtLayerFileIo {
  // Writes the variable data and the record tables (writer step 6-7); fills
  // the info block's bulk fields and element entries. 0 with `error` 9 when
  // the progress object stops it. Raises the file exception.
  static int WriteElements(KvtLayer& layer, CFile* file, uint64_t base, _LAYERINFO& info, HxProgress* progress,
                           int* error);
  // Reads the record tables and lists the info block describes. 1, or 0 with
  // the error code (102 short, 1003 malformed, 9 stopped; none for a failed
  // reservation).
  static int ReadElements(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info,
                          HxProgress* progress, int* error);
  static void WriteTables(KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int* error,
                          HxProgress* progress, int& failed);
  static void ReadTables(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry, int flags);
  static void SetOptions(KvtLayer& layer, const _LAYERINFO& info);
  static void GetOptions(const KvtLayer& layer, _LAYERINFO& info);
};

// A thrown-away error code for the calls that want one.
inline void SetLayerError(int* error, int code) {
  if (error) *error = code;
}

// The element tables of the older images (int32-step coordinates): where
// each table lies (file positions), its stored record sizes, and the bulk.
struct OldElementLayout {
  int32_t count[6] = {};    // nodes, arcs, polygons, points, normal points, unions
  int64_t offset[6] = {};   // file positions of the record tables
  int arcSize = 64;         // 64 (version 6) or 52
  int polSize = 60;         // 60 or 48 (version 4)
  int64_t bulkOffset = 0;   // file position
  int64_t bulkSize = 0;
  int64_t packedSize = 0;   // > 0: the bulk is stored deflated in this many bytes
  bool listsFromFile = true;  // without a bulk block the lists may be read one by one
};

struct KvtLayerOldIo {
  // Reads and converts the tables; 1, or 0 with 102, 1003 or 9.
  static int ReadElements(KvtLayer& layer, CFile* file, const OldElementLayout& layout, HxProgress* progress,
                          int* error);
};

// Conversions of the older records into zero-filled current ones; steps go
// through the layer's frame (normal points: taken as they are without a layer).
void ConvertOldNode(const uint8_t* in, _NODE& out, const KvtLayer& layer);
void ConvertOldArc(const uint8_t* in, _ARC& out, const KvtLayer& layer);
void ConvertOldPol(const uint8_t* in, _POL& out, const KvtLayer& layer);
void ConvertOldPnt(const uint8_t* in, _PNT& out, const KvtLayer& layer);
void ConvertOldNrmPnt(const uint8_t* in, _NRMPNT& out, const KvtLayer* layer);
