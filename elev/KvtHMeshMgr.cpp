// The elevation project document: lifetime and registry, the mesh lists,
// values over all meshes, the local metric frame, the slots, the settings and
// the drawing order.
#include "elev/KvtHMeshMgr.h"

#include <algorithm>
#include <cmath>

#include "coord/UtmZones.h"
#include "doc/KvtIdRegistry.h"
#include "elev/H3DCamera.h"
#include "elev/HMeshOrder.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHWMesh.h"
#include "geom/OrientedBox.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"

// Holds the project's meshes and network meshes and answers questions about them as one surface.
// UpdateFrame takes the coordinate system from the first mesh, joins the extents and sets the
// scale and origin that MapToLocal and GetExtent rely on, so it has to run after the local meshes
// change. Height lookups walk the lists backwards, so once SortMeshes has put coarse meshes before
// fine ones, the finer mesh answers first. The document owns its meshes, colour maps, 3D
// parameters and undo steps, and pointers from the getters stay its property.
KVT_IMPLEMENT_DYNCREATE(KvtHMeshMgr, KvtBase)

namespace {

// The registry is a local static, built on first use, so it exists before the first project
// registers whatever the order of static initialisation.
KvtIdRegistry<KvtHMeshMgr>& MgrRegistry() {
  static KvtIdRegistry<KvtHMeshMgr> registry;
  return registry;
}

void WidenUnion(_FRECT& u, const _FRECT& e) {
  u.x1 = std::min(u.x1, e.x1);
  u.y1 = std::min(u.y1, e.y1);
  u.x2 = std::max(u.x2, e.x2);
  u.y2 = std::max(u.y2, e.y2);
}

bool InSlot(int i) { return i >= 0 && i < KvtHMeshMgr::kSlotCount; }

}  // namespace

// A negative result puts a before b. The larger cell size comes first, so a mesh of 50 precedes
// one of 10 and the finer one is drawn over it. Ties go to the larger sort key, then to the
// southern and then the western mesh. The extents are compared exactly, so 0 means the same cell
// size, key and south-west corner.
int HMeshDrawOrder(KvtHMesh* a, KvtHMesh* b) {
  const double ca = a->GetCellSize(), cb = b->GetCellSize();
  if (ca != cb) return ca > cb ? -1 : 1;
  if (a->GetSortKey() != b->GetSortKey()) return a->GetSortKey() > b->GetSortKey() ? -1 : 1;
  if (a->Extent().y1 != b->Extent().y1) return a->Extent().y1 < b->Extent().y1 ? -1 : 1;
  if (a->Extent().x1 != b->Extent().x1) return a->Extent().x1 < b->Extent().x1 ? -1 : 1;
  return 0;
}

KvtHMeshUndo::KvtHMeshUndo(std::unique_ptr<KvtHMeshBuffer> buffer) { buffers.push_back(std::move(buffer)); }
KvtHMeshUndo::KvtHMeshUndo(std::vector<std::unique_ptr<KvtHMeshBuffer>> list) : buffers(std::move(list)) {}
KvtHMeshUndo::~KvtHMeshUndo() = default;

namespace {

// Takes the step over and drops the oldest once the list passes kHMeshUndoLimit. The result is the
// length after that, so it stops growing at the limit even though a step was added.
int AppendStep(std::unique_ptr<KvtHMeshUndo> step, KvtHMeshUndoList& list) {
  list.push_back(std::move(step));
  if (static_cast<int>(list.size()) > kHMeshUndoLimit) list.erase(list.begin());
  return static_cast<int>(list.size());
}

}  // namespace

int AppendUndoRecord(std::unique_ptr<KvtHMeshBuffer> buffer, KvtHMeshUndoList& list) {
  return AppendStep(std::make_unique<KvtHMeshUndo>(std::move(buffer)), list);
}

int AppendUndoRecordList(std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers, KvtHMeshUndoList& list) {
  return AppendStep(std::make_unique<KvtHMeshUndo>(std::move(buffers)), list);
}

// ---- lifetime ---------------------------------------------------------------------------

KvtHMeshMgr::KvtHMeshMgr() {
  // The title below contains the id, so registration comes first.
  m_nId = MgrRegistry().Register(this);
  m_strTitle = HxFormat(u"%s-%d", HxIsJapanese() ? u"標高プロジェクト" : u"HMeshProject", m_nId);
  // Slot 0 is filled from the start because the other slots are copied from it and a slot number
  // out of range falls back to it.
  m_pColorMap[0] = std::make_unique<HColorMap>();
  m_p3DParams[0] = std::make_unique<H3DParams>();
}

KvtHMeshMgr::~KvtHMeshMgr() {
  // The project leaves the registry before its contents go, so FromId cannot return one that is
  // half destroyed.
  MgrRegistry().Remove(this);
  ClearUndo();
}

// The registry and the base class each hold the id and have to change together: IsAlive looks the
// project up under GetId and expects to find this same object.
void KvtHMeshMgr::SetId(int id) {
  if (id != m_nId) MgrRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

bool KvtHMeshMgr::IsAlive(const KvtHMeshMgr* project) {
  return project && MgrRegistry().Find(project->GetId()) == project;
}
int KvtHMeshMgr::GetLiveCount() { return MgrRegistry().GetCount(); }
int KvtHMeshMgr::GetAll(std::vector<KvtHMeshMgr*>& out) { return MgrRegistry().GetAll(out); }
KvtHMeshMgr* KvtHMeshMgr::FromId(int id) { return MgrRegistry().Find(id); }

// ---- meshes ----------------------------------------------------------------------------

KvtHMesh* KvtHMeshMgr::GetMesh(int i) const {
  return i >= 0 && i < m_nMesh ? m_ppMesh[static_cast<size_t>(i)].get() : nullptr;
}

// The merged mesh stands for the whole list. Without one, a single mesh can serve in its place;
// with several unmerged meshes there is no current mesh and the result is null.
KvtHMesh* KvtHMeshMgr::GetCurrentMesh() const {
  if (m_pMergedMesh) return m_pMergedMesh.get();
  return m_nMesh == 1 ? m_ppMesh[0].get() : nullptr;
}

void KvtHMeshMgr::ReplaceMergedMesh(KvtHMesh* mesh) {
  // Resetting a unique_ptr to the pointer it already holds would delete the mesh and keep its
  // address, hence the early return. Otherwise the old merged mesh is deleted and the new one is
  // owned here; null just clears it.
  if (mesh == m_pMergedMesh.get()) return;
  m_pMergedMesh.reset(mesh);
}

// With keep set, ownership passes to the caller, who has to delete the mesh returned; otherwise it
// is deleted here.
KvtHMesh* KvtHMeshMgr::DropMergedMesh(int keep) {
  if (keep) return m_pMergedMesh.release();
  m_pMergedMesh.reset();
  return nullptr;
}

KvtHWMesh* KvtHMeshMgr::GetNetMesh(int i) const {
  return i >= 0 && i < GetNetMeshCount() ? m_vNetMesh[static_cast<size_t>(i)].get() : nullptr;
}

// Takes ownership and shares the bookkeeping between AddMesh and AppendMesh. m_nMesh repeats the
// length of m_ppMesh and bounds the index checks, so the two must change together. Capacity grows
// to twice the old value plus 1024, for instance from 1024 to 3072. The frame stays as it was
// until UpdateFrame runs.
int KvtHMeshMgr::StoreMesh(KvtHMesh* mesh) {
  if (m_nMesh >= m_nMeshAlloc) {
    m_nMeshAlloc = m_nMeshAlloc * 2 + 1024;
    m_ppMesh.reserve(static_cast<size_t>(m_nMeshAlloc));
  }
  m_ppMesh.emplace_back(mesh);
  ++m_nMesh;
  SetModified(TRUE);
  m_pMergedMesh.reset();  // it no longer matches the list
  return 1;
}

// The first mesh fixes the coordinate type for later ones, since their extents are joined without
// conversion. When the result is 0 the mesh was not taken and still belongs to the caller.
// AppendMesh skips the type check.
int KvtHMeshMgr::AddMesh(KvtHMesh* mesh) {
  if (!mesh) return 0;
  if (m_nMesh > 0 && mesh->GetCoordType() != m_ppMesh[0]->GetCoordType()) return 0;
  return StoreMesh(mesh);
}

int KvtHMeshMgr::AppendMesh(KvtHMesh* mesh) { return mesh ? StoreMesh(mesh) : 0; }

void KvtHMeshMgr::RemoveMesh(int i, int bDelete) {
  if (i < 0 || i >= m_nMesh) return;
  // The mesh is moved out first so that erase only removes an empty pointer. If it is to be
  // deleted, that happens when taken goes out of scope, after the list and the merged mesh are up
  // to date.
  std::unique_ptr<KvtHMesh> taken = std::move(m_ppMesh[static_cast<size_t>(i)]);
  m_ppMesh.erase(m_ppMesh.begin() + i);
  --m_nMesh;
  if (!bDelete) static_cast<void>(taken.release());  // the caller holds it
  SetModified(TRUE);
  m_pMergedMesh.reset();
}

int KvtHMeshMgr::AddNetMesh(KvtHWMesh* mesh) {
  if (!mesh) return 0;
  const std::u16string path = mesh->GetPathName();
  // A network mesh is known by its path, compared without regard to case. A second one with the
  // same path is refused and stays with the caller.
  for (auto it = m_vNetMesh.rbegin(); it != m_vNetMesh.rend(); ++it)
    if (HxEqualsNoCase((*it)->GetPathName(), path)) return 0;
  m_vNetMesh.emplace_back(mesh);
  SetModified(TRUE);
  UpdateFrame();
  return 1;
}

void KvtHMeshMgr::RemoveNetMesh(int i, int bDelete) {
  if (i < 0 || i >= GetNetMeshCount()) return;
  std::unique_ptr<KvtHWMesh> taken = std::move(m_vNetMesh[static_cast<size_t>(i)]);
  m_vNetMesh.erase(m_vNetMesh.begin() + i);
  if (!bDelete) static_cast<void>(taken.release());
  SetModified(TRUE);
}

// ---- values over all meshes ---------------------------------------------------------

namespace {

template <class Better>
double Scan(const std::vector<std::unique_ptr<KvtHMesh>>& meshes,
            const std::vector<std::unique_ptr<KvtHWMesh>>& nets, double (*fromMesh)(KvtHMesh&),
            double (*fromNet)(KvtHWMesh&), Better better) {
  // The first value is taken as it is instead of being compared with 0: maxima of -8 and -2 give
  // -2, where a start from 0 would give 0. With no meshes at all the result is 0.
  bool first = true;
  double value = 0;
  auto take = [&](double v) {
    if (first || better(v, value)) value = v;
    first = false;
  };
  for (const auto& m : meshes) take(fromMesh(*m));
  for (const auto& n : nets) take(fromNet(*n));
  return value;
}

double MeshCellSize(KvtHMesh& m) { return m.GetCellSize(); }
double NetCell(KvtHWMesh& n) { return n.GetUPP(); }
double MeshLow(KvtHMesh& m) { return m.GetMinHeight(); }
double NetLow(KvtHWMesh& n) { return n.GetMinHeight(); }
double MeshHigh(KvtHMesh& m) { return m.GetMaxHeight(); }
double NetHigh(KvtHWMesh& n) { return n.GetMaxHeight(); }

}  // namespace

double KvtHMeshMgr::GetMaxCellSize() const {
  return Scan(m_ppMesh, m_vNetMesh, MeshCellSize, NetCell, [](double a, double b) { return a > b; });
}
double KvtHMeshMgr::GetMinCellSize() const {
  return Scan(m_ppMesh, m_vNetMesh, MeshCellSize, NetCell, [](double a, double b) { return a < b; });
}
double KvtHMeshMgr::GetMinHeight() const {
  return Scan(m_ppMesh, m_vNetMesh, MeshLow, NetLow, [](double a, double b) { return a < b; });
}
double KvtHMeshMgr::GetMaxHeight() const {
  return Scan(m_ppMesh, m_vNetMesh, MeshHigh, NetHigh, [](double a, double b) { return a > b; });
}

int KvtHMeshMgr::GetBounds(_FRECT* rect) const {
  if (!rect || !HasContent()) return 0;
  return CoordInfo::GetBounds(*rect);
}

int KvtHMeshMgr::GetExtent(_FRECT* rect) const {
  _FRECT b;
  if (!rect || !GetBounds(&b)) return 0;
  RectToLocal(b, rect);
  return 1;
}

// Gives the grid that would cover the whole bounds at the density of the coarsest local mesh;
// network meshes are not considered. If that mesh has 100 columns over 1000 m and the bounds span
// 2500 m, cols is 100 * 2500 / 1000 = 250. A side of zero length gives 0, and the result is 0 when
// no mesh has a positive cell size.
int KvtHMeshMgr::GetGridSize(int* cols, int* rows) const {
  KvtHMesh* coarsest = nullptr;
  double size = 0;
  for (const auto& m : m_ppMesh)
    if (const double s = m->GetCellSize(); s > size) {
      size = s;
      coarsest = m.get();
    }
  if (!coarsest) return 0;
  _FRECT b;
  CoordInfo::GetBounds(b);
  const _FRECT& e = coarsest->Extent();
  const double ew = e.x2 - e.x1, eh = e.y2 - e.y1;
  if (cols) *cols = ew != 0 ? static_cast<int>(coarsest->GetWidth() * (b.x2 - b.x1) / ew + 0.5) : 0;
  if (rows) *rows = eh != 0 ? static_cast<int>(coarsest->GetHeight() * (b.y2 - b.y1) / eh + 0.5) : 0;
  return 1;
}

int KvtHMeshMgr::HeightAt(const _FPOINT& point, double* height, int mode, KvtHMesh** mesh, KvtHWMesh** net) const {
  double h = 0;
  // The outputs are written only on a hit, and each may be null. One of mesh and net is set and
  // the other cleared, so the caller can tell which kind of mesh answered.
  auto found = [&](KvtHMesh* m, KvtHWMesh* n) {
    if (height) *height = h;
    if (mesh) *mesh = m;
    if (net) *net = n;
    return 1;
  };
  // The current mesh is asked first, but a miss there does not end the search: the separate meshes
  // and then the network meshes can still supply a height.
  if (KvtHMesh* current = GetCurrentMesh(); current && current->GetHeightAt(point, &h, mode)) return found(current, nullptr);
  for (auto it = m_ppMesh.rbegin(); it != m_ppMesh.rend(); ++it)
    if ((*it)->GetHeightAt(point, &h, mode)) return found(it->get(), nullptr);
  for (auto it = m_vNetMesh.rbegin(); it != m_vNetMesh.rend(); ++it)
    if ((*it)->GetHeightAt(point, &h, mode)) return found(nullptr, it->get());
  return 0;
}

int KvtHMeshMgr::HeightAtSmoothed(const _FPOINT& point, double* height, const GaussKernel* kernel) const {
  // No kernel means a plain lookup in mode 1, and a negative half width one in mode 0. A half
  // width of 1 samples 3 by 3 points, 2 samples 5 by 5.
  if (!kernel) return HeightAt(point, height, 1);
  const int r = kernel->HalfWidth();
  if (r < 0) return HeightAt(point, height, 0);
  // The point itself must have a height; otherwise the samples around it would fill holes and
  // extend the surface past its edge.
  if (!HeightAt(point, height, 1)) return 0;
  // The sampling steps are one cell of mesh 0, else of the first network mesh.
  double sx = 0, sy = 0;
  if (KvtHMesh* m = GetMesh(0); m && m->GetWidth() > 0 && m->GetHeight() > 0) {
    sx = (m->Extent().x2 - m->Extent().x1) / m->GetWidth();
    sy = (m->Extent().y2 - m->Extent().y1) / m->GetHeight();
  } else if (KvtHWMesh* n = GetNetMesh(0); n && n->GetWidth() > 0 && n->GetHeight() > 0) {
    _FRECT b;
    n->CoordInfo::GetBounds(b);
    sx = (b.x2 - b.x1) / n->GetWidth();
    sy = (b.y2 - b.y1) / n->GetHeight();
  }
  double weights = 0, values = 0;
  for (int i = -r; i <= r; ++i)
    for (int j = -r; j <= r; ++j) {
      double h = 0;
      if (!HeightAt(_FPOINT(point.x + i * sx, point.y + j * sy, 0), &h, 1)) continue;
      const double w = kernel->At(i, j);
      weights += w;
      values += w * h;
    }
  // Samples without a height add neither weight nor value, so dividing by the weights found
  // corrects for them. If samples of total weight 0.75 give a weighted sum of 75, the height is
  // 100. Without this division heights would sink towards 0 near edges and holes.
  if (!(weights > 0)) return 0;
  if (height) *height = values / weights;
  return 1;
}

// ---- frame ---------------------------------------------------------------------------

void KvtHMeshMgr::UpdateFrame() {
  // An empty project keeps its last frame.
  if (!HasContent()) return;
  _COORDINFO block = GetCoordInfo();
  _FRECT u{};
  bool started = false;
  for (size_t i = 0; i < m_ppMesh.size(); ++i) {
    KvtHMesh& m = *m_ppMesh[i];
    m.UpdateMinMax();
    if (!started) {
      u = m.Extent();
      started = true;
      block.CoordType = static_cast<uint8_t>(m.GetCoordType());
      block.JGD = static_cast<uint8_t>(m.GetDatum());
      // The block's fields are unsigned: a negative number would turn into a huge one, so it is
      // raised to 0, and the zone is held within 0 to 60.
      block.RectKei = static_cast<uint32_t>(std::max(m.GetKei(), 0));
      block.UtmZone = static_cast<uint32_t>(std::clamp(m.GetUtmZone(), 0, 60));
    } else {
      WidenUnion(u, m.Extent());
    }
  }
  for (const auto& n : m_vNetMesh) {
    _FRECT b;
    n->CoordInfo::GetBounds(b);
    if (!started) {
      u = b;
      started = true;
      // The coordinate system comes from a network mesh only when there is no local mesh; then its
      // whole block is copied.
      block = n->GetCoordInfo();
    } else {
      WidenUnion(u, b);
    }
  }
  SetData(block);
  SetBounds(u);
  if (block.CoordType == 1) {
    // Plane coordinates are already metric, so local and map coordinates are the same.
    m_fUnitX = m_fUnitY = 1.0;
    m_fOrgX = m_fOrgY = 0.0;
  } else {
    const double cx = (u.x1 + u.x2) / 2, cy = (u.y1 + u.y2) / 2;
    // The zone serves FromMetric and its central meridian serves ToMetric. They must be set as a
    // pair or the two conversions would not undo each other.
    m_nUtmZone = UtmZoneFromLon(cx);
    m_nUtmLon = UtmCentralMeridian(m_nUtmZone);
    _FPOINT a, b;
    DegToUtm(_FPOINT(cx, cy, 0), a, m_nUtmLon);
    // A step of 0.001 degree from the centre, times 1000, gives metres per degree there. The
    // origin then puts the south-west corner at (0, 0): with 90000 m per degree and x1 = 139,
    // m_fOrgX is -12510000 and longitude 139.5 maps to 45000.
    DegToUtm(_FPOINT(cx + 0.001, cy + 0.001, 0), b, m_nUtmLon);
    m_fUnitX = std::fabs(b.x - a.x) * 1000;
    m_fUnitY = std::fabs(b.y - a.y) * 1000;
    m_fOrgX = -u.x1 * m_fUnitX;
    m_fOrgY = -u.y1 * m_fUnitY;
  }
  Update();
}

// A linear scaling with the factors of the centre, not a projection: cheap and the same
// everywhere, but less exact away from the centre. ToMetric does the real projection. Heights pass
// through unchanged.
void KvtHMeshMgr::MapToLocal(const _FPOINT& point, _FPOINT* out) const {
  *out = _FPOINT(point.x * m_fUnitX + m_fOrgX, point.y * m_fUnitY + m_fOrgY, point.z);
}

// Two opposite corners are enough, because MapToLocal scales each axis on its own and keeps the
// rectangle upright.
void KvtHMeshMgr::RectToLocal(const _FRECT& rect, _FRECT* out) const {
  _FPOINT a, b;
  MapToLocal(_FPOINT(rect.x1, rect.y1, 0), &a);
  MapToLocal(_FPOINT(rect.x2, rect.y2, 0), &b);
  out->x1 = a.x;
  out->y1 = a.y;
  out->x2 = b.x;
  out->y2 = b.y;
}

int KvtHMeshMgr::ToMetric(const _FPOINT& point, _FPOINT* out) const {
  if (IsDeg()) DegToUtm(point, *out, m_nUtmLon);
  else *out = point;
  return 1;
}

int KvtHMeshMgr::FromMetric(const _FPOINT& point, _FPOINT* out) const {
  if (IsDeg()) UtmToDeg(point, *out, m_nUtmZone);
  else *out = point;
  return 1;
}

// Metres per unit at this point, measured over one whole degree by the UTM projection. Unlike
// m_fUnitX and m_fUnitY, which hold for the centre of the project, the lengths vary with the
// point.
int KvtHMeshMgr::GetUnitLengths(const _FPOINT& point, double* dx, double* dy) const {
  if (!IsDeg()) {
    *dx = *dy = 1;
    return 1;
  }
  _FPOINT a, b;
  ToMetric(point, &a);
  ToMetric(_FPOINT(point.x + 1, point.y + 1, point.z), &b);
  *dx = std::fabs(b.x - a.x);
  *dy = std::fabs(b.y - a.y);
  return 1;
}

// ---- slots --------------------------------------------------------------------------

HColorMap* KvtHMeshMgr::PeekColorMap(int i) const { return m_pColorMap[InSlot(i) ? i : 0].get(); }
// The Peek methods create nothing: a valid slot that is still empty gives null, while a number out
// of range gives slot 0.
H3DParams* KvtHMeshMgr::Peek3DParams(int i) const { return m_p3DParams[InSlot(i) ? i : 0].get(); }

HColorMap* KvtHMeshMgr::GetColorMap(int i) {
  if (!InSlot(i)) i = 0;
  std::unique_ptr<HColorMap>& slot = m_pColorMap[static_cast<size_t>(i)];
  if (slot) return slot.get();
  // An empty slot begins as a copy of slot 0, so later changes to either do not reach the other.
  // Filling a slot on demand does not mark the document modified.
  slot = m_pColorMap[0] ? m_pColorMap[0]->Dup() : nullptr;
  if (!slot) slot = std::make_unique<HColorMap>();
  // Slots 3 and 4 start with tables of their own; a map stored there is kept.
  if (i == 3) {
    const __HCOLORMAP two[2] = {HColorMapEntry(0x00FF00, 0), HColorMapEntry(0x0000FF, 45)};
    slot->SetColorMap(two, 2);
  } else if (i == 4) {
    const __HCOLORMAP eleven[11] = {HColorMapEntry(0x80FF80, 3),   HColorMapEntry(0x80FFFF, 8),
                                    HColorMapEntry(0x8080FF, 15),  HColorMapEntry(0x4080FF, 20),
                                    HColorMapEntry(0xFF80FF, 30),  HColorMapEntry(0x0000FF, 40),
                                    HColorMapEntry(0xFFFFFF, 0),   HColorMapEntry(0xFFFFFF, 0),
                                    HColorMapEntry(0xFFFFFF, 0),   HColorMapEntry(0xFFFFFF, 0),
                                    HColorMapEntry(0xFFFFFF, 0)};
    slot->SetColorMap(eleven, 11);
  }
  return slot.get();
}

// Takes ownership of the map and deletes the one it replaces. Null empties the slot, and the next
// GetColorMap fills it again. For a slot out of range the map is not taken.
void KvtHMeshMgr::SetColorMap(int i, HColorMap* map) {
  if (!InSlot(i)) return;
  m_pColorMap[static_cast<size_t>(i)].reset(map);
  SetModified(TRUE);
}

void KvtHMeshMgr::RemoveColorMap(int i) {
  if (InSlot(i)) m_pColorMap[static_cast<size_t>(i)].reset();
}

H3DParams* KvtHMeshMgr::Get3DParams(int i) {
  if (!InSlot(i)) i = 0;
  std::unique_ptr<H3DParams>& slot = m_p3DParams[static_cast<size_t>(i)];
  if (slot) return slot.get();
  slot = m_p3DParams[0] ? m_p3DParams[0]->Dup() : nullptr;
  if (!slot) slot = std::make_unique<H3DParams>();
  return slot.get();
}

void KvtHMeshMgr::Set3DParams(int i, H3DParams* params) {
  if (!InSlot(i)) return;
  m_p3DParams[static_cast<size_t>(i)].reset(params);
  SetModified(TRUE);
}

// The next Get3DParams for this slot starts again from a copy of slot 0.
void KvtHMeshMgr::Remove3DParams(int i) {
  if (InSlot(i)) m_p3DParams[static_cast<size_t>(i)].reset();
}

// ---- settings -------------------------------------------------------------------------

void KvtHMeshMgr::SetDisplay(int b) {
  // Flags are compared as true or false, so going from 1 to 2 is no change and does not mark the
  // document modified.
  if ((b != 0) == (m_bDisplay != 0)) return;
  m_bDisplay = b;
  SetModified(TRUE);
}

void KvtHMeshMgr::SetCompress(int b) {
  if ((b != 0) == (m_bCompress != 0)) return;
  m_bCompress = b;
  SetModified(TRUE);
}

void KvtHMeshMgr::SetAlpha(int n) {
  if (n == m_nAlpha) return;
  m_nAlpha = n;
  SetModified(TRUE);
}

void KvtHMeshMgr::SetAlphaMode(int n) {
  if (n == m_nAlphaMode) return;
  m_nAlphaMode = n;
  SetModified(TRUE);
}

void KvtHMeshMgr::SetTransparentMode(int n) {
  if (n == m_nTransparent) return;
  m_nTransparent = n;
  SetModified(TRUE);
}

void KvtHMeshMgr::SetTransparentColor(COLORREF cr) {
  if (cr == m_crTransparent) return;
  m_crTransparent = cr;
  SetModified(TRUE);
}

// ---- drawing order -----------------------------------------------------------------------

int KvtHMeshMgr::SortMeshes(const H3DCamera* camera) {
  if (!HasContent()) return 0;
  if (m_nMesh > 1) {
    // With a camera the key is the depth of the mesh's centre (the far ones
    // first); without one the keys keep the list order among meshes of one
    // cell size.
    for (int i = 0; i < m_nMesh; ++i) {
      KvtHMesh* m = m_ppMesh[static_cast<size_t>(i)].get();
      if (!camera) {
        // The keys run -1, -2, -3 and the larger key goes first, so meshes of one cell size keep
        // their list order. With equal keys their corners would decide instead.
        m->SetSortKey(-(i + 1.0));
        continue;
      }
      m->SetSortKey(MeshCentreDepth(*this, *m, *camera));
    }
    // Cell size still comes before the key, so a coarse mesh near the camera precedes a fine one
    // far away. Sorting moves the meshes within the list, so an index obtained earlier may then
    // name another mesh.
    std::stable_sort(m_ppMesh.begin(), m_ppMesh.end(), [](const auto& a, const auto& b) {
      return HMeshDrawOrder(a.get(), b.get()) < 0;
    });
  }
  if (m_vNetMesh.size() > 1)
    std::stable_sort(m_vNetMesh.begin(), m_vNetMesh.end(),
                     [](const auto& a, const auto& b) { return GreaterNetMeshCellSize(a.get(), b.get()); });
  return 1;
}

// ---- undo -------------------------------------------------------------------------------

int KvtHMeshMgr::PushUndo(std::unique_ptr<KvtHMeshBuffer> buffer) {
  return AppendUndoRecord(std::move(buffer), m_aUndo);
}

int KvtHMeshMgr::PushUndoList(std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers) {
  return AppendUndoRecordList(std::move(buffers), m_aUndo);
}

// An empty list leaves newest untouched, so callers should go by the count. The step returned
// still belongs to the list and goes away when it is dropped or cleared.
int KvtHMeshMgr::GetUndoCount(KvtHMeshUndo** newest) const {
  if (m_aUndo.empty()) return 0;
  if (newest) *newest = m_aUndo.back().get();
  return static_cast<int>(m_aUndo.size());
}

int KvtHMeshMgr::GetRedoCount(KvtHMeshUndo** newest) const {
  if (m_aRedo.empty()) return 0;
  if (newest) *newest = m_aRedo.back().get();
  return static_cast<int>(m_aRedo.size());
}

void KvtHMeshMgr::ClearUndo() {
  m_aUndo.clear();
  m_aRedo.clear();
}
