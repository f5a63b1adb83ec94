// KvtTin: the document of a triangulated irregular network. Points with
// heights and the triangles that join them (1-based tables, element 0 kept
// and written), each triangle with its neighbours, centre, normal and box;
// the network is built from a vector layer, read and written in its binary,
// XML and text forms, and turned into a topological layer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "elev/TinRecords.h"
#include "util/HxArray.h"

class KvtHMeshMgr;
class HxCoverQuad;
class KvtHMesh;
class KvtLayer;
class TRIANGLEQuadTree;
class TinEdgeIndex;
class TinSegList;

class KvtTin : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtTin)

public:
  KvtTin();
  ~KvtTin() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;

  using KvtBase::ReadXml;
  using CoordInfo::ReadXml;

  static int GetObjectCount();
  static int GetAllObjects(std::vector<KvtTin*>& out);
  static KvtTin* FindById(int id);

  int GetDisp() const { return m_nDisp; }
  void SetDisp(int disp) { m_nDisp = disp; }
  int GetFlags() const { return m_nFlags; }

  // ---- working tables ------------------------------------------------------
  // Mask 1 triangles (and the key counter), 2 points, 4 the legacy block;
  // the edge table and the bucket grid always go, the error bits are reset.
  void Clear(int mask);
  int PollProgress(int step);
  int ReservePoints(int n);
  int AddPoint(double x, double y, double z);
  int AddPoint(const _FPOINT& p) { return AddPoint(p.x, p.y, p.z); }
  // Exact match in a table sorted by TinComparePoints; 0 when absent.
  int FindPoint(const _FPOINT& p) const;
  // Room for n + 1 more triangle records.
  int ReserveTriangles(int n);
  // -index when a record with these (ascending) vertices exists, else the insertion index.
  int SearchTriangle(const int vertices[3]) const;
  int FindTriangleByVertices(int a, int b, int c) const;
  int TriangleExists(int a, int b, int c) const;
  // Mode 1 keeps the table sorted by vertex triple (and refuses a live
  // duplicate with -1); any other mode appends. The new key.
  int AddTriangle(int a, int b, int c, int mode);
  // AddTriangle, its edges registered in the edge table or not.
  int AddTriangle(int a, int b, int c, int mode, bool bEdges);
  int RemoveTriangle(int key);
  int GetTriangleByKey(int key, _TINTRI* copy) const;
  // The edge table: keys of the triangles on each edge.
  int AddEdgeTriangle(int a, int b, int key);
  int RemoveEdgeTriangle(int a, int b, int key);
  int GetEdge(int a, int b, _TINEDGE* copy) const;
  int GetEdgeCount() const;
  // Every edge record, ascending by (a, b).
  std::vector<_TINEDGE> GetSortedEdges() const;

  // ---- neighbours, compaction, orientation ---------------------------------
  int UpdateNeighbours();
  int CompactTriangles();
  int OrientTriangles();
  void TriangleNormal(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* normal) const;

  // ---- queries --------------------------------------------------------------
  int PointInTriangle(const _FPOINT& p, const _TINTRI& t) const;
  int TriangleHeight(const _FPOINT& p, const _TINTRI& t, double* z) const;
  BOOL HeightAt(const _FPOINT& pt, double* z);
  _TINTRI* FindTriangle(const _FPOINT& pt, HxCoverQuad* index);
  int BuildCoverIndex(HxCoverQuad& index) const;
  BOOL GetZRange(double* zmin, double* zmax) const;
  int BuildTriangleIndex();
  int FreeTriangleIndex();

  // Angle-weighted unit normals at the points (index 0 unused); empty without triangles.
  std::vector<_FPOINT> VertexNormals() const;

  // ---- building -------------------------------------------------------------
  // Options bit 1 flat-triangle correction, bit 2 break lines (both only
  // when source is not 1). 0 only for a null layer; a failed build leaves
  // the tables empty.
  int BuildFromLayer(KvtLayer* layer, int source, int options, double flatDz, HxProgress* progress);
  int CollectSourcePoints();
  int CollectLayerPoints();
  int CollectArcVertices();
  int SortPoints();
  int GetPointExtent(double* width, double* height, double* x0, double* y0, double* diagonal) const;
  int BuildGrid();
  int CellOf(double x, double y, int* column, int* row) const;
  _FRECT CellBox(int column, int row) const;
  _TINCELL* GetCell(int column, int row) const;
  _TINCELL* CellOfPoint(const _FPOINT& p) const;
  int Triangulate();
  // One pass making every segment of the source layer's arcs an edge where
  // the quadrilateral across it is convex; 1 when an edge was swapped.
  int EnforceBreakLines();
  int FlipDiagonal(const _TINTRI& t1, const _TINTRI& t2, int out1[3], int out2[3]) const;
  int GetEdgeByPoints(const _FPOINT& p, const _FPOINT& q, _TINEDGE* copy) const;
  int RunBreakLinePasses();
  // The flat-triangle correction (m_fFlatDz: 0 off, below 0 every estimate,
  // above 0 each group's changes scaled to at most m_fFlatDz).
  int CorrectFlatTriangles();
  int FlatCentreHeight(const _TINTRI& t, _FPOINT* result) const;
  int IsFlatTriangle(const _TINTRI& t) const;
  // 1 when no point other than a, b and c lies strictly inside the circle.
  int IsCircleEmpty(int a, int b, int c, const _FPOINT& centre, double radius) const;

  // ---- clipping and contour levels -----------------------------------------
  // Keeps the triangles meeting the rectangle (or whose edges cross the
  // segment); points and triangles are renumbered.
  void ClipToRect(const _FRECT& rect);
  void ClipToSegment(const _FPOINT ends[2]);
  // Contour lines at regular levels as arcs of the layer (a negative step:
  // the levels around `last`).
  BOOL LevelContoursToLayer(KvtLayer* layer, double step, double first, double last, HxProgress* progress);
  BOOL InitContourLevels(double step, double first, double last);
  BOOL TraceContours(HxProgress* progress);
  BOOL WriteContours(KvtLayer* layer, HxProgress* progress, int level);
  int FreeContourLevels();
  BOOL EdgeLevelPoint(const _FPOINT& p, const _FPOINT& q, double level, _FPOINT& out) const;
  int TriangleLevelPoints(const _TINTRI& t, double level, _FPOINT out[3]) const;
  int GetContourCount() const { return static_cast<int>(m_Contours.size()); }
  double GetContourLevel(int i) const { return m_Contours[static_cast<size_t>(i)].level; }
  const TinSegList* GetContourLines(int i) const { return m_Contours[static_cast<size_t>(i)].lines.get(); }

  // ---- the segment list of the contour tracer ------------------------------
  struct TinSegment {
    int32_t flag;  // 1 not yet taken
    _FPOINT a, b;
  };
  // Flags the triangles whose height range holds the level; 1 when any.
  int MarkTrianglesAtLevel(double level);
  // The points where the level meets flagged triangle `index` (its flag is cleared).
  int TriangleLevelLine(int index, double level, std::vector<_FPOINT>* points);
  int ReserveSegments(int n);
  int AddSegment(const _FPOINT& a, const _FPOINT& b);
  int TakeSegmentAt(const _FPOINT& p, _FPOINT* other);
  // Chains untaken segments into one polyline; 0 when none is left.
  int TakeContourLine(std::vector<_FPOINT>* line);
  int GetSegmentCount() const { return static_cast<int>(m_Segments.size()); }
  // Contour lines every `interval` from `from` to `to` (-1: the lowest or
  // highest height) as arcs of the layer; 1 when done.
  int ContoursToLayer(KvtLayer* layer, double interval, double from, double to, HxProgress* progress);
  // Heights at the nodes (x0 + dx j, y0 + dy k) of a grid of columns x rows
  // into values[j + columns k]; the number of nodes written.
  int SampleGrid(double x0, double y0, double dx, double dy, int columns, int rows, double* values,
                 HxProgress* progress);
  // Heights along a polyline every *spacing (written back when the sample
  // count had to be raised to 3 or cut to `limit`), appended to `out`: the
  // first and last points where the surface has heights, gaps inside
  // interpolated. 1 when `out` holds at least two points.
  int ProfileAlong(const HxArray<_FPOINT>& polyline, double* spacing, int limit, HxArray<_FPOINT>& out);
  // Neighbours found through the triangle index (table positions, not keys).
  int RebuildNeighboursByTree();
  // The rings (q, a, b, q), (q, a, c, q) and (q, b, c, q) of the triangle's corners.
  int SplitTriangleRings(const _FPOINT& q, const _TINTRI& t, _FPOINT rings[3][4]) const;
  // 1 when the triangles of keys a and b form a quadrilateral holding the
  // midpoints of both its diagonals; the quadrilateral's ring in `ring`.
  int IsFlipConvex(int a, int b, _FPOINT ring[5]) const;
  // The grid the triangles are measured against (not owned; null: none).
  void SetSourceMesh(KvtHMesh* mesh) { m_pSrcMesh = mesh; }
  // The largest |grid height - triangle plane| over the grid nodes inside
  // the triangle (the ring P0, P1, P2, P0); 0 without a grid or a node.
  double MaxTriangleMeshError(const _FPOINT ring[4]);

  // ---- networks from elevation grids ----------------------------------------
  // Refinement from the project's four corners until every cell of every grid
  // lies within the tolerance of the network; 0 without grids or memory.
  int BuildFromMeshProject(const KvtHMeshMgr* project, double tolerance, HxProgress* progress);
  // The refinement passes over the start points of the layer, which gains
  // the points added.
  int FromMesh(const KvtHMeshMgr* project, KvtLayer* layer);
  // Compares every cell centre of the grid with the network, keeping in the
  // records (by triangle key) the worst cells above and below; the largest
  // |difference|, -1 when no cell could be compared.
  double MeasureMeshError(KvtHMesh* grid, _TINMESHERR* records, int count, double* largest, double* share);
  // BuildFromLayer (points) over the layer's points as they are now.
  int RebuildFromLayer(KvtLayer* layer);
  // Adds (sorted, mode 1) each live triangle of `previous` whose corners are
  // points of this network and whose circumcircle holds none of its other
  // points; collinear triangles are passed over. 1.
  int ReuseTriangles(const KvtTin* previous);
  // One point per cell with data, two triangles per square of four cells.
  int FromMeshGrid(const KvtHMeshMgr* project, HxProgress* progress);
  // Two triangles over the grid's extent.
  int InitFromMeshCorners(KvtHMesh* grid);
  // The index of a point equal in x, y (tolerance) and z, else of the point appended; -1 without memory.
  int AddPointUnique(const _FPOINT& p);
  // A new network (the caller's) with this frame, points, edges and triangles; null without memory.
  KvtTin* Copy() const;

  // ---- layers ---------------------------------------------------------------
  KvtLayer* ToLayer(HxProgress* progress);
  KvtLayer* ToLineLayer(HxProgress* progress);
  KvtLayer* ToPolygonLayer(HxProgress* progress);
  int BuildFromTriangleLayer(KvtLayer* layer, HxProgress* progress, int* counts);
  // The tables made again from the network's own triangles as
  // BuildFromTriangleLayer makes them from ToLineLayer's layer, without the
  // layer (the edge table only where m_bTriangleEdges asks for it); false,
  // with nothing changed, where that layer would join points lying closer
  // than its tree's epsilon.
  bool RebuildFromOwnTriangles();

  // ---- files ----------------------------------------------------------------
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL ReadLegacy(CFile* file, int* error, HxProgress* progress);
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                HxProgress* progress = nullptr) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  BOOL ExportText(const std::u16string& path, int options, HxProgress* progress);
  BOOL ImportText(const std::u16string& path, int options, HxProgress* progress);
  // The lines of a text already read (ImportText without the file and the ".prj").
  BOOL ImportTextData(const std::string& bytes, int options, HxProgress* progress);
  // The frame a ".prj" text names (ESRI well-known text: datum, plane or
  // UTM zone, or a geographic origin), applied to the box read so far.
  void ApplyProjectionText(std::string prj);

  // ---- members read directly (the painter, the raster warping) -------------
  int m_nPointMax = 0;
  int m_nPoint = 0;
  _FPOINT* m_pPoint = nullptr;
  _TINTRI* m_pTri = nullptr;
  int m_nTriMax = 0;
  int m_nTri = 0;
  int m_nDisp = 1;
  KvtLayer* m_pSrcLayer = nullptr;
  std::u16string m_strSrcLayer;
  int m_nSrcMode = 0;
  int m_nFlags = 0;
  int m_nGridX = 0, m_nGridY = 0;
  double m_fCellW = 0, m_fCellH = 0, m_fExtW = 0, m_fExtH = 0, m_fOrgX = 0, m_fOrgY = 0;
  _TINCELL* m_pGrid = nullptr;
  int m_nTriKey = 0;
  // Whether a network made again from its triangles registers their edges
  // in the edge table (only break lines read it while a layer is built).
  bool m_bTriangleEdges = true;
  int m_nLegacyBlobSize = 0;
  std::vector<uint8_t> m_LegacyBlob;
  HxProgress* m_pProgress = nullptr;
  int m_nProgressTotal = 0, m_nProgressMask = 0;
  int m_nPass = 0, m_nPasses = 1;
  double m_fFlatDz = 0.0;
  int m_nLastTri = -1;
  double m_fContourStep = 0.0;
  double m_fContourFirst = 0.0;
  std::unique_ptr<TRIANGLEQuadTree> m_pTriIndex;
  KvtHMesh* m_pSrcMesh = nullptr;
  double m_fMeshTol = 0.0;
  // The records of the last refinement pass, one per triangle key 0..m_nMeshCells - 1.
  std::unique_ptr<_TINMESHERR[]> m_pMeshCells;
  int m_nMeshCells = 0;

private:
  // The layer the points come from, and its frame; 0 (error bit 1) for none.
  int SetSourceLayer(KvtLayer* layer);
  // The layer's points (all finite), the bucket grid and room for the triangles.
  int PrepareLayerPoints();
  void FreeGrid();
  int GrowPoints(int n);
  int GrowTriangles(int n);
  // Box, z range and centre of triangle i from its corners.
  void SetTriangleGeometry(_TINTRI& t) const;
  // Every corner of every triangle of key 0 or above in 1..m_nPoint.
  int CornersInRange() const;
  // Points and triangles through `read` (destination, record size, count,
  // 0 points / 1 triangles); form 1 triangles are 32-byte records.
  using TinBlockReader = std::function<int(void*, int, int, int)>;
  int ReadTables(long long points, long long tris, int form, const TinBlockReader& read, int total, int* error,
                 HxProgress* progress);
  int ReadCurrent(CFile* file, int* error, HxProgress* progress);
  int ReadV6(CFile* file, int* error, HxProgress* progress);
  // Stored integer values of points and triangles into map values.
  void StoredToMap(int addHalf);
  // The frame from the ".prj" text beside an imported text file.
  void ReadProjection(const std::u16string& path);

  // Clipping: keeps the triangles `keep` accepts, renumbering points and triangles.
  template <class Keep>
  void KeepTriangles(Keep keep);

  struct ContourLevel {
    double level = 0;
    std::unique_ptr<TinSegList> lines;
  };
  std::vector<ContourLevel> m_Contours;
  std::vector<TinSegment> m_Segments;
  // Exact end pairs of the stored segments, both directions.
  std::unordered_set<std::string> m_SegmentKeys;
  std::unique_ptr<TinEdgeIndex> m_pEdges;
  // XML parsing state: inside Points / Triangles.
  // The V6 reader met a V6 header of a TIN (its codes then stand).
  bool m_bV6Header = false;
  // Union box of the triangles of the last text import.
  _FRECT m_rcTextBox;
};

// The distance in x and y from the point to the centroid of the triangle.
void TriangleCentroidDistance(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                              double* distance);
// -1, 0 or 1 by the records' keys, ascending.
int CompareTriangleNumbers(const _TINTRI& a, const _TINTRI& b);

// Appends an arc of the points to the layer (its nodes are made afterwards
// from the arc ends); false when memory fails.
bool AppendContourArc(KvtLayer* layer, const std::vector<_FPOINT>& points);

// Follows the chain of arcs through `arc` of the source layer node to node
// (from its start-marked end when it has one) and adds the nodes' positions
// to the target layer as one arc; marks the arcs and nodes it took in their
// spare bytes. 1 when the chain had more than one point.
BOOL ChainToArc(KvtLayer* target, KvtLayer* source, int arc);
