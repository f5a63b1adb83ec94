// PointDrawer: the symbols and marks of the nodes or points of the layer set
// up (codes 201 and 401): render-key symbols (vector or bitmap, turned and
// sized, bounded by the project's symbol size limits), selection frames, the
// node and point marks by flags and node type, and the item marks they leave;
// and their circle fields (codes 211 and 411).
#pragma once

#include "platform/win/WinTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct PaintKindSetup;
struct PaintPointStyle;

class PointDrawer {
public:
  PointDrawer(const PaintDrawContext& ctx, const PaintKindSetup& k) : m_ctx(ctx), m_k(k) {}

  // group: the node or point group of the display mode.
  void DrawSymbols(const BYTE* group);
  void DrawMarks(const BYTE* group);
  // Codes 211 and 411: the circle fields the roles name, at each element in its scale range.
  void DrawCircles(const struct _FIELDROLES& roles);

private:
  // The pattern's library symbol at the position; false when the element goes on by its plain style.
  bool DrawLibrarySymbol(const struct PaintPointStyle& st, const _FPOINT& pos, double angle, COLORREF colour);
  const PaintDrawContext& m_ctx;
  const PaintKindSetup& m_k;
};
