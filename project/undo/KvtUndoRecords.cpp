// The record kinds of the undo store: what each capture writes and how the
// replay puts it back. Element records are the layer's own records copied
// whole, their lists following as separate arrays. Every ID, row and size is
// checked against the document's current tables before anything is written;
// a record that does not fit is skipped and counted.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/edit/CopyList.h"
#include "layer/edit/Reorder.h"
#include "layer/LayerRecords.h"
#include "layer/SplineFitMap.h"
#include "project/KvtMgr.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtUndo.h"
#include "print/KvtPicture.h"
#include "project/undo/ProjectUndo.h"
#include "shape/EShapeElm.h"
#include "shape/KvtEShape.h"
#include "util/HxNotify.h"
#include "util/HxMemFile.h"

namespace {

constexpr int32_t kHead = sizeof(_UNDOREC);

// Raw access to an element that lies inside its table (1..count; polygons
// also 0, the root).
template <class R>
R* InTable(R* record, int id, int count, int first = 1) {
  // Only the range is tested here. An element with another Status still gets its pointer, and the
  // callers look at Status themselves.
  return id >= first && id <= count ? record : nullptr;
}

_NODE* Node(const KvtLayer& l, int id) { return InTable(l.GetNode(id, 1), id, l.GetTableCount(KIND_NODE)); }
_ARC* Arc(const KvtLayer& l, int id) { return InTable(l.GetArc(id, 1), id, l.GetTableCount(KIND_ARC)); }
_PNT* Pnt(const KvtLayer& l, int id) { return InTable(l.GetPnt(id, 1), id, l.GetTableCount(KIND_PNT)); }
_NRMPNT* NrmPnt(const KvtLayer& l, int id) {
  return InTable(l.GetNrmPnt(id, 1), id, l.GetTableCount(KIND_NRMPNT));
}
_POL* Pol(const KvtLayer& l, int id) { return InTable(l.GetPol(id, 1), id, l.GetTableCount(KIND_POL), 0); }
_UNION* Union(const KvtLayer& l, int kind, int id) {
  if (kind < 1 || kind > 4) return nullptr;
  // Union kinds 1 to 4 map to consecutive table kinds: kind 1 gives KIND_UNION_ARC and kind 3
  // gives KIND_UNION_ARC + 2.
  return InTable(l.GetUnion(kind, id, 1), id, l.GetTableCount(KIND_UNION_ARC - 1 + kind));
}

// A list size that is not positive, or does not fit 32 bits, becomes 0 and the list is left out.
// The copied record keeps its own count, so replay finds the payload too short and skips it.
int32_t Bytes(int64_t n) { return n > 0 && n < INT32_MAX ? static_cast<int32_t>(n) : 0; }

// The payload cut into the record and its list; false when the sizes disagree.
struct Payload {
  const uint8_t* at;
  // Bytes not yet consumed. Both methods move `at` and `left` together, and a refused request
  // moves neither.
  int32_t left;
  bool Take(void* out, int64_t bytes) {
    if (bytes < 0 || bytes > left) return false;
    if (bytes > 0) std::memcpy(out, at, static_cast<size_t>(bytes));
    at += bytes;
    left -= static_cast<int32_t>(bytes);
    return true;
  }
  // Returns where the bytes begin without copying them. Null means that the size was negative or
  // too large; an empty list still gives a pointer, so callers can tell the two apart.
  const uint8_t* Skip(int64_t bytes) {
    if (bytes < 0 || bytes > left) return nullptr;
    const uint8_t* start = at;
    at += bytes;
    left -= static_cast<int32_t>(bytes);
    return start;
  }
};

// The list is copied because the payload lies in the undo buffer, whose space is reused after the
// step is replayed. An empty list becomes null.
template <class T>
T* FreshList(KvtLayer& layer, const uint8_t* bytes, int n) {
  return n > 0 ? CopyLayerList(layer, reinterpret_cast<const T*>(bytes), n) : nullptr;
}

}  // namespace

KvtLayer* UndoBuffer::GetLayer(int id) const { return m_pOwner ? m_pOwner->GetLayerById(id) : nullptr; }

// A shared layer (user value bit 0) tells the host which element is about to
// change or was added, whether or not the store records it.
void UndoBuffer::NotifyShared(int layerId, int kind, int id, bool added) const {
  const KvtLayer* layer = GetLayer(layerId);
  // A layer that was found implies that m_pOwner is set, so it can be used below without another
  // test.
  if (!layer || !(layer->GetUserValue() & 1)) return;
  const unsigned project = static_cast<unsigned>(m_pOwner->GetId());
  if (added)
    NotifyElementAdded(static_cast<unsigned>(layerId), project, kind, id);
  else
    NotifyElementChanging(static_cast<unsigned>(layerId), project, kind, id);
}

// ---- capture ------------------------------------------------------------------------------------------

int UndoBuffer::SaveNode(int layerId, int id) {
  // While the store is off the layer is taken as null, and the capture ends with 0 like one for an
  // unknown layer or ID.
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _NODE* n = layer ? Node(*layer, id) : nullptr;
  if (!n) return 0;
  const int32_t list = n->Status == 1 && n->A ? Bytes(4ll * n->nA) : 0;
  // The record is copied with its raw list pointer. That address means nothing later; replay
  // overwrites it with the copy made from the bytes that follow.
  return Record(kUndoNode, layerId, 0, id, 0, {{n, sizeof *n}, {n->A, list}});
}

int UndoBuffer::SaveArc(int layerId, int id) {
  // The host is told first, while the arc still has its old content.
  NotifyShared(layerId, 1, id, false);
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _ARC* a = layer ? Arc(*layer, id) : nullptr;
  if (!a) return 0;
  // An arc that is not live is stored as the bare record. Replay decides by the recorded Status
  // too and looks for no vertices or fit after it.
  if (a->Status != 1) return Record(kUndoArc, layerId, 0, id, 0, {{a, sizeof *a}});
  HxMemFile fit;
  if (const SplineFitMap* fits = layer->GetSplineFits())
    if (const SplineFit* f = fits->Lookup(id)) f->Write(&fit);
  // The fit size is written for every live arc, 0 when there is no fit, because replay always
  // reads these 4 bytes. A live arc with 3 vertices and no fit takes the record plus 72 plus 4
  // bytes.
  const int32_t fitBytes = static_cast<int32_t>(fit.GetLength());
  const int32_t vertices = a->AP ? Bytes(24ll * a->nAP) : 0;
  return Record(kUndoArc, layerId, 0, id, 0,
                {{a, sizeof *a}, {a->AP, vertices}, {&fitBytes, 4}, {fit.GetBufferPtr(), fitBytes}});
}

int UndoBuffer::SavePoint(int layerId, int id) {
  NotifyShared(layerId, 4, id, false);
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _PNT* p = layer ? Pnt(*layer, id) : nullptr;
  return p ? Record(kUndoPoint, layerId, 0, id, 0, {{p, sizeof *p}}) : 0;
}

int UndoBuffer::SaveNrmPnt(int layerId, int id) {
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _NRMPNT* p = layer ? NrmPnt(*layer, id) : nullptr;
  return p ? Record(kUndoNrmPnt, layerId, 0, id, 0, {{p, sizeof *p}}) : 0;
}

int UndoBuffer::SavePolygon(int layerId, int id) {
  NotifyShared(layerId, 3, id, false);
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _POL* p = layer ? Pol(*layer, id) : nullptr;
  if (!p) return 0;
  const bool live = p->Status == 1;
  const int32_t boundary = live && p->PBA ? Bytes(4ll * p->nPBA) : 0;
  // Polygon 0 keeps its child list whatever its Status. RestoreElement cuts the payload by these
  // same conditions, so both places must change together.
  const int32_t children = (live || id == 0) && p->PCH ? Bytes(4ll * p->nPCH) : 0;
  return Record(kUndoPolygon, layerId, 0, id, 0, {{p, sizeof *p}, {p->PBA, boundary}, {p->PCH, children}});
}

int UndoBuffer::SaveUnion(int layerId, int unionKind, int id) {
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _UNION* u = layer ? Union(*layer, unionKind, id) : nullptr;
  if (!u) return 0;
  const int32_t members = u->Status == 1 && u->Member ? Bytes(4ll * u->nMember) : 0;
  // The union kind travels in `sub`; without it replay could not tell which of the four tables the
  // ID belongs to.
  return Record(kUndoUnion, layerId, unionKind, id, 0, {{u, sizeof *u}, {u->Member, members}});
}

int UndoBuffer::SaveMeshCell(int layerId, int index) {
  const KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  const _MESHCELL* cell = layer ? layer->GetMeshCell(index) : nullptr;
  return cell ? Record(kUndoMeshCell, layerId, 0, index, 0, {{cell, sizeof *cell}}) : 0;
}

namespace {

// An empty quick-shape element of the recorded class, else of the Type's range.
std::unique_ptr<QShapeElm> NewQShapeElmOfClass(int32_t cls, int32_t type) {
  // Class 0 is what SaveQShapeElm writes when none of its class tests hold. The Type then decides:
  // 10 or less is a vector shape, 15 a marker, 50 a pattern and 95 a text.
  if (cls == 0) cls = type <= 10 ? 1 : type <= 20 ? 2 : type <= 90 ? 4 : 3;
  switch (cls) {
    case 1: return std::make_unique<QShapeV>();
    case 2: return std::make_unique<QShapeS>();
    case 3: return std::make_unique<QShapeT>();
    case 4: return std::make_unique<QShapePat>();
    default: return nullptr;
  }
}

// Table kind 0 means that docId is the ID of a table itself. Otherwise docId names a layer, and
// the kind selects one of its tables.
KvtDb* FindTable(KvtMgr* owner, int docId, int tableKind) {
  if (tableKind == 0) return KvtDb::FindById(docId);
  KvtLayer* layer = owner ? owner->GetLayerById(docId) : nullptr;
  return layer ? layer->GetDb(tableKind) : nullptr;
}

}  // namespace

int UndoBuffer::SaveRecord(int docId, int tableKind, int row, const std::vector<int>* fields) {
  KvtDb* table = m_bEnabled ? FindTable(m_pOwner, docId, tableKind) : nullptr;
  // Rows count from 1, so row 0 is refused and the last valid row equals the record count.
  if (!table || row < 1 || row > table->GetRecordCount()) return 0;
  void* block = table->PackRecord(row, fields);
  if (!block) return 0;
  int32_t total;
  // The packed block carries its own total size at byte offset 4, and that is how many bytes are
  // recorded. The block comes from the C heap and is freed here, since Record has copied it.
  std::memcpy(&total, static_cast<const uint8_t*>(block) + 4, 4);
  const int ok = Record(kUndoRecord, docId, tableKind, row, 0, {{block, total}});
  std::free(block);
  return ok;
}

int UndoBuffer::SaveElmMove(int layerId, int kind, int before, int after) {
  if (!m_bEnabled || !GetLayer(layerId)) return 0;
  // A move needs no payload: the old position goes into `index` and the new one into `extra`.
  return Record(kUndoElmMove, layerId, kind, before, after, {});
}

int UndoBuffer::AddedArc(int layerId, int id) {
  const int recorded = Push(kUndoAddedArc, layerId, id);
  if (recorded) NotifyShared(layerId, 1, id, true);
  return recorded;
}
int UndoBuffer::AddedPoint(int layerId, int id) {
  const int recorded = Push(kUndoAddedPoint, layerId, id);
  if (recorded) NotifyShared(layerId, 4, id, true);
  return recorded;
}
int UndoBuffer::AddedUnion(int layerId, int unionKind, int id) {
  // Written with Record and not Push, since Push sets `sub` to 0 and the union kind would be lost.
  return Record(kUndoAddedUnion, layerId, unionKind, id, 0, {});
}

// A quick-shape element of the project's set in its binary record; the
// record's Type is the element's, and `extra` names its class (1 vector
// shape, 2 marker, 3 text, 4 pattern), which a Type outside the usual ranges
// does not tell. Where the set holds no live element (none at the index, a
// deleted one, a vector shape of fewer than two points) the record has no
// payload: undo brings nothing back.
int UndoBuffer::SaveQShapeElm(int index) {
  KvtQShape* set = m_bEnabled && m_pOwner ? m_pOwner->GetQShape() : nullptr;
  if (!set) return 0;
  const QShapeElm* e = set->GetElm(index);
  if (!e) return Record(kUndoQShapeElm, 0, 0, index, 0, {});
  std::vector<uint8_t> bytes;
  e->AppendRecord(bytes);
  // The bound keeps the cast to a 32-bit size exact and leaves room for the header.
  if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return 0;
  const int32_t cls = e->IsV() ? 1 : e->IsS() ? 2 : e->IsT() ? 3 : e->IsPat() ? 4 : 0;
  return Record(kUndoQShapeElm, 0, e->Type, index, cls, {{bytes.data(), static_cast<int32_t>(bytes.size())}});
}

// An empty slot gives a record without payload.
int UndoBuffer::SaveEShapeElmAs(int docId, int slot, int kind) {
  KvtEShape* doc = m_bEnabled ? KvtEShape::FromId(docId) : nullptr;
  // A slot that does not exist fails the capture, while an existing but empty slot is recorded, so
  // that undo can empty it again.
  if (!doc || !doc->GetElmSlot(slot)) return 0;
  const KvtEShapeElm* elm = doc->GetElm(slot);
  if (!elm) return Record(kind, docId, 0, slot, 0, {});
  HxMemFile image;
  // The qualified call runs the base class's own Write, so only the base part is stored. Restore
  // picks the matching Read by the same record kind.
  if (kind == kUndoEShapeElmBase ? !elm->KvtEShapeElm::Write(&image) : !elm->Write(&image)) return 0;
  if (image.GetLength() > INT32_MAX) return 0;
  return Record(kind, docId, 0, slot, 0, {{image.GetBufferPtr(), static_cast<int32_t>(image.GetLength())}});
}
int UndoBuffer::SaveEShapeElmBase(int docId, int slot) { return SaveEShapeElmAs(docId, slot, kUndoEShapeElmBase); }
int UndoBuffer::SaveEShapeElm(int docId, int slot) { return SaveEShapeElmAs(docId, slot, kUndoEShapeElm); }

int UndoBuffer::SaveEShapeElmMove(int docId, int before, int after) {
  if (!m_bEnabled || !KvtEShape::FromId(docId)) return 0;
  return Record(kUndoEShapeElmMove, docId, 0, before, after, {});
}

// ---- restore -------------------------------------------------------------------------------------------

void UndoBuffer::Restore(const _UNDOREC& h, const uint8_t* payload, UndoBuffer* target) {
  // In the cases below `return` means that the record was dealt with, and `break` leads to the
  // skip counter at the end. The current state is saved into the target before it is overwritten,
  // which is what lets the target reverse this replay.
  const int32_t size = h.size - kHead;
  switch (h.kind) {
    case kUndoNode:
    case kUndoArc:
    case kUndoPoint:
    case kUndoNrmPnt:
    case kUndoPolygon:
    case kUndoUnion:
    case kUndoMeshCell:
    case kUndoElmMove:
    case kUndoAddedNode:
    case kUndoAddedArc:
    case kUndoAddedPoint:
    case kUndoAddedNrmPnt:
    case kUndoAddedPolygon:
    case kUndoAddedUnion:
    case kUndoAddedMeshCell: {
      KvtLayer* layer = GetLayer(h.docId);
      if (!layer) break;
      // The two helpers return nothing and count their own skips. Comparing the counter shows
      // whether the layer really changed, and only then is it marked modified.
      const int skippedBefore = m_nSkipped;
      // Kinds above 100 undo an addition and carry no payload, while the lower ones carry a state
      // or a move. A new layer kind has to be numbered to match.
      if (h.kind > 100)
        RestoreAdded(h, target, *layer);
      else
        RestoreElement(h, payload, target, *layer);
      if (m_nSkipped == skippedBefore) layer->SetModified(TRUE);
      return;
    }
    case kUndoRecord: {
      KvtDb* table = FindTable(m_pOwner, h.docId, h.sub);
      int32_t head[4];
      if (!table || size < static_cast<int32_t>(sizeof head)) break;
      std::memcpy(head, payload, sizeof head);
      // The packed block must be what the record holds and name the recorded row.
      if (head[1] < static_cast<int32_t>(sizeof head) || head[1] > size || head[2] != h.index) break;
      if (h.index < 1 || h.index > table->GetRecordCount()) break;
      if (target) target->SaveRecord(h.docId, h.sub, h.index, nullptr);
      if (table->UnpackRecord(h.index, payload)) table->SetModified(TRUE);
      return;
    }
    case kUndoTable: {
      // Two bytes are one UTF-16 unit, the shortest file name possible.
      if (size < 2 || !GetLayer(h.docId) || !GetLayer(h.docId)->GetDb(h.sub)) break;
      std::u16string name(static_cast<size_t>(size / 2), u'\0');
      std::memcpy(name.data(), payload, name.size() * 2);
      // The target captures the table that is in use now, so this must come before the
      // replacement.
      if (target) target->SaveTable(h.docId, h.sub);
      ForgetSpillFile(name, false);
      // The loaded table belongs to the unique_ptr until the layer accepts it. If the replacement
      // fails, it is deleted here and the record counts as skipped.
      if (std::unique_ptr<KvtDb> table{LoadSpilledTable(name)}) {
        if (KvtPrjReplaceLayerTable(*m_pOwner, h.docId, h.sub, table.get())) table.release();  // the layer owns it
        return;
      }
      break;
    }
    case kUndoLayer: {
      if (size < 2 || !GetLayer(h.docId)) break;
      std::u16string name(static_cast<size_t>(size / 2), u'\0');
      std::memcpy(name.data(), payload, name.size() * 2);
      // The same order as for a table: capture the present layer, take the file off the list, load
      // it, then hand it over.
      if (target) target->SaveLayer(h.docId);
      ForgetSpillFile(name, false);
      if (std::unique_ptr<KvtLayer> layer{LoadSpilledLayer(name)}) {
        if (KvtPrjRestoreLayer(*m_pOwner, h.docId, layer.get())) layer.release();  // the project owns it
        return;
      }
      break;
    }
    case kUndoBkImage:
      // 18 bytes are the 16-byte box plus one UTF-16 unit of the name; RestoreBkImage relies on
      // this test and on the layer's existence.
      if (GetLayer(h.docId) && size >= 18) return RestoreBkImage(h, payload, target);
      break;
    case kUndoPicture:
      if (m_pOwner && size >= 2) return RestorePicture(h, payload, target);
      break;
    case kUndoAddedPicture: {
      if (!m_pOwner || !m_pOwner->GetPicture(h.index, 0)) break;
      // The picture is captured while it still exists; after the removal there would be nothing to
      // save for the target.
      if (target) target->SavePicture(h.index);
      m_pOwner->RemovePicture(h.index, 0, 1);
      return;
    }
    case kUndoQShapeElm: {
      KvtQShape* set = m_pOwner ? m_pOwner->GetQShape() : nullptr;
      if (set && size <= 0) {
        // There was no element at the index: nothing comes back.
        if (target) target->AddedQShapeElm(h.index);
        return;
      }
      // `extra` holds the recorded class and `sub` the Type, as SaveQShapeElm wrote them.
      std::unique_ptr<QShapeElm> e = NewQShapeElmOfClass(h.extra, h.sub);
      if (!set || !e || !e->ReadRecord(payload, static_cast<size_t>(std::max(size, 0)))) break;
      if (!set->InsertElmNoUndo(h.index, std::move(e))) break;
      // The counter record only names the index, so it can be written after the insertion, and it
      // is written only if the insertion worked.
      if (target) target->AddedQShapeElm(h.index);
      return;
    }
    case kUndoAddedQShapeElm: {
      KvtQShape* set = m_pOwner ? m_pOwner->GetQShape() : nullptr;
      if (!set || h.index < 1 || h.index > set->GetElmCount()) break;
      // Saving must come first, because the element's content is gone once it is removed.
      if (target) target->SaveQShapeElm(h.index);
      set->RemoveElmNoUndo(h.index, 1);
      return;
    }
    case kUndoEShapeElmBase:
    case kUndoEShapeElm: {
      KvtEShape* doc = KvtEShape::FromId(h.docId);
      std::unique_ptr<KvtEShapeElm>* slot = doc ? doc->GetElmSlot(h.index) : nullptr;
      if (!slot) break;
      if (target) target->SaveEShapeElmAs(h.docId, h.index, h.kind);
      HxMemFile image(const_cast<uint8_t*>(payload), static_cast<unsigned>(std::max(size, 0)), 0, FALSE);
      // No payload means that the slot was empty at capture, so undoing empties it again.
      if (size <= 0) {
        slot->reset();
      } else if (!*slot) {
        *slot = KvtEShapeElm::ReadNew(&image);
      } else if (h.kind == kUndoEShapeElmBase) {
        (*slot)->KvtEShapeElm::Read(&image);
      } else {
        // A whole element of another kind takes the slot as a new object of
        // its own class, never the old object's.
        int32_t type = 0;
        // The element's type sits at byte 16 of a whole element's image. A payload under 20 bytes
        // leaves it 0. On a match the existing object reads the image in place.
        if (size >= 20) std::memcpy(&type, payload + 16, 4);
        if (type == (*slot)->Type) (*slot)->Read(&image);
        else *slot = KvtEShapeElm::ReadNew(&image);
      }
      doc->SetModified(TRUE);
      return;
    }
    case kUndoEShapeElmMove: {
      KvtEShape* doc = KvtEShape::FromId(h.docId);
      if (!doc) break;
      // Both positions are swapped: a move from 3 to 7 is undone by moving 7 to 3. The target
      // records 7 to 3, so its own replay moves 3 to 7.
      if (target) target->SaveEShapeElmMove(h.docId, h.extra, h.index);
      doc->MoveElmUnrecorded(h.extra, h.index);
      return;
    }
    case kUndoAddedEShapeElm: {
      KvtEShape* doc = KvtEShape::FromId(h.docId);
      if (!doc || h.index < 1 || h.index > doc->GetElmCount()) break;
      // The whole element is captured, not just its base part, because the removal takes all of
      // it.
      if (target) target->SaveEShapeElm(h.docId, h.index);
      doc->RemoveElm(h.index, 1);
      return;
    }
    default: break;  // kinds whose documents do not exist here, or unknown kinds
  }
  ++m_nSkipped;
}

// The recorded pixels go back into the layer's background image through
// their mask; a whole image takes the image's place.
void UndoBuffer::RestoreBkImage(const _UNDOREC& h, const uint8_t* payload, UndoBuffer* target) {
  KvtLayer* layer = GetLayer(h.docId);
  int32_t box[4];
  std::memcpy(box, payload, sizeof box);
  // The name fills what is left after the box: a payload of 36 bytes gives 10 characters.
  std::u16string name(static_cast<size_t>((h.size - kHead - 16) / 2), u'\0');
  std::memcpy(name.data(), payload + 16, name.size() * 2);
  // Only a box with left below right and top below bottom restores a part. Any other box, such as
  // four zeros, stands for the whole image.
  const bool part = box[0] < box[2] && box[1] < box[3];
  const RECT rect{box[0], box[1], box[2], box[3]};
  // The target captures the same area that is about to change, or the whole image when no
  // rectangle is passed.
  if (target) target->SaveBkImage(h.docId, part ? &rect : nullptr);
  ForgetSpillFile(name, false);
  std::unique_ptr<KvtImage> image(LoadSpilledImage(name));
  if (!image) return void(++m_nSkipped);
  if (part) {
    KvtImage* into = LayerBkImageDocument(layer->LoadBkImage(0));
    // The box edges are inclusive, hence the + 1: left 10 and right 19 are 10 columns. The spilled
    // image holds just this area, so it is read from 0, 0.
    if (!into || !into->CopyRectMasked(box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1, image.get(), 0, 0))
      return void(++m_nSkipped);
    into->SetModified(TRUE);
    return;
  }
  std::unique_ptr<LayerBkImageObject> object = KvtLayerNewImageBk();
  KvtImage* held = LayerBkImageDocument(object.get());
  if (!held) return void(++m_nSkipped);
  // The pixel block is moved, not copied. The inner call detaches it from the loaded image, the
  // outer one puts it into the new object, and the block that was there before is freed.
  std::free(KvtImage::SetDib(held, KvtImage::SetDib(image.get(), nullptr)));
  held->SetData(image->GetCoordInfo());
  // Only pixels and coordinates come from the record; the path and the embedded flag are those the
  // layer has now.
  layer->SetBkImage(object.release(), layer->GetBkImagePath(), layer->GetBkImageInfo().bEmbedded);
}

void UndoBuffer::RestorePicture(const _UNDOREC& h, const uint8_t* payload, UndoBuffer* target) {
  std::u16string name(static_cast<size_t>((h.size - kHead) / 2), u'\0');
  std::memcpy(name.data(), payload, name.size() * 2);
  if (target) target->SavePicture(h.index);
  ForgetSpillFile(name, false);
  std::unique_ptr<KvtPicture> picture(LoadSpilledPicture(name));
  // If loading or handing over fails, the unique_ptr still owns whatever was loaded and deletes it
  // on return.
  if (!picture || !KvtPrjRestorePicture(*m_pOwner, h.index, picture.get())) return void(++m_nSkipped);
  picture.release();  // the project holds it
}

void UndoBuffer::RestoreElement(const _UNDOREC& h, const uint8_t* bytes, UndoBuffer* target, KvtLayer& layer) {
  // Each case works in a fixed order: check the element and the full payload, save the current
  // state to the target, free the current lists, then write. A payload that fails its checks
  // therefore leaves the element untouched.
  Payload in{bytes, h.size - kHead};
  const int id = h.index;
  switch (h.kind) {
    case kUndoNode: {
      _NODE rec;
      _NODE* n = Node(layer, id);
      if (!n || !in.Take(&rec, sizeof rec)) break;
      // `list` stays null when the node was not live. For a live node with no arcs Skip returns a
      // pointer all the same, so null can stand for a size that does not fit.
      const uint8_t* list = rec.Status == 1 ? in.Skip(4ll * rec.nA) : nullptr;
      if (rec.Status == 1 && (rec.nA < 0 || !list)) break;
      // Must run before FreeMem, since the capture reads the list through n->A.
      if (target) target->SaveNode(h.docId, id);
      layer.FreeMem(n->A);
      *n = rec;
      // The copied record still holds the list address from the time of capture. It is replaced
      // here before anything can follow it.
      n->A = rec.Status == 1 ? FreshList<int32_t>(layer, list, rec.nA) : nullptr;
      return;
    }
    case kUndoArc: {
      _ARC rec;
      _ARC* a = Arc(layer, id);
      if (!a || !in.Take(&rec, sizeof rec)) break;
      const bool live = rec.Status == 1;
      const uint8_t* vertices = live ? in.Skip(24ll * rec.nAP) : nullptr;
      int32_t fitBytes = 0;
      // The order of the tests follows the payload: vertices first, then the 4-byte fit size, then
      // a check that so many bytes are left. With 3 vertices, 72 bytes are skipped before the size
      // is read.
      if (live && (rec.nAP < 0 || !vertices || !in.Take(&fitBytes, 4) || fitBytes < 0 || fitBytes > in.left)) break;
      if (target) target->SaveArc(h.docId, id);
      layer.FreeMem(a->AP);
      *a = rec;
      a->AP = live ? FreshList<_FPOINT>(layer, vertices, rec.nAP) : nullptr;
      if (fitBytes > 0) {
        HxMemFile image(const_cast<uint8_t*>(in.at), static_cast<unsigned>(fitBytes), 0, FALSE);
        auto fit = std::make_unique<SplineFit>();
        // The fit is entered only if it can be read in full, under the arc's ID in both the map
        // and the object.
        if (fit->Read(&image, fitBytes) && layer.GetSplineFits()) {
          fit->arc = id;
          layer.GetSplineFits()->Set(id, std::move(fit));
        }
      }
      return;
    }
    case kUndoPoint: {
      _PNT* p = Pnt(layer, id);
      _PNT rec;
      // Records without lists must match the remaining payload exactly; a longer payload is
      // refused as well as a shorter one.
      if (!p || in.left != sizeof rec || !in.Take(&rec, sizeof rec)) break;
      if (target) target->SavePoint(h.docId, id);
      *p = rec;
      return;
    }
    case kUndoNrmPnt: {
      _NRMPNT* p = NrmPnt(layer, id);
      _NRMPNT rec;
      if (!p || in.left != sizeof rec || !in.Take(&rec, sizeof rec)) break;
      if (target) target->SaveNrmPnt(h.docId, id);
      *p = rec;
      return;
    }
    case kUndoMeshCell: {
      _MESHCELL* cell = layer.GetMeshCell(id);
      _MESHCELL rec;
      if (!cell || in.left != sizeof rec || !in.Take(&rec, sizeof rec)) break;
      if (target) target->SaveMeshCell(h.docId, id);
      *cell = rec;
      return;
    }
    case kUndoPolygon: {
      _POL rec;
      _POL* p = Pol(layer, id);
      if (!p || !in.Take(&rec, sizeof rec)) break;
      const bool live = rec.Status == 1;
      const uint8_t* boundary = live ? in.Skip(4ll * rec.nPBA) : nullptr;
      const uint8_t* children = live || id == 0 ? in.Skip(4ll * rec.nPCH) : nullptr;
      // Both lists are checked before the first one is freed, so the polygon cannot end up with a
      // new boundary and a lost child list.
      if ((live && (rec.nPBA < 0 || !boundary)) || ((live || id == 0) && (rec.nPCH < 0 || !children))) break;
      if (target) target->SavePolygon(h.docId, id);
      layer.FreeMem(p->PBA);
      layer.FreeMem(p->PCH);
      *p = rec;
      p->PBA = live ? FreshList<int32_t>(layer, boundary, rec.nPBA) : nullptr;
      p->PCH = live || id == 0 ? FreshList<int32_t>(layer, children, rec.nPCH) : nullptr;
      // A polygon that is not live came without lists, so the counts are cleared to agree with the
      // null pointers.
      if (!live && id != 0) p->nPBA = p->nPCH = 0;
      // Back into its parent's child list, once.
      _POL* parent = rec.PAR != id ? Pol(layer, rec.PAR) : nullptr;
      if (parent && (rec.PAR == 0 || parent->Status == 1)) {
        for (int c = 0; c < parent->nPCH; ++c)
          if (parent->PCH && parent->PCH[c] == id) return;
        // Room for one more ID: with 2 children the list goes from 8 to 12 bytes. If that fails,
        // the parent keeps its pointer and its count.
        auto* grown = static_cast<int32_t*>(layer.ReallocMem(parent->PCH, parent->nPCH * 4, (parent->nPCH + 1) * 4));
        if (grown) {
          parent->PCH = grown;
          parent->PCH[parent->nPCH++] = id;
        }
      }
      return;
    }
    case kUndoElmMove: {
      // The element moved from `index` to `extra` goes back; the position
      // after the move is resolved as the move resolved it (below 0 the end,
      // 0 the first, past the end the last).
      if (h.sub < KIND_ARC || h.sub > KIND_PNT) break;
      const int count = layer.GetTableCount(h.sub);
      // With 5 elements, an `extra` of -1 or 9 resolves to 5, and 0 resolves to 1.
      const int after = h.extra < 0 ? count : (h.extra == 0 ? 1 : std::min(h.extra, count));
      // Equal positions mean that the move changed nothing; the record then counts as skipped.
      if (after < 1 || id < 1 || id > count || after == id) break;
      // The resolved position is recorded, not the raw one: a move from 2 to 9 among 5 elements
      // gives the target a move from 5 to 2, which its replay can reverse directly.
      if (target) target->SaveElmMove(h.docId, h.sub, after, id);
      if (!MoveElement(layer, h.sub, after, id)) break;
      return;
    }
    case kUndoUnion: {
      _UNION rec;
      // Here `sub` is the union kind, and a value outside 1 to 4 gives null and a skip.
      _UNION* u = Union(layer, h.sub, id);
      if (!u || !in.Take(&rec, sizeof rec)) break;
      const uint8_t* members = rec.Status == 1 ? in.Skip(4ll * rec.nMember) : nullptr;
      if (rec.Status == 1 && (rec.nMember < 0 || !members)) break;
      if (target) target->SaveUnion(h.docId, h.sub, id);
      layer.FreeMem(u->Member);
      *u = rec;
      u->Member = rec.Status == 1 ? FreshList<uint32_t>(layer, members, rec.nMember) : nullptr;
      return;
    }
    default: break;
  }
  ++m_nSkipped;
}

void UndoBuffer::RestoreAdded(const _UNDOREC& h, UndoBuffer* target, KvtLayer& layer) {
  // Undoing an addition clears the element where it stands. The table does not shrink, so the IDs
  // of other elements stay valid. The target gets the full element through the ordinary capture,
  // and RestoreElement can later write it back into the same place.
  const int id = h.index;
  switch (h.kind) {
    case kUndoAddedNode:
      if (_NODE* n = Node(layer, id)) {
        // The capture sees the node still live and so includes its list; after the lines below it
        // would store only an empty record.
        if (target) target->SaveNode(h.docId, id);
        layer.FreeMem(n->A);
        n->A = nullptr;
        n->nA = 0;
        n->Status = 0;
        return;
      }
      break;
    case kUndoAddedArc:
      if (_ARC* a = Arc(layer, id)) {
        if (target) target->SaveArc(h.docId, id);
        layer.FreeMem(a->AP);
        a->AP = nullptr;
        a->nAP = 0;
        a->Status = 0;
        // The fit goes last, because SaveArc above still looks it up to store it with the arc.
        if (SplineFitMap* fits = layer.GetSplineFits()) fits->Remove(id);
        return;
      }
      break;
    case kUndoAddedPoint:
      if (_PNT* p = Pnt(layer, id)) {
        if (target) target->SavePoint(h.docId, id);
        p->Status = 0;
        return;
      }
      break;
    case kUndoAddedNrmPnt:
      if (_NRMPNT* p = NrmPnt(layer, id)) {
        if (target) target->SaveNrmPnt(h.docId, id);
        p->Status = 0;
        return;
      }
      break;
    case kUndoAddedPolygon:
      if (_POL* p = Pol(layer, id)) {
        if (target) target->SavePolygon(h.docId, id);
        layer.FreeMem(p->PBA);
        layer.FreeMem(p->PCH);
        // Pointers and counts are cleared together, so no count is left that refers to a freed
        // list.
        p->PBA = p->PCH = nullptr;
        p->nPBA = p->nPCH = 0;
        p->Status = 0;
        return;
      }
      break;
    case kUndoAddedUnion:
      if (_UNION* u = Union(layer, h.sub, id)) {
        if (target) target->SaveUnion(h.docId, h.sub, id);
        layer.FreeMem(u->Member);
        u->Member = nullptr;
        u->nMember = 0;
        u->Status = 0;
        return;
      }
      break;
    case kUndoAddedMeshCell:
      if (_MESHCELL* cell = layer.GetMeshCell(id)) {
        if (target) target->SaveMeshCell(h.docId, id);
        // A mesh cell is taken out by setting its column to -1; the other fields keep their
        // values.
        cell->column = -1;
        return;
      }
      break;
    default: break;
  }
  // Reached only when the element was not found or the kind is unknown. The raised counter also
  // keeps Restore from marking the layer modified.
  ++m_nSkipped;
}
