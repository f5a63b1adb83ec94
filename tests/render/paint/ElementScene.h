// A one-layer project for the element drawing tests: its layer built by
// LayerBuilder, style tables of its own per element kind, attribute fields,
// and a painter attached at one map unit per pixel over (0, 0)-(100, 100).
#pragma once

#include <string>
#include <vector>

#include "PaintFixture.h"
#include "layer/LayerBuilder.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"

class KvtDb;

struct ElementScene {
  // A picture of w x h pixels (the painter's unit view covers 100 x 100 of them).
  explicit ElementScene(int w = 100, int h = 100);
  // The layer's style table of a kind (titled "Styles N"), made on first use.
  RenderParams* LayerStyles(int kind);
  // A field of the kind's table with its render switches (bit 0 key, bit 1 sub key).
  int AddField(int kind, int type, const char16_t* name, int renderSwitches = 0);
  KvtDb* Table(int kind) const;
  // Attaches the painter and makes the layer its current one.
  void Attach(KvtPaint& painter, double scale = 25000);
  // The texts of the labels the painter's text painter collected.
  static std::vector<std::u16string> KeptTexts(KvtPaint& painter);
  // Device pixels of the picture in a colour.
  int CountColour(COLORREF colour) const;

  PaintPicture picture;
  PaintProject data{1};
  KvtLayer& layer;
  LayerBuilder build;
};

// A pen entry of the key range with a colour and a width in mm.
_ARCPEN ScenePen(int key, COLORREF colour, float width = 0.0f);
