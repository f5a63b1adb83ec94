// KvtHMeshMgr: the elevation project of a map project. It gathers the height
// grids (meshes held in memory, block meshes read from their own files, one
// merged mesh), 256 colour-map and 256 bird's-eye parameter slots, six
// drawing and saving settings, a local metric frame over the extent and the
// undo and redo steps of cell edits. Its frame is that of its meshes.
//
// A project is used by one thread at a time (the thread that loads or paints
// its map project); only the registry of live projects is shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "elev/H3DParams.h"
#include "elev/HColorMap.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

struct BITMAPINFOHEADER;
class GaussKernel;
class H3DCamera;
class H3DLineBuffer;
class HxProgress;
class KvtHMesh;
class KvtHMeshBuffer;
class KvtHWMesh;
class KvtLayer;
class KvtMgr;

// One step of undo history: the snapshots of the windows an edit changed,
// in the order they were taken. The step owns them.
class KvtHMeshUndo {
public:
  KvtHMeshUndo() = default;
  explicit KvtHMeshUndo(std::unique_ptr<KvtHMeshBuffer> buffer);
  explicit KvtHMeshUndo(std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers);
  virtual ~KvtHMeshUndo();
  KvtHMeshUndo(const KvtHMeshUndo&) = delete;
  KvtHMeshUndo& operator=(const KvtHMeshUndo&) = delete;

  std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers;
};

using KvtHMeshUndoList = std::vector<std::unique_ptr<KvtHMeshUndo>>;
// The most steps an undo or redo list keeps.
constexpr int kHMeshUndoLimit = 100;
// Append a step to the list (the oldest dropped beyond the limit); the list's length.
int AppendUndoRecord(std::unique_ptr<KvtHMeshBuffer> buffer, KvtHMeshUndoList& list);
int AppendUndoRecordList(std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers, KvtHMeshUndoList& list);

// The packed DIB cut by a pixels on the left and bottom and b on the right
// and top, in place; the same DIB.
BITMAPINFOHEADER* CropDib(BITMAPINFOHEADER* dib, int a, int b);

// The nine meshes around a mesh: south-west, south, south-east, west,
// centre, east, north-west, north, north-east (not owned; may be null).
struct _HMESHNEIGHBORS {
  KvtHMesh* mesh[9] = {};
};

// The drawing order of two meshes: -1 when a comes first (larger cell size,
// then larger sort key, then smaller y1, then smaller x1), 1 after, 0 equal.
int HMeshDrawOrder(KvtHMesh* a, KvtHMesh* b);

class KvtHMeshMgr : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtHMeshMgr)

public:
  static constexpr int kSlotCount = 256;
  // The 656-byte record that follows the header of the current binary form.
  static constexpr int kRecordSize = 656;

  KvtHMeshMgr();
  ~KvtHMeshMgr() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;

  using CoordInfo::ReadXml;
  using KvtBase::ReadXml;

  // ---- registry -----------------------------------------------------------------
  static bool IsAlive(const KvtHMeshMgr* project);
  static int GetLiveCount();
  static int GetAll(std::vector<KvtHMeshMgr*>& out);
  static KvtHMeshMgr* FromId(int id);

  // ---- document -----------------------------------------------------------------
  KvtMgr* GetMgr() const override { return m_pMgr; }
  void SetMgr(KvtMgr* mgr) override { m_pMgr = mgr; }

  // ---- meshes --------------------------------------------------------------------
  int GetMeshCount() const { return m_nMesh; }
  int GetMeshCapacity() const { return m_nMeshAlloc; }
  KvtHMesh* GetMesh(int i) const;
  KvtHMesh* GetMergedMesh() const { return m_pMergedMesh.get(); }
  // The merged mesh when there is one, else the only mesh of a list of one, else null.
  KvtHMesh* GetCurrentMesh() const;
  // Takes the mesh as the merged mesh; the previous one is deleted unless it is the same.
  void ReplaceMergedMesh(KvtHMesh* mesh);
  // Deletes the merged mesh (keep non-zero: hands it back instead).
  KvtHMesh* DropMergedMesh(int keep);
  int GetNetMeshCount() const { return static_cast<int>(m_vNetMesh.size()); }
  KvtHWMesh* GetNetMesh(int i) const;
  int HasContent() const { return m_nMesh > 0 || !m_vNetMesh.empty() ? 1 : 0; }
  // Takes the mesh when its coordinate type is that of mesh 0; 1, or 0 (the
  // caller keeps a refused mesh).
  int AddMesh(KvtHMesh* mesh);
  // Takes the mesh without the check; 0 only for null.
  int AppendMesh(KvtHMesh* mesh);
  void RemoveMesh(int i, int bDelete);
  // Takes the network mesh unless one of the same path is held; 0 refused.
  int AddNetMesh(KvtHWMesh* mesh);
  void RemoveNetMesh(int i, int bDelete);

  // ---- values over all meshes ----------------------------------------------------------
  double GetMaxCellSize() const;
  double GetMinCellSize() const;
  double GetMinHeight() const;
  double GetMaxHeight() const;
  int GetBounds(_FRECT* rect) const;
  int GetExtent(_FRECT* rect) const;
  int GetGridSize(int* cols, int* rows) const;
  // 1 when a mesh gave the height (later meshes win where they overlap; the
  // network meshes after the others), naming the mesh that answered; else 0.
  int HeightAt(const _FPOINT& point, double* height, int mode, KvtHMesh** mesh = nullptr,
               KvtHWMesh** net = nullptr) const;
  int HeightAtSmoothed(const _FPOINT& point, double* height, const GaussKernel* kernel) const;

  // ---- frame ------------------------------------------------------------------------
  void UpdateFrame();
  void MapToLocal(const _FPOINT& point, _FPOINT* out) const;
  void RectToLocal(const _FRECT& rect, _FRECT* out) const;
  int ToMetric(const _FPOINT& point, _FPOINT* out) const;
  int FromMetric(const _FPOINT& point, _FPOINT* out) const;
  int GetUnitLengths(const _FPOINT& point, double* dx, double* dy) const;
  double GetUnitX() const { return m_fUnitX; }
  double GetUnitY() const { return m_fUnitY; }
  double GetOrgX() const { return m_fOrgX; }
  double GetOrgY() const { return m_fOrgY; }
  int GetUtmLon() const { return m_nUtmLon; }
  int GetUtmZoneOfCentre() const { return m_nUtmZone; }
  // Half the difference between the plane lengths of the north and south
  // edges of the extent of a degree project, as its last bird's-eye picture
  // measured them (0 until one is drawn; kept by projects in plane units).
  double GetEdgeInset() const { return m_fEdgeInset; }

  // ---- slots ---------------------------------------------------------------------------
  // Created on first use from slot 0; an index outside 0..255 takes slot 0.
  HColorMap* GetColorMap(int i);
  // Holds the map of the slot without creating one.
  HColorMap* PeekColorMap(int i) const;
  void SetColorMap(int i, HColorMap* map);
  void RemoveColorMap(int i);
  H3DParams* Get3DParams(int i);
  H3DParams* Peek3DParams(int i) const;
  void Set3DParams(int i, H3DParams* params);
  void Remove3DParams(int i);

  // ---- settings -----------------------------------------------------------------------
  int GetDisplay() const { return m_bDisplay; }
  int GetCompress() const { return m_bCompress; }
  int GetAlpha() const { return m_nAlpha; }
  int GetAlphaMode() const { return m_nAlphaMode; }
  int GetTransparentMode() const { return m_nTransparent; }
  COLORREF GetTransparentColor() const { return m_crTransparent; }
  void SetDisplay(int b);
  void SetCompress(int b);
  void SetAlpha(int n);
  void SetAlphaMode(int n);
  void SetTransparentMode(int n);
  void SetTransparentColor(COLORREF cr);

  // Drawing order: coarse meshes first (a camera orders by depth; without
  // one the list order stands among meshes of one cell size). 0 without content.
  int SortMeshes(const H3DCamera* camera);

  // ---- pictures of a view (KvtHMeshMgrView.cpp) --------------------------------------------
  // The whole project over the view rectangle (project units) as a new
  // 24-bit packed DIB released with free, or null when nothing can be drawn.
  // The rectangle is snapped outwards to the cell lattice of the finest mesh
  // (of the first network mesh when there are any), cut to the project's
  // extent and written back as the rectangle the picture covers exactly;
  // without a wanted size every cell becomes k x k pixels (sides up to 2048).
  // pixelsPerCell (may be null) gets the picture width over the cells used.
  // colours null: slot 0; mode as for DrawView.
  BITMAPINFOHEADER* RenderDib(_FRECT* view, double* pixelsPerCell, int width, int height, HColorMap* colours,
                              int mode);
  // The twin for a picture of a given device size: cut first, then snapped
  // to the lattice nodes the rectangle holds (both ends counted), sides up
  // to 1024 without a wanted size.
  BITMAPINFOHEADER* RenderDibClipped(_FRECT* view, int width, int height, HColorMap* colours, int mode);
  // Paints the project into the whole 24-bit DIB over the view (null: the
  // project's extent): the colour map's top-to-bottom gradient, then each
  // mesh (mode 0 colour relief, hill-shaded by the camera or, without one,
  // the default camera; -1 the relief unshaded; 1 the slope map shaded by
  // the default camera, 2 the slope map coloured by the colour map's entries,
  // unshaded; any other mode: the gradient alone). The ordinary meshes are drawn
  // as one view mesh when there is no current mesh, network meshes after
  // them. When the "none" colour is not transparent a second pass paints the
  // cells with data again over the first pass's no-data cells. 0 for a null DIB.
  int DrawView(BITMAPINFOHEADER* dib, const _FRECT* view, HColorMap* colours, H3DCamera* camera, int interval,
               int mode, HxProgress* progress);
  // The ordinary meshes over the view merged into one new mesh of at most
  // *width x *height cells (no finer than the finest mesh, the request's
  // ratio kept; both written back): finer meshes overwrite coarser ones,
  // cells no mesh covers are absent. Null with fewer than two meshes, an
  // empty or too large grid, or no memory.
  std::unique_ptr<KvtHMesh> MakeViewMesh(const _FRECT& view, int* width, int* height);

  // ---- one picture of a map rectangle (KvtHMeshMgrImage.cpp) --------------------------------
  // The project over exactly the rectangle (project units) as a new packed
  // 24-bit DIB of width x height pixels released with free: the colour map
  // (null: slot 0) by DrawView in the mode, the default camera shading the
  // relief. Null for an empty rectangle, a side of 0 or less, a picture of
  // more than 16000 x 16000 pixels, a project without a mesh, or no memory.
  BITMAPINFOHEADER* MakeImage(const _FRECT& rect, int width, int height, HColorMap* colours, int mode);

  // ---- bird's-eye view (KvtHMeshMgrBirdsEye.cpp) -------------------------------------------
  // Every mesh into one 24-bit picture through the camera (required), the
  // coarser meshes first and, among meshes of one cell size, the farther
  // first: colour map null takes slot 2; a texture (the project's bounds,
  // lent) is cut per mesh; keepBackground 0 paints the colour map's gradient
  // first (and into the top view); with a line buffer a second pass drapes
  // the lines. 1, or 0 for a missing picture or camera.
  int DrawBirdsEye(BITMAPINFOHEADER* picture, const _FRECT& viewBox, H3DCamera* camera, HColorMap* colours,
                   const BITMAPINFOHEADER* texture, int keepBackground, H3DLineBuffer* lineBuffer,
                   BITMAPINFOHEADER* topView, HxProgress* progress);

  // ---- elevation buffers (KvtHMeshMgrBuffer.cpp) ------------------------------------------
  // The mesh whose cells a buffer takes: the current mesh, else the last of
  // the list (null without meshes).
  KvtHMesh* GetReferenceMesh() const;
  // Columns x rows of the cells the rectangle covers (rewritten to them);
  // flags bit 0 aligns them to the project's extent. 0 without meshes.
  int64_t GetBufferRange(_FRECT* rect, int flags, int* cols, int* rows) const;
  std::unique_ptr<KvtHMeshBuffer> GetBuffer(_FRECT* rect, int flags, HxProgress* progress);
  // The buffer's set cells back into the meshes; 1 when a mesh took cells.
  int PutBuffer(const KvtHMeshBuffer* buffer);
  // GetBuffer over the bounds of the polygon (closed implicitly; the
  // rectangle is written), every cell whose centre lies outside the polygon
  // set to kHMeshNotSet (a centre on an edge or a vertex is inside); null
  // for an empty polygon. A progress object that asks to stop gets the
  // buffer masked so far.
  std::unique_ptr<KvtHMeshBuffer> GetBufferInPolygon(const HxArray<_FPOINT>& polygon, _FRECT* rect,
                                                     HxProgress* progress);
  // The rectangle of the camera's view plane that a bird's-eye picture of the
  // project covers: around the projected target when the camera has a view
  // distance, else the bounds of the projected corners of the extent (local
  // metric frame) at the lowest and highest heights. 0 without meshes.
  int GetBirdsEyeBounds(const H3DCamera& camera, _FRECT* rect) const;

  // ---- viewsheds (KvtHMeshMgrViewshed.cpp) -------------------------------------------------
  // The current mesh seen from the observer (KvtHMesh::DrawViewshed) over
  // the colour map's gradient in the 24-bit picture, shaded by a default
  // camera; colours null: slot 0. 0 without a current mesh (nothing drawn),
  // else 1.
  int DrawViewshed(BITMAPINFOHEADER* picture, HColorMap* colours, double earthRadius, double nearRadius,
                   const _FPOINT& observer, int interval, HxProgress* progress);
  // The current mesh's seen cells (flags bit 0: hidden ones) as the set bits
  // of the 1-bit picture (KvtHMesh::DrawViewshedMask); nothing else is
  // painted. 0 without a current mesh, else 1.
  int DrawViewshedMask(BITMAPINFOHEADER* picture, double earthRadius, double nearRadius, const _FPOINT& observer,
                       int flags, HxProgress* progress);

  // ---- undo ------------------------------------------------------------------------------
  // Up to count steps undone (redone); the number done.
  int Undo(int count);
  int Redo(int count);
  int PushUndo(std::unique_ptr<KvtHMeshBuffer> buffer);
  int PushUndoList(std::vector<std::unique_ptr<KvtHMeshBuffer>> buffers);
  int GetUndoCount(KvtHMeshUndo** newest = nullptr) const;
  int GetRedoCount(KvtHMeshUndo** newest = nullptr) const;
  void ClearUndo();
  KvtHMeshUndoList& UndoList() { return m_aUndo; }
  KvtHMeshUndoList& RedoList() { return m_aRedo; }

  // ---- files (KvtHMeshMgrFile.cpp, KvtHMeshMgrLegacy.cpp) ---------------------------------------
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // uncompressed non-zero stores every grid uncompressed.
  virtual BOOL WriteBinaryEx(CFile* file, int* error, HxProgress* progress, int uncompressed);
  BOOL ReadV6(CFile* file, int* error, HxProgress* progress);
  BOOL ReadLegacy(CFile* file, int* error, HxProgress* progress);
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // A new project equal to this one through a temporary file (a memory file
  // when none can be made), or null.
  std::unique_ptr<KvtHMeshMgr> Dup();
  std::unique_ptr<KvtHMeshMgr> DupVia(CFile* file);

  // ---- layers and colour classes (KvtHMeshMgrLayers.cpp) ------------------------------------
  KvtLayer* ContoursToLayer(double a, double b, double c, int bJoin, HxProgress* progress);
  KvtHMesh* FindNeighbor(KvtHMesh* mesh, int direction) const;
  // A new layer of the input's lines with loose ends of one height joined
  // (first where they meet, then within `distance` where the joining segment
  // crosses no line within 3 x interval of that height); null when stopped.
  KvtLayer* JoinContourEnds(KvtLayer* layer, double distance, double interval, HxProgress* progress);
  KvtLayer* ElevationPointsToLayer(double interval, HxProgress* progress);
  void SetDefaultColorRange();
  int ClassifyColorMap(int classes, int flags);
  void FindNeighbors(KvtHMesh* mesh, _HMESHNEIGHBORS* neighbours) const;

  // ---- merge and difference (KvtHMeshMgrMerge.cpp) ---------------------------------------------
  // A mesh merged from all meshes, at a cell size (0 or less: the reference
  // mesh's UPP); flags bit 0 puts it in place of the meshes instead of
  // keeping it as the merged mesh. 1 when one was made. MergeMeshes merges at
  // the reference mesh's cell size.
  int MergeMeshes(int flags, HxProgress* progress) { return MergeMeshesAt(0, flags, progress); }
  int MergeMeshesAt(double cellSize, int flags, HxProgress* progress);
  int EstimateMergeSize(double cellSize);
  KvtHMesh* MakeDifferenceMesh(KvtHMeshMgr* other, int arg);

  // ---- profile (KvtHMeshMgrProfile.cpp) ------------------------------------------------------
  int SampleProfile(const HxArray<_FPOINT>& line, double* step, int maxSamples, HxArray<_FPOINT>& out,
                    int smoothing);

private:
  void MeasureEdgeInset();
  // Stores the mesh at the end of the list, growing the capacity by 2x + 1024.
  int StoreMesh(KvtHMesh* mesh);
  void ReadRecordSettings(const uint8_t* record, bool current);
  // The project's network mesh path resolved against the file being read;
  // empty when it leads outside the project's folders and the data folders.
  std::u16string ResolveNetMeshPath(const std::u16string& stored, const std::u16string& from) const;

  KvtMgr* m_pMgr = nullptr;
  std::vector<std::unique_ptr<KvtHMesh>> m_ppMesh;
  int m_nMesh = 0;
  int m_nMeshAlloc = 0;
  std::unique_ptr<KvtHMesh> m_pMergedMesh;
  std::vector<std::unique_ptr<KvtHWMesh>> m_vNetMesh;
  std::array<std::unique_ptr<HColorMap>, kSlotCount> m_pColorMap;
  std::array<std::unique_ptr<H3DParams>, kSlotCount> m_p3DParams;
  int m_bDisplay = 1;
  int m_bCompress = 1;
  int m_nAlpha = 0;
  int m_nAlphaMode = 0;
  int m_nTransparent = 0;
  COLORREF m_crTransparent = 0xFFFFFF;
  double m_fUnitX = 1.0, m_fUnitY = 1.0;
  double m_fOrgX = 0.0, m_fOrgY = 0.0;
  double m_fEdgeInset = 0.0;
  int m_nUtmLon = 0;
  int m_nUtmZone = 0;
  KvtHMeshUndoList m_aUndo;
  KvtHMeshUndoList m_aRedo;
};
