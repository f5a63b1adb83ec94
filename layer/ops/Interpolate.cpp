/*
 * Builds a layer lying part way between two others by pairing elements through the text of a key
 * field and blending their positions. CorrespondByKey fills a map from IDs of the first layer to
 * IDs of the second; InterpolateLayers walks such a map once for points and once for arcs,
 * creating each element in a new layer and copying the first layer's record onto it. Paired arcs
 * may differ in vertex count, so MeasuredArc puts both on a common scale, the fraction of their
 * own length, and the vertices of both are merged along it.
 */
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/measure/Areas.h"
#include "layer/ops/Interpolate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxArray.h"
#include "util/HxProgress.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

namespace {

int FieldByName(const KvtDb& table, const std::u16string& name) {
  for (int f = 0; f < table.GetFieldCount(); ++f)
    if (table.GetFieldName(f) && HxEqualsNoCase(table.GetFieldName(f), name)) return f;
  return -1;
}

std::u16string KeyText(KvtDb& table, int field, int record) {
  char16_t buf[1024] = {};
  table.GetText(field, record, buf, 1024, 0);
  return buf;
}

bool LiveElement(const KvtLayer& layer, int kind, int id) {
  return kind == KIND_ARC ? layer.GetArc(id) != nullptr : layer.GetPnt(id) != nullptr;
}

// An arc's vertices with the distance of each from its start (metres).
struct MeasuredArc {
  std::vector<_FPOINT> v;
  std::vector<double> at;
  double length = 0;
  bool Load(const KvtLayer& layer, int id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !a->AP || a->nAP < 2) return false;
    v.assign(a->AP, a->AP + a->nAP);
    HxArray<double> segs;
    double total = 0;
    GetArcLength(layer, id, total, &segs);
    at.assign(1, 0.0);
    // A segment without a measured length counts as zero, so that `at` has exactly one entry per
    // vertex and both vectors can share an index.
    for (int k = 0; k + 1 < a->nAP; ++k) at.push_back(at.back() + (k < segs.GetSize() ? segs[k] : 0.0));
    length = at.back();
    // An arc without length is refused because the stations are found by dividing by it.
    return length > 0;
  }
  // The point at the fraction of the length; beyond an end, that end.
  _FPOINT AtFraction(double f) const {
    const double d = std::clamp(f, 0.0, 1.0) * length;
    // Finds the first vertex strictly beyond d, so k is the last one at or before it; at[0] is 0,
    // so k cannot fall below 0. With distances 0, 10, 30 and f 0.5, d is 15, k is 1 and t is 5 /
    // 20 = 0.25.
    auto it = std::upper_bound(at.begin(), at.end(), d);
    if (it == at.end()) return v.back();
    const size_t k = static_cast<size_t>(it - at.begin()) - 1;
    const double seg = at[k + 1] - at[k], t = seg > 0 ? (d - at[k]) / seg : 0;
    return _FPOINT(v[k].x + t * (v[k + 1].x - v[k].x), v[k].y + t * (v[k + 1].y - v[k].y));
  }
};

struct Station {
  double fraction;
  int vertex;
  int second;  // 0 a station of the first arc, 1 of the second
};

}  // namespace

int CorrespondByKey(KvtLayer& first, KvtLayer& second, int kind, const std::u16string& field,
                    std::map<int, int>& pairs) {
  pairs.clear();
  KvtDb* ta = first.GetDb(kind);
  KvtDb* tb = second.GetDb(kind);
  const int fa = ta ? FieldByName(*ta, field) : -1, fb = tb ? FieldByName(*tb, field) : -1;
  if (fa < 0 || fb < 0) return 0;
  std::map<std::u16string, int> keys;
  // emplace keeps the first entry for a text, so counting down makes the highest ID win: of IDs 3
  // and 7 with equal text, 7 is stored and 3 ignored. Several elements of the first layer may
  // still share one partner.
  for (int id = second.GetTableCount(kind); id >= 1; --id)
    if (LiveElement(second, kind, id)) keys.emplace(KeyText(*tb, fb, id), id);
  if (keys.empty()) return 0;
  for (int id = first.GetTableCount(kind); id >= 1; --id) {
    if (!LiveElement(first, kind, id)) continue;
    auto it = keys.find(KeyText(*ta, fa, id));
    if (it != keys.end()) pairs.emplace(id, it->second);
  }
  return static_cast<int>(pairs.size());
}

KvtLayer* InterpolateLayers(KvtLayer& first, KvtLayer& second, double weight, const std::u16string* field,
                            int options, HxProgress* progress, std::u16string* message) {
  if (!field) return nullptr;
  std::unique_ptr<KvtLayer> r(Dup(first, KvtLayer::kDupEmpty));
  if (!r) return nullptr;
  char pct[16];
  // The weight becomes a percentage of at least three digits, so 0.25 gives "_025".
  std::snprintf(pct, sizeof pct, "_%03d", HxRound(weight * 100));
  r->SetTitle(first.GetTitle() + u"_" + second.GetTitle() + std::u16string(pct, pct + std::char_traits<char>::length(pct)));
  r->SetPathName(u"");
  const double w = weight;
  std::map<int, int> pairs;
  if (options & kInterpolatePoints) {
    if (!CorrespondByKey(first, second, KIND_PNT, *field, pairs)) {
      if (message) *message += u"ポイント:該当フィールド、対応要素なし\r\n";
    } else {
      int n = 0;
      KvtDb* from = first.GetDb(KIND_PNT);
      KvtDb* to = r->GetDb(KIND_PNT);
      for (auto [a, b] : pairs) {
        // A stop leaves only this loop: the points already made stay in the result and the arcs
        // are still tried.
        if (progress && progress->Step(++n, static_cast<int>(pairs.size()))) break;
        const _FPOINT pa = first.GetPnt(a)->GetP(), pb = second.GetPnt(b)->GetP();
        const _FPOINT p((1 - w) * pa.x + w * pb.x, (1 - w) * pa.y + w * pb.y, (1 - w) * pa.z + w * pb.z);
        const int id = LayerEditSteps::NewPnt(*r, 1, &p, -999);
        if (id && from && to) to->CopyRecord(id, a, from);
      }
    }
  }
  if (options & kInterpolateArcs) {
    if (!CorrespondByKey(first, second, KIND_ARC, *field, pairs)) {
      if (message) *message += u"アーク:該当フィールド、対応要素なし\r\n";
    } else {
      int n = 0;
      KvtDb* from = first.GetDb(KIND_ARC);
      KvtDb* to = r->GetDb(KIND_ARC);
      for (auto [a, b] : pairs) {
        if (progress && progress->Step(++n, static_cast<int>(pairs.size()))) break;
        MeasuredArc ma, mb;
        if (!ma.Load(first, a) || !mb.Load(second, b)) continue;
        std::vector<Station> st;
        for (size_t k = 0; k + 1 < ma.v.size(); ++k) st.push_back({ma.at[k] / ma.length, static_cast<int>(k), 0});
        // Both arcs get a station at exactly 0 and one at exactly 1, so start is always blended
        // with start and end with end.
        st.push_back({1.0, static_cast<int>(ma.v.size()) - 1, 0});
        for (size_t k = 0; k + 1 < mb.v.size(); ++k) st.push_back({mb.at[k] / mb.length, static_cast<int>(k), 1});
        st.push_back({1.0, static_cast<int>(mb.v.size()) - 1, 1});
        // Stability keeps the first arc's station ahead at equal fractions, so that one survives
        // the duplicate test below. Stations 0, 0.5, 1 and 0, 0.25, 1 merge into four vertices: 0,
        // 0.25, 0.5, 1.
        std::stable_sort(st.begin(), st.end(), [](const Station& x, const Station& y) { return x.fraction < y.fraction; });
        HxArray<_FPOINT> out;
        double last = -1;
        for (const Station& s : st) {
          if (std::fabs(s.fraction - last) < 1e-10) continue;
          // The arc that owns the station gives its vertex unchanged; the other is measured at the
          // same fraction. With w 0.25, x values 100 and 200 blend to 125.
          const _FPOINT p = s.second ? ma.AtFraction(s.fraction) : ma.v[static_cast<size_t>(s.vertex)];
          const _FPOINT q = s.second ? mb.v[static_cast<size_t>(s.vertex)] : mb.AtFraction(s.fraction);
          out.Add(_FPOINT((1 - w) * p.x + w * q.x, (1 - w) * p.y + w * q.y, 0.0));
          last = s.fraction;
        }
        const int id = LayerEditSteps::AddArcFromArray(*r, out, 0);
        if (id && from && to) to->CopyRecord(id, a, from);
      }
    }
  }
  // On the null return the unique_ptr frees the empty layer; otherwise release hands it to the
  // caller.
  if (!r->AnyArc() && !r->AnyPoint()) return nullptr;
  return r.release();
}
