/*
 * Sets up a project of one layer over a picture and lets a test fill it, paint it and count the
 * pixels that came out. The layer reference and the builder both work on the first layer of data,
 * so elements built through one are seen through the other, and by the painter that Attach ties to
 * the same project.
 */
#include "ElementScene.h"

#include "db/KvtDb.h"
#include "db/KvtDbField.h"

// The layer finds its style tables by title through the project services.
ElementScene::ElementScene(int w, int h) : picture(w, h), layer(*data.layers[0]), build(*data.layers[0]) {}

RenderParams* ElementScene::LayerStyles(int kind) {
  // The kind becomes a single digit, kind 3 giving "Styles 3", so this holds for kinds 0 to 9. A
  // second call finds the table by that title and adds no other.
  const std::u16string title = u"Styles " + std::u16string(1, static_cast<char16_t>(u'0' + kind));
  if (RenderParams* rp = data.project.FindRenderParams(title.c_str())) return rp;
  auto* rp = new RenderParams;
  rp->SetTitle(title);
  data.project.AddRenderParams(rp);
  layer.SetRenderName(kind, title);
  return rp;
}

int ElementScene::AddField(int kind, int type, const char16_t* name, int renderSwitches) {
  KvtDb* table = layer.GetDb(kind);
  if (!table->AddFieldNamed(type, name, 0, 16)) return -1;
  const int index = table->GetFieldCount() - 1;
  KvtDbField* f = table->GetField(index);
  f->RenderMainKey = (renderSwitches & 1) ? 1 : 0;
  f->RenderSubKey = (renderSwitches & 2) ? 1 : 0;
  f->DispKeyF = f->DispKeyB = 1;
  return index;
}

KvtDb* ElementScene::Table(int kind) const { return layer.GetDb(kind); }

void ElementScene::Attach(KvtPaint& painter, double scale) {
  AttachUnitView(painter, picture, data.project, scale);
  painter.BeginLayer(&layer);
  painter.View().SetLayerScaleDenomi(scale);
}

std::vector<std::u16string> ElementScene::KeptTexts(KvtPaint& painter) {
  std::vector<std::u16string> out;
  TextPainter* tp = painter.GetTextPainter();
  for (const _TEXTLABEL& l : tp->Labels()) out.push_back(tp->GetText(l.nTextPos));
  return out;
}

int ElementScene::CountColour(COLORREF colour) const {
  int n = 0;
  // Covers the 100 by 100 pixels of the unit view; the rest of a larger picture is not counted.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) n += picture.Pixel(x, y) == colour;
  return n;
}

_ARCPEN ScenePen(int key, COLORREF colour, float width) {
  _ARCPEN p;
  p.Range0 = p.Range1 = key;
  p.Color = colour;
  p.Width = width;
  return p;
}
