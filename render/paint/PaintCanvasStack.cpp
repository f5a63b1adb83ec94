/*
 * Keeps the current canvas apart from the ones it covered, so Depth counts only the covered ones
 * and m_current is never null.
 */
#include "render/paint/PaintCanvasStack.h"

// m_own is declared before m_current and so is already built when its pointer is taken.
PaintCanvasStack::PaintCanvasStack() : m_own(MakePaintCanvas(nullptr, nullptr)), m_current(m_own.get()) {}

PaintCanvasStack::~PaintCanvasStack() = default;

void PaintCanvasStack::Bind(PaintCanvas& canvas) {
  m_below.clear();
  m_current = &canvas;
}

void PaintCanvasStack::Push(PaintCanvas& canvas) {
  m_below.push_back(m_current);
  m_current = &canvas;
}

void PaintCanvasStack::Pop() {
  if (m_below.empty()) return;
  m_current = m_below.back();
  m_below.pop_back();
}
