// The GeoTIFF parameters of a frame as one record of their own, apart from
// the tags the TIFF writer and reader go through: the frame's two corners,
// the model type, ellipsoid and EPSG code, a caller's value, an origin and
// a rotation block, with the codes derived both ways.
#pragma once

struct GeoTiffParams {
  double corners[6] = {};  // x1, y1, 1.0, x2, y2, 1.0
  int modelType = 0;       // 1 projected, 2 geographic, 4 UTM (as handed out)
  int ellipsoid = 0;       // EPSG ellipsoid code (7019 GRS 1980, 7004 Bessel 1841)
  int crsCode = 0;         // EPSG code of the frame
  int userValue = 0;
  double origin[3] = {};
  int geographicCode = 0;
  double rotation[16] = {};
};

// kind 1 a plane-rectangular zone, 2 degrees, 4 a UTM zone; datum 1 JGD,
// else Tokyo. The setting JGD of section GeoTiff at 0 gives JGD zones their
// Tokyo codes. Any other kind clears the corners, model type, ellipsoid,
// code and user value. Both clear the rotation block.
void GeoTiffParamsSet(GeoTiffParams& p, double x1, double y1, double x2, double y2, int kind, int zone, int datum,
                      int userValue);
// Hands out the origin, the six corner values and the user value and
// derives the model type, zone and JGD flag from the code; 1 when the
// third origin value and the third corner value are above 0, else 0.
int GeoTiffParamsGet(const GeoTiffParams& p, double origin[3], double corners[6], int* modelType, int* zone,
                     int* jgd, int* userValue);
// Clears the third and sixth corner values, the code, the ellipsoid, the
// user value, the rotation block and the geographic code.
void GeoTiffParamsClearExtra(GeoTiffParams& p);
// The angle of the rotation block's first two values in [0, 2 pi), 0 when both are 0.
double GeoTiffParamsRotation(const GeoTiffParams& p);
// 1 when -180 <= x <= 180 and -90 < y < 90.
int IsLonLatRange(double x, double y);
// 1 for the ellipsoids of the JGD datums and WGS 84 and its kin.
int GeoTiffJgdEllipsoid(int ellipsoid);
