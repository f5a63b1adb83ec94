// KvtLayer: the arc-node vector layer document. It holds the element tables
// (arcs, nodes, polygons, points, normal points, unions of four kinds, mesh
// cells), five attribute tables, ten display records and a background image,
// its coordinate frame (the CoordInfo base), options and render-set names.
// Element IDs are positions in their table (1..count); a deleted element
// keeps its ID until the layer is packed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "layer/EntryCheckSlot.h"
#include "layer/FieldRoles.h"
#include "layer/LayerBkImageSlot.h"
#include "layer/LayerBulkBlock.h"
#include "layer/LayerCovers.h"
#include "layer/LayerDbTables.h"
#include "layer/LayerDisp.h"
#include "layer/LayerDispRecords.h"
#include "layer/LayerMultiUser.h"
#include "layer/LayerRecords.h"
#include "layer/LayerRenderNames.h"
#include "layer/LayerSavedFlags.h"
#include "layer/LayerTable.h"
#include "layer/search/LayerSearch.h"
#include "layer/search/SnapExclusion.h"
#include "style/ScaleDispControl.h"
#include "util/HxArray.h"

class HitList;
struct RouteCostFunction;
class KvtDb;
class KvtDbOwner;
class RenderParams;
class KvtLayerCoverQuad;
class LayerSpatialIndex;
class PolyMask;
struct NestRootIndex;
class SplineFitMap;
struct SplineFit;
class LayerCoverAdapter;
class LayerBkImageObject;
class LayerNodeHash;
class HxProgress;
struct LayerFlagView;
class EntryCheckSlot;

// The statistics of a polygon build.
struct _POLBUILDSTAT {
  int nPolygons;     // polygons built
  int nBroken;       // walks that found no way on or met a degenerate loop
  int nReserved;     // always 0
  int nDangling;     // walks that ran into a dead end
  int nRepeated;     // walks that met an arc twice
  int nMultiSource;  // rings along more than one old polygon
  int nMicro;        // rings thin for their extent
  int nNoLabel;      // polygons too large for a label point
};
static_assert(sizeof(_POLBUILDSTAT) == 32);

class KvtLayer : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtLayer)

public:
  KvtLayer();
  ~KvtLayer() override;

  // ---- registry of live layers -----------------------------------------------
  static KvtLayer* FromId(int id);
  static int IsRegistered(const KvtLayer* layer);
  static int GetLayerCount();
  static int GetAllLayers(std::vector<KvtLayer*>& layers);
  static KvtIdRegistry<KvtLayer>& GetLayerRegistry();
  static void SetDefaultCoordInfo(const _COORDINFO& block);
  static void GetDefaultCoordInfo(_COORDINFO& block);
  // The pack-on-load value new layers take (0 from start-up).
  static void SetDefaultPackOnLoad(int value);
  static int GetDefaultPackOnLoad();

  // ---- document operations ----------------------------------------------------
  void SetMgr(KvtMgr* mgr) override;
  void SetId(int id) override;
  void SetTitle(const std::u16string& title) override;
  BOOL IsModified() const override;
  void SetModified(BOOL modified) override;
  void ClearModified() override;
  BOOL IsEditable(int level) const override;
  BOOL IsEditable2(int level) const override;
  BOOL SetEditLock(int level, BOOL editable) override;
  BOOL SetEditLock2(int level, BOOL editable) override;
  BOOL SetLockFlags(int level, int flags) override;
  BOOL CheckViewLevel(int level) const override;
  BOOL CheckEditLevel(int level) const override;
  BOOL CheckEditLevel2(int level) const override;
  BOOL CheckAdminLevel(int level) const override;
  BOOL IsVisible() const override;
  void SetVisible(BOOL visible) override;
  virtual int64_t GetLatestTimeStamp(int all) const;

  // ---- XML form (<KvtLayer>, ".navex") ------------------------------------------------
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;

  // Drops the deleted elements of every kind and renumbers the rest from 1,
  // keeping references, attribute rows, unions and spline fits in step.
  // 0 (nothing changed) in multi-user mode.
  int Pack();
  // Drops deleted cells (column below 0) and adjacent repeats; the number dropped.
  int PackMeshCells(HxProgress* progress);

  // Selections by relation (SelectByRelation, SelectByLayerRelation, the
  // flagging steps) are free functions of layer/search/SelectRelation.h; the
  // search near an arc is SearchNearArc of layer/search/NearArc.h.

  // ---- searches at a point, in a circle and in an area -------------------------------------
  // Forward to GetRenderParams(layer, ...) and GetRenderKeyFields(layer, ...)
  // of layer/search/RenderKey.h (where GetRenderParamsIn is too).
  RenderParams* GetRenderParams(int kind) const;
  int GetRenderKeyFields(int kind, int fields[4]) const;
  // Forwards to SearchAtPoint(layer, ...) of layer/search/Search.h (where
  // SearchByPolygon is too).
  int SearchAtPoint(const _FPOINT& p, int kind, HitList& hits, int options, double scale,
                    const LayerSearchMode* mode) const;

  // ---- snapping onto the arc network (layer/search/Snap.h) -------------------------------
  // Forwards to SearchNearPoint(layer, ...) of layer/search/Snap.h.
  int SearchNearPoint(const _FPOINT& p, int options, const double* tolerance, int* id, int* index, int ellipse,
                      _FPOINT* pos, double* dist, int bExclude, int bExcludeEnd, int bSkipMarked,
                      int bSelectedOnly) const;
  // The exclusion state the snap searches read (layer/search/Snap.h sets it).
  const LayerSnapExclusion& GetSnapExclusion() const { return m_SnapExclusion; }
  LayerSnapExclusion& GetSnapExclusion() { return m_SnapExclusion; }

  // ---- routes over the arc network (layer/route/) -----------------------------------------
  // Forwards to FindRoute(layer, ...) of layer/route/Route.h.
  int FindRoute(int start, int end, HxArray<int>& nodes, double* length, int costField, int costMode, int arcRule,
                int nodeRule, int direction, double costLimit, const RouteCostFunction* fn, HxProgress* progress,
                HxArray<int>* arcs = nullptr);
  // Forward to PrepareNetwork(layer, ...) and FindOrMakeNetworkNode(layer, ...)
  // of layer/route/NetworkPrepare.h.
  int PrepareNetwork(int options, double tolerance, int extend, int selection, const HxArray<_FPOINT>* area,
                     HxProgress* progress);
  int FindOrMakeNetworkNode(const _FPOINT& p, int& node, int field);

  // ---- tagging by the polygons of another layer (layer/ops/TagByPolygons.h) -------------------
  // The arcs (cut at the polygons' boundaries first) and points inside the
  // polygons of `other` selected (type 0, the rest unselected), unselected
  // (1), given the text (2) or the values of the holding polygon's fields
  // switched on in `fields`, by name (4); a negative type leaves their mark
  // bytes at 1. 1 when anything was tagged; `count` the number tagged.
  int TagByPolygons(const KvtLayer* other, int depthMode, int selectedPolygons, int doArcs, int selectedArcs,
                    int doPoints, int selectedPoints, int type, int arcField, const char16_t* arcText, int pointField,
                    const char16_t* pointText, const std::vector<int>& fields, int* count, HxProgress* progress);
  // The same without fields to copy.
  int TagByPolygons(const KvtLayer* other, int depthMode, int selectedPolygons, int doArcs, int selectedArcs,
                    int doPoints, int selectedPoints, int type, int arcField, const char16_t* arcText, int pointField,
                    const char16_t* pointText, int* count, HxProgress* progress);

  // ---- compact copies (thin forwarders to layer/edit/EditSteps.h) ---------------------------
  // A new layer (owned by the caller) holding the selected arcs, the arcs of
  // the selected polygons, their end nodes, the selected polygons with their
  // holes and the selected points, renumbered from 1, with attribute rows.
  KvtLayer* CopyCompact();
  // A copy of `source` in the frame of `target` (option 0); null when either
  // is missing or both are geographic. The caller owns the copy.
  static KvtLayer* DupInFrameOf(KvtLayer* source, KvtLayer* target, int option, HxProgress* progress);

  // ---- element records: creation and deletion -------------------------------------------------
  // Thin forwarders to the operations of layer/edit/EditSteps.h (Elements.cpp).
  // A new record (count + 1) of the kind: zeroed, the status, links and an
  // empty list or vertex array of the given length, stamped now. Its
  // attribute row is initialised from srcRow with auto-numbering when srcRow
  // is -998 or above. No hook is called. 0 when the table cannot grow.
  int NewArc(int status, int vertexCount, int n1, int n2, int srcRow);
  int NewNode(int status, int listLength, const _FPOINT* position, int srcRow);
  int NewPnt(int status, const _FPOINT* position, int srcRow);
  // A live arc along the vertices with fresh end nodes (one node [+a, -a]
  // for a closed arc), hooks called; 0 for fewer than 2 vertices.
  int AddArc(const _FPOINT* vertices, int count, int srcRow);
  int AddArcFromArray(const HxArray<_FPOINT>& vertices, int srcRow);
  // Unlinks the arc from its nodes (a node left without arcs dies), deletes
  // it and at most two polygons whose boundary holds it. 1 or 0.
  int DeleteArc(int id);
  int DeletePnt(int id);

  // ---- arc and node edits ---------------------------------------------------------------------
  // Thin forwarders to the operations of layer/edit/EditSteps.h (ArcEdit.cpp, ArcJoin.cpp), where
  // the rest of them (moving a node, taking an arc end off a node, joining arcs) are called directly.
  // Splits the arc at interior vertex `vertex` or, with p, at p on segment
  // `vertex`. Options: 1 full arc updates, 2 p keeps its z, 4 the new arc
  // enters the polygons' boundaries, 8 p on a vertex splits there. The new
  // node's ID (newArc receives the new arc), 0 when refused.
  int SplitArc(int arc, int vertex, const _FPOINT* p, int* newArc, int options);
  // The dropped node's arcs move to the kept node; arcs collapsed onto it
  // go. -1 refused, 0 merged, or JoinArcs' result with the join flag.
  int MergeNodes(int keep, int drop, int join, int level);
  // Moves the arc by (dx, dy); a shared end leaves its node for a new one.
  int MoveArc(int id, double dx, double dy);

  // ---- copies between layers (thin forwarders to layer/edit/EditSteps.h) ------------------------
  // The source's arc added here with fresh nodes, its attribute values by
  // field name, its nodes' values and its shape record. The new ID or 0.
  int CopyArcFrom(KvtLayer* source, int arc);

  // Unions from attribute groups are free functions of layer/edit/UnionsByKey.h.

  // ---- element change hooks ------------------------------------------------------------------------
  // The hooks called before an element changes (or after one was added), which
  // let the owning project keep the prior state for undo, are the free
  // functions of layer/edit/ChangeLog.h (LogNodeChange(layer, ...) ...).

  // ---- node rebuilding and topology check ----------------------------------------------
  // Forward to CheckTopology(layer, ...) of layer/topology/Topology.h and to
  // the node steps of LayerTopologySteps (layer/topology/TopologySteps.h).
  int BuildNodeHash(int options, HxProgress* progress);
  int CheckTopology(int options, int* result, HxProgress* progress);
  int UpdateArcSides(int option);
  int SetArcSidePolygons(int mode);

  using KvtBase::GetTime;
  using KvtBase::SetTime;

  // ---- files: the binary image, loading by name, duplication ---------------------
  // Forward to the operations of layer/io/LayerFiles.h, and to KvtLayerFileIo
  // (layer/io/FileIo.h) and KvtLayerXmlIo (layer/io/XmlIo.h) where they reach
  // the tables.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                HxProgress* progress = nullptr) override;
  BOOL LoadDeferred(int mode, HxProgress* progress) override;
  int ReadLayerData(CFile* file, int* error, HxProgress* progress, int flags);
  // Header information only (deferred loading); sets the key "@ReadInfo".
  int ReadInfo(CFile* file, int* error);
  int LoadInfoFile(const std::u16string& path, int flags, int* error);
  // An older image (read only) in the legacy-header form 5, else 4, at the
  // file position; the readers of versions 6, 5 and 4 are KvtLayerOldIo's.
  int ReadOldEmbedded(CFile* file, int* error, HxProgress* progress, int flags);
  // What Dup copies (flags & kDupModeMask): nothing but the settings, frame,
  // fields and display records, everything (3 too), or a compact copy of
  // the selection (with kDupRebuildPolygons its polygons built again from
  // its arcs); and the further bits. The caller owns the copy; null on failure.
  enum DupFlags {
    kDupEmpty = 0,
    kDupWhole = 1,
    kDupCompact = 2,
    kDupModeMask = 3,
    kDupRebuildPolygons = 0x100,
    kDupNoPackOnLoad = 0x1000,
    kDupNoBkImage = 0x2000,
    kDupKeepTitle = 0x8000,
  };
  KvtLayer* Dup(int flags);

  // ---- attribute tables -------------------------------------------------------
  KvtDb* GetDb(int kind) const;
  int SetDb(int kind, KvtDb* table, int options);
  int IsDbTitleFixed(int kind) const;
  void SetDbTitleFixed(int kind, int value);
  void RefreshTables(int flags);
  // The interface the attribute tables use to reach this layer.
  KvtDbOwner* GetDbOwner() const { return MadeStore().dbOwner.get(); }
  // Whether the layer ever held elements, tables or shape records (an empty
  // layer holds none of their store).
  bool HasElementStore() const { return m_store.load(std::memory_order_acquire) != nullptr; }

  // ---- options and names ---------------------------------------------------------
  int GetPolType() const { return PolType; }
  void SetPolType(int value) { PolType = value; }
  int GetPolCPosType() const { return PolCPosType; }
  int GetOrder() const { return m_nOrder; }
  void SetOrder(int order);
  void SetPackOnLoad(int value) { m_bPackOnLoad = value; }
  int GetPackOnLoad() const { return m_bPackOnLoad; }
  const std::u16string* GetRenderName(int kind) const;
  void SetRenderName(int kind, const std::u16string& name);
  const ScaleDispControl& GetScaleDispControl() const { return m_ScaleDispControl; }
  void SetScaleDispControl(const ScaleDispControl& range);
  int IsVisibleAtScale(double scaleDenomi) const { return m_ScaleDispControl.IsVisible(scaleDenomi); }
  int GetPrjValue() const { return m_nPrjValue; }
  void SetPrjValue(int value) { m_nPrjValue = value; }
  // The value only project files keep with a layer (0 after construction).
  int GetStoredValue() const { return m_nPrjValue; }
  void SetStoredValue(int value) { m_nPrjValue = value; }
  // ---- multi-user saving and change tracking (layer/multiuser/) ----------------------
  // The multi-user flag: the layer saves by merging into its shared file.
  int GetMultiUserFlag() const { return m_MultiUser.MultiUserFlag(); }
  void SetMultiUserFlag(int flag) { m_MultiUser.SetMultiUserFlag(flag); }
  // Multi-user flag set and a path to save to.
  int IsMultiUserBound() const { return m_MultiUser.MultiUserFlag() != 0 && !GetPathName().empty(); }
  int IsTimeTracking() const { return m_MultiUser.IsTracking(); }
  void SetTimeTracking(int on) { m_MultiUser.SetTracking(on); }
  // The shared flag: element order must not change.
  int IsSharedFlag() const { return m_MultiUser.SharedFlag() != 0 ? 1 : 0; }
  void SetSharedFlag(int flag) { m_MultiUser.SetSharedFlag(flag); }
  // Packing, sorting and reordering must keep element IDs: the shared flag,
  // a bound multi-user layer or change tracking.
  int IsOrderLocked() const { return IsSharedFlag() || IsMultiUserBound() || IsTimeTracking(); }
  using TrackingStart = LayerTrackingStart;
  const TrackingStart& GetTrackingStart() const { return m_MultiUser.TrackingStart(); }
  void SetTrackingStart(const TrackingStart& start) { m_MultiUser.SetTrackingStart(start); }
  int64_t GetTrackStartTime() const { return m_MultiUser.TrackingStart().startTime; }
  int64_t GetTrackCounter() const { return m_MultiUser.TrackingStart().counter; }
  // The element count of the kind (1-4, 8, 21-24) as stored in the file the
  // layer was read from: an element above it was added since.
  int GetBaseline(int kind) const;
  // Binding a shared file, the multi-user save and change tracking are the
  // operations of layer/multiuser/MultiUserSave.h.
  int IsChangeLogOn() const { return m_bChangeLog; }
  void SetChangeLog(int on) { m_bChangeLog = on; }

  void SetNoTextAlign(int value);
  void SetTextInScreen(int value);
  void SetNoAttrInq(int value);
  void SetLayerFlag(int value);
  int GetPolFillLevel() const { return PolFillLevel; }
  void SetPolFillLevel(int value);
  int GetNoTextAlign() const { return NoTextAlign; }
  int GetTextInScreen() const { return TextInScreen; }
  int GetNoAttrInq() const { return NoAttrInq; }
  int GetLayerFlag() const { return m_nLayerFlag; }
  int GetNoQDisp(int bk) const { return bk ? NoQDispBk : NoQDisp; }
  void SetNoQDisp(int bk, int value);
  int GetStoredCount(int kind) const;

  // ---- display records and background image ---------------------------------------
  // The record to write into (the layer's records become its own); the
  // const form reads without making anything.
  LayerDisp* GetLayerDisp(int kind, int bk);
  const LayerDisp* GetLayerDisp(int kind, int bk) const;
  int CopyLayerDisp(int kind, int bk, LayerDisp& out) const;
  int SetLayerDisp(int kind, int bk, const LayerDisp& record);
  const LayerBkImage& GetBkImageInfo() const { return m_BkImage.Record(); }
  void SetBkImageInfo(const LayerBkImage& record) { m_BkImage.SetRecord(record); }
  std::u16string GetBkImagePath() const { return m_BkImage.Record().ImagePath; }
  // Takes the image object (null: none).
  void SetBkImage(LayerBkImageObject* image, const std::u16string& path, int embed);
  // The image object, loaded when needed; null when it cannot be loaded.
  LayerBkImageObject* LoadBkImage(int flags);
  LayerBkImageObject* GetBkImageObject() const { return m_pBkImage.get(); }
  // The stored image of an embedded background picture, kept byte for byte
  // as the layer's image held it and written back unchanged (empty: none).
  const std::vector<BYTE>& GetBkImageStored() const { return m_BkImage.Stored(); }
  void SetBkImageStored(std::vector<BYTE> bytes) { m_BkImage.SetStored(std::move(bytes)); }

  // ---- layer server ------------------------------------------------------------------
  // A layer bound to a layer server (host name and layer name both set)
  // stores only that binding in its image; its content lives on the server.
  int IsServerBound() const { return !m_MultiUser.Server().host.empty() && !m_MultiUser.Server().layer.empty(); }
  const LayerServerLink& GetServerLink() const { return m_MultiUser.Server(); }
  LayerServerLink& GetServerLinkForUpdate() { return m_MultiUser.Server(); }
  void SetServerLink(const std::u16string& host, int port, const std::u16string& name);
  // A fresh copy from the server takes this layer's place in its project,
  // with its ID (and as the base layer when this one was): the new layer,
  // this one destroyed. Null, this layer untouched, without a project, a
  // layer-server client or an answer. ReloadFromServer, RefreshFromServer and
  // IsEditableBound are the operations of layer/io/LayerFiles.h.

  // ---- element accessors (pointers stay valid until the table grows) -------------
  _ARC* GetArc(int id, int raw = 0) const { return Store().arcs.Get(id, raw); }
  _NODE* GetNode(int id, int raw = 0) const { return Store().nodes.Get(id, raw); }
  _POL* GetPol(int id, int raw = 0) const { return Store().pols.Get(id, raw); }
  _PNT* GetPnt(int id, int raw = 0) const { return Store().pnts.Get(id, raw); }
  _NRMPNT* GetNrmPnt(int id, int raw = 0) const { return Store().nrmPnts.Get(id, raw); }
  _UNION* GetUnion(int kind, int id, int raw = 0) const;
  _MESHCELL* GetMeshCell(int id) const;
  // Null until the layer holds elements.
  SplineFitMap* GetSplineFits() const { return Store().splineFits.get(); }
  // The arc's shape record; unless raw, only for a live arc and when not older than the arc.
  SplineFit* GetSplineFit(int arc, int raw) const;
  uint32_t GetFlag(int kind, int id) const;
  int GetFlags(int kind, const HxArray<int>& ids, HxArray<int>& out) const;
  int IsForbidden(int kind, int id) const;

  // Table counts and capacities by kind (1-5, 8, 21-24); -1 when no such table.
  int GetTableCount(int kind) const;
  int GetTableCapacity(int kind) const;
  // Sets a table's count (file readers, after reserving); 0 when it does not fit.
  int SetTableCount(int kind, int count);
  void SetStoredCount(int kind, int count);

  // ---- growth and list memory -------------------------------------------------------
  int ReserveNodes(int n);
  int ReserveArcs(int n);
  int ReservePols(int n);
  int ReservePnts(int n);
  int ReserveMeshCells(int n);
  int ReserveUnions(int kind, int n);
  int ReserveNrmPnts(int n);
  void FreeMem(void* p);
  void* ReallocMem(void* p, int oldBytes, int newBytes);
  // Takes a malloc'd block of `size` bytes (null: none) that element lists point into.
  void SetBulkBlock(void* block, int64_t size);
  void* GetBulkBlock() const { return m_Bulk.Get(); }
  int64_t GetBulkSize() const { return m_Bulk.Size(); }
  static void TouchRecord(void* record, int t);

  // ---- whole tables ----------------------------------------------------------------
  void FreeArcs();
  void FreeNodes();
  void FreePolygons();
  void FreePoints();
  void ClearUnions(int kind);
  void FreeElements();
  int AnyNode() const;
  int AnyArc() const;
  int AnyPoint() const;
  int AnyPolygon() const;
  int AnyUnion(int kind) const;
  int AnyNrmPnt() const;
  int AnySplineFit() const;
  int AnyMeshCell() const;
  int CountNodes() const;
  int CountArcs() const;
  int CountPoints() const;
  int CountPolygons() const;
  int CountUnions(int kind) const;
  int CountNrmPnts() const;
  int CountSplineFits() const;
  int CountMeshCells() const;
  int GetElementCount(int kind, int raw) const;
  int GetStoredArcCount() const { return std::max(Store().arcs.stored, Store().arcs.count); }
  int GetStoredNodeCount() const { return std::max(Store().nodes.stored, Store().nodes.count); }
  int GetStoredPntCount() const { return std::max(Store().pnts.stored, Store().pnts.count); }
  int GetStoredPolCount() const { return std::max(Store().pols.stored, Store().pols.count); }
  int BuildCover(int kind, int option);
  int HasCover(int kind) const;
  KvtLayerCoverQuad* GetCover(int kind) const;
  void DropCover(int kind);
  // What the whole-layer operations' entry check keeps on the layer
  // (layer/EntryCheckSlot.h); filled by readers of a const layer.
  EntryCheckSlot& GetEntryCheckSlot() const { return MadeStore().entryCheck; }
  // Marking connected arcs is MarkConnectedArcs(layer, ...) of layer/search/ConnectedArcs.h.

  // ---- mesh grid -------------------------------------------------------------------------
  int GetMeshColumns() const { return m_nMeshColumns; }
  int GetMeshRows() const { return m_nMeshRows; }
  void SetMeshGrid(int columns, int rows) { m_nMeshColumns = columns; m_nMeshRows = rows; }
  // Thin forwarders to the operations of layer/mesh/MeshGrid.h, where the
  // cell centres, boxes in an extent and points to cells are too.
  int GetMeshCellBox(const _MESHCELL& cell, _FRECT& out) const;
  int GetCellRect(const _MESHCELL& cell, _FRECT& out) const { return GetMeshCellBox(cell, out); }
  static int PointToCellIn(const _FPOINT& p, const _FRECT& extent, int columns, int rows, int& column, int& row);

  // ---- element flags ---------------------------------------------------------------------
  // The accessors: the test of one element's flags and the live test. The
  // other members here are thin forwarders to the operations of
  // layer/flags/ElementFlags.h, where the union, item and list forms,
  // toggles, whole-kind clears, saved copies and collections are too.
  int TestElementFlags(int kind, int id, int mask) const;
  int TestArcFlags(int id, int mask) const { return TestElementFlags(KIND_ARC, id, mask); }
  int TestNodeFlags(int id, int mask) const { return TestElementFlags(KIND_NODE, id, mask); }
  int TestPolygonFlags(int id, int mask) const { return TestElementFlags(KIND_POL, id, mask); }
  int TestPointFlags(int id, int mask) const { return TestElementFlags(KIND_PNT, id, mask); }
  int IsLive(int kind, int id, int option) const;
  int IsUnionLive(int memberKind, int id) const {
    return (memberKind >= 1 && memberKind <= 4) ? IsLive(memberKind + 20, id, 0) : 0;
  }
  int CountFlaggedElements(int kind, int mask) const;

  int ChangeFlags(int kind, int id, int clearMask, int setBits);

  int ChangeKindFlags(int kind, int clearMask, int setBits);
  int ChangeAllFlags(int clearMask, int setBits);
  int DeriveFlags(int kind, int testMask, int clearMask, int setBits);
  int MirrorFlags(int kind, int testMask, int bits) { return DeriveFlags(kind, testMask, bits, bits); }

  int CollectByFlags(int kind, int mask, HxArray<int>& ids) const;
  int SetFlagsByList(int kind, int mask, const HxArray<int>& ids, int keep);

  // Selections to and from the attribute tables are SelectionToDb(layer, ...)
  // and SelectionFromDb(layer, ...) of layer/search/SelectionTables.h; the
  // live IDs of a kind GetLiveIds and PruneIds of layer/flags/ElementFlags.h.

  // ---- time stamps and bounds -----------------------------------------------------------
  int GetTime(int kind, int id) const;
  int SetTime(int kind, int id, int time);
  int SetAllTimes(int time);
  void UpdateArcBounds(_ARC* arc) const;
  void UpdatePolBounds(_POL* pol) const;
  void UpdateAllBounds();
  // Thin forwarders to layer/edit/EditSteps.h (FrameChange.cpp). The frame
  // replaced, elements left where they are; marks the layer modified.
  int SetCoordInfo(const _COORDINFO& block);
  int AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const;

  // Polygon rings and ring points are free functions of layer/topology/Rings.h
  // and layer/topology/TraceRing.h.

  // ---- ring tracing and polygon topology ---------------------------------------------------
  // Ring tracing is TraceRingList(layer, ...) of layer/topology/TraceRing.h.
  // Forward to the polygon operations of layer/topology/Topology.h (builds,
  // nesting, label points, point location) and to LayerTopologySteps
  // (layer/topology/TopologySteps.h) for those that change the tables.
  int AddPol(const int* ring, int n, int srcRow, int parent);
  int DeletePol(int id);
  int RebuildPolygons(int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, HxProgress* progress);
  int MakeLoopPolygons(int nArcOpt, HxProgress* progress);
  // Thin forwarders to layer/edit/EditSteps.h (Merge.cpp): MergeLayer and
  // MergeArcs.
  // Appends the elements of `source` (another layer) as the option bits
  // choose: new IDs at the ends of the tables, references
  // rewritten, attribute values by name or by position, the frame grown to
  // take in the source's extent. 1 when the merge ran to its end; 0 when
  // nothing was merged (no source, the layer itself) or it was stopped. The
  // source's topology is repaired first.
  int MergeLayer(KvtLayer* source, int options, HxProgress* progress);
  // Appends the source's live arcs alone, without end nodes (N1 = N2 = 0),
  // their values by field name with missing fields added, shape records
  // cloned. 1; 0 for no source or the layer itself.
  int MergeArcs(KvtLayer* source, HxProgress* progress);
  int GetPolInnerPoint(int id, _FPOINT& out, int position, int level) const;
  int FindPolAtPoint(const _FPOINT& p, int start, int flags) const;
  int GetPolDepthAtPoint(const _FPOINT& p, int id, int depth) const;
  int PolContainsPoint(const _FPOINT& p, int id, int flags) const;

  // ---- unions (thin forwarders to layer/edit/EditSteps.h) ---------------------------------------
  int AddUnion(int kind, int status, int count, const int* ids);
  int FindUnionOf(int kind, int element, int* isPilot) const;
  int GetUnionMembers(int kind, int id, HxArray<int>& out) const;
  // byPosition 1: key is the 1-based position; 0: an element ID (its first
  // occurrence). 1 set, 0 refused.
  int SetUnionPilot(int kind, int id, int key, int byPosition);
  // b's members join a; b goes. 0 when either is not live or nothing joins.
  int MergeUnions(int kind, int a, int b);
  int LogUnionAdd(int kind, int id);
  int LogUnionChange(int kind, int id);

  // ---- arc label points (the operations are in layer/topology/ArcLabelPoints.h) --------------------
  // Forward to GetArcLabelPoint(layer, ...) and GetArcAngle(layer, ...) of
  // layer/topology/ArcLabelPoints.h and to LayerTopologySteps (where the
  // label segment table is set).
  int GetArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const;
  static bool GetArcAngle(const KvtLayer* layer, int id, double* angle, int mode);

  // ---- extents -----------------------------------------------------------------------------------
  // Thin forwarder to GetExtent of layer/LayerBounds.h, where the boxes of
  // elements and element lists, rectangle tests and anchor points are too.
  unsigned GetExtent(int kind, int selectedOnly, unsigned start, _FRECT& box) const;

  // ---- areas and lengths ------------------------------------------------------------------------
  // Lengths, perimeters and areas are free functions of layer/measure/Areas.h.

  // ---- element text --------------------------------------------------------------------------------
  // Forward to GetFieldRoles(layer, ...) and FormatElementText(layer, ...) of
  // layer/ElementText.h, where FormatCoord and FormatHeight are too.
  int GetFieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                    int hideMask, int level) const;
  int FormatElementText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                        const double* length, KvtDb* table, const int* values, int* html,
                        const char16_t* separator, int hideMask, std::u16string& out) const;

  // Status byte at 0 and flag word at 4 of records 0..count of a kind's
  // table (the layer's own files walk tables through it).
  using FlagView = LayerFlagView;
  FlagView FlagTable(int kind) const;

private:
  // The narrow views the operations over a layer take (layer/LayerElementTables.h,
  // layer/LayerStoredSettings.h).
  template <class>
  friend class BasicLayerElementTables;
  template <class>
  friend struct BasicLayerStoredSettings;
  template <class R>
  int ReserveWithRows(LayerTable<R>& table, int kind, int n);
  int ReserveDbRows(int kind, int n);
  void CutDbRows(int kind);
  // The table's record count becomes the element table's count.
  void SyncDbRows(int kind);
  // Clears the attribute values that are cleared when an element is deleted.
  void ClearDbRecordOnDelete(int kind, int record);
  void DbApplyLock(int which, int level, int value);
  // A table of the index as the layer stands now: its title, record count,
  // edit locks and project.
  std::unique_ptr<KvtDb> MakeTable(int index) const;
  void DeleteTables();
  LayerTable<_UNION>* UnionTable(int memberKind);
  const LayerTable<_UNION>* UnionTable(int memberKind) const;

  // What a layer holds once it has elements, attribute tables or shape
  // records: an empty layer holds none of it, and its reads see one shared
  // empty store that nobody changes. The store is made by the first change
  // (Store() of a layer that may change) or by a reader that makes a table
  // or fills the entry check (MadeStore(), safe beside other readers), and
  // lives as long as the layer.
  struct ElementStore {
    ElementStore();
    explicit ElementStore(KvtLayer& layer);
    ~ElementStore();
    ElementStore(const ElementStore&) = delete;
    ElementStore& operator=(const ElementStore&) = delete;

    LayerDbTables tables;
    std::unique_ptr<KvtDbOwner> dbOwner;
    LayerTable<_NODE> nodes;
    LayerTable<_ARC> arcs;
    LayerTable<_PNT> pnts;
    LayerTable<_POL> pols;
    std::array<LayerTable<_UNION>, 4> unions;  // by table index
    LayerTable<_NRMPNT> nrmPnts;
    LayerTable<_MESHCELL> mesh;
    std::unique_ptr<SplineFitMap> splineFits;
    EntryCheckSlot entryCheck;
    // The element boxes by kind (none in the shared empty store).
    std::unique_ptr<LayerSpatialIndex> spatial;
  };
  static const ElementStore& EmptyStore();
  const ElementStore& StoreRead() const { return Store(); }
  const ElementStore& Store() const {
    const ElementStore* store = m_store.load(std::memory_order_acquire);
    return store ? *store : EmptyStore();
  }
  ElementStore& Store() {
    // The made store's load inline: every element read of a layer goes through here.
    if (ElementStore* store = m_store.load(std::memory_order_acquire)) return *store;
    return MadeStore();
  }
  ElementStore& MadeStore() const;

  mutable std::unique_ptr<ElementStore> m_pStore;
  mutable std::atomic<ElementStore*> m_store{nullptr};
  // The edit locks given to the tables (which, level, value; the last of each
  // which and level), for the tables made later.
  std::vector<std::array<int, 3>> m_dbLocks;
  // The layer was named after its tables were set up: a table made later
  // takes the layer's title as the renamed ones did.
  bool m_bTablesRetitled = false;
  int m_nPrjValue = 0;
  std::unique_ptr<LayerBkImageObject> m_pBkImage;

  int PolType = 0;
  int PolCPosType = 1;
  int PolFillLevel = 0;
  int NoTextAlign = 0;
  int TextInScreen = 0;
  int NoAttrInq = 0;
  int m_nLayerFlag = 0;
  int NoQDisp = 0;
  int NoQDispBk = 0;

  int m_nMeshColumns = 0;
  int m_nMeshRows = 0;

  LayerDispRecords m_LayerDisp;
  LayerBkImageSlot m_BkImage;
  LayerRenderNames m_strRender;

  LayerBulkBlock m_Bulk;
  int m_bChangeLog = 1;
  int m_bPackOnLoad = 0;
  ScaleDispControl m_ScaleDispControl;
  LayerSavedFlags m_SavedFlags;
  int m_nOrder = 0;
  LayerCovers m_Covers{*this};

  LayerMultiUser m_MultiUser;
  std::vector<int> m_ArcLabelSegments;
  LayerSnapExclusion m_SnapExclusion;
};

// 1 when the signed boundary arcs wind once around the point (total turning
// of at least 2 pi less 1e-10); 0 as soon as a reference names no live arc.
int PolWindsAround(const _FPOINT& p, const int32_t* refs, int count, int options, const KvtLayer& layer);

// The ID history of a join: the absorbed row's text of the arc table's
// field "@@ID履歴" appended to the kept row's (after one blank). 1 when the
// history was extended; 0 without the field or an absorbed history.
int AppendIdHistory(KvtDb& arcs, int kept, int absorbed);

// 1 when the row's render key has no style entry, or one that shows at the
// scale (pens for arcs, point patterns for nodes and points); always 1 for
// a scale of 0 or less, no style table or a negative field.
int RenderKeyPenVisible(KvtDb* table, int row, int field, RenderParams* rp, double scale);
int RenderKeyPatVisible(KvtDb* table, int row, int field, RenderParams* rp, double scale);
