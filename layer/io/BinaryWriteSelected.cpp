// KvtLayer: the image of the selected elements (the clipboard copy). Records
// are stored unchanged, so the IDs inside them are the source layer's while a
// reader numbers them 1, 2, 3 ...; the consumer rebuilds the topology.
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileIo.h"
#include "layer/SplineFitMap.h"
#include "layer/search/SelectionTables.h"
#include "util/HxFileBase.h"

namespace {

// The one test for what goes into the image. WriteSelectedTable, WriteSelectedLists and the spline
// numbering in WriteSelected all use it and must keep agreeing on it.
template <class R>
bool Selected(const R& r) {
  // Only the lowest bit of Flag counts, so Flag 9 passes as Flag 1 does; a record whose Status is
  // not 1 stays out even with that bit set.
  return r.Status == 1 && (r.Flag & 1);
}

// Record 0 (zero when the table has none) and every selected record.
template <class R>
_FILEPTR WriteSelectedTable(CFile* file, uint64_t base, const ConstLayerTableView<R>& table, int storedSize) {
  // Taken before anything is written, so the entry's offset is that of record 0; count and length
  // are known only after the loop.
  const _FILEPTR at = LayerEntryAt(file, base, 0, 0);
  int written = 1;
  if (table.rec) {
    LayerPut(file, table.rec, static_cast<uint64_t>(storedSize));
    for (int i = 1; i <= table.count; ++i) {
      if (!Selected(table.rec[i])) continue;
      LayerPut(file, table.rec + i, static_cast<uint64_t>(storedSize));
      ++written;
    }
  } else {
    // A table without records still takes one record's space, giving count 0 and a length of
    // storedSize.
    const std::vector<uint8_t> zero(static_cast<size_t>(storedSize), 0);
    LayerPut(file, zero.data(), zero.size());
  }
  _FILEPTR e = at;
  // Record 0 is in the length but not in the count: three selected records leave written at 4,
  // count 3 and length 4 * storedSize.
  e.count = written - 1;
  e.length = static_cast<int64_t>(written) * storedSize;
  return e;
}

// Writes the lists end to end, with no offset stored for each one. Their order and the Selected
// test must therefore match the record tables, whose counts alone tell where one list ends and the
// next begins.
void WriteSelectedLists(CFile* file, uint64_t base, _LAYERINFO& info,
                        const ConstLayerTableView<_NODE>& nodes, const ConstLayerTableView<_ARC>& arcs,
                        const ConstLayerTableView<_POL>& pols) {
  info.nBulkOffset = static_cast<int64_t>(file->GetPosition() - base);
  const uint64_t start = file->GetPosition();
  for (int i = 1; i <= nodes.count; ++i) {
    const _NODE& n = nodes.rec[i];
    if (Selected(n) && n.nA > 0 && n.A) LayerPut(file, n.A, 4ull * static_cast<uint64_t>(n.nA));
  }
  for (int i = 1; i <= arcs.count; ++i) {
    const _ARC& a = arcs.rec[i];
    if (Selected(a) && a.nAP > 0 && a.AP) LayerPut(file, a.AP, sizeof(_FPOINT) * static_cast<uint64_t>(a.nAP));
  }
  // Starts at 0 because record 0 can have a PCH list of its own. The test of pols.rec is needed
  // since 0 <= 0 lets an empty table into the loop.
  for (int i = 0; i <= pols.count && pols.rec; ++i) {
    const _POL& p = pols.rec[i];
    if (i > 0 && !Selected(p)) continue;
    if (i > 0 && p.nPBA > 0 && p.PBA) LayerPut(file, p.PBA, 4ull * static_cast<uint64_t>(p.nPBA));
    if (p.nPCH > 0 && p.PCH) LayerPut(file, p.PCH, 4ull * static_cast<uint64_t>(p.nPCH));
  }
  info.nBulkSize = static_cast<int64_t>(file->GetPosition() - start);
}

}  // namespace

// Attribute tables of nodes, arcs and points: the selected records of each.
// The head entry carries 468 as its count (stored so; readers look at the
// length only).
void KvtLayerFileIo::WriteSelectedTables(KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry) {
  _LAYERDBINFO block{};
  block.nSize = sizeof block;
  const uint64_t at = file->GetPosition();
  entry = LayerEntryAt(file, base, sizeof block, sizeof block);
  LayerPut(file, &block, sizeof block);
  // These two arrays run in parallel. Slot 2 of the block is never visited and stays zero, as does
  // the slot of a kind without a table.
  static const int kIndexes[3] = {0, 1, 3};
  static const int kKinds[3] = {KIND_NODE, KIND_ARC, KIND_PNT};
  for (int i = 0; i < 3; ++i) {
    const int index = kIndexes[i];
    KvtDb* table = StoredSettings(layer).MadeDbTables().Get(index);
    if (!table) continue;
    // Comes before the write, as WriteSelectedRecords is given no IDs and has to find the
    // selection in the table itself.
    SelectionToDb(layer, kKinds[i]);
    const uint64_t start = file->GetPosition();
    table->WriteSelectedRecords(file);
    block.fp[index].count = table->GetRecordCount();
    block.fp[index].length = static_cast<int64_t>(file->GetPosition() - start);
    block.fp[index].offset = static_cast<int64_t>(start - base);
    block.bTitleFixed[index] = StoredSettings(layer).DbTables().IsTitleFixed(index);
  }
  // The block was first written with empty entries to hold its place; now it goes over them with
  // the real ones.
  LayerRewrite(file, at, &block, sizeof block);
}

// Returns 1 when the whole image is written, and 0 for a null file, a failed header or a file or
// memory exception. After a 0 the file may hold part of an image.
int KvtLayerFileIo::WriteSelected(KvtLayer& layer, CFile* file) {
  if (!file) return 0;
  // Must precede WriteBkInfo: an image that cannot be saved to its path gets bEmbedded set here,
  // and WriteBkInfo, called with forCopy false, embeds a changed image that has a path only by
  // that mark.
  KvtLayerFileIo::SaveChangedBkImage(layer);
  try {
    // Offsets are stored relative to this position, so the image need not start at the beginning
    // of the file.
    const uint64_t base = file->GetPosition();
    _LAYERHEAD head;
    if (!KvtLayerFileIo::WriteHeader(layer, file, head)) return 0;
    const uint64_t headAt = file->GetPosition();
    // Holds the place of the head, whose entries are filled in by the steps below.
    LayerPut(file, &head, sizeof head);
    WriteFilePtrString(file, &head.fp[kLayerTitle], layer.GetTitle(), base, 0);

    _LAYERINFO info{};
    KvtLayerFileIo::GetOptions(layer, info);
    info.LayerFlag = 0;
    const uint64_t infoAt = file->GetPosition();
    head.fp[kLayerInfo] = LayerEntryAt(file, base, 1, sizeof info);
    LayerPut(file, &info, sizeof info);
    WriteSelectedLists(file, base, info, NodeTable(layer), ArcTable(layer), PolTable(layer));
    info.fp[kLayerNodes] = WriteSelectedTable(file, base, NodeTable(layer), kStoredNodeSize);
    info.fp[kLayerArcs] = WriteSelectedTable(file, base, ArcTable(layer), kStoredArcSize);
    info.fp[kLayerPols] = WriteSelectedTable(file, base, PolTable(layer), kStoredPolSize);
    info.fp[kLayerPnts] = WriteSelectedTable(file, base, PntTable(layer), kStoredPntSize);
    // Only now does info have the list offset and size and the four table entries.
    LayerRewrite(file, infoAt, &info, sizeof info);

    KvtLayerFileIo::WriteSelectedTables(layer, file, base, head.fp[kLayerDbInfo]);
    KvtLayerFileIo::WriteDisplay(layer, file, base, head);
    KvtLayerFileIo::WriteBkInfo(layer, file, base, head, false);
    KvtLayerFileIo::WriteRender(layer, file, base, head.fp[kLayerRender], 1, 4);
    WriteFilePtrString(file, &head.fp[kLayerMemo], layer.GetKeyString(kLayerMemoKey), base, 0);
    WriteFilePtrBlock(file, &head.fp[kLayerScale], &StoredSettings(layer).scaleDispControl,
                      sizeof StoredSettings(layer).scaleDispControl, 1, base, 0);

    if (ElementTables(layer).splineFits) {
      // Purged before the lookups, so that no pointer gathered in fits is to an entry dropped
      // later.
      ElementTables(layer).splineFits->PurgeStale();
      std::vector<const SplineFit*> fits;
      std::vector<int> positions;
      int position = 0;
      const ConstLayerTableView<_ARC> arcs = ArcTable(layer);
      for (int i = 1; i <= arcs.count; ++i) {
        if (!Selected(arcs.rec[i])) continue;
        // Counts every selected arc, with a fit or not, to match the reader's numbering. With arcs
        // 2, 5 and 9 selected and fits on 5 and 9, positions becomes 2, 3.
        ++position;
        if (const SplineFit* fit = ElementTables(layer).splineFits->Lookup(i)) {
          fits.push_back(fit);
          positions.push_back(position);
        }
      }
      if (!fits.empty()) {
        head.fp[kLayerSplines] = LayerEntryAt(file, base, static_cast<int32_t>(fits.size()), 0);
        const uint64_t at = file->GetPosition();
        SplineFitMap::WriteRenumbered(file, fits, positions);
        head.fp[kLayerSplines].length = static_cast<int64_t>(file->GetPosition() - at);
      }
    }
    KvtWriteAccessSection(layer, file, &head.fp[kLayerAccess], base);
    // Has to stay last, after the access section has filled its entry; an entry set later would
    // not reach the file.
    LayerRewrite(file, headAt, &head, sizeof head);
  } catch (const CFileException&) {
    return 0;
  } catch (const CMemoryException&) {
    return 0;
  }
  return 1;
}
