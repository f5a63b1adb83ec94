// Internal helpers of the layer's file readers and writers (not for other
// folders): the element tables and lists as the binary image stores them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileBlocks.h"
#include "layer/io/LayerFiles.h"
#include "util/HxProgress.h"

struct KvtLayerFileIo {
  // Writes the variable data and the record tables (writer step 6-7); fills
  // the info block's bulk fields and element entries. 0 with `error` 9 when
  // the progress object stops it. Raises the file exception.
  // `keep` (null: every element) leaves elements out as LayerCopyKeep says.
  static int WriteElements(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERINFO& info, HxProgress* progress,
                           int* error, const LayerCopyKeep* keep = nullptr);
  // Reads the record tables and lists the info block describes. 1, or 0 with
  // the error code (102 short, 1003 malformed, 9 stopped; none for a failed
  // reservation).
  static int ReadElements(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info,
                          HxProgress* progress, int* error);
  // The five tables (flags: the image's; a copy's leaves the tables as they are).
  static void WriteTables(const KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int* error,
                          HxProgress* progress, unsigned flags, int& failed);
  static void WriteSelectedTables(KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry);
  static void ReadTables(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry, int flags);
  // The five tables of an empty copy from the layer it copies: each as
  // the image of its row 0 alone read back would make it, built in memory
  // where the table allows (CopyStructureInto), else through that image.
  static void CopyEmptyTables(KvtLayer& layer, const KvtLayer& source);
  // False (nothing set) for a frame whose zone is out of range.
  static bool SetOptions(KvtLayer& layer, const _LAYERINFO& info);
  // The frame and the polygon, text and quick-display options that the
  // current info block and the version-6 one both carry; false (nothing
  // set) for a frame whose zone is out of range.
  template <class Info>
  static bool TakeFrameOptions(KvtLayer& layer, const Info& info) {
    _COORDINFO coord;
    std::memcpy(&coord, &info.Coord, sizeof coord);
    if (!CoordInfo::IsZoneInRange(coord)) return false;
    layer.SetData(coord);
    ElementTables(layer).PolType = info.PolType;
    ElementTables(layer).PolCPosType = info.PolCPosType;
    StoredSettings(layer).PolFillLevel = info.PolFillLevel;
    StoredSettings(layer).NoTextAlign = info.NoTextAlign;
    StoredSettings(layer).TextInScreen = info.TextInScreen;
    StoredSettings(layer).NoAttrInq = info.NoAttrInq;
    StoredSettings(layer).NoQDisp = (info.QDisp & kLayerNoQDisp) ? 1 : 0;
    StoredSettings(layer).NoQDispBk = (info.QDisp & kLayerNoQDispBk) ? 1 : 0;
    return true;
  }
  static void GetOptions(const KvtLayer& layer, _LAYERINFO& info);
  // The image header; fills the head block's size, ID, lock flags and order.
  static int WriteHeader(const KvtLayer& layer, CFile* file, _LAYERHEAD& head);
  // Entry 3 (display records), entry 4 (background block) and the render
  // block with `names` render-set names.
  static void WriteDisplay(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head);
  // A modified background image that has a path of its own is saved there
  // (a save's step before the image is written); when that save fails the
  // record says it is embedded.
  static void SaveChangedBkImage(KvtLayer& layer);
  // The background-image block: the record, then the image itself when it is
  // embedded. For a copy a modified image with a path of its own is embedded
  // (the copy shows what the layer shows; nothing is saved).
  static void WriteBkInfo(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head, bool forCopy);
  static void ReadBkInfo(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry);
  // The embedded background image stored at the file position, in every
  // layer form: read into a new image object, or kept as its bytes when no
  // image object can be made; the previous image goes either way.
  static void ReadEmbeddedImage(KvtLayer& layer, CFile* file);
  // The layer-server block (entry 18): host, port, layer name and request value.
  // ReadServer answers 1 when the block was read whole.
  static void WriteServer(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head);
  static int ReadServer(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry);
  static void WriteRender(const KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int32_t count, int names);
  // The multi-user transaction block from and to the layer's save state.
  static void GetTransaction(const KvtLayer& layer, _LAYERTSINFO& ts);
  static void SetTransaction(KvtLayer& layer, const _LAYERTSINFO& ts);

  // ---- the file members of the layer (their forwarders are in KvtLayerForward.cpp) ----
  // One image at the file position; flag bits in layer/io/FileBlocks.h.
  // A save: the image, then the layer and its tables marked unmodified (a
  // server-bound layer's changes committed to its server instead).
  static int WriteLayerData(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, unsigned flags);
  // The image alone: reads the layer and changes nothing of it.
  static int WriteImage(const KvtLayer& layer, CFile* file, int* error, HxProgress* progress, unsigned flags,
                        const LayerCopyKeep* keep = nullptr);
  // `tablesOf` (an empty copy's image, which leaves the tables out): the
  // layer whose tables CopyEmptyTables gives this one where the image would
  // have held them.
  static int ReadLayerData(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags,
                           const KvtLayer* tablesOf = nullptr);
  // An image of the selected elements only (live, Flag bit 0): records 0 and
  // the selected ones of nodes, arcs, polygons and points with their lists,
  // the selected attribute records and the selected arcs' spline fits.
  static int WriteSelected(KvtLayer& layer, CFile* file);
  // The background image object, loaded when needed; null when it cannot be loaded.
  static LayerBkImageObject* LoadBkImage(KvtLayer& layer, int flags);
  // 1 when the layer has an image with pixels or names an image file (the
  // stored path trimmed of blanks on the way).
  static int HasBkImage(KvtLayer& layer);
  // A copy made by writing the layer's image to `file` and reading it into
  // a new layer (Dup's flags); the caller owns it, null on failure. Only
  // reads the layer: several threads may copy one layer at once.
  static KvtLayer* DupThroughFile(const KvtLayer& layer, int flags, CFile* file, const LayerCopyKeep* keep = nullptr);
};

// Reports element reading to a progress object; Step answers true when the
// reader should stop.
struct LayerReadProgress {
  HxProgress* progress;
  unsigned total;
  unsigned done = 0;
  bool Step(int n) {
    done += static_cast<unsigned>(n);
    return progress && progress->Step(static_cast<int>(done), static_cast<int>(total)) != 0;
  }
};

// The layer memo lives in the key list under this key (the XML form keeps it
// there too); binary images store it in a head entry of its own.
inline constexpr const char16_t* kLayerMemoKey = u"Memo";

// Raw writes of the layer writers: bytes at the position; bytes again at
// `at` with a return to the end; an entry for what starts at the position.
void LayerPut(CFile* file, const void* data, uint64_t bytes);
void LayerRewrite(CFile* file, uint64_t at, const void* data, uint64_t bytes);
_FILEPTR LayerEntryAt(CFile* file, uint64_t base, int32_t count, int64_t length);
// A fixed block of `size` bytes at the entry; zero-filled and false when it
// cannot be read whole.
bool LayerReadFixed(CFile* file, uint64_t base, const _FILEPTR& e, void* block, uint64_t size);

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
  // Older images (read only): version 6 (which hands a legacy header on to
  // version 5), then the legacy-header forms 5 and 4.
  static int ReadVersion6(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags);
  // ReadVersion6, the file put back where it was when the read fails.
  static int ReadVersion6Restoring(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags);
  static int ReadVersion5(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags);
  static int ReadVersion4(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags);
};

// Conversions of the older records into zero-filled current ones; steps go
// through the layer's frame (normal points: taken as they are without a layer).
void ConvertOldNode(const uint8_t* in, _NODE& out, const KvtLayer& layer);
void ConvertOldArc(const uint8_t* in, _ARC& out, const KvtLayer& layer);
void ConvertOldPol(const uint8_t* in, _POL& out, const KvtLayer& layer);
void ConvertOldPnt(const uint8_t* in, _PNT& out, const KvtLayer& layer);
void ConvertOldNrmPnt(const uint8_t* in, _NRMPNT& out, const KvtLayer* layer);
