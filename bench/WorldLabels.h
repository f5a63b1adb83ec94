// The labels of the world projects: one polygon field turned on as the
// countries' label in the layer and in every display mode, every other field
// turned off (the projects label by their own "label" field, and two fields
// on would draw each country's text twice, joined).
#pragma once

#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"

// Turns on the polygon label of the field `name` of every layer that has it,
// the only label of the layer's polygons.
inline void LabelCountriesBy(KvtMgr& project, const char16_t* name) {
  const int pol = KindToIndex(KIND_POL);
  if (KvtDispMode* own = project.GetDispMode()) {
    own->GetModeRecord()->Foreground.PolAttrib = 1;
    own->GetModeRecord()->Background.PolAttrib = 1;
  }
  for (int i = 0; i < project.GetLayerCount(); ++i) {
    KvtLayer* layer = project.GetLayer(i, 1);
    KvtDb* table = layer ? layer->GetDb(KIND_POL) : nullptr;
    const int field = table ? table->FindField(name) : -1;
    if (field < 0) continue;
    for (int f = 0; f < table->GetFieldCount(); ++f)
      table->GetField(f)->DispKeyF = table->GetField(f)->DispKeyB = f == field ? 1 : 0;
    for (int m = 0; m < project.GetDispModeCount(); ++m) {
      KvtDispMode* mode = project.GetDispModeItem(m, 1);
      LayerDispMode* entry = mode ? mode->FindLayerDispMode(layer->GetTitle().c_str()) : nullptr;
      if (!entry) continue;
      std::vector<LayerDispField>& fields = entry->m_Fields[pol];
      // A field added after the project was read gets its entry here.
      if (static_cast<int>(fields.size()) <= field) {
        fields.resize(static_cast<size_t>(field) + 1);
        fields.back().Name = name;
      }
      for (size_t f = 0; f < fields.size(); ++f)
        fields[f].DispKeyF = fields[f].DispKeyB = static_cast<int>(f) == field ? 1 : 0;
    }
  }
}
