#include "style/PaletteWindow.h"

#include <cstring>

#include "util/HxXmlValues.h"

PaletteWindow PaletteWindowDefaults() {
  PaletteWindow w;
  std::memset(&w, 0, sizeof w);
  w.Size = kPaletteWindowSize;
  w.ArcPen = w.PolBrush = w.PntPat = w.ArcArrow = w.TextBox = 1;
  w.Caption = w.Range = 1;
  w.Dan = w.Retsu = w.FillOrder = 1;
  w.Font = HxXmlDefaultGuiFont();
  w.StretchText = w.FrameTitle = w.Frame = w.PolFrame = 1;
  w.FrameWidth = 0.25;
  w.PolFrameWidth = 0.1;
  w.X = w.Y = w.Width = w.Height = -1;
  return w;
}
