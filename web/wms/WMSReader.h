// Reader of WMS capabilities documents (versions 1.1.1 and 1.3.0) over the
// library's pull reader: the service title, the GetMap formats, the
// coordinate systems of the outermost layer, its geographic box and one
// record per named layer, nested layers before their parents. A layer's
// SRS/CRS codes, geographic box and BoundingBoxes by system are its own
// together with what its parents hand on, as the WMS standard inherits them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxXmlReader.h"
#include "web/wms/WmsTypes.h"

class WMSReader : public HxXmlReader {
public:
  // A larger document is refused unread; more named layers stop the reading.
  static constexpr uint64_t kMaxDocumentBytes = 16ull << 20;
  static constexpr size_t kMaxLayers = 100000;

  WMSReader() = default;
  ~WMSReader() override = default;

  // Reads the whole file or memory document; 1 when it was read to its end.
  // Whatever was met before an error stays in the results.
  int ReadPath(const std::u16string& path);
  int ReadBytes(const void* bytes, size_t count);

  std::vector<WmsLayerInfo> layers;
  std::vector<std::u16string> srsList;
  std::u16string title;
  std::vector<std::u16string> formats;
  _FRECT box{0, 0, 0, 0};
  int truncated = 0;  // 1 when the layer cap stopped the reading

  int OnElement() override;

private:
  int ReadService();
  int ReadGetMap();
  int ReadRootLayer();
  int ReadNestedLayers(const WmsLayerInfo& parent, bool parentGeographic);
  WmsCrsBox ReadBoundingBox();
  _FRECT ReadLatLonBox();
  // The text of the element at the reader (empty for an empty element).
  std::u16string ElementText();
  std::u16string Name();
  int Step();
  int Run();
  int m_pending = 0;  // the reader stands on a start tag not yet walked
};

// Splits a code list at blanks, commas, tabs, CR and LF; empty pieces are dropped.
void WmsSplitCodes(const std::u16string& text, std::vector<std::u16string>& out);
