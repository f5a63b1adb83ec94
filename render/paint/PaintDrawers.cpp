// The painter's drawer table and the start-up defaults it is copied from.
#include "render/paint/PaintDrawers.h"

#include <utility>

namespace {
// Written at start-up only (see the header), read by every new painter.
std::array<PaintDrawer, kPaintOpCount>& Defaults() {
  static std::array<PaintDrawer, kPaintOpCount> defaults;
  return defaults;
}
}  // namespace

PaintDrawers::PaintDrawers() : m_drawers(Defaults()) {}

void PaintDrawers::Register(PaintOp op, PaintDrawer drawer) {
  if (op < PaintOp::kCount) m_drawers[Index(op)] = std::move(drawer);
}

int PaintDrawers::Run(PaintOp op, const PaintDrawArgs& args) const {
  if (op >= PaintOp::kCount || !m_drawers[Index(op)]) return 0;
  m_drawers[Index(op)](args);
  return 1;
}

void PaintDrawers::RegisterDefault(PaintOp op, PaintDrawer drawer) {
  if (op < PaintOp::kCount) Defaults()[Index(op)] = std::move(drawer);
}
