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
#include "util/HxRecords.h"

class KvtDb;
class KvtLayer;
class KvtPrjStore;
class NetConnectParams;
struct KvtFileStatus;
class KvtSysEnv;
class RenderParams;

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
  KvtMgr* GetLinkedProject() const { return m_pAreaMap; }
  void SetLinkedProject(KvtMgr* project);

  // ---- layers ---------------------------------------------------------------------------
  int GetLayerCount() const;
  KvtLayer* GetLayer(int value, int byIndex);
  // A negative index gives the current layer.
  KvtLayer* GetLayerAt(int index);
  KvtLayer* GetLayerById(int id) const;
  KvtLayer* FindLayerByName(const char16_t* title) const;
  // By path, else by title over the whole tree.
  KvtLayer* FindLayer(const char16_t* pathOrTitle) const;
  int GetLayerIndex(int id) const;
  // The current layer: a stale ID is repaired to the first layer of the tree.
  // Reads never mark the project modified.
  KvtLayer* GetBaseLayer();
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

  // ---- project files (KvtMgrFile.cpp, KvtPrjRead.cpp, KvtPrjWrite.cpp) -----------------------
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // Reads the project block at the file position (1 read, 0 not).
  int ReadFile(CFile* file, int* error, HxProgress* progress);
  // Reads the sections of `mask`; `info` reads layers and tables by their
  // information readers.
  int _Read(CFile* file, int* error, HxProgress* progress, int mask, int info);
  // The full read with information readers; the key "@ReadInfo" is set after.
  int ReadWithInfo(CFile* file, int* error);
  // Writes the project block with the sections of `mask` at the file position.
  int _Write(CFile* file, int* error, HxProgress* progress, int mask);
  // The memo, link record, file statuses and the sections kept as bytes.
  KvtPrjStore& PrjStore();
  std::vector<KvtFileStatus>& GetFileStatusList();
  const std::vector<std::u16string>& GetSavePathMap() const { return m_SavePathMap; }
  // ---- network source and network-linked stubs (KvtMgrFile.cpp) ----
  // The project's network source, null when it has none; with `create` a
  // new empty record replaces the old one first.
  NetConnectParams* GetNetConnectParams(int create);
  // A network source that names a usable form.
  BOOL IsNetLinked() const;
  // The request form with Request flags 2 or more, or the client form with
  // the editing bit: the server's data is the project's.
  BOOL IsNetSession() const;
  BOOL IsNetDataComplete() const { return IsNetSession(); }
  // Nothing keeps a network session alive in this build.
  int KeepNetAlive() { return 0; }
  // The remote data named by path (null: the source's OrgPath) as a file the
  // caller deletes; null when the project is not network-linked or the data
  // cannot be obtained (no fetcher installed, or the fetch failed).
  CFile* OpenNetFile(const char16_t* path, int flags, HxProgress* progress);
  // Copies the remote file named by path (null: the OrgPath) into a new
  // file of its own in the temporary folder, "<name>-XXXXXX<ext>" (never a
  // name another download shares); its path goes to `out`. The remote
  // length, or 0 when nothing was copied.
  int64_t DownloadNetFile(const char16_t* path, std::u16string& out, int flags, HxProgress* progress);
  // A stub: the title, the network source and the local sections of `mask`.
  int WriteNetLinked(CFile* file, int* error, HxProgress* progress, int mask);
  int ReadNetLinked(CFile* file, int* error, HxProgress* progress);

  // ---- nested background projects (KvtPrjBkProject.cpp) ----
  // Writes the record of nested project `project` at the file position.
  int WriteBkProject(CFile* file, KvtMgr* project);
  // Reads a record at the file position: a new project (owned by the
  // caller) or null; `status` receives the outcome.
  KvtMgr* ReadBkProject(CFile* file, KvtFileStatus& status);

  // ---- duplication through a scratch project file (KvtPrjDup.cpp) ----
  using KvtBase::Dup;
  // Mode bit 0 embeds the members of the mask; bit 1 copies the layers
  // (tables) in memory when the mask leaves them out. Temporary file first,
  // then a memory file; the caller owns the duplicate.
  KvtMgr* Dup(int mask, int mode);
  KvtMgr* _Dup(int mask, int mode, CFile* file);
  KvtMgr* Duplicate(int embed, int mask) { return Dup(mask, embed ? 1 : 0); }
  // The writer's run for duplication: members embedded (deferred ones loaded)
  // or referenced by absolute path; their paths and flags are put back.
  int WriteForDup(CFile* file, int embed, int mask);

  // The XML project description (KvtPrjXml.cpp).
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // Installs a palette as read from a file (not completed with the default
  // entries, so that it is written back as it came).
  void SetStoredRenderParams(RenderParams* params);
  // The path the project is read from or written to: member references are
  // resolved and made relative against it.
  void SetCurrentFilePath(const std::u16string& path) { m_strLastIoPath = path; }

private:
  KvtPartPtr<KvtPrjStore> m_pPrjStore{nullptr, nullptr};

  void Construct(int ownTables);
  // Sets the current-layer ID to the first layer of the tree; 0 when none.
  KvtLayer* RepairBaseLayer();
  // The default table completed with the default entries.
  void CompleteRenderParams();

  int m_nBaseLayerId = 0;
  KvtMgr* m_pAreaMap = nullptr;
  std::unique_ptr<KvtFolder<KvtLayer>> m_pLayerFolder;
  std::vector<unsigned> m_LayerIds;
  std::unique_ptr<KvtFolder<KvtDb>> m_pDbFolder;
  std::unique_ptr<KvtFolder<KvtDb>> m_pDbFolder2;
  std::unique_ptr<KvtFolder<RenderParams>> m_pRenderParamsFolder;
  std::unique_ptr<KvtFolder<KvtMgr>> m_pSubProjectFolder;
  uint8_t m_BkStatus[12] = {};
  std::unique_ptr<KvtSysEnv> m_pSysEnv;
  RenderParams* m_pRenderParams = nullptr;
  double m_dViewScale = 0.0;
  double m_dViewRotation = 0.0;
  int m_nDeferLayerLoad = 0;
  int m_nDeferDbLoad = 0;
  int m_nRelativePaths = 0;
  std::vector<std::u16string> m_SavePathMap;
  std::vector<std::u16string> m_LoadPathMap;
};
