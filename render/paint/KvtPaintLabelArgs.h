// The arguments of the painter's label drawing: one element's label and one
// text of it.
#pragma once

#include <cstdint>
#include <string>

#include "draw/FeatureSource.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/TextPainterBox.h"
#include "util/HxRecords.h"

class RenderParams;
struct KvtTextSizeRecord;
struct _FIELDROLES;

// One element label: where, which items and with which font.
struct PaintLabelArgs {
  int kind = 0;          // element kind of the table
  int id = 0;            // element ID
  _FPOINT pos;           // anchor: a map point, or a device point when device is set
  int device = 0;
  int showId = 0, showCoord = 0, showZ = 0;
  const double* area = nullptr;
  const double* length = nullptr;
  const int* values = nullptr;  // value columns ended by -1, or null
  const _FIELDROLES* roles = nullptr;
  const char16_t* separator = nullptr;  // null: the items on separate lines
  LOGFONTW font{};
  int keepSize = 0;  // the layer's SizeFix
  int white = 0;     // drawn in the background colour: white text
  RenderParams* renderParams = nullptr;  // text boxes (null: "System")
  // The element's row for its label text and label fields (none: the
  // source's row of `id`).
  FeatureLabelRow row;
};

// One text: font, size record, angle, anchor and box.
struct PaintSymbolText {
  RenderParams* renderParams = nullptr;  // symbols and text boxes (null: "System")
  LOGFONTW font{};
  int32_t edge = 0;   // bit 31 edge on, low 24 bits its colour
  int alpha = 0;
  const KvtTextSizeRecord* size = nullptr;
  int keepSize = 0;
  int noViewRotation = 0;
  double angle = 0;    // degrees
  int anchorFlags = 0;  // low 4 bits; 15 draws nothing
  COLORREF color = 0;
  const _TEXTBOXSTYLE* box = nullptr;
  _FPOINT anchor;
  int anchorIsDevice = 0;
  int html = 0;
  double lineSpacing = 0;
  const POINT* offset = nullptr;  // used without a box
};

// Where a "@@set@@code@R" symbol reference points: the set, the code and the
// rotation mode (R 1, T 2, S 3, N 4, else 0). 0 for a malformed reference.
struct PaintSymbolRef {
  std::u16string set;
  int code = 0;
  int rotation = 0;
};
int ParseSymbolRef(const std::u16string& text, PaintSymbolRef& out);
