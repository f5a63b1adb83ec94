// The georeference of a PDF file, read from its raw bytes: the ISO 32000
// geospatial entries (a WKT coordinate system, the viewport box and the
// GPTS/LPTS point lists) that KvtPdfWriter writes, or other programs write
// in the same form. The object structure is not parsed: texts are searched,
// so entries inside compressed object streams are not seen. Files of the LGIDict form
// carry no WKT and give no georeference.
//
// Settings, section "PDFImport": "PdfConvMaxMB" (default 256): files of
// this many megabytes or more are not read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "image/KvtImage.h"
#include "util/HxRecords.h"

// 0 none; 1 georeference; 2 with Lambert conformal conic parameters
// (standard parallels 1 and 2, central meridian); 3 with a transverse
// Mercator parameter (central meridian). 2 and 3 only when `parameters` is
// given. Corners: x longitude, y latitude, lower left, upper left, upper
// right, lower right. Control points (optional) are appended: image
// positions in the unit square, map positions in degrees.
int PdfReadGeoInfo(const std::u16string& path, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints,
                   std::vector<double>* parameters);
// The same over bytes already read.
int PdfReadGeoInfoBytes(std::string_view bytes, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints,
                        std::vector<double>* parameters);
// 1 when PdfReadGeoInfo without parameters finds a georeference.
int PdfGetGeoInfo(const std::u16string& path, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints);

// The text scans, each over at most 4095 bytes of `text`.
// The plane-rectangular zone a WKT names or implies (0 for UTM and others).
void WktDetectZone(std::string_view text, int* zone);
// The number pairs after `key` up to the next "]" (at most 16); 0 with 3 or fewer numbers.
int PdfParsePointArray(std::string_view text, const char* key, std::vector<_FPOINT>& points, int latFirst);
// The four numbers of the first "BBox [ ... ]"; 0 with fewer.
int PdfParseBBox(std::string_view text, double box[4]);
// Both lists put into one corner order by the GPTS quadrants; 0 (lists unchanged) unless all four fill.
int SortQuadCorners(std::vector<_FPOINT>& gpts, std::vector<_FPOINT>& lpts, int latFirst);
// The number after `name`, from its first digit or sign.
int FindNumberAfter(std::string_view text, const char* name, double* value);
