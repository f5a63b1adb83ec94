// KvtLayer: writing the binary layer image. The head block goes first as a
// placeholder and is written again at its place when every entry is known;
// offsets count from the image's base (the header's first byte).
#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileIo.h"
#include "layer/KvtLayerServices.h"
#include "layer/SplineFitMap.h"
#include "layer/io/LayerFiles.h"
#include "db/io/KvtDbFileParts.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"

namespace {

// WriteImage builds a layer image by appending sections to an open file while a head record in
// memory collects where they lie; the helpers before it each write one section or fill one record
// for it. Blocks that hold entries go out early to reserve their place and are overwritten once
// the sections behind them are known. WriteLayerData wraps this for saving the layer itself: it
// settles the background image first, writes the image, and then either commits to the server or
// clears the modified marks. WriteBinary and WriteInfo are that save with different flags.
const std::string kNoKey;
// Zero means that no time is pinned, so time 0 itself cannot be pinned. The value belongs to the
// calling thread; another thread's layer headers do not see it.
thread_local int64_t t_pinnedTime = 0;

}  // namespace

void LayerPut(CFile* file, const void* data, uint64_t bytes) { DocWriteBytes(file, data, bytes, 0, kNoKey); }

// Overwrites bytes already in the file and returns to where appending had got to, so callers can
// go on writing as if nothing happened. The data must have the size of the block first put at this
// place: a longer one would run over the section behind it. If a write throws, the position is not
// restored.
void LayerRewrite(CFile* file, uint64_t at, const void* data, uint64_t bytes) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  LayerPut(file, data, bytes);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

// Must be called before the section's first byte is written, because the offset is taken from the
// current position. With base 100 and position 356 the entry gets offset 256, which stays right
// wherever the image starts in its file. Callers that do not know the length yet pass 0 and set it
// afterwards.
_FILEPTR LayerEntryAt(CFile* file, uint64_t base, int32_t count, int64_t length) {
  _FILEPTR e{};
  e.count = count;
  e.length = length;
  e.offset = static_cast<int64_t>(file->GetPosition() - base);
  return e;
}

// Writes the object header but not the head: that is only prepared in memory and put by
// WriteImage. The head is reset as a whole here, so fields set before this call are lost.
int KvtLayerFileIo::WriteHeader(const KvtLayer& layer, CFile* file, _LAYERHEAD& head) {
  ObjectFileHeader header(kObjectKindLayer);
  if (t_pinnedTime) header.PinWriteTime(t_pinnedTime);
  if (!header.Write(file)) return 0;
  head = _LAYERHEAD{};
  head.nSize = sizeof head;
  head.nId = layer.GetId();
  head.nLockFlags = layer.GetLockFlags();
  head.nOrder = StoredSettings(layer).order;
  return 1;
}

// The length is known only after the records have written themselves, so it starts as 0 and is
// taken from the distance the file position moved. It is set in memory and reaches the file with
// the final rewrite of the head.
void KvtLayerFileIo::WriteDisplay(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head) {
  head.fp[kLayerDisp] = LayerEntryAt(file, base, 5, 0);
  const uint64_t dispAt = file->GetPosition();
  for (const LayerDisp& d : StoredSettings(layer).layerDisp) {
    LayerDisp record = d;  // the block writer is not const; the layer's record is only read
    record.Write(file);
  }
  head.fp[kLayerDisp].length = static_cast<int64_t>(file->GetPosition() - dispAt);
}

// The fixed block goes first and its strings follow it, so it is written a second time once their
// entries are filled. The length in the entry covers the fixed block alone, not the strings.
// `names` must not exceed the slots of the block or the names the layer holds.
void KvtLayerFileIo::WriteRender(const KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int32_t count,
                                 int names) {
  _LAYERRENDER render{};
  render.nSize = sizeof render;
  const uint64_t renderAt = file->GetPosition();
  entry = LayerEntryAt(file, base, count, sizeof render);
  LayerPut(file, &render, sizeof render);
  for (int index = 0; index < names; ++index)
    WriteFilePtrString(file, &render.fp[index], StoredSettings(layer).renderNames[index], base, 0);
  LayerRewrite(file, renderAt, &render, sizeof render);
}

// Counterpart of SetTransaction. Each copy is sized by its destination array, here and there, so
// the count arrays of the block and of TrackingStart must keep the same layout and size.
void KvtLayerFileIo::GetTransaction(const KvtLayer& layer, _LAYERTSINFO& ts) {
  const KvtLayer::TrackingStart& start = layer.GetTrackingStart();
  ts.nSize = sizeof ts;
  ts.bTracking = layer.IsTimeTracking();
  std::memcpy(ts.nCount, start.counts, sizeof ts.nCount);
  std::memcpy(ts.UnionCounts, start.unionCounts, sizeof ts.UnionCounts);
  ts.tStart = start.startTime;
  ts.nCounter = start.counter;
}

void KvtLayerFileIo::SetTransaction(KvtLayer& layer, const _LAYERTSINFO& ts) {
  KvtLayer::TrackingStart start;
  std::memcpy(start.counts, ts.nCount, sizeof start.counts);
  std::memcpy(start.unionCounts, ts.UnionCounts, sizeof start.unionCounts);
  start.startTime = ts.tStart;
  start.counter = ts.nCounter;
  StoredSettings(layer).multiUser.SetTrackingBlock(start, ts.bTracking);
}

// The pin holds for later writes until this is called again; 0 removes it here and for the
// attribute tables.
void KvtLayerPinWriteTime(int64_t seconds) {
  t_pinnedTime = seconds;
  // The image holds its attribute tables' own headers, stamped as well.
  KvtDbPinWriteTime(seconds ? std::optional<int64_t>(seconds) : std::nullopt);
}

// Fills the settings part of the info block and leaves the entries of element tables and bulk
// alone; WriteElements gets the same block afterwards. The coordinate part is copied as raw bytes,
// so the layer's info must begin with the same layout.
void KvtLayerFileIo::GetOptions(const KvtLayer& layer, _LAYERINFO& info) {
  info.nSize = sizeof(_LAYERINFO);
  std::memcpy(&info.Coord, &layer.Info(), sizeof info.Coord);
  info.PolType = static_cast<uint8_t>(ElementTables(layer).PolType);
  info.PolCPosType = static_cast<uint8_t>(ElementTables(layer).PolCPosType);
  info.DataMode = 1;
  info.LayerFlag = static_cast<uint8_t>(StoredSettings(layer).layerFlag);
  info.PolFillLevel = StoredSettings(layer).PolFillLevel;
  info.NoTextAlign = static_cast<uint8_t>(StoredSettings(layer).NoTextAlign);
  info.TextInScreen = static_cast<uint8_t>(StoredSettings(layer).TextInScreen);
  info.NoAttrInq = static_cast<uint8_t>(StoredSettings(layer).NoAttrInq);
  info.QDisp = static_cast<uint8_t>((StoredSettings(layer).NoQDisp ? kLayerNoQDisp : 0) |
                                    (StoredSettings(layer).NoQDispBk ? kLayerNoQDispBk : 0));
}

// Writes the tables one after another behind a block of their entries. Failure is reported through
// `failed`, and the block in the file then stays the empty placeholder, since its rewrite comes
// after the loop. A table that can be neither found nor made leaves its entry zero.
void KvtLayerFileIo::WriteTables(const KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int* error,
                                 HxProgress* progress, unsigned flags, int& failed) {
  failed = 0;
  _LAYERDBINFO block{};
  block.nSize = sizeof block;
  const uint64_t at = file->GetPosition();
  entry = LayerEntryAt(file, base, 5, sizeof block);
  LayerPut(file, &block, sizeof block);
  // A copy's image leaves each table as it is; an empty copy's tables hold row 0 alone.
  unsigned tableFlags = kNdvWriteAll;
  if (flags & kLayerFileForCopy) tableFlags |= kNdvFlagAside;
  if (flags & kLayerFileNoRecords) tableFlags |= kNdvFlagRowZeroOnly;
  for (int index = 0; index < 5; ++index) {
    // A table nobody asked for is written as a new one would be, without
    // keeping it.
    std::unique_ptr<KvtDb> unmade;
    // Peek does not create a table, so writing leaves the layer's set unchanged. A detached table
    // is owned by `unmade` and lives until the end of this pass.
    KvtDb* table = StoredSettings(layer).DbTables().Peek(index);
    if (!table) table = (unmade = StoredSettings(layer).MadeDbTables().MakeDetached(index)).get();
    if (!table) continue;
    const uint64_t start = file->GetPosition();
    const BOOL ok = table->WriteNdv(file, error, progress, tableFlags);
    const uint64_t end = file->GetPosition();
    // Row 0 is written even without records, so the count is 0 while the length is not. A table
    // written from 1000 to 1600 in an image with base 100 gets offset 900 and length 600.
    block.fp[index].count = (flags & kLayerFileNoRecords) ? 0 : table->GetRecordCount();
    block.fp[index].length = static_cast<int64_t>(end - start);
    block.fp[index].offset = static_cast<int64_t>(start - base);
    block.bTitleFixed[index] = StoredSettings(layer).DbTables().IsTitleFixed(index);
    if (!ok) {
      failed = 1;
      return;
    }
  }
  LayerRewrite(file, at, &block, sizeof block);
}

// The image starts at the file's current position, so it can be embedded behind other content. On
// a return of 0 the bytes already written remain in the file, and the caller must discard them.
int KvtLayerFileIo::WriteImage(const KvtLayer& layer, CFile* file, int* error, HxProgress* progress,
                               unsigned flags, const LayerCopyKeep* keep) {
  if (!file) return 0;
  const bool forCopy = (flags & kLayerFileForCopy) != 0;
  try {
    const uint64_t base = file->GetPosition();
    _LAYERHEAD head;
    if (!KvtLayerFileIo::WriteHeader(layer, file, head)) {
      SetLayerError(error, KvtErrWriteTable);
      return 0;
    }
    if (progress) {
      progress->SetPos(0);
      progress->SetText(layer.GetTitle());
    }
    head.nMultiUser = StoredSettings(layer).multiUser.MultiUserFlag();
    head.bShared = static_cast<uint8_t>(StoredSettings(layer).multiUser.SharedFlag());
    // The head lies behind the object header, so its place differs from `base`. Entries filled
    // after this first write exist only in memory until a rewrite at headAt; each successful way
    // out needs one.
    const uint64_t headAt = file->GetPosition();
    LayerPut(file, &head, sizeof head);
    WriteFilePtrString(file, &head.fp[kLayerTitle], layer.GetTitle(), base, 0);
    if (layer.IsServerBound()) {
      KvtLayerFileIo::WriteServer(layer, file, base, head);
      if (!forCopy) {
        // The binding alone; the server keeps the content, and changes go there.
        LayerRewrite(file, headAt, &head, sizeof head);
        return 1;
      }
      // A copy carries the content as the layer holds it, so that making it
      // neither asks nor changes the server.
    }

    _LAYERINFO info{};
    KvtLayerFileIo::GetOptions(layer, info);
    const uint64_t infoAt = file->GetPosition();
    head.fp[kLayerInfo] = LayerEntryAt(file, base, 1, sizeof info);
    LayerPut(file, &info, sizeof info);
    if (flags & kLayerFileElements) {
      if (!KvtLayerFileIo::WriteElements(layer, file, base, info, progress, error, keep)) return 0;
      // Needed only after elements were written, because the settings already went out complete
      // the first time.
      LayerRewrite(file, infoAt, &info, sizeof info);
    }

    if (flags & kLayerFileTables) {
      int failed = 0;
      KvtLayerFileIo::WriteTables(layer, file, base, head.fp[kLayerDbInfo], error, progress, flags, failed);
      if (failed) return 0;
    }

    KvtLayerFileIo::WriteDisplay(layer, file, base, head);
    if (flags & kLayerFileBkImage) KvtLayerFileIo::WriteBkInfo(layer, file, base, head, forCopy);
    KvtLayerFileIo::WriteRender(layer, file, base, head.fp[kLayerRender], 5, 5);

    WriteFilePtrString(file, &head.fp[kLayerPath], layer.GetPathNameRaw(), base, 0);
    const std::u16string memo = layer.GetKeyString(kLayerMemoKey);
    WriteFilePtrString(file, &head.fp[kLayerMemo], memo, base, 0);
    WriteFilePtrBlock(file, &head.fp[kLayerScale], &StoredSettings(layer).scaleDispControl,
                      sizeof StoredSettings(layer).scaleDispControl, 1, base, 0);
    const ConstLayerElementTables tables = ElementTables(layer);
    if (LayerFileHasSplines(flags) && tables.arcs.count > 0 && tables.splineFits &&
        tables.splineFits->GetCount() > 0) {
      head.fp[kLayerSplines] = LayerEntryAt(file, base, tables.splineFits->GetCount(), 0);
      const uint64_t at = file->GetPosition();
      tables.splineFits->Write(file);
      head.fp[kLayerSplines].length = static_cast<int64_t>(file->GetPosition() - at);
    }

    if (flags & kLayerFileSections) {
      layer.ValueStores().Blobs().WriteBlobSection(file, &head.fp[kLayerBlobs], base);
      layer.ValueStores().NamedBlobs().WriteNamedBlobSection(file, &head.fp[kLayerNamedBlobs], base);
    }
    if (layer.KeyList().GetCount() > 0) {
      // The memo has its own entry; the key list goes without it.
      if (memo.empty()) {
        layer.KeyList().WriteKeyListSection(file, &head.fp[kLayerKeyList], base);
      } else {
        // The layer is const here, so the memo is removed from a copy of the list. If it was the
        // only key, no section is written and the entry stays zero.
        KvtKeyList keys = layer.KeyList();
        keys.RemoveKey(kLayerMemoKey);
        if (keys.GetCount() > 0) keys.WriteKeyListSection(file, &head.fp[kLayerKeyList], base);
      }
    }
    if (flags & kLayerFileSections)
      layer.ValueStores().Strings().WriteStringMapSection(file, &head.fp[kLayerStringMap], base);
    if (layer.GetXmlObject()) KvtWriteXmlObjectSection(layer.GetXmlObject(), file, &head.fp[kLayerXml], base);

    if (!(flags & kLayerFileNoRecords) && layer.AnyMeshCell()) {
      _LAYERBLOCK176 mesh{};
      mesh.nSize = sizeof mesh;
      mesh.nValue[0] = tables.meshColumns;
      mesh.nValue[1] = tables.meshRows;
      mesh.nValue[2] = tables.mesh.count;
      head.fp[kLayerMesh] = LayerEntryAt(file, base, 1, sizeof mesh);
      LayerPut(file, &mesh, sizeof mesh);
      // Record 0 is skipped: a count of 12 writes rec[1] to rec[12]. The cells follow the block
      // directly and are not part of the entry's length, so a reader needs the count in nValue[2].
      LayerPut(file, tables.mesh.rec + 1, static_cast<uint64_t>(tables.mesh.count) * sizeof(_MESHCELL));
    }
    KvtWriteAccessSection(layer, file, &head.fp[kLayerAccess], base);
    // The marks stay after tracking stops: the block goes with them.
    if (StoredSettings(layer).multiUser.IsTracking() ||
        StoredSettings(layer).multiUser.TrackingStart().startTime != 0) {
      _LAYERTSINFO ts{};
      KvtLayerFileIo::GetTransaction(layer, ts);
      WriteFilePtrBlock(file, &head.fp[kLayerTransaction], &ts, sizeof ts, 1, base, 0);
    }

    // Comes last because it publishes the entries. If something fails before this, the head in the
    // file still has zero entries and points to no section.
    LayerRewrite(file, headAt, &head, sizeof head);
  } catch (const CFileException&) {
    SetLayerError(error, KvtErrWriteTable);
    return 0;
  } catch (const CMemoryException&) {
    SetLayerError(error, KvtErrWriteTable);
    return 0;
  }
  return 1;
}

// The two copy flags are removed because a save must hold the layer's own content with its
// records. Modified marks are cleared only after the image was written, so a failed save leaves
// the layer marked as changed. For a server-bound layer the result is that of the commit, or 1
// when nothing changed.
int KvtLayerFileIo::WriteLayerData(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, unsigned flags) {
  if (!file) return 0;
  flags &= ~static_cast<unsigned>(kLayerFileForCopy | kLayerFileNoRecords);
  // A changed image that has a file of its own goes back there first.
  if ((flags & kLayerFileBkImage) && !layer.IsServerBound()) KvtLayerFileIo::SaveChangedBkImage(layer);
  if (!KvtLayerFileIo::WriteImage(layer, file, error, progress, flags)) return 0;
  if (layer.IsServerBound()) return layer.IsModified() ? KvtLayerGetServices().CommitToServer(layer, 0) : 1;
  // Tables left out of the image keep their modified marks.
  if (flags & kLayerFileTables)
    for (KvtDb* table : StoredSettings(layer).DbTables().All())
      if (table) table->SetModified(FALSE);
  layer.SetModified(FALSE);
  layer.SetSaveTime(KvtBase::NowAsOleDate());
  return 1;
}

BOOL WriteBinary(KvtLayer& layer, CFile* file, int* error, HxProgress* progress) {
  return KvtLayerFileIo::WriteLayerData(layer, file, error, progress, 255);
}

// Flags of 0 leave out elements, attribute tables, background image and value stores. Settings,
// display, render names, path, memo, key list, access and any mesh cells are still written, as
// they do not depend on those flags.
int WriteInfo(KvtLayer& layer, CFile* file, int* error) {
  return KvtLayerFileIo::WriteLayerData(layer, file, error, nullptr, 0);
}
