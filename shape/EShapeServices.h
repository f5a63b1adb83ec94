// What an editing-shape document asks of its project at run time: the frame
// of the project's base layer, the project's style tables, the system
// project and the project's text size limits. The project library serves
// them (EngineServices::EShape); used unset, a failure is reported and the
// defaults of this base class answer (no base layer, no tables, no limits).
#pragma once

#include <string>

#include "coord/CoordInfo.h"

class KvtMgr;
class RenderParams;
struct EShapeTextLimits;

class KvtEShapeServices {
public:
  virtual ~KvtEShapeServices() = default;
  // The frame of the project's base layer: 1 with it, 0 without a base layer.
  virtual int GetBaseLayerFrame(KvtMgr* project, _COORDINFO& out);
  // The style table of that title among the project's own (no other project asked).
  virtual RenderParams* FindRenderParams(KvtMgr* project, const std::u16string& title);
  virtual KvtMgr* GetSystemProject();
  // 1 with the project's limits, 0 without a project.
  virtual int GetTextLimits(KvtMgr* project, EShapeTextLimits& out);
  // Hands a change to the project's undo store: the element's header and
  // pairs, the whole element, an added element, a move (a = slot, b = 0 or
  // the slot moved to). The default keeps nothing: 0.
  enum UndoKind : int { kUndoHeader, kUndoElm, kUndoAdd, kUndoMove };
  virtual int RecordUndo(KvtMgr* project, UndoKind kind, int docId, int a, int b);
};

KvtEShapeServices& KvtEShapeGetServices();
