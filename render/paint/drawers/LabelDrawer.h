// LabelDrawer: the labels of elements. Whether a label can be seen at all,
// an element's main label text and its annotation texts (TextAttrib and note
// fields), one text sized for the device and the scale (or a
// "@@set@@code@R" symbol reference drawn as a point-pattern symbol), and the
// label passes of arcs (code 121), nodes and points (221, 421) and the
// label of one polygon.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct PaintKindSetup;
struct PaintLabelArgs;
struct PaintSymbolRef;
struct PaintSymbolText;
struct PaintUnionLabels;
struct TextDrawCtx;
struct _FIELDROLES;
struct FeatureLabelRow;
struct FeatureView;

class PaintSession;
class PaintView;

// 1 when a label of the font can be seen at the view scale (within the
// session's text size limits).
int PaintIsLabelSizeVisible(const PaintView& view, const PaintSession& session, const _FIELDROLES& def, int keepSize,
                            const LOGFONTW& font);

class LabelDrawer {
public:
  explicit LabelDrawer(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  // The element's main label, then (annotations set) its annotation texts;
  // 1 when a text was drawn or kept.
  int DrawElementLabel(const PaintLabelArgs& a, int annotations);
  // One text, or a "@@set@@code@R" symbol reference; 1 drawn or kept.
  int DrawSymbolText(const std::u16string& text, const PaintSymbolText& t);

  // The label passes of arcs (ctx: the arcs' drawing context), nodes and points.
  void DrawArcLabels(const PaintKindSetup& k, TextDrawCtx& ctx);
  void DrawPointLabels(const PaintKindSetup& k);
  // The label of a polygon of the layer set up (a feature of its source) at
  // a map position, read from the polygon's row.
  int LabelPolygon(const PaintKindSetup& k, const FeatureView& polygon, const _FPOINT& mapPos);

private:
  // The main label of the element whose row is `row`.
  int DrawMainLabelText(const PaintLabelArgs& a, const FeatureLabelRow& row);
  // An arc's label along its line when its table asks for curved text (a
  // switch and the spacing, offset and side fields): 1 drawn, 0 not, -1 when
  // the table does not ask for it.
  int DrawCurvedArcLabel(const PaintLabelArgs& a, const FeatureLabelRow& row, const std::u16string& text,
                         const PaintSymbolText& t);
  // One note field (TextAttrib-B) of the label's row; bkMode is the mode to fall back to.
  int DrawNoteText(const PaintLabelArgs& a, const FeatureLabelRow& row, int field, int bkMode);
  // The point-pattern symbol a symbol reference names, at a device anchor.
  void DrawReferencedSymbol(const PaintSymbolRef& ref, POINT anchor, double height, double textAngle,
                            const PaintSymbolText& t, COLORREF colour);
  // The coordinates and heights of the arcs' vertices (LDAttrib 0 and 1).
  void DrawArcVertexTexts(const PaintKindSetup& k, TextDrawCtx& ctx);
  // The layer's label colour, a transparent background and the text clip of a label pass.
  void BeginLabelPass(const PaintKindSetup& k);
  // The labels kept for union members by a label pass: one per union.
  void LabelUnionsOnce(const PaintKindSetup& k, PaintUnionLabels& kept);
  // One element's labels with the layer's label settings (PaintLabelArgs
  // filled from the display record); annotations as DrawElementLabel.
  int LabelElement(const PaintKindSetup& k, PaintLabelArgs& a, int annotations);
  // What separates a label's items with the layer's settings (null: one a line).
  const char16_t* LabelSeparator(const PaintKindSetup& k) const;

  const PaintDrawContext& m_ctx;
};
