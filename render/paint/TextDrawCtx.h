// What the element drawers of both map painters share: the drawing context
// of one element kind (style fields, default pen, background switches), the
// render fields of an attribute table and the width of a label in half-width
// units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/FeatureSource.h"
#include "render/paint/KvtPaint.h"
#include "style/StyleRecords.h"

class RenderParams;

// Indexes of the six render fields of a table (-1 where absent).
enum RenderFieldIndex : int {
  kRenderKeyField = 0,
  kRenderSizeField = 1,
  kRenderRotationField = 2,
  kRenderBoolField = 3,
  kRenderColorField = 4,
  kRenderTextSizeField = 5,
};

// Per-field render switches: bit 0 RenderKey, bit 1 RenderSubKey. Finds the
// render key field (a switched integer or Numeric field, else a switched
// Real one), then among the RenderSubKey fields the size field (Real or
// Numeric), the Rotation, BOOL, Color and TextSize fields.
void FindRenderFields(const FeatureLabelRow& table, const std::vector<BYTE>& flags, int out[6]);

// Half-width units of a text: 2 for each full-width character, 1 for any other.
int TextWidthUnits(const std::u16string& text);

// The drawing context of one element kind and the element being drawn.
struct TextDrawCtx {
  // `rows`: the kind's attribute rows (its ID is the element's, set by
  // SetElement).
  TextDrawCtx(RenderParams* rp, const FeatureLabelRow& rows, const _ARCPEN* defaultPen, int bk, int bkColor,
              int noMark, int extra);
  // Takes the style field indexes FindRenderFields found for the kind.
  void Prepare(const int fields[6]);
  // The element to draw next.
  void SetElement(int id, uint32_t flags) { nId = row.id = id, nFlags = flags; }
  // A label candidate of the element at pos: its ID, flags and pilot flag.
  static PaintLabelCandidate Init(int id, const _FPOINT& pos, uint32_t flags, int pilot);
  static int CandidateId(const PaintLabelCandidate& c);
  static uint32_t CandidateFlags(const PaintLabelCandidate& c);

  int nId = 0;
  uint32_t nFlags = 0;
  RenderParams* pRenderParams = nullptr;
  FeatureLabelRow row;    // the element's attribute row
  bool hasTable = false;  // whether the kind has a table
  int bBkColor = 0;
  int bBk = 0;
  int iKey = -1, iWidth = -1, iColor = -1, iBool = -1, iRotation = -1;
  int bNoMark = 0;
  int nExtra = 0;
  _ARCPEN pen;
};
