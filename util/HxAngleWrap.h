// Folding of angles in degrees into their principal ranges.
#pragma once

// a when b is 0; the floating remainder of a by b (keeping a's sign) when
// |a| >= b; otherwise a.
double WrapSymmetric(double a, double b);

// The longitude in -180..180.
double NormalizeLongitude(double degrees);

// The latitude in -90..90, reflected past the poles (100 becomes 80).
double NormalizeLatitude(double degrees);
