// The GI XML import: a file of the national mapping agency's drawing
// exchange format (root "GI") read into layer and feature records, then
// built into a new drawing layer, one element per feature in the layer's
// style, every coordinate in longitude and latitude (plane-rectangular zone
// coordinates converted on GRS80). A stop answer of the progress object ends
// the read with 0; the records read so far stay and can still be built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shape/CJShape.h"
#include "util/HxRecords.h"
#include "util/HxXmlReader.h"

class HxProgress;

struct GiStyle {
  std::u16string strName;
  int nType = 0;  // 1 circle, 2 string, 3 polygon, 4 symbol, 5 text
  uint32_t crLine = 0x800000;
  uint32_t crBack = 0xFFFF00;
  uint32_t crHatch = 0xFFFF00;
  int nFill = 0;
  int nPen = 0;
  double dWidth = 0.7;
  double dTextSize = 3.0;
  int bTransparent = 1;
  int bHatchGiven = 0;
  std::u16string strSymbol;
  double dSymbolSize = 20.0;
  int bDynamic = 0;
};

struct GiFeature {
  double dRadius = 0;
  std::u16string strDescription;
  std::u16string strName;
  std::u16string strAttribute;
  std::vector<_FPOINT> points;
  std::vector<std::vector<_FPOINT>> rings;
  int nAxisOrder = 0;  // 1 longitude first, 2 latitude (or northing) first
  int nZone = 0;
};

struct GiLayer {
  std::u16string strName;
  std::u16string strDescription;
  GiStyle style;
  std::vector<std::unique_ptr<GiFeature>> features;
};

// A size text: its first part as a number; "<n>,dynamic" gives n / 25000 * 1000 and sets the flag.
double GiParseSize(std::u16string_view text, int& dynamic);
// Appends "layername=...,description=...,name=...," and the extra text when not empty.
void GiComposeDescription(std::u16string& target, const std::u16string& layerName,
                          const std::u16string& layerDescription, const std::u16string& featureName,
                          const std::u16string& extra);

class CJShape::GsiCJImport : public HxXmlReader {
public:
  GsiCJImport();
  ~GsiCJImport() override;

  // 1 when the file was read to its end; 0 for a missing or unreadable file,
  // an XML error or a stop asked by the progress object.
  int Read(const std::u16string& path, HxProgress* progress);
  int ReadMemory(const void* bytes, size_t count, const std::u16string& name, HxProgress* progress);
  // The drawing layer of the records read (the caller owns it).
  std::unique_ptr<CJShape> CreateShape() const;

  int OnElement() override;

  const std::vector<std::unique_ptr<GiLayer>>& Layers() const { return m_layers; }

private:
  void ReportProgress();
  bool ReadLayer(GiLayer& layer);
  bool ReadStyle(GiStyle& style);
  bool ReadFeature(GiFeature& feature, const std::u16string& elementName);
  bool ReadSizes(const char16_t* end, double& size, double fallback, int& dynamic);
  bool Text(std::u16string& out);
  // The next node's type and name; false at the end or an error.
  bool Next(int& type, std::u16string& name);

  HxProgress* m_progress = nullptr;
  std::u16string m_strPath;
  int m_bStop = 0;
  uint64_t m_nExpected = 0;
  std::vector<std::unique_ptr<GiLayer>> m_layers;
};
