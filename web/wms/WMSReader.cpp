#include "web/wms/WMSReader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "web/wms/WmsUrl.h"

namespace {

bool Is(const std::u16string& name, std::u16string_view wanted) { return HxEqualsNoCase(name, wanted); }

}  // namespace

void WmsSplitCodes(const std::u16string& text, std::vector<std::u16string>& out) {
  static constexpr std::u16string_view kDelimiters = u" ,\t\r\n";
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(kDelimiters, at);
    if (start == std::u16string::npos) break;
    size_t end = text.find_first_of(kDelimiters, start);
    if (end == std::u16string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    at = end;
  }
}

int WMSReader::ReadPath(const std::u16string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(HxOsPath(path), ec);
  if (ec || size > kMaxDocumentBytes) return 0;
  if (!Init() || !Open(path)) return 0;
  return Run();
}

int WMSReader::ReadBytes(const void* bytes, size_t count) {
  if (!bytes || count > kMaxDocumentBytes) return 0;
  if (!Init() || !OpenMemory(bytes, count)) return 0;
  return Run();
}

int WMSReader::Run() { return ReadAll() == 1 ? 1 : 0; }

std::u16string WMSReader::Name() {
  const char16_t* n = GetLocalName();
  return n ? std::u16string(n) : std::u16string();
}

// The reader stands on a start tag: its text is the value of the next node.
// When that node is the start of a child element, it is handed back to the
// walk as the next boundary, so that no element is lost.
std::u16string WMSReader::ElementText() {
  if (IsEmptyElement()) return {};
  if (ReadNode() != 0) return {};
  switch (GetNodeType()) {
    case HXXML_NODE_TEXT: case HXXML_NODE_CDATA: case HXXML_NODE_WHITESPACE: {
      const char16_t* v = GetValue();
      return v ? std::u16string(v) : std::u16string();
    }
    case HXXML_NODE_ELEMENT: m_pending = 1; return {};
    default: return {};
  }
}

int WMSReader::Step() {
  if (m_pending) {
    m_pending = 0;
    return 1;
  }
  return NextBoundary();
}

int WMSReader::OnElement() {
  const std::u16string name = Name();
  if (IsEmptyElement()) return 0;
  int r = 1;
  if (Is(name, u"Service")) r = ReadService();
  else if (Is(name, u"GetMap")) r = ReadGetMap();
  else if (Is(name, u"Layer")) r = ReadRootLayer();
  return r < 0 ? -1 : 0;
}

// Until the end tag "Service": the last Title wins.
int WMSReader::ReadService() {
  for (;;) {
    const int s = Step();
    if (s < 0) return 0;
    const std::u16string name = Name();
    if (s == 2 && Is(name, u"Service")) return 1;
    if (s == 1 && Is(name, u"Title")) title = ElementText();
  }
}

int WMSReader::ReadGetMap() {
  for (;;) {
    const int s = Step();
    if (s < 0) return 0;
    const std::u16string name = Name();
    if (s == 2 && Is(name, u"GetMap")) return 1;
    if (s == 1 && Is(name, u"Format")) formats.push_back(ElementText());
  }
}

namespace {

// What a layer hands on to the layers inside it, and what it has of its own.
struct LayerState {
  WmsLayerInfo info;
  bool geographic = false;  // info.Box holds a geographic box
};

void AddCodes(const std::u16string& text, std::vector<std::u16string>& list) {
  std::vector<std::u16string> codes;
  WmsSplitCodes(text, codes);
  for (std::u16string& c : codes)
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(std::move(c));
}

void PutBox(std::vector<WmsCrsBox>& boxes, WmsCrsBox box) {
  for (WmsCrsBox& b : boxes)
    if (HxEqualsNoCase(b.crs, box.crs)) {
      b = std::move(box);
      return;
    }
  boxes.push_back(std::move(box));
}

// A finished record: its code and, without a geographic box, the box of a BoundingBox.
void Finish(LayerState& s) {
  WmsLayerInfo& r = s.info;
  if (!r.crsList.empty()) r.CRS = r.crsList.front();
  else if (!r.boxes.empty()) r.CRS = r.boxes.front().crs;
  if (s.geographic || r.boxes.empty()) return;
  for (const WmsCrsBox& b : r.boxes)
    if (HxEqualsNoCase(b.crs, u"CRS:84") || WmsIsLatFirstCrs(b.crs)) {
      r.Box = b.box;
      return;
    }
  r.Box = r.boxes.front().box;
}

}  // namespace

// A BoundingBox at the reader: its system (CRS in 1.3.0, SRS in 1.1.1) and
// its box; latitude comes first in a 1.3.0 box of a geographic EPSG system,
// CRS:84, projected systems and 1.1.1 boxes (SRS) are x first.
WmsCrsBox WMSReader::ReadBoundingBox() {
  WmsCrsBox out;
  std::u16string crs;
  const bool hasCrs = FindAttribute(u"CRS", crs) != 0;
  if (!hasCrs) FindAttribute(u"SRS", crs);
  out.crs = crs;
  const bool latFirst = hasCrs && crs.find(u"CRS") == std::u16string::npos && WmsIsLatFirstCrs(crs);
  std::u16string v;
  double* minx = latFirst ? &out.box.y1 : &out.box.x1;
  double* miny = latFirst ? &out.box.x1 : &out.box.y1;
  double* maxx = latFirst ? &out.box.y2 : &out.box.x2;
  double* maxy = latFirst ? &out.box.x2 : &out.box.y2;
  if (FindAttribute(u"minx", v)) *minx = HxXmlToDouble(v);
  if (FindAttribute(u"miny", v)) *miny = HxXmlToDouble(v);
  if (FindAttribute(u"maxx", v)) *maxx = HxXmlToDouble(v);
  if (FindAttribute(u"maxy", v)) *maxy = HxXmlToDouble(v);
  return out;
}

_FRECT WMSReader::ReadLatLonBox() {
  _FRECT box{0, 0, 0, 0};
  std::u16string v;
  if (FindAttribute(u"minx", v)) box.x1 = HxXmlToDouble(v);
  if (FindAttribute(u"miny", v)) box.y1 = HxXmlToDouble(v);
  if (FindAttribute(u"maxx", v)) box.x2 = HxXmlToDouble(v);
  if (FindAttribute(u"maxy", v)) box.y2 = HxXmlToDouble(v);
  return box;
}

// The outermost layer: its codes and geographic box are the service's, and
// what it has is handed on to the layers inside it.
int WMSReader::ReadRootLayer() {
  WmsLayerInfo root;
  int inGeographic = 0;
  bool geographic = false;
  for (;;) {
    const int s = Step();
    if (s < 0) return 0;
    const std::u16string name = Name();
    if (s == 2) {
      if (Is(name, u"Layer")) {
        // A named outermost layer can be asked for too (a server with one
        // layer writes it so): it joins after the layers inside it.
        if (!root.Name.empty() && layers.size() < kMaxLayers) {
          LayerState record{std::move(root), geographic};
          Finish(record);
          layers.push_back(std::move(record.info));
        }
        return 1;
      }
      if (Is(name, u"EX_GeographicBoundingBox")) {
        inGeographic = 0;
        box = root.Box;
      }
      continue;
    }
    if (inGeographic) {
      if (Is(name, u"westBoundLongitude")) root.Box.x1 = HxXmlToDouble(ElementText());
      else if (Is(name, u"eastBoundLongitude")) root.Box.x2 = HxXmlToDouble(ElementText());
      else if (Is(name, u"southBoundLatitude")) root.Box.y1 = HxXmlToDouble(ElementText());
      else if (Is(name, u"northBoundLatitude")) root.Box.y2 = HxXmlToDouble(ElementText());
      continue;
    }
    if (Is(name, u"SRS") || Is(name, u"CRS")) {
      const std::u16string text = ElementText();
      WmsSplitCodes(text, srsList);
      AddCodes(text, root.crsList);
    } else if (Is(name, u"Name")) {
      if (root.Name.empty()) root.Name = ElementText();
    } else if (Is(name, u"Title")) {
      if (root.Title.empty()) root.Title = ElementText();
    } else if (Is(name, u"Layer")) {
      if (IsEmptyElement()) continue;
      const int r = ReadNestedLayers(root, geographic);
      if (r <= 0) return r;
    } else if (Is(name, u"LatLonBoundingBox")) {
      box = root.Box = ReadLatLonBox();
      geographic = true;
    } else if (Is(name, u"EX_GeographicBoundingBox")) {
      if (!IsEmptyElement()) inGeographic = 1;
      geographic = true;
    } else if (Is(name, u"BoundingBox")) {
      PutBox(root.boxes, ReadBoundingBox());
    }
  }
}

// The reader stands on the start tag of a nested layer. Layers inside it are
// kept on a stack of their own (no recursion however deep the nesting); each
// starts with what its parent hands on (codes, geographic box, boxes by
// system) and joins the list at its end tag when it has a name.
int WMSReader::ReadNestedLayers(const WmsLayerInfo& parent, bool parentGeographic) {
  std::vector<LayerState> stack(1);
  auto inherit = [](LayerState& child, const WmsLayerInfo& from, bool geographic) {
    child.info.crsList = from.crsList;
    child.info.boxes = from.boxes;
    child.info.Box = geographic ? from.Box : _FRECT{0, 0, 0, 0};
    child.geographic = geographic;
  };
  inherit(stack.back(), parent, parentGeographic);
  int inGeographic = 0;
  for (;;) {
    const int s = Step();
    if (s < 0) return 0;  // the input ended: the open records are dropped
    const std::u16string name = Name();
    if (s == 2) {
      if (Is(name, u"EX_GeographicBoundingBox")) {
        inGeographic = 0;
      } else if (Is(name, u"Layer")) {
        LayerState record = std::move(stack.back());
        stack.pop_back();
        if (!record.info.Name.empty()) {
          if (layers.size() >= kMaxLayers) {
            truncated = 1;
            return -1;
          }
          Finish(record);
          layers.push_back(std::move(record.info));
        }
        if (stack.empty()) return 1;
      }
      continue;
    }
    LayerState& state = stack.back();
    WmsLayerInfo& r = state.info;
    if (inGeographic) {
      if (Is(name, u"westBoundLongitude")) r.Box.x1 = HxXmlToDouble(ElementText());
      else if (Is(name, u"eastBoundLongitude")) r.Box.x2 = HxXmlToDouble(ElementText());
      else if (Is(name, u"southBoundLatitude")) r.Box.y1 = HxXmlToDouble(ElementText());
      else if (Is(name, u"northBoundLatitude")) r.Box.y2 = HxXmlToDouble(ElementText());
      continue;
    }
    if (Is(name, u"Name")) {
      if (r.Name.empty()) r.Name = ElementText();
    } else if (Is(name, u"Title")) {
      if (r.Title.empty()) r.Title = ElementText();
    } else if (Is(name, u"CRS") || Is(name, u"SRS")) {
      AddCodes(ElementText(), r.crsList);
    } else if (Is(name, u"LatLonBoundingBox")) {
      r.Box = ReadLatLonBox();
      state.geographic = true;
    } else if (Is(name, u"BoundingBox")) {
      PutBox(r.boxes, ReadBoundingBox());
    } else if (Is(name, u"Layer")) {
      if (IsEmptyElement()) continue;
      LayerState child;
      inherit(child, r, state.geographic);
      stack.push_back(std::move(child));
    } else if (Is(name, u"EX_GeographicBoundingBox")) {
      if (!IsEmptyElement()) inGeographic = 1;
      state.geographic = true;
    }
  }
}
