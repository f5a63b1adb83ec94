// The project's operations over its undo and redo stores, and the document
// replacements the restores use.
#include "project/undo/ProjectUndo.h"

#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"

int KvtPrjEnableUndo(KvtMgr& project, int on) {
  UndoBuffer& undo = *project.GetUndoBuffer();
  UndoBuffer& redo = *project.GetRedoBuffer();
  const int previous = undo.IsEnabled();
  if ((on != 0) != (previous != 0)) {
    undo.Reset();
    redo.Reset();
    undo.SetEnabled(on);
    redo.SetEnabled(on);
  }
  return previous;
}

int KvtPrjSetUndoEnabled(KvtMgr& project, int on) {
  const int previous = project.GetUndoBuffer()->IsEnabled();
  project.GetUndoBuffer()->SetEnabled(on);
  project.GetRedoBuffer()->SetEnabled(on);
  return previous;
}

void KvtPrjResetUndo(KvtMgr& project) {
  UndoBuffer& undo = *project.GetUndoBuffer();
  UndoBuffer& redo = *project.GetRedoBuffer();
  const int state = undo.IsEnabled();
  undo.Reset();
  redo.Reset();
  undo.SetEnabled(state);
  redo.SetEnabled(state);
}

int KvtPrjBeginUndoStep(KvtMgr& project, const char16_t* name, const HxRotRect* view) {
  UndoInfo step;
  step.name = name ? name : u"";
  if (view) step.view = *view;
  step.time = KvtBase::NowAsOleDate();
  return KvtPrjBeginUndoStepInfo(project, step);
}

int KvtPrjBeginUndoStepInfo(KvtMgr& project, const UndoInfo& step) {
  if (!project.GetUndoBuffer()->IsEnabled()) return 0;
  project.GetRedoBuffer()->Reset();
  return project.GetUndoBuffer()->BeginStep(&step);
}

// ---- replacements used by the restores ---------------------------------------------------------------

int KvtPrjRestoreLayer(KvtMgr& project, int id, KvtLayer* layer) {
  KvtLayer* old = layer ? project.GetLayerById(id) : nullptr;
  if (!old) return 0;
  layer->SetPathName(old->GetPathName());
  LayerBkImage image = layer->GetBkImageInfo();
  image.bEmbedded = old->GetBkImageInfo().bEmbedded;
  layer->SetBkImageInfo(image);
  const bool wasBase = project.GetBaseLayerId() == id;
  // The new layer and its tables take the old one's IDs.
  if (!project.ReplaceLayer(id, layer, 1)) return 0;
  const std::unique_ptr<KvtLayer> replaced(old);  // came back from the tree
  if (wasBase) project.SetBaseLayer(id, 0);
  project.RebuildLayerList();
  return 1;
}

int KvtPrjRestorePicture(KvtMgr& project, int id, KvtPicture* picture) {
  if (!picture) return 0;
  picture->SetMgr(&project);
  if (KvtPicture* old = project.GetPicture(id, 0)) {
    picture->SetPathName(old->GetPathName());
    picture->SetUntitled(old->IsUntitled());
    if (!project.ReplacePicture(id, picture)) return 0;
    std::unique_ptr<KvtPicture> replaced(old);  // came back from the folders
    replaced.reset();                           // its ID is free again
  } else if (!project.AddPicture(picture)) {
    return 0;
  }
  picture->SetId(id);
  project.SetModified(TRUE);
  return 1;
}

int KvtPrjReplaceLayerTable(KvtMgr& project, int layerId, int kind, KvtDb* table) {
  KvtLayer* layer = table ? project.GetLayerById(layerId) : nullptr;
  if (!layer || !layer->GetDb(kind)) return 0;
  // Options 3: the old table is deleted and the new one takes its ID.
  if (!layer->SetDb(kind, table, 3)) return 0;
  table->SetPathName(u"");
  return 1;
}
