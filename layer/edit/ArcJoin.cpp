// KvtLayer: dissolving a node of two arcs by joining them into one, with the
// attribute agreement rule, joined text fields and the arcs' ID history.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"

namespace {

constexpr const char16_t* kJoinSeparatorKey = u"アーク連結文字セパレーター";
constexpr const char16_t* kIdHistoryField = u"@@ID履歴";
constexpr int kJoinedTextRoom = 8192;
constexpr int kAbsorbedTextRoom = 4096;

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

std::u16string ReadText(KvtDb& table, int field, int row, int room) {
  // The cut falls at the first null; a text that fills the whole room still ends at the string's
  // own terminator.
  std::u16string buffer(static_cast<size_t>(room), u'\0');
  table.GetText(field, row, buffer.data(), room, 1);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

// Level 0 refuses a node that carries attribute values; level 1 arcs whose
// records differ (on the listed fields when there are any).
bool JoinAllowed(KvtLayer& layer, int node, int k, int r, int level, const std::vector<int>* compare) {
  // The levels nest: 0 runs both tests, 1 only the record comparison, 2 and above neither.
  // JoinArcsAtNode passes 2 because it has already compared the records itself.
  if (level <= 0)
    if (KvtDb* nodes = layer.GetDb(KIND_NODE); nodes && nodes->HasData(node)) return false;
  if (level <= 1) {
    KvtDb* arcs = layer.GetDb(KIND_ARC);
    // An arc number past the last record has no row to compare, so the pair passes.
    if (arcs && k <= arcs->GetRecordCount() && r <= arcs->GetRecordCount()) {
      const int diff = compare && !compare->empty() ? arcs->CompareRecordsByFields(k, r, *compare)
                                                    : arcs->CompareRecords(k, r);
      if (diff != 0) return false;
    }
  }
  return true;
}

}  // namespace

// Puts the absorbed arc's history after the kept arc's, so "12" and "7 9" become "12 7 9". It does
// not log the write: JoinArcTexts logs the kept row before calling it. 0 when the field is absent,
// the absorbed arc has no history or the write fails.
int AppendIdHistory(KvtDb& arcs, int kept, int absorbed) {
  const int field = arcs.FindField(kIdHistoryField);
  if (field < 0) return 0;
  const std::u16string from = arcs.GetTextString(field, absorbed);
  if (from.empty()) return 0;
  const std::u16string own = arcs.GetTextString(field, kept);
  const std::u16string joined = own.empty() ? from : own + u" " + from;
  return arcs.SetText(field, kept, joined.c_str()) ? 1 : 0;
}

void LayerEditSteps::JoinArcTexts(KvtLayer& layer, int k, int r, const std::vector<int>* textFields) {
  KvtDb* arcs = layer.GetDb(KIND_ARC);
  if (!arcs) return;
  const bool history = arcs->FindField(kIdHistoryField) >= 0;
  // One log entry ahead of both the text fields and the history, so the recorded state predates
  // every write below. A join that touches neither logs no attribute change.
  if (textFields || history) LogAttrChange(layer, KIND_ARC, k, nullptr);
  if (textFields) {
    const std::u16string separator = layer.GetKeyString(kJoinSeparatorKey, u" ");
    for (int field : *textFields) {
      std::u16string t1 = ReadText(*arcs, field, k, kJoinedTextRoom);
      const std::u16string t2 = ReadText(*arcs, field, r, kAbsorbedTextRoom);
      // The text is extended only when the result stays below the room: with a one-character
      // separator, 4100 and 4089 characters give 8191 and are joined, while one more character
      // leaves the kept arc's text as it was.
      if (t1.size() + t2.size() + separator.size() + 1 < kJoinedTextRoom) t1 += separator + t2;
      arcs->SetText(field, k, t1.c_str());
    }
  }
  AppendIdHistory(*arcs, k, r);
}

int LayerEditSteps::JoinArcs(KvtLayer& layer, int node, int level, int polyFlag, const std::vector<int>* compareFields,
                             const std::vector<int>* textFields) {
  const _NODE* n = NodeView(layer).Live(node);
  // A closed arc is listed with both its ends, such as 5 and -5, which sum to 0.
  if (!n || n->nA != 2 || !n->A || n->A[0] + n->A[1] == 0) return 0;
  return LayerEditSteps::JoinArcPair(layer, node, n->A[0], n->A[1], level, polyFlag, compareFields, textFields);
}

// The sign of an entry tells which end of the arc lies on the node: positive the first vertex,
// negative the last. The arc of e0 survives under its own number; that of e1 is absorbed, reversed
// where the signs require it. Answers the surviving number, or 0 when refused.
int LayerEditSteps::JoinArcPair(KvtLayer& layer, int node, int e0, int e1, int level, int polyFlag,
                                const std::vector<int>* compareFields, const std::vector<int>* textFields) {
  const int k = ArcNumber(e0), r = ArcNumber(e1);
  const _ARC* K = layer.GetArc(k);
  const _ARC* R = layer.GetArc(r);
  if (!K || !R || k == r || !K->AP || !R->AP || K->nAP < 1 || R->nAP < 1) return 0;
  const _NODE* n = NodeView(layer).Live(node);
  const auto list = NodeView(layer).Arcs(node);
  if (!n || std::find(list.begin(), list.end(), e0) == list.end() || std::find(list.begin(), list.end(), e1) == list.end())
    return 0;
  // The far end of the absorbed arc on this node too: a loop, which a join cannot take.
  if ((e1 > 0 ? R->N2 : R->N1) == node) return 0;
  if (!JoinAllowed(layer, node, k, r, level, compareFields)) return 0;
  const int nk = K->nAP, nr = R->nAP;
  // Arcs of 3 and 4 vertices share the one at the node, so the result has 6.
  auto* joined = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(nk + nr - 1)));
  if (!joined) return 0;
  LogNodeChange(layer, node);
  LogArcChange(layer, k);
  LogArcChange(layer, r);
  LayerEditSteps::JoinArcTexts(layer, k, r, textFields);
  // Read before Join runs, since the absorbed arc's record is not used after it.
  const int far = e1 > 0 ? R->N2 : R->N1;
  LogNodeChange(layer, far);
  // The vertex at the dissolved node is written once; K keeps its direction.
  int m = 0;
  // K ends at the node, so R follows it: forwards from vertex 1 if R starts there, otherwise
  // backwards from nr - 2. With nr = 4 the second case adds vertices 2, 1 and 0.
  if (e0 < 0) {
    for (int i = 0; i < nk; ++i) joined[m++] = K->AP[i];
    if (e1 > 0)
      for (int i = 1; i < nr; ++i) joined[m++] = R->AP[i];
    else
      for (int i = nr - 2; i >= 0; --i) joined[m++] = R->AP[i];
  } else {
    // K starts at the node, so R goes in front: forwards without its last vertex, or backwards
    // without its first.
    if (e1 < 0)
      for (int i = 0; i < nr - 1; ++i) joined[m++] = R->AP[i];
    else
      for (int i = nr - 1; i >= 1; --i) joined[m++] = R->AP[i];
    for (int i = 0; i < nk; ++i) joined[m++] = K->AP[i];
  }
  const int32_t now = Now();
  // The buffer is released here only when the join is refused.
  if (!ArcView(layer).Join(node, e0, e1, joined, m)) {
    std::free(joined);
    return 0;
  }
  if (far >= 1 && far <= NodeView(layer).Count()) ElementTables(layer).StampNode(far, now);
  // A node with other arcs stays.
  if (NodeView(layer).Live(node)) ElementTables(layer).StampNode(node, now);
  if (polyFlag) LayerEditSteps::DropArcFromBoundaries(layer, r);
  ElementTables(layer).StampArc(k, now);
  UpdateArcPoint(layer, k);
  layer.SetModified(TRUE);
  return k;
}

void LayerEditSteps::DropArcFromBoundaries(KvtLayer& layer, int arc) {
  int found = 0;
  // Runs from the highest polygon down and stops once two boundaries have lost the arc.
  for (int id = ElementTables(layer).pols.count; id >= 1 && ElementTables(layer).pols.rec && found < 2; --id) {
    _POL& pol = ElementTables(layer).pols.rec[id];
    if (pol.Status != 1 || !pol.PBA) continue;
    for (int i = 0; i < pol.nPBA; ++i) {
      if (ArcNumber(pol.PBA[i]) != arc) continue;
      LogPolChange(layer, id);
      // Closes the gap and keeps the order of the rest: with 5 entries and i = 1, the last 3 move
      // down by one.
      std::memmove(pol.PBA + i, pol.PBA + i + 1, sizeof(int32_t) * static_cast<size_t>(pol.nPBA - i - 1));
      --pol.nPBA;
      pol.TM = Now();
      ++found;
      break;
    }
  }
}
