// Extraction of a layer by an area ring: by the rectangle of its first and
// third points, or as the compact copy of the elements the area selects
// (or does not select), fitted to the area's box. The polygon-exact mode
// needs the overlay engine and answers null until it is built.
#include <atomic>
#include <chrono>
#include <map>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/ops/WholeLayerOps.h"
#include "util/HxLog.h"

namespace {

// Unions travel through a compact copy as two temporary fields per table:
// each member's union number and a 1 on the union's pilot.
struct UnionStash {
  std::u16string member, pilot;
};

UnionStash StashUnions(KvtLayer& layer) {
  const long long tick = std::chrono::steady_clock::now().time_since_epoch().count() / 16000000;
  UnionStash s{u"@@M", u"@@P"};
  const std::string n = std::to_string(tick % 10000);
  for (char c : n) {
    s.member += static_cast<char16_t>(c);
    s.pilot += static_cast<char16_t>(c);
  }
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) {
    KvtDb* db = layer.GetDb(kind);
    if (!db || !layer.AnyUnion(kind)) continue;
    db->AddFieldNamed(1, s.member.c_str(), 0, 10);
    db->AddFieldNamed(1, s.pilot.c_str(), 0, 2);
    const int fm = db->FindField(s.member.c_str()), fp = db->FindField(s.pilot.c_str());
    if (fm < 0 || fp < 0) continue;
    for (int u = 1; u <= layer.GetTableCount(kind + 20); ++u) {
      if (!layer.GetUnion(kind, u)) continue;
      HxArray<int> members;
      layer.GetUnionMembers(kind, u, members);
      for (int i = 0; i < members.GetSize(); ++i) db->SetInt(fm, members[i], u);
      if (const int pilot = layer.GetUnionPilot(kind, u, 0); pilot > 0) db->SetInt(fp, pilot, 1);
    }
  }
  return s;
}

void DropStash(KvtLayer& layer, const UnionStash& s) {
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind)
    if (KvtDb* db = layer.GetDb(kind))
      for (const std::u16string* name : {&s.member, &s.pilot})
        if (const int f = db->FindField(name->c_str()); f >= 0) db->DeleteField(f);
}

void RestoreUnions(KvtLayer& target, KvtLayer& source, const UnionStash& s) {
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) {
    KvtDb* db = target.GetDb(kind);
    const int fm = db ? db->FindField(s.member.c_str()) : -1;
    const int fp = db ? db->FindField(s.pilot.c_str()) : -1;
    if (fm < 0) continue;
    std::map<int, HxArray<int>> groups;
    std::map<int, int> pilots;
    for (int i = 1; i <= target.GetTableCount(kind); ++i) {
      if (!target.IsLive(kind, i, 0)) continue;
      if (const int u = db->GetInt(fm, i, 0); u > 0) {
        groups[u].Add(i);
        if (fp >= 0 && db->GetInt(fp, i, 0) == 1) pilots[u] = i;
      }
    }
    for (auto& [u, ids] : groups) {
      const int made = target.AddUnionFromArray(kind, ids);
      if (made && pilots.count(u)) target.SetUnionPilot(kind, made, pilots[u], 0);
    }
  }
  DropStash(target, s);
  DropStash(source, s);
}

}  // namespace

std::unique_ptr<KvtLayer> ExtractByArea(KvtLayer& layer, const std::vector<_FPOINT>& area, int mode, double minSize,
                                        int options) {
  std::unique_ptr<KvtLayer> out;
  if (mode == 40) {
    if (area.size() < 3) return nullptr;
    const _FPOINT& a = area[0];
    const _FPOINT& c = area[2];
    const _FRECT rect(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
    out.reset(ExtractRect(layer, rect, 1, options & 1, nullptr));
  } else if (mode == 4) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) HxLogPrintA(u"ExtractByArea mode 4: not available in this version");
    return nullptr;
  } else {
    int touching = 0, selectFound = 1;
    double share = -1;
    switch (mode) {
      case 0: break;
      case 1: touching = 1; break;
      case 2: touching = 1, selectFound = 0; break;
      case 3: selectFound = 0; break;
      case 5: touching = 1, share = minSize; break;
      default: return nullptr;
    }
    if (area.size() < 3) return nullptr;
    layer.SaveAllFlags();
    const UnionStash stash = StashUnions(layer);
    ClipKinds kinds;
    _FRECT box(0, 0, 0, 0);
    if (!kinds.SelectInPolygon(layer, area, touching, selectFound, share, box)) {
      // Nothing found: the copy is empty, not whatever was selected before.
      for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) layer.ChangeKindFlags(kind, ELEM_SELECTED, 0);
    }
    for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
      if (const _POL* p = layer.GetPol(i, 0); p && (p->Flag & ELEM_SELECTED))
        for (int k = 0; k < p->nPBA && p->PBA; ++k) layer.ChangeFlags(KIND_ARC, ArcNumber(p->PBA[k]), 0, ELEM_SELECTED);
    out.reset(layer.CopyCompact());
    if (out) {
      RestoreUnions(*out, layer, stash);
      ApplyClipFrame(*out, box, options & 1, nullptr);
    } else {
      DropStash(layer, stash);
    }
    layer.RestoreAllFlags();
  }
  if (!out) return nullptr;
  out->Pack();
  out->SetTitle(layer.GetTitle());
  out->SetUntitled(TRUE);
  out->SetPathName(u"");
  return out;
}
