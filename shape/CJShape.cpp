/*
 * Implements a drawing layer's elements, their byte form, and the layer's construction, id
 * registry, undo wiring and element list access. The byte form starts with the kind number, which
 * ElementFromBytes uses to pick the class before that class reads the whole form again, and Clone
 * is a round trip through the same path. A Serialize and its Deserialize must list the same fields
 * in the same order, since the form carries no field names. The layer owns two undo stacks that
 * point at each other, and the class-wide registry is kept in step with the id in the base.
 */
#include "shape/CJShape.h"

#include "shape/ShapeBytes.h"
#include "shape/ShapeKml.h"
#include "shape/ShapeList.h"
#include "shape/ShapeUndo.h"
#include "util/HxFormat.h"

namespace {

// The common result of both directions. A form that was read or written holds at least the common
// fields, so its size is above 0 and 0 is free to mean failure.
int Finish(const std::vector<uint8_t>& out) { return static_cast<int>(out.size()); }

}  // namespace

// ---- elements --------------------------------------------------------------------

void CJShape::CJElm::WriteCommon(ShapeByteWriter& out) const {
  // The type must stay the first value, because ElementFromBytes reads one integer from the start
  // to choose the class.
  out.PutInt(m_nType);
  out.PutInt(m_nStatus);
  out.PutInt(m_nCFlag);
  out.PutInt(m_nCFlag2);
  out.PutString(m_strName);
  out.PutString(m_strDesc);
  out.PutString(m_strAttrs);
}

// The chain stops at the first field that fails, so fields before it already hold new values. An
// element whose read returned false is only partly filled.
bool CJShape::CJElm::ReadCommon(ShapeByteReader& in) {
  return in.GetInt(m_nType) && in.GetInt(m_nStatus) && in.GetInt(m_nCFlag) && in.GetInt(m_nCFlag2) &&
         in.GetString(m_strName) && in.GetString(m_strDesc) && in.GetString(m_strAttrs);
}

int CJShape::CJElm::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  return Finish(out);
}
// The base has no form of its own to read and reports failure. A new element class has to override
// this, or ElementFromBytes would turn its bytes into null.
int CJShape::CJElm::Deserialize(const std::vector<uint8_t>&) { return 0; }
int CJShape::CJElm::GetBox(_FRECT&) const { return 0; }
void CJShape::CJElm::Offset(double, double) {}

// Goes through the byte form, so a field left out of Serialize is lost in the clone. The result is
// null when m_nType is not 1 to 5, whatever the real class is.
std::unique_ptr<CJShape::CJElm> CJShape::CJElm::Clone() const {
  std::vector<uint8_t> bytes;
  Serialize(bytes);
  return CJShape::ElementFromBytes(bytes);
}

int CJShape::CJPoint::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutString(m_strIcon);
  w.PutDouble(m_fIconScale);
  w.PutPoint(m_pt);
  return Finish(out);
}
// Reads in the order of Serialize. Bytes left over after the last field are not an error, and the
// count returned is still that of the whole input.
int CJShape::CJPoint::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetString(m_strIcon) && r.GetDouble(m_fIconScale) && r.GetPoint(m_pt);
  return ok ? Finish(bytes) : 0;
}
int CJShape::CJPoint::GetBox(_FRECT& box) const { return ShapeBoxOfPoint(m_pt, box); }
void CJShape::CJPoint::Offset(double dx, double dy) { ShapeOffsetPoint(m_pt, dx, dy); }

int CJShape::CJText::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutColor(m_crText);
  w.PutColor(m_crTextBack);
  w.PutDouble(m_fTextScale);
  w.PutInt(m_nTextFlags);
  w.PutPoint(m_pt);
  return Finish(out);
}
int CJShape::CJText::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetColor(m_crText) && r.GetColor(m_crTextBack) && r.GetDouble(m_fTextScale) &&
                  r.GetInt(m_nTextFlags) && r.GetPoint(m_pt);
  return ok ? Finish(bytes) : 0;
}
int CJShape::CJText::GetBox(_FRECT& box) const { return ShapeBoxOfPoint(m_pt, box); }
void CJShape::CJText::Offset(double dx, double dy) { ShapeOffsetPoint(m_pt, dx, dy); }

int CJShape::CJLine::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutInt(m_nLineStyle);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutPoints(m_pts);
  return Finish(out);
}
int CJShape::CJLine::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetInt(m_nLineStyle) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) &&
                  r.GetPoints(m_pts);
  return ok ? Finish(bytes) : 0;
}
int CJShape::CJLine::GetBox(_FRECT& box) const { return ShapeBoxOfPoints(m_pts, box); }
void CJShape::CJLine::Offset(double dx, double dy) { ShapeOffsetPoints(m_pts, dx, dy); }

int CJShape::CJPolygon::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutInt(m_nLineStyle);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutInt(m_nFillStyle);
  w.PutColor(m_crFill);
  w.PutPoints(m_pts);
  return Finish(out);
}
int CJShape::CJPolygon::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetInt(m_nLineStyle) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) &&
                  r.GetInt(m_nFillStyle) && r.GetColor(m_crFill) && r.GetPoints(m_pts);
  return ok ? Finish(bytes) : 0;
}
int CJShape::CJPolygon::GetBox(_FRECT& box) const { return ShapeBoxOfPoints(m_pts, box); }
void CJShape::CJPolygon::Offset(double dx, double dy) { ShapeOffsetPoints(m_pts, dx, dy); }

// The ring is stored beside centre and radius, so reading a circle back needs no new geodesic
// computation and gives the same vertices.
int CJShape::CJCircle::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutInt(m_nLineStyle);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutInt(m_nFillStyle);
  w.PutColor(m_crFill);
  w.PutPoint(m_ptCenter);
  w.PutDouble(m_fRadius);
  w.PutPoints(m_pts);
  return Finish(out);
}
int CJShape::CJCircle::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetInt(m_nLineStyle) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) &&
                  r.GetInt(m_nFillStyle) && r.GetColor(m_crFill) && r.GetPoint(m_ptCenter) &&
                  r.GetDouble(m_fRadius) && r.GetPoints(m_pts);
  return ok ? Finish(bytes) : 0;
}
// The box comes from the ring alone. Setting m_ptCenter or m_fRadius directly does not change it;
// SetCircle does.
int CJShape::CJCircle::GetBox(_FRECT& box) const { return ShapeBoxOfPoints(m_pts, box); }
// Rebuilds the ring at the new centre instead of shifting its vertices, because the same radius in
// metres spans a different number of longitude degrees at another latitude. The centre's height
// becomes 0.
void CJShape::CJCircle::Offset(double dx, double dy) {
  SetCircle(_FPOINT(m_ptCenter.x + dx, m_ptCenter.y + dy, 0), m_fRadius);
}
int CJShape::CJCircle::SetCircle(const _FPOINT& centre, double metres) {
  // With 180 segments the vertices lie 2 degrees of bearing apart. Ring, centre and radius change
  // together here, which keeps them consistent.
  const int n = MakeGeodesicCircleRing(centre, metres, 180, m_pts);
  m_ptCenter = centre;
  m_fRadius = metres;
  return n;
}

std::unique_ptr<CJShape::CJElm> CJShape::ElementFromBytes(const std::vector<uint8_t>& bytes) {
  int32_t kind = 0;
  ShapeByteReader r(bytes);
  // This reader only looks at the kind. Deserialize opens its own reader and starts again from the
  // first byte.
  if (!r.GetInt(kind)) return nullptr;
  std::unique_ptr<CJElm> e;
  switch (kind) {
    case 1: e = std::make_unique<CJPoint>(); break;
    case 2: e = std::make_unique<CJText>(); break;
    case 3: e = std::make_unique<CJLine>(); break;
    case 4: e = std::make_unique<CJPolygon>(); break;
    case 5: e = std::make_unique<CJCircle>(); break;
    default: return nullptr;
  }
  // A failed read may have filled some fields, so the element is dropped here and never reaches
  // the caller.
  if (!e->Deserialize(bytes)) return nullptr;
  return e;
}

// ---- the layer -------------------------------------------------------------------

KvtIdRegistry<CJShape>& CJShape::GetRegistry() {
  // Created on the first call, so layers built during static initialization find it ready.
  static KvtIdRegistry<CJShape> registry;
  return registry;
}

CJShape::CJShape() {
  // Calls the base's SetId, not the override, since Register has just filed the layer under this
  // id. It has to come before the title, which includes the id: id 7 gives "CJShape-7".
  KvtBase::SetId(GetRegistry().Register(this));
  SetTitle(HxFormat(u"CJShape-%d", GetId()));
  // Each stack keeps a reference to this layer and a callback into it, so both are tied to this
  // object's address. The callback calls DeleteElement without `taken`, which destroys the
  // element.
  m_pUndo = std::make_unique<ShapeUndoStack<CJShape>>(*this, [this](int i) { DeleteElement(i); });
  m_pRedo = std::make_unique<ShapeUndoStack<CJShape>>(*this, [this](int i) { DeleteElement(i); });
  // The links are raw pointers, so they can be set only after both stacks exist. The layer owns
  // both.
  m_pUndo->SetOther(m_pRedo.get());
  m_pRedo->SetOther(m_pUndo.get());
}

CJShape::~CJShape() { GetRegistry().Remove(this); }

int CJShape::BeginUndoStep(const char16_t* name) { return m_pUndo->BeginStep(name); }
int CJShape::RecordModify(int i) { return m_pUndo->RecordModify(i); }
int CJShape::RecordAdd(int i) { return m_pUndo->RecordAdd(i); }
int CJShape::RecordDelete(int i) { return m_pUndo->RecordDelete(i); }
int CJShape::Undo() { return m_pUndo->Apply(); }
int CJShape::Redo() { return m_pRedo->Apply(); }
int CJShape::GetUndoStep(std::u16string* name) const { return m_pUndo->GetTopStep(name); }
int CJShape::GetRedoStep(std::u16string* name) const { return m_pRedo->GetTopStep(name); }
// Both stacks are emptied together, so no redo step survives that refers to an earlier state of
// the list.
void CJShape::ClearUndo() {
  m_pUndo->Clear();
  m_pRedo->Clear();
}

void CJShape::SetId(int id) {
  // An unchanged id leaves the registry alone. Otherwise registry and base must both change, or
  // FindById and GetId would disagree.
  if (id == GetId()) return;
  GetRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

int CJShape::GetInstanceCount() { return GetRegistry().GetCount(); }
int CJShape::GetAllInstances(std::vector<CJShape*>& out) { return GetRegistry().GetAll(out); }
CJShape* CJShape::FindById(int id) { return GetRegistry().Find(id); }

CJShape::CJElm* CJShape::GetElement(int i) const { return ShapeElementAt(m_elements, i); }
CJShape::CJElm* CJShape::GetLiveElement(int i) const { return ShapeLiveElementAt(m_elements, i); }
int CJShape::CountLiveElements() const { return ShapeCountLive(m_elements, false); }
int CJShape::HasLiveElement() const { return ShapeCountLive(m_elements, true); }

int CJShape::AddElement(std::unique_ptr<CJElm> element) {
  // A null element is ignored: the count comes back unchanged and the layer is not marked
  // modified.
  if (!element) return GetElementCount();
  std::vector<_FPOINT>* ring = nullptr;
  if (auto* polygon = dynamic_cast<CJPolygon*>(element.get())) ring = &polygon->m_pts;
  if (auto* circle = dynamic_cast<CJCircle*>(element.get())) ring = &circle->m_pts;
  // An open ring A, B, C becomes A, B, C, A, while one that is already closed is left as it is. A
  // single point equals itself and is not doubled; lines are never closed.
  if (ring && !ring->empty() && ring->front() != ring->back()) ring->push_back(ring->front());
  m_elements.push_back(std::move(element));
  SetModified(1);
  return GetElementCount();
}

// A size of 10 becomes 20, 15, 10, 7.5 or 5 for the classes 0 to 4. An unknown class leaves the
// size unchanged.
double ScaleBySizeClass(double size, int sizeClass) {
  switch (sizeClass) {
    case 0: return size * 2;
    case 1: return size * 1.5;
    case 2: return size;
    case 3: return size * 0.75;
    case 4: return size * 0.5;
    default: return size;
  }
}

// The upper bounds are inclusive and tested from the smallest up: 3 to 4 is 0.75 and gives 3, 4 to
// 4 gives 2, and 5 to 4 gives 1. Class 0 is never returned, so this is not a full inverse of
// ScaleBySizeClass.
int SizeClassOf(double a, double b) {
  const double r = a / b;
  if (r <= 0.5) return 4;
  if (r <= 0.75) return 3;
  if (r <= 1) return 2;
  return 1;
}

// ---- icons -------------------------------------------------------------------------

StyleBlock CJShape::GetIconImage(const std::u16string& ref) {
  // Loading is passed as a callback so that it runs only when the cache has no entry for the
  // reference.
  return m_icons.Get(ref, [&] { return LoadIconImage(ref); });
}
