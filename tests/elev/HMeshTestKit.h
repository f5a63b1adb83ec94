// Helpers of the height-grid tests: a scratch folder, files of bytes or text
// in it, and meshes made from rows written north first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elev/KvtHMesh.h"

// A fresh folder below the temporary folder, removed with the object.
class HMeshScratch {
public:
  HMeshScratch();
  ~HMeshScratch();
  std::filesystem::path Path(const std::string& name) const { return m_dir / name; }
  std::u16string WidePath(const std::string& name) const;
  std::u16string Write(const std::string& name, const std::string& bytes) const;

private:
  std::filesystem::path m_dir;
};

std::string HMeshReadBytes(const std::filesystem::path& p);
// The 496-byte header of a legacy document of that class ("Ondrivelia
// Ver5", checksum set), as the oldest readers expect it.
std::string LegacyHeaderBytes(int32_t documentClass);
// A mesh of stored values given row by row from the north (the way grids are
// printed); plane coordinates over (0, 0)-(width, height).
std::unique_ptr<KvtHMesh> HMeshFromNorthRows(const std::vector<std::vector<int32_t>>& rows, double heightFactor = 1.0);
// An ESRI ASCII grid of the rows (north first) over (0, 0) with square cells.
std::string HMeshAsciiGrid(const std::vector<std::vector<int32_t>>& rows, double cellSize);
// The stored value of a cell given from the north.
int32_t HMeshNorthCell(const KvtHMesh& mesh, int col, int northRow);

// GDAL's geotransform (origin x, cell width, 0, origin y, 0, -cell height) and size.
struct HMeshGdalGrid {
  double gt[6] = {0, 0, 0, 0, 0, 0};
  int width = 0, height = 0;
};
bool HMeshHaveGdal();
// gdalinfo's size and geotransform of the file.
bool HMeshGdalInfo(const std::filesystem::path& p, HMeshGdalGrid* out);
// The values GDAL reads at pixels (column, row from the north), one call.
std::vector<double> HMeshGdalValues(const std::filesystem::path& p, const std::vector<std::pair<int, int>>& pixels);

// ---- golden pictures ---------------------------------------------------------------------

struct BITMAPINFOHEADER;
// Compares a packed DIB with the reviewed picture KVT_TEST_DATA/elev/<name>
// (a BMP file: the same header and colour table, every byte of the pixels
// within `tolerance`); KVT_UPDATE_GOLDEN=1 writes the file afresh first.
void HMeshExpectGolden(const BITMAPINFOHEADER* dib, const std::string& name, int tolerance = 1);

// ---- contour lines as vertex sets -------------------------------------------------------

class KvtLayer;
// The vertices of lines by level.
using ContourVertices = std::map<double, std::vector<std::pair<double, double>>>;
// The vertices of every live arc of the layer, by the arc's height.
ContourVertices ContourOfLayer(const KvtLayer& layer);
// gdal_contour's GeoJSON ("elev" and the coordinate pairs, one feature a
// line), keeping the vertices within the cell centres (x and y above 0.49,
// below xMax and yMax): GDAL carries lines on to the raster's edge.
ContourVertices ContourOfGeoJson(const std::string& text, double xMax, double yMax);
// Every vertex of a has one of b within the tolerance (a failure names the first that has not).
bool ContourCovered(std::vector<std::pair<double, double>> a, std::vector<std::pair<double, double>> b, double tol);
// The same levels, and each vertex of one within 1e-5 of a vertex of the other at its level.
void ExpectSameContours(const ContourVertices& gdal, const ContourVertices& ours);
