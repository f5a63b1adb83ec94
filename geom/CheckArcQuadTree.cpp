/*
 * Files arc segment records in a quad tree, each under the node that the centre of its box leads
 * to. Build sets the record array before it inserts, because an item is given its index into that
 * array and FindNode reads the box back through GetItemRecord. Build stores the layer and record
 * pointers without copying what they point to, so both must outlive the tree's use.
 */
#include "geom/CheckArcQuadTree.h"

int CheckArcQuadTree::GetRecord(int j, ArcSegmentRecord* out) const {
  if (j < 0 || j >= count) return 0;
  if (out) *out = records[j];
  return 1;
}

int CheckArcQuadTree::GetItemRecord(QuadTreeItem* item, ArcSegmentRecord* out) const {
  return item ? GetRecord(item->index, out) : 0;
}

// A null item returns 1 and leaves box unwritten; an index outside the records returns 0.
int CheckArcQuadTree::GetItemBounds(QuadTreeItem* item, _FRECT* box) {
  if (!item) return 1;
  ArcSegmentRecord r;
  if (!GetItemRecord(item, &r)) return 0;
  if (box) *box = r.box;
  return 1;
}

QuadTreeNode* CheckArcQuadTree::DescendToPoint(const _FPOINT& p, QuadTreeNode* start) const {
  return DescendByCell(p, start ? start : root);
}

QuadTreeNode* CheckArcQuadTree::DescendByBox(const _FRECT& box, QuadTreeNode* start) const {
  return DescendByExtent(box, start ? start : root);
}

QuadTreeNode* CheckArcQuadTree::FindNode(QuadTreeItem* item, QuadTreeNode* start) {
  ArcSegmentRecord r;
  if (!GetItemRecord(item, &r)) return nullptr;
  return DescendToPoint(_FPOINT((r.box.x1 + r.box.x2) / 2, (r.box.y1 + r.box.y2) / 2), start);
}

QuadTreeNode* CheckArcQuadTree::FindNodeByBox(QuadTreeItem* item, QuadTreeNode* start) const {
  ArcSegmentRecord r;
  if (!GetItemRecord(item, &r)) return nullptr;
  return DescendByBox(r.box, start);
}

int CheckArcQuadTree::Build(const ArcVertexSource* src, const _FRECT& bounds, int m, const ArcSegmentRecord* recs,
                            int cap) {
  layer = src;
  count = m;
  records = recs;
  _FRECT b = bounds;
  if (!Init(b, m + 10, cap) || !root) return 0;
  for (int j = 0; j < m; ++j) {
    QuadTreeItem* item = NewItem();
    if (!item) return 0;
    item->index = j;
    QuadTreeNode* node = FindNode(item, root);
    // When the descent finds no node, the item still has the root to go to.
    AddItem(node ? node : root, item, 1, 1);
  }
  return 1;
}

int CheckArcQuadTree::GetSegmentEnds(const ArcSegmentRecord& r, _FPOINT* a, _FPOINT* b) const {
  _FPOINT p, q;
  if (!layer || !layer->GetArcSegment(r.arc, r.vertex, p, q)) return 0;
  if (a) *a = p;
  if (b) *b = q;
  return 1;
}
