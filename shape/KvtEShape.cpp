// The editing-shape document: slots, shape layers, attach, the XML form.
#include "shape/KvtEShape.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "doc/DocError.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtBaseXml.h"
#include "doc/KvtIdRegistry.h"
#include "doc/KvtKeyList.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeHit.h"
#include "layer/LayerRecords.h"
#include "shape/EShapeLine.h"
#include "shape/EShapeServices.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

KVT_IMPLEMENT_DYNCREATE(KvtEShape, KvtBase)

namespace {

// A static inside the function is built on first use, so a document created during static
// initialisation still finds its registry.
KvtIdRegistry<KvtEShape>& Registry() {
  static KvtIdRegistry<KvtEShape> registry;
  return registry;
}

// The layer defaults differ from an element's in two places: the line and
// fill packs are the layer's own (type 0), and the text and point packs do
// not point to a layer (bylayer 0).
void SetLayerDefaults(EShapeLayer& layer) {
  layer.line.type = 0;
  layer.fill.type = 0;
  layer.text.bylayer = 0;
  layer.point.bylayer = 0;
}

}  // namespace

// ---- shape layers ------------------------------------------------------------------------

EShapeLayer::EShapeLayer() { SetLayerDefaults(*this); }

// The keys follow the four packs as child elements, with name and value escaped because both are
// free text. The reference scale keeps one decimal.
int EShapeLayer::WriteXml(HxXmlWriter* writer, int depth) const {
  writer->WriteLine(depth, u"<EShapeLayer id=\"%u\" title=\"%s\" refscale=\"%s\" status=\"%d\">", id,
                    HxXmlEscape(title, 1).c_str(), HxFormatNumber(refscale, 1).c_str(), status);
  EShapeLinePack::WriteXml(writer, depth + 1, line);
  EShapeFillPack::WriteXml(writer, depth + 1, fill);
  EShapeTextPack::WriteXml(writer, depth + 1, text);
  EShapePointPack::WriteXml(writer, depth + 1, point);
  for (const _EShapePair& p : keys)
    writer->WriteLine(depth + 1, u"<Keys Name=\"%s\">%s</Keys>", HxXmlEscape(p.Name, 1).c_str(),
                      HxXmlEscape(p.Value, 1).c_str());
  writer->WriteLine(depth, u"</EShapeLayer>");
  return 1;
}

// Fills the layer over its current values, so parts missing from the XML keep the layer defaults
// set by the constructor. The result is 1 whatever was found.
int EShapeLayer::ReadXml(const COXParserElement* element) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"id")) id = static_cast<uint32_t>(HxXmlAttrInt(a));
    else if (HxEqualsNoCase(n, u"title")) title = HxXmlAttrText(a).substr(0, kEShapeMaxStringUnits);
    else if (HxEqualsNoCase(n, u"refscale")) {
      const double v = HxXmlAttrDouble(a);
      // A NaN or infinite scale is ignored and the earlier one stays.
      if (std::isfinite(v)) refscale = v;
    } else if (HxEqualsNoCase(n, u"status")) status = HxXmlAttrInt(a);
  }
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement()) continue;
    const COXParserElement* e = static_cast<const COXParserElement*>(o);
    if (EShapeNameIs(e, u"linepack")) EShapeLinePack::ReadXml(e, line);
    else if (EShapeNameIs(e, u"fillpack")) EShapeFillPack::ReadXml(e, fill);
    else if (EShapeNameIs(e, u"textpack")) EShapeTextPack::ReadXml(e, text);
    else if (EShapeNameIs(e, u"pointpack")) EShapePointPack::ReadXml(e, point);
    else if (EShapeNameIs(e, u"Keys")) {
      const COXAttribute* n = e->FindAttribute(u"Name");
      const COXAttribute* f = e->FindAttribute(u"flags");
      const std::u16string name = n ? HxXmlAttrText(n) : std::u16string();
      const std::u16string value = HxXmlElementText(e);
      // A pair without a name or with an overlong part is left out whole, whereas an overlong
      // title is cut. The rest of the layer is still read.
      if (name.empty() || name.size() > kEShapeMaxStringUnits || value.size() > kEShapeMaxStringUnits) continue;
      // Pairs beyond the maximum are dropped, the first ones kept.
      if (keys.size() >= static_cast<size_t>(kEShapeMaxPairs)) continue;
      keys.push_back(_EShapePair{name, value, f ? HxXmlAttrInt(f) : 0});
    }
  }
  return 1;
}

// ---- life and registry ---------------------------------------------------------------------

KvtEShape::KvtEShape() {
  SetCoordType(1);
  SetJgd(1);
  // The base's SetId is called directly because the registry has just handed out this id; the
  // class's own SetId would try to change it there. The title below needs the id, so registration
  // comes first.
  KvtBase::SetId(Registry().Register(this));
  SetTitle(HxFormat(u"EShape-%d", GetId()));
  AddLayer(0, u"default");
  // AddLayer marks the document as modified, so the flag is cleared last to let a new document
  // start unmodified.
  ClearModified();
}

// Without this the registry would keep a pointer to a destroyed document and FromId would return
// it.
KvtEShape::~KvtEShape() { Registry().Remove(this); }

KvtEShape* KvtEShape::FromId(int id) { return Registry().Find(id); }

// The registry entry moves while GetId still gives the old id; the base takes the new one last.
// Setting the same id again does nothing.
void KvtEShape::SetId(int id) {
  if (id == GetId()) return;
  Registry().ChangeId(this, id);
  Registry().KeepAbove(id);
  KvtBase::SetId(id);
}

// ---- slots ------------------------------------------------------------------------------------

KvtEShapeElm* KvtEShape::GetElm(int slot) const {
  // Slots count from 1 and run to m_nCount. Null also stands for a slot emptied by RemoveElm and
  // for an element of Type 0, so loops over the slots have to test the result.
  if (slot < 1 || slot > m_nCount) return nullptr;
  KvtEShapeElm* elm = m_Slots[static_cast<size_t>(slot)].get();
  return elm && elm->Type != 0 ? elm : nullptr;
}

// Checked against the capacity, not the count, so slots past the last element can be reached too.
// The pointer goes stale as soon as Grow resizes the slots.
std::unique_ptr<KvtEShapeElm>* KvtEShape::GetElmSlot(int slot) {
  if (slot <= 0 || slot >= GetCapacity()) return nullptr;
  return &m_Slots[static_cast<size_t>(slot)];
}

// Makes sure that slot m_nCount + n exists, without changing the count. On 0 the slots already
// held are untouched.
int KvtEShape::Grow(int n) {
  if (n < 0) return 0;
  const int64_t capacity = GetCapacity(), need = static_cast<int64_t>(m_nCount) + n;
  // Strictly less, because slot 0 is unused and the highest index equals the count. With capacity
  // 257 and 256 elements, one more needs index 257 and the slots must grow.
  if (need < capacity) return 1;
  // Tries a generous size first, 257 + 257 + 256 = 770 in that case, and falls back to need + 4 =
  // 261 when memory does not allow it.
  for (const int64_t next : {need + capacity + 256, need + 4}) {
    if (next > 0x7FFFFFF0) continue;
    try {
      m_Slots.resize(static_cast<size_t>(next));
      return 1;
    } catch (const std::bad_alloc&) {
    }
  }
  return 0;
}

// Takes ownership on success and returns the slot number. On 0 the caller's pointer still holds
// the element.
int KvtEShape::AddElm(std::unique_ptr<KvtEShapeElm>& element) {
  if (!element || !Grow(1)) return 0;
  // The derived values are brought up to date before the element becomes reachable through its
  // slot.
  element->Recalculate();
  ++m_nCount;
  m_Slots[static_cast<size_t>(m_nCount)] = std::move(element);
  return m_nCount;
}

// Empties the slot but neither closes the gap nor lowers the count. Slot numbers are references,
// in group members and search results for example, and would point at other elements if the later
// ones moved up.
int KvtEShape::RemoveElm(int slot, int deleteIt) {
  if (slot < 1 || slot > m_nCount) return 0;
  std::unique_ptr<KvtEShapeElm>& held = m_Slots[static_cast<size_t>(slot)];
  // Without deletion the caller has taken the element out already.
  if (deleteIt) held.reset();
  else (void)held.release();
  SetModified(TRUE);
  return 1;
}

int KvtEShape::GetElmBounds(int slot, _FRECT* box) const {
  KvtEShapeElm* elm = GetElm(slot);
  return elm ? elm->GetBounds(box) : 0;
}

// Looks at the raw slots, so unlike GetElm it also finds an element of Type 0. 0 means not found,
// which is free because slots start at 1.
int KvtEShape::FindSlotByUid(uint64_t uid) const {
  for (int i = 1; i <= m_nCount; ++i)
    if (const KvtEShapeElm* elm = m_Slots[static_cast<size_t>(i)].get(); elm && elm->uID == uid) return i;
  return 0;
}

// ---- shape layers -------------------------------------------------------------------------------

EShapeLayer* KvtEShape::GetLayerAt(int index) const {
  return index >= 0 && index < GetLayerCount() ? m_Layers[static_cast<size_t>(index)].get() : nullptr;
}

// Returns the first layer with that id; AddLayer does not check for duplicates.
EShapeLayer* KvtEShape::FindLayer(int id) const {
  for (const auto& layer : m_Layers)
    if (layer->id == static_cast<uint32_t>(id)) return layer.get();
  return nullptr;
}

// Never null: an element whose layer id is unknown takes the first layer, and a document without
// layers its default layer.
const EShapeLayer* KvtEShape::LayerOf(const KvtEShapeElm& element) const {
  if (const EShapeLayer* layer = FindLayer(static_cast<int>(element.Layer))) return layer;
  if (const EShapeLayer* first = GetLayerAt(0)) return first;
  return &m_DefaultLayer;
}

// The layers are held by pointer, so the returned address stays good when the list grows later.
EShapeLayer* KvtEShape::AddLayer(int id, const char16_t* title) {
  if (!title) return nullptr;
  auto layer = std::make_unique<EShapeLayer>();
  layer->id = static_cast<uint32_t>(id);
  layer->title = title;
  m_Layers.push_back(std::move(layer));
  SetModified(TRUE);
  return m_Layers.back().get();
}

// Layers are matched by title, not by id, since two documents may use one id for different layers.
// A matched layer keeps its own id; a new one gets the largest id plus one, so ids 0 and 3 lead to
// 4.
EShapeLayer* KvtEShape::MergeLayer(const EShapeLayer& source) {
  EShapeLayer* target = nullptr;
  uint32_t largest = 0;
  for (const auto& layer : m_Layers) {
    if (layer->title == source.title) {
      target = layer.get();
      break;
    }
    // The largest id matters just when no title matches, and then the loop has seen all the
    // layers.
    largest = std::max(largest, layer->id);
  }
  if (!target) target = AddLayer(static_cast<int>(largest + 1), source.title.c_str());
  // Everything but id and title is taken from the source, so a matching layer loses its earlier
  // packs and keys.
  target->line = source.line;
  target->fill = source.fill;
  target->text = source.text;
  target->point = source.point;
  target->refscale = source.refscale;
  target->status = source.status;
  target->keys = source.keys;
  return target;
}

// Tests for the state the constructor leaves: no slot ever used, the one "default" layer with id 0
// unchanged, and no document keys. The id and title of the document play no part. A document whose
// elements were all removed does not count as empty, since the slot count stays.
int KvtEShape::IsEmpty() const {
  if (m_nCount != 0 || m_Layers.size() != 1) return 0;
  const EShapeLayer& layer = *m_Layers[0];
  // Comparing with a newly built layer keeps this test in step when a layer default changes.
  const EShapeLayer fresh;
  return layer.id == 0 && layer.title == u"default" && layer.keys.empty() && layer.refscale == fresh.refscale &&
                 layer.status == fresh.status && std::memcmp(&layer.line, &fresh.line, sizeof layer.line) == 0 &&
                 std::memcmp(&layer.fill, &fresh.fill, sizeof layer.fill) == 0 &&
                 std::memcmp(&layer.text, &fresh.text, sizeof layer.text) == 0 &&
                 std::memcmp(&layer.point, &fresh.point, sizeof layer.point) == 0 && KeyList().GetCount() == 0
             ? 1
             : 0;
}

// ---- searches by position ----------------------------------------------------------------------

namespace {

// The high bits of the flags choose kinds: 0x10000 for types such as polylines and splines,
// 0x20000 for types such as polygons, 0x40000 for texts and 0x80000 for points. Types outside 1 to
// 13 take part whatever the flags say.
bool TakesPart(const KvtEShapeElm& elm, int flags) {
  switch (elm.Type) {
    case 1: case 5: case 6: case 8: case 11: case 13: return flags & 0x10000;
    case 2: case 3: case 4: case 7: case 12: return flags & 0x20000;
    case 9: return flags & 0x40000;
    case 10: return flags & 0x80000;
    default: return true;
  }
}

// One pass over the live elements, the last slot first; the hits it found.
int RunPass(KvtEShape& doc, ESFindByPos& search, int pass, int flags) {
  search.pass = pass;
  // The search gathers hits over several passes, so the difference of the counts gives those of
  // this pass.
  const int before = search.GetResultCount();
  for (int slot = doc.GetElmCount(); slot >= 1; --slot) {
    KvtEShapeElm* elm = doc.GetElm(slot);
    if (!elm || !TakesPart(*elm, flags)) continue;
    search.slot = slot;
    elm->HitTest(search);
  }
  return search.GetResultCount() - before;
}

}  // namespace

// Adds the slots hit to the caller's list. The result is the length of that list, entries already
// in it included: with {3} passed in and hits on 3 and 7, the list becomes {3, 7} and the result
// is 2.
int KvtEShape::FindByPos(const _FPOINT& pos, const _FPOINT& tolerance, std::vector<int>& slots, int flags,
                         double scale, HDC dc, int dpi, const MapViewTransform* view) {
  ESFindByPos search;
  search.Setup(pos, tolerance, this, scale, dc, dpi, view);
  search.elliptic = 1;
  int found = 0;
  // The low flag bits name the passes to run, in the order 1, 2, 4. The first pass that hits
  // anything ends the search, so later ones serve as fallbacks.
  for (const int pass : {1, 2, 4})
    if ((flags & pass) && !found) found = RunPass(*this, search, pass, flags);
  if (!search.GetResultCount()) return 0;
  for (int i = 0; i < search.GetResultCount(); ++i) {
    const int slot = search.GetResult(i).elm;
    // One element may report several hits, and its slot should appear once.
    if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
  }
  return static_cast<int>(slots.size());
}

// The pass bits differ from those of FindByPos: 2 asks for pass 1 and 8 for pass 2, which runs
// when the first finds nothing. The outputs hit, distance and item may each be null, and all stay
// untouched when the result is 0.
int KvtEShape::FindFirstByPos(int flags, const _FPOINT& pos, const _FPOINT& tolerance, int elliptic, _FPOINT* hit,
                              double* distance, _ITEMID* item, double scale, HDC dc, int dpi,
                              const MapViewTransform* view) {
  ESFindByPos search;
  search.Setup(pos, tolerance, this, scale, dc, dpi, view);
  search.elliptic = elliptic;
  int found = (flags & 2) ? RunPass(*this, search, 1, flags) : 0;
  if (!found && (flags & 8)) found = RunPass(*this, search, 2, flags);
  if (!search.GetResultCount()) return 0;
  const __FINDRES& first = search.GetResult(0);
  if (hit) *hit = first.pt;
  if (distance) *distance = first.dist;
  if (item) {
    *item = _ITEMID();
    item->Type = 13;
    // The ID is the slot number, not the element's uID.
    item->ID = first.elm;
    item->Index = first.index;
  }
  return 1;
}

// ---- drawing support ----------------------------------------------------------------------------

RenderParams* KvtEShape::FindRenderParams() const {
  KvtEShapeServices& services = KvtEShapeGetServices();
  const std::u16string title = GetTitle();
  // The document's own project is asked before the system project, and in each the document's
  // title before the general "EShape" table. A general table in the own project therefore wins
  // over a titled one in the system project.
  for (KvtMgr* project : {GetMgr(), services.GetSystemProject()}) {
    if (!project) continue;
    if (RenderParams* params = services.FindRenderParams(project, title)) return params;
    if (RenderParams* params = services.FindRenderParams(project, u"EShape")) return params;
  }
  return nullptr;
}

// ---- project --------------------------------------------------------------------------------------

void ForEachEShapePoint(KvtEShapeElm& elm, const std::function<void(_FPOINT&)>& visit) {
  // Visits the points that define an element, by reference, so the visitor may move them; derived
  // values are stale until Recalculate runs. Groups are not listed here: their members are slots
  // of the same document and are reached there. A new element class needs its own branch, or its
  // points stay behind when the document changes frame.
  auto all = [&visit](_FPOINT* p, size_t n) {
    for (size_t i = 0; i < n; ++i) visit(p[i]);
  };
  if (auto* e = dynamic_cast<KvtEShapeElmLine*>(&elm)) all(e->m_Points.data(), e->m_Points.size());
  else if (auto* e = dynamic_cast<KvtEShapeElmArea*>(&elm)) all(e->m_Points.data(), e->m_Points.size());
  else if (auto* e = dynamic_cast<KvtEShapeSpline*>(&elm)) all(e->m_Points.data(), e->m_Points.size());
  else if (auto* e = dynamic_cast<KvtEShapeCirCR*>(&elm)) {
    visit(e->m_Centre);
    visit(e->m_OnCircle);
  } else if (auto* e = dynamic_cast<KvtEShapeCirP3*>(&elm)) all(e->m_P, 3);
  else if (auto* e = dynamic_cast<KvtEShapeArcP3*>(&elm)) all(e->m_P, 3);
  else if (auto* e = dynamic_cast<KvtEShapeFan*>(&elm)) all(e->m_P, 3);
  else if (auto* e = dynamic_cast<KvtEShapeEllipse*>(&elm)) all(e->m_P, 4);
  else if (auto* e = dynamic_cast<KvtEShapeEllipseArc*>(&elm)) all(e->m_P, 6);
  else if (auto* e = dynamic_cast<KvtEShapeText*>(&elm)) visit(e->pos);
  else if (auto* e = dynamic_cast<KvtEShapePoint*>(&elm)) visit(e->pos);
}

// Brings the document into the frame of the project's base layer. Without a project or base layer
// the coordinates and frame stay as they are, but the second loop still runs. A repeated call
// finds both frames equal and converts nothing twice. The result is the slot count, emptied slots
// included.
int KvtEShape::AttachToProject() {
  _COORDINFO base{};
  if (GetMgr() && KvtEShapeGetServices().GetBaseLayerFrame(GetMgr(), base)) {
    CoordInfo target;
    target.SetData(base);
    // Only frames on the earth convert into one another; a paper frame or
    // none takes the coordinates as they are.
    const auto onEarth = [](const CoordInfo& f) { return f.GetType() == 1 || f.GetType() == 2; };
    if (!target.IsSameFrame(Info(), 0) && onEarth(target) && onEarth(*this)) {
      int zone = 0;
      for (int i = 1; i <= m_nCount; ++i) {
        KvtEShapeElm* elm = GetElm(i);
        if (!elm) continue;
        // The curves go with the rest: their defining points are converted
        // like the vertices of lines, and their derived values recomputed below.
        ForEachEShapePoint(*elm, [&](_FPOINT& p) {
          _FPOINT geo, out;
          // The way goes through longitude and latitude: out of the document's own frame, then
          // into the target's. The z value is left alone.
          if (ToLonLat(p, geo) && target.FromLonLat(geo, zone, out)) {
            p.x = out.x;
            p.y = out.y;
          }
        });
      }
    }
    // Has to follow the loop, because ToLonLat reads the document's old frame while the points are
    // converted.
    SetData(base);
  }
  for (int i = 1; i <= m_nCount; ++i) {
    KvtEShapeElm* elm = GetElm(i);
    if (!elm) continue;
    elm->Recalculate();
    if (auto* group = dynamic_cast<KvtEShapeGroup*>(elm)) {
      // A group that lists its own slot would contain itself. Running backwards keeps the
      // remaining indices right after an erase.
      for (size_t k = group->member.size(); k-- > 0;)
        if (group->member[k] == i) group->member.erase(group->member.begin() + static_cast<std::ptrdiff_t>(k));
      // Gives the group the id that the document has now.
      group->SetDocId(GetId());
    }
  }
  return m_nCount;
}

void KvtEShape::SetMgr(KvtMgr* mgr) {
  // The base stores the project first, since AttachToProject asks GetMgr for it.
  KvtBase::SetMgr(mgr);
  if (mgr) AttachToProject();
}

void KvtEShape::SetModified(BOOL modified) { KvtBase::SetModified(modified); }

// ---- XML --------------------------------------------------------------------------------------------

namespace {

// A document type declaration is refused before parsing: a stored document
// has none, and its internal subset could expand beyond any limit.
bool HasDoctype(const uint8_t* bytes, size_t length) {
  static const char kNarrow[] = "<!DOCTYPE";
  std::string narrow(kNarrow), wide;
  for (char c : narrow) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  // In big-endian text the zero comes before each letter, so the pattern is found one byte in, and
  // its last zero would already belong to the next character. Leaving that byte off makes the
  // match independent of what follows.
  const std::string_view text(reinterpret_cast<const char*>(bytes), length);
  // UTF-8, UTF-16 little-endian and (the same units shifted by one byte) big-endian.
  return text.find(narrow) != std::string_view::npos || text.find(wide) != std::string_view::npos ||
         text.find(std::string_view(wide).substr(0, wide.size() - 1)) != std::string_view::npos;
}

// The reader's parser: elements nested deeper than a document's form goes
// are skipped and the element that holds them refused.
class EShapeParser : public KvtBaseParser {
public:
  explicit EShapeParser(KvtEShape& doc) : KvtBaseParser(1), m_doc(doc) {}
  int OnStartElement(COXParserElement* element, int depth) override {
    // Depth is measured from the first KvtEShape element, so the document may also sit inside a
    // larger XML text.
    if (m_rootDepth < 0 && element && EShapeNameIs(element, u"KvtEShape")) m_rootDepth = depth;
    if (m_rootDepth >= 0 && depth - m_rootDepth > KvtEShape::kMaxXmlDepth) {
      m_tooDeep = true;
      return 1;
    }
    return KvtBaseParser::OnStartElement(element, depth);
  }
  int OnElement(COXParserElement* element, int depth) override {
    // Only the document element and its children are the document's.
    if (m_rootDepth < 0 || (depth != m_rootDepth && depth != m_rootDepth + 1)) return 0;
    if (depth == m_rootDepth + 1 && m_tooDeep) {
      // The mark is cleared when the child holding the deep element ends; that child is dropped
      // and the next one is read normally.
      m_tooDeep = false;
      return 1;
    }
    return KvtBaseParser::OnElement(element, depth);
  }

private:
  [[maybe_unused]] KvtEShape& m_doc;
  int m_rootDepth = -1;
  bool m_tooDeep = false;
};

template <class T>
int ReadInto(std::unique_ptr<KvtEShapeElm>& elm, const COXParserElement* e) {
  return static_cast<T*>(elm.get())->ReadXml(e);
}

}  // namespace

// Adds what it reads to the present contents; nothing is cleared first. The count of refused
// elements stays available after the call, while the layer id table serves a single read.
int KvtEShape::ReadXmlText(const void* bytes, size_t length) {
  if (!bytes || !length || HasDoctype(static_cast<const uint8_t*>(bytes), length)) return 0;
  EShapeParser parser(*this);
  parser.PushTarget(this);
  m_nRefused = 0;
  m_LayerIds.clear();
  const int result = HxXmlLoadBuffer(&parser, bytes, length);
  m_LayerIds.clear();
  ClearModified();
  return result;
}

void KvtEShape::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtEShape::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtEShape::OnXmlClose(KvtBaseParser*) { ClearModified(); }

// Takes the finished children of the document one at a time. The result 1 means that the name was
// known, even if the element itself was refused; 0 means an unknown name.
int KvtEShape::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element) return 0;
  const std::u16string& name = element->GetName();
  auto is = [&name](const char16_t* want) { return HxEqualsNoCase(name, want); };
  if (is(u"KvtEShape")) {
    OnXmlClose(parser);
    return 1;
  }
  if (is(u"Title")) {
    SetTitle(HxXmlElementText(element).substr(0, kEShapeMaxStringUnits));
    return 1;
  }
  if (is(u"CoordInfo")) {
    CoordInfo::ReadXml(element);
    return 1;
  }
  if (is(u"EShapeLayer")) {
    EShapeLayer layer;
    layer.ReadXml(element);
    // If the file has "roads" as layer 3 and the document already has "roads" as layer 1, the
    // table maps 3 to 1 and elements stored with layer 3 end up on 1. Layers must therefore come
    // before the elements, as WriteXmlBody writes them.
    const uint32_t stored = layer.id;
    // The elements that follow name the layer by the id the file gave it.
    m_LayerIds[stored] = MergeLayer(layer)->id;
    return 1;
  }
  if (is(u"KvtKeyList")) {
    ReadKeyListXml(*this, element);
    return 1;
  }
  struct Kind {
    const char16_t* name;
    int type;
    int (*read)(std::unique_ptr<KvtEShapeElm>&, const COXParserElement*);
  };
  // The type and the reader in a row must belong to the same class: MakeOfType builds the object
  // from the type, and ReadInto casts it without a check.
  static const Kind kKinds[] = {
      {u"Polyline", kEShapePolyline, &ReadInto<KvtEShapeElmLine>},
      {u"Polygon", kEShapePolygon, &ReadInto<KvtEShapeElmArea>},
      {u"Spline", kEShapeSpline, &ReadInto<KvtEShapeSpline>},
      {u"CirCR", kEShapeCirCR, &ReadInto<KvtEShapeCirCR>},
      {u"CirP3", kEShapeCirP3, &ReadInto<KvtEShapeCirP3>},
      {u"ArcP3", kEShapeArcP3, &ReadInto<KvtEShapeArcP3>},
      {u"FanP3", kEShapeFan, &ReadInto<KvtEShapeFan>},
      {u"Ellipse", kEShapeEllipse, &ReadInto<KvtEShapeEllipse>},
      {u"EllipseArc", kEShapeEllipseArc, &ReadInto<KvtEShapeEllipseArc>},
      {u"Text", kEShapeText, &ReadInto<KvtEShapeText>},
      {u"Point", kEShapePoint, &ReadInto<KvtEShapePoint>},
      {u"Group", kEShapeGroup, &ReadInto<KvtEShapeGroup>},
  };
  for (const Kind& kind : kKinds) {
    if (!is(kind.name)) continue;
    // Past the limit, elements are counted and skipped, and reading goes on so that the rest of
    // the document is still taken in.
    if (m_nCount >= kMaxElements) {
      ++m_nRefused;
      return 1;
    }
    std::unique_ptr<KvtEShapeElm> elm = KvtEShapeElm::MakeOfType(kind.type, GetId());
    // An element that cannot be read is destroyed with elm and takes up no slot.
    if (elm && kind.read(elm, element)) {
      if (auto it = m_LayerIds.find(elm->Layer); it != m_LayerIds.end()) elm->Layer = it->second;
      AddElm(elm);
    }
    return 1;
  }
  return 0;
}

// Layers go before elements, for the id table in OnXmlElement. On a cancel the element loop stops,
// but the closing tag is still written and the result is FALSE.
BOOL KvtEShape::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtEShape>");
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  CoordInfo::WriteXml(*writer, depth + 1);
  for (const auto& layer : m_Layers) layer->WriteXml(writer, depth + 1);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(m_nCount)) : 0;
  for (int i = 1; i <= m_nCount; ++i) {
    // The mask thins out the progress calls: a mask of 255 would report at elements 1, 257, 513
    // and so on.
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, m_nCount)) break;
    if (const KvtEShapeElm* elm = GetElm(i); elm && !elm->IsGroup()) elm->WriteXml(writer, depth + 1);
  }
  // Groups last, so that a reader finds their members already read.
  for (int i = 1; i <= m_nCount; ++i)
    if (const KvtEShapeElm* elm = GetElm(i); elm && elm->IsGroup()) elm->WriteXml(writer, depth + 1);
  WriteKeyListXml(*this, writer, 1);
  writer->WriteLine(depth, u"</KvtEShape>");
  return progress && progress->IsCancelled() ? FALSE : TRUE;
}

// The stored form is the XML text that ReadBinary takes back, not a record of raw bytes.
BOOL KvtEShape::WriteBinary(CFile* file, int*, HxProgress* progress) {
  if (!file) return FALSE;
  HxXmlWriter writer;
  writer.SetEncoding(2);
  writer.SetFile(file);
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  WriteXmlBody(&writer, 0, progress);
  writer.WriteGeneratedOn();
  ClearModified();
  return TRUE;
}

BOOL KvtEShape::ReadBinary(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t length = file->GetLength();
  // Checked before the buffer is allocated, so an empty or oversized file costs no memory.
  if (length == 0 || length > HxXmlMaxBufferBytes()) return FALSE;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  // The whole file is read from its start, wherever its position was; a short read counts as
  // failure.
  file->Seek(0, CFile::begin);
  if (file->Read(bytes.data(), static_cast<unsigned>(length)) != length) return FALSE;
  return ReadXmlText(bytes.data(), bytes.size()) ? TRUE : FALSE;
}
