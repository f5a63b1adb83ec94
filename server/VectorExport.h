// The vector export of a map view: a project read from its files (a private
// copy, never the server's cache) drawn by the map painter on the SVG canvas
// of the SVG device (PaintSvgMapView) and written to a file, gzip-compressed
// when the file ends in ".svgz".
#pragma once

#include <atomic>
#include <string>
#include <vector>

struct VectorExportRequest {
  std::u16string projectPath;
  double cx = 0.0, cy = 0.0;  // view centre, map units
  double dx = 0.0, dy = 0.0;  // view width and height, map units
  double rotation = 0.0;      // degrees
  double widthMm = 0.0, heightMm = 0.0;
  int dpi = 72;
  std::u16string outputPath;
  // Set from another thread to stop the export at its next poll.
  const std::atomic<bool>* cancel = nullptr;
};

// The scale denominator of a view dx map units wide drawn widthMm wide on
// the base layer's frame (in degrees through the frame's metres); 0 when unknown.
class KvtMgr;
double VectorExportScale(KvtMgr& project, double dx, double widthMm);

// 1 when the file was written whole; else 0 with the reason in *error. The
// output is built in memory and put in place only when complete.
int ExportVectorView(const VectorExportRequest& request, std::u16string* error);

// Gzip (RFC 1952) of the bytes through zlib; false when zlib fails.
bool VectorExportGzip(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);
