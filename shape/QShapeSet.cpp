// The quick-shape set: registry, project link, the element list and its
// changes with undo steps, the merge of a sent set, boxes and frames.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "coord/CoordInfo.h"
#include "doc/KvtIdRegistry.h"
#include "shape/QShape.h"
#include "util/EngineServices.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxSysInfo.h"

namespace {

// Keeps the ordered list of shapes and its links to the project. A set enters the registry on
// construction and leaves it on destruction, so it can be found by id in between. Positions in the
// list start at 1. Changes with undo record an old element before it goes and a new one once it is
// in place, while the NoUndo forms skip the recording. A merge moves elements in from another set
// through these same methods, and the common box of the elements can be turned into a coordinate
// frame.
KvtIdRegistry<KvtQShape>& Registry() {
  static KvtIdRegistry<KvtQShape> registry;
  return registry;
}

constexpr unsigned kNotifyQShape = 7;

bool Refused(const QShapeElm* e) { return !e || e->Type < 1 || (e->IsV() && !e->IsLive()); }

}  // namespace

KVT_IMPLEMENT_DYNCREATE(KvtQShape, KvtBase)

const KvtQShapeServices& KvtQShapeGetServices() {
  if (const KvtQShapeServices* services = EngineGetServices().QShape) return *services;
  EngineServiceMissing("QShape");
  static const KvtQShapeServices none;
  return none;
}

KvtQShape::KvtQShape() {
  // The id comes first because the title is built from it. The base SetModified is called
  // directly, since this class's own would send a notification about a set still being built.
  m_nId = Registry().Register(this);
  m_strTitle = HxFormat(u"%s-%d", HxIsJapanese() ? u"クイックシェイプ" : u"QuickShape", m_nId);
  m_defaultTitle = m_strTitle;
  KvtBase::SetModified(FALSE);
}

// A renamed set has content even with no elements. The comparison uses the title made at
// construction, which SetId does not renumber.
bool KvtQShape::HasContent() const { return !m_elements.empty() || Type > 0 || GetTitle() != m_defaultTitle; }

KvtQShape::~KvtQShape() { Registry().Remove(this); }

void KvtQShape::SetId(int id) {
  if (id != m_nId) Registry().ChangeId(this, id);
  KvtBase::SetId(id);
}

KvtQShape* KvtQShape::FromId(int id) { return Registry().Find(id); }
int KvtQShape::GetRegistryCount() { return Registry().GetCount(); }
int KvtQShape::GetAllRegistered(std::vector<KvtQShape*>& out) { return Registry().GetAll(out); }

void KvtQShape::SetMgr(KvtMgr* mgr) {
  KvtBase::SetMgr(mgr);
  if (!mgr) return;
  const KvtQShapeServices& services = KvtQShapeGetServices();
  _COORDINFO block = ZeroCoordInfo();
  if (!services.BaseFrame || !services.BaseFrame(mgr, block)) return;
  CoordInfo frame;
  frame.SetData(block);
  Std = frame.IsJgd();
  Type = frame.IsRectNoKei() ? 4 : frame.GetType();
  Kei = frame.GetRectKei();
  Zone = frame.GetUtmZone();
}

void KvtQShape::SetModified(BOOL modified) { SetModifiedAndNotify(modified, kNotifyQShape, GetId()); }

void KvtQShape::GetCoordInfo(_COORDINFO& out) const {
  // Defaults go in first, then the fields are brought into range: a negative Type, Kei or Zone
  // becomes 0 instead of wrapping to a large unsigned number, and a Type of 300 becomes 255.
  GetDefaultCoordInfo(out);
  out.CoordType = static_cast<uint8_t>(std::clamp(Type, 0, 255));
  out.JGD = static_cast<uint8_t>(Std ? 1 : 0);
  out.RectKei = static_cast<uint32_t>(std::max(Kei, 0));
  out.UtmZone = static_cast<uint32_t>(std::max(Zone, 0));
}

std::unique_ptr<KvtQShape> KvtQShape::Duplicate(const KvtQShape& set) {
  // The copy goes through the XML form, so it has its own id from the constructor and lacks the
  // entries that are not live.
  HxMemFile file;
  const_cast<KvtQShape&>(set).WriteBinary(&file, nullptr, nullptr);
  const uint8_t zeros[2] = {0, 0};
  file.Write(zeros, 2);
  // ReadBinary starts at the current position and fails at the end of the file, so the rewind is
  // needed.
  file.SeekToBegin();
  auto copy = std::make_unique<KvtQShape>();
  if (!copy->ReadBinary(&file, nullptr, nullptr)) return nullptr;
  return copy;
}

// ---- the list ---------------------------------------------------------------------------------

QShapeElm* KvtQShape::GetEntry(int i) const {
  // Even a position in range can give null, because InsertElmNoUndo may fill a gap with empty
  // entries.
  if (i < 1 || i > GetElmCount()) return nullptr;
  return m_elements[static_cast<size_t>(i - 1)].get();
}

QShapeElm* KvtQShape::GetElm(int i) const {
  QShapeElm* e = GetEntry(i);
  return e && e->IsLive() ? e : nullptr;
}

bool KvtQShape::AppendRead(std::unique_ptr<QShapeElm> element) {
  // Reading takes dead elements too and neither records nor notifies; at the cap the element is
  // destroyed with the parameter.
  if (GetElmCount() >= kQShapeMaxEntries) return false;
  m_elements.push_back(std::move(element));
  return true;
}

int KvtQShape::RecordUndoElm(int i) {
  KvtMgr* mgr = GetMgr();
  const KvtQShapeServices& services = KvtQShapeGetServices();
  return mgr && services.RecordElm ? services.RecordElm(mgr, i) : 0;
}

int KvtQShape::RecordUndoAdd(int i) {
  KvtMgr* mgr = GetMgr();
  const KvtQShapeServices& services = KvtQShapeGetServices();
  return mgr && services.RecordAdd ? services.RecordAdd(mgr, i) : 0;
}

int KvtQShape::AddElm(std::unique_ptr<QShapeElm> element) {
  // The element was passed by value, so a refused one is gone when this returns 0.
  if (Refused(element.get()) || GetElmCount() >= kQShapeMaxEntries) return 0;
  m_elements.push_back(std::move(element));
  RecordUndoAdd(GetElmCount());
  SetModified(TRUE);
  return 1;
}

int KvtQShape::ReplaceElm(int i, std::unique_ptr<QShapeElm> element) {
  if (i < 1 || i > GetElmCount()) return 0;
  // The old element must be recorded while it is still in the slot, the new one after it has taken
  // the slot.
  RecordUndoElm(i);
  m_elements[static_cast<size_t>(i - 1)] = std::move(element);
  RecordUndoAdd(i);
  SetModified(TRUE);
  return 1;
}

int KvtQShape::RemoveElm(int i, int del, std::unique_ptr<QShapeElm>* kept) {
  if (i < 1 || i > GetElmCount()) return 0;
  RecordUndoElm(i);
  return RemoveElmNoUndo(i, del, kept);
}

int KvtQShape::MoveElmToEnd(int i) {
  if (i < 1 || i > GetElmCount()) return 0;
  RecordUndoElm(i);
  // Moved out first, so the erase removes an empty pointer and shifts the later entries down. With
  // A, B, C and i = 1 the list becomes B, C, A, and undo is given 1 before the change and 3 after
  // it.
  auto e = std::move(m_elements[static_cast<size_t>(i - 1)]);
  m_elements.erase(m_elements.begin() + (i - 1));
  m_elements.push_back(std::move(e));
  RecordUndoAdd(GetElmCount());
  SetModified(TRUE);
  return 1;
}

int KvtQShape::MoveElmToStart(int i) {
  if (i < 1 || i > GetElmCount()) return 0;
  RecordUndoElm(i);
  auto e = std::move(m_elements[static_cast<size_t>(i - 1)]);
  m_elements.erase(m_elements.begin() + (i - 1));
  m_elements.insert(m_elements.begin(), std::move(e));
  RecordUndoAdd(1);
  SetModified(TRUE);
  return 1;
}

int KvtQShape::InsertElmNoUndo(int i, std::unique_ptr<QShapeElm> element) {
  if (Refused(element.get())) return 0;
  const size_t at = static_cast<size_t>(std::max(i, 1) - 1);
  if (at >= static_cast<size_t>(kQShapeMaxEntries)) return 0;
  // A position past the end is reached through empty entries: with two elements and i = 5, at is
  // 4, two nulls are added and the element becomes entry 5.
  if (at > m_elements.size()) m_elements.resize(at);
  m_elements.insert(m_elements.begin() + static_cast<ptrdiff_t>(at), std::move(element));
  SetModified(TRUE);
  return 1;
}

int KvtQShape::RemoveElmNoUndo(int i, int del, std::unique_ptr<QShapeElm>* kept) {
  if (i < 1 || i > GetElmCount()) return 0;
  auto e = std::move(m_elements[static_cast<size_t>(i - 1)]);
  m_elements.erase(m_elements.begin() + (i - 1));
  // Kept only for a caller that takes it; nobody else can own it.
  if (!del && kept) *kept = std::move(e);
  SetModified(TRUE);
  return 1;
}

int KvtQShape::AddElmNoUndo(std::unique_ptr<QShapeElm> element) {
  if (Refused(element.get()) || GetElmCount() >= kQShapeMaxEntries) return 0;
  m_elements.push_back(std::move(element));
  SetModified(TRUE);
  return 1;
}

int KvtQShape::ReplaceElmNoUndo(int i, std::unique_ptr<QShapeElm> element) {
  if (i < 1 || i > GetElmCount()) return 0;
  m_elements[static_cast<size_t>(i - 1)] = std::move(element);
  SetModified(TRUE);
  return 1;
}

int KvtQShape::AddElmCopy(const QShapeElm& element) {
  if (element.Type <= 0 || (element.IsV() && !element.IsLive()) || GetElmCount() >= kQShapeMaxEntries) return 0;
  m_elements.push_back(element.CopyNew());
  RecordUndoAdd(GetElmCount());
  SetModified(TRUE);
  return 1;
}

void KvtQShape::RemoveAllElms() { m_elements.clear(); }

int KvtQShape::HasElements() const { return CountElements() > 0 ? 1 : 0; }

int KvtQShape::CountElements() const {
  int n = 0;
  for (int i = 1; i <= GetElmCount(); ++i)
    if (GetElm(i)) ++n;
  return n;
}

// ---- merge ------------------------------------------------------------------------------------

namespace {
// The uID alone makes no match; elements of different Type stay separate even when their uID is
// equal.
struct PartnerKey {
  int64_t uid;
  int32_t type;
  bool operator==(const PartnerKey& o) const { return uid == o.uid && type == o.type; }
};
struct PartnerHash {
  size_t operator()(const PartnerKey& k) const {
    return std::hash<int64_t>()(k.uid) ^ (std::hash<int32_t>()(k.type) * 0x9E3779B97F4A7C15ull);
  }
};
}  // namespace

// Moves the live elements out of source and empties it. With neither bit 1 nor bit 2 in flags they
// are appended. Otherwise an element replaces the held one of the same uID and Type: bit 1 alone
// takes it regardless of age, while bit 2 asks for a later uTm, also when both bits are set.
// Returns the number taken.
int KvtQShape::MergeElements(KvtQShape* source, int flags) {
  if (!source || source == this || source->GetElmCount() == 0) return 0;
  const int n = GetElmCount();
  // The held entries 1..n by (uID, Type), first match; replacements keep
  // their position, so the index stays true through the merge.
  std::unordered_map<PartnerKey, int, PartnerHash> partners;
  if (flags & 3) {
    partners.reserve(static_cast<size_t>(n));
    for (int j = 1; j <= n; ++j)
      if (const QShapeElm* q = GetEntry(j); q && q->Type > 0) partners.emplace(PartnerKey{q->uID, q->Type}, j);
  }
  int taken = 0;
  for (int i = 1; i <= source->GetElmCount(); ++i) {
    if (!source->GetElm(i)) continue;
    std::unique_ptr<QShapeElm>& slot = source->m_elements[static_cast<size_t>(i - 1)];
    if (!(flags & 3)) {
      if (AddElm(std::move(slot))) ++taken;
      continue;
    }
    auto it = partners.find(PartnerKey{slot->uID, slot->Type});
    // Elements appended during the merge are not added to the index, so two sent elements with the
    // same key and no held partner are both appended.
    if (it == partners.end()) {
      if (AddElm(std::move(slot))) ++taken;
      continue;
    }
    const QShapeElm* q = GetEntry(it->second);
    // The sent element must be strictly later: against a held uTm of 10, a sent 10 is left and 11
    // replaces it. Since q is fetched anew, a second match is compared with the first replacement.
    if ((flags & 2) && !(q && slot->uTm > q->uTm)) continue;
    ReplaceElm(it->second, std::move(slot));
    ++taken;
  }
  // What was not taken goes with the source's entries.
  for (int i = source->GetElmCount(); i >= 1; --i) source->RemoveElmNoUndo(i, 1);
  return taken;
}

// ---- boxes and frames -------------------------------------------------------------------------

int KvtQShape::GetElmBounds(int i, _FRECT& out) const {
  const QShapeElm* e = GetEntry(i);
  if (!e || e->Type < 1) return 0;
  if (!e->GetBounds(out)) return 0;
  if (!e->IsV()) return 1;
  // 2 is a QShapeV whose box has width or height, 1 one whose box is a single point; the other
  // classes returned 1 above.
  return out.x2 > out.x1 || out.y2 > out.y1 ? 2 : 1;
}

int KvtQShape::GetBounds(_FRECT& out) const {
  // The result is the number of entries with a box; when it is 0, out is left as it was. The first
  // box starts the union, so no invented start value can widen it.
  int count = 0;
  for (int i = 1; i <= GetElmCount(); ++i) {
    _FRECT r;
    if (GetElmBounds(i, r) <= 0) continue;
    if (count++ == 0) {
      out = r;
      continue;
    }
    out.x1 = std::min(out.x1, r.x1);
    out.y1 = std::min(out.y1, r.y1);
    out.x2 = std::max(out.x2, r.x2);
    out.y2 = std::max(out.y2, r.y2);
  }
  return count;
}

int KvtQShape::MakeCoordInfo(_COORDINFO& out) const {
  _FRECT b;
  if (!GetBounds(b)) return 0;
  CoordInfo defaults;
  _COORDINFO block;
  defaults.CopyCoordInfo(block);
  block.JGD = static_cast<uint8_t>(Std ? std::clamp(Std, 0, 255) : 1);
  // When Type is neither 1 nor 2 the box decides: x within 120 to 150 and y within 20 to 50 is
  // taken as degrees. A box around 139.7, 35.6 passes, one around 1200, 3500 does not.
  const bool degrees = Type == 2 || (Type != 1 && b.x1 >= 120 && b.x2 <= 150 && b.y1 >= 20 && b.y2 <= 50);
  if (degrees) {
    const double m = 1.0 / 60.0;
    block.CoordType = 2;
    // Corners go outward to whole minutes: 139.755 is minute 8385.3, so as x1 it becomes 8385 / 60
    // = 139.75 and as x2 8386 / 60, about 139.7667.
    block.DegQP[0].x = std::floor(b.x1 / m) * m;
    block.DegQP[0].y = std::floor(b.y1 / m) * m;
    block.DegQP[2].x = std::ceil(b.x2 / m) * m;
    block.DegQP[2].y = std::ceil(b.y2 / m) * m;
    block.HorizontalPixel = 100000;
    block.VerticalPixel = 100000;
  } else {
    block.CoordType = 1;
    // Corners go outward to whole hundreds: 1234 becomes 1200 as a lower and 1300 as an upper
    // bound, and a lower bound of -50 becomes -100.
    block.RectQP[0].x = std::floor(b.x1 / 100) * 100;
    block.RectQP[0].y = std::floor(b.y1 / 100) * 100;
    block.RectQP[2].x = std::ceil(b.x2 / 100) * 100;
    block.RectQP[2].y = std::ceil(b.y2 / 100) * 100;
    if (Kei > 0) block.RectKei = static_cast<uint32_t>(Kei);
  }
  CoordInfo frame;
  frame.SetData(block);
  frame.CopyCoordInfo(out);
  return 1;
}

RenderParams* KvtQShape::FindRenderParams() const {
  const KvtQShapeServices& services = KvtQShapeGetServices();
  return services.FindRenderParams ? services.FindRenderParams(GetMgr(), GetTitle()) : nullptr;
}
