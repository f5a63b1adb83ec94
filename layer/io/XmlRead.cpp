// KvtLayer: reading the <KvtLayer> element. The layer takes each element as
// it completes; element records keep their IDs (gaps stay deleted records),
// unions are numbered anew per kind in document order, and the attribute
// tables read their own wrappers as the parser's pushed targets.
#include <array>
#include <cstring>
#include <ctime>
#include <utility>

#include "db/KvtDb.h"
#include "doc/KvtBaseParser.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/FileBlocks.h"
#include "layer/KvtLayerServices.h"
#include "layer/io/LayerFiles.h"
#include "layer/io/XmlIo.h"
#include "layer/topology/Topology.h"
#include "style/ScaleDispControl.h"
#include "util/HxDateText.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"

namespace {

// Room an element ID may claim beyond the records a document really holds.
constexpr int kIdHeadroom = 65536;
// MaxId grants this many IDs for each record read, so a sparse but genuine table still fits. In an
// empty layer the first record may name an ID up to 0 + 65536 + 16 * 1 = 65552.
constexpr int kIdPerRecord = 16;
// Runs of the topology check while it keeps rebuilding the nodes.
constexpr int kTopologyRuns = 5;

// What one read of a layer element has seen so far, per kind (table index
// 0..3, 4 for normal points). One layer is read at a time on a thread.
struct ReadState {
  // Tells one read from the next by address alone, which is why OnXmlClose has to reset the state:
  // a later layer may be given the same address.
  const KvtLayer* layer = nullptr;
  std::array<int, 5> before{};
  std::array<int, 5> read{};
  int refused = 0;
};
thread_local ReadState t_read;

int StateIndex(int kind) { return kind == KIND_NRMPNT ? 4 : KindToIndex(kind); }

// The first call for a layer notes how many records each table already holds. ReserveId makes this
// call before it grows anything, so the counts in before do not include records of the document.
ReadState& StateFor(const KvtLayer& layer) {
  if (t_read.layer != &layer) {
    t_read = ReadState();
    t_read.layer = &layer;
    for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_NRMPNT})
      t_read.before[StateIndex(kind)] = layer.GetTableCount(kind);
  }
  return t_read;
}

bool Is(const std::u16string& name, const char16_t* expected) { return HxEqualsNoCase(name, expected); }

// A stamp that cannot be parsed becomes the current time, so a bad TM never costs the element.
int32_t ReadTime(const COXAttribute* a) {
  time_t t = 0;
  // A stamp without references (as the writer stores them) is read in place.
  const std::u16string& raw = a->GetStringValue();
  const bool plain = a->GetType() == COXAttribute::ATTR_STRING && raw.find(u'&') == std::u16string::npos;
  if (!HxParseDateTime(plain ? raw.c_str() : HxXmlAttrText(a).c_str(), t)) t = std::time(nullptr);
  return static_cast<int32_t>(t);
}

// The common attributes of every element record.
struct RecordHead {
  int id = 0;
  uint32_t flag = 0;
  int32_t tm = 0;
};

// Returns true when the attribute belonged to the head, so the callers move on to the next
// attribute and test only their own names afterwards.
bool ReadHeadAttribute(const COXAttribute* a, RecordHead& head) {
  const std::u16string& name = a->GetName();
  if (Is(name, u"ID")) {
    head.id = HxXmlAttrInt(a);
  } else if (Is(name, u"Flag")) {
    head.flag = static_cast<uint32_t>(HxXmlAttrHex(a));
  } else if (Is(name, u"TM")) {
    head.tm = ReadTime(a);
  } else {
    return false;
  }
  return true;
}

// An element without an ID attribute goes behind the last record: with 7 records in the table it
// gets ID 8. The time starts as now and the flag as 0.
RecordHead DefaultHead(const KvtLayer& layer, int kind) {
  RecordHead head;
  head.id = layer.GetTableCount(kind) + 1;
  head.tm = static_cast<int32_t>(std::time(nullptr));
  return head;
}

// The inverse of WorldToSteps in the writer. It converts with the frame the layer has at this
// moment, so <CoordInfo> must have been taken before the first position.
_FPOINT StepsPoint(const KvtLayer& layer, const double v[3]) {
  _FPOINT p;
  layer.StepsToWorld(v[0], v[1], v[2], p);
  return p;
}

// Makes room for the ID; 0 for an ID the document may not claim.
int ReserveId(KvtLayer& layer, int kind, int id) {
  ReadState& state = StateFor(layer);
  const int index = StateIndex(kind);
  const int count = layer.GetTableCount(kind);
  // The record being placed counts towards its own limit, hence the + 1. With 10 records before
  // the read and 2 taken from it, the limit is 10 + 65536 + 16 * 3 = 65594.
  if (id < 1 || id > KvtLayerXmlIo::MaxId(state.before[index], state.read[index] + 1)) {
    ++state.refused;
    return 0;
  }
  // Only an ID past the end grows the table. With 4 records, ID 9 reserves 5 more and sets the
  // count to 9, and 5 to 8 stay deleted unless the document names them later. An ID inside the
  // table grows nothing, and its record is written over.
  if (id > count) {
    const int more = id - count;
    const int grown = kind == KIND_NODE  ? layer.ReserveNodes(more)
                      : kind == KIND_ARC ? layer.ReserveArcs(more)
                      : kind == KIND_POL ? layer.ReservePols(more)
                      : kind == KIND_PNT ? layer.ReservePnts(more)
                                         : layer.ReserveNrmPnts(more);
    if (!grown || !layer.SetTableCount(kind, id)) {
      ++state.refused;
      return 0;
    }
  }
  // Counted only on success, so refused IDs do not raise the limit for those that follow.
  ++state.read[index];
  return 1;
}

// The copy comes from the layer's own allocator because the record readers release such lists with
// the layer's FreeMem. The result is null for an empty list, for one above INT32_MAX bytes and
// when no memory was given. Callers therefore set the element count from the pointer and not from
// the list. The bytes are copied raw, so T must be trivially copyable.
template <class T>
T* CopyList(KvtLayer& layer, const HxArray<T>& list) {
  if (list.GetSize() <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(list.GetSize()) * sizeof(T);
  if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
  auto* copy = static_cast<T*>(layer.ReallocMem(nullptr, 0, static_cast<int>(bytes)));
  if (copy) std::memcpy(copy, list.GetData(), bytes);
  return copy;
}

// Every child element of `e` with that name, in document order.
template <class F>
void ForChildren(const COXParserElement* e, const char16_t* name, F f) {
  // Looks at direct children only. The cast holds because IsElement has been tested first.
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (o && o->IsElement() && Is(o->GetName(), name)) f(static_cast<const COXParserElement*>(o));
  }
}

void AttrPoint(const COXAttribute* a, double v[3]) { HxXmlAttrDouble3(a, v); }

// The vertices of the arc being read: one array per thread, whose storage
// serves the next arc; a very long arc gives it back.
constexpr int kKeptSteps = 4096;
thread_local HxArray<_FPOINT> t_arcSteps;

// ReadArc calls this on both of its ways out after filling the array, so that one huge arc does
// not hold its memory for the life of the thread. Up to 4096 vertices are kept.
void ReleaseLongSteps() {
  if (t_arcSteps.GetSize() > kKeptSteps) t_arcSteps.RemoveAll();
}

}  // namespace

int KvtLayerXmlIo::MaxId(int countBefore, int recordsRead) {
  // Computed in 64 bits, since 16 * recordsRead alone would overflow an int beyond about 134
  // million records. The result is capped at INT32_MAX / 2.
  const int64_t limit = static_cast<int64_t>(countBefore) + kIdHeadroom + int64_t{kIdPerRecord} * recordsRead;
  return static_cast<int>(std::min<int64_t>(limit, INT32_MAX / 2));
}

// ---- element records ----------------------------------------------------------------------

int KvtLayerXmlIo::ReadNode(KvtLayer& layer, const COXParserElement* e) {
  // All attributes are gathered in locals before ReserveId is asked, so a refused ID leaves the
  // table as it was. The other record readers follow the same order.
  RecordHead head = DefaultHead(layer, KIND_NODE);
  double p[3] = {0, 0, 0};
  HxArray<int> arcs;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    if (Is(a->GetName(), u"P")) AttrPoint(a, p);
    if (Is(a->GetName(), u"A")) {
      arcs.RemoveAll();
      HxXmlAttrIntList(a, arcs);
    }
  }
  if (!ReserveId(layer, KIND_NODE, head.id)) return 0;
  _NODE* n = layer.GetNode(head.id, 1);
  // An ID inside the table may already own a list. It has to be released before the record is
  // cleared, because clearing drops the only pointer to it seen here.
  layer.FreeMem(n->A);
  *n = _NODE{};
  n->Status = 1;
  n->Flag = head.flag;
  n->TM = head.tm;
  n->P = StepsPoint(layer, p);
  n->A = CopyList(layer, arcs);
  // The count follows the copied pointer, so a failed copy gives an empty list and not a count
  // without data.
  n->nA = n->A ? static_cast<int>(arcs.GetSize()) : 0;
  return 1;
}

int KvtLayerXmlIo::ReadArc(KvtLayer& layer, const COXParserElement* e) {
  RecordHead head = DefaultHead(layer, KIND_ARC);
  // Fields without an attribute stay zero. That matters for CP, which WriteArcs leaves out when
  // its z is 0.
  _ARC arc{};
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    const std::u16string& name = a->GetName();
    if (Is(name, u"N1")) arc.N1 = HxXmlAttrInt(a);
    if (Is(name, u"N2")) arc.N2 = HxXmlAttrInt(a);
    if (Is(name, u"RA")) arc.RA = HxXmlAttrInt(a);
    if (Is(name, u"LA")) arc.LA = HxXmlAttrInt(a);
    if (Is(name, u"CP")) {
      double v[3] = {0, 0, 0};
      AttrPoint(a, v);
      arc.CP = StepsPoint(layer, v);
    }
  }
  HxArray<_FPOINT>& steps = t_arcSteps;
  steps.SetSize(0);
  ForChildren(e, u"AP", [&](const COXParserElement* ap) { HxXmlElementPoints3(ap, steps); });
  if (!ReserveId(layer, KIND_ARC, head.id)) {
    ReleaseLongSteps();
    return 0;
  }
  // The array held raw step numbers until now. They are turned into world positions in place,
  // after the ID was accepted, so a refused arc costs no conversion.
  for (int i = 0; i < steps.GetSize(); ++i) {
    const double v[3] = {steps[i].x, steps[i].y, steps[i].z};
    steps[i] = StepsPoint(layer, v);
  }
  _ARC* a = layer.GetArc(head.id, 1);
  // The assignment of the whole struct replaces AP with null, so the old vertices are released
  // first.
  layer.FreeMem(a->AP);
  *a = arc;
  a->Status = 1;
  a->Flag = head.flag;
  a->TM = head.tm;
  a->AP = CopyList(layer, steps);
  a->nAP = a->AP ? static_cast<int>(steps.GetSize()) : 0;
  ReleaseLongSteps();
  return 1;
}

namespace {
// The arcs' vertices of the layer being read on this thread (reset at each <KvtLayer>).
thread_local LayerVertexTally t_xmlVertexTally;
}  // namespace

int KvtLayerXmlIo::ReadPol(KvtLayer& layer, const COXParserElement* e) {
  RecordHead head = DefaultHead(layer, KIND_POL);
  int parent = 0;
  double cp[3] = {0, 0, 0};
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    if (Is(a->GetName(), u"PAR")) parent = HxXmlAttrInt(a);
    if (Is(a->GetName(), u"CP")) AttrPoint(a, cp);
  }
  HxArray<int> boundary, children;
  ForChildren(e, u"PBA", [&](const COXParserElement* c) { HxXmlElementIntList(c, boundary); });
  ForChildren(e, u"PCH", [&](const COXParserElement* c) { HxXmlElementIntList(c, children); });
  // The check gets the boundary list together with a tally that runs on through the whole layer. A
  // polygon it rejects is dropped before an ID is claimed, so it counts neither as read nor as
  // refused.
  if (LayerBoundaryAmplifies(layer, boundary.GetData(), static_cast<int>(boundary.GetSize()), t_xmlVertexTally))
    return 0;
  // Record 0, the root of the polygon tree, is always there.
  if (head.id != 0 && !ReserveId(layer, KIND_POL, head.id)) return 0;
  // ReserveId refuses anything below 1, so ID 0 goes round it. Room is reserved only when record 0
  // cannot be fetched yet, and neither the table count nor the records read go up. A negative ID
  // still reaches ReserveId and is refused.
  if (head.id == 0 && !layer.GetPol(0, 1) && !layer.ReservePols(1)) return 0;
  _POL* p = layer.GetPol(head.id, 1);
  layer.FreeMem(p->PBA);
  layer.FreeMem(p->PCH);
  *p = _POL{};
  p->Status = 1;
  p->Flag = head.flag;
  p->TM = head.tm;
  p->PAR = parent;
  p->PBA = CopyList(layer, boundary);
  p->nPBA = p->PBA ? static_cast<int>(boundary.GetSize()) : 0;
  p->PCH = CopyList(layer, children);
  p->nPCH = p->PCH ? static_cast<int>(children.GetSize()) : 0;
  // A CP whose third number is not positive is ignored and the field stays zero: "120,80,5" is
  // converted, "120,80,0" is not.
  if (cp[2] > 0) p->CP = StepsPoint(layer, cp);
  return 1;
}

int KvtLayerXmlIo::ReadPnt(KvtLayer& layer, const COXParserElement* e) {
  RecordHead head = DefaultHead(layer, KIND_PNT);
  // Without a P attribute the point lies at step 0,0,0, which is still converted through the frame
  // and need not be the world origin.
  double v[3] = {0, 0, 0};
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    if (Is(a->GetName(), u"P")) AttrPoint(a, v);
  }
  if (!ReserveId(layer, KIND_PNT, head.id)) return 0;
  _PNT* p = layer.GetPnt(head.id, 1);
  p->Status = 1;
  p->Flag = head.flag;
  p->TM = head.tm;
  p->SetP(StepsPoint(layer, v));
  return 1;
}

int KvtLayerXmlIo::ReadNrmPnt(KvtLayer& layer, const COXParserElement* e) {
  RecordHead head = DefaultHead(layer, KIND_NRMPNT);
  double p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, w = 0;
  int coordType = 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    const std::u16string& name = a->GetName();
    if (Is(name, u"P")) AttrPoint(a, p);
    if (Is(name, u"R")) AttrPoint(a, r);
    if (Is(name, u"W")) w = HxXmlAttrDouble(a);
    if (Is(name, u"CoordType")) coordType = HxXmlAttrInt(a);
  }
  if (!ReserveId(layer, KIND_NRMPNT, head.id)) return 0;
  // Built in a local and copied over the slot as a whole, so nothing of an earlier record with
  // this ID remains.
  _NRMPNT record{};
  record.Status = 1;
  record.CoordType = static_cast<uint8_t>(coordType);
  record.Flag = head.flag;
  record.TM = head.tm;
  record.SetP(StepsPoint(layer, p));
  // R is stored with the numbers as read. Only P is in steps and goes through the frame.
  PackedPointSet(&record.R, _FPOINT(r[0], r[1], r[2]));
  // Copied byte by byte, as the writer reads it back, so the code does not depend on how W is
  // declared or aligned.
  std::memcpy(&record.W, &w, sizeof w);
  std::memcpy(layer.GetNrmPnt(head.id, 1), &record, sizeof record);
  return 1;
}

int KvtLayerXmlIo::ReadUnion(KvtLayer& layer, const COXParserElement* e) {
  // The ID attribute is parsed into the head but not used, as AddUnionFromArray gives the number.
  // Arc unions written as 2 and 5 become 1 and 2 in a layer that had none.
  RecordHead head;
  head.tm = static_cast<int32_t>(std::time(nullptr));
  int pilot = 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (ReadHeadAttribute(a, head)) continue;
    if (Is(a->GetName(), u"Pilot")) pilot = HxXmlAttrInt(a);
  }
  int kind = 0;
  HxArray<int> members;
  // A missing or unknown Type keeps the kind found so far. Members that come before any known Type
  // are skipped, and a union left without kind or members is not made.
  ForChildren(e, u"UnionMember", [&](const COXParserElement* m) {
    if (const COXAttribute* type = m->FindAttribute(u"Type")) {
      if (const int k = LayerUnionTypeKind(HxXmlAttrText(type))) kind = k;
    }
    if (kind) HxXmlElementIntList(m, members);
  });
  if (!kind || members.GetSize() <= 0) return 0;
  const int id = LayerEditSteps::AddUnionFromArray(layer, kind, members);
  _UNION* u = id ? layer.GetUnion(kind, id, 1) : nullptr;
  if (!u) return 0;
  // Set after the union exists, so the values of the document replace whatever the new record was
  // given.
  u->TM = head.tm;
  u->Flag = head.flag;
  u->Pilot = pilot;
  return 1;
}

// ---- layer-level elements -------------------------------------------------------------------

void KvtLayerXmlIo::ReadFlags(KvtLayer& layer, const COXParserElement* e) {
  // Maps attribute names to the fields of this very layer, so it is built on each call. An option
  // whose attribute is absent keeps its value, and unknown attributes are passed over.
  const struct {
    const char16_t* name;
    int* value;
  } kOptions[] = {{u"PolType", &ElementTables(layer).PolType},
                  {u"PolCPosType", &ElementTables(layer).PolCPosType},
                  {u"PolFillLevel", &StoredSettings(layer).PolFillLevel},
                  {u"NoTextAlign", &StoredSettings(layer).NoTextAlign},
                  {u"NoAttrInq", &StoredSettings(layer).NoAttrInq},
                  {u"NoQDisp", &StoredSettings(layer).NoQDisp},
                  {u"NoQDispBk", &StoredSettings(layer).NoQDispBk},
                  {u"TextInScreen", &StoredSettings(layer).TextInScreen}};
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    for (const auto& option : kOptions)
      if (Is(a->GetName(), option.name)) *option.value = HxXmlAttrInt(a);
  }
}

void KvtLayerXmlIo::ReadLayerImage(KvtLayer& layer, const COXParserElement* e, KvtBaseParser* parser) {
  LayerBkImage& bk = StoredSettings(layer).bkImage.EditRecord();
  // Puts three numbers into one colour, the first in the low byte: 255,128,0 gives 255 + 128 * 256
  // = 33023. Each number is cut to 8 bits, so 300 counts as 44. WriteLayerImage takes the colour
  // apart in the same order.
  auto pack = [](const int v[3]) { return (v[0] & 0xFF) | (v[1] & 0xFF) << 8 | (v[2] & 0xFF) << 16; };
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (!o || !o->IsElement()) continue;
    const auto* c = static_cast<const COXParserElement*>(o);
    const std::u16string& name = c->GetName();
    if (Is(name, u"Flags")) {
      for (int k = 0; k < c->NumAttributes(); ++k) {
        const COXAttribute* a = c->GetAttribute(k);
        if (Is(a->GetName(), u"Disp")) bk.Disp = static_cast<BYTE>(HxXmlAttrInt(a));
        if (Is(a->GetName(), u"Level")) bk.Level = static_cast<BYTE>(HxXmlAttrInt(a));
        if (Is(a->GetName(), u"Preview")) bk.Preview = static_cast<BYTE>(HxXmlAttrInt(a));
        if (Is(a->GetName(), u"Color")) {
          int v[3] = {0, 0, 0};
          HxXmlAttrInt3(a, v);
          bk.Color = pack(v);
        }
      }
    } else if (Is(name, u"Alpha")) {
      bk.Alpha = HxXmlElementInt(c);
      // Records that the element was present. The writer emits <Alpha> only with this mark set,
      // and bColorTP does the same for <ColorTP>.
      bk.bAlpha = 1;
    } else if (Is(name, u"ColorTP")) {
      int v[3] = {0, 0, 0};
      HxXmlElementInt3(c, v);
      bk.ColorTP = pack(v);
      bk.bColorTP = 1;
    } else if (Is(name, u"ImagePath")) {
      bk.ImagePath = HxXmlElementText(c);
    } else if (Is(name, u"KvtImage")) {
      // The embedded image replaces the layer's; it reads its own element.
      StoredSettings(layer).bkImageObject = KvtLayerGetServices().NewBkImage();
      StoredSettings(layer).bkImage.ClearStored();
      if (StoredSettings(layer).bkImageObject)
        StoredSettings(layer).bkImageObject->ReadXml(const_cast<COXParserElement*>(c), parser);
      // With this mark set WriteLayerImage passes over ImagePath and writes the image object,
      // provided that has pixels.
      bk.bEmbedded = 1;
    }
  }
}

// ---- events --------------------------------------------------------------------------------

namespace {

struct TableWrapper {
  const char16_t* name;
  int kind;
};
constexpr TableWrapper kTableWrappers[] = {
    {u"ArcDb", KIND_ARC}, {u"NodeDb", KIND_NODE}, {u"PolDb", KIND_POL}, {u"PntDb", KIND_PNT}};

// 0 means no wrapper, which works because the element kinds start at 1. A null element is allowed.
int WrapperKind(const COXParserElement* e) {
  if (!e) return 0;
  for (const auto& w : kTableWrappers)
    if (Is(e->GetName(), w.name)) return w.kind;
  return 0;
}

struct RenderElement {
  const char16_t* name;
  int kind;
};
constexpr RenderElement kRenderElements[] = {
    {u"ArcRender", KIND_ARC}, {u"NodeRender", KIND_NODE}, {u"PolRender", KIND_POL}, {u"PntRender", KIND_PNT}};

}  // namespace

void OnXmlStart(KvtLayer& layer, COXParserElement* element, KvtBaseParser* parser) {
  // The tally is cleared at the start of a layer and not at its end, so a read that broke off
  // leaves nothing behind for the next one.
  if (element && Is(element->GetName(), u"KvtLayer")) t_xmlVertexTally = LayerVertexTally{};
  const int kind = WrapperKind(element);
  if (kind && parser) {
    // From here the parser hands what lies inside the wrapper to the attribute table. Without a
    // table nothing is pushed.
    if (KvtDb* table = layer.GetDb(kind)) parser->PushTarget(table);
  }
}

void OnXmlEnd(KvtLayer& layer, COXParserElement* element, KvtBaseParser*) {
  const int kind = WrapperKind(element);
  if (!kind) return;
  // Filling the table from the document is no edit, so any mark it left is taken back.
  if (KvtDb* table = layer.GetDb(kind)) table->SetModified(FALSE);
}

// Runs when an element is complete, so its children can be read from it. Returns 1 for a name the
// layer knows, even if its content was refused, and 0 to leave the element to others.
int KvtLayerXmlIo::OnXmlElement(KvtLayer& layer, COXParserElement* element, KvtBaseParser* parser) {
  if (!element || !element->IsElement() || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  if (Is(name, u"KvtLayer")) {
    OnXmlClose(layer, parser);
    return 1;
  }
  // Title, Status and Flags are common words, and <LayerImage> has a <Flags> of its own, so these
  // names count only where the parser confirms the place. The element records further down are
  // taken without that test.
  if (parser && parser->IsInElement(u"KvtLayer", 1)) {
    if (Is(name, u"Title")) {
      StoredSettings(layer).title = HxXmlElementText(element);
      return 1;
    }
    if (Is(name, u"Status")) {
      layer.SetVisible(HxXmlElementInt(element));
      return 1;
    }
    if (Is(name, u"Memo")) {
      std::u16string memo;
      HxXmlElementCData(element, memo);
      // An empty memo is passed as null and not as an empty text.
      layer.SetKey(u"Memo", memo.empty() ? nullptr : memo.c_str());
      return 1;
    }
    if (Is(name, u"CoordInfo")) {
      layer.CoordInfo::ReadXml(element);
      // Has to be finished before the first element record arrives, because positions are
      // converted one by one as they are read.
      layer.CoordInfo::Update();
      return 1;
    }
    if (Is(name, u"Flags")) {
      KvtLayerXmlIo::ReadFlags(layer, element);
      return 1;
    }
    if (Is(name, u"LayerImage")) {
      KvtLayerXmlIo::ReadLayerImage(layer, element, parser);
      return 1;
    }
    for (const auto& r : kRenderElements) {
      if (!Is(name, r.name)) continue;
      StoredSettings(layer).renderNames.Set(static_cast<size_t>(KindToIndex(r.kind)), HxXmlElementText(element));
      return 1;
    }
    if (Is(name, u"ScaleDispControl")) {
      ScaleDispControl::ReadXml(element, StoredSettings(layer).scaleDispControl);
      return 1;
    }
  }
  if (Is(name, u"LayerDisp")) {
    LayerDispStyle styles[kLayerDispXmlCount];
    // Starts from the layer's present styles, so the records this element does not touch go back
    // with their old values. If nothing was read, nothing is set.
    KvtLayerXmlIo::GetDispStyles(layer, styles);
    if (ReadLayerDispXml(parser, element, styles)) KvtLayerXmlIo::SetDispStyles(layer, styles);
    return 1;
  }
  // The comma drops the reader's result: a node that was refused has still been taken by the
  // layer.
  if (Is(name, u"Node")) return KvtLayerXmlIo::ReadNode(layer, element), 1;
  if (Is(name, u"Arc")) return KvtLayerXmlIo::ReadArc(layer, element), 1;
  if (Is(name, u"Pol")) return KvtLayerXmlIo::ReadPol(layer, element), 1;
  if (Is(name, u"Pnt")) return KvtLayerXmlIo::ReadPnt(layer, element), 1;
  if (Is(name, u"NrmPnt")) return KvtLayerXmlIo::ReadNrmPnt(layer, element), 1;
  if (Is(name, u"Union")) return KvtLayerXmlIo::ReadUnion(layer, element), 1;
  return 0;
}

void KvtLayerXmlIo::OnXmlClose(KvtLayer& layer, KvtBaseParser*) {
  // The state may belong to another layer, or to none if no record asked for an ID, and is then
  // left alone.
  if (t_read.layer == &layer) {
    if (t_read.refused > 0)
      HxLogPrint(u"KvtLayer XML: %d element(s) with an ID beyond what the file holds were skipped", t_read.refused);
    t_read = ReadState();
  }
  // A layer the description gave no elements and no tables holds none of
  // their store, and there is nothing of them to check.
  if (layer.HasElementStore()) {
    // The record readers store positions without working out any bounds, so this is done once for
    // all of them.
    layer.UpdateAllBounds();
    for (int index = 0; index < 5; ++index) {
      // Only the tables the description filled; the others are made when asked for.
      KvtDb* table = StoredSettings(std::as_const(layer)).DbTables().Peek(index);
      if (!table) continue;
      table->SetModified(FALSE);
      // Brings the rows in line with the elements: 10 rows for 12 arcs become 12. Index 4, the
      // normal points, is left out.
      if (index < 4) table->SetRecordCount(layer.GetTableCount(LayerKindByIndex(index)));
    }
    // Stops at the first run that returns 0. The fixed number of runs makes sure that loading ends
    // even if the check never settles.
    for (int run = 0; run < kTopologyRuns; ++run)
      if (!::CheckTopology(layer, -1, nullptr, nullptr)) break;
  }
  // Comes last, since the steps above may mark the layer as changed, and a layer just read counts
  // as unchanged.
  layer.SetModified(FALSE);
}
