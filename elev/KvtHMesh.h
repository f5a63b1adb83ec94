// KvtHMesh: the elevation grid. Width x Height int32 cells over a rectangular
// extent (rows from the south, columns from the west), each cell a height in
// units of the height factor or one of the two markers; with the coordinate
// settings that place it, a title and an optional table of one record per cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/HxArray.h"
#include "util/HxRecords.h"

class CFile;
class CoordInfo;
class KvtImage;
class COXParserElement;
class HxXmlWriter;
class HxProgress;
class KvtDb;
class KvtTin;
class KvtLayer;
class KvtHMesh;
class HColorMap;
struct BITMAPINFOHEADER;
class KvtHMeshBuffer;
struct HMeshContours;
struct HMeshSight;
struct HMeshContoursDelete {
  void operator()(HMeshContours* contours) const;
};
struct HMeshRenderBlock;
struct MeshNeighbours;
class H3DCamera;
class H3DLineBuffer;
class KvtHMeshMgr;

// Cell markers: no cell there, and a cell without a valid height. Every value
// from 0xF0000000 to 0xF000000F counts as a marker.
constexpr int32_t kHMeshAbsent = static_cast<int32_t>(0xF0000001u);
constexpr int32_t kHMeshNoData = static_cast<int32_t>(0xF0000002u);
constexpr int32_t kHMeshNotSet = static_cast<int32_t>(0xF0000003u);
inline bool HMeshIsMarker(int32_t v) { return (static_cast<uint32_t>(v) & 0xFFFFFFF0u) == 0xF0000000u; }
// The value a stored cell is written to a GeoTIFF as for the kind (1 metres,
// 2 tenths, 3 hundredths, other the stored integer).
double HMeshTiffKindValue(int32_t cell, double factor, int kind);
// The 16-bit sample of a value: rounded for kinds 1 to 3, else the low 16 bits.
int16_t HMeshTiffShortValue(int32_t cell, double factor, int kind);

// The float values of Create and Resample that stand for the two markers.
constexpr float kHMeshFloatAbsent = -99998.0f;
constexpr float kHMeshFloatNoData = -99999.0f;

// The model of a stereolithography export: the model's height range and
// base height, and the band of terrain heights (metres) mapped onto it.
struct HMeshStlParams {
  double heightRange = 0;
  double base = 0;
  double top = 0;
  double bottom = 0;
};

// The points into the array (sized to them); their count.
int64_t CopyPointVector(const std::vector<_FPOINT>& points, HxArray<_FPOINT>* out);

// The extent of the map sheet a file's name gives (its first seven
// characters, else its first five in zone 9) and the sheet's zone: 3, 1, or
// 0 with nothing set.
int SheetRectFromFileName(const std::u16string& path, _FRECT* extent, int* zone);
// A grid of millimetres from "n,x,y,z,attribute" lines of cell centres, with
// a table of one integer field "A" a cell; the cell size from the first five
// x steps, the extent from the sheet of the file's name. 1 or 0.
int ReadPointCsvMesh(KvtHMesh* mesh, const std::u16string& path);

// The most cells a mesh holds: four bytes a cell within the raster cap.
constexpr uint64_t kHMeshMaxCells = (1ull << 30) / 4;
// The most cells a grid whose extent comes from `points` points may have
// (setting "HMesh" "MaxCellsPerPoint", default 4096 a point): two points far
// apart claim no grid of a gigabyte.
uint64_t HMeshCellsForPoints(uint64_t points);

class KvtHMesh {
public:
  KvtHMesh();
  virtual ~KvtHMesh();
  KvtHMesh(const KvtHMesh&) = delete;
  KvtHMesh& operator=(const KvtHMesh&) = delete;

  // ---- virtual operations --------------------------------------------------
  // Min and Max over the cells that are not markers; answers Width x Height.
  virtual int UpdateMinMax();
  // Load or save by the file's extension (exchange formats, else the binary block).
  virtual int Load(const std::u16string& path);
  virtual int Save(const std::u16string& path);
  // Length of a cell east-west: whole metres at the centre for degrees, else
  // the extent's width over Width.
  virtual double GetCellSize();

  // ---- set-up ---------------------------------------------------------------
  // A fresh grid of width x height; values (cell-index order, may be null)
  // become cells of value / heightFactor, -99998 absent, -99999 no data.
  // The mesh takes the table. 0 when the cells cannot be had.
  int Create(int coordType, const _FRECT& extent, double heightFactor, double upp, const float* values, int width,
             int height, KvtDb* table);
  void SetExtent(const _FRECT& extent, int coordType) {
    m_Extent = extent;
    m_nCoordType = coordType;
  }
  void SetKeiUtmZone(int kei, int utmZone) {
    m_nKei = kei;
    m_nUtmZone = utmZone;
  }
  void SetJgd(int datum) { m_nJgd = datum; }
  KvtHMesh* SetProjection(int flag) {
    m_nProjection = flag;
    return this;
  }
  void SetTitle(const std::u16string& title) { m_strTitle = title; }
  std::u16string GetTitle() const { return m_strTitle; }
  void SetSortKey(double key) { m_fSortKey = key; }
  double GetSortKey() const { return m_fSortKey; }
  void SetHeightFactor(double factor) { m_fHeightFactor = factor; }
  void SetUPP(double upp) { m_fUPP = upp; }

  // ---- accessors ------------------------------------------------------------
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetCoordType() const { return m_nCoordType; }
  int GetDatum() const { return m_nJgd; }
  int GetKei() const { return m_nKei; }
  int GetUtmZone() const { return m_nUtmZone; }
  int GetProjection() const { return m_nProjection; }
  double GetUPP() const { return m_fUPP; }
  double GetHeightFactor() const { return m_fHeightFactor; }
  int32_t* GetData() { return m_pCells.get(); }
  const int32_t* GetData() const { return m_pCells.get(); }
  KvtDb* GetDb() { return m_pDb.get(); }
  void GetExtent(_FRECT* out) const { *out = m_Extent; }
  const _FRECT& Extent() const { return m_Extent; }
  int GetMin() const { return m_nMin; }
  int GetMax() const { return m_nMax; }
  void SetMinMax(int mn, int mx) {
    m_nMin = mn;
    m_nMax = mx;
  }
  double GetMinHeight() const { return m_nMin * m_fHeightFactor; }
  double GetMaxHeight() const { return m_nMax * m_fHeightFactor; }
  int32_t Cell(int col, int row) const { return m_pCells[static_cast<size_t>(row) * m_nWidth + col]; }
  int HasCells() const { return m_pCells && m_nWidth > 0 && m_nHeight > 0; }

  // ---- heights --------------------------------------------------------------
  // Mode 0 nearest cell, 2 bilinear, 3 bilinear or nearest, 9 raw cell. The
  // answer is the cell index + 1 that gave the height, 0 for none, or the
  // marker in mode 9.
  int GetHeightAt(const _FPOINT& point, double* height, int mode);
  int GetCellHeight(const _LPOINT& cell, double* height) const;
  double PeekCellHeight(const _LPOINT& cell) const;
  int CellOfPoint(const _FPOINT& point, int* col, int* row) const;

  // ---- grid transfer --------------------------------------------------------
  int Resample(float* out, KvtDb* outTable, int outWidth, int outHeight, const _FRECT& target, int flags);
  int CopyToFloat(float* out, KvtDb* outTable, int outWidth, int outHeight, int colOffset, int rowOffset);
  int Decimate(int stepX, int stepY);
  void ScaleValues(int numerator, int denominator);

  // ---- statistics (cells counted by their centres; markers never count) ------
  // The counts of cells that entered; the outputs are written only when some did.
  int64_t GetHeightRange(double* low, double* high) const;
  int64_t GetHeightRangeInRect(const _FRECT* rect, double* low, double* high) const;
  int64_t GetHeightRangeInPolygon(const HxArray<_FPOINT>* polygon, double* low, double* high) const;
  int64_t GetHeightRangeInPointList(const std::vector<_FPOINT>& points, double* low, double* high) const;
  int64_t GetExtremes(_FPOINT* lowest, _FPOINT* highest) const;
  int64_t GetExtremesInPolygon(const HxArray<_FPOINT>* polygon, _FPOINT* lowest, _FPOINT* highest) const;
  int64_t GetExtremesInPointList(const std::vector<_FPOINT>& points, _FPOINT* lowest, _FPOINT* highest) const;
  // Adds the heights to equal bins from minimum to maximum (bins are not cleared).
  int64_t Histogram(double minimum, double maximum, std::vector<int>& bins, const _FRECT* rect) const;
  // The grid sampled from the network at the cell centres (mode 1: cells of the given size in metres).
  int FromTin(KvtTin* tin, int mode, int columns, int rows, double cellWidth, double cellHeight, int flags,
              double floor, HxProgress* progress);

  // ---- exports --------------------------------------------------------------
  // The grid as an ASCII solid over the model rectangle; 0 when it cannot be
  // written, has no height or the progress object stopped it.
  int ExportStl(const std::u16string& path, const _FRECT& model, const HMeshStlParams& params, HxProgress* progress);
  // A point in cell units with a raw cell value as z, in map units and metres.
  int CellToWorld(const _FPOINT& cell, _FPOINT* out) const;
  // Into the target by mode: a < 0 picks mode |a| (1 elevation points, 2 the
  // outline, 3 crossing edges, 4 contour lines of the level c, or of 0 ... |c|
  // when c <= 0, every 10 m); otherwise contour lines every a from b to c.
  // nine: the neighbour meshes by direction for the contours (or null).
  int ToLayer(KvtLayer* target, double a, double b, double c, KvtHMesh* const* nine, HxProgress* progress);
  // A point at every cell centre (absent cells at z -1); 0 when stopped.
  int ToElevationPoints(KvtLayer* target, HxProgress* progress);
  // The extent as a closed arc with its "ID", "X0", "X1", "Y0", "Y1" fields.
  int AddOutlineArc(KvtLayer* target) const;

  // ---- sampling for the renderers -------------------------------------------
  // Samples of the inclusive cell rectangle (x0, y0)-(x1, y1), interpolated
  // where the sample falls between cells, written at i x stride + j
  // (stride <= 0: columns). Cells outside the grid give no value.
  int SampleGrid(const _LRECT& cells, int columns, int rows, double* heights, uint8_t* flags, int stride);
  // The block a renderer draws: the view's cells plus one sample on each side,
  // the border from the same-size neighbours when the view reaches an edge
  // (west, south, east, north: the view's edges as fractions of the extent).
  void RenderRows(int columns, int rows, const MeshNeighbours& neighbours, const _LRECT& cells, HMeshRenderBlock* out,
                  double west, double south, double east, double north);

  // ---- view pictures (KvtHMeshRenderView.cpp, HMeshReliefCells.cpp) ----------
  // Flags of RenderCells: 0x1 32 bits a pixel with an alpha byte (else 24);
  // 0x2 alpha 0 where a cell is absent or has no shade; 0x4 alpha 0 where it
  // holds no data; 0x8 the shade of a cell averages its usable quadrants
  // (else the first); 0x10 no hill shading; 0x20 valid cells white, and
  // white for the sea and "none" colours; bits 12-13 the slope mode (1 mean
  // differences, 2 and 3 Sobel), 0x4000 slope colours from the colour map's
  // entries. RenderView also reads 0x100 no snapping of the rectangle to the
  // cell grid, 0x200 the rectangle cut to the extent, 0x400 a margin of 10
  // cells rendered and cropped away.
  enum : unsigned { kViewAlpha = 0x1, kViewClearNone = 0x2, kViewClearSea = 0x4, kViewAverageShade = 0x8,
                    kViewNoShade = 0x10, kViewWhite = 0x20, kViewNoSnap = 0x100, kViewClip = 0x200,
                    kViewMargin = 0x400, kViewSlopeMean = 0x1000, kViewSlopeSobel = 0x2000,
                    kViewSlopeTable = 0x4000 };
  // The colour relief of the cells over the rectangle (snapped to the cell
  // grid and rewritten to the rectangle the picture covers), stretched to
  // width x height pixels when both differ from the cell counts (0 or less:
  // one pixel a cell). A new packed DIB released with free, or null when the
  // rectangle misses the mesh.
  BITMAPINFOHEADER* RenderView(_FRECT* rect, int width, int height, const HColorMap& colours, unsigned flags,
                                HxProgress* progress) const;
  // The whole mesh at one pixel a cell (row r of the picture mesh row r); a
  // new packed DIB released with free, or null.
  BITMAPINFOHEADER* RenderCells(const HColorMap& colours, unsigned flags, HxProgress* progress) const;
  // A new mesh of the cells under the rectangle (map units, whole cells from
  // the extent's corner), cells outside this mesh absent, the table's
  // records with them; null with flags bit 0 when no cell with a value was
  // copied, or for a rectangle of no cell or too many.
  KvtHMesh* ExtractRect(const _FRECT& rect, int flags) const;

  // ---- drawing into a project view (HMeshReliefDraw.cpp) ---------------------
  // The part of the mesh inside the view, placed by `box` (the extent as
  // fractions of the view, 0 the left or bottom edge, 1 the right or top),
  // painted into the caller's 24-bit view DIB in colour relief: heights by
  // the colour map (stepped by the interval when it is above 0), no-data
  // cells in its sea colour, absent cells in its "none" colour; a colour with
  // bit 31 leaves the view's pixels as they were. With a mask of maskCols x
  // maskRows samples, samples whose 3 x 3 neighbourhood is all 0 are halved.
  // With a camera (its view kept, its light set from the colour map) and an
  // interval below 1, heights from ShadowCutHeight up are hill-shaded; a
  // sample without a shade of its own or its neighbours' takes the "none"
  // colour. With an interval terrace edges are drawn every |interval|
  // metres, in the colour map's light and shadow colours.
  // 1 when it drew, 0 when nothing of the mesh is visible.
  int DrawRelief(BITMAPINFOHEADER* dib, const _FRECT& box, H3DCamera* camera, const HColorMap& colours,
                 const MeshNeighbours& neighbours, const KvtHMeshMgr* project, int interval, const uint8_t* mask,
                 int maskCols, int maskRows, HxProgress* progress);
  // The slope map of the whole mesh placed by `box` (HMeshSlopeDraw.cpp): the
  // slope in degrees of each sample from the 3 x 3 window to its north-east,
  // coloured as a value of the colour map or, with useTable, by the first of
  // its entries whose height reaches the slope; hill-shaded with a camera and
  // an interval below 1. Samples whose window is not all heights take the
  // sea or "none" colour by their class. The samples are the cells
  // themselves (the neighbour meshes are not read). Terrace edges as in
  // DrawRelief.
  int DrawSlope(BITMAPINFOHEADER* dib, const _FRECT& box, H3DCamera* camera, const HColorMap& colours,
                const MeshNeighbours& neighbours, const KvtHMeshMgr* project, int interval, int useTable,
                HxProgress* progress);

  // ---- bird's-eye view (HMeshBirdsEye.cpp) -----------------------------------
  // The mesh as a surface seen through the camera, painted into the 24-bit
  // picture whose pixels show the view box (projected camera coordinates;
  // y1 the top edge): quads farthest first, coloured by the colour map with
  // hill shading (light from pi + LightAzimuth, as the map's relief) or
  // covered with their blocks of the texture (24 or 8 bits, over the whole
  // mesh). With a line buffer the quads are not filled; the buffer drapes
  // the project's lines over the seen surface. With a top view (the
  // project's extent) the ground the camera does not see is darkened there.
  // 1, or 0 when nothing can be drawn (a mesh of one row or column, a
  // picture that is not 24-bit, no memory for the work arrays).
  int DrawBirdsEye(BITMAPINFOHEADER* picture, const _FRECT& viewBox, H3DCamera* camera, const HColorMap& colours,
                   const MeshNeighbours& neighbours, KvtHMeshMgr* project, const BITMAPINFOHEADER* texture,
                   H3DLineBuffer* lineBuffer, BITMAPINFOHEADER* topView, HxProgress* progress);
  // ---- viewsheds (HMeshViewshed.cpp) ------------------------------------------
  // What an observer (x, y in map units, z the eye height in metres) sees,
  // painted over the caller's whole 24-bit picture: the mesh resampled to
  // Width x Height samples (a border sample without a value on each side)
  // in colour relief, stepped by the interval when it is above 0; with a
  // camera (its view kept, its light set from the colour map) and an
  // interval below 1 hill-shaded from ShadowCutHeight up; ground hidden
  // from the observer at half brightness; terrace edges with an interval.
  // earthRadius: curvature of the sight lines (0 or less none); cells
  // within nearRadius metres count as seen. 1, or 0 when the sight map was
  // stopped or could not be built, the picture is not 24-bit or the mesh
  // is smaller than 4 x 3 cells (nothing drawn then).
  int DrawViewshed(BITMAPINFOHEADER* picture, H3DCamera* camera, const HColorMap& colours, double earthRadius,
                   double nearRadius, const _FPOINT& observer, KvtHMeshMgr* project, int interval,
                   HxProgress* progress);
  // The cells with a height that the observer sees (flags bit 0: that are
  // hidden) as set bits of the caller's 1-bit picture; bits are only set.
  // 1, or 0 as above (meshes below 3 x 3 cells refused).
  int DrawViewshedMask(BITMAPINFOHEADER* picture, double earthRadius, double nearRadius, const _FPOINT& observer,
                       KvtHMeshMgr* project, int flags, HxProgress* progress);

  // ---- contour lines (levels in metres; state kept until cleared) -----------
  // Levels every interval (0 or less: 100) from `from` to `to` within the
  // grid's heights; 1 when there is one.
  int SetContourLevels(double interval, double from, double to);
  int ClearContourLevels();
  // The eight meshes around this one by direction (1 west, 2 north-west, 3
  // north, ... 8 south-west; index 0 unused, entries may be null), which must
  // have this grid's size; null for none. The caller keeps them.
  void SetContourNeighbours(KvtHMesh* const* nine) { m_pContourNeighbours = nine; }
  // The crossings of every level between neighbouring cells, as edges of the
  // lattice of cell corners; 1, 0 when stopped or out of memory.
  int TraceContourEdges(HxProgress* progress);
  // The contour lines of the level in metres (every level when below 0) as
  // arcs of the target; 1 when the target then has arcs.
  int JoinContours(KvtLayer* target, HxProgress* progress, int level);
  // The crossing points of the level (every level when below 0) as points of
  // the target, whose arcs and nodes become the level's edges and lattice
  // nodes (of several levels the last); 1 when the target then has arcs.
  int ContourEdgesToLayer(KvtLayer* target, int level, HxProgress* progress);
  // A point at the centre of every cell next to a level crossing (levels
  // every interval from `from` to `to`, metres) and at the four corner cells.
  // 1, 0 when stopped or out of memory.
  int PointsNearContours(KvtLayer* target, double interval, double from, double to, HxProgress* progress);
  // The centre cell and its four neighbours (west, north, east, south; the
  // neighbour meshes one step outside); 0 when the centre is absent.
  int GetCross5(int col, int row, int32_t values[5], int32_t* smallest, int32_t* largest) const;
  // The same over all nine directions (0 the cell, then 1 west ... 8 south-west).
  int GetCross9(int col, int row, int32_t values[9], int32_t* smallest, int32_t* largest) const;
  int32_t NeighbourCell(int col, int row, int direction) const;

  // ---- elevation buffers (elev/KvtHMeshBufferCopy.cpp) -------------------------
  // The inclusive cell window into the buffer at column dx, row dy (records
  // through a field map when both have tables); progress every 32 rows. 1, 0
  // when stopped or the window does not fit the mesh and the buffer.
  int CopyToBuffer(const _LRECT& window, KvtHMeshBuffer* buffer, int dx, int dy, HxProgress* progress);
  // The buffer's set cells (not kHMeshNotSet) back into the window; Min and
  // Max are left as they were. 0 when the window does not fit.
  int CopyFromBuffer(const _LRECT& window, const KvtHMeshBuffer* buffer, int dx, int dy);

  // ---- stored forms ---------------------------------------------------------
  int WriteBinary(CFile* file, int noCompression);
  int ReadBinary(CFile* file, int withCells);
  int WriteXml(HxXmlWriter* writer, int depth);
  int ReadXml(const COXParserElement* element);
  KvtHMesh* Dup();
  KvtHMesh* DupThroughFile(CFile* file);

  // ---- analysis -------------------------------------------------------------
  // A new mesh of columns x rows over the same extent (cells picked or,
  // with interpolate, bilinear).
  KvtHMesh* Resize(int columns, int rows, int interpolate);
  // Less the other mesh's heights at the cell centres; cells it does not
  // cover become absent. The count of cells changed.
  int Subtract(KvtHMesh* other);
  // Visibility from the observer (x, y in the mesh's units, z its height in
  // metres) into Width x Height bytes: 8 the observer and the cells within
  // the near radius (metres), 1 seen, 4 hidden: the sight line from the eye
  // to each cell's centre checked against the ground it passes. radius: the
  // earth's for its curvature, 0 for none. 0 when stopped.
  int Viewshed(const _FPOINT& observer, double radius, uint8_t* output, double nearRadius, HxProgress* progress);
  // A new point layer of the cell centres (z in metres) with an integer field
  // "Status" (the table's first field, 1 without one; -9999 no data; absent
  // cells left out, or with flags bit 0 given -1111). Null for an empty grid.
  KvtLayer* ToPointLayer(int flags);
  // A new mesh-cell layer of the grid: the table a copy of the mesh's with
  // the height field "標高値" (-9999 no data; absent cells left out, or with
  // flags bit 0 at -9999). Null for an empty grid.
  KvtLayer* ToMeshCellLayer(int flags);

  // ---- images ---------------------------------------------------------------
  // A 32-bit image of the stored integers (a stored -1 as 0xF000000F) and back
  // (a pixel of -1 is absent).
  virtual KvtImage* ToImage();
  virtual int FromImage(KvtImage* image);
  // A 24-bit image of heights / scale (signed, 0x800000 for markers); back
  // from any depth the pixel reader gives (flags bits 0, 1 to it; bit 4: the
  // pixel less 65536), cut to multiples of 16 cells, odd images averaged.
  virtual KvtImage* ToImageScaled(double scale);
  virtual int FromImageScaled(KvtImage* image, double heightFactor, int flags);

  // Takes the binned grid of Width x Height cells with its frame values.
  friend int HMeshTakeBinnedGrid(KvtHMesh* mesh, std::unique_ptr<int32_t[]> cells, int width, int height,
                                 const _FRECT& extent, int kei, double cellSize, KvtDb* table);
  friend int ReadWebTextTile(KvtHMesh* mesh, CFile* file, const _FRECT* extent, int flags, int zoom, int tileY);
  friend int ReadWebImageTile(KvtHMesh* mesh, KvtImage* image, double heightFactor, int flags, int zoom, int tileY);
  friend void HMeshFinishTileCells(KvtHMesh* mesh, std::unique_ptr<int32_t[]> cells, int flags, int zoom, int tileY);

  // ---- web tiles ------------------------------------------------------------
  // Takes the cells (Width x Height, the rows of tile `tileY` at `zoom` in
  // Web Mercator spacing, stored from the south) and makes the grid of even
  // latitude spacing over the extent from them; PROJECTION becomes 0.
  int ResampleMercatorRows(std::unique_ptr<int32_t[]> source, int zoom, int tileY);

  // ---- exchange formats -----------------------------------------------------
  int ReadAsciiGrid(CFile* file);
  int ReadCsv(CFile* file, int withCells);
  int ReadHgf(CFile* file, int withCells);
  static int ReadHgt(const std::u16string& name, _FRECT* extent);
  int ReadHgtSamples(CFile* file, int extend, int withCells);
  int ReadDem(const std::u16string& path, _FRECT* extent);
  int ReadDemSamples(CFile* file);
  int WriteCsv(CFile* file, int kind);
  // A GeoTIFF of 8 or 16-bit integer or 32-bit float samples, read through
  // the image object (withCells 0: size and frame only).
  int ReadGeoTiff(const std::u16string& path, int withCells);
  // Kind 1 metres, 2 tenths, 3 hundredths, other the stored integers; flags
  // bit 1 or 2 float samples, else signed 16-bit.
  int WriteGeoTiff(const std::u16string& path, int kind, int flags);
  // The survey's fixed-width mesh text under the grid-square code (one
  // derived from the south-west corner when it is no second-level code);
  // 0 beyond 1636 columns or 519 rows.
  int WriteGsiText(CFile* file, int code);
  // The survey's second text form of a plane grid: a data text (tenths of a
  // metre, rows from the north) and a header CSV; either path may be empty.
  int WriteGsiFiles(const std::u16string& dataPath, const std::u16string& headerPath, int surveyYear,
                    int surveyValue, int revisionYear);
  int WriteGsiHeader(CFile* data, CFile* header, int surveyYear, int surveyValue, int revisionYear);
  // The cell centres as "index,x,y,height,attribute" lines (y before x unless
  // flags bit 0; height decimals below 0: from the height factor). Absent
  // cells are left out, no-data cells are height 0 and attribute -9999.
  // SavePointText writes x first, plane grids only.
  int SavePointText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags);
  int WritePointText(CFile* file, int coordDecimals, int heightDecimals, int flags);
  // As Load with sizes and georeference only where the format allows.
  int LoadInfo(const std::u16string& path);

protected:
  int LoadFile(const std::u16string& path, int withCells);
  // The mesh's extent, zone, datum and (with projection) Web Mercator flag
  // into the frame, and back.
  void PutFrame(CoordInfo* frame, bool projection) const;
  void TakeFrame(const CoordInfo& frame, bool zoneOfDegrees, bool projection);
  // The viewshed's steps: whether the sight line to a cell is clear, and
  // the ground of a cell (0 for a marker, NaN outside the grid).
  bool SightClear(const HMeshSight& sight, int col, int row) const;
  double SightGround(int col, int row) const;
  // Replaces the cells by a zero-filled array of width x height (Width and
  // Height set); 0 (no cells) when the size is beyond the cap or memory
  // cannot be had.
  int AllocCells(int width, int height, bool zeroFill = true);
  void DropCells();
  // Sets the grid size; cells of another size are dropped, so the cell array
  // always matches Width x Height.
  void SetGridSize(int width, int height);
  // Min and Max from the cells, the first value setting both.
  void WidenMinMax(int32_t v, bool* first);
  void ReadXmlRows(const COXParserElement* heightData);

  std::unique_ptr<KvtDb> m_pDb;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nMin = 0;
  int m_nMax = 0;
  double m_fUPP = 1.0;
  double m_fHeightFactor = 1.0;
  std::unique_ptr<int32_t[]> m_pCells;
  int m_nCoordType = 2;
  int m_nJgd = 0;
  _FRECT m_Extent;
  int m_nKei = 0;
  int m_nUtmZone = 0;
  int m_nProjection = 0;
  std::u16string m_strTitle;
  double m_fSortKey = 0.0;
  bool m_bDemBigEndian = true;
  // The ".HDR"'s NODATA sample value, or one no 16-bit sample has.
  static constexpr int kDemNoNoData = INT32_MIN;
  int m_nDemNoData = kDemNoNoData;
  std::unique_ptr<HMeshContours, HMeshContoursDelete> m_pContours;
  KvtHMesh* const* m_pContourNeighbours = nullptr;  // the BYTEORDER of the last ".HDR" read
};
