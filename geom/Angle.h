// Direction and angle functions. Vectors are given as (dx, dy), x first
// (unlike atan2(y, x)); angles are radians unless the name says degrees.
#pragma once

#include "util/HxRecords.h"

double VectorAngle(double dx, double dy);     // [0, 2pi); the zero vector gives 3pi/2
double Atan2Safe(double dx, double dy);       // [-pi, pi]
double LineAngle(double dx, double dy);       // orientation without sense, [-pi/2, pi/2]
double DirectionAngle(double dx, double dy);  // Atan2Safe
double Atan2Positive(double dx, double dy);   // [0, 2pi); the zero vector gives pi/2
// Turn from direction (a -> v) to direction (c -> v), in [0, 2pi).
double VertexAngle(const _FPOINT& a, const _FPOINT& v, const _FPOINT& c);

// Absolute difference of two angles in degrees, the short way round.
double AngleDifferenceDeg(double a, double b);

// Length of p - q in x and y; cos and sin of its direction (0, 0 when the
// length is not positive).
double DirectionCosSin(const _FPOINT& p, const _FPOINT& q, double& cosOut, double& sinOut);
double DirectionCosSin3D(const _FPOINT& p, const _FPOINT& q, double& cx, double& cy, double& cz);
// Cosine of the angle between (a - b) and (c - d); 0 when either is empty.
double VectorCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
// Rotates points in place about the origin (z untouched).
void RotatePoints(_FPOINT* points, int count, double angle);
