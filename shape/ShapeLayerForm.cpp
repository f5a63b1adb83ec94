/*
 * Prepares tables, layers and outlines for drawn shapes; the functions share no state, and each
 * changes only the object it is handed.
 */
#include "shape/ShapeLayerForm.h"

#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"

int AddShapeLayerFields(KvtDb* table, const ShapeLayerField* fields, int count) {
  if (!table) return -1;
  // Taken before anything is appended, so it is the index the first new field gets.
  const int first = table->GetFieldCount();
  for (int i = 0; i < count; ++i) {
    const ShapeLayerField& f = fields[i];
    KvtDbFieldTemplate t;
    t.Name = f.name;
    t.Type = f.type;
    t.CharSize = f.memo ? 32 : 16;
    t.FieldSize = f.memo ? 256 : 64;
    t.Disp1 = f.disp1;
    t.Disp2 = f.disp2;
    t.Qdisp = f.qdisp;
    t.RenderMainKey = f.renderKey;
    t.DispKeyF = t.DispKeyB = f.dispKey;
    if (!table->AddFieldFromTemplate(t)) return -1;
  }
  return first;
}

void SetShapeLayerDisp(KvtLayer& layer, int kind, const char16_t* renderName) {
  layer.SetRenderName(kind, std::u16string(renderName));
  for (int bk = 0; bk <= 1; ++bk)
    if (LayerDisp* disp = layer.GetLayerDisp(kind, bk)) disp->SizeFix = 1;
}

int AddShapeLayerLoopPolygon(KvtLayer& layer, int arc) {
  const _ARC* record = layer.GetArc(arc, 0);
  // N1 equal to N2 means the arc ends at the node it starts from, so it can bound a polygon alone.
  if (!record || record->Status != 1 || record->N1 != record->N2) return 0;
  const int ring = arc;
  return layer.AddPol(&ring, 1, 0, 0);
}

void CloseShapeLayerRing(std::vector<_FPOINT>& outline) {
  // Two points or fewer enclose nothing and stay as they are.
  if (outline.size() > 2) outline.back() = outline.front();
}
