// The view a painter draws a project with, as the project's calculated
// fields see it ($DispScaleDenomi, $ViewRot) on the painting thread while the
// painter lives. The shared project itself is not changed: other sessions
// painting the same project on other threads see their own views.
#pragma once

class KvtMgr;

class KvtPrjPaintView {
public:
  KvtPrjPaintView() = default;
  KvtPrjPaintView(const KvtPrjPaintView&) = delete;
  KvtPrjPaintView& operator=(const KvtPrjPaintView&) = delete;
  // The view ends with this object.
  ~KvtPrjPaintView();

  // This object's view of `project` (null: none): the scale denominator and
  // the rotation in degrees; replaces the one it set before.
  void Set(KvtMgr* project, double scale, double rotationDegrees);
};

// The view of `project` that the latest living painter of this thread set;
// false when none did.
bool KvtPrjPaintViewOf(const KvtMgr* project, double& scale, double& rotationDegrees);
