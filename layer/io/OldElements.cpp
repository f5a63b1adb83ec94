// KvtLayer: the element records of the older layer images (versions 6, 5
// and 4), converted from int32 steps of the layer's frame into the current
// records. Tables and the bulk are checked against the file, and every list
// against what remains of the bulk, before anything is allocated or read.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/FileIo.h"
#include "util/HxCompress.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"

namespace {

// The records are plain byte buffers, so values are copied out rather than read through a cast
// pointer, which could be misaligned.
int32_t I32(const uint8_t* p, int at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// Takes three consecutive int32 steps (x, y, z) and converts them with the layer's own frame. The
// frame must therefore be set before any element is converted, or the coordinates come out in the
// wrong system.
_FPOINT Steps(const KvtLayer& layer, const uint8_t* p, int at) {
  _LPOINT l;
  l.x = I32(p, at);
  l.y = I32(p, at + 4);
  l.z = I32(p, at + 8);
  _FPOINT f;
  layer.LPointToFPoint(l, f);
  return f;
}

_FRECT StepRect(const KvtLayer& layer, const uint8_t* p, int at) {
  _LRECT r;
  std::memcpy(&r, p + at, sizeof r);
  _FRECT f;
  layer.LRectToFRect(r, f);
  return f;
}

// The n + 1 stored records of a table, read whole; empty on failure.
bool ReadTable(CFile* file, int64_t offset, int n, int size, std::vector<uint8_t>& out) {
  // Elements are numbered from 1 and slot 0 is stored too, hence n + 1 records.
  out.assign(static_cast<size_t>(n + 1) * size, 0);
  return DocSeekBlock(file, 0, offset, out.size()) && DocReadExact(file, out.data(), out.size());
}

// An empty table fits, a negative count does not. The upper limit keeps the later n + 1 and n + 16
// within int. For example, 3 nodes of 32 bytes need 4 * 32 = 128 bytes after the offset.
bool TableFits(CFile* file, int32_t n, int64_t offset, int size) {
  if (n <= 0) return n == 0;
  if (n >= INT_MAX - 16) return false;
  const int64_t room = LayerFileBytesAfter(file, 0, offset);
  return room >= static_cast<int64_t>(n + 1) * size;
}


}  // namespace

// Only the count nA comes from the record; the list pointer A stays cleared until ReadElements
// takes the list from the bulk.
void ConvertOldNode(const uint8_t* in, _NODE& out, const KvtLayer& layer) {
  out = _NODE{};
  out.Status = in[0];
  std::memcpy(&out.Flag, in + 4, 4);
  out.TM = I32(in, 8);
  out.P = Steps(layer, in, 12);
  out.nA = I32(in, 24);
}

// Reads up to byte 63, so the input must be 64 bytes long; ReadElements pads shorter stored
// records with zeros.
void ConvertOldArc(const uint8_t* in, _ARC& out, const KvtLayer& layer) {
  out = _ARC{};
  out.Status = in[0];
  // One copy fills seven int32 fields (7 * 4 = 28), which relies on them lying side by side in
  // _ARC in this order.
  std::memcpy(&out.Flag, in + 4, 28);  // Flag, TM, N1, N2, RA, LA, nAP
  out.Box = StepRect(layer, in, 36);
  // The z step at byte 60 also serves as the sign that a centre is stored. In a 52-byte record the
  // padding makes it 0, so CP keeps its cleared value.
  if (I32(in, 60) > 0) out.CP = Steps(layer, in, 52);
}

// Needs 60 bytes of input. The centre lies at bytes 48 to 59, so a 48-byte record, padded with
// zeros, ends up without one.
void ConvertOldPol(const uint8_t* in, _POL& out, const KvtLayer& layer) {
  out = _POL{};
  out.Status = in[0];
  std::memcpy(&out.Flag, in + 4, 20);  // Flag, TM, PAR, nPBA, nPCH
  out.Box = StepRect(layer, in, 32);
  if (I32(in, 56) > 0) out.CP = Steps(layer, in, 48);
}

void ConvertOldPnt(const uint8_t* in, _PNT& out, const KvtLayer& layer) {
  out = _PNT{};
  out.Status = in[0];
  std::memcpy(&out.Flag, in + 4, 4);
  out.TM = I32(in, 8);
  out.SetP(Steps(layer, in, 12));
}

// With a null layer the three integers are taken as coordinates unchanged; otherwise they are
// steps of the layer's frame. The four doubles from byte 24 hold three values packed into R, then
// W.
void ConvertOldNrmPnt(const uint8_t* in, _NRMPNT& out, const KvtLayer* layer) {
  out = _NRMPNT{};
  out.Status = in[0];
  out.CoordType = in[1];
  out.reserved[0] = in[2];
  out.reserved[1] = in[3];
  std::memcpy(&out.Flag, in + 4, 4);
  out.TM = I32(in, 8);
  if (layer) {
    out.SetP(Steps(*layer, in, 12));
  } else {
    out.SetP(_FPOINT(I32(in, 12), I32(in, 16), I32(in, 20)));
  }
  double rw[4];
  std::memcpy(rw, in + 24, sizeof rw);
  PackedPointSet(&out.R, _FPOINT(rw[0], rw[1], rw[2]));
  out.W = rw[3];
}

// Returns 1 on success and 0 on failure. The whole directory is checked before FreeElements, so a
// rejected one leaves the layer's present elements alone; a failure after that leaves the layer
// partly filled.
int KvtLayerOldIo::ReadElements(KvtLayer& layer, CFile* file, const OldElementLayout& t, HxProgress* progress,
                                int* error) {
  // Record sizes in directory order: nodes, arcs, polygons, points, normal points, unions. Only
  // the arc and polygon sizes differ between the versions.
  const int sizes[6] = {32, t.arcSize, t.polSize, 24, 64, 68};
  unsigned total = 0;
  for (int i = 0; i < 6; ++i) {
    if (!TableFits(file, t.count[i], t.offset[i], sizes[i])) return SetLayerError(error, KvtErrBadBlock), 0;
    total += static_cast<unsigned>(std::max(0, t.count[i]));
  }
  // The bytes the bulk occupies in the file: the packed size when it is deflated, else its plain
  // size.
  const int64_t stored = t.packedSize > 0 ? t.packedSize : t.bulkSize;
  if (t.bulkSize < 0 || t.packedSize < 0 || (t.bulkSize > 0 && LayerFileBytesAfter(file, 0, t.bulkOffset) < stored))
    return SetLayerError(error, KvtErrBadBlock), 0;
  LayerReadProgress p{progress, total};

  layer.FreeElements();
  layer.SetBulkBlock(nullptr, 0);
  uint8_t* bulk = nullptr;
  // The bulk block is optional. If it exceeds the limit or cannot be allocated, bulk stays null
  // and reading goes on without it. The 1024 extra bytes stay zero behind the data.
  if (t.bulkSize > 0 && t.bulkSize + 1024 <= KvtLayerGetBulkBlockLimit()) {
    bulk = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(t.bulkSize + 1024), 1));
    if (bulk) {
      // The layer gets the block before it is filled, so the failure returns below have nothing to
      // free.
      layer.SetBulkBlock(bulk, t.bulkSize + 1024);
      file->Seek(t.bulkOffset, CFile::begin);
      if (t.packedSize > 0) {
        std::vector<uint8_t> packed(static_cast<size_t>(t.packedSize));
        if (!DocReadExact(file, packed.data(), packed.size())) return SetLayerError(error, KvtErrRead), 0;
        const uint64_t got = HxDecompressBuffer(bulk, packed.data(), packed.size(), static_cast<uint64_t>(t.bulkSize));
        // The inflated length must match the declared one exactly, because the lists are cut from
        // the block by counts alone.
        if (got != static_cast<uint64_t>(t.bulkSize)) return SetLayerError(error, KvtErrBadBlock), 0;
      } else if (!DocReadExact(file, bulk, static_cast<uint64_t>(t.bulkSize))) {
        return SetLayerError(error, KvtErrRead), 0;
      }
    }
  }
  // Without a bulk block, lists come from the file only where the form allows it.
  const uint64_t listBytes = (bulk || (t.listsFromFile && t.packedSize == 0)) ? static_cast<uint64_t>(t.bulkSize) : 0;
  // One cursor serves all the lists, and they carry no offsets of their own. The loops below must
  // take them in stored order (nodes, arcs, polygons, unions) and skip exactly the records that
  // have none, or every later list is shifted.
  LayerListCursor lists(file, bulk, static_cast<uint64_t>(t.bulkOffset), listBytes);
  bool bad = false;
  std::vector<uint8_t> rec;
  const auto fail = [&](int code) { return SetLayerError(error, code), 0; };

  if (const int n = t.count[0]; n > 0) {
    if (!layer.ReserveNodes(n + 16)) return 0;
    if (!ReadTable(file, t.offset[0], n, 32, rec)) return fail(KvtErrRead);
    for (int i = 0; i <= n; ++i)
      ConvertOldNode(rec.data() + static_cast<size_t>(i) * 32, ElementTables(layer).nodes.rec[i], layer);
    if (p.Step(n)) return fail(KvtErrStopped);
    for (int j = 1; j <= n; ++j) {
      _NODE& node = ElementTables(layer).nodes.rec[j];
      // The count grows with the loop, so after a failure it covers the nodes reached and not the
      // converted ones still without lists.
      ElementTables(layer).nodes.count = j;
      // A node whose Status is not 1 takes nothing from the cursor; its count is cleared so that
      // it never stands without a list.
      if (node.Status == 1 && node.nA > 0) node.A = static_cast<int32_t*>(lists.Take(4, node.nA, bad));
      else node.nA = 0;
      if (bad) return fail(KvtErrBadBlock);
    }
  }
  if (const int n = t.count[1]; n > 0) {
    if (!layer.ReserveArcs(n + 16)) return 0;
    if (!ReadTable(file, t.offset[1], n, t.arcSize, rec)) return fail(KvtErrRead);
    std::vector<uint8_t> full(64);
    for (int i = 0; i <= n; ++i) {
      // Short records are widened to the full 64 bytes. A 52-byte record leaves 12 zero bytes, and
      // the buffer is cleared each time so that nothing of the previous arc remains.
      std::fill(full.begin(), full.end(), 0);
      std::memcpy(full.data(), rec.data() + static_cast<size_t>(i) * t.arcSize, static_cast<size_t>(t.arcSize));
      ConvertOldArc(full.data(), ElementTables(layer).arcs.rec[i], layer);
    }
    if (p.Step(n)) return fail(KvtErrStopped);
    for (int j = 1; j <= n; ++j) {
      _ARC& arc = ElementTables(layer).arcs.rec[j];
      ElementTables(layer).arcs.count = j;
      if (arc.Status != 1 || arc.nAP <= 0) continue;
      // Decides who owns the steps: a list from the bulk points into the layer's block and must
      // not be freed, while one read from the file is freed here after conversion.
      const bool fromBulk = lists.FromBulk();
      auto* steps = static_cast<uint8_t*>(lists.Take(12, arc.nAP, bad));
      if (bad) return fail(KvtErrBadBlock);
      // Unlike the int32 lists, the vertices cannot be used in place: each 12-byte step triple
      // becomes an _FPOINT, so the arc gets an array of its own.
      arc.AP = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(arc.nAP)));
      if (arc.AP)
        for (int v = 0; v < arc.nAP; ++v) arc.AP[v] = Steps(layer, steps, 12 * v);
      // Freed before the allocation check, so that the failure return does not leak the steps.
      if (!fromBulk) std::free(steps);
      if (!arc.AP) return fail(KvtErrBadBlock);
    }
  }
  if (const int n = t.count[2]; n > 0) {
    if (!layer.ReservePols(n + 16)) return 0;
    if (!ReadTable(file, t.offset[2], n, t.polSize, rec)) return fail(KvtErrRead);
    std::vector<uint8_t> full(60);
    for (int i = 0; i <= n; ++i) {
      std::fill(full.begin(), full.end(), 0);
      std::memcpy(full.data(), rec.data() + static_cast<size_t>(i) * t.polSize, static_cast<size_t>(t.polSize));
      ConvertOldPol(full.data(), ElementTables(layer).pols.rec[i], layer);
    }
    if (p.Step(n)) return fail(KvtErrStopped);
    // Starts at 0, unlike the node and arc loops: polygon 0 has no boundary arcs here, but it may
    // have a PCH list in the bulk, which must be taken to keep the cursor in step.
    for (int k = 0; k <= n; ++k) {
      _POL& pol = ElementTables(layer).pols.rec[k];
      ElementTables(layer).pols.count = k;
      if (k > 0 && pol.Status != 1) {
        pol.nPBA = pol.nPCH = 0;
        continue;
      }
      if (k > 0 && pol.nPBA > 0) pol.PBA = static_cast<int32_t*>(lists.Take(4, pol.nPBA, bad));
      else pol.nPBA = 0;
      // PCH follows PBA in the bulk. Once PBA has failed, nothing more is taken and the check
      // below ends the load.
      if (!bad && pol.nPCH > 0) pol.PCH = static_cast<int32_t*>(lists.Take(4, pol.nPCH, bad));
      else if (pol.nPCH < 0) pol.nPCH = 0;
      if (bad) return fail(KvtErrBadBlock);
    }
  }
  if (const int n = t.count[3]; n > 0) {
    layer.ReservePnts(n + 16);
    // Slots 0 to n are written, so the capacity has to be above n; this test is how a failed
    // reservation is noticed.
    if (PntTable(layer).capacity <= n) return 0;
    if (!ReadTable(file, t.offset[3], n, 24, rec)) return fail(KvtErrRead);
    for (int i = 0; i <= n; ++i)
      ConvertOldPnt(rec.data() + static_cast<size_t>(i) * 24, ElementTables(layer).pnts.rec[i], layer);
    // Points have no lists, so the count can be set in one go.
    ElementTables(layer).pnts.count = n;
    if (p.Step(n)) return fail(KvtErrStopped);
  }
  if (const int n = t.count[4]; n > 0) {
    layer.ReserveNrmPnts(n + 16);
    if (NrmPntTable(layer).capacity <= n) return 0;
    if (!ReadTable(file, t.offset[4], n, 64, rec)) return fail(KvtErrRead);
    for (int i = 0; i <= n; ++i)
      ConvertOldNrmPnt(rec.data() + static_cast<size_t>(i) * 64, ElementTables(layer).nrmPnts.rec[i], &layer);
    ElementTables(layer).nrmPnts.count = n;
  }
  if (const int n = t.count[5]; n > 0) {
    if (!ReadTable(file, t.offset[5], n, 68, rec)) return fail(KvtErrRead);
    if (p.Step(n)) return fail(KvtErrStopped);
    std::vector<int> ids;
    for (int l = 1; l <= n; ++l) {
      const uint8_t* u = rec.data() + static_cast<size_t>(l) * 68;
      const int members = I32(u, 44);
      if (u[0] != 1 || members <= 0) continue;
      const bool fromBulk = lists.FromBulk();
      auto* entries = static_cast<uint8_t*>(lists.Take(8, members, bad));
      if (bad) return fail(KvtErrBadBlock);
      ids.resize(static_cast<size_t>(members));
      // Each entry is 8 bytes, with the kind in byte 0 and the element number in the int32 at byte
      // 4. Three members take 24 bytes, with numbers at 4, 12 and 20.
      for (int m = 0; m < members; ++m) ids[static_cast<size_t>(m)] = I32(entries, 8 * m + 4);
      // The first entry's kind stands for the whole union. It has to be read before the entries
      // are freed.
      const int kind = entries[0];
      if (!fromBulk) std::free(entries);
      const int id = LayerEditSteps::AddUnion(layer, kind, 1, members, ids.data());
      // Unions are rebuilt through AddUnion and get the number it returns. One that cannot be made
      // is passed over and the load goes on.
      if (_UNION* made = id > 0 ? layer.GetUnion(kind, id) : nullptr) {
        made->Pilot = I32(u, 12);
        made->TM = I32(u, 8);
      }
    }
  }
  return 1;
}
