/*
 * Turns the drawing elements of a layer into bytes and back, measures and shifts them, and manages
 * the layer that owns them. Serialize writes the common fields first and then those of the
 * concrete class; ElementFromBytes picks the class from the leading kind and lets its Deserialize
 * read the same sequence. Clone joins the two, and AppendFrom builds on Clone to copy elements
 * between layers. Each layer enters a shared registry on construction and leaves it on
 * destruction, and owns a linked pair of undo and redo stacks. Icons are resolved through a cache,
 * from the render parameters first and otherwise by loading the reference.
 */
#include "shape/DKShape.h"

#include <cstdint>

#include "shape/ShapeBytes.h"
#include "shape/ShapeKml.h"
#include "shape/ShapeList.h"
#include "shape/ShapeUndo.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxFormat.h"

namespace {
// The size doubles as the success value. Deserialize passes its input here, so it reports the
// whole buffer's size, not how far the reader got.
int Finish(const std::vector<uint8_t>& out) { return static_cast<int>(out.size()); }
}  // namespace

// ---- elements --------------------------------------------------------------------

void DKShape::DKElm::WriteCommon(ShapeByteWriter& out) const {
  // The kind must stay first, because ElementFromBytes reads it before any class is chosen. The
  // rest must keep the order ReadCommon uses, since the form carries no field names.
  out.PutInt(m_nType);
  out.PutInt(m_nStatus);
  out.PutInt(m_nSpare1);
  out.PutInt(m_nSpare2);
  out.PutString(m_strName);
  out.PutString(m_strDesc);
  out.PutInt(static_cast<int32_t>(m_attrs.size()));
  for (const auto& [key, value] : m_attrs) {
    out.PutString(key);
    out.PutString(value);
  }
}

bool DKShape::DKElm::ReadCommon(ShapeByteReader& in) {
  int32_t pairs = 0;
  if (!(in.GetInt(m_nType) && in.GetInt(m_nStatus) && in.GetInt(m_nSpare1) && in.GetInt(m_nSpare2) &&
        in.GetString(m_strName) && in.GetString(m_strDesc) && in.GetCount(pairs, 8)))
    return false;
  // Pairs are appended, not replaced, so the element should start without attributes, as the fresh
  // ones from ElementFromBytes do.
  for (int32_t i = 0; i < pairs; ++i) {
    std::u16string key, value;
    if (!in.GetString(key) || !in.GetString(value)) return false;
    m_attrs.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

int DKShape::DKElm::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  return Finish(out);
}
// The base class answers 0 for "nothing read" and "no box"; the concrete classes override these.
int DKShape::DKElm::Deserialize(const std::vector<uint8_t>&) { return 0; }
int DKShape::DKElm::GetBox(_FRECT&) const { return 0; }
void DKShape::DKElm::Offset(double, double) {}

// Only what Serialize writes survives the copy. The class of the copy follows m_nType, and the
// result is null for a kind ElementFromBytes does not know.
std::unique_ptr<DKShape::DKElm> DKShape::DKElm::Clone() const {
  std::vector<uint8_t> bytes;
  Serialize(bytes);
  return DKShape::ElementFromBytes(bytes);
}

int DKShape::DKPoint::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutString(m_strIcon);
  w.PutDouble(m_fIconScale);
  w.PutInt(m_nIconAlpha);
  w.PutDouble(m_fLabelScale);
  w.PutColor(m_crLabel);
  w.PutPoint(m_pt);
  return Finish(out);
}
int DKShape::DKPoint::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  // The chain stops at the first read that fails, leaving earlier fields already overwritten.
  // After a 0 the element is half filled and should be discarded.
  const bool ok = ReadCommon(r) && r.GetString(m_strIcon) && r.GetDouble(m_fIconScale) && r.GetInt(m_nIconAlpha) &&
                  r.GetDouble(m_fLabelScale) && r.GetColor(m_crLabel) && r.GetPoint(m_pt);
  return ok ? Finish(bytes) : 0;
}
int DKShape::DKPoint::GetBox(_FRECT& box) const { return ShapeBoxOfPoint(m_pt, box); }
void DKShape::DKPoint::Offset(double dx, double dy) { ShapeOffsetPoint(m_pt, dx, dy); }
std::u16string DKShape::DKPoint::GetStyleKey() const {
  // Scales are rounded, so icon scales 1.01 and 1.04 give the same key. With the default values
  // the part after the icon reads _1.0_ddaa0000_100.
  return m_strIcon + HxFormat(u"_%.1f_%08x_%.0f", m_fIconScale, m_crLabel, m_fLabelScale * 100);
}

int DKShape::DKLine::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutPoints(m_pts);
  return Finish(out);
}
int DKShape::DKLine::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok = ReadCommon(r) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) && r.GetPoints(m_pts);
  return ok ? Finish(bytes) : 0;
}
int DKShape::DKLine::GetBox(_FRECT& box) const { return ShapeBoxOfPoints(m_pts, box); }
void DKShape::DKLine::Offset(double dx, double dy) { ShapeOffsetPoints(m_pts, dx, dy); }
std::u16string DKShape::DKLine::GetStyleKey() const { return HxFormat(u"%.1f_%08x", m_fWidth, m_crLine); }

int DKShape::DKMLine::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutDouble(m_fWidthB);
  w.PutColor(m_crLineB);
  w.PutInt(static_cast<int32_t>(m_parts.size()));
  for (const auto& part : m_parts) w.PutPoints(part);
  return Finish(out);
}
int DKShape::DKMLine::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  int32_t parts = 0;
  if (!(ReadCommon(r) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) && r.GetDouble(m_fWidthB) &&
        r.GetColor(m_crLineB) && r.GetCount(parts, 4)))
    return 0;
  // The list is sized first so that each part is read in place; unlike the attributes, earlier
  // parts are dropped.
  m_parts.assign(static_cast<size_t>(parts), {});
  for (auto& part : m_parts)
    if (!r.GetPoints(part)) return 0;
  return Finish(bytes);
}
// Joins the boxes of the parts and returns the sum of their results. Boxes (0,0)-(2,1) and
// (1,-1)-(3,0) give (0,-1)-(3,1). When no part has a box, the caller's box stays untouched and the
// result is 0.
int DKShape::DKMLine::GetBox(_FRECT& box) const {
  int n = 0;
  for (const auto& part : m_parts) {
    _FRECT b;
    const int k = ShapeBoxOfPoints(part, b);
    if (!k) continue;
    // The first box found is assigned, not merged, because the caller's box may hold anything.
    if (!n) {
      box = b;
    } else {
      box = _FRECT(std::min(box.x1, b.x1), std::min(box.y1, b.y1), std::max(box.x2, b.x2), std::max(box.y2, b.y2));
    }
    n += k;
  }
  return n;
}
void DKShape::DKMLine::Offset(double dx, double dy) {
  for (auto& part : m_parts) ShapeOffsetPoints(part, dx, dy);
}
std::u16string DKShape::DKMLine::GetStyleKey() const {
  return HxFormat(u"%.1f_%08x_%.1f_%08x", m_fWidth, m_crLine, m_fWidthB, m_crLineB);
}

int DKShape::DKPolygon::Serialize(std::vector<uint8_t>& out) const {
  out.clear();
  ShapeByteWriter w(out);
  WriteCommon(w);
  w.PutDouble(m_fWidth);
  w.PutColor(m_crLine);
  w.PutColor(m_crFill);
  w.PutPoints(m_pts);
  return Finish(out);
}
int DKShape::DKPolygon::Deserialize(const std::vector<uint8_t>& bytes) {
  ShapeByteReader r(bytes);
  const bool ok =
      ReadCommon(r) && r.GetDouble(m_fWidth) && r.GetColor(m_crLine) && r.GetColor(m_crFill) && r.GetPoints(m_pts);
  return ok ? Finish(bytes) : 0;
}
int DKShape::DKPolygon::GetBox(_FRECT& box) const { return ShapeBoxOfPoints(m_pts, box); }
void DKShape::DKPolygon::Offset(double dx, double dy) { ShapeOffsetPoints(m_pts, dx, dy); }
std::u16string DKShape::DKPolygon::GetStyleKey() const {
  return HxFormat(u"%.1f_%08x_%08x", m_fWidth, m_crLine, m_crFill);
}

std::unique_ptr<DKShape::DKElm> DKShape::ElementFromBytes(const std::vector<uint8_t>& bytes) {
  int32_t kind = 0;
  ShapeByteReader r(bytes);
  if (!r.GetInt(kind)) return nullptr;
  std::unique_ptr<DKElm> e;
  // These numbers match the ones the element constructors pass to DKElm. A class without a case
  // here cannot be cloned, and AppendFrom would skip it.
  switch (kind) {
    case 1: e = std::make_unique<DKPoint>(); break;
    case 3: e = std::make_unique<DKLine>(); break;
    case 13: e = std::make_unique<DKMLine>(); break;
    case 4: e = std::make_unique<DKPolygon>(); break;
    default: return nullptr;
  }
  // Deserialize starts again from the first byte, so the kind is read a second time as part of the
  // common fields.
  if (!e->Deserialize(bytes)) return nullptr;
  return e;
}

// ---- the layer -------------------------------------------------------------------

KvtIdRegistry<DKShape>& DKShape::GetRegistry() {
  // Built on first use. A layer with static lifetime finishes construction after the registry
  // does, so it is destroyed before it and can still remove itself.
  static KvtIdRegistry<DKShape> registry;
  return registry;
}

DKShape::DKShape() {
  // The base setter is named explicitly because the override would ask the registry to change an
  // id it has just handed out. The title comes after it since it contains the id, such as
  // DKShape-3.
  KvtBase::SetId(GetRegistry().Register(this));
  SetTitle(HxFormat(u"DKShape-%d", GetId()));
  // The callback passes 1 so that the element leaves the list instead of only being marked dead.
  m_pUndo = std::make_unique<ShapeUndoStack<DKShape>>(*this, [this](int i) { DeleteElement(i, 1); });
  m_pRedo = std::make_unique<ShapeUndoStack<DKShape>>(*this, [this](int i) { DeleteElement(i, 1); });
  // The stacks can be linked only once both exist; the layer owns both.
  m_pUndo->SetOther(m_pRedo.get());
  m_pRedo->SetOther(m_pUndo.get());
}

// Runs before the members are destroyed, so FindById cannot return a layer whose elements are
// already gone.
DKShape::~DKShape() { GetRegistry().Remove(this); }

int DKShape::BeginUndoStep(const char16_t* name) { return m_pUndo->BeginStep(name); }
int DKShape::RecordModify(int i) { return m_pUndo->RecordModify(i); }
int DKShape::RecordAdd(int i) { return m_pUndo->RecordAdd(i); }
int DKShape::RecordDelete(int i) { return m_pUndo->RecordDelete(i); }
int DKShape::Undo() { return m_pUndo->Apply(); }
int DKShape::Redo() { return m_pRedo->Apply(); }
int DKShape::GetUndoStep(std::u16string* name) const { return m_pUndo->GetTopStep(name); }
int DKShape::GetRedoStep(std::u16string* name) const { return m_pRedo->GetTopStep(name); }
void DKShape::ClearUndo() {
  m_pUndo->Clear();
  m_pRedo->Clear();
}

void DKShape::SetId(int id) {
  if (id == GetId()) return;
  // The registry is told while GetId still returns the old id.
  GetRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

int DKShape::GetInstanceCount() { return GetRegistry().GetCount(); }
int DKShape::GetAllInstances(std::vector<DKShape*>& out) { return GetRegistry().GetAll(out); }
DKShape* DKShape::FindById(int id) { return GetRegistry().Find(id); }

DKShape::DKElm* DKShape::GetElement(int i) const { return ShapeElementAt(m_elements, i); }
DKShape::DKElm* DKShape::GetLiveElement(int i) const { return ShapeLiveElementAt(m_elements, i); }
int DKShape::CountLiveElements() const { return ShapeCountLive(m_elements, false); }
int DKShape::HasLiveElement() const { return ShapeCountLive(m_elements, true); }

// Takes ownership and returns the new count, which is also the 1-based index of the added element.
// A null element changes nothing and leaves the modified mark alone.
int DKShape::AddElement(std::unique_ptr<DKElm> element) {
  if (!element) return GetElementCount();
  // Closes an open ring: (0,0), (1,0), (1,1) gains a final (0,0). A closed ring or a single point
  // already has equal ends and is left as it is.
  if (auto* polygon = dynamic_cast<DKPolygon*>(element.get()))
    if (!polygon->m_pts.empty() && polygon->m_pts.front() != polygon->m_pts.back())
      polygon->m_pts.push_back(polygon->m_pts.front());
  m_elements.push_back(std::move(element));
  SetModified(1);
  return GetElementCount();
}

int DKShape::AppendFrom(const DKShape& other) {
  int n = 0;
  for (int i = 1; i <= other.GetElementCount(); ++i)
    if (const DKElm* e = other.GetLiveElement(i))
      if (auto copy = e->Clone()) {
        AddElement(std::move(copy));
        ++n;
      }
  // Marks the layer modified even when nothing was copied.
  SetModified(1);
  return n;
}

// ---- icons -------------------------------------------------------------------------

namespace {

// The leading decimal number of a reference (blanks skipped), 0 when none.
int LeadingNumber(const std::u16string& ref) {
  size_t at = 0;
  while (at < ref.size() && (ref[at] == u' ' || ref[at] == u'\t')) ++at;
  // The 64-bit sum lets the range check run after each digit without overflow. A number above
  // INT32_MAX counts as none, while "12.png" gives 12.
  int64_t n = 0;
  for (; at < ref.size() && ref[at] >= u'0' && ref[at] <= u'9'; ++at) {
    n = n * 10 + (ref[at] - u'0');
    if (n > INT32_MAX) return 0;
  }
  return static_cast<int>(n);
}

}  // namespace

StyleBlock DKShape::GetIconImage(const std::u16string& ref) {
  return m_icons.Get(ref, [&]() -> StyleBlock {
    // Without render parameters the key is 0 and the lookup is skipped. A pattern that is missing
    // or whose image is not a DIB falls through to loading the full reference, so "12.png" can
    // still name a file.
    if (const int key = m_pRenderParams ? LeadingNumber(ref) : 0) {
      const _PNTPAT* entry = RenderParams::FindPntPat(m_pRenderParams, key, 1);
      if (entry && (PntPatImageKind(entry) & kStyleImageKindMask) == kStyleImageDib) return entry->Image;
    }
    return LoadIconImage(ref);
  });
}
