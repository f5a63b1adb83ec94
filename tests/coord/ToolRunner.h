// Runs an outside program on a fixed argument list (no shell), feeding it a
// text on standard input and collecting its standard output.
#pragma once

#include <string>
#include <utility>
#include <vector>

// 1 when the program is found on PATH.
bool ToolAvailable(const std::string& name);
// The program's standard output (with its standard error when errorsToo);
// ok is false when it could not run or failed.
std::string RunTool(const std::vector<std::string>& argv, const std::string& input, bool& ok, bool errorsToo = false);
// cs2cs from one frame to another over (longitude, latitude) points given in
// degrees, written latitude first as the EPSG axis order asks; the two
// numbers of each output line as PROJ prints them (for a Japanese plane zone:
// northing, easting). ok is false when cs2cs failed or gave fewer lines.
std::vector<std::pair<double, double>> Cs2csFromLonLat(const std::string& from, const std::string& to,
                                                       const std::vector<std::pair<double, double>>& lonLat,
                                                       bool& ok);
// The signed area GeographicLib's Planimeter gives a ring of (longitude,
// latitude) corners in degrees, joined by rhumb lines (parallels and
// meridians stay themselves) on the GRS80 ellipsoid, in square metres:
// negative for a clockwise ring. The ring's closing corner may be repeated.
// ok is false when Planimeter failed.
double PlanimeterRhumbArea(const std::vector<std::pair<double, double>>& lonLat, bool& ok);
// Comma-separated fields of the CSV rows of a file below the test data folder (header skipped).
std::vector<std::vector<std::string>> ReadCsv(const std::string& relativePath);
