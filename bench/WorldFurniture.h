// The world sample furnished: a 30-degree graticule with its labels, the
// view's scale bar and a pie chart per country from two fields of its
// table (shared by the furniture benchmark and its reviewed picture).
#pragma once

#include <cstring>

#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"

// Two value fields and a chart field of them on the country table.
inline void AddCountryCharts(KvtMgr& project) {
  KvtLayer* layer = project.GetLayer(0, 1);
  KvtDb* table = layer ? layer->GetDb(KIND_POL) : nullptr;
  if (!table) return;
  const int first = table->GetFieldCount();
  table->AddFieldNamed(kFtReal, u"a", 0, 8);
  table->AddFieldNamed(kFtReal, u"b", 0, 8);
  table->AddFieldNamed(kFtChart, u"chart", 0, 0);
  const int chart = first + 2;
  KvtChartDef def;
  def.ChartKind = KvtChartDef::kPie;
  for (const char16_t* n : {u"a", u"b"}) def.m_strFieldName.Add(n);
  def.m_nFieldIndex.Add(first), def.m_nFieldIndex.Add(first + 1);
  def.m_Colors.Add(0xFF3060E0u), def.m_Colors.Add(0xFF40C040u);
  def.PieOption = 1;
  def.ValueFactor = 2.5;  // a fixed radius of 2.5 mm
  table->GetField(chart)->SetChartDef(&def);
  table->GetField(chart)->DispKeyF = table->GetField(chart)->DispKeyB = 1;
  KvtTextBoxRecord box;
  std::memset(&box, 0, sizeof box);
  box.Size = 104;
  box.FrameSwitch = 0x80000000u;
  box.Placement = 5;
  // The charts stand at the polygons' inner points.
  for (int id = 1; id <= layer->GetStoredPolCount(); ++id) {
    _POL* pol = layer->GetPol(id, 0);
    _FPOINT at;
    if (pol && pol->Status == 1 && layer->GetPolInnerPoint(id, at, 0, 0)) pol->CP = _FPOINT(at.x, at.y, 1);
  }
  for (int r = 1; r <= table->GetRecordCount(); ++r) {
    table->SetDouble(first, r, 1 + r % 7);
    table->SetDouble(first + 1, r, 1 + r % 3);
    if (void* slot = table->GetField(chart)->GetSlot(r)) std::memcpy(slot, &box, sizeof box);
  }
}

// A 30-degree graticule with labels, the scale bar, and a pie per country.
inline void AddFurniture(KvtMgr& project) {
  _DISPMODE* m = project.GetDispMode()->GetModeRecord();
  m->Grid = 1, m->GridType = 2, m->GridCoord = 1, m->GridAuto = 0;
  m->GridSpace = _FPOINT(30, 30, 0);
  m->ScaleBar2 = 1;
  m->Foreground.PolAttrib = m->Background.PolAttrib = 1;  // the polygons' charts
  _ARCPEN grid;
  grid.Range0 = grid.Range1 = 143;
  grid.Color = RGB(90, 90, 160);
  project.GetRenderParams()->AddArcPens(&grid, 1, 1);
  AddCountryCharts(project);
}

