// What the line-drawing buffer of the bird's-eye view reads of a map
// project: its layers, base layer, default render parameters, quick shapes
// and the switches of its display mode.
#include "elev/HMeshLineBuffer.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"

void H3DLineBuffer::SetProject(KvtMgr* project, int hidden) {
  H3DLineSource source;
  if (!project) {
    m_bHasSource = false;
    m_nHidden = hidden;
    return;
  }
  for (int i = 0, n = project->GetLayerCount(); i < n; ++i) source.layers.push_back(project->GetLayer(i, 1));
  source.baseLayerId = project->GetBaseLayerId();
  source.baseLayer = project->GetBaseLayer();
  source.renderParams = project->GetRenderParams();
  source.quickShapes = project->GetQShape();
  if (const KvtDispMode* mode = project->GetDispMode()) {
    const _DISPMODE* m = mode->GetModeRecord();
    const _DISPFLAGS* flags[2] = {&m->Foreground, &m->Background};
    for (int bk = 0; bk < 2; ++bk) {
      source.arcSwitch[bk] = flags[bk]->ArcLine;
      source.pointRenderSwitch[bk] = flags[bk]->Pnt;
      source.pointSwitch[bk] = flags[bk]->PntAttrib;
    }
    source.quickShapeSwitch = m->QuickShape;
  }
  SetSource(source, hidden);
}
