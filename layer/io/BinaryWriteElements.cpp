// KvtLayer: the element part of the binary image: the variable data (one run
// of every live element's lists) and the record tables, each record cut to
// its stored size. Both go through a staging buffer so that a million small
// lists make a few large writes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "layer/LayerElementTables.h"
#include "layer/io/FileIo.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"

namespace {

const std::string kNoKey;

class StagedWriter {
public:
  explicit StagedWriter(CFile* file) : m_file(file) { m_buffer.reserve(kPiece); }
  ~StagedWriter() = default;
  void Add(const void* data, uint64_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_total += bytes;
    while (bytes > 0) {
      const uint64_t room = kPiece - m_buffer.size();
      const uint64_t take = std::min(room, bytes);
      m_buffer.insert(m_buffer.end(), p, p + take);
      p += take;
      bytes -= take;
      if (m_buffer.size() == kPiece) Flush();
    }
  }
  void Flush() {
    DocWriteBytes(m_file, m_buffer.data(), m_buffer.size(), 0, kNoKey);
    m_buffer.clear();
  }
  uint64_t Total() const { return m_total; }

private:
  static constexpr uint64_t kPiece = 1u << 20;
  CFile* m_file;
  std::vector<uint8_t> m_buffer;
  uint64_t m_total = 0;
};

// Progress of the element loops: asked when the running number meets the mask.
struct WriteProgress {
  HxProgress* progress;
  unsigned mask;
  unsigned total;
  bool Stop(unsigned r) const {
    return progress && (r & mask) == 1 && progress->Step(static_cast<int>(r), static_cast<int>(total)) != 0;
  }
};

template <class R>
void WriteRecords(StagedWriter& out, const ConstLayerTableView<R>& table, int storedSize) {
  for (int i = 0; i <= table.count; ++i) out.Add(table.rec + i, static_cast<uint64_t>(storedSize));
}

// A table's entry, its records written by `records` into a staging writer.
template <class R, class Records>
_FILEPTR WriteTableWith(CFile* file, uint64_t base, const ConstLayerTableView<R>& table, int storedSize,
                        Records records) {
  _FILEPTR e{};
  if (table.count <= 0 || !table.rec) return e;
  e.count = table.count;
  e.length = static_cast<int64_t>(table.count + 1) * storedSize;
  e.offset = static_cast<int64_t>(file->GetPosition() - base);
  StagedWriter out(file);
  records(out);
  out.Flush();
  return e;
}

template <class R>
_FILEPTR WriteTable(CFile* file, uint64_t base, const ConstLayerTableView<R>& table, int storedSize) {
  return WriteTableWith(file, base, table, storedSize,
                        [&](StagedWriter& out) { WriteRecords(out, table, storedSize); });
}

// Whether `keep` (by ID; empty keeps all) keeps element `id`.
bool Kept(const std::vector<uint8_t>& keep, int id) {
  return keep.empty() || (static_cast<size_t>(id) < keep.size() && keep[static_cast<size_t>(id)]);
}

// The table with each live record passed through `adjust` (which answers
// whether it changed the record's copy, then written in its place).
template <class R, class Adjust>
_FILEPTR WriteTableAdjusted(CFile* file, uint64_t base, const ConstLayerTableView<R>& table, int storedSize,
                            Adjust adjust) {
  return WriteTableWith(file, base, table, storedSize, [&](StagedWriter& out) {
    for (int i = 0; i <= table.count; ++i) {
      R copy = table.rec[i];
      if (i > 0 && copy.Status == 1 && adjust(copy, i))
        out.Add(&copy, static_cast<uint64_t>(storedSize));
      else
        out.Add(table.rec + i, static_cast<uint64_t>(storedSize));
    }
  });
}

// The table with the records `keep` leaves out written deleted, their list
// counts cleared by `clear`.
template <class R, class Clear>
_FILEPTR WriteTableKeeping(CFile* file, uint64_t base, const ConstLayerTableView<R>& table, int storedSize,
                           const std::vector<uint8_t>& keep, Clear clear) {
  if (keep.empty()) return WriteTable(file, base, table, storedSize);
  return WriteTableAdjusted(file, base, table, storedSize, [&](R& r, int id) {
    if (Kept(keep, id)) return false;
    r.Status = 0;
    clear(r);
    return true;
  });
}

}  // namespace

int KvtLayerFileIo::WriteElements(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERINFO& info,
                                  HxProgress* progress, int* error, const LayerCopyKeep* keep) {
  const ConstLayerElementTables t = ElementTables(layer);
  unsigned counts = static_cast<unsigned>(t.nodes.count + t.arcs.count +
                                          t.pols.count + t.pnts.count);
  for (const auto& u : t.unions) counts += static_cast<unsigned>(u.count);
  const unsigned total = 2 * counts;
  const WriteProgress p{progress, progress ? HxProgress::GetStepMask(total) : 0u, total};
  unsigned r = 0;

  info.nBulkOffset = static_cast<int64_t>(file->GetPosition() - base);
  StagedWriter bulk(file);
  static const LayerCopyKeep kAll;
  const LayerCopyKeep& k = keep ? *keep : kAll;
  // The nodes' arc counts as written when arcs are left out (-1: as stored).
  std::vector<int32_t> nodeArcs(k.arcs.empty() ? 0 : static_cast<size_t>(std::max(t.nodes.count, 0)) + 1, -1);
  std::vector<int32_t> kept;
  for (int i = 1; i <= t.nodes.count; ++i, ++r) {
    const _NODE& n = t.nodes.rec[i];
    if (n.Status == 1 && n.nA > 0 && n.A) {
      if (nodeArcs.empty()) {
        bulk.Add(n.A, 4ull * static_cast<uint64_t>(n.nA));
      } else {
        kept.clear();
        for (int j = 0; j < n.nA; ++j)
          if (Kept(k.arcs, std::abs(n.A[j]))) kept.push_back(n.A[j]);
        nodeArcs[static_cast<size_t>(i)] = static_cast<int32_t>(kept.size());
        if (!kept.empty()) bulk.Add(kept.data(), 4ull * kept.size());
      }
    }
    if (p.Stop(r)) return SetLayerError(error, KvtErrStopped), 0;
  }
  r = static_cast<unsigned>(t.nodes.count);
  for (int i = 1; i <= t.arcs.count; ++i, ++r) {
    const _ARC& a = t.arcs.rec[i];
    if (a.Status == 1 && a.nAP > 0 && a.AP && Kept(k.arcs, i))
      bulk.Add(a.AP, sizeof(_FPOINT) * static_cast<uint64_t>(a.nAP));
    if (p.Stop(r)) return SetLayerError(error, KvtErrStopped), 0;
  }
  r = static_cast<unsigned>(t.nodes.count + t.arcs.count);
  for (int i = 0; i <= t.pols.count && t.pols.rec; ++i, ++r) {
    const _POL& pol = t.pols.rec[i];
    if (i > 0 && (pol.Status != 1 || !Kept(k.pols, i))) continue;
    if (i > 0 && pol.nPBA > 0 && pol.PBA) bulk.Add(pol.PBA, 4ull * static_cast<uint64_t>(pol.nPBA));
    if (pol.nPCH > 0 && pol.PCH) bulk.Add(pol.PCH, 4ull * static_cast<uint64_t>(pol.nPCH));
    if (p.Stop(r)) return SetLayerError(error, KvtErrStopped), 0;
  }
  r = static_cast<unsigned>(t.nodes.count + t.arcs.count +
                            t.pols.count);
  for (const auto& table : t.unions) {
    for (int i = 1; i <= table.count; ++i, ++r) {
      const _UNION& u = table.rec[i];
      if (u.Status == 1 && u.nMember > 0 && u.Member) bulk.Add(u.Member, 4ull * static_cast<uint64_t>(u.nMember));
      if (p.Stop(r)) return SetLayerError(error, KvtErrStopped), 0;
    }
  }
  bulk.Flush();
  info.nBulkSize = static_cast<int64_t>(bulk.Total());

  r = 0;
  const auto step = [&](int n) {
    r += static_cast<unsigned>(n);
    return p.Stop(r);
  };
  if (nodeArcs.empty()) {
    info.fp[kLayerNodes] = WriteTable(file, base, t.nodes, kStoredNodeSize);
  } else {
    // A node keeps its kept arcs; one that had arcs and keeps none is deleted.
    info.fp[kLayerNodes] = WriteTableAdjusted(file, base, t.nodes, kStoredNodeSize, [&](_NODE& n, int id) {
      const int32_t arcs = nodeArcs[static_cast<size_t>(id)];
      if (arcs < 0 || arcs == n.nA) return false;
      n.nA = arcs;
      if (arcs == 0) n.Status = 0, n.A = nullptr;
      return true;
    });
  }
  if (step(t.nodes.count)) return SetLayerError(error, KvtErrStopped), 0;
  // A deleted arc keeps its vertex count (without a list), as the reader
  // takes it, so that the table keeps its length.
  info.fp[kLayerArcs] = WriteTableKeeping(file, base, t.arcs, kStoredArcSize, k.arcs, [](_ARC& a) { a.AP = nullptr; });
  if (step(t.arcs.count)) return SetLayerError(error, KvtErrStopped), 0;
  info.fp[kLayerPols] = WriteTableKeeping(file, base, t.pols, kStoredPolSize, k.pols, [](_POL& q) {
    q.nPBA = 0;
    q.PBA = nullptr;
    q.nPCH = 0;
    q.PCH = nullptr;
  });
  if (step(t.pols.count)) return SetLayerError(error, KvtErrStopped), 0;
  info.fp[kLayerPnts] = WriteTableKeeping(file, base, t.pnts, kStoredPntSize, k.pnts, [](_PNT&) {});
  if (step(t.pnts.count)) return SetLayerError(error, KvtErrStopped), 0;
  info.fp[kLayerNrmPnts] = WriteTable(file, base, t.nrmPnts, kStoredNrmPntSize);
  for (int index = 0; index < 4; ++index) {
    info.fp[kLayerUnions + index] = WriteTable(file, base, t.unions[index], kStoredUnionSize);
    if (step(t.unions[index].count)) return SetLayerError(error, KvtErrStopped), 0;
  }
  return 1;
}
