// Contour lines from a mesh. For every level the crossings between
// neighbouring cell centres become edges of the lattice of cell corners (an
// edge is the cell boundary the crossing lies on, a lattice node the square
// of four cell centres around a corner); saddle squares pair their four edges,
// and walking the graph from edge to edge gives the polylines.
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "elev/HMeshContour.h"
#include "elev/KvtHMesh.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// Steps of the directions 0 (the cell) to 8, rows growing northwards.
constexpr int kDirX[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
// Odd directions are the sides (1 west, 3 north, 5 east, 7 south), even ones the corners (2
// north-west, 4 north-east, 6 south-east, 8 south-west). Code below relies on this numbering.
constexpr int kDirY[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

// Packs u into the high and v into the low 32 bits. Going through uint32_t keeps the sign bits of
// a negative v from spilling over u.
uint64_t LatticeKey(int u, int v) { return (static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32) | static_cast<uint32_t>(v); }

}  // namespace

struct HMeshContours {
  // Ascending and evenly spaced, so level i is first + i x interval; TraceContourEdges uses this
  // to jump to the first level that matters and to stop early.
  std::vector<HMeshContourLevel> levels;
  double interval = 0;  // stored units
  double first = 0;     // stored units
};

// Lives here because HMeshContours is defined in this file and delete needs the complete type.
void HMeshContoursDelete::operator()(HMeshContours* contours) const { delete contours; }

// ---- the level graph ------------------------------------------------------------------

int HMeshContourLevel::NodeAt(int u, int v, bool create) {
  // Nodes are found through a hash on their lattice position, so tracing
  // stays linear in the number of crossings.
  const auto found = lookup.find(LatticeKey(u, v));
  if (found != lookup.end()) return found->second;
  // 0 means no node: index 0 is a placeholder that TraceContourEdges puts in before any edge is
  // added.
  if (!create) return 0;
  HMeshContourNode n;
  n.u = u;
  n.v = v;
  n.arcs.reserve(4);
  nodes.push_back(std::move(n));
  const int id = static_cast<int>(nodes.size()) - 1;
  lookup.emplace(LatticeKey(u, v), id);
  return id;
}

void HMeshContourLevel::AddEdge(int ua, int va, int ub, int vb, const _FPOINT& world) {
  // Both ends are looked up first because creating a node can move the vector; after that only
  // indices are used.
  const int a = NodeAt(ua, va, true), b = NodeAt(ub, vb, true);
  HMeshContourEdge e;
  e.a = a;
  e.b = b;
  e.world = world;
  edges.push_back(e);
  const int id = static_cast<int>(edges.size()) - 1;
  // The edge id is positive at end a and negative at end b, so users of arcs take the absolute
  // value. Id 0 could not carry a sign, which is one reason edge 0 is a placeholder.
  nodes[a].arcs.push_back(id);
  nodes[b].arcs.push_back(-id);
}

// Clears what a trace leaves behind, so the same graph can be joined again. The saddle choice is
// kept, since it comes from the cells and not from the walk.
void HMeshContourLevel::ResetMarks() {
  for (HMeshContourEdge& e : edges) {
    e.used = false;
    e.pair[0] = e.pair[1] = 0;
  }
  for (HMeshContourNode& n : nodes) n.start = n.visited = false;
}

// The node must be one of the edge's two ends; for any other node the answer is simply end a.
int HMeshContourLevel::FarNode(int edge, int node) const {
  const HMeshContourEdge& e = edges[edge];
  return e.a == node ? e.b : e.a;
}

// Gives the side, 1, 3, 5 or 7, on which the edge leaves the node, judged from the lattice
// positions of its ends. 0 means the ends are not one step apart along an axis.
int HMeshContourLevel::EdgeDirection(int node, int edge) const {
  const HMeshContourNode& n = nodes[node];
  const HMeshContourNode& o = nodes[FarNode(edge, node)];
  const int du = o.u - n.u, dv = o.v - n.v;
  if (du == -1 && dv == 0) return 1;
  if (du == 0 && dv == 1) return 3;
  if (du == 1 && dv == 0) return 5;
  if (du == 0 && dv == -1) return 7;
  return 0;
}

// ---- saddles and tracing ----------------------------------------------------------------

namespace {

bool SlotsFree(const HMeshContourEdge& e, const HMeshContourEdge& f, int k) { return e.pair[k] == 0 && f.pair[k] == 0; }

}  // namespace

// Decides how the four edges at a saddle join, two by two, and notes it in the edges themselves.
// Returns 0 and changes nothing if the node is no saddle, has no choice set, or does not have one
// edge on each side.
int HMeshContourLevel::ResolveSaddle(int node) {
  if (node <= 0 || nodes[node].arcs.size() != 4 || nodes[node].saddle == 0) return 0;
  int arm[9] = {};
  for (int ref : nodes[node].arcs) {
    const int e = std::abs(ref), d = EdgeDirection(node, e);
    if (d == 0) return 0;
    arm[d] = e;
  }
  enum { W = 1, N = 3, E = 5, S = 7 };
  if (!arm[W] || !arm[N] || !arm[E] || !arm[S]) return 0;
  // The same choice for every level (the cell mean decides, not the lines
  // already made), so lines of different levels never cross in the square.
  const bool cutSouthWest = nodes[node].saddle == 2;
  const std::pair<int, int> pairs[2] = {
      cutSouthWest ? std::pair(arm[S], arm[W]) : std::pair(arm[N], arm[W]),
      cutSouthWest ? std::pair(arm[N], arm[E]) : std::pair(arm[S], arm[E])};
  for (auto [e, f] : pairs) {
    HMeshContourEdge& x = edges[e];
    HMeshContourEdge& y = edges[f];
    // An edge between two saddles needs one slot for each. Partners use the same slot number in
    // both edges, because NextEdge looks for the way back in that slot. In a slot 0 is free, a
    // positive number the partner and -1 a passage already walked.
    for (int slot = 0; slot < 2; ++slot) {
      if (!SlotsFree(x, y, slot)) continue;
      x.pair[slot] = f;
      y.pair[slot] = e;
      break;
    }
  }
  return 1;
}

// One step of the walk: marks edge e used, finds the node it leaves through and returns the edge
// that goes on from there. The result is startEdge when the line closes, and 0 when it ends or
// runs into an edge already used.
int HMeshContourLevel::NextEdge(int e, int previous, bool firstStep, int startEdge) {
  if (edges[e].used) return 0;
  edges[e].used = true;
  const HMeshContourEdge& cur = edges[e];
  int through = 0;
  if (firstStep) {
    // The first step has no previous edge to tell the direction, so it leaves by the end opposite
    // the node TraceLine marked as start.
    through = nodes[cur.a].start ? cur.b : nodes[cur.b].start ? cur.a : 0;
  } else if (previous > 0) {
    const HMeshContourEdge& p = edges[previous];
    // The end shared with the previous edge is where the walk came in, so it goes out by the other
    // one.
    if (cur.a == p.a || cur.a == p.b)
      through = cur.b;
    else if (cur.b == p.a || cur.b == p.b)
      through = cur.a;
  }
  if (through <= 0) return 0;
  HMeshContourNode& m = nodes[through];
  int next = 0;
  if (m.arcs.size() == 2) {
    m.visited = true;
    // At a plain node the way on is whichever of the two edges is not e.
    next = std::abs(m.arcs[0]) == e ? std::abs(m.arcs[1]) : std::abs(m.arcs[0]);
  } else if (m.arcs.size() == 4) {
    // Join settles saddles beforehand; this catches an edge that has no pairing at all yet.
    if (edges[e].pair[0] == 0 && edges[e].pair[1] == 0) ResolveSaddle(through);
    for (int slot = 0; slot < 2 && !next; ++slot) {
      const int f = edges[e].pair[slot];
      if (f > 0 && edges[f].pair[slot] == e) {
        next = f;
        // Spent on both sides, so this passage through the saddle cannot be taken a second time
        // while the other pair stays open.
        edges[e].pair[slot] = edges[f].pair[slot] = -1;
      }
    }
  }
  if (next <= 0) return 0;
  // Must come before the used test: the start edge is already used, and closing the ring would
  // otherwise look like a dead end.
  if (next == startEdge) return startEdge;
  return edges[next].used ? 0 : next;
}

// Walks from edge s until the line ends or returns to s, collecting the crossing of each edge
// passed, and adds the result to the output as one arc. Returns 1 if an arc was handed over.
int HMeshContourLevel::TraceLine(KvtLayer* output, int s) {
  const HMeshContourEdge& start = edges[s];
  auto firstUsed = [this](int node) { return !nodes[node].arcs.empty() && edges[std::abs(nodes[node].arcs[0])].used; };
  auto arcCount = [this](int node) { return nodes[node].arcs.size(); };
  int startNode;
  if (firstUsed(start.a))
    startNode = start.a;
  else if (firstUsed(start.b))
    startNode = start.b;
  else if (arcCount(start.a) == 4)
    startNode = start.a;
  else if (arcCount(start.b) == 4)
    startNode = start.b;
  else if (arcCount(start.a) == 1)
    startNode = start.a;
  else
    startNode = start.b;
  // The mark tells NextEdge which end to leave behind on the first step. It is taken off after the
  // walk, so that it cannot steer another line.
  nodes[startNode].start = true;
  HxArray<_FPOINT> points;
  points.Add(start.world);
  int cur = s, previous = 0, last = s;
  for (bool first = true;; first = false) {
    const int next = NextEdge(cur, previous, first, s);
    if (next == 0) break;
    if (next == s) {
      // Repeats the first point, so a closed contour ends exactly where it began.
      points.Add(points[0]);
      break;
    }
    points.Add(edges[next].world);
    previous = cur;
    cur = last = next;
  }
  nodes[startNode].start = false;
  // Both ends of the first and last edge count as visited, so Join does not start again from the
  // far end of an open line.
  for (int id : {s, last}) nodes[edges[id].a].visited = nodes[edges[id].b].visited = true;
  // A single crossing makes no line, though its edge stays marked as used.
  if (points.GetSize() < 2) return 0;
  output->AddArcFromArray(points, 0);
  return 1;
}

// Turns one level's graph into arcs. The order matters: saddles are paired first so that walks can
// pass them, then open lines are taken from their loose ends, and rings come last because they may
// start anywhere.
int HMeshContourLevel::Join(KvtLayer* output) {
  ResetMarks();
  const int count = static_cast<int>(nodes.size());
  for (int n = 1; n < count; ++n)
    if (nodes[n].arcs.size() == 4 && !nodes[n].visited) ResolveSaddle(n);
  // Open lines start at the grid's border (a node with one edge).
  for (int n = 1; n < count; ++n)
    if (nodes[n].arcs.size() == 1 && !nodes[n].visited) TraceLine(output, std::abs(nodes[n].arcs[0]));
  // Closed lines and the rest.
  for (int n = 1; n < count; ++n) {
    if (nodes[n].arcs.size() != 2 || nodes[n].visited) continue;
    for (int ref : nodes[n].arcs) {
      const int e = std::abs(ref);
      // Starts are limited to unused edges with a plain two-edge node at both ends.
      if (edges[e].used || nodes[edges[e].a].arcs.size() != 2 || nodes[edges[e].b].arcs.size() != 2) continue;
      TraceLine(output, e);
    }
  }
  return 1;
}

// ---- segment tests against contour arcs -----------------------------------------------

namespace {

// 1 when the segment P-Q crosses a live arc whose first vertex's height passes the rule.
int LayerCrossesArcs(const KvtLayer* layer, const _FPOINT& p, const _FPOINT& q, bool (*rule)(double z0, const double*),
                     const double* args) {
  if (!layer) return 0;
  const _FRECT box(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
  const int count = layer->GetTableCount(KIND_ARC);
  for (int id = 1; id <= count; ++id) {
    const _ARC* arc = layer->GetArc(id);
    if (!arc || !arc->AP || arc->nAP < 2) continue;
    // A contour arc has one height, so its first vertex stands for the whole arc and rejects most
    // work before any geometry is looked at.
    if (!rule(arc->AP[0].z, args)) continue;
    // Comparisons are strict, so boxes that merely touch are still examined.
    if (arc->Box.x2 < box.x1 || arc->Box.x1 > box.x2 || arc->Box.y2 < box.y1 || arc->Box.y1 > box.y2) continue;
    for (int i = 1; i < arc->nAP; ++i) {
      const _FPOINT& a = arc->AP[i - 1];
      const _FPOINT& b = arc->AP[i];
      if (std::max(a.x, b.x) < box.x1 || std::min(a.x, b.x) > box.x2 || std::max(a.y, b.y) < box.y1 ||
          std::min(a.y, b.y) > box.y2)
        continue;
      if (SegmentCrossPoint(p, q, a, b) != 0) return 1;
    }
  }
  return 0;
}

// -9999 accepts an arc of any height; otherwise the height must match exactly, without tolerance.
bool ArcAtHeight(double z0, const double* args) { return args[0] == -9999 || z0 == args[0]; }

// The band runs from a + b to a + c, ends included, but leaves out a itself: a = 100, b = -10, c =
// 10 passes 90 to 110 except 100. When b is not below c, only a + b passes, so b = c = 5 means
// exactly 105.
bool ArcInBand(double z0, const double* args) {
  const double a = args[0], b = args[1], c = args[2];
  if (z0 == a) return false;
  return b < c ? z0 >= a + b && z0 <= a + c : z0 == a + b;
}

}  // namespace

int HMeshLayerCrossesArcAtHeight(const KvtLayer* layer, double height, const _FPOINT& p, const _FPOINT& q) {
  const double args[1] = {height};
  return LayerCrossesArcs(layer, p, q, ArcAtHeight, args);
}

int HMeshLayerCrossesArcInBand(const KvtLayer* layer, double a, double b, double c, const _FPOINT& p,
                               const _FPOINT& q) {
  const double args[3] = {a, b, c};
  return LayerCrossesArcs(layer, p, q, ArcInBand, args);
}

// ---- the mesh's side --------------------------------------------------------------------

int KvtHMesh::ClearContourLevels() {
  m_pContours.reset();
  // With no neighbours set, NeighbourCell answers kHMeshAbsent beyond the grid.
  m_pContourNeighbours = nullptr;
  return 1;
}

// Prepares the empty levels that TraceContourEdges fills. Earlier levels are dropped first, even
// if the call then returns 0; the neighbour meshes stay as they are. Interval, from and to are
// heights, while what is kept is divided by the height factor so that it compares directly with
// the cells.
int KvtHMesh::SetContourLevels(double interval, double from, double to) {
  m_pContours.reset();
  if (interval <= 0) interval = 100;
  if (!HasCells() || !(m_fHeightFactor > 0)) return 0;
  // Rounds to the nearest whole number of steps and adds one for the level at from: 0 to 100 by 20
  // gives floor(6.5) = 6 levels. For 0 to 90 it is also 6, and the test against to drops the
  // sixth.
  const double steps = std::floor((to - from) / interval + 1.5);
  const int n = steps < 1 ? 1 : steps > 1e6 ? 1000000 : static_cast<int>(steps);
  auto contours = std::make_unique<HMeshContours>();
  contours->interval = interval / m_fHeightFactor;
  for (int i = 0; i < n; ++i) {
    const double d = interval * i + from;
    if (d > to) break;
    // Levels outside the mesh's own range are not stored, so first is the lowest level kept and
    // need not equal from.
    if (d < GetMinHeight()) continue;
    if (d > GetMaxHeight()) break;
    if (contours->levels.empty()) contours->first = d / m_fHeightFactor;
    HMeshContourLevel level;
    level.level = d / m_fHeightFactor;
    contours->levels.push_back(std::move(level));
  }
  if (contours->levels.empty()) return 0;
  m_pContours.reset(contours.release());
  return 1;
}

// Reads one step beyond the grid as well, which lets contours meet those of the adjoining mesh.
// With 10 columns, column 9 and direction 5 lead to column 10, which is column 0 of the eastern
// neighbour. Direction 0 with a column or row equal to the grid size is valid too; the saddle step
// below uses it for nodes on the border.
int32_t KvtHMesh::NeighbourCell(int col, int row, int direction) const {
  const int c = col + kDirX[direction], r = row + kDirY[direction];
  if (c >= 0 && c < m_nWidth && r >= 0 && r < m_nHeight) return Cell(c, r);
  if (c < -1 || c > m_nWidth || r < -1 || r > m_nHeight || !m_pContourNeighbours) return kHMeshAbsent;
  // One step outside: the neighbour mesh in that direction, at the wrapped position.
  const int dx = c < 0 ? -1 : c >= m_nWidth ? 1 : 0, dy = r < 0 ? -1 : r >= m_nHeight ? 1 : 0;
  // dx and dy are not both 0 here, so the loop finds a direction from 1 to 8.
  int d = 0;
  for (int k = 1; k <= 8; ++k)
    if (kDirX[k] == dx && kDirY[k] == dy) d = k;
  const KvtHMesh* other = m_pContourNeighbours[d];
  // The wrapped position makes sense only between grids of equal size.
  if (!other || !other->HasCells() || other->m_nWidth != m_nWidth || other->m_nHeight != m_nHeight)
    return kHMeshAbsent;
  return other->Cell(c < 0 ? m_nWidth - 1 : c >= m_nWidth ? 0 : c, r < 0 ? m_nHeight - 1 : r >= m_nHeight ? 0 : r);
}

namespace {

// The cell and its neighbours in the given directions; 0 for an absent cell.
int CrossOfDirections(const KvtHMesh& mesh, int col, int row, const int* directions, int count, int32_t* values,
                      int32_t* smallest, int32_t* largest) {
  values[0] = mesh.Cell(col, row);
  // Returns before the smallest and largest are written; callers must not use them then.
  if (values[0] == kHMeshAbsent) return 0;
  int32_t lo = values[0], hi = values[0];
  for (int k = 1; k <= count; ++k) {
    values[k] = mesh.NeighbourCell(col, row, directions[k - 1]);
    // Absent neighbours enter the range as well. That can only widen it, so no level is missed,
    // and the crossing tests skip those neighbours themselves.
    lo = std::min(lo, values[k]);
    hi = std::max(hi, values[k]);
  }
  *smallest = lo;
  *largest = hi;
  return 1;
}

}  // namespace

// values[0] is the cell and values[k] the neighbour in direction 2k - 1, so west, north, east,
// south. FindCrossings turns k back into a direction by that formula.
int KvtHMesh::GetCross5(int col, int row, int32_t values[5], int32_t* smallest, int32_t* largest) const {
  static const int kCross[4] = {1, 3, 5, 7};
  return CrossOfDirections(*this, col, row, kCross, 4, values, smallest, largest);
}

int KvtHMesh::GetCross9(int col, int row, int32_t values[9], int32_t* smallest, int32_t* largest) const {
  static const int kAll[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return CrossOfDirections(*this, col, row, kAll, 8, values, smallest, largest);
}

namespace {

// The crossings of level x around a cell: (px, py) from the cell's centre
// towards the neighbour in direction 1, 3, 5 or 7, kept on the cell's side
// of the shared boundary.
struct ContourCrossing {
  double px, py;
  int direction;
};

int FindCrossings(const int32_t values[5], double x, ContourCrossing out[4]) {
  double v[5];
  // A value exactly on the level is lifted by 1, so it counts as above and no crossing falls on a
  // cell centre. Both cells of a pair apply the same lift and therefore see the same crossing.
  for (int k = 0; k < 5; ++k) v[k] = values[k] == x ? values[k] + 1.0 : values[k];
  int n = 0;
  for (int k = 1; k <= 4; ++k) {
    if (values[k] == kHMeshAbsent) continue;
    if ((x < v[k] && x < v[0]) || (x > v[k] && x > v[0])) continue;
    if (v[k] == v[0]) continue;
    const int d = 2 * k - 1;
    // Straight-line interpolation from the cell (t = 0) to the neighbour (t = 1). Cells 100 and
    // 200 with level 130 give t = 0.3 seen from the first and 0.7 seen from the second.
    const double t = (x - v[0]) / (v[k] - v[0]);
    const double px = kDirX[d] * t, py = kDirY[d] * t;
    // The half-open range leaves each crossing to one of the two cells: the 0.3 above is kept and
    // the 0.7 dropped. Exactly halfway, +0.5 is refused and -0.5 taken, so the eastern or northern
    // cell keeps it.
    if (px >= -0.5 && px < 0.5 && py >= -0.5 && py < 0.5) out[n++] = ContourCrossing{px, py, d};
  }
  return n;
}

}  // namespace

// Builds the edge graph of every level from the cells, and needs SetContourLevels first. A second
// call starts from empty graphs. Each cell contributes the crossings on its own side, so no
// lattice edge is entered twice for a level.
int KvtHMesh::TraceContourEdges(HxProgress* progress) {
  if (!m_pContours || !HasCells()) return 0;
  HMeshContours& c = *m_pContours;
  for (HMeshContourLevel& level : c.levels) {
    // Index 0 is a placeholder in both lists, which leaves 0 free to mean none and lets edge ids
    // carry a sign.
    level.edges.assign(1, HMeshContourEdge{});
    level.nodes.assign(1, HMeshContourNode{});
    level.lookup.clear();
  }
  // Twice the cell count, so this pass fills the first half of the progress; JoinContours and
  // ContourEdgesToLayer report the second.
  const int total = 2 * m_nWidth * m_nHeight;
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
  const int levels = static_cast<int>(c.levels.size());
  // A stop from the progress object ends the walk after the cell it was
  // asked at; the saddles of the edges found so far are still settled.
  bool stopped = false;
  for (int row = 0; row < m_nHeight && !stopped; ++row) {
    for (int col = 0; col < m_nWidth && !stopped; ++col) {
      const int step = row * m_nWidth + col;
      if (progress && (static_cast<unsigned>(step) & mask) == 1 && progress->Step(step, total)) stopped = true;
      int32_t values[5], lo, hi;
      if (!GetCross5(col, row, values, &lo, &hi)) continue;
      // Index of the last level at or below the smallest value: first 1000, interval 500 and
      // smallest 2300 give 2, the level 2000, which is then skipped in favour of 2500.
      int from = c.interval > 0 ? static_cast<int>(std::max(0.0, std::floor((lo - c.first) / c.interval))) : 0;
      for (int i = std::min(from, levels); i < levels; ++i) {
        HMeshContourLevel& level = c.levels[i];
        if (level.level < lo) continue;
        // Levels ascend, so none after this one can cross either.
        if (level.level > hi) break;
        ContourCrossing crossings[4];
        const int n = FindCrossings(values, level.level, crossings);
        for (int k = 0; k < n; ++k) {
          const ContourCrossing& x = crossings[k];
          _FPOINT world;
          // Grid positions have cell centres at + 0.5, while x.px and x.py are measured from the
          // centre.
          CellToWorld(_FPOINT(col + x.px + 0.5, row + x.py + 0.5, level.level), &world);
          switch (x.direction) {
            // The edge added is the cell side the crossing lies on: west here, then north, east
            // and south.
            case 1: level.AddEdge(col, row, col, row + 1, world); break;
            case 3: level.AddEdge(col, row + 1, col + 1, row + 1, world); break;
            case 5: level.AddEdge(col + 1, row, col + 1, row + 1, world); break;
            default: level.AddEdge(col, row, col + 1, row, world); break;
          }
        }
      }
    }
  }
  // Saddles: the four cells around a lattice node (u, v) are (u - 1, v - 1)
  // to (u, v). When their mean is at or above the level the high cells join
  // through the middle and the lines cut off the low ones, else the high.
  for (HMeshContourLevel& level : c.levels)
    for (size_t n = 1; n < level.nodes.size(); ++n) {
      HMeshContourNode& node = level.nodes[n];
      // Nodes with fewer edges keep saddle 0, which ResolveSaddle takes as nothing to settle.
      if (node.arcs.size() != 4) continue;
      // Read through NeighbourCell, as a node on the border has some of its four cells in the next
      // mesh.
      const int32_t northEast = NeighbourCell(node.u, node.v, 0), northWest = NeighbourCell(node.u, node.v, 1);
      const int32_t southEast = NeighbourCell(node.u, node.v, 7), southWest = NeighbourCell(node.u, node.v, 8);
      const double mean = (static_cast<double>(northEast) + northWest + southEast + southWest) / 4;
      const bool southWestLow = southWest < level.level;  // a cell at the level counts as above it
      // 2 cuts off the south-west and north-east cells, 1 the other two. At level 50 with
      // south-west 40, north-west 60, north-east 40 and south-east 62 the mean is 50.5, so the low
      // cells are cut off and the result is 2. With 55 for both high cells the mean is 47.5 and it
      // is 1.
      node.saddle = southWestLow == (mean >= level.level) ? 2 : 1;
    }
  return 1;
}

// Traces the lines of the stored levels, highest first, into the target. A negative level takes
// them all; otherwise it is a height, of which the one matching level is joined. The result says
// whether the target holds arcs, including those it had before.
int KvtHMesh::JoinContours(KvtLayer* target, HxProgress* progress, int level) {
  if (!m_pContours || !target) return 0;
  HMeshContours& c = *m_pContours;
  const int count = static_cast<int>(c.levels.size());
  for (int i = count - 1; i >= 0; --i) {
    if (progress && progress->Step(2 * count - i - 1, 2 * count)) return 0;
    HMeshContourLevel& l = c.levels[i];
    // Compared with a relative tolerance because both sides come from a division by the height
    // factor and may differ in the last digits.
    if (level >= 0 && std::fabs(l.level - level / m_fHeightFactor) > 1e-9 * std::max(1.0, std::fabs(l.level))) continue;
    // Nothing but the placeholder: the level was crossed nowhere.
    if (l.edges.size() <= 1) continue;
    l.Join(target);
  }
  return target->GetTableCount(KIND_ARC) > 0 ? 1 : 0;
}

// Puts the raw graph into a layer without joining it: a point for each crossing, a node for each
// lattice corner, and a two-point arc for each cell side crossed. The level is chosen as in
// JoinContours.
int KvtHMesh::ContourEdgesToLayer(KvtLayer* target, int level, HxProgress* progress) {
  if (!m_pContours || !target) return 0;
  HMeshContours& c = *m_pContours;
  const int count = static_cast<int>(c.levels.size());
  for (int i = 0; i < count; ++i) {
    if (progress && progress->Step(count + i, 2 * count)) return 0;
    const HMeshContourLevel& l = c.levels[i];
    if (level >= 0 && std::fabs(l.level - level / m_fHeightFactor) > 1e-9 * std::max(1.0, std::fabs(l.level))) continue;
    if (l.edges.size() <= 1) continue;
    for (size_t e = 1; e < l.edges.size(); ++e)
      if (!target->NewPnt(1, &l.edges[e].world, -1)) return 0;
    // The target's arcs and nodes give way to the level's edges and lattice nodes.
    for (int id = target->GetTableCount(KIND_ARC); id >= 1; --id)
      if (const _ARC* arc = target->GetArc(id); arc && arc->Status) target->DeleteArc(id);
    std::vector<int> nodeIds(l.nodes.size(), 0);
    for (size_t n = 1; n < l.nodes.size(); ++n) {
      _FPOINT at;
      CellToWorld(_FPOINT(l.nodes[n].u, l.nodes[n].v, 0), &at);
      // The node is created for the number of edges that meet there, which is as many as the loop
      // below will fill in.
      nodeIds[n] = target->NewNode(1, static_cast<int>(l.nodes[n].arcs.size()), &at, -1);
      if (!nodeIds[n]) return 0;
    }
    std::vector<int> fill(l.nodes.size(), 0);
    for (size_t e = 1; e < l.edges.size(); ++e) {
      const HMeshContourEdge& edge = l.edges[e];
      const int id = target->NewArc(1, 2, nodeIds[edge.a], nodeIds[edge.b], -1);
      if (!id) return 0;
      _ARC* arc = target->GetArc(id);
      arc->AP[0] = target->GetNode(nodeIds[edge.a])->P;
      arc->AP[1] = target->GetNode(nodeIds[edge.b])->P;
      // The arc itself runs along the cell side; the place where the contour crosses it is kept
      // here.
      arc->CP = edge.world;
      target->UpdateArcBounds(arc);
      // Same sign rule as in the graph: positive where the arc starts, negative where it ends.
      // fill holds the next free place of each node.
      target->GetNode(nodeIds[edge.a])->A[fill[edge.a]++] = id;
      target->GetNode(nodeIds[edge.b])->A[fill[edge.b]++] = -id;
    }
  }
  return target->GetTableCount(KIND_ARC) > 0 ? 1 : 0;
}

namespace {

bool ContourNoData(double v) { return v == -9999 || v == static_cast<double>(kHMeshNoData); }

// Whether level x passes between the cell and its neighbours: at once when
// a lower neighbour lies below it and the cell above, or when exactly one of
// the two is no data; else when two higher neighbours do.
int CrossesLevel(const int32_t values[5], double x) {
  double v[5];
  // Same lift as in FindCrossings, so a cell exactly on the level counts as above it.
  for (int k = 0; k < 5; ++k) v[k] = values[k] == x ? values[k] + 1.0 : values[k];
  int crossings = 0;
  for (int k = 1; k <= 4; ++k) {
    if (values[k] == kHMeshAbsent) continue;
    // The two sides are weighted differently. At level 50 a cell of 60 needs one neighbour of 40,
    // while a cell of 40 needs two neighbours of 60, which keeps the marked cells mostly on the
    // upper side of the line.
    if (v[k] < x && x < v[0]) return 1;
    if (v[0] < x && x < v[k]) ++crossings;
    if (ContourNoData(v[k]) != ContourNoData(v[0])) return 1;
  }
  return crossings >= 2 ? 1 : 0;
}

}  // namespace

// Thins the mesh to the cells next to a contour, in two passes: the first marks cells, the second
// writes their centres. It works out its levels from the arguments and does not touch those of
// SetContourLevels. A stop in the first pass leaves the target unchanged; in the second, the
// points already added remain.
int KvtHMesh::PointsNearContours(KvtLayer* target, double interval, double from, double to, HxProgress* progress) {
  if (!target || !HasCells() || !(m_fHeightFactor > 0)) return 0;
  if (!(interval > 0)) interval = 100;
  const double steps = std::floor((to - from) / interval + 1.5);
  const int n = steps < 1 ? 1 : steps > 1e6 ? 1000000 : static_cast<int>(steps);
  const double step = interval / m_fHeightFactor, first = from / m_fHeightFactor;
  std::vector<uint8_t> marks(static_cast<size_t>(m_nWidth) * m_nHeight, 0);
  // The four corner cells are marked whatever the levels, so the points reach all corners of the
  // grid.
  marks[0] = marks[static_cast<size_t>(m_nWidth) - 1] = 1;
  marks[static_cast<size_t>(m_nHeight - 1) * m_nWidth] = marks.back() = 1;
  for (int row = 0; row < m_nHeight; ++row) {
    if (progress && progress->Step(row, 2 * m_nHeight)) return 0;
    for (int col = 0; col < m_nWidth; ++col) {
      int32_t values[5], lo, hi;
      if (!GetCross5(col, row, values, &lo, &hi)) continue;
      // Starts at the last level not above the smallest value. The clamp comes before the cast, so
      // the result fits an int, and k0 = n means there is no level to try.
      const int k0 = static_cast<int>(std::clamp(std::floor((lo - first) / step), 0.0, static_cast<double>(n)));
      for (int k = k0; k < n; ++k) {
        const double x = step * k + first;
        if (x < lo) continue;
        if (x > hi) break;
        if (CrossesLevel(values, x)) {
          marks[static_cast<size_t>(row) * m_nWidth + col] = 1;
          // One crossing level is enough to mark the cell.
          break;
        }
      }
    }
  }
  for (int row = 0; row < m_nHeight; ++row) {
    if (progress && progress->Step(m_nHeight + row, 2 * m_nHeight)) return 0;
    for (int col = 0; col < m_nWidth; ++col) {
      if (!marks[static_cast<size_t>(row) * m_nWidth + col]) continue;
      _FPOINT at;
      CellToWorld(_FPOINT(col + 0.5, row + 0.5, Cell(col, row)), &at);
      if (!target->NewPnt(1, &at, -1)) return 0;
    }
  }
  return 1;
}

// ---- saddle loops of a level layer ------------------------------------------------------

namespace {

// The arcs at a live node (none for another).
std::vector<int> ArcsAtNode(const KvtLayer& layer, int node) {
  std::vector<int> arcs;
  const _NODE* n = layer.GetNode(node);
  if (!n || !n->A) return arcs;
  // The sign only tells which end of the arc is at the node, so it is dropped.
  for (int i = 0; i < n->nA; ++i) arcs.push_back(std::abs(n->A[i]));
  return arcs;
}

}  // namespace

// Looks for an arc between two saddles with a small loop on either side and removes both loops, so
// the line runs straight through. With the arc from (1,1) to (2,1), the loops go over (1,2), (2,2)
// and over (1,0), (2,0). Returns the size of the arc table afterwards, not the number removed.
int RemoveSaddleLoops(KvtLayer* layer) {
  if (!layer) return 0;
  const int count = layer->GetTableCount(KIND_ARC);
  for (int e = 1; e <= count; ++e) {
    const _ARC* edge = layer->GetArc(e);
    if (!edge) continue;
    const int ends[2] = {edge->N1, edge->N2};
    if (ArcsAtNode(*layer, ends[0]).size() != 4 || ArcsAtNode(*layer, ends[1]).size() != 4) continue;
    // Edges c one step beyond a two-edge node M, each with the edges b that lead to M.
    std::vector<std::pair<int, std::vector<int>>> records;
    for (int end : ends) {
      for (int b : ArcsAtNode(*layer, end)) {
        const _ARC* arc = b == e ? nullptr : layer->GetArc(b);
        if (!arc) continue;
        // The end of b away from the saddle; the arc may be stored in either direction.
        const int far = arc->N1 == end ? arc->N2 : arc->N1;
        const std::vector<int> atFar = ArcsAtNode(*layer, far);
        if (atFar.size() != 2) continue;
        for (int c : atFar) {
          if (c == b) continue;
          // Arcs are grouped by c: in the example the arc from (1,2) to (2,2) is reached from both
          // saddles, so its record collects two arcs b.
          auto it = std::find_if(records.begin(), records.end(), [c](const auto& r) { return r.first == c; });
          if (it == records.end()) records.push_back({c, {}}), it = records.end() - 1;
          it->second.push_back(b);
        }
      }
    }
    // Two loops closing over the edge: exactly two records, each reached by two edges.
    if (records.size() != 2 || records[0].second.size() != 2 || records[1].second.size() != 2) continue;
    for (const auto& [c, bs] : records) {
      // Three arcs go per loop, c and its two b, and the arc e between the saddles stays. Each is
      // looked up again first, in case it is already gone.
      if (layer->GetArc(c)) layer->DeleteArc(c);
      for (int b : bs)
        if (layer->GetArc(b)) layer->DeleteArc(b);
    }
  }
  return layer->GetTableCount(KIND_ARC);
}
