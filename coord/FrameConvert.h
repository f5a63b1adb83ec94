// Conversion of points, rectangles and rotated rectangles between two frames
// (degree, UTM plane, plane-rectangular; paper frames take no part), and ground
// lengths of point arrays in a frame. Datums are not shifted between frames.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class CoordInfo;
struct Ellipsoid;

// 1 when converted; 0 when copied unchanged or the pair of modes is not handled.
int ConvertPoints(const CoordInfo& source, const _FPOINT* points, const CoordInfo& target, _FPOINT* out, int count);
int ConvertRectBetweenFrames(const CoordInfo& source, const _FRECT& rect, const CoordInfo& target, _FRECT& out,
                             _FPOINT* corners);
int ConvertPointBetweenFrames(_FPOINT& p, const CoordInfo& target, const CoordInfo& source, int flags);
// Flag 0x100 keeps the rectangle's angle.
int ConvertRotRectBetweenFrames(HxRotRect& rr, const CoordInfo& target, const CoordInfo& source, int flags);

// Ground length of a polyline (segments optional); 0 below two points.
int PolylineLengthN(const CoordInfo& frame, const _FPOINT* points, int count, double& total,
                    HxArray<double>* segments, int ellipsoid);
// The ellipsoid of a frame's datum: Bessel 1841 for the Tokyo datum, WGS 84
// for a JGD2000 frame read from WGS 84, GRS80 for the others.
const Ellipsoid& FrameEllipsoid(const CoordInfo& frame);
// Ground length in metres of a polyline of longitudes and latitudes: the
// geodesic (Karney's) of each segment on the ellipsoid, wherever the points
// lie. A segment whose longitude step is over 180 degrees (drawn across the
// map, not over the antimeridian) is measured in steps of at most 90
// degrees along its straight line. 0 below two points.
int GeodesicPolylineLength(const Ellipsoid& e, const _FPOINT* points, int count, double& total,
                           HxArray<double>* segments);
int PolylineLength(const CoordInfo& frame, const HxArray<_FPOINT>& points, double& total, HxArray<double>* segments,
                   int ellipsoid);
int MeasureShape(const CoordInfo& frame, const HxArray<_FPOINT>& points, double* area, double* length, int flag3d);
