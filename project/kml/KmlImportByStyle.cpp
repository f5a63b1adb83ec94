// The KML import with one layer per style: every placemark whose style
// resolves to a style's id goes into that style's layer, whatever its
// container; placemarks whose style does not resolve share one more layer,
// added last, so that none is lost.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "project/kml/KmlImportParts.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace kml_import {
namespace {

// Only pair.plain is ever filled here, and htmlTables is gathered while placemarks go in, then
// read once by SetSwitches.
struct StyleLayer {
  LayerPair pair;
  bool htmlTables = false;  // a description holds "<table"
};

// The id of the style the reference resolves to (through the style maps);
// empty when it names none.
const std::u16string* ResolvedStyleId(const KmlReader& r, const std::u16string& ref) {
  // One step through the style maps: with "m" mapped to "s1", both "m" and "s1" give "s1". The
  // pointer is to the key inside m_styles, so it holds only while that entry stays.
  auto m = r.m_styleMaps.find(ref);
  auto s = r.m_styles.find(m != r.m_styleMaps.end() ? m->second : ref);
  return s != r.m_styles.end() ? &s->first : nullptr;
}

// An empty title leaves the layer's own. With `single` set, label points land in the point table,
// so that table alone gets the label fields.
std::unique_ptr<StyleLayer> NewStyleLayer(const std::u16string& title) {
  auto out = std::make_unique<StyleLayer>();
  out->pair.single = true;
  auto layer = std::make_unique<KvtLayer>();
  if (!title.empty()) layer->SetTitle(title);
  layer->SetCoordType(2);
  layer->SetJgd(1);
  PrepareTable(layer->GetDb(KIND_PNT), true, true);
  PrepareTable(layer->GetDb(KIND_ARC), false, true);
  PrepareTable(layer->GetDb(KIND_POL), false, true);
  out->pair.plain = std::move(layer);
  return out;
}

// Must run after the last placemark of the layer, since any one description with a table turns
// Html on for the whole field. Absent tables and fields are passed over.
void SetSwitches(StyleLayer& s, int qdisp, int nameDisp) {
  KvtLayer& layer = *s.pair.plain;
  for (int i = 0; i < 4; ++i) {
    const int kind = LayerKindByIndex(i);
    KvtDb* table = layer.GetDb(kind);
    if (!table) continue;
    const int nameField = table->FindField(kName), descField = table->FindField(kDesc);
    if (KvtDbField* f = nameField >= 0 ? table->GetField(nameField) : nullptr) {
      // Node tables keep their key display as it is; only Qdisp is set for them.
      if (kind != KIND_NODE) f->DispKeyF = f->DispKeyB = static_cast<uint8_t>(nameDisp);
      f->Qdisp = static_cast<uint8_t>(qdisp);
    }
    if (KvtDbField* f = descField >= 0 ? table->GetField(descField) : nullptr) {
      f->Qdisp = static_cast<uint8_t>(qdisp);
      if (s.htmlTables) f->Html = 1;
    }
  }
}

}  // namespace
}  // namespace kml_import

// Returns a project the caller owns, or null when there are neither containers nor overlays, or no
// project can be made.
KvtMgr* KmlReader::ImportByStyle(const char16_t* title, int flags) {
  using namespace kml_import;
  if (m_containers.empty() && m_groundOverlays.empty() && m_screenOverlays.empty()) return nullptr;
  std::u16string renderTitle;
  std::unique_ptr<KvtMgr> project = NewKmlProject(*this, title, 0, renderTitle);
  if (!project) return nullptr;
  project->AddRenderParams(StylesToRender(*this, renderTitle).release());
  TypeAttributes(*this);

  const int qdisp = HxConfGetInt(u"KMLImport", u"QDisp", 1);
  const int nameDisp = HxConfGetInt(u"KMLImport", u"NameDisp", 1);
  std::map<std::u16string, std::unique_ptr<StyleLayer>> layers;
  std::unique_ptr<StyleLayer> unstyled;
  ScaleDispControl lastRegion{};
  for (const KmlContainer& c : m_containers) {
    if (c.placemarks.empty()) continue;
    ScaleDispControl control{};
    // Keeps the control of the last container with placemarks whose Lod gives one; ground overlays
    // without their own fall back on it.
    if (KmlScaleCtrlFromLod(c.nMinLod, c.nMaxLod, c.region, control)) lastRegion = control;
    for (const KmlPlacemark& pm : c.placemarks) {
      const std::u16string* id = ResolvedStyleId(*this, pm.strStyle);
      // The slot is a reference, so a layer made below is stored in the map or in `unstyled` and
      // shared by later containers.
      std::unique_ptr<StyleLayer>& slot = id ? layers[*id] : unstyled;
      if (!slot) slot = NewStyleLayer(id ? *id : renderTitle);
      ImportPlacemark(*this, slot->pair, c, pm);
      if (pm.strDescription.find(u"<table") != std::u16string::npos) slot->htmlTables = true;
    }
  }
  // Layers are added in the order of m_styles, and styles without placemarks are skipped. Each key
  // of `layers` came from m_styles, so none is missed.
  for (auto& [id, style] : m_styles) {
    auto it = layers.find(id);
    if (it == layers.end()) continue;
    SetSwitches(*it->second, qdisp, nameDisp);
    AddIfNotEmpty(*project, it->second->pair.plain, renderTitle, false);
  }
  if (unstyled) {
    SetSwitches(*unstyled, qdisp, nameDisp);
    AddIfNotEmpty(*project, unstyled->pair.plain, renderTitle, false);
  }
  if (!m_groundOverlays.empty()) GroundOverlaysToPictures(*this, *project, lastRegion, m_progress);
  AddOverlaysAndLinks(*this, *project, flags);
  return project.release();
}
