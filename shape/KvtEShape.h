// KvtEShape: the editing-shape document of a project. Its drawing elements
// (KvtEShapeElm, EShapeElm.h) are held in numbered slots from 1 - the slot is
// an element's identity inside the document and its drawing order - and are
// sorted into shape layers (EShapeLayer) that give them shared styles and a
// visibility switch. The coordinate frame (the CoordInfo base) is that of all
// element coordinates; attaching the document to a project brings them into
// the frame of the project's base layer. The stored form, in a file of its
// own and inside project files, is the XML text.
//
// A document belongs to its project and is used under the project's lock;
// only the class's registry has a lock of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "platform/gdi/GdiTypes.h"
#include "shape/EShapeElm.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"

class ESFindByPos;
class KvtLayer;
class MapViewTransform;
class RenderParams;
struct _ITEMID;

// Every defining point of an element, by its class: the vertices of lines,
// areas and splines, the points of circles, arcs, fans and ellipses, the
// position of texts and points.
void ForEachEShapePoint(KvtEShapeElm& element, const std::function<void(_FPOINT&)>& visit);

class EShapeLayer {
public:
  EShapeLayer();

  int IsVisible() const { return status & 1; }
  // Clears bit 0 for a non-zero argument, else sets it; the new status.
  int SetHidden(int hide) {
    status = hide ? (status & ~1) : (status | 1);
    return status;
  }
  int WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(const COXParserElement* element);

  EShapeLinePack line;
  EShapeFillPack fill;
  EShapeTextPack text;
  EShapePointPack point;
  uint32_t id = 0;
  std::u16string title;
  double refscale = 1000.0;
  int status = 1;
  EShapePairs keys;
};

class KvtEShape : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtEShape)

public:
  // Limits of what a document takes from its stored form.
  static constexpr int kMaxElements = 1000000;
  static constexpr int kMaxXmlDepth = 32;

  KvtEShape();
  ~KvtEShape() override;
  KvtEShape(const KvtEShape&) = delete;
  KvtEShape& operator=(const KvtEShape&) = delete;

  static KvtEShape* FromId(int id);
  void SetId(int id) override;

  // ---- elements --------------------------------------------------------------------
  int GetElmCount() const { return m_nCount; }
  int GetCapacity() const { return static_cast<int>(m_Slots.size()); }
  // Null outside 1..count, for an empty slot and for an element of Type 0.
  KvtEShapeElm* GetElm(int slot) const;
  // The slot itself for 0 < slot < capacity (the undo store puts restored
  // elements through it), else null.
  std::unique_ptr<KvtEShapeElm>* GetElmSlot(int slot);
  // The new element's slot; 0 when the slots cannot grow (the caller keeps it).
  int AddElm(std::unique_ptr<KvtEShapeElm>& element);
  int AddElm(std::unique_ptr<KvtEShapeElm>&& element) { return AddElm(element); }
  // Empties the slot (deleting the element when asked); the count stays. 0
  // outside 1..count.
  int RemoveElm(int slot, int deleteIt);
  int GetElmBounds(int slot, _FRECT* box) const;
  int FindSlotByUid(uint64_t uid) const;
  int Grow(int n);

  // ---- shape layers ----------------------------------------------------------------
  int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
  EShapeLayer* GetLayerAt(int index) const;
  EShapeLayer* FindLayer(int id) const;
  // The element's layer: the one of its id, else the first. A document whose
  // list was emptied answers a built-in default layer, never null.
  const EShapeLayer* LayerOf(const KvtEShapeElm& element) const;
  EShapeLayer* AddLayer(int id, const char16_t* title);
  EShapeLayer* MergeLayer(const EShapeLayer& source);

  // Nothing beyond what a new document holds: no slots, the one "default"
  // layer as made, no keys.
  int IsEmpty() const;

  // ---- queries (KvtEShapeEdit.cpp) ---------------------------------------------------
  int HasElements() const { return CountElements() > 0 ? 1 : 0; }
  int CountElements() const;
  int IsElmShown(const KvtEShapeElm* element) const;
  int IsSlotShown(int slot) const { return IsElmShown(GetElm(slot)); }
  int CountShownElements() const;
  int HasShownElements() const { return CountShownElements() > 0 ? 1 : 0; }
  // The slot's content for 0 < slot < capacity (Type 0 included), else null.
  KvtEShapeElm* GetSlotContent(int slot) const;
  int CountByType(int layerId, std::map<int, int>& counts) const;
  int CountInLayer(int layerId) const;
  // The box of every element with bounds; the number of them (0: box untouched).
  int GetBounds(_FRECT& box) const;
  int SetAllHidden(int hide);

  // ---- element edits ------------------------------------------------------------------
  int AddElmUndoable(std::unique_ptr<KvtEShapeElm>& element);
  int AddElmCopy(const KvtEShapeElm& element);
  int ReplaceElm(int slot, std::unique_ptr<KvtEShapeElm> element);
  int ReplaceElmByCopy(int slot, const KvtEShapeElm& element);
  int SetElm(int slot, std::unique_ptr<KvtEShapeElm> element);
  int RemoveElmUndoable(int slot, int deleteIt);
  // Moves the element of `from` to `to` (< 0 the last slot, 0 the first),
  // renumbering the slots between, Par values and member lists.
  int MoveElm(int from, int to);
  // The same without an undo record (the undo store's replay).
  int MoveElmUnrecorded(int from, int to);
  int BringToFront(int slot);
  int SendToBack(int slot);

  // ---- groups -------------------------------------------------------------------------
  int IsSameOrOuterGroup(int slot, int groupSlot) const;
  int GroupElms(const std::vector<int>& slots);
  int UngroupElms(const std::vector<int>& slots);
  int AddToGroup(const std::vector<int>& slots, int groupSlot);
  int RemoveFromGroup(const std::vector<int>& slots, int groupSlot);

  // ---- whole document -----------------------------------------------------------------
  // Drops empty slots and elements of Type 0; the slots close up.
  int Compact();
  // A copy through the stored form, with an ID of its own and this title;
  // this document's modified flag stays as it was.
  std::unique_ptr<KvtEShape> Duplicate();
  // Takes the other document's layers and elements (flags: 0 add all; else
  // elements of a held uID and Type replace it, with bit 1 only when newer).
  int Merge(KvtEShape* other, int flags);

  // ---- layers ---------------------------------------------------------------------------
  EShapeLayer* NewLayer(const char16_t* title);
  EShapeLayer* FindLayerByTitle(const char16_t* title) const;
  int GetLayerIdByTitle(const char16_t* title) const;
  int GetLayerIndex(int id) const;
  int RemoveLayer(int id);
  int RemoveLayerAt(int index);

  // ---- undo hooks -------------------------------------------------------------------------
  int RecordUndoHeader(int slot);
  int RecordUndoElm(int slot);
  int RecordUndoAdd(int slot);
  int RecordUndoMove(int from, int to);

  // ---- coordinate conversions (KvtEShapeConvert.cpp) ------------------------------------
  // Every element's defining points, the curves' included, then the frame;
  // 0 when the frame is not of the mode asked for, or the progress object
  // reports itself cancelled (points past the stop stay unconverted).
  int DegToRect(int zone, HxProgress* progress);
  int RectToDeg(HxProgress* progress);
  int DegToUtm(int zone, HxProgress* progress);
  int UtmToDeg(HxProgress* progress);
  int ChangeRectZone(int zone, HxProgress* progress);

  // ---- searches by position -------------------------------------------------------
  // Flags 0x10000 lines and arcs, 0x20000 areas and circles, 0x40000 texts,
  // 0x80000 points (groups always); bits 0, 1, 2 the vertex, segment and
  // inside passes, each tried when the earlier found nothing. The slots hit
  // are appended to the list (once each); its size, or 0 when nothing was hit.
  int FindByPos(const _FPOINT& pos, const _FPOINT& tolerance, std::vector<int>& slots, int flags, double scale,
                HDC dc, int dpi, const MapViewTransform* view);
  // Flags 2 the vertex pass, 8 the segment pass; the first hit's point,
  // distance and item (kind 13, element ID the slot, index the hit's index).
  int FindFirstByPos(int flags, const _FPOINT& pos, const _FPOINT& tolerance, int elliptic, _FPOINT* hit,
                     double* distance, _ITEMID* item, double scale, HDC dc, int dpi, const MapViewTransform* view);

  // ---- the document as a vector layer (KvtEShapeLayer.cpp) -----------------------------------
  // A new layer in the document's frame: lines, areas and curves as arcs
  // (closed figures also as polygons, curves with their exact forms as shape
  // records), points and texts as points, styles and key pairs in the tables.
  std::unique_ptr<KvtLayer> ToLayer() const;
  // A point layer of the texts alone with their text attributes; null when a
  // point cannot be made.
  std::unique_ptr<KvtLayer> TextsToLayer() const;

  // ---- drawing support -------------------------------------------------------------
  RenderParams* FindRenderParams() const;

  // ---- project ----------------------------------------------------------------------
  // Brings the elements into the frame of the project's base layer; the count.
  int AttachToProject();

  // ---- KvtBase overrides ----------------------------------------------------------------
  void SetMgr(KvtMgr* mgr) override;
  void SetModified(BOOL modified) override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

  // The XML text of the document from memory, as ReadBinary takes it from a
  // file; 1 when it parsed.
  int ReadXmlText(const void* bytes, size_t length);

private:
  // Converts every element's points and recalculates it, polling the progress object.
  int ConvertEveryPoint(const std::function<void(_FPOINT&)>& convert, HxProgress* progress);

  std::vector<std::unique_ptr<KvtEShapeElm>> m_Slots;
  int m_nCount = 0;
  std::vector<std::unique_ptr<EShapeLayer>> m_Layers;
  // What a document answers for layers once its list is empty.
  EShapeLayer m_DefaultLayer;
  // Elements the current XML read refused for the limits.
  int m_nRefused = 0;
  // While reading: the id each stored layer had in the file -> its id here.
  std::map<uint32_t, uint32_t> m_LayerIds;
};
