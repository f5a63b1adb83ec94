/*
 * Keeps a list per thread of the views that living painter objects have set, so a lookup sees just
 * the entries of the thread that asks. Set drops the object's earlier entry and appends the new
 * one at the end; the lookup walks back from the end, so the innermost painter of a project wins.
 * Set and the destructor must run on the same thread, because each works on the calling thread's
 * list.
 */
#include "project/ops/PaintViewOnThread.h"

#include <algorithm>
#include <vector>

namespace {

struct PaintViewEntry {
  const KvtPrjPaintView* owner;
  const KvtMgr* project;
  double scale;
  double rotation;
};

// Painters of one thread, in the order they set their views (nested
// painters come last).
std::vector<PaintViewEntry>& ThreadViews() {
  thread_local std::vector<PaintViewEntry> views;
  return views;
}

void DropViewsOf(const KvtPrjPaintView* owner) {
  std::vector<PaintViewEntry>& views = ThreadViews();
  views.erase(std::remove_if(views.begin(), views.end(), [owner](const PaintViewEntry& e) { return e.owner == owner; }),
              views.end());
}

}  // namespace

KvtPrjPaintView::~KvtPrjPaintView() { DropViewsOf(this); }

void KvtPrjPaintView::Set(KvtMgr* project, double scale, double rotationDegrees) {
  // Dropping first keeps one entry at most per object, and a repeated Set moves it to the end.
  // With a null project nothing is added, so the call just ends the view.
  DropViewsOf(this);
  if (project) ThreadViews().push_back({this, project, scale, rotationDegrees});
}

bool KvtPrjPaintViewOf(const KvtMgr* project, double& scale, double& rotationDegrees) {
  const std::vector<PaintViewEntry>& views = ThreadViews();
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if (it->project != project) continue;
    scale = it->scale;
    rotationDegrees = it->rotation;
    return true;
  }
  return false;
}
