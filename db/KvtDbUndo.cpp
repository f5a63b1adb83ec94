// KvtDb: the undo store of value changes (undo and redo lists with their
// step starts).
#include "db/KvtDb.h"

void KvtDb::ClearUndo() {
  m_arrUndo.clear();
  m_arrRedo.clear();
  m_arrUndoSteps.clear();
  m_arrRedoSteps.clear();
}
