// A layer's background image and the map-link image layer (codes 511 and
// 512, and 1511 and 1512 for the current layer).
#pragma once

#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtPaint;
class LayerBkImage;
class PaintDrawers;
struct FeatureSourceImage;

// Fills one table's map-link entry (a painter's own table, in tests).
void RegisterMapLinkDrawers(PaintDrawers& table);
// Start-up only: the entry every painter made afterwards copies.
void RegisterMapLinkDefaults();

// Draws a layer's image on the extent of the layer's frame with the
// record's settings; magnified more than twice (with the record's enlarge
// switch or ImageUltraFine) it is cut down to the visible part and enlarged.
// 1 when drawn.
int DrawLayerBkImage(KvtPaint& painter, const CoordInfo& frame, const FeatureSourceImage& image,
                     const LayerBkImage& record);

// The request of the map-link image of a view, without the host: the
// query "MK1=...&K2=...&D=PC&X=..&Y=..&W=..&H=..&SCL=..&CS=..&ROT=.." and
// TAB and CMP when set. Keys and texts are percent-encoded.
struct MapLinkQuery {
  std::u16string k1, k2, tab, cmp;
  int maxSize = 1024;
  double centreLon = 0, centreLat = 0;  // degrees
  int deviceWidth = 0, deviceHeight = 0;
  double widthMeters = 0;
  int jgd = 0;
  double rotation = 0;  // radians
};
// W and H of a device size, scaled down together so that the larger is at most maxSize.
void MapLinkImageSize(int width, int height, int maxSize, int* w, int* h);
std::u16string MapLinkQueryText(const MapLinkQuery& q);
