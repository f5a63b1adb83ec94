/*
 * Holds the layer's own state: its identity in a process-wide registry, title, access rights,
 * options, display records, and the bounding boxes of arcs and polygons. Attribute tables are
 * separate objects with titles, locks and modified flags of their own, so a change to the layer is
 * passed on to the tables that exist, and MakeTable gives a later one the same state. Rights are
 * granted only when both the owning project and the layer agree. Most setters compare first and
 * mark the layer modified only on a real change.
 */
#include "layer/KvtLayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "layer/EntryCheckSlot.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerDbLink.h"
#include "layer/LayerSpatialIndex.h"
#include "layer/SplineFitMap.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"

KVT_IMPLEMENT_DYNCREATE(KvtLayer, KvtBase)

namespace {

// Set at start-up, read by every new layer (possibly on another thread).
std::atomic<int> g_defaultPackOnLoad{0};

// The kind word of a table index 0..3 in the table titles.
const char16_t* TableKindWord(int index) {
  // Neither list is guarded against a bad index, so callers must keep to 0..3.
  static const char16_t* const ja[4] = {u"ノード", u"アーク", u"ポリゴン", u"ポイント"};
  static const char16_t* const en[4] = {u"Node", u"Arc", u"Polygon", u"Point"};
  return HxIsJapanese() ? ja[index] : en[index];
}

}  // namespace

void _FIELDROLES::Reset() { *this = _FIELDROLES(); }

KvtIdRegistry<KvtLayer>& KvtLayer::GetLayerRegistry() {
  // Made on first use, so a layer built during static initialisation still finds it ready.
  static KvtIdRegistry<KvtLayer> registry;
  return registry;
}

KvtLayer* KvtLayer::FromId(int id) { return GetLayerRegistry().Find(id); }
int KvtLayer::IsRegistered(const KvtLayer* layer) { return GetLayerRegistry().IsRegistered(layer) ? 1 : 0; }
int KvtLayer::GetLayerCount() { return GetLayerRegistry().GetCount(); }
int KvtLayer::GetAllLayers(std::vector<KvtLayer*>& layers) { return GetLayerRegistry().GetAll(layers); }
// The leading :: reaches the free function; without it the method would call itself without end.
void KvtLayer::SetDefaultCoordInfo(const _COORDINFO& block) { ::SetDefaultCoordInfo(block); }
void KvtLayer::GetDefaultCoordInfo(_COORDINFO& block) { ::GetDefaultCoordInfo(block); }
void KvtLayer::SetDefaultPackOnLoad(int value) { g_defaultPackOnLoad = value; }
int KvtLayer::GetDefaultPackOnLoad() { return g_defaultPackOnLoad; }

KvtLayer::KvtLayer() {
  // The CoordInfo base has already taken the process-wide default frame.
  m_nId = GetLayerRegistry().Register(this);
  // A change serial of its own from the start: no two layers of the process,
  // alive at once or one after the other, share one, so that what a reader
  // keeps of a layer by its serial never serves another that took its place.
  RenewChangeSerial();
  // Set directly and not through SetTitle, which would count as a retitling and give the tables
  // derived titles.
  m_strTitle = HxFormat(u"%s%d", HxIsJapanese() ? u"レイヤー" : u"Layer", m_nId);
  m_bPackOnLoad = g_defaultPackOnLoad;
}

KvtLayer::~KvtLayer() {
  // Done while the elements and tables still exist, since the service is handed the whole layer.
  if (IsServerBound()) KvtLayerGetServices().ReleaseFromServer(*this);
  // Taken out before anything is freed, so that a lookup by id does not hand out a layer that is
  // half gone.
  GetLayerRegistry().Remove(this);
  if (HasElementStore()) {
    FreeElements();
    DeleteTables();
  }
  m_pBkImage.reset();
  m_Bulk.Take(nullptr, 0);
  if (HasElementStore()) {
    Store().mesh.Free();
    Store().splineFits.reset();
  }
  DropCover(0);
}

void KvtLayer::SetId(int id) {
  if (id == m_nId) return;
  // The registry is changed while m_nId still holds the old id; the field follows.
  GetLayerRegistry().ChangeId(this, id);
  m_nId = id;
}

void KvtLayer::SetTitle(const std::u16string& title) {
  // Kept because the base call replaces m_strTitle, and the old title is needed to recognise the
  // table titles derived from it.
  const std::u16string old = m_strTitle;
  KvtBase::SetTitle(title);
  m_bTablesRetitled = true;
  for (int index = 0; index < 4; ++index) {
    KvtDb* table = StoreRead().tables.Peek(index);
    if (!table) continue;  // made later under the new title
    const std::u16string word = TableKindWord(index);
    const std::u16string current = DbTitle(table);
    // A table keeps its title only if that is non-empty, marked fixed and not the one derived from
    // the old title. When "Layer7" becomes "Roads", "Layer7-Arc" turns into "Roads-Arc", a fixed
    // "Owners" stays, and an "Owners" that is not fixed is replaced.
    const bool keep = !current.empty() && current != old + u"-" + word && StoreRead().tables.IsTitleFixed(index) == 1;
    if (!keep) DbRetitle(table, m_strTitle + u"-" + word);
  }
}

// Builds the table in a strict order: title, records and locks first, then the modified flag is
// cleared, and only then are the layer and the project attached. The caller owns the result.
std::unique_ptr<KvtDb> KvtLayer::MakeTable(int index) const {
  const int kind = LayerKindByIndex(index);
  auto table = std::make_unique<KvtDb>();
  // Until SetTitle has been called the title stays empty. The index test also guards
  // TableKindWord, which has words for 0..3 only.
  table->KvtBase::SetTitle(m_bTablesRetitled && index < 4 ? m_strTitle + u"-" + TableKindWord(index) : u"");
  // Filled before the table knows its layer, so that nothing reaches back
  // into the set that is making it.
  table->ReserveMore(2);
  if (index < 4) table->SetRecordCount(std::max(0, GetTableCount(kind)));
  // Replays the locks set on the layer before this table existed. The codes 0, 1 and 2 are those
  // SetEditLock, SetEditLock2 and SetLockFlags give to DbApplyLock.
  for (const auto& [which, level, value] : m_dbLocks) {
    if (which == 0) table->SetEditLock(level, value);
    else if (which == 1) table->SetEditLock2(level, value);
    else table->SetLockFlags(level, value);
  }
  // Filling the table must not count as an edit, or IsModified would report the layer changed just
  // because a table was made.
  table->KvtBase::SetModified(FALSE);
  table->SetLayer(Store().dbOwner.get(), kind);
  table->SetMgr(GetMgr());
  return table;
}

// An edit in one table is enough to make the layer modified, even when its own flag is clear.
BOOL KvtLayer::IsModified() const {
  if (KvtBase::IsModified()) return TRUE;
  for (KvtDb* table : StoreRead().tables.All())
    if (table && DbIsModified(table)) return TRUE;
  return FALSE;
}

void KvtLayer::SetModified(BOOL modified) { SetModifiedAndNotify(modified, 2, m_nId); }

void KvtLayer::ClearModified() {
  SetModified(FALSE);
  // IsModified asks the tables too, so clearing the layer's flag alone would leave it reporting a
  // change.
  for (KvtDb* table : StoreRead().tables.All())
    if (table) DbClearModified(table);
}

namespace {

// The owner project's answer first, unless the layer's rights stand alone.
BOOL ProjectAllows(const KvtLayer& layer, int check, int level) {
  if (layer.GetAccessFlags() & KvtAccessSelfOnly) return TRUE;
  KvtMgr* project = layer.GetMgr();
  // Without a project there is nobody to object, and the decision rests with the layer's own
  // check.
  return project ? KvtLayerGetServices().ProjectCheck(project, check, level) : TRUE;
}

}  // namespace

BOOL KvtLayer::IsEditable(int level) const {
  // The project can refuse but not grant alone: after its yes, the base class must agree as well.
  // The checks below follow the same pattern.
  return ProjectAllows(*this, kLayerCheckEditable, level) && KvtBase::IsEditable(level);
}
BOOL KvtLayer::IsEditable2(int level) const {
  return ProjectAllows(*this, kLayerCheckEditable2, level) && KvtBase::IsEditable2(level);
}
BOOL KvtLayer::CheckViewLevel(int level) const {
  return ProjectAllows(*this, kLayerCheckView, level) && KvtBase::CheckViewLevel(level);
}
BOOL KvtLayer::CheckEditLevel(int level) const {
  return ProjectAllows(*this, kLayerCheckEdit, level) && KvtBase::CheckEditLevel(level);
}
BOOL KvtLayer::CheckEditLevel2(int level) const {
  return ProjectAllows(*this, kLayerCheckEdit2, level) && KvtBase::CheckEditLevel2(level);
}
BOOL KvtLayer::CheckAdminLevel(int level) const {
  return ProjectAllows(*this, kLayerCheckAdmin, level) && KvtBase::CheckAdminLevel(level);
}

// FALSE means either that the caller lacks the right for this level, in which case nothing is
// changed, or that the base class returned it. The tables get the lock in the second case too.
BOOL KvtLayer::SetEditLock(int level, BOOL editable) {
  if (!CheckEditLevel(level)) return FALSE;
  BOOL result = KvtBase::SetEditLock(level, editable);
  DbApplyLock(0, level, editable);
  return result;
}

BOOL KvtLayer::SetEditLock2(int level, BOOL editable) {
  if (!CheckEditLevel2(level)) return FALSE;
  BOOL result = KvtBase::SetEditLock2(level, editable);
  DbApplyLock(1, level, editable);
  return result;
}

BOOL KvtLayer::SetLockFlags(int level, int flags) {
  // Lock flags ask for the admin right, where the two edit locks ask for the edit right of their
  // own kind.
  if (!CheckAdminLevel(level)) return FALSE;
  BOOL result = KvtBase::SetLockFlags(level, flags);
  DbApplyLock(2, level, flags);
  return result;
}

BOOL KvtLayer::IsVisible() const { return KvtBase::IsVisible(); }

void KvtLayer::SetVisible(BOOL visible) {
  // Reduced to 0 or 1 so that two different non-zero values do not pass for a change.
  const int value = visible ? 1 : 0;
  const int before = m_bVisible ? 1 : 0;
  if (value == before) return;
  m_bVisible = value;
  // Visibility marks the project as modified, not the layer.
  if (KvtMgr* project = GetMgr()) KvtLayerGetServices().MarkProjectModified(project);
  // A layer whose loading was put off is loaded when it is first shown. The visible flag is
  // already set by then.
  if (!before && GetLoadState() == KvtLoadDeferred) LoadDeferred(0, nullptr);
}

int64_t KvtLayer::GetLatestTimeStamp(int all) const {
  int64_t latest = GetTimeStamp();
  // With `all` set, a table changed after the layer itself decides the answer.
  if (all)
    for (KvtDb* table : StoreRead().tables.All())
      if (table) latest = std::max(latest, DbTimeStamp(table));
  return latest;
}

void KvtLayer::SetOrder(int order) {
  if (order == m_nOrder) return;
  m_nOrder = order;
  SetModified(TRUE);
}

const std::u16string* KvtLayer::GetRenderName(int kind) const {
  const int index = KindToIndex(kind);
  // The pointer leads into the layer's own array, so it must not outlive the layer. A kind without
  // an index gives null.
  return index < 0 ? nullptr : &m_strRender[static_cast<size_t>(index)];
}

void KvtLayer::SetRenderName(int kind, const std::u16string& name) {
  // Kind 0 stands for all five kinds; each inner call stores the name for one of them.
  if (kind == 0) {
    for (int k : {KIND_NODE, KIND_ARC, KIND_PNT, KIND_POL, KIND_MESH}) SetRenderName(k, name);
    return;
  }
  const int index = KindToIndex(kind);
  if (index < 0) return;
  m_strRender.Edit(static_cast<size_t>(index)) = name;
  SetModified(TRUE);
}

void KvtLayer::SetScaleDispControl(const ScaleDispControl& range) {
  // Compared byte by byte, so any differing byte counts as a change.
  if (std::memcmp(&range, &m_ScaleDispControl, sizeof range) == 0) return;
  m_ScaleDispControl = range;
  SetModified(TRUE);
}

// ---- boxes of arcs and polygons -----------------------------------------------------------

void KvtLayer::UpdateArcBounds(_ARC* arc) const {
  // Records that are not in use or have no points keep the box they had.
  if (!arc || arc->Status != 1 || arc->nAP <= 0 || !arc->AP) return;
  double x1 = arc->AP[0].x, x2 = x1, y1 = arc->AP[0].y, y2 = y1;
  // Without branches: a vertex above the maximum is never below the minimum,
  // and a coordinate that compares false (NaN) leaves both as they were.
  for (int i = 1; i < arc->nAP; ++i) {
    const _FPOINT& p = arc->AP[i];
    x2 = p.x > x2 ? p.x : x2;
    x1 = p.x < x1 ? p.x : x1;
    y2 = p.y > y2 ? p.y : y2;
    y1 = p.y < y1 ? p.y : y1;
  }
  // The index is told only when the box really moved. Written as a negated equality so that a NaN
  // in either box counts as a change.
  if (!(arc->Box.x1 == x1 && arc->Box.y1 == y1 && arc->Box.x2 == x2 && arc->Box.y2 == y2)) {
    arc->Box = _FRECT(x1, y1, x2, y2);
    if (Store().spatial) Store().spatial->BoxChanged();
  }
}

void KvtLayer::UpdatePolBounds(_POL* pol) const {
  if (!pol || pol->Status != 1 || !pol->PBA) return;
  // The box is rebuilt in place below, so the old one is kept for the comparison at the end.
  const _FRECT was = pol->Box;
  for (int i = 0; i < pol->nPBA; ++i) {
    const int a = ArcNumber(pol->PBA[i]);
    // Arc records are numbered from 1 up to and including count.
    if (a < 1 || a > Store().arcs.count) {
      // A boundary that names no arc cannot make a polygon.
      pol->Status = 0;
      return;
    }
    const _FRECT& b = Store().arcs.rec[a].Box;
    // The first arc's box replaces the old one instead of being merged with it; otherwise the
    // polygon's box could grow but never shrink.
    if (i == 0) {
      pol->Box = b;
      continue;
    }
    pol->Box.x1 = std::min(pol->Box.x1, b.x1);
    pol->Box.y1 = std::min(pol->Box.y1, b.y1);
    pol->Box.x2 = std::max(pol->Box.x2, b.x2);
    pol->Box.y2 = std::max(pol->Box.y2, b.y2);
  }
  const _FRECT& is = pol->Box;
  if (!(is.x1 == was.x1 && is.y1 == was.y1 && is.x2 == was.x2 && is.y2 == was.y2) && Store().spatial)
    Store().spatial->BoxChanged();
}

void KvtLayer::UpdateAllBounds() {
  if (!HasElementStore()) return;
  // Arcs go first because polygon boxes are joined from the arcs' boxes and would otherwise take
  // in stale ones.
  for (int i = 1; i <= Store().arcs.count && Store().arcs.rec; ++i) UpdateArcBounds(&Store().arcs.rec[i]);
  for (int i = 1; i <= Store().pols.count && Store().pols.rec; ++i) UpdatePolBounds(&Store().pols.rec[i]);
}

// ---- option setters ----------------------------------------------------------------------

namespace {

// `option` is a reference to one of the layer's own members, so the value is in place before
// SetModified is called.
void StoreOption(KvtLayer& layer, int& option, int value) {
  if (option == value) return;
  option = value;
  layer.SetModified(TRUE);
}

}  // namespace

void KvtLayer::SetPolFillLevel(int value) { StoreOption(*this, PolFillLevel, value); }
void KvtLayer::SetNoTextAlign(int value) { StoreOption(*this, NoTextAlign, value); }
void KvtLayer::SetTextInScreen(int value) { StoreOption(*this, TextInScreen, value); }
void KvtLayer::SetNoAttrInq(int value) { StoreOption(*this, NoAttrInq, value); }
void KvtLayer::SetLayerFlag(int value) { StoreOption(*this, m_nLayerFlag, value); }
void KvtLayer::SetNoQDisp(int bk, int value) { StoreOption(*this, bk ? NoQDispBk : NoQDisp, value); }

int KvtLayer::GetStoredCount(int kind) const {
  switch (kind) {
    case KIND_ARC: return GetStoredArcCount();
    case KIND_NODE: return GetStoredNodeCount();
    case KIND_POL: return GetStoredPolCount();
    case KIND_PNT: return GetStoredPntCount();
    default: return GetElementCount(kind, 1);
  }
}

// ---- display records ------------------------------------------------------------------------

LayerDisp* KvtLayer::GetLayerDisp(int kind, int bk) {
  const int index = KindToIndex(kind);
  // Two records per kind, the second for bk: index 1 uses slots 2 and 3. Unlike SetLayerDisp, this
  // does not mark the layer modified, so a caller that writes through the pointer must do so
  // itself.
  return index < 0 ? nullptr : &m_LayerDisp.Edit(static_cast<size_t>(index * 2 + (bk ? 1 : 0)));
}

const LayerDisp* KvtLayer::GetLayerDisp(int kind, int bk) const {
  const int index = KindToIndex(kind);
  return index < 0 ? nullptr : &m_LayerDisp[static_cast<size_t>(index * 2 + (bk ? 1 : 0))];
}

int KvtLayer::CopyLayerDisp(int kind, int bk, LayerDisp& out) const {
  const LayerDisp* stored = GetLayerDisp(kind, bk);
  // An unknown kind leaves `out` untouched.
  if (!stored) return 0;
  out.Copy(*stored);
  return 1;
}

int KvtLayer::SetLayerDisp(int kind, int bk, const LayerDisp& record) {
  const int index = KindToIndex(kind);
  // When the store does not accept the record, the modified flag stays as it was.
  if (index < 0 || !m_LayerDisp.Set(static_cast<size_t>(index * 2 + (bk ? 1 : 0)), record)) return 0;
  SetModified(TRUE);
  return 1;
}

void KvtLayer::SetBkImage(LayerBkImageObject* image, const std::u16string& path, int embed) {
  // The layer takes ownership of the image, and null drops the one it holds. Resetting to the
  // pointer already held would delete the image still in use, hence the test.
  if (image != m_pBkImage.get()) m_pBkImage.reset(image);
  // The record is opened for editing only when the path or the embed flag differs.
  if (path != m_BkImage.Record().ImagePath || embed != m_BkImage.Record().bEmbedded) {
    LayerBkImage& record = m_BkImage.EditRecord();
    record.ImagePath = path;
    record.bEmbedded = embed;
  }
  if (image) image->ClearModified();
}

// ---- layer server -------------------------------------------------------------------------

void KvtLayer::SetServerLink(const std::u16string& host, int port, const std::u16string& name) {
  // Only notes where the layer is to be found; no connection is opened here.
  LayerServerLink& link = m_MultiUser.Server();
  link.host = host;
  link.port = port;
  link.layer = name;
}
