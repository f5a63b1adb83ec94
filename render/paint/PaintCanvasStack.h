// The canvases a painter draws through: the one its caller attached it to,
// and above it the canvases a drawer puts on for a while (the aliased one of
// a picture drawn through GDI alone, another drawing object) and takes off
// again. The painter owns none of them but the no-device canvas it starts
// on; each canvas outlives its time on the stack.
#pragma once

#include <memory>
#include <vector>

#include "draw/PaintCanvas.h"

class PaintCanvasStack {
 public:
  PaintCanvasStack();
  ~PaintCanvasStack();
  PaintCanvasStack(const PaintCanvasStack&) = delete;
  PaintCanvasStack& operator=(const PaintCanvasStack&) = delete;

  // The canvas drawn through now: the one on top, else the bound one, else
  // one without a device (every drawing operation then draws nothing).
  PaintCanvas& Current() const { return *m_current; }
  // Binds the stack to a picture's canvas; the canvases put on before go.
  void Bind(PaintCanvas& canvas);
  // Draws through `canvas` until the next Pop.
  void Push(PaintCanvas& canvas);
  // Back to the canvas before the last Push; nothing when none was pushed.
  void Pop();
  size_t Depth() const { return m_below.size(); }

 private:
  std::unique_ptr<PaintCanvas> m_own;  // the no-device canvas
  PaintCanvas* m_current = nullptr;
  std::vector<PaintCanvas*> m_below;
};
