// KvtMgr: the project, the document that owns every other document of a map.
// It keeps its layers, attribute tables, render parameters and sub-projects
// in folder trees (KvtFolder), and holds the project-wide documents: the
// system environment settings, the default render parameters and the
// area-map project. Projects register in KvtMgrRegistry(); KvtMgr::IsAlive
// tests a pointer against it.
//
// A project has no lock of its own: it runs on the thread that uses it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "project/KvtFolder.h"
#include "project/KvtMemberDocs.h"
#include "project/ops/ProjectDup.h"
#include "util/HxRecords.h"

class CFile;
class GLLinkBase;
class KvtImage;
class KvtBookMarkList;
class KvtDb;
class KvtDispMode;
class KvtLayer;
class UndoBuffer;
struct UndoInfo;
struct _UNDOREC;
class KvtPrjStore;
class NetConnectParams;
class NetSlotSet;
struct KvtFileStatus;
class KvtSysEnv;
class RenderParams;
class HxProgress;
struct _COORDINFO;

class KvtMgr : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtMgr)

public:
  // `ownTables`: whether the table folder destroys its tables (the binary
  // readers' nested projects pass 1).
  explicit KvtMgr(int ownTables = 0);
  // A project made inside `parent` (null: none), which becomes its owner.
  KvtMgr(KvtMgr* parent, int ownTables);
  ~KvtMgr() override;

  // ---- registry and system project ---------------------------------------------
  static BOOL IsAlive(const KvtMgr* project);
  static KvtMgr* FromId(int id);
  static int GetAllProjects(std::vector<KvtMgr*>& out);
  static int GetProjectCount();
  // The process-wide system project: nothing in this system sets it, so it
  // stays null and every fallback to it finds nothing.
  static KvtMgr* GetSystemProject();
  static void SetSystemProject(KvtMgr* project);
  static BOOL IsSystemProject(const KvtMgr* project);
  // A new project (without a live system project: KvtMgr(0)).
  static KvtMgr* NewProject();

  // ---- overridden document operations ---------------------------------------------
  void SetId(int id) override;
  void SetTitle(const std::u16string& title) override;
  BOOL IsModified() const override;
  void SetModified(BOOL modified) override;
  void ClearModified() override;
  int GetChangeSerial() const override;
  BOOL SetEditLock(int level, BOOL editable) override;
  BOOL SetEditLock2(int level, BOOL editable) override;
  BOOL SetLockFlags(int level, int flags) override;
  BOOL LoadDeferred(int mode, HxProgress* progress) override;

  // ---- members ----------------------------------------------------------------------
  KvtFolder<KvtLayer>* GetLayerFolder() const { return m_pLayerFolder.get(); }
  KvtFolder<KvtDb>* GetDbFolder() const { return m_pDbFolder.get(); }
  KvtFolder<KvtDb>* GetDbFolder2() const { return m_pDbFolder2.get(); }
  KvtFolder<RenderParams>* GetRenderParamsFolder() const { return m_pRenderParamsFolder.get(); }
  KvtFolder<KvtMgr>* GetSubProjectFolder() const { return m_pSubProjectFolder.get(); }
  KvtSysEnv* GetSysEnv() const { return m_pSysEnv.get(); }
  double GetApertureSize() const;
  double GetViewScale() const { return m_dViewScale; }
  double GetViewRotation() const { return m_dViewRotation; }
  void SetViewScale(double scale) { m_dViewScale = scale; }
  void SetViewRotation(double degrees) { m_dViewRotation = degrees; }
  int GetDeferLayerLoad() const { return m_nDeferLayerLoad; }
  int GetDeferDbLoad() const { return m_nDeferDbLoad; }
  int GetRelativePaths() const { return m_nRelativePaths; }
  void SetDeferLayerLoad(int value) { m_nDeferLayerLoad = value; }
  void SetDeferDbLoad(int value) { m_nDeferDbLoad = value; }
  void SetRelativePaths(int value) { m_nRelativePaths = value; }
  const uint8_t* GetBkStatus() const { return m_BkStatus; }
  void SetBkStatus(const uint8_t status[12]);

  // The default render parameters: completed with the default entries once,
  // when first made or set, so reading them changes nothing.
  RenderParams* GetRenderParams();
  // Replaces (and deletes) the default render parameters; marks modified.
  void SetRenderParams(RenderParams* params);

  // The area-map project (owned): the same object changes nothing.
  KvtMgr* GetLinkedProject() const { return m_pAreaMap.get(); }
  void SetLinkedProject(KvtMgr* project);

  // ---- layers ---------------------------------------------------------------------------
  int GetLayerCount() const;
  KvtLayer* GetLayer(int value, int byIndex);
  // A negative index gives the current layer.
  KvtLayer* GetLayerAt(int index);
  KvtLayer* GetLayerById(int id) const;
  KvtLayer* FindLayerByName(const char16_t* title) const;
  // The first slot set of the line catalogue with this exact title and at
  // least one entry: the road network of the route searches. Null while the
  // project has no line catalogue (KvtMgrSlotSet.cpp).
  NetSlotSet* FindSlotSet(const std::u16string& title);
  // By path, else by title over the whole tree.
  KvtLayer* FindLayer(const char16_t* pathOrTitle) const;
  int GetLayerIndex(int id) const;
  // The current layer: a stale ID is repaired to the first layer of the tree.
  // Reads never mark the project modified.
  KvtLayer* GetBaseLayer();
  // The current layer, else the first of the tree, changing nothing (for painters).
  KvtLayer* FindBaseLayer() const;
  int GetBaseLayerId();
  int GetBaseLayerIndex();
  int SetBaseLayer(int value, int byIndex);
  int IsBaseLayer(int value, int byIndex) const;
  int AddLayer(KvtLayer* layer);
  int _AddLayer(KvtLayer* layer);
  int RemoveLayer(int value, int byIndex, int deleteLayer);
  int _RemoveLayer(int value, int byIndex, int deleteLayer);
  // Puts `layer` where the layer `id` stands; the old one goes back to the
  // caller. With `swapIds` the two layers (and their five tables) exchange IDs.
  int ReplaceLayer(int id, KvtLayer* layer, int swapIds);
  // The layer IDs in list order: list-order number (GetOrder) descending,
  // tree order among equals.
  void RebuildLayerList();
  int GetLayerList(std::vector<unsigned>& out);

  // ---- layers: the further list operations ------------------------------------------------
  // Into the folder `folderId` at `index`; 1 whatever the folder gave (0 for a
  // null layer or no such folder). The project is not marked.
  int InsertLayer(KvtLayer* layer, int folderId, int index);
  int _ReplaceLayer(int id, KvtLayer* layer) { return ReplaceLayer(id, layer, 0); }
  // Tree indexes (KvtFolder::MoveItem); marks and rebuilds the list on success.
  int MoveLayer(int target, int source);
  // Two own items of the root folder; marks and rebuilds the list on success.
  int SwapLayers(int a, int b);
  // The layer at a position of the list order; null outside it.
  KvtLayer* GetListedLayer(int position);
  // ID 0 stands for the stored current-layer ID (not repaired).
  int GetLayerIndexOrCurrent(int id) const;
  // Makes `folder` the root of the layer tree; the previous root goes back to
  // the caller (null for a null folder, which changes nothing).
  KvtFolder<KvtLayer>* SetLayerFolder(KvtFolder<KvtLayer>* folder);
  // Hands the layer tree to the caller (who owns it and its layers) and
  // puts an empty one, titled like the project, in its place.
  KvtFolder<KvtLayer>* DetachLayerFolder();
  // The first numbered-copy number ("name$n.ext") of which neither the
  // project's file nor the file of any layer or table it holds by path has a
  // copy; 1 when none has one.
  int GetNextFileNumber() const;
  // The first sub-project, in tree order, that holds a layer of the ID.
  KvtLayer* FindLayerInSubProjects(int id) const;

  // ---- render parameters (value or ID -1: the default ones) ------------------------------
  int GetRenderParamsCount() const;
  RenderParams* GetRenderParamsItem(int value, int byIndex);
  RenderParams* GetRenderParamsById(int id);
  RenderParams* GetRenderParamsAt(int index);
  RenderParams* FindRenderParams(const char16_t* title) const;
  // By path, else by title over the whole tree.
  RenderParams* FindRenderParamsByPath(const char16_t* pathOrTitle) const;
  // 0 for null; 1 otherwise (a duplicate ID is not added).
  int AddRenderParams(RenderParams* params);
  int RemoveRenderParams(int value, int byIndex, int deleteParams);

  // ---- tables -----------------------------------------------------------------------------
  int GetDbCount() const;
  KvtDb* GetDb(int value, int byIndex) const;
  KvtDb* GetDbAt(int index) const;
  // 0 for null or an ID already in the table tree; else the table's ID.
  int AddDb(KvtDb* table);
  // Takes the table out without destroying it; it goes back with no owner.
  int RemoveDb(int value, int byIndex);
  KvtDb* GetDbById(int id) const;
  // By path, else by title over the whole tree.
  KvtDb* FindDb(const char16_t* pathOrTitle) const;
  KvtDb* FindDbByName(const char16_t* title) const;

  // ---- sub-projects -------------------------------------------------------------------------
  int GetSubProjectCount() const;
  int AddSubProject(KvtMgr* project);
  KvtMgr* GetSubProject(int value, int byIndex) const;
  KvtMgr* FindSubProject(const char16_t* title) const;
  int RemoveSubProject(int value, int byIndex, int deleteProject);

  // How many on-demand picture contents stay loaded: the environment's
  // limit, at least 2.
  int GetPictureCacheSize() const;
  void SetPictureCacheSize(int size);

  // ---- member path maps (pairs: stored name, actual path) ------------------------------------
  // The binary reader appends the pairs it reads to the load-time map.
  void AddLoadPathPair(const std::u16string& stored, const std::u16string& actual);
  // A copy of the load-time map; 1 when it holds a pair.
  int GetPathMap(std::vector<std::u16string>& out) const;
  // Rewrites the paths of every layer, every table and the project through
  // the load-time map: each pair in order, ignoring case, so (A, B) then
  // (B, C) turn A into C. Run after a binary load.
  void ApplyLoadPathMap();
  // The name the writer stores for a member path: the stored name of the
  // first save-time pair whose actual path equals it (ignoring case), else
  // the path; empty for an empty path.
  std::u16string GetStoredPathName(const std::u16string& path) const;
  void SetSavePathMap(const std::vector<std::u16string>& pairs) { m_SavePathMap = pairs; }

  // ---- texts in the project's units ----------------------------------------------------------
  std::u16string FormatLength(double value, unsigned flags) const;
  std::u16string FormatArea(double value, unsigned flags) const;
  std::u16string FormatHeight(double value, unsigned flags) const;
  std::u16string FormatCoord(const _FPOINT& p, int type, int decimals, int unitFlag, int fixed) const;

  // ---- members of later subsystems -------------------------------------------------------------
  // Each setter: the same object changes nothing; else the previous one is
  // deleted, the new one stored (its project set) and the project marked.
  KvtWai* GetWai() const { return m_pWai.get(); }
  KvtWaLine* GetWaLine() const { return m_pWaLine.get(); }
  KvtHMeshMgr* GetHMeshMgr() const { return m_pHMeshMgr.get(); }
  KvtTin* GetTin() const { return m_pTin.get(); }
  KvtQShape* GetQShape() const { return m_pQShape.get(); }
  KvtEShape* GetEShape() const { return m_pEShape.get(); }
  KvtCJBK* GetCJBK() const { return m_pCJBK.get(); }
  KvtImage* GetIndexMap() const { return m_pIndexMap.get(); }
  KvtImage* GetThumbnail() const { return m_pThumbnail.get(); }
  void SetWai(KvtWai* wai);
  void SetWaLine(KvtWaLine* waLine);
  void SetHMeshMgr(KvtHMeshMgr* mesh);
  void SetTin(KvtTin* tin);
  void SetQShape(KvtQShape* shapes);
  void SetEShape(KvtEShape* shapes);
  void SetIndexMap(KvtImage* image);
  void SetThumbnail(KvtImage* image);
  // Store without deleting the previous object; 0 for null. (The int is
  // not used.)
  int AttachQShape(int, KvtQShape* shapes);
  // The member's path; empty without one. Setting skips a missing or
  // untitled member.
  std::u16string GetHMeshMgrPath() const;
  std::u16string GetTinPath() const;
  void SetHMeshMgrPath(const std::u16string& path);
  void SetTinPath(const std::u16string& path);
  const uint8_t* GetHMeshScaleCtrl() const { return m_HMeshStatus; }
  const uint8_t* GetTinStatus() const { return m_TinStatus; }
  void SetHMeshScaleCtrl(const uint8_t status[12]);
  void SetTinStatus(const uint8_t status[12]);
  // Copies the settings block; marks.
  void SetSysEnv(const KvtSysEnv& env);
  // Whether the area-map project has a current layer, and its extent.
  int HasAreaMap();
  int GetAreaMapArea(HxRotRect& out);
  // Link records (owned); the writer prefers the second when set. Not marked.
  // The first is the one the project file's link section reads and writes.
  GLLinkBase* GetLinkRecord() const;
  GLLinkBase* GetLinkRecord2() const { return m_pLinkRecord2.get(); }
  void SetLinkRecord(GLLinkBase* record);
  void SetLinkRecord2(GLLinkBase* record);
  // Screen overlays and additional render-parameter sets: plain owned
  // objects; the list becomes a copy of the given pointers. Not marked.
  int GetScreenOverlays(std::vector<KvtScreenOverlay*>& out) const;
  // The list takes the given objects; objects of the old list not given
  // again are let go, not destroyed (their caller keeps them).
  void SetScreenOverlays(const std::vector<KvtScreenOverlay*>& overlays);
  void GetExtraRenderParams(std::vector<RenderParams*>& out) const;
  void SetExtraRenderParams(const std::vector<RenderParams*>& sets);
  std::vector<std::unique_ptr<KvtWMSclient>>& GetWmsClients() { return m_WmsClients; }
  std::vector<std::unique_ptr<KvtWMTSclient>>& GetWmtsClients() { return m_WmtsClients; }

  // ---- document families: tables ------------------------------------------------------------------
  // Into folder `folderId` (0 finds no folder); owner set, not marked.
  int InsertDb(KvtDb* table, int folderId, int index);
  // Takes every table out (never destroyed).
  void ClearDbs();
  // The new table takes the old one's place, visibility and lock flags; the
  // old one goes back to the caller without owner.
  int ReplaceDb(int id, KvtDb* table);
  KvtFolder<KvtDb>* SetDbFolder(KvtFolder<KvtDb>* folder);
  // The second table folder: its own section of the project file.
  int GetDb2Count() const;
  KvtDb* GetDb2(int value, int byIndex) const;
  KvtDb* GetDb2ById(int id) const;
  KvtDb* GetDb2At(int index) const;
  KvtDb* FindDb2(const char16_t* pathOrTitle) const;
  // 0 for null or an ID already in the first table folder.
  int AddDb2(KvtDb* table);
  // Always destroys the table.
  int RemoveDb2(int value, int byIndex);
  void ClearDb2();

  // ---- document families: render parameters ---------------------------------------------------------
  // Folder ID 0 is the root; not marked.
  int InsertRenderParams(RenderParams* params, int folderId, int index);
  void ClearRenderParams(int deleteParams);
  int MoveRenderParams(int target, int source);

  // ---- document families: sub-projects -----------------------------------------------------------------
  KvtMgr* GetSubProjectItem(int value, int byIndex) const { return GetSubProject(value, byIndex); }
  KvtMgr* GetSubProjectById(int id) const;
  // Folder ID 0 is the root; marks.
  int InsertSubProject(KvtMgr* project, int folderId, int index);
  void ClearSubProjects(int deleteProjects);
  int ReplaceSubProject(int id, KvtMgr* project);

  // ---- document families: print layouts ------------------------------------------------------------------
  KvtFolder<KvtPrintInfo>* GetPrintInfoFolder() const { return m_pPrintInfoFolder.get(); }
  KvtPrintInfo* GetCurrentPrintInfo() const { return m_pPrintInfo.get(); }
  // Copies the layout's settings into the current one; marks. Null or the
  // current layout itself changes nothing.
  void SetPrintInfo(KvtPrintInfo* layout);
  int GetPrintInfoCount() const;
  KvtPrintInfo* GetPrintInfo(int value, int byIndex) const;
  KvtPrintInfo* GetPrintInfoById(int id) const;
  KvtPrintInfo* GetPrintInfoAt(int index) const;
  KvtPrintInfo* FindPrintInfo(const char16_t* title) const;
  int AddPrintInfo(KvtPrintInfo* layout);
  // Note the order: index before folder ID (0: the root); not marked.
  int InsertPrintInfo(KvtPrintInfo* layout, int index, int folderId);
  int RemovePrintInfo(int value, int byIndex, int deleteLayout);
  void ClearPrintInfos(int deleteLayouts);
  int SelectPrintInfo(int value, int byIndex);
  int SelectPrintInfoById(int id) { return SelectPrintInfo(id, 0); }
  int SelectPrintInfoAt(int index) { return SelectPrintInfo(index, 1); }
  int SelectPrintInfoByName(const char16_t* title);

  // ---- document families: pictures --------------------------------------------------------------------------
  KvtFolder<KvtPicture>* GetPictureFolder() const { return m_pPictureFolder.get(); }
  int GetPictureCount() const;
  KvtPicture* GetPicture(int value, int byIndex) const;
  KvtPicture* FindPictureByName(const char16_t* title) const;
  // The folder's answer; the project is not marked.
  int AddPicture(KvtPicture* picture);
  int RemovePicture(int value, int byIndex, int deletePicture);
  // Not marked.
  int MovePicture(int target, int source);
  int ReplacePicture(int id, KvtPicture* picture);
  // Loads an on-demand picture's content, keeping at most
  // GetPictureCacheSize() of them loaded (least recently used released first).
  int OpenPicture(KvtPicture* picture);
  void ClosePicture(KvtPicture* picture);
  void CloseAllPictures();
  const std::vector<unsigned>& GetOpenPictures() const { return m_OpenPictures; }

  // ---- document families: drawing layers ------------------------------------------------------------------------
  // By index: null when the value, taken unsigned, is past the end; by ID: the
  // element of that ID nearest the end.
  int GetCJShapeCount() const { return static_cast<int>(m_CJShapes.size()); }
  CJShape* GetCJShape(unsigned value, int byIndex) const;
  int AddCJShape(CJShape* shape);
  int RemoveCJShape(unsigned value, int byIndex, int deleteShape);
  int GetDKShapeCount() const { return static_cast<int>(m_DKShapes.size()); }
  DKShape* GetDKShape(unsigned value, int byIndex) const;
  int AddDKShape(DKShape* shape);

  // ---- extent, coordinate frames and refresh ---------------------------------------------------------------------
  // The measures are operations of project/ops/ProjectExtent.h; these members
  // forward to them (one line each, KvtMgrForward.cpp) for the callers that
  // use their names.
  // The extent of the current and the visible layers in the current layer's
  // coordinates (angle 0); 0 without a current layer, the output unchanged.
  int GetAllArea(HxRotRect& out);
  // The frame that covers the current and the visible layers of a matching
  // type.
  int GetAllCoordInfo(_COORDINFO& out);
  // Refresh's modes (2 and 3 are those of KvtPrjBuildRootLayer in project/ops/ProjectExtent.h).
  static constexpr int kRefreshDocs = 0;       // the tables, sub-projects and display mode alone
  static constexpr int kRefreshLayerList = 1;  // also the layer list (when there are layers)
  static constexpr int kRefreshRootLayer = 2;  // also the root layer, kept when there is one
  static constexpr int kRefreshNewRootLayer = 3;  // also the root layer, made anew
  // Re-derives the tables, the sub-projects and the default display mode
  // after a load or an attach; the modes above say what else.
  int Refresh(int mode);

  // ---- project files: forwarders to the entry points of project/io/ProjectFile.h (KvtMgrForward.cpp) ----
  // Each entry point hands the work to the reader or writer class of its
  // form in project/io/ (one per version), which takes the project; members
  // by path load through the one member loader of io/KvtPrjMemberLoad.h.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // By the file name's extension (KvtPrjLoadFile, KvtPrjSaveFile).
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                HxProgress* progress = nullptr) override;
  // Saves in place storing `pairs` (stored name, actual path) as the path map;
  // the members keep their modified flags.
  BOOL SaveWithPathMap(const std::u16string& path, const std::vector<std::u16string>& pairs, int* error,
                       HxProgress* progress);
  // Reads the project block at the file position (1 read, 0 not).
  int ReadFile(CFile* file, int* error, HxProgress* progress);
  // ReadWithInfo of the ".kvt" file at `path` (KvtPrjReadInfoFromPath).
  int ReadInfoFromPath(const std::u16string& path, int* error);
  // The layer and table files a ".kvt" project file names (KvtPrjListMemberFiles).
  static int ListMemberFiles(const std::u16string& path, std::vector<std::u16string>& out);
  // The sections by mask, the reads with information readers, the block
  // writer and the earlier forms are the entry points of project/io/ProjectFile.h.
  // The XML project description: the body writer (io/KvtPrjXmlWrite.h) and
  // the reader hooks (io/KvtPrjXml.cpp).
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // A description that fails to load (refused at a cap, broken text) leaves
  // none of the members it read: the project is then as empty as a new one.
  BOOL ReadXml(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;

  // ---- display modes (value or ID -1: the default one; the tree: KvtMgrFamilies.cpp; the copies
  // forward to project/dispmode/ProjectDispModes.h) ----
  KvtDispMode* GetDispMode() const { return m_pDispMode.get(); }
  KvtFolder<KvtDispMode>* GetDispModeFolder() const { return m_pDispModeFolder.get(); }
  int GetDispModeCount() const;
  KvtDispMode* GetDispModeItem(int value, int byIndex) const;
  KvtDispMode* GetDispModeById(int id) const;
  KvtDispMode* GetDispModeAt(int index) const;
  KvtDispMode* FindDispMode(const char16_t* title) const;
  // With `capture` the display mode first captures every layer. 0 for null.
  int AddDispMode(KvtDispMode* mode, int capture);
  int InsertDispMode(KvtDispMode* mode, int index, int folderId, int capture);
  int RemoveDispMode(int value, int byIndex, int deleteMode);
  void ClearDispModes(int deleteModes);
  // The display mode at tree index `source` goes to the place of the one at `target`; marks.
  int MoveDispMode(int target, int source);
  int SwapDispModes(int a, int b);
  // The previous root goes back to the caller; null for null.
  KvtFolder<KvtDispMode>* SetDispModeFolder(KvtFolder<KvtDispMode>* folder);
  // Title, mode record and draw order of `mode` into the default display mode.
  void SetDispMode(KvtDispMode* mode);
  // Selection by value or title and the layer found by a trimmed path: project/dispmode/ProjectDispModes.h.

  // ---- bookmarks (the root list, owned) ------------------------------------------------------
  KvtBookMarkList* GetBookMarkList() const { return m_pBookMarks.get(); }

  // ---- undo and redo stores: forwarders to UndoBuffer and project/undo/ProjectUndo.h (KvtMgrForward.cpp) ----
  UndoBuffer* GetUndoBuffer() const { return m_pUndo.get(); }
  UndoBuffer* GetRedoBuffer() const { return m_pRedo.get(); }
  int IsUndoEnabled() const;
  int EnableUndo(int on);
  int GetUndoName(std::u16string& name) const;
  int GetRedoName(std::u16string& name) const;
  const std::vector<UndoInfo>& GetUndoSteps() const;
  const std::vector<UndoInfo>& GetRedoSteps() const;
  int BeginUndoStep(const char16_t* name, const HxRotRect* view);
  int SetUndoView(const HxRotRect& view);
  int ExtendUndoView(const HxRotRect& view);
  int Undo(std::vector<_UNDOREC>* headers, UndoInfo* step);
  int Redo(std::vector<_UNDOREC>* headers, UndoInfo* step);
  int UndoNoRedo(std::vector<_UNDOREC>* headers, UndoInfo* step);
  int UndoSaveNode(int layerId, int id);
  int UndoSaveArc(int layerId, int id);
  int UndoSavePoint(int layerId, int id);
  int UndoSaveNrmPnt(int layerId, int id);
  int UndoSavePolygon(int layerId, int id);
  int UndoSaveUnion(int layerId, int unionKind, int id);
  int UndoSaveQShapeElm(int index);
  int UndoSaveEShapeElmBase(int docId, int slot);
  int UndoSaveEShapeElm(int docId, int slot);
  int UndoSaveRecord(int docId, int tableKind, int row, const std::vector<int>* fields);
  int UndoSaveTable(int layerId, int tableKind);
  int UndoSaveLayer(int layerId);
  int UndoSaveBkImage(int layerId, const RECT* rect);
  int UndoSaveMeshCell(int layerId, int index);
  int UndoSavePicture(int pictureId);
  int UndoSaveElmMove(int layerId, int kind, int before, int after);
  int UndoSaveEShapeElmMove(int docId, int before, int after);
  int UndoAddedNode(int layerId, int id);
  int UndoAddedArc(int layerId, int id);
  int UndoAddedPoint(int layerId, int id);
  int UndoAddedNrmPnt(int layerId, int id);
  int UndoAddedPolygon(int layerId, int id);
  int UndoAddedUnion(int layerId, int unionKind, int id);
  int UndoAddedQShapeElm(int index);
  int UndoAddedEShapeElm(int docId, int slot);
  int UndoAddedMeshCell(int layerId, int index);
  int UndoAddedPicture(int pictureId);
  // ---- project-file state (KvtMgrMembers.cpp) --------------------------------------------------------
  // The memo, link record, file statuses and the sections kept as bytes.
  KvtPrjStore& PrjStore();
  std::vector<KvtFileStatus>& GetFileStatusList();
  const std::vector<std::u16string>& GetSavePathMap() const { return m_SavePathMap; }
  // Installs a palette as read from a file (not completed with the default
  // entries, so that it is written back as it came).
  void SetStoredRenderParams(RenderParams* params);
  // Whether the project has a network source (the stub form is written then).
  BOOL HasNetSource() const;
  // ---- network source (KvtMgrMembers.cpp; the stubs and downloads: io/KvtPrjNetLinked.h) ----
  // The project's network source, null when it has none; with `create` a
  // new empty record replaces the old one first.
  NetConnectParams* GetNetConnectParams(int create);
  // Takes `params` (owned; null: none) as the network source; the previous
  // record is deleted unless it is the same. Not marked.
  void SetNetConnectParams(NetConnectParams* params);
  // A network source that names a usable form.
  BOOL IsNetLinked() const;
  // The request form with Request flags 2 or more, or the client form with
  // the editing bit: the server's data is the project's.
  BOOL IsNetSession() const;
  BOOL IsNetDataComplete() const { return IsNetSession(); }
  // Sends the network source's keep-alive request; 0 when the project is not
  // linked to one.
  int KeepNetAlive();
  // The remote data named by path (null: the source's OrgPath) as a file the
  // caller deletes; null when the project is not network-linked or the data
  // cannot be obtained. Fetched through the source's form (the download
  // client for the client form; the other forms answer nothing yet).
  CFile* OpenNetFile(const char16_t* path, int flags, HxProgress* progress);
  // Forwards to KvtPrjDownloadNetFile (io/KvtPrjNetLinked.h; KvtMgrForward.cpp):
  // copies the remote file named by path (null: the OrgPath) into a new file
  // of its own in the temporary folder; its path goes to `out`. The remote
  // length, or 0 when nothing was copied.
  int64_t DownloadNetFile(const char16_t* path, std::u16string& out, int flags, HxProgress* progress);

  // ---- duplication through a scratch project file (ops/ProjectDup.h; KvtMgrForward.cpp) ----
  using KvtBase::Dup;
  // Forwards to KvtPrjDup: mode bits kPrjDupEmbed (the members of the mask
  // embedded) and kPrjDupCopyInMemory (layers, tables left out of the mask
  // copied in memory). Temporary file first, then a memory file; the caller
  // owns the duplicate.
  KvtMgr* Dup(int mask, int mode);
  KvtMgr* Duplicate(int embed, int mask) { return Dup(mask, embed ? kPrjDupEmbed : 0); }

private:
  // The file entry points' steps that reach the path maps and the stored
  // title (project/io/KvtPrjFileSteps.h).
  friend struct KvtPrjFileSteps;

  KvtPartPtr<KvtPrjStore> m_pPrjStore{nullptr, nullptr};

  void Construct(int ownTables);
  // Sets the current-layer ID to the first layer of the tree; 0 when none.
  KvtLayer* RepairBaseLayer();
  // The default table completed with the default entries.
  void CompleteRenderParams();

  int m_nBaseLayerId = 0;
  std::unique_ptr<KvtMgr> m_pAreaMap;
  std::unique_ptr<KvtFolder<KvtLayer>> m_pLayerFolder;
  std::vector<unsigned> m_LayerIds;
  std::unique_ptr<KvtFolder<KvtDb>> m_pDbFolder;
  std::unique_ptr<KvtFolder<KvtDb>> m_pDbFolder2;
  std::unique_ptr<KvtFolder<RenderParams>> m_pRenderParamsFolder;
  std::unique_ptr<KvtFolder<KvtMgr>> m_pSubProjectFolder;
  uint8_t m_BkStatus[12] = {};
  std::unique_ptr<KvtSysEnv> m_pSysEnv;
  std::unique_ptr<RenderParams> m_pRenderParams;
  double m_dViewScale = 0.0;
  double m_dViewRotation = 0.0;
  int m_nDeferLayerLoad = 0;
  int m_nDeferDbLoad = 0;
  int m_nRelativePaths = 0;
  std::vector<std::u16string> m_SavePathMap;
  std::vector<std::u16string> m_LoadPathMap;

  // ---- members of later subsystems and further families ----
  std::vector<std::unique_ptr<CJShape>> m_CJShapes;
  std::vector<std::unique_ptr<DKShape>> m_DKShapes;
  std::vector<std::unique_ptr<KvtWMSclient>> m_WmsClients;
  std::vector<std::unique_ptr<KvtWMTSclient>> m_WmtsClients;
  std::unique_ptr<KvtCJBK> m_pCJBK;
  std::unique_ptr<KvtImage> m_pIndexMap;
  std::unique_ptr<KvtImage> m_pThumbnail;
  std::unique_ptr<KvtWai> m_pWai;
  std::unique_ptr<KvtWaLine> m_pWaLine;
  std::unique_ptr<KvtHMeshMgr> m_pHMeshMgr;
  uint8_t m_HMeshStatus[12] = {};
  std::unique_ptr<KvtTin> m_pTin;
  uint8_t m_TinStatus[12] = {};
  std::unique_ptr<KvtQShape> m_pQShape;
  std::unique_ptr<KvtEShape> m_pEShape;
  std::unique_ptr<KvtFolder<KvtPicture>> m_pPictureFolder;
  std::vector<unsigned> m_OpenPictures;
  std::unique_ptr<KvtPrintInfo> m_pPrintInfo;
  std::unique_ptr<KvtFolder<KvtPrintInfo>> m_pPrintInfoFolder;
  std::vector<std::unique_ptr<KvtScreenOverlay>> m_ScreenOverlays;
  std::vector<std::unique_ptr<RenderParams>> m_ExtraRenderParams;
  std::unique_ptr<GLLinkBase> m_pLinkRecord2;
  int m_bRefreshing = 0;

  // ---- display modes, undo and bookmarks ----
  KvtPartPtr<KvtDispMode> m_pDispMode{nullptr, nullptr};
  KvtPartPtr<KvtFolder<KvtDispMode>> m_pDispModeFolder{nullptr, nullptr};
  KvtPartPtr<KvtBookMarkList> m_pBookMarks{nullptr, nullptr};
  KvtPartPtr<UndoBuffer> m_pUndo{nullptr, nullptr};
  KvtPartPtr<UndoBuffer> m_pRedo{nullptr, nullptr};
};
