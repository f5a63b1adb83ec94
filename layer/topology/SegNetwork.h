// A flat set of straight segments that the raster vectoriser, the contour
// tracer and the polygon merge and union fill and compose into arcs: ends
// are found through a grid cover of the segment ends and a quad tree over
// them, the segments are cleaned (short ones folded, near ends merged,
// segments split at ends passing close, doubles deleted) and runs of
// segments meeting two by two become arcs of a layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/HxCover.h"
#include "geom/HxCoverQuad.h"
#include "layer/topology/NodeHash.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// One segment. Signed end references: +i the start of segment i, -i its end.
struct _KVTSEG {
  int32_t nSource = 0;     // the arc a segment was taken from, else 0
  int32_t nLinkStart = 0;  // the other end meeting this start when exactly two meet there
  int32_t nLinkEnd = 0;    // the same for this end
  uint8_t bDeleted = 0;
  uint8_t bMoved = 0;  // an end was moved onto another point
  _FPOINT ptStart;
  _FPOINT ptEnd;

  _KVTSEG() = default;
  _KVTSEG(const _FPOINT& a, const _FPOINT& b, int source = 0) : nSource(source), ptStart(a), ptEnd(b) {}
  // The end named by a signed reference's sign.
  _FPOINT& End(int ref) { return ref > 0 ? ptStart : ptEnd; }
  const _FPOINT& End(int ref) const { return ref > 0 ? ptStart : ptEnd; }
};

// A grid cover over segment ends (+i at the start, -i at the end) or over
// whole segments (i in every cell the segment crosses).
class KvtSegCover : public HxCover {
public:
  void BuildEnds(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n);
  void BuildSegments(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n);
  // The segment IDs entered in the cells the box spans, ascending, each once.
  void CollectSegments(const _FRECT& box, std::vector<int>& out) const;
  // The entries of the cells within eps of p (also those across a cell
  // border), cell by cell in entry order; an entry may come more than once.
  void CollectEnds(const _FPOINT& p, double eps, std::vector<int>& out) const;
};

// The segment ends where they lay when it was built (ends moved later are
// found where they were), in a grid of about one cell per end.
class KvtSegCoverQ {
public:
  void Build(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n);
  // The ends in the box (edges included): the end references (negative)
  // lowest segment first, then the start references highest first. The
  // number appended.
  int SearchRect(const _FRECT& box, std::vector<int>& out);

private:
  int m_n = 0;
  HxCover m_grid;                 // +i at the start of segment i, -i at its end
  std::vector<_FPOINT> m_at;      // 2i: where the start of i lay, 2i + 1: its end
  std::vector<int> m_unplaced;    // ends whose coordinates are not finite, listed in no cell
  std::vector<int> m_found;
};

// 1 when p lies in the box, edges included.
int SegPointInRect(const _FPOINT& p, const _FRECT& box);
// The foot of p on segment ab and its offsets (|dx|, |dy|) from p; 0 when
// the foot falls outside the segment.
int SegProjectPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, _FPOINT& foot, _FPOINT& d);
double SegDist2(const _FPOINT& a, const _FPOINT& b);

class KvtSegNetwork {
public:
  KvtSegNetwork();
  ~KvtSegNetwork();
  KvtSegNetwork(const KvtSegNetwork&) = delete;
  KvtSegNetwork& operator=(const KvtSegNetwork&) = delete;

  // Binds the layer arcs are read from and composed arcs written to (not
  // owned); the same-position epsilon becomes its frame's and the cleaning
  // tolerance fTol is metres (bMetres) or millimetres on the map sheet.
  void SetLayer(KvtLayer* pLayer, double fTol, int bMetres);
  // The bound or composed layer. A layer made by ComposeToNewLayer belongs
  // to the network until TakeLayer hands it over.
  KvtLayer* GetLayer() const { return m_pLayer; }
  std::unique_ptr<KvtLayer> TakeLayer();

  // ---- filling ----
  void Reserve(int n);
  // The new count, 0 when the array cannot grow.
  int AddSegment(const _FPOINT& a, const _FPOINT& b);
  // -1 for fewer than two points; else the new count.
  int AddPolyline(const _FPOINT* pts, int n);
  int AddPolyline(const HxArray<_FPOINT>& pts);
  // The segments of a live arc of the bound layer, interior vertices closer
  // than the tolerance (or within epsilon without one) to the last kept
  // vertex dropped; 0 for an arc that is not live, else the new count.
  int AddArc(int nArc);
  // The same for a line of n points that is no arc of a layer (`source`
  // stands as the segments' arc); 0 for fewer than two points.
  int AddLine(const _FPOINT* pts, int n, int source);
  // The deleted segments go; the rest move down keeping their order.
  void Compact();

  // ---- searching ----
  // The ends at p (within epsilon; each reference once), unsigned with
  // bAbs. At most `capacity` are written; the answer is the number found,
  // which may be larger. The vector form takes them all.
  int FindEnds(const _FPOINT& p, int* pOut, int capacity, int bAbs);
  int FindEnds(const _FPOINT& p, std::vector<int>& out, int bAbs);
  int HasSegment(const _FPOINT& p, const _FPOINT& q);

  // ---- cleaning ----
  int CleanSegments(HxProgress* pProgress);
  int DeleteTinySegments(int bMovedOnly, HxProgress* pProgress);
  int MergeNearPoints(const _FPOINT& p, double fTol, int nSelf);
  int DeleteDuplicates(HxProgress* pProgress);
  int SplitAtPoint(const _FPOINT& p, double fTol, int nSelf, KvtSegCover* pSegCover);

  // ---- composition ----
  // Composes into a new layer (coordinate type 0: left as made); the number
  // of arcs, or -1 when stopped.
  int ComposeToNewLayer(int nCoordType, HxProgress* pProgress);
  int ComposeToNewLayer(HxProgress* pProgress) { return ComposeToNewLayer(0, pProgress); }
  // Composes into the bound layer, cleaning first with bit 0x100, else
  // deleting duplicates only. The number of arcs, or -1.
  int ComposeSegments(int nFlags, HxProgress* pProgress);

  // ---- layer rebuild ----
  // Replaces the bound layer's arc network by the composition of the
  // network's segments (added from its arcs), in a copy that keeps its
  // points, and carries over by position: 0x1 node attributes and unions,
  // 0x2 polygons (built) with their attributes and unions, 0x4 arc
  // attributes and unions (arcs turned to the old direction); 0x100 cleans
  // first. On success the copy is the network's layer (TakeLayer hands it
  // over) and the bound layer belongs to the network, which deletes it. The
  // number of arcs, or a negative value on a stop (or when no copy can be
  // made), with the bound layer back as the network's layer.
  int RebuildLayer(int nFlags, HxProgress* pProgress);
  int RebuildLayer(int bNodes, int bPolygons, HxProgress* pProgress) {
    return RebuildLayer((bNodes ? 0x1 : 0) | (bPolygons ? 0x2 : 0), pProgress);
  }
  // The variant that hands back the rebuilt layer (null on a stop, with the
  // bound layer back as the network's layer): 0x1 node attributes, 0x2
  // polygons built, their attributes carried over and new polygons inside
  // another that lie in no old one excluded; 0x100 cleans first. Without
  // bit 28 the bound layer then belongs to the network, with it it stays the
  // caller's. No unions and no arc attributes are carried over.
  static constexpr int kKeepSource = 1 << 28;
  KvtLayer* RebuildLayerEx(int nFlags, HxProgress* pProgress);
  // The old layer kept while a rebuild carries attributes over.
  KvtLayer* GetSourceLayer() const { return m_pSrcLayer.get(); }
  // The live node within the epsilon of p of the rebuilt layer (FindNode)
  // or of the source layer (FindSourceNode), through the node hash the last
  // rebuild filled (the source's by RebuildLayerEx with 0x1 only); 0 when
  // there is none, or no hash yet.
  int FindNode(const _FPOINT& p);
  int FindSourceNode(const _FPOINT& p);

  // ---- state ----
  int GetCount() const { return m_nSegs; }
  _KVTSEG& Seg(int i) { return m_pSegs[static_cast<size_t>(i)]; }
  const _KVTSEG& Seg(int i) const { return m_pSegs[static_cast<size_t>(i)]; }
  double GetEps() const { return m_fEps; }
  double GetTol() const { return m_fTol; }
  void SetTol(double tol) {
    m_fTol = tol;
    m_fTol2 = tol * tol;
  }
  void SetDissolve(int on) { m_bDissolve = on; }
  const _FRECT& GetExtent() const { return m_rcExtent; }
  // Writes every segment to the log; the count.
  int Dump() const;

private:
  // A stop of the rebuild: the copy goes, the bound layer is the network's again.
  int UndoRebuild(int result);
  // Replaces the bound layer by an emptied copy of it (points kept), which
  // becomes the network's layer; false when no copy can be made.
  bool StartRebuild(bool keepNames);
  bool RebuildNodes(HxProgress* pProgress, const std::u16string& base);
  bool CarryNodeRows(HxProgress* pProgress, unsigned cap);
  bool RebuildPolsEx(HxProgress* pProgress);
  bool RebuildArcs(HxProgress* pProgress, const std::u16string& base);
  bool RebuildPols(HxProgress* pProgress, const std::u16string& base);
  void RebuildEndIndexes();
  // Extent over both ends of every segment.
  void ExtentFromSegments();
  int Compose(HxProgress* pProgress);
  // The run from s (forward from its start or backward from its end) as vertices.
  void TraceRun(int s, bool forward, bool closed, HxArray<_FPOINT>& run);
  int MakeArc(const HxArray<_FPOINT>& run);
  // Moves an end and enters it in the end cover at its new place.
  void MoveEnd(int ref, const _FPOINT& p);

  std::vector<_KVTSEG> m_pSegs;  // slot 0 unused
  int m_nSegs = 0;
  int m_nCapacity = 0;
  _FRECT m_rcExtent;
  std::unique_ptr<KvtSegCover> m_pEndCover;
  std::unique_ptr<KvtSegCoverQ> m_pEndQuad;
  double m_fEps = 1e-15;
  double m_fTol = 0;
  double m_fTol2 = 0;
  KvtLayer* m_pLayer = nullptr;
  std::unique_ptr<KvtLayer> m_pMadeLayer;
  std::unique_ptr<KvtLayer> m_pSrcLayer;
  std::vector<int> m_ids;
  std::vector<uint32_t> m_seen;  // FindEnds: the ends taken in the current search
  // Scratch lists of the cleaning steps, kept from call to call.
  std::vector<int> m_near, m_candidates, m_collected, m_found;
  uint32_t m_generation = 0;
  int m_bDissolve = 0;
  // Node positions of the rebuilt layer and of the bound layer before a rebuild.
  LayerNodeHash m_nodeHash, m_srcNodeHash;
};
