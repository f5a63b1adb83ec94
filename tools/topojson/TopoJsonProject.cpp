// The project around a converted layer, written by the project's own writer.
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/io/KvtDbFileParts.h"
#include "layer/KvtLayer.h"
#include "layer/io/FileBlocks.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "style/RenderParams.h"
#include "tools/topojson/TopoJsonLayer.h"

namespace {

// Every writer stamps its images with this time while the project is saved.
class PinnedWriteTimes {
public:
  explicit PinnedWriteTimes(long long seconds) {
    KvtPrjPinWriteTime(seconds);
    KvtLayerPinWriteTime(seconds);
    KvtDbPinWriteTime(seconds);
    RenderParamsPinWriteTime(seconds);
    KvtDispModePinWriteTime(seconds);
  }
  ~PinnedWriteTimes() {
    KvtPrjPinWriteTime(std::nullopt);
    KvtLayerPinWriteTime(0);
    KvtDbPinWriteTime(std::nullopt);
    RenderParamsPinWriteTime(std::nullopt);
    KvtDispModePinWriteTime(-1);
  }
};

// Element stamps: the table edits of the conversion stamp them with the clock.
void StampElements(KvtLayer& layer, long long seconds) {
  const int32_t stamp = static_cast<int32_t>(seconds);
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) layer.GetArc(id, 1)->TM = stamp;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) layer.GetNode(id, 1)->TM = stamp;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) layer.GetPol(id, 1)->TM = stamp;
  for (int id = 1; id <= layer.CountUnions(KIND_POL); ++id)
    if (_UNION* u = layer.GetUnion(KIND_POL, id, 1)) u->TM = stamp;
}

}  // namespace

bool SaveTopoJsonProject(KvtLayer* layer, const std::u16string& title, const std::u16string& path, long long fixedTime,
                         std::string* error, const TopoJsonLines* lines, bool scaleBar) {
  const PinnedWriteTimes pinned(fixedTime);
  StampElements(*layer, fixedTime);
  if (lines) StampElements(*lines->layer, fixedTime);
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(title);
  // Countries and lines, not a network: no node marks or symbols.
  for (KvtLayer* quietNodes : {layer, lines ? lines->layer : nullptr})
    for (int bk = 0; quietNodes && bk < 2; ++bk)
      if (LayerDisp* nodes = quietNodes->GetLayerDisp(KIND_NODE, bk)) {
        LayerDisp quiet = *nodes;
        quiet.LDShape[0] = quiet.LDShape[1] = quiet.LDShape[2] = 0;
        quietNodes->SetLayerDisp(KIND_NODE, bk, quiet);
      }
  // A country of several pieces is labelled once, on its largest piece.
  for (int bk = 0; bk < 2; ++bk)
    if (LayerDisp* pols = layer->GetLayerDisp(KIND_POL, bk)) {
      LayerDisp once = *pols;
      once.LDAttrib[6] = 1;
      layer->SetLayerDisp(KIND_POL, bk, once);
    }
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  if (lines) {
    if (lines->scaleDenomi > 0) lines->layer->SetScaleDenomi(lines->scaleDenomi);
    project->AddLayer(lines->layer);
  }

  auto* params = new RenderParams;
  params->SetTitle(title);
  // Fills of the six colour classes, the sea (brush 200) and grey borders.
  static const COLORREF kClassColours[6] = {RGB(241, 214, 171), RGB(200, 225, 176), RGB(248, 196, 180),
                                            RGB(221, 205, 232), RGB(255, 238, 170), RGB(190, 214, 204)};
  _POLBRUSH brushes[7];
  for (int c = 0; c < 6; ++c) {
    brushes[c].Range0 = brushes[c].Range1 = c + 1;
    brushes[c].Color = kClassColours[c];
    brushes[c].Pattern = kPatternSolid;
  }
  brushes[6].Range0 = brushes[6].Range1 = 200;
  brushes[6].Color = RGB(170, 211, 223);
  brushes[6].Pattern = kPatternSolid;
  params->AddPolBrushes(brushes, 7, 1);
  // Borders in thin dark grey (pen 100, every arc's), the graticule (pen 143)
  // in a lighter grey.
  // A second layer's lines take pen 150, naming its line symbol.
  _ARCPEN pens[3];
  pens[0].Range0 = pens[0].Range1 = 100;
  pens[0].Color = RGB(96, 96, 96);
  pens[0].Width = 0.15f;
  pens[1].Range0 = pens[1].Range1 = 143;
  pens[1].Color = RGB(150, 170, 190);
  pens[1].Width = 0.1f;
  pens[2].Range0 = pens[2].Range1 = kTopoJsonLinePen;
  pens[2].Color = RGB(40, 40, 40);
  pens[2].Width = 0.3f;
  pens[2].Line2D = lines ? lines->symbol : 0;
  const int penCount = lines ? 3 : 2;
  params->AddArcPens(pens, penCount, 1);
  project->AddRenderParams(params);
  // The project's own set (the built-in palette completed) draws with them too.
  project->GetRenderParams()->AddPolBrushes(brushes, 7, 1);
  project->GetRenderParams()->AddArcPens(pens, penCount, 1);

  // Countries named by their "label" field (the name where it fits), in dark
  // grey on a white edge.
  const int pol = KindToIndex(KIND_POL);
  KvtDb* table = layer->GetDb(KIND_POL);
  const int nameField = table ? table->FindField(u"label") : -1;
  if (nameField >= 0) {
    table->GetField(nameField)->DispKeyF = table->GetField(nameField)->DispKeyB = 1;
    table->SetKeyInt(u"@TextEdge", 1);
    table->SetKeyText(u"@TextEdgeColor", u"FFFFFF");
  }

  auto* mode = new KvtDispMode;
  mode->SetTitle(title);
  _DISPMODE* record = mode->GetModeRecord();
  // No extent frame; polygon labels on; a graticule every 30 degrees.
  record->Foreground.Frame = record->Background.Frame = 0;
  record->Foreground.PolAttrib = record->Background.PolAttrib = 1;
  record->Union = 1;
  record->Grid = 1;
  record->GridType = 2;
  record->GridAuto = 0;
  record->GridSpace = _FPOINT(30, 30);
  record->ScaleBar2 = scaleBar ? 1 : 0;
  project->AddDispMode(mode, 1);
  project->SetDispMode(mode);
  if (nameField >= 0)
    if (LayerDispMode* entry = mode->FindLayerDispMode(layer->GetTitle().c_str())) {
      std::vector<LayerDispField>& fields = entry->m_Fields[pol];
      if (static_cast<int>(fields.size()) <= nameField) {
        fields.resize(static_cast<size_t>(nameField) + 1);
        fields.back().Name = u"label";
      }
      fields[nameField].DispKeyF = fields[nameField].DispKeyB = 1;
    }

  int code = 0;
  if (!project->Save(path, &code, nullptr)) {
    if (error) *error = "the project could not be saved (error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}
