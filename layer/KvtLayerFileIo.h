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
