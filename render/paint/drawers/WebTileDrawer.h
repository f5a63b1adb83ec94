// The background map of the tile service behind the map (draw code 41, the
// first of its drawers): the key-path and z/x/y tiles of the project's
// background-map document, taken from the memory tile cache, the disk cache or the tile
// server, one at a time or through the download pool, and drawn at their
// corners in longitude and latitude.
#pragma once

#include <string>

class CoordInfo;
struct FeatureLabelRow;
class KvtLayer;
class PaintDrawers;
struct PaintDrawArgs;
struct _FRECT;

// Puts the paint into longitude and latitude on the base layer's datum and
// gives the smallest box holding the view's four corners; false (nothing to
// draw) when the frame cannot be set, printed output is too large for web
// images or the view lies in no world.
bool WebViewBoxDegrees(const PaintDrawArgs& a, const CoordInfo* base, _FRECT& box, bool checkPrintSize = true);

// Draws the web tiles of the paint's project (nothing when the display
// mode's tile scheme is 0, the base frame is not on a JGD datum or the
// project has no background map).
void DrawWebTiles(const PaintDrawArgs& a);
// The sheet grid of tile schemes 1 to 9 (WebSheetDrawer.cpp).
void DrawSheetTiles(const PaintDrawArgs& a);
// The XYZ tile layers of tile schemes 30 and above (XyzTileDrawer.cpp):
// the layer named "@base" first, then the main layer over it.
void DrawXyzTileLayers(const PaintDrawArgs& a);
// One layer of the background map's layer list; flags bit 0: the first
// set white-transparent too, bit 1: 0xFEFEFE is the transparent colour.
void DrawXyzTileLayer(const PaintDrawArgs& a, int index, int flags);
// The local sheet sets of the project's "CJBK" and "CJBKRoot" keys (code 41,
// the fourth drawer; CjbkMapDrawer.cpp).
void DrawCjbkMap(const PaintDrawArgs& a);
// The labels of a layer's mesh cells (codes 523 and 1523; MeshCellLabelDrawer.cpp).
void DrawMeshCellLabels(const PaintDrawArgs& a);
// 1 when labels of cells `across` by `down` in view leave each at least
// minWidth by minHeight of the device.
int MeshCellLabelsFit(double across, int down, int deviceWidth, int deviceHeight, int minWidth, int minHeight);
// The label of the mesh cell at `column` and `row` whose row its labels
// read: its column and row ("%d:%d") when `code` is set, then the text of
// each of the `count` label fields of the cells' table; joined by the
// separator, or by line breaks without one.
std::u16string MeshCellLabelText(const FeatureLabelRow& labels, int column, int row, bool code, const int* fields,
                                 int count, const std::u16string* separator);
void RegisterWebTileDrawers(PaintDrawers& table);
